// pelumo-cli on the large collections, each command run as a process the
// way a person or a script runs it, beside the floor of reading the file it
// works on once (open, read it whole, close) and the cost of starting the
// program at all (--version):
//   import    100 categories of 1,000 words from a JSON export into a new
//             file (written in one pass), and the same as TSV;
//   export    the 100 x 1,000 collection as JSON and as TSV;
//   check     the same collection, as added and interleaved.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/fixtures.h"

extern char** environ;

namespace {

// Runs pelumo-cli with `args`, its output to /dev/null; true on exit 0.
bool run_cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {PELUMO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, PELUMO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
}

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv, register_all); }
