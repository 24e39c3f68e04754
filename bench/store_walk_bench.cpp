// The ways of reading in a walk, side by side: the walk a paint of the last
// word makes (open the file, the head chain to the group, the group chain
// to its last word, read the record, close), done
//   map      through the store on a read-only handle, which reads from a
//            map of the file (what the program uses);
//   stream   through the store on a read-write handle, which reads
//            through its stream with a 1 KB buffer;
//   stdio4k  the same header reads through a stream with a buffer of one
//   stdio64k page (4 KB) and of 64 KB (larger buffers);
//   pread    one positioned read per header, nothing in between: the
//            floor of reading the file every time.
// On one category of 10,000 and 50,000 words as added and spread, and on
// the last of 100 categories of 1,000 interleaved words.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "catalogue/catalogue.h"

namespace {

int32_t store_walk(const char* path, int32_t mode, int32_t key, int32_t n, WordRecord* out) {
    VekHandle handle{};
    int32_t rc = vek_open(path, mode, &handle);
    if (rc != VEK_OK) return rc;
    rc = seek_record(&handle, key, n);
    if (rc == VEK_OK) rc = read_current_word(&handle, out);
    vek_close(&handle);
    return rc;
}

// Reads the header at `at` through `file`; the fields are little-endian
// on disk, like the host's.
bool read_header(std::FILE* file, int32_t at, int32_t fields[7]) {
    uint8_t bytes[VEK_NODE_SIZE];
    if (at < VEK_ANCHOR_OFFSET || std::fseek(file, at, SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
        return false;
    std::memcpy(fields, bytes, 7 * sizeof(int32_t));
    return true;
}

// The pread floor's walk, through a stream with a buffer of `buffer` bytes.
bool stdio_walk(const char* path, size_t buffer, int32_t key, int32_t n, WordRecord* out) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::vector<char> space(buffer);
    std::setvbuf(file, space.data(), _IOFBF, buffer);
    enum { kKey, kLength, kOffset, kGroupPrev, kGroupNext, kHeadPrev, kHeadNext };
    int32_t h[7];
    bool ok = read_header(file, VEK_ANCHOR_OFFSET, h);
    while (ok && h[kKey] != key) ok = h[kHeadNext] != -1 && read_header(file, h[kHeadNext], h);
    for (int32_t i = 0; ok && i < n; ++i) ok = h[kGroupNext] != -1 && read_header(file, h[kGroupNext], h);
    ok = ok && std::fseek(file, h[kOffset] + VEK_NODE_SIZE, SEEK_SET) == 0 &&
         std::fread(out, 1, sizeof *out, file) == sizeof *out;
    std::fclose(file);
    return ok;
}

void store_case(benchmark::State& state, std::string path, int32_t mode, int32_t key, int32_t n) {
    WordRecord word{};
    for (auto _ : state) {
        if (store_walk(path.c_str(), mode, key, n, &word) != VEK_OK) {
            bench::fail(state, "store walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
}

void stdio_case(benchmark::State& state, std::string path, size_t buffer, int32_t key, int32_t n) {
    WordRecord word{};
    for (auto _ : state) {
        if (!stdio_walk(path.c_str(), buffer, key, n, &word)) {
            bench::fail(state, "stdio walk failed");
            break;
        }
        benchmark::DoNotOptimize(word);
    }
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
    state.SetLabel("floor");
    state.counters["headers"] = headers;
}

void register_case(const bench::Collection& c, int32_t key, int32_t n) {
    WordRecord word{};
    const int headers = bench::floor_word(c.path.c_str(), key, n, &word);
    if (headers < 0) {
        std::fprintf(stderr, "bench: %s has no word %d in group %d\n", c.path.c_str(), n, key);
        std::exit(1);
    }
    const std::string name = "walk/" + c.name + "/";
    benchmark::RegisterBenchmark((name + "map").c_str(), store_case, c.path, VEK_MODE_READONLY, key, n);
    benchmark::RegisterBenchmark((name + "stream").c_str(), store_case, c.path, VEK_MODE_READWRITE, key, n);
    benchmark::RegisterBenchmark((name + "stdio4k").c_str(), stdio_case, c.path, size_t{4096}, key, n);
    benchmark::RegisterBenchmark((name + "stdio64k").c_str(), stdio_case, c.path, size_t{65536}, key, n);
    benchmark::RegisterBenchmark((name + "pread").c_str(), pread_case, c.path, key, n, headers);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] {
        for (const char* name : {"added-10k", "added-50k", "spread-10k", "spread-50k", "interleaved"}) {
            const bench::Collection& c = bench::collection(name);
            register_case(c, c.categories, c.words - 1);
        }
    });
}
