// pelumo-cli on the large collections, each command run as a process the
// way a person or a script runs it, beside the floor of reading the file it
// works on once (open, read it whole, close) and the cost of starting the
// program at all (--version):
//   import    100 categories of 1,000 words from a JSON export into a new
//             file (written in one pass), and the same as TSV;
//   export    the 100 x 1,000 collection as JSON and as TSV;
//   check     the same collection, as added and interleaved;
//   list-all  list --all, and export as JSON, on 5,000, 500,000 and
//   export    1,000,000 words, with the command's peak resident size
//             (max_rss_kb), so that memory shows flat; the export beside
//             python3 reading and writing the same export with its json
//             module (up to 500,000 words).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/fixtures.h"

extern char** environ;

namespace {

// The peak resident size of the last command run, in kB. A spawned child
// starts from this process's own size, which stays small.
long last_max_rss_kb = 0;

// Runs `program` with `args` (args[0] is the program's name), its output to
// /dev/null; true on exit 0.
bool run_program(const char* program, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage{};
    wait4(pid, &status, 0, &usage);
    last_max_rss_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs pelumo-cli with `args`.
bool run_cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PELUMO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(PELUMO_CLI, all);
}

// The floor: the file read once, whole.
int64_t read_once(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    static char buffer[1 << 16];
    int64_t total = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += n;
    close(fd);
    return total;
}

void floor_case(benchmark::State& state, std::string path) {
    for (auto _ : state) {
        const int64_t bytes = read_once(path);
        if (bytes <= 0) return bench::fail(state, "cannot read the file");
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel("floor");
    state.counters["bytes"] = static_cast<double>(read_once(path));
}

void start_case(benchmark::State& state) {
    for (auto _ : state)
        if (!run_cli({"--version"})) return bench::fail(state, "pelumo-cli --version failed");
    state.SetLabel("floor");
}

void command_case(benchmark::State& state, std::vector<std::string> args, std::string remove_first) {
    for (auto _ : state) {
        if (!remove_first.empty()) {
            state.PauseTiming();
            std::remove(remove_first.c_str());
            state.ResumeTiming();
        }
        if (!run_cli(args)) return bench::fail(state, "pelumo-cli failed");
    }
    state.counters["max_rss_kb"] = static_cast<double>(last_max_rss_kb);
}

// python3 reading a JSON export with json.load and writing it again with
// json.dump, to /dev/null.
void python_json_case(benchmark::State& state, std::string exported) {
    const std::vector<std::string> args = {
        "python3", "-c",
        "import json, sys\nwith open(sys.argv[1], encoding='utf-8') as f: d = json.load(f)\n"
        "with open('/dev/null', 'w', encoding='utf-8') as out: json.dump(d, out, ensure_ascii=False)",
        exported};
    for (auto _ : state)
        if (!run_program("python3", args)) return bench::fail(state, "python3 failed");
    state.counters["max_rss_kb"] = static_cast<double>(last_max_rss_kb);
    state.SetLabel("floor");
}

void register_all() {
    const bench::Collection& added = bench::collection("added");
    const bench::Collection& interleaved = bench::collection("interleaved");
    const std::string words = std::to_string(added.categories) + "x" + std::to_string(added.words);
    benchmark::RegisterBenchmark("cli/start", start_case)->Unit(benchmark::kMillisecond)->UseRealTime();

    for (const char* format : {"json", "tsv"}) {
        const std::string exported = bench::empty_store_path() + "." + format;
        std::remove(exported.c_str());
        if (!run_cli({"--file", added.path, "export", "--format", format, "-o", exported})) {
            std::fprintf(stderr, "bench: cannot export %s\n", added.path.c_str());
            std::exit(1);
        }
        const std::string target = bench::empty_store_path() + ".imported";
        const std::string name = std::string("cli/import/") + format + "/" + words;
        benchmark::RegisterBenchmark((name + "/new_file").c_str(), command_case,
                                     std::vector<std::string>{"--file", target, "import", exported}, target)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((name + "/read_once").c_str(), floor_case, exported)->Unit(benchmark::kMillisecond)->UseRealTime();

        const std::string export_name = std::string("cli/export/") + format + "/" + words;
        benchmark::RegisterBenchmark((export_name + "/command").c_str(), command_case,
                                     std::vector<std::string>{"--file", added.path, "export", "--format", format},
                                     std::string())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((export_name + "/read_once").c_str(), floor_case, added.path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const bench::Collection* c : {&added, &interleaved}) {
        const std::string name = "cli/check/" + c->name + "/" + words;
        benchmark::RegisterBenchmark((name + "/command").c_str(), command_case,
                                     std::vector<std::string>{"--file", c->path, "check"}, std::string())
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark((name + "/read_once").c_str(), floor_case, c->path)->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    for (const char* size : {"cli-5k", "cli-500k", "cli-1m"}) {
        const bench::Collection& c = bench::collection(size);
        auto reg = [&](const std::string& name, std::vector<std::string> args) {
            benchmark::RegisterBenchmark((name + "/command").c_str(), command_case, args, std::string())
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(bench::tiny() ? 1 : 2);
            benchmark::RegisterBenchmark((name + "/read_once").c_str(), floor_case, c.path)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        reg("cli/list-all/" + c.name, {"--file", c.path, "list", "--all"});
        const std::string export_name = "cli/export/json/" + c.name;
        reg(export_name, {"--file", c.path, "export"});
        const std::string exported = c.path + ".json";
        std::remove(exported.c_str());
        if (!run_cli({"--file", c.path, "export", "-o", exported})) {
            std::fprintf(stderr, "bench: cannot export %s\n", c.path.c_str());
            std::exit(1);
        }
        // Python's objects for a million words take more memory than a
        // shared machine should give a floor.
        if (c.name == "cli-1m") continue;
        benchmark::RegisterBenchmark((export_name + "/python_json").c_str(), python_json_case, exported)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(bench::tiny() ? 1 : 2);
    }
}

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, register_all); }
