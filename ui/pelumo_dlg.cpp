#include "ui/pelumo_dlg.h"

#include <algorithm>
#include <utility>

#include "catalogue/catalogue.h"
#include "ui/about_dlg.h"
#include "ui/command_texts.h"
#include "ui/open_failure.h"
#include "ui/resource.h"
#include "ui/texts.h"

using winsys::system;

CPelumoDlg::CPelumoDlg(winsys::Dialog* parent) : Dialog(kMainTemplate, parent) {
    m_hIcon = system().LoadIcon(IDR_MAINFRAME);
}

CPelumoDlg::~CPelumoDlg() = default;

std::span<const winsys::CommandEntry> CPelumoDlg::CommandTable() const {
    using winsys::OnClicked;
    static const winsys::CommandEntry table[] = {
        OnClicked(IDC_CATEGORY_ADD, &CPelumoDlg::OnCategoryAdd),
        OnClicked(IDC_CATEGORY_DELETE, &CPelumoDlg::OnCategoryDelete),
        OnClicked(IDC_CATEGORY_EDIT, &CPelumoDlg::OnCategoryEdit),
        OnClicked(IDC_WORD_ADD, &CPelumoDlg::OnWordAdd),
        winsys::OnSelChange(IDC_CATEGORY_COMBO, &CPelumoDlg::OnSelchangeCategory),
        OnClicked(IDC_WORD_EDIT, &CPelumoDlg::OnWordEdit),
        OnClicked(IDC_WORD_DELETE, &CPelumoDlg::OnWordDelete),
        OnClicked(IDC_COPY_BODY, &CPelumoDlg::OnCopyBody),
        winsys::OnSelChange(IDC_WORD_LIST, &CPelumoDlg::OnSelchangeWord),
        // A double click on a word copies it, as the copy button does.
        winsys::OnDblClk(IDC_WORD_LIST, &CPelumoDlg::OnCopyBody),
    };
    return table;
}

winsys::ComboBox& CPelumoDlg::Categories() { return window()->Combo(IDC_CATEGORY_COMBO); }
winsys::ListBox& CPelumoDlg::Words() { return window()->List(IDC_WORD_LIST); }

void CPelumoDlg::SelectWord(int position) {
    Words().SetCurSel(position);
    UpdateCommands();
}

void CPelumoDlg::UpdateCommands() {
    const bool category = ShownCategory().position != -1;
    const bool word = category && ShownWord().position != -1;
    window()->EnableControl(IDC_CATEGORY_EDIT, category);
    window()->EnableControl(IDC_CATEGORY_DELETE, category);
    window()->EnableControl(IDC_WORD_ADD, category);
    window()->EnableControl(IDC_WORD_EDIT, word);
    window()->EnableControl(IDC_WORD_DELETE, word);
    window()->EnableControl(IDC_COPY_BODY, word);
    Words().SetEmptyText(category ? texts::kHintNoWord : texts::kHintNoCategory);
}

void CPelumoDlg::OnSelchangeWord() {
    CompleteWords();
    UpdateCommands();
}

bool CPelumoDlg::OnInitDialog() {
    Dialog::OnInitDialog();

    const char* about = LoadString(IDS_ABOUTBOX);
    if (winsys::SystemMenu* menu = window()->GetSystemMenu(); menu != nullptr && about[0] != '\0') {
        menu->AppendSeparator();
        menu->AppendItem(IDM_ABOUTBOX, about);
    }
    window()->SetIcon(m_hIcon, true);
    window()->SetIcon(m_hIcon, false);

    // Watched before the first read, so that no change after it goes unseen.
    window()->WatchDataFile(kDataFileName);
    RefreshCategories();
    Categories().SetCurSel(0);
    FillWords(kFirstRows);
    SelectWord(0);
    return true;
}

void CPelumoDlg::OnShown() { CompleteWords(); }

void CPelumoDlg::RefreshCategories() {
    winsys::ComboBox& combo = Categories();
    combo.ResetContent();
    m_categoryIds.clear();
    m_categoryNodes.clear();
    std::vector<collection::ListedCategory> categories;
    collection::Status status = collection::list_categories(kDataFileName, &categories, &m_categoriesFile);
    if (status == collection::Status::CannotOpen) {
        // The first start creates the file; a file that can be neither
        // opened nor created ends the program.
        const collection::Status ensured = collection::ensure_store(kDataFileName);
        if (ensured == collection::Status::Ok)
            status = collection::list_categories(kDataFileName, &categories, &m_categoriesFile);
        if (status == collection::Status::CannotOpen) exit_cannot_open_or_create(kDataFileName, ensured);
    }
    for (const collection::ListedCategory& category : categories) {
        combo.AddString(field_text(category.record.name, kNameSize));
        m_categoryIds.push_back(category.record.id);
        m_categoryNodes.push_back(category.node);
    }
    if (status != collection::Status::Ok) system().AppAlert(texts::kMsgComboRefreshFailed);
}

void CPelumoDlg::RefreshWords() {
    FillWords();
    UpdateCommands();
}

void CPelumoDlg::FillWords(size_t first) {
    winsys::ListBox& list = Words();
    list.ResetContent();
    m_wordsPending = false;
    // The new list is read into the old one's room: a refill of a long
    // list then holds one list of nodes, not two.
    std::vector<int32_t> nodes = std::move(m_wordNodes);
    nodes.clear();
    m_wordNodes.clear();
    m_listedCategory = 0;
    const int selection = Categories().GetCurSel();
    if (selection == -1) return;
    const int32_t id = selection < static_cast<int>(m_categoryIds.size()) ? m_categoryIds[selection] : 0;
    if (id < 1) {
        system().AppAlert(texts::kMsgListRefreshFailed);
        return;
    }
    collection::FileId file;
    bool more = false;
    const collection::Status status = collection::list_first_word_nodes(kDataFileName, id, first, &nodes, &more, &file);
    if (status == collection::Status::CannotOpen) {
        system().AppAlert(texts::kMsgListRefreshFailed);
        return;
    }
    ListWords(id, std::move(nodes), file);
    m_wordsPending = more;
    // A chain cut off by damage shows the words before the cut, and says so.
    if (status != collection::Status::Ok) system().AppAlert(texts::kMsgFileDamaged);
}

void CPelumoDlg::CompleteWords() {
    if (!m_wordsPending) return;
    m_wordsPending = false;
    std::vector<int32_t> nodes;
    collection::FileId file;
    const collection::Status status = collection::list_word_nodes(kDataFileName, m_listedCategory, &nodes, &file);
    // A file gone meanwhile is left to the next command, as a change by
    // another program would be; the list keeps what it shows.
    if (status == collection::Status::CannotOpen) return;
    const size_t listed = m_wordNodes.size();
    const bool same_start =
        file == m_wordsFile && nodes.size() > listed && std::equal(m_wordNodes.begin(), m_wordNodes.end(), nodes.begin());
    if (!same_start) {
        // The words listed are no longer the category's first ones: the
        // lists are read afresh, as after a change by another program.
        RefreshKeepingSelection();
        return;
    }
    m_wordNodes = std::move(nodes);
    Words().AddStrings(static_cast<int>(m_wordNodes.size() - listed));
    if (status != collection::Status::Ok) system().AppAlert(texts::kMsgFileDamaged);
}

void CPelumoDlg::ListWords(int32_t id, std::vector<int32_t> nodes, collection::FileId file) {
    winsys::ListBox& list = Words();
    m_listedCategory = id;
    m_wordNodes = std::move(nodes);
    m_wordsFile = file;
    // One placeholder per record; the records are read only when painted.
    list.AddStrings(static_cast<int>(m_wordNodes.size()));
}

void CPelumoDlg::RefreshKeepingSelection() {
    const collection::CategoryAt category = ShownCategory();
    const collection::WordAt word = ShownWord();
    RefreshCategories();
    winsys::ComboBox& combo = Categories();
    int position = 0;
    for (size_t i = 0; i < m_categoryIds.size(); ++i)
        if (category.position != -1 && m_categoryIds[i] == category.id) position = static_cast<int>(i);
    combo.SetCurSel(position);
    const bool same_category = category.position != -1 && ShownCategory().id == category.id;
    FillWords();
    winsys::ListBox& list = Words();
    int selected = 0;
    if (same_category && word.position != -1) {
        // The same word where it still is; else whatever took its place.
        selected = std::min(word.position, list.GetCount() - 1);
        for (size_t i = 0; i < m_wordNodes.size(); ++i)
            if (m_wordNodes[i] == word.node) selected = static_cast<int>(i);
    }
    SelectWord(selected);
}

collection::CategoryAt CPelumoDlg::ShownCategory() {
    const int position = Categories().GetCurSel();
    if (position < 0 || position >= static_cast<int>(m_categoryIds.size())) return {};
    const int32_t node = position < static_cast<int>(m_categoryNodes.size()) ? m_categoryNodes[position] : collection::kAnyNode;
    return {position, m_categoryIds[position], m_categoriesFile, node};
}

collection::WordAt CPelumoDlg::ShownWord() {
    const int position = Words().GetCurSel();
    if (position < 0 || position >= static_cast<int>(m_wordNodes.size()) || m_listedCategory < 1) return {};
    return {m_listedCategory, position, m_wordNodes[position], m_wordsFile};
}

void CPelumoDlg::ReportChanged(std::string_view caption) {
    RefreshKeepingSelection();
    system().MessageBox(this, texts::kMsgChangedElsewhere, caption, winsys::Buttons::Ok);
}

namespace {

// What is at the data file's name when it is not a PELUMO file: nothing
// (Missing), a folder or another kind of file (NotRegular), or a file of
// another kind (NotStore). None for a store, the one shown or one put in its
// place, or a file that a command reports on itself.
collection::Cause cause_at_path() {
    using collection::Cause;
    using collection::PathLook;
    switch (collection::look_at_path(kDataFileName)) {
        case PathLook::Missing:
        case PathLook::DanglingLink: return Cause::Missing;
        case PathLook::Directory:
        case PathLook::NotRegular: return Cause::NotRegular;
        case PathLook::Empty:
        case PathLook::NotStore:
        case PathLook::ShortHeader: return Cause::NotStore;
        default: return Cause::None;
    }
}

}  // namespace

bool CPelumoDlg::RefuseWithoutFile(const CommandTexts& texts) {
    // Before the window has shown a file there is nothing to lose: the
    // commands create it as on a first start.
    if (!m_categoriesFile.set()) return false;
    const collection::Cause cause = cause_at_path();
    if (cause == collection::Cause::None) return false;
    const std::string detail = full_path(kDataFileName) + "\n" + cause_text(cause);
    system().MessageBox(this, texts.cannot_open, texts.caption, detail);
    return true;
}

bool CPelumoDlg::Report(const CommandTexts& texts, collection::Status status) {
    using collection::Status;
    if (status == Status::Ok) return false;
    const char* cause = cause_text(status.cause());
    if (status == Status::Changed) {
        ReportChanged(texts.caption);
    } else if (status == Status::CannotOpen) {
        // A file that went from under the window after the command's first
        // look is named as that look would have named it (a short text file
        // in its place is not a damaged store).
        if (const collection::Cause at_path = cause_at_path(); at_path != collection::Cause::None)
            cause = cause_text(at_path);
        if (cause != nullptr)
            system().MessageBox(this, texts.cannot_open, texts.caption, full_path(kDataFileName) + "\n" + cause);
        else
            system().MessageBox(this, texts.cannot_open, texts.caption, winsys::Buttons::Ok);
    } else if (cause != nullptr) {
        system().AppAlert(texts.failed, full_path(kDataFileName), cause);
    } else {
        system().AppAlert(texts.failed);
    }
    return true;
}

bool CPelumoDlg::ShowsFile(bool* readable) {
    *readable = false;
    // One reader, so that the categories and the words come from one state
    // of the file.
    collection::Reader reader;
    if (reader.open(kDataFileName) != collection::Status::Ok) return false;
    std::vector<int32_t> categories;
    if (reader.each_category([&](const collection::ListedCategory& c) {
            categories.push_back(c.node);
            return true;
        }) != collection::Status::Ok)
        return false;
    std::vector<int32_t> nodes;
    if (m_listedCategory > 0 && reader.each_word_node(m_listedCategory, [&](int32_t node) {
            nodes.push_back(node);
            return true;
        }) != collection::Status::Ok)
        return false;
    *readable = true;
    // A file put in place of the one listed (a compaction) may hold other
    // records at the same offsets.
    const collection::FileId file = reader.file();
    if (file != m_categoriesFile || (m_listedCategory > 0 && file != m_wordsFile)) return false;
    // Nodes never move and a renamed category or a replaced word gets a new
    // one: the same nodes are the same records with the same texts.
    return categories == m_categoryNodes && nodes == m_wordNodes;
}

void CPelumoDlg::OnDataFileChanged() {
    // The window's own commands refresh the lists themselves, so a change
    // they made finds the lists up to date and leaves them be (no refill, no
    // jump of the list). A file that another program removed or damaged is
    // left to the next command or category choice, which say so; a change
    // nobody asked for brings up no box.
    CompleteWords();
    bool readable = false;
    if (ShowsFile(&readable) || !readable) return;
    RefreshKeepingSelection();
}

void CPelumoDlg::OnSelchangeCategory() {
    FillWords();
    SelectWord(0);
}

void CPelumoDlg::OnSysCommand(uint32_t id, intptr_t param) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else {
        Dialog::OnSysCommand(id, param);
    }
}

void CPelumoDlg::OnPaint(winsys::Surface& dc) {
    if (!window()->IsIconic()) return;  // the window system paints the controls
    dc.EraseIconBackground();
    const winsys::Rect client = window()->ClientRect();
    const int x = (client.width() - system().IconWidth() + 1) / 2;
    const int y = (client.height() - system().IconHeight() + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

void CPelumoDlg::OnDrawItem(int control_id, winsys::DrawItem* item) {
    if (control_id != IDC_WORD_LIST) return;
    if (m_paintDepth == 0) {
        // An item painted alone (an accessibility query, a toggle) is a
        // repaint of one item, so that its end comes after the paint too.
        OnDrawItemsBegin(control_id);
        OnDrawItem(control_id, item);
        OnDrawItemsEnd(control_id);
        return;
    }
    if (item->itemAction & winsys::ODA_DRAWENTIRE) {
        item->hDC->FillRect(item->rcItem);
        DrawWordItem(item);
        if (item->itemState & winsys::ODS_SELECTED) item->hDC->InvertRect(item->rcItem);
        if (item->itemState & winsys::ODS_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    } else {
        // A selection or focus change toggles what is already drawn.
        if (item->itemAction & winsys::ODA_SELECT) item->hDC->InvertRect(item->rcItem);
        if (item->itemAction & winsys::ODA_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    }
}

void CPelumoDlg::OnDrawItemsBegin(int control_id) {
    if (control_id != IDC_WORD_LIST) return;
    // The file is opened at the first item that is read, not before.
    if (m_paintDepth++ == 0) m_paintOpenFailed = false;
}

void CPelumoDlg::OnDrawItemsEnd(int control_id) {
    if (control_id != IDC_WORD_LIST || m_paintDepth == 0) return;
    if (--m_paintDepth > 0) return;
    m_paintReader.close();
    if (!m_paintOpenFailed) return;
    m_paintOpenFailed = false;
    AfterFailedPaintOpen();
}

void CPelumoDlg::AfterFailedPaintOpen() {
    const collection::Status ensured = collection::ensure_store(kDataFileName);
    collection::Reader reader;
    if (ensured == collection::Status::Ok && reader.open(kDataFileName) == collection::Status::Ok) return;
    exit_cannot_open_or_create(kDataFileName, ensured);
}

bool CPelumoDlg::ReadListedWord(int position, WordRecord* out) {
    if (!m_paintReader.is_open()) {
        // One failed open is enough for the whole repaint: the items after
        // it are left blank, and the failure is dealt with once it ends.
        if (m_paintOpenFailed) return false;
        if (m_paintReader.open(kDataFileName) != collection::Status::Ok) {
            m_paintOpenFailed = true;
            return false;
        }
    }
    if (position < 0 || position >= static_cast<int>(m_wordNodes.size())) return false;
    const int32_t node = m_wordNodes[static_cast<size_t>(position)];
    const collection::Status status = m_paintReader.word_at_node(m_listedCategory, node, out, m_wordsFile);
    if (status == collection::Status::Ok) return true;
    // The node no longer holds the listed word (or no node at all):
    // another program changed the file or put another in its place, and the
    // watch on the file brings the list up to date soon. Until then the row
    // shows what the file holds at its position, found by a walk.
    return m_paintReader.word_at(m_listedCategory, position, out) == collection::Status::Ok;
}

void CPelumoDlg::DrawWordItem(winsys::DrawItem* item) {
    if (m_listedCategory < 1) return;
    WordRecord record;
    if (!ReadListedWord(item->itemID, &record)) return;

    // The columns in pixels of the reference dialog font, scaled by the
    // window to the font it uses, so that each starts under its heading.
    const winsys::Rect& r = item->rcItem;
    const winsys::Rect title = window()->MapDesignRect({3, 3, 80, 0});
    const winsys::Rect body = window()->MapDesignRect({85, 3, 290, 0});
    // One line per column: a line break in a body shows as a mark, and
    // text that does not fit ends in "…" inside the row (the body column
    // ends where the list does, if that is sooner).
    constexpr uint32_t kFormat = winsys::DT_SINGLELINE | winsys::DT_END_ELLIPSIS;
    item->hDC->DrawText(field_text(record.title, kNameSize),
                        {r.left + title.left, r.top + title.top, r.left + title.right, r.bottom}, kFormat);
    item->hDC->DrawText(field_text(record.body, kBodySize),
                        {r.left + body.left, r.top + body.top, std::min(r.left + body.right, r.right), r.bottom},
                        kFormat);
}

bool CPelumoDlg::OnGetItemTip(int control_id, int item, std::string* tip) {
    if (control_id != IDC_WORD_LIST || m_listedCategory < 1 || item < 0 ||
        item >= static_cast<int>(m_wordNodes.size()))
        return false;
    WordRecord record;
    // Only the word the row shows: another word now in its place gives no tip.
    collection::Reader reader;
    if (reader.open(kDataFileName) != collection::Status::Ok ||
        reader.word_at_node(m_listedCategory, m_wordNodes[static_cast<size_t>(item)], &record, m_wordsFile) !=
            collection::Status::Ok)
        return false;
    *tip = std::string(field_text(record.title, kNameSize)) + "\r\n" + std::string(field_text(record.body, kBodySize));
    return true;
}

bool CPelumoDlg::PreTranslateMessage(const winsys::Message& msg) {
    // A key the list handles itself (End, Page Down) meets the whole list.
    CompleteWords();
    if (msg.message == winsys::WM_KEYDOWN && msg.control_id == IDC_WORD_LIST) {
        // The keys of the word list: copy, delete, edit and add, each as
        // its button does it.
        const uint32_t mods = msg.modifiers;
        if ((msg.key == 'C' || msg.key == winsys::VK_INSERT) && mods == winsys::MOD_CONTROL) {
            OnCopyBody();
            return true;
        }
        if (mods == 0 && msg.key == winsys::VK_DELETE) {
            OnWordDelete();
            return true;
        }
        if (mods == 0 && msg.key == winsys::VK_F2) {
            OnWordEdit();
            return true;
        }
        if (mods == 0 && msg.key == winsys::VK_INSERT) {
            OnWordAdd();
            return true;
        }
    }
    // Only the plain keys move the word: with a modifier held they are the
    // focused control's (Alt+Down opens the category list).
    if (msg.message == winsys::WM_KEYDOWN && msg.modifiers == 0) {
        if (msg.key == winsys::VK_UP) {
            SelectPreviousWord();
            return true;
        }
        if (msg.key == winsys::VK_DOWN) {
            SelectNextWord();
            return true;
        }
    }
    return Dialog::PreTranslateMessage(msg);
}

void CPelumoDlg::SelectNextWord() {
    winsys::ListBox& list = Words();
    const int s = list.GetCurSel();
    const int n = list.GetCount();
    SelectWord(s + 1 < n ? s + 1 : 0);
}

void CPelumoDlg::SelectPreviousWord() {
    winsys::ListBox& list = Words();
    const int s = list.GetCurSel();
    const int n = list.GetCount();
    SelectWord(s - 1 >= 0 ? s - 1 : n - 1);
}
