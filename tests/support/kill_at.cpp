/*
 * Builds a strace command line that injects SIGKILL at a chosen call, spawns it with an adjusted
 * environment and waits for it to end.
 */
#include "tests/support/kill_at.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

bool have_strace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

int run_killed_at(const std::string& syscall, long n, const std::vector<std::string>& command, bool quiet) {
    const std::string trace = "trace=" + syscall;
    // For write and n = 3 this gives inject=write:signal=KILL:when=3.
    const std::string inject = "inject=" + syscall + ":signal=KILL:when=" + std::to_string(n);
    std::vector<std::string> args = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", trace, "-e", inject};
    args.insert(args.end(), command.begin(), command.end());
    // The pointers lead into the strings of args, so args must not change until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env_strings.emplace_back(*e);
    // An inherited ASAN_OPTIONS was left out above, so the program finds only this one.
    env_strings.emplace_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "strace", &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A signal can interrupt the wait, and only then is it tried again.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace testing_support
