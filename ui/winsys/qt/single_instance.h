// One running program per data file. The first start on a file listens on a
// local socket named after the file's real path; a later start on the same
// file connects, asks the first to bring its window to the front and ends.
//
// The socket lives in a folder only its owner can enter: $XDG_RUNTIME_DIR/
// pelumo, or ${TMPDIR:-/tmp}/pelumo-UID where there is no usable runtime
// folder. A folder that is not a directory of ours with mode 0700 (or is a
// symbolic link) is never used: the start then goes on without looking for
// another one. Starts take turns through a lock file beside the socket, so
// two starts at the same moment still end with one window; a socket left by
// a killed program refuses connections and is replaced.
#ifndef PELUMO_UI_WINSYS_QT_SINGLE_INSTANCE_H
#define PELUMO_UI_WINSYS_QT_SINGLE_INSTANCE_H

#include <sys/types.h>

#include <functional>
#include <string>

class QLocalServer;

namespace winsys::qt {

// What a later start asks of the first: the activation token its launcher
// gave it on Wayland and its startup id on X11 (either may be empty), so
// that the desktop lets the first program take the focus.
struct RaiseRequest {
    std::string activation_token;
    std::string startup_id;
};

// Whether `path` is a directory, not a symbolic link, owned by `uid`, with
// mode 0700.
bool IsPrivateDirectory(const std::string& path, uid_t uid);

// The folder for the sockets, created (mode 0700) when missing. Empty, with
// the reason in `why`, when it cannot be created or is not private.
std::string ChannelDirectory(std::string* why);

// What identifies a data file: its real path when it exists, otherwise the
// real path of its folder and its name. Empty when neither resolves.
std::string InstanceKey(const std::string& file);

class SingleInstance {
public:
    enum class Start {
        First,     // no other program has the file: this one goes on and serves
        Handed,    // the running program was asked to come to the front
        Alone,     // no channel could be set up (see the message): go on alone
        NoAnswer,  // a running program has the file but did not answer
    };

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Before the QApplication exists. On First the socket is listening and
    // the start lock is still held until Serve. Messages go to `message`.
    Start Claim(const std::string& file, const RaiseRequest& request, std::string* message);

    // Once the QApplication exists, after Claim returned First: answers
    // later starts on this thread's event loop, calling `raise` for each
    // (which returns false when there is no window to raise), and lets
    // other starts go on.
    void Serve(std::function<bool(const RaiseRequest&)> raise);

    // Stops answering and removes the socket, under the start lock, so that
    // a start from now on opens its own window.
    void Close();

    const std::string& SocketPath() const { return socket_; }

private:
    bool Lock(std::string* message);
    void Unlock();

    std::string socket_;
    std::string lock_;
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<bool(const RaiseRequest&)> raise_;
};

}  // namespace winsys::qt

#endif
