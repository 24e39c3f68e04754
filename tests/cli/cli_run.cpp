/*
 * Starts the command line program with its three standard streams on pipes and gathers what it
 * prints and how it ends. A child is spawned first; then collect() feeds it the input, drains both
 * outputs and reaps it. run_cli() does both in one go, while Started holds the child between the
 * two steps, so that a test can poll /proc until the child blocks in a chosen system call.
 * finish(), or else the destructor, reaps that child.
 */
#include "tests/cli/cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace cli_test {
namespace {

struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;  // the parent's ends of the three pipes
};

Child spawn(const std::vector<std::string>& args) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the parent's ends out of this child and of others spawned while it runs;
    // a stray write end of its input would hide the end of that input. dup2 clears the flag on 0,
    // 1 and 2.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> all = {PELUMO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    const int spawned = posix_spawn(&child.pid, PELUMO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now; while the parent held a write end, the reads in
    // collect() would never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " PELUMO_CLI);
    child.in = in[1];
    child.out = out[0];
    child.err = err[0];
    return child;
}

// Feeds `input`, collects both outputs until they close, and waits for the
// child.
Result collect(Child child, const std::string& input) {
    Result r;
    size_t written = 0;
    // A child that ends without reading its input then makes write() fail instead of killing the
    // test.
    signal(SIGPIPE, SIG_IGN);
    if (input.empty()) close(child.in);
    bool in_open = !input.empty(), out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {child.out, POLLIN, 0};
        if (err_open) fds[n++] = {child.err, POLLIN, 0};
        if (in_open) fds[n++] = {child.in, POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == child.in) {
                const ssize_t w = write(child.in, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                if (w < 0 || written == input.size()) {
                    close(child.in);
                    in_open = false;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            std::string& into = fds[i].fd == child.out ? r.out : r.err;
            if (got > 0) {
                into.append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                (fds[i].fd == child.out ? out_open : err_open) = false;
            }
        }
    }
    // Both outputs can close before the input is used up; closing it ahead of waitpid() lets a
    // child that still reads see the end.
    if (in_open) close(child.in);
    int status = 0;
    waitpid(child.pid, &status, 0);
    // A child killed by signal 9 gives 128 + 9 = 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

Result run_cli(const std::vector<std::string>& args, const std::string& input) { return collect(spawn(args), input); }

Started::Started(const std::vector<std::string>& args) {
    const Child child = spawn(args);
    pid_ = child.pid;
    in_ = child.in;
    out_ = child.out;
    err_ = child.err;
}

Started::~Started() {
    // finish() leaves -1 here, so a child already reaped is not signalled again.
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    finish("");
}

bool Started::wait_until_reading_input() {
    // /proc/PID/syscall starts with the number of the call the process is
    // blocked in and its first argument: read(2) of descriptor 0.
    return wait_until_in(std::to_string(SYS_read) + " 0x0 ");
}

// The space ends the number, so that a longer number with the same first digits does not match.
bool Started::wait_until_sleeping() { return wait_until_in(std::to_string(SYS_clock_nanosleep) + " "); }

bool Started::wait_until_in(const std::string& call) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
        std::string now;
        std::getline(in, now);
        if (now.starts_with(call)) return true;
        // An ended command (a zombie until finish() reaps it) reads nothing.
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string fields;
        std::getline(stat, fields);
        // The state follows the name in parentheses; the name may itself hold ") ", so the last
        // one counts.
        const size_t after_name = fields.rfind(") ");
        if (after_name == std::string::npos || fields[after_name + 2] == 'Z') return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

Result Started::finish(const std::string& input) {
    const Child child{pid_, in_, out_, err_};
    pid_ = -1;
    return collect(child, input);
}

}  // namespace cli_test
