/*
 * Prepares the store files and directories that benchmarks run on, and carries the common frame of
 * a run from options to exit status. Options must be parsed before anything asks for a path or a
 * collection, because they fix the data directory and the sizes. The first request for a
 * collection writes whichever files are absent, and later requests use the same list in memory.
 * Failures inside benchmarks are kept in a flag that decides the exit status, and a directory made
 * here is removed at the end. Two helpers read memory figures from Linux's /proc.
 */
#include "bench/fixtures.h"
#include "store/vek.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace bench {
namespace {

bool tiny_mode = false;
std::string data_dir;
// Set only when ensure_data_dir made the directory itself, so cleanup leaves a directory named
// with --data_dir in place.
bool temporary_dir = false;
std::vector<Collection> collections;

std::string file_name(const Collection& c) {
    return c.name + "-" + std::to_string(c.categories) + "x" + std::to_string(c.words) + ".vek";
}

// Writes to a temporary name first, so that an interrupted run never leaves
// a half-written collection under the final name.
bool write_one(const Collection& c) {
    const std::string partial = c.path + ".partial";
    // write_collection refuses an existing file, so a leftover from an interrupted run has to go
    // first.
    std::filesystem::remove(partial);
    const int32_t rc = write_collection(partial, c.categories, c.words, c.layout);
    if (rc != VEK_OK) {
        std::fprintf(stderr, "bench: writing %s failed with status %d\n", partial.c_str(), rc);
        return false;
    }
    std::filesystem::rename(partial, c.path);
    return true;
}

void ensure_data_dir() {
    if (!data_dir.empty()) {
        std::filesystem::create_directories(data_dir);
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "pelumo-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real directory
    // name.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("bench: mkdtemp");
        std::exit(1);
    }
    data_dir = pattern;
    temporary_dir = true;
}

}  // namespace

// Takes out the options handled here and closes the gaps, so that the benchmark library does not
// report them as unrecognized. For example, `prog --tiny --x` becomes `prog --x` with *argc 2.
void parse_options(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--tiny") == 0) {
            tiny_mode = true;
        } else if (std::strncmp(arg, "--data_dir=", 11) == 0) {
            // An empty value leaves data_dir empty, which later means a temporary directory.
            data_dir = arg + 11;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
}

bool tiny() { return tiny_mode; }

std::vector<Collection>& prepare_collections() {
    if (!collections.empty()) return collections;
    ensure_data_dir();
    // One category of 1,000, 10,000, 50,000 and 200,000 words, as added
    // and spread; 100 categories of 1,000 words, as added and interleaved,
    // and of 2,000 words interleaved (200,000 in the file).
    const int32_t sizes[] = {tiny_mode ? 20 : 1000, tiny_mode ? 40 : 10000, tiny_mode ? 60 : 50000,
                             tiny_mode ? 80 : 200000};
    const char* size_names[] = {"1k", "10k", "50k", "200k"};
    for (const Layout layout : {Layout::added, Layout::spread})
        for (size_t i = 0; i < 4; ++i)
            collections.push_back({std::string(layout_name(layout)) + "-" + size_names[i], layout, 1, sizes[i], {}});
    const int32_t many = tiny_mode ? 3 : 100;
    const int32_t each = tiny_mode ? 12 : 1000;
    collections.push_back({"added", Layout::added, many, each, {}});
    collections.push_back({"interleaved", Layout::interleaved, many, each, {}});
    collections.push_back({"interleaved-200k", Layout::interleaved, many, 2 * each, {}});
    // For pelumo-cli: 5,000, 500,000 and 1,000,000 words in categories of
    // 1,000, as added.
    collections.push_back({"cli-5k", Layout::added, tiny_mode ? 2 : 5, each, {}});
    collections.push_back({"cli-500k", Layout::added, tiny_mode ? 4 : 500, each, {}});
    collections.push_back({"cli-1m", Layout::added, tiny_mode ? 6 : 1000, each, {}});
    std::vector<std::thread> writers;
    // Elements are char because the writer threads set them concurrently; std::vector<bool> packs
    // several into one byte, which would be a data race.
    std::vector<char> ok(collections.size(), 1);
    for (size_t i = 0; i < collections.size(); ++i) {
        // The threads keep this reference, so the list must not grow until they are joined.
        Collection& c = collections[i];
        c.path = (std::filesystem::path(data_dir) / file_name(c)).string();
        // A file already there is reused as it is, and its ok entry stays 1.
        if (std::filesystem::exists(c.path)) continue;
        writers.emplace_back([&c, &ok, i] { ok[i] = write_one(c); });
        // Two at a time: the machine may be shared.
        if (writers.size() == 2) {
            for (std::thread& t : writers) t.join();
            writers.clear();
        }
    }
    for (std::thread& t : writers) t.join();
    for (char b : ok)
        if (!b) std::exit(1);
    return collections;
}

// The first call writes every absent collection, not just the one asked for. An unknown name ends
// the program, so callers need no check.
const Collection& collection(const std::string& name) {
    for (const Collection& c : prepare_collections())
        if (c.name == name) return c;
    std::fprintf(stderr, "bench: no collection named %s\n", name.c_str());
    std::exit(1);
}

std::string empty_store_path() {
    ensure_data_dir();
    const std::string path = (std::filesystem::path(data_dir) / "empty.vek").string();
    if (!std::filesystem::exists(path)) {
        VekHandle handle{};
        if (vek_create(path.c_str(), &handle) != VEK_OK || vek_close(&handle) != 0) {
            std::fprintf(stderr, "bench: cannot create %s\n", path.c_str());
            std::exit(1);
        }
    }
    return path;
}

std::string program_dir(const std::string& name, const std::string& store_path) {
    ensure_data_dir();
    const std::filesystem::path dir = std::filesystem::path(data_dir) / ("run-" + name);
    std::filesystem::create_directories(dir);
    const std::filesystem::path link = dir / kDataFileName;
    // Removes the link itself, not the collection it points to; create_symlink would fail on a
    // name already taken.
    std::filesystem::remove(link);
    // The target is made absolute because a relative one would be resolved from the link's own
    // directory. Nothing is copied, so writes through the link reach the shared collection.
    std::filesystem::create_symlink(std::filesystem::absolute(store_path), link);
    return dir.string();
}

bool any_failure = false;

void fail(benchmark::State& state, const char* message) {
    any_failure = true;
    state.SkipWithError(message);
}

bool failed() { return any_failure; }

void cleanup() {
    if (temporary_dir) std::filesystem::remove_all(data_dir);
}

int run(int argc, char** argv, const std::function<void()>& register_benchmarks) {
    // Must precede Initialize and the check for unrecognized arguments, which would otherwise
    // reject --tiny and --data_dir. Registration follows that check, so a mistyped option ends the
    // run before any collection is written.
    parse_options(&argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    cleanup();
    return failed() ? 1 : 0;
}

long status_kb(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(field);
    // The colon test demands the whole field name, and sscanf skips the blanks before the number.
    // The result stays 0 when no line matches.
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, n) == 0 && line[n] == ':' && std::sscanf(line + n + 1, "%ld", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// Writing 5 to clear_refs resets the peak, VmHWM, to the current resident size, so the later peak
// belongs to `op`. With 10,000 kB before and a peak of 14,000 the result is 4,000. If the reset
// fails, `op` still runs and the result is -1.
double peak_resident_growth_kb(const std::function<void()>& op) {
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    bool reset = clear != nullptr && std::fputs("5", clear) >= 0;
    // The text is buffered, so a refused write may show only when the stream is closed.
    if (clear != nullptr && std::fclose(clear) != 0) reset = false;
    const long before = status_kb("VmRSS");
    op();
    return reset ? static_cast<double>(status_kb("VmHWM") - before) : -1;
}

// Caps each position at the last word, and the set drops the duplicates this makes: {0, 5000,
// 9000} with 1,000 words gives {0, 999}. Expects at least one word.
std::set<int32_t> positions(std::initializer_list<int32_t> wanted, int32_t words) {
    std::set<int32_t> out;
    for (int32_t n : wanted) out.insert(std::min(n, words - 1));
    return out;
}

}  // namespace bench
