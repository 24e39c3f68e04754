// The program on real Qt widgets (run it with QT_QPA_PLATFORM=offscreen):
// a full repaint of the word list, a one-line scroll and a selection
// change, with the stdio calls of one of each counted; and the start-up
// of the program to its first painted list, with its peak memory, on an
// empty file against the large collection.
//
// Start-up runs in a child process per measurement (this program again,
// with --startup_child=DIR), which starts exactly as the program does
// (QApplication, the application settings, CPelumoApp::InitInstance),
// notes the moment the list has drawn every item it shows, closes the
// dialog and reports that moment and its peak resident size (VmHWM).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "tests/support/fault_io.h"
#include "ui/app.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/winsys/qt/application.h"
#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/list_box.h"

extern char** environ;

namespace {

using winsys::qt::DialogWindow;
using winsys::qt::OwnerDrawList;

int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Runs the event loop until nothing is pending and the list has drawn
// every item it has exposed.
void settle(OwnerDrawList* list) {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (list) list->Flush();
    }
}

// Calls `with` once the modal dialog that `open` shows is up and settled,
// then closes it.
void with_dialog(const std::function<void()>& open, const std::function<void(DialogWindow*, OwnerDrawList*)>& with) {
    std::function<void()> poll;
    poll = [&] {
        auto* dialog = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        auto* list = dialog ? dynamic_cast<OwnerDrawList*>(dialog->Control(IDC_WORD_LIST)) : nullptr;
        if (list == nullptr || !list->isVisible() || list->Image().isNull()) {
            QTimer::singleShot(0, poll);
            return;
        }
        settle(list);
        with(dialog, list);
        dialog->EndDialog(winsys::IDCANCEL);
    };
    QTimer::singleShot(0, poll);
    open();
}

// The main dialog on the collection in `dir`, category `category` selected.
void run_on_dialog(const std::string& dir, int category, const std::function<void(OwnerDrawList*)>& with) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    CPelumoDlg dlg(nullptr);
    with_dialog([&] { dlg.DoModal(); },
                [&](DialogWindow* dialog, OwnerDrawList* list) {
                    if (category != 0) {
                        static_cast<winsys::ComboBox&>(dialog->Combo(IDC_CATEGORY_COMBO)).SetCurSel(category);
                        dlg.OnSelchangeCategory();
                        settle(list);
                    }
                    with(list);
                });
    std::filesystem::current_path(previous);
}

void count_opens(benchmark::State& state, OwnerDrawList* list, const std::function<void()>& op) {
    fault_io::arm(0);
    op();
    settle(list);
    state.counters["fopen"] = static_cast<double>(fault_io::calls(fault_io::Call::fopen));
    state.counters["fread"] = static_cast<double>(fault_io::calls(fault_io::Call::fread));
    fault_io::disarm();
}

// Every item the list shows drawn afresh.
void repaint(benchmark::State& state, std::string dir, int category) {
    run_on_dialog(dir, category, [&](OwnerDrawList* list) {
        auto op = [list] {
            list->InvalidateAll();
            settle(list);
        };
        for (auto _ : state) op();
        count_opens(state, list, op);
        state.counters["items"] = state.counters["fopen"] / 2;
    });
}

// One line down, then back up: the pixels move and only the item that
// comes into view is drawn.
void scroll(benchmark::State& state, std::string dir, int category) {
    run_on_dialog(dir, category, [&](OwnerDrawList* list) {
        int top = list->TopIndex();
        auto op = [&] {
            top = top == 0 ? 1 : 0;
            list->SetTopIndex(top);
            settle(list);
        };
        for (auto _ : state) op();
        count_opens(state, list, op);
    });
}

// The selection moved by one: two items toggle their highlight.
void select_change(benchmark::State& state, std::string dir, int category) {
    run_on_dialog(dir, category, [&](OwnerDrawList* list) {
        auto* box = static_cast<winsys::ListBox*>(list);
        auto op = [&] {
            box->SetCurSel(box->GetCurSel() == 0 ? 1 : 0);
            settle(list);
        };
        for (auto _ : state) op();
        count_opens(state, list, op);
    });
}

// The floor of painting `items` items from `first` on: two walks each.
void paint_floor(benchmark::State& state, std::string path, int category, int first, int items) {
    WordRecord word{};
    for (auto _ : state) {
        for (int i = first; i < first + items; ++i) {
            if (bench::floor_draw_item(path.c_str(), category, i, &word) < 0) {
                bench::fail(state, "floor walk failed");
                return;
            }
        }
        benchmark::DoNotOptimize(word);
    }
    state.SetLabel("baseline");
    state.counters["opens"] = 2 * items;
}

// ---------------------------------------------------------------- start-up

struct Startup {
    int64_t first_paint_ns = 0;  // CLOCK_MONOTONIC
    long max_rss_kb = 0;
};

// The peak resident size of this process's own memory. getrusage's
// ru_maxrss will not do: Linux carries it over an exec, so a spawned child
// reports at least the parent's peak.
long peak_rss_kb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// In the child: the program's own start, then the report on stdout.
int startup_child(int argc, char** argv, const std::string& dir) {
    std::filesystem::current_path(dir);
    QApplication application(argc, argv);
    QApplication::setApplicationName("pelumo");
    winsys::qt::SetUpApplication();
    int64_t painted = 0;
    with_dialog(
        [] {
            CPelumoApp app;
            app.InitInstance();
        },
        [&](DialogWindow*, OwnerDrawList*) { painted = monotonic_ns(); });
    std::printf("first_paint_ns=%lld max_rss_kb=%ld\n", static_cast<long long>(painted), peak_rss_kb());
    return 0;
}

std::string self_path;

bool run_startup(const std::string& dir, int64_t* elapsed_ns, long* rss_kb) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string arg = "--startup_child=" + dir;
    char* child_argv[] = {self_path.data(), const_cast<char*>(arg.c_str()), nullptr};
    const int64_t start = monotonic_ns();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self_path.c_str(), &actions, nullptr, child_argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long long painted = 0;
    long rss = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(report.c_str(), "first_paint_ns=%lld max_rss_kb=%ld", &painted, &rss) != 2 || painted == 0)
        return false;
    *elapsed_ns = painted - start;
    *rss_kb = rss;
    return true;
}

void startup(benchmark::State& state, std::string dir, bool baseline) {
    long rss = 0;
    for (auto _ : state) {
        int64_t elapsed = 0;
        if (!run_startup(dir, &elapsed, &rss)) {
            bench::fail(state, "the program did not start and paint");
            break;
        }
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
    state.counters["max_rss_kb"] = static_cast<double>(rss);
    if (baseline) state.SetLabel("baseline");
}

}  // namespace

int main(int argc, char** argv) {
    self_path = std::filesystem::canonical("/proc/self/exe").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--startup_child=", 16) == 0) {
            int child_argc = 1;
            return startup_child(child_argc, argv, argv[i] + 16);
        }
    }
    bench::parse_options(&argc, argv);
    QApplication application(argc, argv);
    winsys::qt::SetUpApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const int startup_runs = bench::tiny() ? 1 : 5;
    const std::string empty_dir = bench::program_dir("empty", bench::empty_store_path());
    for (const char* name : {"interleaved", "added"}) {
        const bench::Collection& c = bench::collection(name);
        const std::string dir = bench::program_dir(c.name, c.path);
        for (int category : {0, c.categories - 1}) {
            const std::string at = std::string(name) + "/c" + std::to_string(category + 1);
            // How many items the list shows, and so what a repaint draws.
            int shown = 0;
            run_on_dialog(dir, category, [&](OwnerDrawList* list) {
                fault_io::arm(0);
                list->InvalidateAll();
                settle(list);
                shown = static_cast<int>(fault_io::calls(fault_io::Call::fopen) / 2);
                fault_io::disarm();
            });
            benchmark::RegisterBenchmark(("qt/repaint/" + at + "/program").c_str(), repaint, dir, category);
            benchmark::RegisterBenchmark(("qt/repaint/" + at + "/pread").c_str(), paint_floor, c.path, category, 0,
                                         shown);
            benchmark::RegisterBenchmark(("qt/scroll/" + at + "/program").c_str(), scroll, dir, category);
            // Scrolling down by one brings item `shown` into view (and the
            // cut one below it when the last slot is cut by the edge).
            benchmark::RegisterBenchmark(("qt/scroll/" + at + "/pread").c_str(), paint_floor, c.path, category,
                                         std::max(0, shown - 1), 1);
            benchmark::RegisterBenchmark(("qt/select/" + at + "/program").c_str(), select_change, dir, category);
        }
        benchmark::RegisterBenchmark(("startup/" + std::string(name) + "/program").c_str(), startup, dir, false)
            ->UseManualTime()
            ->Iterations(startup_runs)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("startup/" + std::string(name) + "/empty").c_str(), startup, empty_dir, true)
            ->UseManualTime()
            ->Iterations(startup_runs)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::cleanup();
    return bench::failed() ? 1 : 0;
}
