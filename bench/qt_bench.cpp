// What a person meets on the program's real Qt widgets (run it with
// QT_QPA_PLATFORM=offscreen), on one category of 1,000, 10,000, 50,000 and
// 200,000 words as added and spread, and on the last of 100 categories of
// 1,000 and of 2,000 interleaved words:
//   page   End pressed on the first word: the selection goes to the last
//          word and the page at the end of the list is drawn;
//   up     Up pressed on the first word of the page at the end: the list
//          scrolls one row and draws the word that comes into view;
//   add    a word added to the category (the command's work once its entry
//          dialog is confirmed): the file changed, the list grown by the new
//          word and scrolled to it;
//   fill   the category chosen: the list filled and its first page drawn,
//          with the growth of the process's memory over one fill;
// each beside its floors (see floor.h): "records", what it must read or
// write at offsets it knows, and "walk", the walk it makes, in plain
// preads. And the start-up of the program to its first painted window,
// with its peak memory, on 1,000, 50,000 and 200,000 words against an
// empty file.
//
// Start-up runs in a child process per measurement (this program again,
// with --startup_child=DIR), which starts exactly as the program does
// (QApplication, the application settings, CPelumoApp::InitInstance),
// notes the moment the list first paints with every item it shows drawn
// and the moment it holds every word of the category, closes the dialog
// and reports both moments and its peak resident size (VmHWM).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "bench/heap_count.h"
#include "catalogue/collection.h"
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

// Calls `with` once the modal dialog that `open` shows is up, told so and
// settled, then closes it.
void with_dialog(const std::function<void()>& open, const std::function<void(DialogWindow*, OwnerDrawList*)>& with) {
    std::function<void()> poll;
    poll = [&] {
        auto* dialog = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        auto* list = dialog ? dynamic_cast<OwnerDrawList*>(dialog->Control(IDC_WORD_LIST)) : nullptr;
        if (list == nullptr || !list->isVisible() || list->Image().isNull() || !dialog->ToldShown()) {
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

// The main dialog up on the collection in `dir`.
struct Shown {
    CPelumoDlg& dlg;
    DialogWindow* window;
    OwnerDrawList* list;
};

// The main dialog on the collection in `dir`, the category at combo
// position `category` chosen.
void run_on_dialog(const std::string& dir, int category, const std::function<void(Shown&)>& with) {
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
                    Shown shown{dlg, dialog, list};
                    with(shown);
                });
    std::filesystem::current_path(previous);
}

// The items a repaint draws from `top` on: the slots the list's area holds
// (the last one may be cut by the edge), up to the last item.
int page_items(OwnerDrawList* list, int top) {
    const int h = list->ItemHeight();
    const int rows = (list->viewport()->height() + h - 1) / h;
    return std::max(0, std::min(rows, list->GetCount() - top));
}

void count_calls(benchmark::State& state, OwnerDrawList* list, const std::function<void()>& op) {
    fault_io::arm(0);
    op();
    settle(list);
    state.counters["fopen"] = static_cast<double>(fault_io::calls(fault_io::Call::fopen));
    state.counters["fread"] = static_cast<double>(fault_io::calls(fault_io::Call::fread));
    fault_io::disarm();
}

// One collection with the category the benchmarks show, and what the
// floors need to know of it.
struct Target {
    std::string name;
    const bench::Collection* collection;
    int position;                // in the combo
    int32_t id;                  // the category's id, the key of its group
    std::string dir;             // the program's directory on it
    std::vector<int32_t> nodes;  // the words' nodes in chain order
    int page = 0;                // the items a page draws
    int end_top = 0;             // the top item of the page at the end
};

// ------------------------------------------------------------ page, up

// A key pressed on the list, timed from the press to the list drawn.
double timed_key(QWindow* window, Qt::Key key, OwnerDrawList* list) {
    const int64_t start = monotonic_ns();
    QTest::keyClick(window, key);
    settle(list);
    return static_cast<double>(monotonic_ns() - start) / 1e9;
}

// End on the first word, with the list at its top; Home (back to the first
// word, untimed) between the presses.
void page(benchmark::State& state, const Target* t) {
    run_on_dialog(t->dir, t->position, [&](Shown& s) {
        QWindow* window = s.window->windowHandle();
        s.list->setFocus();
        const int last = s.list->GetCount() - 1;
        auto home = [&] {
            QTest::keyClick(window, Qt::Key_Home);
            settle(s.list);
        };
        home();
        for (auto _ : state) {
            state.SetIterationTime(timed_key(window, Qt::Key_End, s.list));
            if (s.list->GetCurSel() != last || s.list->TopIndex() != t->end_top) {
                bench::fail(state, "End did not show the page at the end");
                break;
            }
            home();
        }
        count_calls(state, s.list, [&] { QTest::keyClick(window, Qt::Key_End); });
        state.counters["items"] = page_items(s.list, s.list->TopIndex());
    });
}

// Up on the first word of the page at the end; the list is put back
// (selection and top on that word, untimed) between the presses.
void up(benchmark::State& state, const Target* t) {
    run_on_dialog(t->dir, t->position, [&](Shown& s) {
        QWindow* window = s.window->windowHandle();
        s.list->setFocus();
        const int first = t->end_top;
        auto back = [&] {
            s.list->SetTopIndex(first);
            s.list->SetCurSel(first);
            settle(s.list);
        };
        back();
        if (first < 1 || s.list->TopIndex() != first) return bench::fail(state, "no word above the page at the end");
        for (auto _ : state) {
            state.SetIterationTime(timed_key(window, Qt::Key_Up, s.list));
            if (s.list->GetCurSel() != first - 1 || s.list->TopIndex() != first - 1) {
                bench::fail(state, "Up did not scroll to the word before");
                break;
            }
            back();
        }
        count_calls(state, s.list, [&] { QTest::keyClick(window, Qt::Key_Up); });
    });
}

// Records top .. top + count - 1 read at their known offsets.
void records_floor(benchmark::State& state, const Target* t, int top, int count) {
    WordRecord word{};
    for (auto _ : state) {
        if (bench::floor_read_nodes(t->collection->path.c_str(), t->nodes.data() + top, count, &word) < 0) {
            bench::fail(state, "floor read failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    state.SetLabel("floor");
    state.counters["preads"] = count;
}

// The same records found by a walk from the anchor.
void walk_floor(benchmark::State& state, const Target* t, int top, int count) {
    WordRecord word{};
    int headers = 0;
    for (auto _ : state) {
        if ((headers = bench::floor_walk_items(t->collection->path.c_str(), t->id, top, count, &word)) < 0) {
            bench::fail(state, "floor walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    state.SetLabel("floor");
    state.counters["preads"] = headers + count;
}

// ------------------------------------------------------------ add

constexpr int kAdds = 10;  // per run, on a fresh copy of the collection

// A copy of the collection to add to, fresh for each run.
std::string fresh_copy(const Target* t, const char* what) {
    const std::string path = t->collection->path + "." + what + "-copy";
    std::filesystem::copy_file(t->collection->path, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

WordRecord new_word(int n) { return bench::sample_word(7777, n); }

void add(benchmark::State& state, const Target* t) {
    const std::string dir = bench::program_dir("add-" + t->name, fresh_copy(t, "add"));
    run_on_dialog(dir, t->position, [&](Shown& s) {
        std::vector<collection::ListedCategory> categories;
        collection::FileId file;
        if (collection::list_categories(kDataFileName, &categories, &file) != collection::Status::Ok)
            return bench::fail(state, "cannot list the categories");
        const collection::CategoryAt at{t->position, t->id, file};
        int n = 0;
        for (auto _ : state) {
            s.dlg.AddWord(at, new_word(n++));
            settle(s.list);
        }
        if (s.list->GetCount() != static_cast<int>(t->nodes.size()) + n || s.list->GetCurSel() != s.list->GetCount() - 1)
            return bench::fail(state, "the added words are not listed");
        count_calls(state, s.list, [&] { s.dlg.AddWord(at, new_word(n++)); });
    });
}

void add_floor(benchmark::State& state, const Target* t, bool walk) {
    bench::AddFloor floor(fresh_copy(t, walk ? "walk" : "records"), t->id, t->page);
    if (!floor.prepare()) return bench::fail(state, "floor walk failed");
    int n = 0;
    int headers = 0;
    for (auto _ : state) {
        if ((headers = floor.add(walk, new_word(n++))) < 0) {
            bench::fail(state, "floor add failed");
            break;
        }
    }
    state.SetLabel("floor");
    // Without the walk, the tail's header is the one read besides the page.
    state.counters["preads"] = (walk ? headers : 1) + t->page;
    state.counters["pwrites"] = 2;
}

// ------------------------------------------------------------ fill

// The growth of the process's memory over `op`: its peak resident size
// (see bench::peak_resident_growth_kb), which takes in the pages of the
// file that a walk maps, and the most the heap held above what it held
// before. resident_kb is -1 when the peak cannot be reset.
struct Growth {
    double resident_kb = -1;
    double heap_kb = 0;
};

Growth growth_over(const std::function<void()>& op) {
    Growth growth;
    growth.resident_kb = bench::peak_resident_growth_kb([&] {
        bench_heap_start();
        op();
        growth.heap_kb = static_cast<double>(bench_heap_stop()) / 1024.0;
    });
    return growth;
}

void fill(benchmark::State& state, const Target* t) {
    run_on_dialog(t->dir, t->position, [&](Shown& s) {
        auto op = [&] {
            s.dlg.OnSelchangeCategory();
            settle(s.list);
        };
        for (auto _ : state) op();
        if (s.list->GetCount() != static_cast<int>(t->nodes.size())) return bench::fail(state, "not every word listed");
        count_calls(state, s.list, op);
        state.counters["words"] = s.list->GetCount();
        const Growth growth = growth_over(op);
        if (growth.resident_kb < 0) return bench::fail(state, "cannot reset the peak resident size");
        state.counters["peak_kb"] = growth.resident_kb;
        if (bench_heap_counted()) state.counters["heap_peak_kb"] = growth.heap_kb;
    });
}

void fill_floor(benchmark::State& state, const Target* t, bool walk) {
    std::vector<int32_t> nodes = t->nodes;
    WordRecord word{};
    const int first_page = std::min<int>(t->page, static_cast<int>(nodes.size()));
    int headers = 0;
    for (auto _ : state) {
        if (walk && (headers = bench::floor_list_nodes(t->collection->path.c_str(), t->id, &nodes)) < 0) {
            bench::fail(state, "floor walk failed");
            break;
        }
        if (bench::floor_read_nodes(t->collection->path.c_str(), nodes.data(), first_page, &word) < 0) {
            bench::fail(state, "floor read failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    state.SetLabel("floor");
    state.counters["preads"] = first_page + headers;
    state.counters["words"] = static_cast<double>(nodes.size());
}

// ---------------------------------------------------------------- start-up

struct Startup {
    int64_t painted_ns = 0;  // from the spawn to the first page on the screen
    int64_t listed_ns = 0;   // and to every word of the category in the list
    long max_rss_kb = 0;
    long anon_kb = 0;
    long file_kb = 0;
};

// The moment the word list first paints with every item it shows drawn:
// the first page is on the screen then, whatever the dialog still has to
// do afterwards.
class FirstPaint final : public QObject {
public:
    int64_t at = 0;
    long anon_kb = 0;
    long file_kb = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (at != 0 || event->type() != QEvent::Paint) return false;
        auto* dialog = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        auto* list = dialog ? dynamic_cast<OwnerDrawList*>(dialog->Control(IDC_WORD_LIST)) : nullptr;
        if (list != nullptr && watched == list->viewport() && list->isVisible() && list->Drawn()) {
            at = monotonic_ns();
            anon_kb = bench::status_kb("RssAnon");
            file_kb = bench::status_kb("RssFile");
        }
        return false;
    }
};

// In the child: the program's own start, then the report on stdout, once
// the window has been painted and the list holds all `words` words. The
// peak is VmHWM, not getrusage's ru_maxrss: Linux carries ru_maxrss over an
// exec, so a spawned child would report at least its parent's peak.
int startup_child(int argc, char** argv, const std::string& dir, int words) {
    std::filesystem::current_path(dir);
    QApplication application(argc, argv);
    QApplication::setApplicationName("pelumo");
    winsys::qt::SetUpApplication();
    FirstPaint painted;
    application.installEventFilter(&painted);
    int64_t listed = 0;
    std::function<void()> poll;
    poll = [&] {
        auto* dialog = dynamic_cast<DialogWindow*>(QApplication::activeModalWidget());
        auto* list = dialog ? dynamic_cast<OwnerDrawList*>(dialog->Control(IDC_WORD_LIST)) : nullptr;
        if (list == nullptr || painted.at == 0 || list->GetCount() < words) {
            QTimer::singleShot(0, poll);
            return;
        }
        listed = monotonic_ns();
        dialog->EndDialog(winsys::IDCANCEL);
    };
    QTimer::singleShot(0, poll);
    CPelumoApp app;
    app.InitInstance();
    std::printf("first_paint_ns=%lld listed_ns=%lld max_rss_kb=%ld anon_kb=%ld file_kb=%ld\n",
                static_cast<long long>(painted.at), static_cast<long long>(listed), bench::status_kb("VmHWM"),
                painted.anon_kb, painted.file_kb);
    return 0;
}

std::string self_path;

bool run_startup(const std::string& dir, int words, Startup* result) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string arg = "--startup_child=" + dir;
    const std::string words_arg = "--startup_words=" + std::to_string(words);
    char* child_argv[] = {self_path.data(), const_cast<char*>(arg.c_str()), const_cast<char*>(words_arg.c_str()),
                          nullptr};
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
    long long listed = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(report.c_str(), "first_paint_ns=%lld listed_ns=%lld max_rss_kb=%ld anon_kb=%ld file_kb=%ld",
                    &painted, &listed, &result->max_rss_kb, &result->anon_kb, &result->file_kb) != 5 ||
        painted == 0 || listed == 0)
        return false;
    result->painted_ns = painted - start;
    result->listed_ns = listed - start;
    return true;
}

// `listed`: the time to the whole list instead of to the first page.
void startup(benchmark::State& state, std::string dir, int words, bool floor, bool listed) {
    Startup run;
    for (auto _ : state) {
        if (!run_startup(dir, words, &run)) {
            bench::fail(state, "the program did not start, paint and list every word");
            break;
        }
        state.SetIterationTime(static_cast<double>(listed ? run.listed_ns : run.painted_ns) / 1e9);
    }
    state.counters["max_rss_kb"] = static_cast<double>(run.max_rss_kb);
    state.counters["anon_kb"] = static_cast<double>(run.anon_kb);
    state.counters["file_kb"] = static_cast<double>(run.file_kb);
    if (floor) state.SetLabel("floor");
}

}  // namespace

int main(int argc, char** argv) {
    self_path = std::filesystem::canonical("/proc/self/exe").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--startup_child=", 16) == 0) {
            int child_argc = 1;
            const int words = i + 1 < argc && std::strncmp(argv[i + 1], "--startup_words=", 16) == 0
                                  ? std::atoi(argv[i + 1] + 16)
                                  : 0;
            return startup_child(child_argc, argv, argv[i] + 16, words);
        }
    }
    bench::parse_options(&argc, argv);
    QApplication application(argc, argv);
    winsys::qt::SetUpApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    bench::prepare_collections();
    // The collections and the category shown on each: the only one, or the
    // last of the 100 (the one furthest along the head chain).
    std::vector<Target> targets;
    for (const char* name : {"added-1k", "added-10k", "added-50k", "added-200k", "spread-1k", "spread-10k",
                             "spread-50k", "spread-200k", "interleaved", "interleaved-200k"}) {
        const bench::Collection& c = bench::collection(name);
        Target t{name, &c, c.categories - 1, c.categories, bench::program_dir(name, c.path), {}};
        if (collection::list_word_nodes(c.path.c_str(), t.id, &t.nodes) != collection::Status::Ok ||
            static_cast<int32_t>(t.nodes.size()) != c.words) {
            std::fprintf(stderr, "bench: cannot list the words of %s\n", c.path.c_str());
            return 1;
        }
        run_on_dialog(t.dir, t.position, [&](Shown& s) {
            s.list->SetTopIndex(s.list->GetCount() - 1);
            settle(s.list);
            t.end_top = s.list->TopIndex();
            t.page = page_items(s.list, t.end_top);
        });
        if (t.page < 1 || t.end_top < 1) {
            std::fprintf(stderr, "bench: the list on %s does not go past one page\n", c.path.c_str());
            return 1;
        }
        targets.push_back(std::move(t));
    }

    for (const Target& t : targets) {
        const Target* p = &t;
        auto reg = [&](const std::string& what, const std::string& variant, auto&& fn) {
            return benchmark::RegisterBenchmark((what + "/" + t.name + "/" + variant).c_str(), fn);
        };
        reg("page", "program", [p](benchmark::State& s) { page(s, p); })->UseManualTime();
        reg("page", "records", [p](benchmark::State& s) { records_floor(s, p, p->end_top, p->page); });
        reg("page", "walk", [p](benchmark::State& s) { walk_floor(s, p, p->end_top, p->page); });
        // The one word that scrolls into view.
        reg("up", "program", [p](benchmark::State& s) { up(s, p); })->UseManualTime();
        reg("up", "records", [p](benchmark::State& s) { records_floor(s, p, p->end_top - 1, 1); });
        reg("up", "walk", [p](benchmark::State& s) { walk_floor(s, p, p->end_top - 1, 1); });
        reg("add", "program", [p](benchmark::State& s) { add(s, p); })->Iterations(kAdds);
        reg("add", "records", [p](benchmark::State& s) { add_floor(s, p, false); })->Iterations(kAdds);
        reg("add", "walk", [p](benchmark::State& s) { add_floor(s, p, true); })->Iterations(kAdds);
        reg("fill", "program", [p](benchmark::State& s) { fill(s, p); });
        reg("fill", "records", [p](benchmark::State& s) { fill_floor(s, p, false); });
        reg("fill", "walk", [p](benchmark::State& s) { fill_floor(s, p, true); });
    }

    // Start-up to the first painted window ("program"), and to the whole
    // list of the category shown ("listed"), with the peak memory, against
    // the same start on an empty file.
    const int startup_runs = bench::tiny() ? 1 : 5;
    const std::string empty_dir = bench::program_dir("empty", bench::empty_store_path());
    for (const char* name : {"added-50k", "spread-50k", "added-200k", "spread-200k", "added-1k"}) {
        const bench::Collection& c = bench::collection(name);
        const std::string dir = bench::program_dir(name, c.path);
        const std::string at = std::string("startup/") + name;
        for (const bool listed : {false, true}) {
            benchmark::RegisterBenchmark((at + (listed ? "/listed" : "/program")).c_str(), startup, dir, c.words,
                                         false, listed)
                ->UseManualTime()
                ->Iterations(startup_runs)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark((at + "/empty").c_str(), startup, empty_dir, 0, true, false)
            ->UseManualTime()
            ->Iterations(startup_runs)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::cleanup();
    return bench::failed() ? 1 : 0;
}
