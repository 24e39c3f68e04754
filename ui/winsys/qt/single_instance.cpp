/*
 * Claims a data file for this process through a lock file and a Unix socket, both named after a
 * hash of the file's real path. Claim uses plain system calls, as it runs before Qt starts: under
 * the lock it tries to connect, then either passes its request to the listener or binds the socket
 * itself. On First the object keeps the lock and the listening descriptor until Serve gives the
 * descriptor to a QLocalServer and lets the lock go. Close takes the lock again to remove the
 * name, so the order is Claim, Serve, Close.
 */
#include "ui/winsys/qt/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace winsys::qt {
namespace {

using Clock = std::chrono::steady_clock;

// How long a start waits for the start lock, and for the running program's
// answer (which comes from its event loop, once its window is up).
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kAnswerWait = std::chrono::seconds(10);
// Retries when the running program closed the connection without answering
// (it was ending): the next try finds no program and starts one.
constexpr int kTries = 4;

constexpr char kRaise[] = "raise";
constexpr char kAnswer[] = "raised\n";
// The largest request Encode can build fits: 6 bytes for the first line, 1031 for the token, 1033
// for the startup id and 1 for the empty line, 2071 in all.
constexpr qsizetype kRequestLimit = 4096;
constexpr size_t kValueLimit = 1024;

// Reads errno, so it has to run before a close or Unlock that could change it.
std::string Reason(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Tokens and ids travel as one line each: printable ASCII without spaces.
std::string Clean(const std::string& value) {
    if (value.size() > kValueLimit) return {};
    for (char c : value) {
        // One bad byte drops the whole value. Bytes from 0x80 up fail either way: as signed char
        // they lie below the space, as unsigned above the tilde.
        if (c <= ' ' || c > '~') return {};
    }
    return value;
}

// With the token abc and no startup id this gives "raise\ntoken abc\n\n". A value that Clean
// refuses only loses its line; the request is still sent.
QByteArray Encode(const RaiseRequest& request) {
    QByteArray bytes(kRaise);
    bytes += '\n';
    if (const std::string t = Clean(request.activation_token); !t.empty()) bytes += "token " + QByteArray::fromStdString(t) + '\n';
    if (const std::string s = Clean(request.startup_id); !s.empty()) bytes += "startup " + QByteArray::fromStdString(s) + '\n';
    bytes += '\n';
    return bytes;
}

// A request ends with an empty line; false while it is incomplete or when
// it is not one.
bool Decode(const QByteArray& bytes, RaiseRequest* request, bool* complete) {
    *complete = false;
    // The first newline of the pair ends the last line, so left(end) splits without an empty line
    // at the end.
    const qsizetype end = bytes.indexOf("\n\n");
    if (end < 0) return bytes.size() <= kRequestLimit;
    *complete = true;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    if (lines.isEmpty() || lines.first() != kRaise) return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype space = line.indexOf(' ');
        // Lines without a space and keys not named below are passed over, so they do not make a
        // request invalid.
        if (space < 0) continue;
        const QByteArray key = line.left(space);
        const std::string value = Clean(line.mid(space + 1).toStdString());
        if (key == "token") request->activation_token = value;
        if (key == "startup") request->startup_id = value;
    }
    return true;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte, which memset has already put there: with
    // Linux's 108 bytes, the longest path that passes has 107.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// Sends the request and waits for the answer. Returns 1 for an answer, 0
// when the connection closed without one, -1 when none came in time.
int Ask(int fd, const RaiseRequest& request) {
    const QByteArray bytes = Encode(request);
    for (qsizetype sent = 0; sent < bytes.size();) {
        // The other program may close the connection during the send. MSG_NOSIGNAL makes that an
        // error return, and so another try, where SIGPIPE would by default end this process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        sent += n;
    }
    std::string answer;
    // One deadline covers the whole answer, however many pieces it comes in. A remainder under one
    // millisecond rounds down to 0 and counts as too late.
    const auto deadline = Clock::now() + kAnswerWait;
    while (answer.size() < std::strlen(kAnswer)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer.compare(0, std::strlen(kAnswer), kAnswer) == 0 ? 1 : 0;
}

// The user id of the program at the other end of a connection.
bool PeerIsUs(qintptr fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid();
}

}  // namespace

bool IsPrivateDirectory(const std::string& path, uid_t uid) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    // The mask includes the set-id and sticky bits, so 02700 fails just as 0750 does.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700;
}

std::string ChannelDirectory(std::string* why) {
    const uid_t uid = ::geteuid();
    std::string folder;
    // The runtime folder is the user's own by definition; it is checked all
    // the same, and a doubtful one is passed over.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        // Here stat follows a symbolic link, unlike the lstat check of the folder made inside; of
        // the mode, only the bits for group and others count.
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0) {
            folder = std::string(runtime) + "/pelumo";
        }
    }
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        if (tmp == nullptr || tmp[0] != '/') tmp = "/tmp";
        folder = std::string(tmp) + "/pelumo-" + std::to_string(uid);
    }
    // A folder that already exists is no failure yet: it has to pass the same check below as a new
    // one.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = Reason("cannot create", folder);
        return {};
    }
    if (!IsPrivateDirectory(folder, uid)) {
        *why = folder + " is not a private folder (a directory of this user with mode 0700)";
        return {};
    }
    return folder;
}

std::string InstanceKey(const std::string& file) {
    char real[PATH_MAX];
    if (::realpath(file.c_str(), real) != nullptr) return real;
    const size_t slash = file.rfind('/');
    // For a file that does not exist yet: "new" gives the folder ".", "/new" gives "/", and
    // "data/new" gives "data". Resolving the folder makes different spellings of the same place
    // yield one key.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (::realpath(folder.c_str(), real) == nullptr) return {};
    const std::string base(real);
    return (base == "/" ? base : base + "/") + name;
}

SingleInstance::~SingleInstance() { Close(); }

bool SingleInstance::Lock(std::string* message) {
    lock_fd_ = ::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) {
        *message = Reason("cannot open", lock_);
        return false;
    }
    // Other starts hold the lock only while they connect or begin to listen.
    const auto deadline = Clock::now() + kLockWait;
    // The lock is tried without blocking every 10 ms, so that the wait can end at the deadline.
    // The kernel drops a flock when its holder dies, so a killed program leaves no lock behind.
    while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
            *message = errno == EWOULDBLOCK ? "another start holds " + lock_ : Reason("cannot lock", lock_);
            Unlock();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Closing the descriptor releases the flock. The lock file itself stays: if it were removed, two
// starts could each lock a different file under the same name. Does nothing when no lock is held.
void SingleInstance::Unlock() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

SingleInstance::Start SingleInstance::Claim(const std::string& file, const RaiseRequest& request,
                                            std::string* message) {
    std::string why;
    const std::string folder = ChannelDirectory(&why);
    const std::string key = InstanceKey(file);
    // Alone leaves listen_fd_ at -1, here and below, so Serve then does nothing and Close removes
    // no socket.
    if (folder.empty() || key.empty()) {
        *message = (folder.empty() ? why : "cannot resolve the real path of " + file) +
                   "; going on without looking for a window already open on this collection";
        return Start::Alone;
    }
    // 32 hex digits keep the name short and of fixed length, whatever the length of the data
    // file's path, because the socket address has little room.
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256).toHex().left(32);
    socket_ = folder + "/" + hash.toStdString();
    lock_ = socket_ + ".lock";
    sockaddr_un address{};
    if (!SocketAddress(socket_, &address)) {
        *message = "the socket path " + socket_ + " is too long; going on alone";
        return Start::Alone;
    }

    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (!Lock(message)) {
            *message += "; going on without looking for a window already open on this collection";
            return Start::Alone;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *message = Reason("cannot make a socket for", socket_);
            Unlock();
            return Start::Alone;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // Released before the wait for an answer, which may take 10 seconds: other starts give
            // up on the lock after 5, and the running program needs it in Close.
            Unlock();
            const int answer = Ask(fd, request);
            ::close(fd);
            if (answer > 0) return Start::Handed;
            if (answer < 0) {
                *message = "the PELUMO that has this collection open does not answer";
                return Start::NoAnswer;
            }
            // An ending program removes its socket under the lock, so the next round connects to
            // whoever listens by then or takes the place itself. A running program whose raise
            // callback returns false also ends up here, until the tries run out.
            continue;  // it was ending: try again
        }
        ::close(fd);

        // Nobody listens: the socket is missing, or a program that had it
        // was killed. Take its place while holding the lock.
        ::unlink(socket_.c_str());
        // The old name had to go first, since bind fails on a path that exists, even when nobody
        // listens there.
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // bind creates the socket file with the mode the umask leaves, here nothing for group and
        // others. The umask belongs to the whole process, so it is put back at once.
        const mode_t mask = ::umask(077);
        const bool bound = listen_fd_ >= 0 &&
                           ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::umask(mask);
        if (!bound || ::listen(listen_fd_, 16) != 0) {
            *message = Reason("cannot listen on", socket_) + "; going on alone";
            if (listen_fd_ >= 0) ::close(listen_fd_);
            listen_fd_ = -1;
            Unlock();
            return Start::Alone;
        }
        // Returns with the lock held: other starts wait in Lock until Serve or Close releases it.
        return Start::First;
    }
    *message = "the PELUMO that has this collection open keeps ending without answering; going on alone";
    return Start::Alone;
}

void SingleInstance::Serve(std::function<bool(const RaiseRequest&)> raise) {
    if (listen_fd_ < 0) return;
    raise_ = std::move(raise);
    server_ = new QLocalServer;
    if (!server_->listen(listen_fd_)) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        delete server_;
        server_ = nullptr;
        ::unlink(socket_.c_str());
        Unlock();
        return;
    }
    listen_fd_ = -1;  // the server's now
    QObject::connect(server_, &QLocalServer::newConnection, server_, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* connection = server_->nextPendingConnection()) {
            QObject::connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            if (!PeerIsUs(connection->socketDescriptor())) {
                connection->abort();
                continue;
            }
            QObject::connect(connection, &QLocalSocket::readyRead, connection, [this, connection] {
                RaiseRequest request;
                bool complete = false;
                // peek leaves the bytes in place, so a request that arrives in pieces is decoded
                // from its start on each readyRead. The one byte beyond the limit lets Decode see
                // that a request is too long.
                const bool valid = Decode(connection->peek(kRequestLimit + 1), &request, &complete);
                if (!valid) {
                    connection->abort();
                    return;
                }
                if (!complete) return;
                connection->readAll();
                // Without a raised window the connection closes unanswered; Ask then returns 0 and
                // the other start tries again.
                if (raise_ && raise_(request)) {
                    connection->write(kAnswer);
                    connection->flush();
                }
                connection->disconnectFromServer();
            });
        }
    });
    // Later starts may come in now; they wait in the queue until the
    // event loop runs.
    Unlock();
}

void SingleInstance::Close() {
    // Nothing is served here, so the socket path may belong to another program and must not be
    // unlinked. A second call, such as the destructor's after an explicit Close, also ends here.
    if (server_ == nullptr && listen_fd_ < 0) {
        Unlock();
        return;
    }
    std::string ignored;
    // The lock is still held if Serve never ran after First. If it cannot be had, the name stays
    // behind, and a later start finds it refusing connections and replaces it.
    const bool locked = lock_fd_ >= 0 || Lock(&ignored);
    delete server_;  // closes the socket; waiting starts see it end
    server_ = nullptr;
    if (listen_fd_ >= 0) ::close(listen_fd_);
    listen_fd_ = -1;
    // Only under the lock: otherwise the name may already be another's.
    if (locked) ::unlink(socket_.c_str());
    Unlock();
}

}  // namespace winsys::qt
