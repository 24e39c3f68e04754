// The commands of the "単語" group and the copy button.
#include <cstring>
#include <string>
#include <utility>

#include "catalogue/collection.h"
#include "ui/command_texts.h"
#include "ui/entry_dialogs.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using collection::Status;
using winsys::Buttons;
using winsys::IDCANCEL;
using winsys::system;

void CPelumoDlg::OnWordAdd() {
    CompleteWords();
    const collection::CategoryAt shown = ShownCategory();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kWordAddTexts)) return;

    WordRecord record{};
    // A change that fails opens the dialog again with the title and body
    // typed, under the failure's message, until the word goes in or the
    // add is cancelled.
    for (bool again = false;; again = true) {
        CAddWordDlg dlg(this, record.title, record.body, again);
        if (dlg.DoModal() == IDCANCEL) return;
        if (AddWord(shown, record)) return;
    }
}

bool CPelumoDlg::AddWord(collection::CategoryAt shown, const WordRecord& record) {
    CompleteWords();
    winsys::ListBox& list = window()->List(IDC_WORD_LIST);
    if (shown.id == m_listedCategory && shown.file.set() && shown.file == m_wordsFile) {
        // The list shows the category: the word goes behind the last one it
        // shows, checked under the lock, without a walk of the group, and
        // the list grows by one row.
        const int32_t tail = m_wordNodes.empty() ? collection::kAnyNode : m_wordNodes.back();
        int32_t node = 0;
        const Status status = collection::add_word_behind(kDataFileName, shown, tail, record, &node);
        if (status == Status::Ok) {
            m_wordNodes.push_back(node);
            list.AddString();
            SelectWord(list.GetCount() - 1);
            return true;
        }
        // Another program added or removed words meanwhile: the add walks
        // the group below, and the list is filled again.
        if (status != Status::Changed) {
            Report(kWordAddTexts, status);
            return false;
        }
    }
    // The add walks the group to its end; the nodes it met are what a
    // refresh would list, so the list is filled from them without a second
    // walk.
    std::vector<int32_t> nodes;
    if (Report(kWordAddTexts, collection::add_word(kDataFileName, shown, record, nullptr, &nodes))) return false;
    list.ResetContent();
    // The add acted on the file the combo was filled from, so the nodes are
    // that file's.
    ListWords(shown.id, std::move(nodes), shown.file);
    SelectWord(list.GetCount() - 1);
    return true;
}

void CPelumoDlg::OnWordEdit() {
    CompleteWords();
    if (ShownCategory().position == -1) return;
    const collection::WordAt shown = ShownWord();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kWordEditTexts)) return;

    WordRecord record;
    if (Report(kWordEditTexts, collection::read_word(kDataFileName, shown, &record))) return;
    // A change that fails opens the dialog again with what was typed (the
    // buffers hold it), under the failure's message.
    for (;;) {
        CEditWordDlg dlg(this, record.title, record.body);
        if (dlg.DoModal() == IDCANCEL) return;
        if (!Report(kWordEditTexts, collection::replace_word(kDataFileName, shown, record))) break;
    }
    FillWords();
    SelectWord(shown.position);
}

void CPelumoDlg::OnWordDelete() {
    CompleteWords();
    if (ShownCategory().position == -1) return;
    const collection::WordAt shown = ShownWord();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kWordDeleteTexts)) return;
    // The box names the word by its title, read as the list shows it; a word
    // that cannot be read is left for the delete to report.
    std::string detail;
    WordRecord record;
    if (collection::read_word(kDataFileName, shown, &record) == Status::Ok) {
        detail = std::string(texts::kDetailWordDelete) + std::string(field_text(record.title, kNameSize)) +
                 texts::kDetailNameEnd;
    }
    if (system().Confirm(this, texts::kMsgConfirmWordDelete, texts::kCaptionConfirm, detail) == IDCANCEL) return;

    if (Report(kWordDeleteTexts, collection::delete_word(kDataFileName, shown))) return;
    FillWords();
    winsys::ListBox& list = window()->List(IDC_WORD_LIST);
    const int n = list.GetCount();
    SelectWord(shown.position < n ? shown.position : shown.position - 1);
}

void CPelumoDlg::OnCopyBody() {
    CompleteWords();
    if (ShownCategory().position == -1) return;
    const collection::WordAt shown = ShownWord();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kCopyTexts)) return;

    WordRecord record;
    if (Report(kCopyTexts, collection::read_word(kDataFileName, shown, &record))) return;

    // The body, at most 127 bytes and never half a character, always
    // followed by a zero in the 128-byte block.
    winsys::MemoryBlock* block = winsys::GlobalAlloc(kBodySize);
    if (block == nullptr) return;
    const std::string_view text = collection::copy_text(record);
    std::memcpy(winsys::GlobalLock(block), text.data(), text.size());
    winsys::GlobalUnlock(block);

    if (!system().OpenClipboard(this)) {
        winsys::GlobalFree(block);
        return;
    }
    const bool handed_over = system().EmptyClipboard() && system().SetClipboardText(block);
    system().CloseClipboard();
    if (!handed_over) {
        winsys::GlobalFree(block);
        return;
    }
    system().MessageBox(this, texts::kMsgCopied, texts::kCaptionConfirm, Buttons::Ok);
}
