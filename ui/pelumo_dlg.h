// The main dialog: the category combo box, the owner-drawn word list and
// the command buttons. It keeps no copy of the data but the category names
// in the combo box and one placeholder per word in the list; every text is
// read from "pelumo.vek" when it is needed. Beside them it remembers which
// records it shows (the id of each listed category, the node of each listed
// word), so that a command never acts on a record that another program put
// in the shown one's place.
#ifndef PELUMO_UI_PELUMO_DLG_H
#define PELUMO_UI_PELUMO_DLG_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/collection.h"
#include "ui/templates.h"

class CPelumoDlg : public winsys::Dialog {
public:
    // The words listed before the window is first shown: more rows than
    // any screen shows at once, read in a moment. The rest of a longer
    // category follows once the window is on the screen.
    static constexpr size_t kFirstRows = 256;

    explicit CPelumoDlg(winsys::Dialog* parent);
    ~CPelumoDlg() override;

    bool OnInitDialog() override;
    bool PreTranslateMessage(const winsys::Message& msg) override;
    void OnSysCommand(uint32_t id, intptr_t param) override;
    void OnPaint(winsys::Surface& dc) override;
    void OnDrawItem(int control_id, winsys::DrawItem* item) override;
    void OnDrawItemsBegin(int control_id) override;
    void OnDrawItemsEnd(int control_id) override;
    // Another program changed "pelumo.vek": the lists follow it.
    void OnDataFileChanged() override;
    // The window is on the screen: the list started with the first words
    // of a long category gets the rest.
    void OnShown() override;
    // The whole title and body of a listed word, for the tip beside the
    // pointer.
    bool OnGetItemTip(int control_id, int item, std::string* tip) override;

    // Refill the controls from the file, in chain order.
    void RefreshCategories();
    void RefreshWords();
    // Refills both, keeping the category and the word selected where they
    // still exist (after another program changed the file).
    void RefreshKeepingSelection();
    // Adds `record` to the category `shown` (the command's work once the
    // entry dialog has been confirmed) and shows the category with the new
    // word selected. Returns false when the add failed (and said why).
    bool AddWord(collection::CategoryAt shown, const WordRecord& record);

    void OnSelchangeCategory();
    void OnSelchangeWord();
    void SelectNextWord();
    void SelectPreviousWord();
    void DrawWordItem(winsys::DrawItem* item);

    // Category commands.
    void OnCategoryAdd();
    void OnCategoryEdit();
    void OnCategoryDelete();

    // Word commands.
    void OnWordAdd();
    void OnWordEdit();
    void OnWordDelete();
    void OnCopyBody();

protected:
    std::span<const winsys::CommandEntry> CommandTable() const override;

private:
    winsys::ComboBox& Categories();
    winsys::ListBox& Words();
    // Selects list position `position` (out of range: none) and updates
    // the commands.
    void SelectWord(int position);
    // Enables the commands that can act on what is selected (a word
    // command needs a category, a command on a word a selected word) and
    // gives the empty list its hint of what to add first.
    void UpdateCommands();
    // RefreshWords without the commands' update. With `first`, only the
    // first `first` words of a longer category are listed, and the rest
    // waits for CompleteWords.
    void FillWords(size_t first = SIZE_MAX);
    // Lists the words that FillWords left for later, behind those listed,
    // or lists the category afresh when the file changed meanwhile. Every
    // handler that acts on the list or its words calls it first, so that
    // none sees the list cut short.
    void CompleteWords();

    // After a repaint in which the data file could not be opened: creates
    // it when missing; when it can be neither opened nor created, alerts
    // and ends the process. Never called from inside an item's paint.
    void AfterFailedPaintOpen();

    // The shown category (position -1 when none is selected) and the shown
    // word (position -1 when none).
    collection::CategoryAt ShownCategory();
    collection::WordAt ShownWord();
    // Whether the lists show what the file holds now: the same category
    // nodes and, for the listed category, the same word nodes.
    // Unknown (false with `*readable` false) when the file cannot be opened
    // or reads as damaged.
    bool ShowsFile(bool* readable);
    // After a command found that the file no longer holds what the window
    // shows: brings the window up to date and says so in a box.
    void ReportChanged(std::string_view caption);
    // Says why a command could not do its work, as its table has it: a
    // change by another program through ReportChanged, a file that cannot
    // be opened in a box the window owns (the file's full path above the
    // cause, where known, as its detail), any other failure in an alert
    // with the cause, where known, as the detail. Returns whether `status` was a
    // failure (nothing is shown for Ok).
    bool Report(const struct CommandTexts& texts, collection::Status status);
    // Whether the file the window shows has gone from under it: moved,
    // deleted, or something that is not a PELUMO file put in its place. Says
    // so in the command's own box, with the file's full path and the cause,
    // and returns true; the command then stops before it asks for anything,
    // so no text is typed in vain, and nothing is created in the file's
    // place.
    bool RefuseWithoutFile(const struct CommandTexts& texts);
    // Fills the emptied word list with the words of category `id`, whose
    // nodes are `nodes` in chain order, read from the file `file`.
    void ListWords(int32_t id, std::vector<int32_t> nodes, collection::FileId file);

    // Reads the word at list position `position` of the listed category
    // through the repaint's reader, at the node the list holds for it, so
    // that a row costs the same at any position. False when it cannot be
    // read; a file that cannot be opened is remembered for the end of the
    // repaint.
    bool ReadListedWord(int position, WordRecord* out);

    winsys::Icon m_hIcon;
    std::vector<int32_t> m_categoryIds;  // per combo position
    std::vector<int32_t> m_categoryNodes;  // per combo position
    collection::FileId m_categoriesFile;   // the file the combo was filled from
    int32_t m_listedCategory = 0;        // whose words the list shows
    std::vector<int32_t> m_wordNodes;    // per list position
    bool m_wordsPending = false;         // the listed category has words not yet listed
    collection::FileId m_wordsFile;      // the file the list was filled from
    // The reader of one repaint of the word list: opened at its first item,
    // closed when the repaint ends. An item painted outside a repaint is a
    // repaint of its own.
    collection::Reader m_paintReader;
    int m_paintDepth = 0;              // repaints begun and not ended
    bool m_paintOpenFailed = false;    // the file could not be opened in this repaint
};

#endif
