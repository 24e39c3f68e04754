// The walk a list-item paint makes: open the file read-only, walk the head
// chain to the group and the group chain to word n, read the record, close.
// Each case runs twice: through the store, and as the plain floor for
// reading the file every time (open, one pread per 36-byte header on the
// same chain, one pread of the record, close).
#include <benchmark/benchmark.h>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "catalogue/catalogue.h"

namespace {

int32_t store_walk(const char* path, int32_t key, int32_t n, WordRecord* out) {
    VekHandle handle{};
    int32_t rc = vek_open(path, VEK_MODE_READONLY, &handle);
    if (rc != VEK_OK) return rc;
    rc = seek_record(&handle, key, n);
    if (rc == VEK_OK) rc = read_current_word(&handle, out);
    vek_close(&handle);
    return rc;
}

void store_case(benchmark::State& state, std::string path, int32_t key, int32_t n, int headers) {
    WordRecord word{};
    for (auto _ : state) {
        if (store_walk(path.c_str(), key, n, &word) != VEK_OK) {
            bench::fail(state, "store walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    state.counters["headers"] = headers;
}

void pread_case(benchmark::State& state, std::string path, int32_t key, int32_t n, int headers) {
    WordRecord word{};
    for (auto _ : state) {
        if (bench::floor_word(path.c_str(), key, n, &word) != headers) {
            bench::fail(state, "pread walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
    state.SetLabel("baseline");
    state.counters["headers"] = headers;
}

void register_case(const bench::Collection& c, int32_t key, int32_t n) {
    WordRecord word{};
    const int headers = bench::floor_word(c.path.c_str(), key, n, &word);
    if (headers < 0) {
        std::fprintf(stderr, "bench: %s has no word %d in group %d\n", c.path.c_str(), n, key);
        std::exit(1);
    }
    const std::string name = "walk/" + c.name + "/g" + std::to_string(key) + "/n" + std::to_string(n);
    benchmark::RegisterBenchmark((name + "/store").c_str(), store_case, c.path, key, n, headers);
    benchmark::RegisterBenchmark((name + "/pread").c_str(), pread_case, c.path, key, n, headers);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] {
        for (const char* name : {"interleaved", "added"}) {
            const bench::Collection& c = bench::collection(name);
            for (int32_t key : {1, c.categories})
                for (int32_t n : bench::positions({0, 100, 999}, c.words)) register_case(c, key, n);
        }
        const bench::Collection& single = bench::collection("added-10k");
        for (int32_t n : bench::positions({0, 100, 1000, 9999}, single.words)) register_case(single, 1, n);
    });
}
