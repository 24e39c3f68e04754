/*
 * Lays out the program's dialogs as constant tables: arrays of controls with number, kind, text,
 * position, size and style, and templates that join an array to a dialog number, caption, font and
 * window size. Adding and editing share one array per kind of record, so a change to its controls
 * reaches both dialogs. The numbers from resource.h tie a control to the dialog code that handles
 * it.
 */
#include "ui/templates.h"

#include "ui/resource.h"
#include "ui/texts.h"

using namespace winsys;
using K = ControlKind;

#ifndef PELUMO_VERSION_STRING
#error "PELUMO_VERSION_STRING comes from the build"
#endif

// The compiler joins two adjacent literals here, so the macro must expand to a quoted string. The
// extern declaration in templates.h gives this const array external linkage; without it other
// sources could not link to it.
const char kVersionText[] = "PELUMO Version " PELUMO_VERSION_STRING;

namespace {

// The main window spells out its own style instead, as it adds a minimize box.
constexpr uint32_t kDialogStyle = SysMenu;

// The four numbers after the text are x, y, width and height: the OK button ends at 178 + 50 =
// 228, inside the template's width of 235.
const ControlTemplate kAboutControls[] = {
    {IDC_STATIC, K::IconImage, "", 11, 17, 20, 20, 0, IDR_MAINFRAME},
    {IDC_STATIC, K::Static, kVersionText, 40, 10, 119, 8, 0},
    {IDOK, K::DefPushButton, texts::kTextOk, 178, 7, 50, 14, TabStop},
};

// Creation order is tab order.
const ControlTemplate kMainControls[] = {
    {IDC_CLOSE, K::PushButton, texts::kTextClose, 185, 167, 50, 14, TabStop},
    {IDC_CATEGORY_COMBO, K::ComboBox, "", 32, 9, 144, 91,
     VScroll | TabStop | AcceptFiles, 0, texts::kTextCategoryLabel},
    {IDC_WORD_LIST, K::ListBox, "", 4, 43, 172, 137,
     Notify | Border | VScroll | TabStop, 0, texts::kNameWordList},
    {IDC_CATEGORY_ADD, K::PushButton, texts::kTextAdd, 195, 16, 32, 14, TabStop, 0, texts::kNameCategoryAdd},
    {IDC_CATEGORY_EDIT, K::PushButton, texts::kTextEdit, 195, 32, 32, 14, TabStop, 0, texts::kNameCategoryEdit},
    {IDC_CATEGORY_DELETE, K::PushButton, texts::kTextDelete, 195, 48, 32, 14, TabStop, 0, texts::kNameCategoryDelete},
    {IDC_WORD_ADD, K::PushButton, texts::kTextAdd, 195, 82, 32, 14, TabStop, 0, texts::kNameWordAdd},
    {IDC_WORD_EDIT, K::PushButton, texts::kTextEdit, 195, 99, 32, 14, TabStop, 0, texts::kNameWordEdit},
    {IDC_WORD_DELETE, K::PushButton, texts::kTextDelete, 195, 115, 32, 14, TabStop, 0, texts::kNameWordDelete},
    {IDC_COPY_BODY, K::PushButton, texts::kTextCopyButton, 185, 139, 50, 21, MultiLine | TabStop, 0,
     texts::kNameCopyBody},
    {IDC_STATIC, K::GroupBox, texts::kTextCategoryGroup, 185, 6, 50, 61, 0},
    {IDC_STATIC, K::Static, texts::kTextCategoryLabel, 6, 12, 25, 10, 0},
    {IDC_STATIC, K::Static, texts::kTextTitleHeading, 6, 31, 24, 10, 0},
    {IDC_STATIC, K::Static, texts::kTextBodyHeading, 53, 31, 18, 10, 0},
    {IDC_STATIC, K::GroupBox, texts::kTextWordGroup, 185, 72, 50, 61, 0},
};

// Used by two templates of different height, 67 and 71; the buttons end at 43 + 14 = 57, which
// fits both.
const ControlTemplate kNameControls[] = {
    {IDC_STATIC, K::Static, texts::kTextNewCategoryName, 10, 5, 43, 8, 0},
    {IDC_NAME_EDIT, K::Edit, "", 10, 16, 170, 15, Border | TabStop},
    {IDOK, K::DefPushButton, texts::kTextOk, 41, 43, 50, 14, TabStop},
    {IDCANCEL, K::PushButton, texts::kTextCancel, 96, 43, 50, 14, TabStop},
};

// The body field ends at 51 + 37 = 88, above the buttons at 96; a taller body needs the buttons
// moved and the height of 117 raised in both word templates.
const ControlTemplate kWordControls[] = {
    {IDC_STATIC, K::Static, texts::kTextTitleHeading, 10, 5, 25, 8, 0},
    {IDC_TITLE_EDIT, K::Edit, "", 10, 16, 170, 15, Border | TabStop},
    {IDC_STATIC, K::Static, texts::kTextBodyHeading, 10, 39, 25, 8, 0},
    {IDC_BODY_EDIT, K::Edit, "", 10, 51, 170, 37, MultiLine | Border | TabStop, 0, nullptr, texts::kTipBody},
    {IDOK, K::DefPushButton, texts::kTextOk, 41, 96, 50, 14, TabStop},
    {IDCANCEL, K::PushButton, texts::kTextCancel, 96, 96, 50, 14, TabStop},
};

}  // namespace

const DialogTemplate kAboutTemplate = {IDD_ABOUTBOX, texts::kCaptionAbout, texts::kFontName, 9, 235, 55,
                                       kDialogStyle, kAboutControls};
const DialogTemplate kMainTemplate = {IDD_PELUMO_DIALOG, texts::kCaptionMain, texts::kFontName, 9, 239, 191,
                                      SysMenu | MinimizeBox | AppWindow, kMainControls};
const DialogTemplate kAddCategoryTemplate = {IDD_ADD_CATEGORY, texts::kCaptionCategoryAdd, texts::kFontName, 9,
                                             187, 67, kDialogStyle, kNameControls};
const DialogTemplate kEditCategoryTemplate = {IDD_EDIT_CATEGORY, texts::kCaptionCategoryEdit, texts::kFontName, 9,
                                              187, 71, kDialogStyle, kNameControls};
const DialogTemplate kAddWordTemplate = {IDD_ADD_WORD, texts::kCaptionWordAdd, texts::kFontName, 9, 187, 117,
                                         kDialogStyle, kWordControls};
const DialogTemplate kEditWordTemplate = {IDD_EDIT_WORD, texts::kCaptionWordEdit, texts::kFontName, 9, 187, 117,
                                          kDialogStyle, kWordControls};

// An unknown number gives an empty string rather than null, and the text is not the caller's to
// free.
const char* LoadString(int id) { return id == IDS_ABOUTBOX ? texts::kStringAboutBox : ""; }
