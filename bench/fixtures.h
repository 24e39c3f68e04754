// Shared set-up of the benchmark programs: the command-line options they
// add to Google Benchmark's own, and the collections they run on.
//
//   --tiny            small collections (a few categories of a few words),
//                     for a quick check that every benchmark still runs
//   --data_dir=DIR    where the collections are kept between runs; they are
//                     written once (in one pass each, see collection.h) and
//                     reused afterwards. Without it a temporary directory is
//                     used and removed at exit.
#ifndef PELUMO_BENCH_FIXTURES_H
#define PELUMO_BENCH_FIXTURES_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/collection.h"

namespace bench {

// One collection the benchmarks run on.
struct Collection {
    std::string name;  // short name used in benchmark names
    Layout layout;
    int32_t categories;
    int32_t words;
    std::string path;  // set by prepare_collections
};

// Reads and removes the options above from argv (call before
// benchmark::Initialize).
void parse_options(int* argc, char** argv);
bool tiny();

// The collections: "added-1k", "added-10k", "added-50k", "added-200k" and
// "spread-1k" to "spread-200k" (one category of 1,000, 10,000, 50,000 and
// 200,000 words, as added and spread), "added" and "interleaved" (100
// categories of 1,000 words), "interleaved-200k" (100 of 2,000), and
// "cli-5k", "cli-500k", "cli-1m" (5, 500 and 1,000 categories of 1,000
// words, as added); far smaller with --tiny. Writes those that are missing, two
// at a time; exits the process with a message when writing fails.
std::vector<Collection>& prepare_collections();
const Collection& collection(const std::string& name);

// A fresh empty store file's path in the data directory.
std::string empty_store_path();

// A directory whose "pelumo.vek" is `store_path` (a link to it), for
// running the program on that file as its current directory.
std::string program_dir(const std::string& name, const std::string& store_path);

// Marks the run as failed (the program's exit status says so) and stops
// the benchmark with `message`.
void fail(benchmark::State& state, const char* message);
bool failed();

// Removes a temporary data directory; call at the end of main.
void cleanup();

// The main of a benchmark program: reads the options above and Google
// Benchmark's, lets `register_benchmarks` register the benchmarks, runs them
// and cleans up. Returns the program's exit status: 1 for an unknown
// argument or a failed run.
int run(int argc, char** argv, const std::function<void()>& register_benchmarks);

// A field of /proc/self/status, in kB (0 when it is missing): "VmHWM" the
// peak resident size, "VmRSS" the resident size now, "RssAnon" and
// "RssFile" what is resident now of the process's own memory and of mapped
// files.
long status_kb(const char* field);

// How far the peak resident size (VmHWM, reset first through
// /proc/self/clear_refs) rises over `op` above what was resident before, in
// kB; -1 when the peak cannot be reset. The pages of a file that `op` maps
// count while they are mapped.
double peak_resident_growth_kb(const std::function<void()>& op);

// The word positions `wanted`, each limited to the last of `words`, without
// repeats.
std::set<int32_t> positions(std::initializer_list<int32_t> wanted, int32_t words);

}  // namespace bench

#endif
