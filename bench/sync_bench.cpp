// What durability costs an add: the program's own add of one word (its new
// node synced before the link to it, the link synced before it returns),
// beside the floor of the same two writes with and without their two
// fdatasyncs. Each runs on a file of its own in the data directory, which
// must be on the disk the collection lives on (not a tmpfs) for the syncs
// to mean anything. bench/run.sh repeats them and reads the medians.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "catalogue/collection.h"

namespace {

WordRecord word() {
    WordRecord w{};
    set_field(w.title, kNameSize, "title");
    set_field(w.body, kBodySize, "a body of a few words");
    return w;
}

// A store of its own, beside the benchmarks' collections, with one
// category and its first word, ready for adds.
std::string prepared_store(const char* name) {
    const std::string path =
        (std::filesystem::path(bench::empty_store_path()).parent_path() / (std::string("sync-") + name + ".vek")).string();
    std::filesystem::remove(path);
    int32_t id = 0;
    if (collection::add_category(path.c_str(), "c", &id) != collection::Status::Ok ||
        collection::add_word(path.c_str(), {0, id}, word()) != collection::Status::Ok)
        return {};
    return path;
}

void BM_AddWord(benchmark::State& state) {
    const std::string path = prepared_store("program");
    if (path.empty()) return bench::fail(state, "cannot prepare the store");
    const WordRecord w = word();
    for (auto _ : state)
        if (collection::add_word(path.c_str(), {0, 1}, w) != collection::Status::Ok)
            return bench::fail(state, "the add failed");
}

void BM_AddFloor(benchmark::State& state, bool synced) {
    const std::string path = prepared_store(synced ? "synced" : "unsynced");
    bench::AddFloor floor(path, 1, 1);
    if (path.empty() || !floor.prepare()) return bench::fail(state, "cannot prepare the store");
    const WordRecord w = word();
    for (auto _ : state)
        if (floor.add(false, w, synced) < 0) return bench::fail(state, "the floor's add failed");
    state.SetLabel("floor");
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] {
        const int iterations = bench::tiny() ? 2 : 200;
        benchmark::RegisterBenchmark("add_word/program", BM_AddWord)
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("add_word/floor_synced", BM_AddFloor, true)
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("add_word/floor_unsynced", BM_AddFloor, false)
            ->Iterations(iterations)
            ->Unit(benchmark::kMicrosecond);
    });
}
