// The main window's reading of the file, through the program's own dialog
// on the scripted window system (the cases are named "scripted/..."): painting one list item, a page of items,
// a selection change, and refilling the list. Each figure has its floor
// beside it (the same chains read with pread, see floor.h), and counters
// of the stdio calls one run of it makes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "tests/support/fault_io.h"
#include "tests/support/scripted.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using fault_io::Call;

// Items on one page of the list: as many as the list shows on the real
// widgets with the dialog font and rows that hold a whole line of it
// (bench_qt reports them as items=11).
constexpr int kPage = 11;

// The program's main window on a collection, with the category at combo
// position `category` selected by the user.
struct Program {
    Program(const std::string& dir, int category) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
        window = &sys.Open(dlg);
        if (category != 0) window->SelectCategory(IDC_CATEGORY_COMBO, category);
    }
    ~Program() { std::filesystem::current_path(previous); }

    scripted::List& list() { return window->list(IDC_WORD_LIST); }
    void paint(int index, uint32_t action) { benchmark::DoNotOptimize(window->PaintItem(IDC_WORD_LIST, index, action)); }
    // Whether painting item `index` whole draws its title and body.
    bool draws_text(int index) {
        int texts = 0;
        for (const scripted::Op& op : window->PaintItem(IDC_WORD_LIST, index, winsys::ODA_DRAWENTIRE))
            texts += op.kind == scripted::Op::Kind::Text && !op.text.empty();
        return texts == 2;
    }

    std::filesystem::path previous;
    scripted::System sys;
    CPelumoDlg dlg{nullptr};
    scripted::Window* window = nullptr;
};

// Runs `op` once with the stdio calls counted, and puts the counts beside
// the timing.
template <class Op>
void count_calls(benchmark::State& state, Op&& op) {
    fault_io::arm(0);
    op();
    state.counters["fopen"] = static_cast<double>(fault_io::calls(Call::fopen));
    state.counters["fread"] = static_cast<double>(fault_io::calls(Call::fread));
    state.counters["fseek"] = static_cast<double>(fault_io::calls(Call::fseek));
    fault_io::disarm();
}

void floor_counters(benchmark::State& state, int opens, int headers = -1) {
    state.SetLabel("floor");
    state.counters["opens"] = opens;
    if (headers >= 0) state.counters["headers"] = headers;
}

// Painting item n whole (ODA_DRAWENTIRE).
void draw_item(benchmark::State& state, std::string dir, int category, int n) {
    Program p(dir, category);
    if (!p.draws_text(n)) return bench::fail(state, "the item shows no word");
    for (auto _ : state) p.paint(n, winsys::ODA_DRAWENTIRE);
    count_calls(state, [&] { p.paint(n, winsys::ODA_DRAWENTIRE); });
}

void draw_item_floor(benchmark::State& state, std::string path, int category, int n) {
    WordRecord word{};
    int headers = 0;
    for (auto _ : state) {
        if ((headers = bench::floor_draw_item(path.c_str(), category, n, &word)) < 0) {
            bench::fail(state, "floor walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    floor_counters(state, 2, headers);
}

// A full repaint of the page that starts at item `top`.
void repaint_page(benchmark::State& state, std::string dir, int category, int top, int count) {
    Program p(dir, category);
    if (!p.draws_text(top)) return bench::fail(state, "the item shows no word");
    const int end = std::min(top + kPage, count);
    auto repaint = [&] {
        for (int i = top; i < end; ++i) p.paint(i, winsys::ODA_DRAWENTIRE);
    };
    for (auto _ : state) repaint();
    count_calls(state, repaint);
}

void repaint_page_floor(benchmark::State& state, std::string path, int category, int top, int count) {
    const int end = std::min(top + kPage, count);
    WordRecord word{};
    int headers = 0;
    for (auto _ : state) {
        headers = 0;
        for (int i = top; i < end; ++i) {
            const int h = bench::floor_draw_item(path.c_str(), category, i, &word);
            if (h < 0) {
                bench::fail(state, "floor walk failed");
                return;
            }
            headers += h;
        }
        benchmark::DoNotOptimize(word);
    }
    floor_counters(state, 2 * (end - top), headers);
}

// Moving the selection down by one: the window system toggles the two
// items' highlight and reads nothing (the counters show it), so there is
// no floor to set beside it.
void select_next(benchmark::State& state, std::string dir, int category) {
    Program p(dir, category);
    auto move = [&] {
        const int before = p.list().GetCurSel();
        p.dlg.SelectNextWord();
        p.paint(before, winsys::ODA_SELECT);
        p.paint(p.list().GetCurSel(), winsys::ODA_SELECT);
    };
    for (auto _ : state) move();
    count_calls(state, move);
}

// Refilling the list: the category's id, then one placeholder per word.
void refresh_words(benchmark::State& state, std::string dir, int category) {
    Program p(dir, category);
    for (auto _ : state) p.dlg.RefreshWords();
    count_calls(state, [&] { p.dlg.RefreshWords(); });
    state.counters["words"] = p.list().GetCount();
}

void refresh_words_floor(benchmark::State& state, std::string path, int category) {
    int words = 0;
    for (auto _ : state) {
        if ((words = bench::floor_count_words(path.c_str(), category)) < 0) {
            bench::fail(state, "floor walk failed");
            break;
        }
        benchmark::DoNotOptimize(words);
    }
    floor_counters(state, 2);
    state.counters["words"] = words;
}

template <class... Args>
void pair(const std::string& name, void (*program)(benchmark::State&, std::string, Args...),
          void (*floor)(benchmark::State&, std::string, Args...), const bench::Collection& c, Args... args) {
    const std::string dir = bench::program_dir(c.name, c.path);
    benchmark::RegisterBenchmark((name + "/program").c_str(), program, dir, args...);
    benchmark::RegisterBenchmark((name + "/pread").c_str(), floor, c.path, args...);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] {
        for (const char* name : {"interleaved", "added"}) {
            const bench::Collection& c = bench::collection(name);
            for (int category : {0, c.categories - 1}) {
                const std::string at = std::string(name) + "/c" + std::to_string(category + 1);
                for (int n : bench::positions({0, 100, 999}, c.words))
                    pair("scripted/draw/" + at + "/n" + std::to_string(n), draw_item, draw_item_floor, c, category, n);
                // The pages that end at word 300 and at the last word.
                std::set<int> tops;
                for (int last : {300, c.words}) tops.insert(std::max(0, std::min(last, c.words) - kPage));
                for (int top : tops)
                    pair("scripted/page/" + at + "/top" + std::to_string(top), repaint_page, repaint_page_floor, c, category,
                         top, c.words);
                pair("scripted/refresh/" + at, refresh_words, refresh_words_floor, c, category);
            }
            const std::string dir = bench::program_dir(c.name, c.path);
            benchmark::RegisterBenchmark(("scripted/select/" + std::string(name) + "/program").c_str(), select_next, dir, 0);
        }
    });
}
