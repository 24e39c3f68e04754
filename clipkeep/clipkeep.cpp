// Starting a clipboard keeper and handing it the text (see clipkeep.h).
#include "clipkeep/clipkeep.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

extern char** environ;

namespace clipkeep {
namespace {

using Clock = std::chrono::steady_clock;

// The keeper built beside the program: <exe dir>/../libexec/pelumo/.
std::string own_keeper_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    const std::string exe(buffer, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    return exe.substr(0, slash) + "/../libexec/pelumo/pelumo-clipkeep";
}

int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Writes all of `text` to the socket `fd` before `deadline`; false when the
// reader went away or the time ran out. MSG_NOSIGNAL: a keeper that exits
// without reading must not raise SIGPIPE here.
bool send_all(int fd, std::string_view text, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = remaining_ms(deadline);
            if (wait == 0) return false;
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, wait) < 0 && errno != EINTR) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Waits for the child `pid` until `deadline`; a child still running then is
// killed. Either way it is reaped. Returns its wait status, or -1 when it
// was killed or could not be waited for.
int reap(pid_t pid, Clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(10)) pause *= 2;
    }
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// Starts `argv` (searched in PATH when `search_path`) with the text on its
// standard input and waits for its hand-over. True when it exited with 0
// after reading the whole text.
bool run_keeper(const char* file, char* const argv[], bool search_path, std::string_view text) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard input: the keeper's end of the socket; output and errors go
    // nowhere; nothing else of ours is inherited.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // A session of its own (no terminal's hang-up reaches it), no blocked
    // signals, and the usual dispositions of the signals that end it.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const Clock::time_point deadline = Clock::now() + kKeeperHandOver;
    pid_t pid = -1;
    const int spawned = search_path ? posix_spawnp(&pid, file, &actions, &attributes, argv, environ)
                                    : posix_spawn(&pid, file, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return false;
    }

    const bool sent = send_all(ends[0], text, deadline);
    close(ends[0]);
    const int status = reap(pid, deadline);
    return sent && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

bool keep_clipboard_text(std::string_view utf8) {
    if (utf8.empty()) return false;
    if (set("WAYLAND_DISPLAY")) {
        const std::string path = own_keeper_path();
        char name[] = "pelumo-clipkeep";
        char* const argv[] = {name, nullptr};
        if (!path.empty() && run_keeper(path.c_str(), argv, false, utf8)) return true;
    }
    if (set("DISPLAY")) {
        char name[] = "xclip", selection[] = "-selection", clipboard[] = "clipboard", in[] = "-in";
        char* const argv[] = {name, selection, clipboard, in, nullptr};
        return run_keeper("xclip", argv, true, utf8);
    }
    return false;
}

}  // namespace clipkeep
