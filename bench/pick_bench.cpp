// The picker (pelumo-pick) on collections of 1,000, 10,000 and 200,000
// words (10 x 100, 100 x 100 and 200 x 1,000), on the real Qt widgets (run
// it with QT_QPA_PLATFORM=offscreen):
//   popup   from the start of reading the data file to the picker's list
//           drawn on the screen: what the program does once Qt has started
//           (read every word, build the window, show it, paint it);
//   filter  one letter typed into a picker just shown, to the list drawn
//           again with what matches (the first key turns every word into
//           its matching form), and a second letter after it;
// each beside its floors: "read", the data file's bytes read whole with
// one pread (what any reading of every word must at least cost), and
// "empty", the same popup over an empty collection (what the window
// itself costs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeView>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "catalogue/collection.h"
#include "pick/picker.h"
#include "pick/words.h"

namespace {

struct Size {
    const char* name;
    int32_t categories;
    int32_t words;  // per category
};

// Notes that the list's viewport has been painted.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Runs the event loop until `watch` has seen the list painted (at most a
// few rounds: offscreen, a shown window paints at once).
bool settle_painted(PaintWatch* watch) {
    for (int i = 0; i < 50 && !watch->painted; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return watch->painted;
}

// Reads the collection and shows the picker over it, painted.
std::unique_ptr<pick::Picker> popup(const std::string& path, PaintWatch* watch, size_t* words) {
    pick::Words read;
    if (pick::read_words(path.c_str(), &read) != pick::ReadResult::Ok) return nullptr;
    *words = read.words.size();
    auto picker = std::make_unique<pick::Picker>(std::move(read));
    picker->findChild<QTreeView*>()->viewport()->installEventFilter(watch);
    picker->show();
    if (!settle_painted(watch)) return nullptr;
    return picker;
}

void popup_bench(benchmark::State& state, std::string path, bool floor) {
    size_t words = 0;
    for (auto _ : state) {
        PaintWatch watch;
        std::unique_ptr<pick::Picker> picker = popup(path, &watch, &words);
        if (!picker) return bench::fail(state, "the picker did not come up painted");
        state.PauseTiming();
        picker.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["words"] = static_cast<double>(words);
    if (floor) state.SetLabel("floor");
}

// The least that reading every word costs: the file's bytes, whole.
void read_floor(benchmark::State& state, std::string path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return bench::fail(state, "no collection");
    std::vector<char> bytes(static_cast<size_t>(st.st_size));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            return bench::fail(state, "reading the file failed");
        ::close(fd);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel("floor");
}

// A picker just shown, with `before` in its filter field: timed from
// `typed` taking its place (one more key) to the list drawn again.
void filter_bench(benchmark::State& state, std::string path, std::string before, std::string typed) {
    size_t words = 0;
    int listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PaintWatch watch;
        std::unique_ptr<pick::Picker> picker = popup(path, &watch, &words);
        if (!picker) return bench::fail(state, "the picker did not come up painted");
        QLineEdit* field = picker->findChild<QLineEdit*>();
        if (!before.empty()) {
            field->setText(QString::fromUtf8(before));
            watch.painted = false;
            settle_painted(&watch);
        }
        watch.painted = false;
        state.ResumeTiming();
        field->setText(QString::fromUtf8(typed));
        if (!settle_painted(&watch)) return bench::fail(state, "the list was not drawn again");
        state.PauseTiming();
        listed = picker->RowCount();
        picker.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["words"] = static_cast<double>(words);
    state.counters["listed"] = listed;
}

std::string collection_path(const Size& size) {
    const std::filesystem::path dir = std::filesystem::path(bench::empty_store_path()).parent_path();
    const std::string path = (dir / (std::string("pick-") + size.name + (bench::tiny() ? "-tiny" : "") + ".vek")).string();
    if (!std::filesystem::exists(path)) {
        const int32_t categories = bench::tiny() ? 3 : size.categories;
        const int32_t words = bench::tiny() ? 5 : size.words;
        if (bench::write_collection(path, categories, words, bench::Layout::added) != VEK_OK) {
            std::fprintf(stderr, "pick_bench: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    return bench::run(argc, argv, [] {
        static const Size kSizes[] = {{"1k", 10, 100}, {"10k", 100, 100}, {"200k", 200, 1000}};
        const std::string empty = bench::empty_store_path();
        for (const Size& size : kSizes) {
            const std::string path = collection_path(size);
            const std::string at = std::string("popup/pick-") + size.name;
            benchmark::RegisterBenchmark((at + "/program").c_str(), popup_bench, path, false)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((at + "/read").c_str(), read_floor, path)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((at + "/empty").c_str(), popup_bench, empty, true)
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            // あ, then あい: kana of the generated texts, as a person types
            // them.
            const std::string filter = std::string("filter/pick-") + size.name;
            benchmark::RegisterBenchmark((filter + "/first-key").c_str(), filter_bench, path, std::string(),
                                         std::string("\xe3\x81\x82"))
                ->Unit(benchmark::kMillisecond)->UseRealTime();
            benchmark::RegisterBenchmark((filter + "/second-key").c_str(), filter_bench, path,
                                         std::string("\xe3\x81\x82"), std::string("\xe3\x81\x82\xe3\x81\x84"))
                ->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    });
}
