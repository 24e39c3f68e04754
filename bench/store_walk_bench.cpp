// The ways of reading in a walk, side by side: the walk a paint of the last
// word makes (open the file, the head chain to the group, the group chain
// to its last word, read the record, close), done
//   map      through the store on a read-only handle, which reads from a
//            map of the file (what the program uses);
//   stream   through the store on a read-write handle, which reads
//            through its stream with a 1 KB buffer;
//   stdio4k  the same header reads through a stream with a buffer of one
//   stdio64k page (4 KB) and of 64 KB (larger buffers);
//   mmap_normal  the same header reads from a map of the whole file, with
//   mmap_random  the kernel's default advice (each page fault maps the
//            pages around it too) and with MADV_RANDOM (only the page
//            touched);
//   group    vek::walk_group over the whole group (what the window's fill
//            and pelumo-cli use): link by link, and for a long group
//            through the links noted in one pass over the file;
//   pread    one positioned read per header, nothing in between: the
//            floor of reading the file every time;
//   read_once  the whole file read once from start to end in reads of
//            256 KiB: the floor of a pass.
// On one category of 10,000, 50,000 and 200,000 words as added and spread,
// and on the last of 100 categories of 1,000 and of 2,000 interleaved
// words. Each also reports
// how far one walk raises the peak resident size (peak_kb): the pages of a
// map count while it is mapped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/fixtures.h"
#include "bench/floor.h"
#include "catalogue/catalogue.h"
#include "store/vek.h"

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
    if (at < VEK_ANCHOR_OFFSET || std::fseek(file, at, SEEK_SET) != 0 ||
        std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes)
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

// The pread floor's walk over a map of the whole file, with `advice` for
// the kernel.
bool map_walk(const char* path, int advice, int32_t key, int32_t n, WordRecord* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    const bool sized = fstat(fd, &st) == 0 && st.st_size > VEK_ANCHOR_OFFSET;
    const auto size = static_cast<size_t>(st.st_size);
    void* map = sized ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    bool ok = map != MAP_FAILED && madvise(map, size, advice) == 0;
    const auto* bytes = static_cast<const uint8_t*>(map);
    auto header = [&](int32_t at, int32_t fields[7]) {
        if (at < VEK_ANCHOR_OFFSET || static_cast<size_t>(at) + VEK_NODE_SIZE > size) return false;
        std::memcpy(fields, bytes + at, 7 * sizeof(int32_t));
        return true;
    };
    enum { kKey, kLength, kOffset, kGroupPrev, kGroupNext, kHeadPrev, kHeadNext };
    int32_t h[7];
    ok = ok && header(VEK_ANCHOR_OFFSET, h);
    while (ok && h[kKey] != key) ok = h[kHeadNext] != -1 && header(h[kHeadNext], h);
    for (int32_t i = 0; ok && i < n; ++i) ok = h[kGroupNext] != -1 && header(h[kGroupNext], h);
    const size_t record = ok ? static_cast<size_t>(h[kOffset]) + VEK_NODE_SIZE : 0;
    ok = ok && record + sizeof *out <= size;
    if (ok) std::memcpy(out, bytes + record, sizeof *out);
    if (map != MAP_FAILED) munmap(map, size);
    close(fd);
    return ok;
}

// The walk through vek::walk_group: every node of the group, the record of
// the n-th read at its node.
bool group_walk(const char* path, int32_t key, int32_t n, WordRecord* out) {
    VekHandle handle{};
    if (vek_open(path, VEK_MODE_READONLY, &handle) != VEK_OK) return false;
    int32_t at = 0;
    int32_t node = -1;
    bool ok = vek::walk_group(&handle, key, [&](int32_t offset) {
                  if (at++ == n) node = offset;
                  return true;
              }) == VEK_OK;
    ok = ok && node != -1 && vek::seek_node(&handle, node, key) == VEK_OK && read_current_word(&handle, out) == VEK_OK;
    vek_close(&handle);
    return ok;
}

// The whole file read once, in reads of 256 KiB into one buffer.
bool read_once(const char* path, WordRecord* out) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static std::vector<uint8_t> buffer(256 * 1024);
    off_t at = 0;
    ssize_t got;
    while ((got = pread(fd, buffer.data(), buffer.size(), at)) > 0) at += got;
    close(fd);
    std::memcpy(out, buffer.data(), sizeof *out);
    return got == 0;
}

// Times `walk`, then makes one more for how far it raises the peak
// resident size.
void walk_case(benchmark::State& state, const std::function<bool(WordRecord*)>& walk) {
    WordRecord word{};
    for (auto _ : state) {
        if (!walk(&word)) return bench::fail(state, "walk failed");
        benchmark::DoNotOptimize(word);
    }
    bool ok = true;
    const double kb = bench::peak_resident_growth_kb([&] { ok = walk(&word); });
    if (!ok || kb < 0) return bench::fail(state, "cannot measure the resident size over a walk");
    state.counters["peak_kb"] = kb;
}

void register_case(const bench::Collection& c, int32_t key, int32_t n) {
    WordRecord word{};
    const int headers = bench::floor_word(c.path.c_str(), key, n, &word);
    if (headers < 0) {
        std::fprintf(stderr, "bench: %s has no word %d in group %d\n", c.path.c_str(), n, key);
        std::exit(1);
    }
    const std::string path = c.path;
    auto reg = [&](const char* variant, std::function<bool(WordRecord*)> walk) {
        benchmark::RegisterBenchmark(("walk/" + c.name + "/" + variant).c_str(),
                                     [walk](benchmark::State& state) { walk_case(state, walk); });
    };
    reg("map", [=](WordRecord* w) { return store_walk(path.c_str(), VEK_MODE_READONLY, key, n, w) == VEK_OK; });
    reg("stream", [=](WordRecord* w) { return store_walk(path.c_str(), VEK_MODE_READWRITE, key, n, w) == VEK_OK; });
    reg("stdio4k", [=](WordRecord* w) { return stdio_walk(path.c_str(), 4096, key, n, w); });
    reg("stdio64k", [=](WordRecord* w) { return stdio_walk(path.c_str(), 65536, key, n, w); });
    reg("mmap_normal", [=](WordRecord* w) { return map_walk(path.c_str(), MADV_NORMAL, key, n, w); });
    reg("mmap_random", [=](WordRecord* w) { return map_walk(path.c_str(), MADV_RANDOM, key, n, w); });
    reg("group", [=](WordRecord* w) { return group_walk(path.c_str(), key, n, w); });
    benchmark::RegisterBenchmark(("walk/" + c.name + "/read_once").c_str(), [=](benchmark::State& state) {
        walk_case(state, [=](WordRecord* w) { return read_once(path.c_str(), w); });
        state.SetLabel("floor");
    });
    benchmark::RegisterBenchmark(("walk/" + c.name + "/pread").c_str(), [=](benchmark::State& state) {
        walk_case(state, [=](WordRecord* w) { return bench::floor_word(path.c_str(), key, n, w) == headers; });
        state.SetLabel("floor");
        state.counters["headers"] = headers;
    });
}

}  // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] {
        for (const char* name : {"added-10k", "added-50k", "added-200k", "spread-10k", "spread-50k", "spread-200k",
                                 "interleaved", "interleaved-200k"}) {
            const bench::Collection& c = bench::collection(name);
            register_case(c, c.categories, c.words - 1);
        }
    });
}
