// A long category is listed in two steps at start-up: its first rows before
// the window is shown, the rest once it is on the screen. What the person
// meets must not show the seam: every input before the rest is read finds
// the whole list, and a change made in between is listed as it is then.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "catalogue/collection.h"
#include "tests/ui/ui_fixture.h"

using testing_support::word_record;

namespace {

constexpr int kFirst = static_cast<int>(CPelumoDlg::kFirstRows);
constexpr int kLong = 2 * kFirst + 3;

// `count` words "w0", "w1", ... in category 1, with category 2 beside it.
std::vector<std::pair<int32_t, Word>> Numbered(int count) {
    std::vector<std::pair<int32_t, Word>> words;
    for (int i = 0; i < count; ++i) words.push_back({1, {"w" + std::to_string(i), "b" + std::to_string(i)}});
    words.push_back({2, {"other", "o"}});
    return words;
}

class FirstPage : public UiTest {
protected:
    // The titles the list paints, row by row.
    std::vector<std::string> PaintedTitles(scripted::Window& w) {
        std::vector<std::string> titles;
        for (const auto& ops : w.Repaint(IDC_WORD_LIST, 0, list(w).count)) {
            std::string title = "(unread)";
            for (const scripted::Op& op : ops) {
                if (op.kind == scripted::Op::Kind::Text) {
                    title = op.text;
                    break;
                }
            }
            titles.push_back(title);
        }
        return titles;
    }
    static std::vector<std::string> FileTitles(int32_t id) {
        std::vector<std::string> titles;
        for (const Word& word : Words(id)) titles.push_back(word.title);
        return titles;
    }
    // A new file of Numbered(count) words, in place of any before.
    void MakeNumbered(int count) {
        std::remove(kDataFileName);
        MakeStore({{1, "one"}, {2, "two"}}, Numbered(count));
    }
    // A new main window up on the file, not yet told that it is shown.
    scripted::Window& OpenUnshown() {
        sys.hold_shown = true;
        return sys.Open(*dialogs_.emplace_back(std::make_unique<CPelumoDlg>(nullptr)));
    }

private:
    std::vector<std::unique_ptr<CPelumoDlg>> dialogs_;
};

TEST_F(FirstPage, TheFirstRowsComeAtOnceAndTheRestOnceTheWindowIsShown) {
    for (const int count : {1, kFirst - 1, kFirst, kFirst + 1, 3 * kFirst + 5}) {
        SCOPED_TRACE(count);
        MakeNumbered(count);
        scripted::Window& w = OpenUnshown();
        const std::vector<std::string> all = FileTitles(1);
        ASSERT_EQ(static_cast<int>(all.size()), count);
        EXPECT_EQ(list(w).count, std::min(count, kFirst));
        EXPECT_EQ(list(w).selection, 0);
        EXPECT_EQ(PaintedTitles(w), std::vector<std::string>(all.begin(), all.begin() + list(w).count));
        const int resets = list(w).resets;
        w.Shown();
        // The rest is added behind the rows shown: no refill, no jump.
        EXPECT_EQ(list(w).resets, resets);
        EXPECT_EQ(list(w).selection, 0);
        EXPECT_EQ(PaintedTitles(w), all);
        // Told again (a second modal run of the same dialog), nothing changes.
        w.Shown();
        EXPECT_EQ(list(w).count, count);
    }
    sys.Verify();
}

// Whatever the person does first, before the window system has said that
// the window is shown, acts on the whole list.
TEST_F(FirstPage, EveryInputBeforeTheRestIsReadMeetsTheWholeList) {
    const int count = kLong;
    struct Case {
        const char* name;
        std::function<void(scripted::Window&)> act;
        int words_after;  // in the list and in the file
    };
    const Case cases[] = {
        {"a key the list handles itself (End)",
         [this](scripted::Window& w) { EXPECT_FALSE(w.KeyDown(0x23, IDC_WORD_LIST)); }, count},
        {"Down on the last first row",
         [this](scripted::Window& w) {
             list(w).SetCurSel(kFirst - 1);
             EXPECT_TRUE(w.KeyDown(winsys::VK_DOWN, IDC_WORD_LIST));
             EXPECT_EQ(list(w).selection, kFirst);
         },
         count},
        {"a word copied by a double click",
         [this](scripted::Window& w) {
             sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, winsys::Buttons::Ok);
             w.DoubleClick(IDC_WORD_LIST, 3);
             EXPECT_EQ(sys.clipboard, "b3");
         },
         count},
        {"a change noticed", [this](scripted::Window& w) { w.DataFileChanged(); }, count},
        {"a word added",
         [this](scripted::Window& w) {
             sys.ExpectDialog(IDD_ADD_WORD, Fill({{IDC_TITLE_EDIT, "new"}, {IDC_BODY_EDIT, "n"}}));
             w.Click(IDC_WORD_ADD);
             EXPECT_EQ(list(w).selection, kLong);
         },
         count + 1},
        {"a word deleted",
         [this](scripted::Window& w) {
             list(w).SetCurSel(5);
             sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, winsys::Buttons::OkCancel);
             w.Click(IDC_WORD_DELETE);
         },
         count - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeNumbered(count);
        scripted::Window& w = OpenUnshown();
        ASSERT_EQ(list(w).count, kFirst);
        c.act(w);
        sys.Verify();
        ASSERT_EQ(static_cast<int>(FileTitles(1).size()), c.words_after);
        EXPECT_EQ(PaintedTitles(w), FileTitles(1));
        w.Shown();
        EXPECT_EQ(PaintedTitles(w), FileTitles(1));
        sys.shown.clear();
    }
}

// Another program changes the file after the first rows were read and
// before the rest is: the list shows the file as it is once the rest is
// read, and nothing is said (the change was nobody's command).
TEST_F(FirstPage, AChangeBetweenTheTwoReadsIsListedAsTheFileIsThen) {
    const int count = kFirst + 40;
    using collection::kAnyNode;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a first row deleted",
         [] { ASSERT_EQ(collection::delete_word(kDataFileName, {1, 2, kAnyNode}), collection::Status::Ok); }},
        {"a first row replaced",
         [] {
             ASSERT_EQ(collection::replace_word(kDataFileName, {1, 7, kAnyNode}, word_record("re", "r")),
                       collection::Status::Ok);
         }},
        {"a word added at the end",
         [] {
             ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record("late", "l")), collection::Status::Ok);
         }},
        {"a word past the first rows deleted",
         [] {
             ASSERT_EQ(collection::delete_word(kDataFileName, {1, kFirst + 3, kAnyNode}), collection::Status::Ok);
         }},
        {"all words past the first rows deleted",
         [] {
             for (int i = count - 1; i >= kFirst; --i)
                 ASSERT_EQ(collection::delete_word(kDataFileName, {1, i, kAnyNode}), collection::Status::Ok);
         }},
        {"the file replaced by a copy of itself",
         [] {
             std::vector<uint8_t> bytes;
             ASSERT_EQ(collection::read_file_whole(kDataFileName, &bytes), collection::Status::Ok);
             const int fd = ::open("copy.vek", O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
             ::close(fd);
             ASSERT_EQ(std::rename("copy.vek", kDataFileName), 0);
             // The first rows stand at the same offsets in the copy.
             ASSERT_EQ(collection::delete_word(kDataFileName, {1, kFirst + 1, kAnyNode}), collection::Status::Ok);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeNumbered(count);
        scripted::Window& w = OpenUnshown();
        ASSERT_EQ(list(w).count, kFirst);
        list(w).SetCurSel(5);
        c.change();
        w.Shown();
        const std::vector<std::string> titles = PaintedTitles(w);
        EXPECT_EQ(titles, FileTitles(1));
        EXPECT_EQ(combo(w).GetCurSel(), 0);
        // The word selected stays selected, wherever it now stands.
        ASSERT_GE(list(w).selection, 0);
        EXPECT_EQ(titles[static_cast<size_t>(list(w).selection)], "w5");
        // The window knows it shows the file: a notice of the change
        // finds nothing to refill.
        const int resets = list(w).resets;
        w.DataFileChanged();
        EXPECT_EQ(list(w).resets, resets);
        sys.Verify();
    }
}

// A chain cut by damage past the first rows: the window starts without a
// word of it, then lists the words before the cut and says the file is
// damaged, as a category chosen later would.
TEST_F(FirstPage, DamagePastTheFirstRowsIsToldOnceTheRestIsRead) {
    const int count = kFirst + 50;
    const int cut = kFirst + 20;
    MakeNumbered(count);
    std::vector<int32_t> nodes;
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &nodes), collection::Status::Ok);
    // The link out of the last word before the cut leads into the middle of
    // a record.
    const int fd = ::open(kDataFileName, O_WRONLY);
    ASSERT_GE(fd, 0);
    const int32_t bad = nodes[cut] + 3;
    ASSERT_EQ(::pwrite(fd, &bad, sizeof bad, nodes[cut - 1] + 16), static_cast<ssize_t>(sizeof bad));
    ::close(fd);

    scripted::Window& w = OpenUnshown();
    EXPECT_EQ(list(w).count, kFirst);
    sys.Verify();
    sys.ExpectAlert(texts::kMsgFileDamaged);
    w.Shown();
    sys.Verify();
    EXPECT_EQ(list(w).count, cut);
    std::vector<std::string> before(cut);
    for (int i = 0; i < cut; ++i) before[i] = "w" + std::to_string(i);
    EXPECT_EQ(PaintedTitles(w), before);
}

}  // namespace
