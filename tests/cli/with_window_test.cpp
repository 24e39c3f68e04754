// pelumo-cli and the window on one file at once: both add words while the
// other does, and none is lost (both hold the write lock); a compaction
// under the window moves every record, and the window's next command on
// what it still shows changes nothing, says so, and works once refreshed.
#include <atomic>
#include <thread>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/checker.h"
#include "tests/ui/ui_fixture.h"

using cli_test::run_cli;
using winsys::Buttons;

namespace {

class WithWindow : public UiTest {};

TEST_F(WithWindow, TheWindowAndTheCommandLineAddingAtOnceLoseNothing) {
    MakeStore({{1, sjis("挨拶")}, {2, sjis("住所")}});
    scripted::Window& w = Start();
    w.SelectCategory(IDC_CATEGORY_COMBO, 0);
    constexpr int kEach = 40;

    // The window adds for as long as the command line is adding, so that the
    // two writers' adds overlap however slowly the command line starts.
    std::atomic<bool> cli_done{false};
    std::atomic<int> cli_failures{0};
    std::string last_error;
    std::thread cli([&] {
        for (int i = 0; i < kEach; ++i) {
            const auto r = run_cli({"add", "挨拶", "cli " + std::to_string(i), "from the command line"});
            if (r.status != 0) {
                ++cli_failures;
                last_error = r.err;
            }
        }
        cli_done = true;
    });
    int window_adds = 0;
    while (window_adds < kEach || !cli_done) {
        sys.ExpectDialog(IDD_ADD_WORD,
                         Fill({{IDC_TITLE_EDIT, "window " + std::to_string(window_adds)}, {IDC_BODY_EDIT, "w"}}));
        w.Click(IDC_WORD_ADD);
        ++window_adds;
    }
    cli.join();
    sys.Verify();
    EXPECT_EQ(cli_failures, 0) << last_error;

    std::vector<std::string> cli_titles, window_titles;
    for (const Word& word : Words(1))
        (word.title.rfind("cli ", 0) == 0 ? cli_titles : window_titles).push_back(word.title);
    ASSERT_EQ(cli_titles.size(), static_cast<size_t>(kEach));
    ASSERT_EQ(window_titles.size(), static_cast<size_t>(window_adds));
    // Each writer's words keep their order among the others'.
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(cli_titles[static_cast<size_t>(i)], "cli " + std::to_string(i));
    for (int i = 0; i < window_adds; ++i)
        EXPECT_EQ(window_titles[static_cast<size_t>(i)], "window " + std::to_string(i));
    const auto check = testing_support::check_store_file(kDataFileName, testing_support::CheckMode::strict);
    EXPECT_TRUE(check.ok()) << check.report();
    // The window lists every word once it refreshes.
    w.SelectCategory(IDC_CATEGORY_COMBO, 0);
    EXPECT_EQ(list(w).GetCount(), kEach + window_adds);
}

class CompactionUnderTheWindow : public UiTest, public ::testing::WithParamInterface<int> {};

TEST_P(CompactionUnderTheWindow, IsNoticedBeforeTheCommandActs) {
    const int button = GetParam();
    MakeStore({{1, sjis("挨拶")}, {2, sjis("住所")}},
              {{1, {sjis("おはよう"), "1"}}, {1, {sjis("お礼"), "2"}}, {1, {sjis("締め"), "3"}}, {2, {sjis("自宅"), "4"}}});
    scripted::Window& w = Start();
    w.SelectCategory(IDC_CATEGORY_COMBO, 0);
    list(w).SetCurSel(1);  // お礼

    // Another program deletes the first word, and the compaction then lays
    // 締め, now second, exactly where お礼 lay: same category, same
    // position, same offset, another record.
    ASSERT_EQ(collection::delete_word(kDataFileName, {1, 0, collection::kAnyNode}), collection::Status::Ok);
    const auto r = run_cli({"compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto compacted = testing_support::read_file(kDataFileName);

    // The edit reads the word it opens on first: no dialog opens.
    if (button == IDC_WORD_DELETE) sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    const char* caption = button == IDC_WORD_EDIT     ? texts::kCaptionWordEdit
                          : button == IDC_WORD_DELETE ? texts::kCaptionWordDelete
                                                      : texts::kCaptionClipboard;
    sys.ExpectBox(caption, texts::kMsgChangedElsewhere, Buttons::Ok);
    w.Click(button);
    sys.Verify();
    EXPECT_EQ(testing_support::read_file(kDataFileName), compacted) << "acted on a record it did not show";
    EXPECT_FALSE(sys.clipboard.has_value()) << "copied a record it did not show";
    // Refreshed, the window shows the file as it is and acts on it.
    EXPECT_EQ(list(w).GetCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Commands, CompactionUnderTheWindow,
                         ::testing::Values(IDC_WORD_EDIT, IDC_WORD_DELETE, IDC_COPY_BODY));

}  // namespace
