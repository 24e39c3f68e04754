// Text through the whole program on real widgets: what a person types or
// pastes into 単語追加 is what "pelumo.vek" keeps and what the copy button
// puts on the clipboard; an edit confirmed without a change keeps the file
// as it was, damaged bytes and all.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "catalogue/collection.h"
#include "tests/gui/gui_support.h"
#include "ui/entry_dialogs.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/winsys/qt/edits.h"

namespace {

using namespace gui::names;

// Both ways must end in the same stored bytes, so each is run over the shared table.
enum class Path { Typed, Pasted };

// googletest finds this by argument-dependent lookup and uses it to show the parameter by name
// rather than as raw bytes.
void PrintTo(Path path, std::ostream* os) { *os << (path == Path::Typed ? "Typed" : "Pasted"); }

// Title and body have separate expectations because a line break or tab becomes a space in the
// title, while the body keeps the tab and stores the break as CR LF. The clipboard text can differ
// from what was entered, since it is decoded from the stored bytes.
struct CharCase {
    const char* name;
    const char* entered;     // UTF-8
    std::string title;       // bytes stored from the title field
    std::string body;        // bytes stored from the body field
    const char* clipboard;   // the body after a copy, UTF-8
    bool paste_only = false; // a tab or a line break: no key types it into a title
};

// Each row is a full round trip: "¥1,000" is stored as 81 8F and then "1,000", and is copied back
// as "￥1,000". Some literals are split in two because a hex escape takes in every hex digit after
// it: unsplit, the 1 after \x8F would become part of the escape.
const CharCase kCases[] = {
    {"wave dash", "〜", "\x81\x60", "\x81\x60", "～"},
    {"minus sign", "−", "\x81\x7C", "\x81\x7C", "－"},
    {"double vertical line", "‖", "\x81\x61", "\x81\x61", "∥"},
    {"cent, pound and not signs", "¢£¬", "\x81\x91\x81\x92\x81\xCA", "\x81\x91\x81\x92\x81\xCA", "￠￡￢"},
    {"em dash", "—", "\x81\x5C", "\x81\x5C", "―"},
    {"yen sign", "¥1,000", "\x81\x8F" "1,000", "\x81\x8F" "1,000", "￥1,000"},
    {"overline", "‾", "\x81\x50", "\x81\x50", "￣"},
    {"が as one code point", "が", "\x82\xAA", "\x82\xAA", "が"},
    {"が as か and a combining mark", "\xE3\x81\x8B\xE3\x82\x99", "\x82\xAA", "\x82\xAA", "が"},
    {"half-width katakana", "ｱ", "\xB1", "\xB1", "ｱ"},
    {"circled digit", "①", "\x87\x40", "\x87\x40", "①"},
    {"髙", "髙", "\xFB\xFC", "\xFB\xFC", "髙"},
    {"emoji", "a😀b", "ab", "ab", "ab"},
    {"no-break space", "a\xC2\xA0" "b", "ab", "ab", "ab"},
    {"tab", "a\tb", "a b", "a\tb", "a\tb", true},
    {"line break", "a\nb", "a b", "a\r\nb", "a\nb", true},
};

// Puts `text` into the focused field of `dialog` the way `path` says.
void Enter(DialogWindow* dialog, Path path, const QString& text) {
    if (path == Path::Typed) {
        gui::Type(dialog, text);
    } else {
        // This is the same clipboard the copy button writes to, so a paste overwrites whatever an
        // earlier copy left there.
        QGuiApplication::clipboard()->setText(text);
        Key(dialog, Qt::Key_V, Qt::ControlModifier);
    }
}

class TextGui : public ::testing::TestWithParam<Path> {};

// All steps are queued before the window opens: first every case is added, then every case is
// copied, then the window is closed. The file is read only after that, so the stored bytes are
// checked apart from what the widgets show.
TEST_P(TextGui, WhatIsEnteredIsWhatIsStoredAndCopied) {
    const Path path = GetParam();
    testing_support::TempDir dir;
    // The category starts with no words, so once the additions are done, list row i, node i and
    // cases[i] all belong together.
    gui::MakeStore({{1, sjis("文字")}}, {});
    std::vector<const CharCase*> cases;
    for (const CharCase& c : kCases) {
        // Typing runs 14 of the 16 cases and pasting runs them all. Indexes below therefore count
        // in `cases`, not in kCases.
        if (path == Path::Pasted || !c.paste_only) cases.push_back(&c);
    }

    std::vector<Step> steps;
    for (const CharCase* c : cases) {
        steps.push_back({U("PELUMO"), [](QWidget* w) {
                             auto* add = ControlAs<QPushButton>(AsDialog(w), IDC_WORD_ADD);
                             // A fatal assertion in a lambda leaves only that lambda, not the
                             // test, which is why the step bodies return void.
                             ASSERT_NE(add, nullptr);
                             // click() does its work before it returns, and here that work opens
                             // the dialog the next step needs. Handing it to Later lets this step
                             // finish first.
                             Later([add] { add->click(); });
                         }});
        // `c` and `path` are captured by value because the steps run inside Drive, after this
        // loop's variables are gone.
        steps.push_back({U("単語追加"), [c, path](QWidget* w) {
                             SCOPED_TRACE(c->name);
                             DialogWindow* dialog = AsDialog(w);
                             ASSERT_NE(dialog, nullptr);
                             // Nothing sets the focus here: the step relies on the dialog opening
                             // with the title focused, and on Tab then leading to the body.
                             Enter(dialog, path, U(c->entered));
                             Key(dialog, Qt::Key_Tab);
                             Enter(dialog, path, U(c->entered));
                             Later([dialog] { Key(dialog, Qt::Key_Return); });
                         }});
    }
    // Sized up front because the steps write by index through a reference. It must outlive the
    // Drive call that runs them.
    std::vector<QString> copied(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        steps.push_back({U("PELUMO"), [i](QWidget* w) {
                             DialogWindow* dialog = AsDialog(w);
                             auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                             auto* copy = ControlAs<QPushButton>(dialog, IDC_COPY_BODY);
                             ASSERT_TRUE(list && copy);
                             list->SetCurSel(static_cast<int>(i));
                             Later([copy] { copy->click(); });
                         }});
        steps.push_back({U("確認"), [i, &copied](QWidget* box) {
                             // Read while the confirmation box is still up, since the next case's
                             // copy replaces the clipboard.
                             copied[i] = QGuiApplication::clipboard()->text();
                             Later([box] { Key(box, Qt::Key_Return); });
                         }});
    }
    steps.push_back({U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }});

    CPelumoDlg dlg(nullptr);
    EXPECT_EQ(gui::Drive([&] { return dlg.DoModal(); }, std::move(steps), 60000), winsys::IDCANCEL);

    std::vector<int32_t> nodes;
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &nodes), collection::Status::Ok);
    // Fatal, because the loop below indexes `nodes` by case. A word lost or added twice would also
    // shift every later comparison.
    ASSERT_EQ(nodes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const CharCase& c = *cases[i];
        SCOPED_TRACE(c.name);
        WordRecord word;
        ASSERT_EQ(collection::read_word(kDataFileName, {1, static_cast<int32_t>(i), nodes[i]}, &word),
                  collection::Status::Ok);
        // Title and body are compared as raw bytes, so an encoding error that decoding happens to
        // undo would still show.
        EXPECT_EQ(field_text(word.title, kNameSize), c.title);
        EXPECT_EQ(field_text(word.body, kBodySize), c.body);
        EXPECT_EQ(copied[i], U(c.clipboard));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, TextGui, ::testing::Values(Path::Typed, Path::Pasted));

// What a field says when a paste is changed or refused, and that it says
// it until the field's next edit, while the other field is edited.
TEST(TextFields, ARefusalIsNamedAndStaysUntilTheFieldsNextEdit) {
    char title[kNameSize] = {};
    char body[kBodySize] = {};
    // The dialog runs alone, without the main window or a store. Its two buffers start zeroed, so
    // they read as empty strings.
    CAddWordDlg dlg(nullptr, title, body);
    const int result = gui::Drive([&] { return dlg.DoModal(); },
        {Step{U("単語追加"), [](QWidget* w) {
             DialogWindow* dialog = AsDialog(w);
             auto* title_edit = ControlAs<QLineEdit>(dialog, IDC_TITLE_EDIT);
             auto* body_edit = ControlAs<QPlainTextEdit>(dialog, IDC_BODY_EDIT);
             ASSERT_TRUE(title_edit && body_edit);
             // The notices differ by outcome: "😀🎉" leaves nothing to insert, while "x😀" still
             // inserts the x. A no-break space is named by its code point, as it could not be seen
             // between the quotes.
             struct {
                 const char* pasted;
                 const char* notice;
             } const cases[] = {
                 {"😀🎉", "保存できない文字だけなので、何も入れませんでした：「😀」「🎉」"},
                 {"x😀", "保存できない文字を除きました：「😀」"},
                 {"\xC2\xA0", "保存できない文字だけなので、何も入れませんでした：「U+00A0」"},
                 {"¥", "「¥」は全角の「￥」にしました"},
                 {"‾", "「‾」は全角の「￣」にしました"},
                 {"a\tb\nc", "改行とタブは空白にしました"},
             };
             for (const auto& c : cases) {
                 SCOPED_TRACE(c.pasted);
                 // Nothing clears the fields between cases, so text builds up in both. Only the
                 // notices are checked here, not the contents.
                 title_edit->setFocus();
                 Enter(dialog, Path::Pasted, U(c.pasted));
                 EXPECT_EQ(winsys::qt::NoticeText(title_edit), U(c.notice));
                 EXPECT_EQ(title_edit->toolTip(), U(c.notice));
                 // Typing elsewhere leaves it; the field's next edit ends it.
                 Key(dialog, Qt::Key_Tab);
                 // 本 can be stored, so the body gets no notice of its own and its empty notice
                 // below is meaningful.
                 gui::Type(dialog, U("本"));
                 EXPECT_EQ(winsys::qt::NoticeText(title_edit), U(c.notice));
                 EXPECT_EQ(winsys::qt::NoticeText(body_edit), QString());
                 title_edit->setFocus();
                 gui::Type(dialog, U("z"));
                 EXPECT_EQ(winsys::qt::NoticeText(title_edit), QString());
                 EXPECT_EQ(title_edit->toolTip(), QString());
             }
             // The body keeps its line breaks and says nothing of them.
             body_edit->setFocus();
             // The same paste that made the title report replaced breaks and tabs.
             Enter(dialog, Path::Pasted, U("a\tb\nc"));
             EXPECT_EQ(winsys::qt::NoticeText(body_edit), QString());
             Enter(dialog, Path::Pasted, U("😀"));
             EXPECT_EQ(winsys::qt::NoticeText(body_edit),
                       U("保存できない文字だけなので、何も入れませんでした：「😀」"));
             // A deletion is an edit too.
             Key(dialog, Qt::Key_Backspace);
             EXPECT_EQ(winsys::qt::NoticeText(body_edit), QString());
             Later([dialog] { Key(dialog, Qt::Key_Escape); });
         }}});
    EXPECT_EQ(result, winsys::IDCANCEL);
}

// A record whose texts hold bytes that are not valid Shift_JIS, edited with
// OK and no change: the file keeps every byte.
TEST(TextFields, ADamagedRecordConfirmedUnchangedLeavesTheFileAsItWas) {
    testing_support::TempDir dir;
    const std::string name = "\x95\xaa\x97\xde\x80\xfd";              // 分類, then two bad bytes
    const std::string title = "t\xa0x\x82";                           // bad byte, lead byte cut off
    // The body mixes CR LF with a lone CR. The edit widget has a single kind of line break, so
    // text read back from it could not restore both.
    const std::string body = "\x96\x7b\x95\xb6\r\n\xff\x81\x20z\rq";  // 本文, bad bytes, a lone CR
    gui::MakeStore({{1, name}}, {{1, title, body}});
    // Taken before the main window exists, so a write at any point in the session shows up in the
    // final comparison.
    const std::vector<uint8_t> before = testing_support::read_file(kDataFileName);

    CPelumoDlg dlg(nullptr);
    // Different bad bytes all appear as this one character: 80 and FD in the name look the same.
    // The shown text therefore cannot be turned back into the original bytes.
    const QChar bad(QChar::ReplacementCharacter);
    const int result = gui::Drive(
        [&] { return dlg.DoModal(); },
        {
            Step{U("PELUMO"),
                 [](QWidget* w) {
                     // No row is selected first, so the step relies on the store's single word
                     // being the one the button acts on.
                     auto* edit = ControlAs<QPushButton>(AsDialog(w), IDC_WORD_EDIT);
                     ASSERT_NE(edit, nullptr);
                     Later([edit] { edit->click(); });
                 }},
            Step{U("単語編集"),
                 [&](QWidget* w) {
                     DialogWindow* dialog = AsDialog(w);
                     auto* title_edit = ControlAs<QLineEdit>(dialog, IDC_TITLE_EDIT);
                     ASSERT_NE(title_edit, nullptr);
                     EXPECT_EQ(title_edit->text(), U("t") + bad + U("x") + bad);
                     Later([dialog] { Key(dialog, Qt::Key_Return); });
                 }},
            Step{U("PELUMO"),
                 [](QWidget* w) {
                     // The category is confirmed in the same session, after the word, so one file
                     // comparison covers both records.
                     auto* edit = ControlAs<QPushButton>(AsDialog(w), IDC_CATEGORY_EDIT);
                     ASSERT_NE(edit, nullptr);
                     Later([edit] { edit->click(); });
                 }},
            Step{U("分類編集"),
                 [&](QWidget* w) {
                     DialogWindow* dialog = AsDialog(w);
                     auto* name_edit = ControlAs<QLineEdit>(dialog, IDC_NAME_EDIT);
                     ASSERT_NE(name_edit, nullptr);
                     EXPECT_EQ(name_edit->text(), U("分類") + bad + bad);
                     Later([dialog] { Key(dialog, Qt::Key_Return); });
                 }},
            Step{U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }},
        });
    EXPECT_EQ(result, winsys::IDCANCEL);
    // Comparing the whole file also catches a record that was moved or rewritten with equal text.
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

// Stored bytes read the same in the list (as a screen reader is given the
// row) and on the clipboard after a copy, bad bytes included.
TEST(TextFields, TheListAndTheClipboardGiveTheSameTextForStoredBytes) {
    testing_support::TempDir dir;
    // A lead byte with an invalid second byte costs only itself: 81 20 7A reads as a replacement
    // character, a space and z. The bytes 5C and 7E stay a backslash and a tilde, not a yen sign
    // and an overline.
    struct Case {
        std::string body;
        const char* text;  // UTF-8
    } const cases[] = {
        {"\\~", "\\~"},
        {"\x81\x60\x81\x5C\x81\x7C\x81\x61", "～―－∥"},
        {"\x81\x8F\x81\x50", "￥￣"},
        {"\x87\x40\xED\x40\xFB\xFC\xB1", "①纊髙ｱ"},
        {"a\x80" "b\xFD", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"\x81\x20z", "\xEF\xBF\xBD z"},
        {"ab\x82", "ab\xEF\xBF\xBD"},
    };
    std::vector<gui::StoredWord> words;
    // The words go into the store directly, not through a dialog, so the bad bytes reach the file
    // as given. Their order gives the row numbers used below.
    for (const Case& c : cases) words.push_back({1, "t", c.body});
    gui::MakeStore({{1, sjis("文字")}}, words);

    std::vector<QString> listed(std::size(cases)), copied(std::size(cases));
    std::vector<Step> steps;
    for (size_t i = 0; i < std::size(cases); ++i) {
        steps.push_back({U("PELUMO"), [i, &listed](QWidget* w) {
                             DialogWindow* dialog = AsDialog(w);
                             auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                             auto* copy = ControlAs<QPushButton>(dialog, IDC_COPY_BODY);
                             ASSERT_TRUE(list && copy);
                             // Qt keeps and owns this interface, so it is not deleted here.
                             QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
                             ASSERT_NE(rows, nullptr);
                             // Checked before child(i) is dereferenced, so a short list fails here
                             // rather than crashing.
                             ASSERT_GT(rows->childCount(), static_cast<int>(i));
                             listed[i] = rows->child(static_cast<int>(i))->text(QAccessible::Description);
                             list->SetCurSel(static_cast<int>(i));
                             Later([copy] { copy->click(); });
                         }});
        steps.push_back({U("確認"), [i, &copied](QWidget* box) {
                             copied[i] = QGuiApplication::clipboard()->text();
                             Later([box] { Key(box, Qt::Key_Return); });
                         }});
    }
    steps.push_back({U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }});
    CPelumoDlg dlg(nullptr);
    EXPECT_EQ(gui::Drive([&] { return dlg.DoModal(); }, std::move(steps)), winsys::IDCANCEL);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(copied[i], U(cases[i].text)) << i;
        // Since the copy was just compared with the expected text, this ties the row's description
        // to that text too.
        EXPECT_EQ(listed[i], copied[i]) << i;
    }
}

}  // namespace
