// Readers beside a writer: pelumo-cli adds 400 words one command at a time
// while list, list CATEGORY, list --all, export and check run over and over
// beside it, and the window follows the file, refills and paints its rows
// the whole time. A reader sees each add as not yet made or made: no run
// fails, and the window opens no box (an unexpected one fails the test at
// once).
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/ui/ui_fixture.h"

using cli_test::run_cli;

namespace {

class Load : public UiTest {};

TEST_F(Load, ReadersBesideAWriterNeverReportDamage) {
    MakeStore({{1, sjis("挨拶")}});
    scripted::Window& w = Start();
    w.SelectCategory(IDC_CATEGORY_COMBO, 0);
    constexpr int kAdds = 400;

    std::atomic<bool> writing{true};
    std::atomic<int> write_failures{0};
    std::thread writer([&] {
        for (int i = 0; i < kAdds; ++i)
            if (run_cli({"add", "挨拶", "t" + std::to_string(i), "body " + std::to_string(i)}).status != 0)
                ++write_failures;
        writing = false;
    });

    std::atomic<int> reads{0};
    std::atomic<int> false_reports{0};
    std::string first_report;
    std::thread readers([&] {
        const std::vector<std::vector<std::string>> commands = {
            {"list"}, {"list", "挨拶"}, {"list", "--all"}, {"export"}, {"check"}};
        while (writing) {
            for (const auto& args : commands) {
                const auto r = run_cli(args);
                ++reads;
                if (r.status != 0 && false_reports++ == 0) first_report = args[0] + ": " + r.err + r.out;
            }
        }
    });

    int refills = 0;
    while (writing) {
        w.DataFileChanged();
        const int shown = list(w).GetCount();
        if (shown > 0) w.Repaint(IDC_WORD_LIST, std::max(0, shown - 20), shown - 1);
        ++refills;
    }
    writer.join();
    readers.join();
    w.DataFileChanged();
    sys.Verify();
    std::printf("[ load     ] %d reads beside %d adds, %d reported damage; %d window refills\n", reads.load(), kAdds,
                false_reports.load(), refills);

    EXPECT_EQ(write_failures, 0);
    EXPECT_EQ(false_reports, 0) << "of " << reads << " reads; the first: " << first_report;
    EXPECT_GT(reads, 0);
    EXPECT_GT(refills, 0);
    EXPECT_EQ(list(w).GetCount(), kAdds);
    EXPECT_EQ(Words(1).size(), static_cast<size_t>(kAdds));
}

}  // namespace
