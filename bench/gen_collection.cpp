// pelumo-gen-collection: writes a large collection for trying the program
// or the benchmarks by hand.
//
//   pelumo-gen-collection [--layout added|interleaved|spread]
//                         [--categories N] [--words N] FILE
//
// Defaults: interleaved, 100 categories of 1000 words. FILE must not exist.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/collection.h"
#include "store/vek.h"

namespace {

// Status 2 marks a bad command line, apart from the 1 that main returns for a failed write.
int usage() {
    std::fprintf(stderr,
                 "usage: pelumo-gen-collection [--layout added|interleaved|spread] "
                 "[--categories N] [--words N] FILE\n");
    return 2;
}

bool parse_count(const char* text, int32_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Refuses text without a number, trailing characters as in "12x", and values outside 0 to
    // 1,000,000. strtol turns a number too large for long into the largest long, so the range test
    // catches that too, and the cast to int32_t loses nothing.
    if (end == text || *end != '\0' || value < 0 || value > 1000000) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Layout layout = bench::Layout::interleaved;
    int32_t categories = 100;
    int32_t words = 1000;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last has no value and so matches none of the option branches; its
        // leading dash then keeps it from being taken for FILE, and it ends in usage().
        const bool has_value = i + 1 < argc;
        if (arg == "--layout" && has_value) {
            if (!bench::parse_layout(argv[++i], &layout)) return usage();
        } else if (arg == "--categories" && has_value) {
            if (!parse_count(argv[++i], &categories)) return usage();
        } else if (arg == "--words" && has_value) {
            if (!parse_count(argv[++i], &words)) return usage();
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            // Only the first plain argument lands here; a second one finds path already set and is
            // refused.
            path = arg;
        } else {
            return usage();
        }
    }
    if (path.empty()) return usage();

    // Only the writing is timed, on a clock that changes to the system time do not move.
    const auto start = std::chrono::steady_clock::now();
    const int32_t rc = bench::write_collection(path, categories, words, layout);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != VEK_OK) {
        std::fprintf(stderr, "pelumo-gen-collection: writing %s failed with status %d\n", path.c_str(), rc);
        return 1;
    }
    std::printf("%s: %d categories x %d words, %s, %.2f s\n", path.c_str(), categories, words,
                bench::layout_name(layout), seconds);
    return 0;
}
