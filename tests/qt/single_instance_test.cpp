// One running program per data file: which folders may hold the sockets,
// what names a data file, and what a later start hands to the first.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "ui/winsys/qt/single_instance.h"

using winsys::qt::InstanceKey;
using winsys::qt::IsPrivateDirectory;
using winsys::qt::RaiseRequest;
using winsys::qt::SingleInstance;

namespace {

std::string Path(const QTemporaryDir& dir, const char* name) { return dir.filePath(QString::fromUtf8(name)).toStdString(); }

// Each case builds one path and asks whether it counts as private for a given owner. Only a real
// directory with that owner and exactly mode 0700 passes.
TEST(SingleInstance, OnlyAPrivateDirectoryOfOursHoldsTheSockets) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The owner is an argument, so the case of another owner just asks about us + 1 on a directory
    // of our own; no change of ownership, and so no root, is needed.
    const uid_t us = ::geteuid();
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        uid_t owner;
        bool ok;
    };
    // The chmod after each mkdir sets the exact bits whatever the umask is. The modes 0710 and
    // 0701 each open a single bit to group or others, and 01700 shows that an extra bit fails even
    // with no access for anyone else.
    const Case cases[] = {
        {"mode 0700", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0700); }, us, true},
        {"another owner", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0700); }, us + 1, false},
        {"mode 0755", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0755); }, us, false},
        {"mode 0710", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0710); }, us, false},
        {"mode 0701", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 0701); }, us, false},
        {"sticky", [](const std::string& p) { ::mkdir(p.c_str(), 0700); ::chmod(p.c_str(), 01700); }, us, false},
        {"a link to a private one",
         [&](const std::string& p) {
             // The target would pass by itself, so the link is the only reason for the refusal:
             // the check must look at the path without following it.
             const std::string target = p + ".target";
             ::mkdir(target.c_str(), 0700);
             ::chmod(target.c_str(), 0700);
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         },
         us, false},
        {"a file", [](const std::string& p) { QFile f(QString::fromStdString(p)); f.open(QIODevice::WriteOnly); }, us,
         false},
        {"missing", [](const std::string&) {}, us, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A path of its own for each case, case0 to case8, so nothing made by one is in the way of
        // the next.
        const std::string path = Path(dir, ("case" + std::to_string(n++)).c_str());
        c.make(path);
        EXPECT_EQ(IsPrivateDirectory(path, c.owner), c.ok);
    }
}

TEST(SingleInstance, ADataFileIsNamedByItsRealPathWhetherItExistsOrNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may itself be reached through a link, so the expected path starts from
    // its canonical form.
    const std::string real = QDir(dir.path()).canonicalPath().toStdString() + "/real";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(real.c_str(), Path(dir, "link").c_str()), 0);
    ASSERT_EQ(::mkdir(Path(dir, "other").c_str(), 0700), 0);
    const std::string expected = real + "/pelumo.vek";

    const QString previous = QDir::currentPath();
    // The first round has no file, so only the folder part can be resolved on disk; the second
    // creates it. Both must give the same key, or a program that starts before its file is saved
    // would not be found by one that starts after.
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "the file exists" : "the file does not exist yet");
        if (exists) {
            QFile f(QString::fromStdString(expected));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(InstanceKey(real + "/pelumo.vek"), expected);
        EXPECT_EQ(InstanceKey(Path(dir, "link") + "/pelumo.vek"), expected);
        EXPECT_EQ(InstanceKey(Path(dir, "link") + "/../real/pelumo.vek"), expected);
        // The current folder belongs to the whole process, so it is put back right after the
        // relative name is checked. The check between is an EXPECT, which lets the restoring line
        // run even on a mismatch.
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(Path(dir, "link"))));
        EXPECT_EQ(InstanceKey("pelumo.vek"), expected);
        ASSERT_TRUE(QDir::setCurrent(previous));
        // Another folder is another collection.
        EXPECT_EQ(InstanceKey(Path(dir, "other") + "/pelumo.vek"), QDir(dir.path()).canonicalPath().toStdString() + "/other/pelumo.vek");
    }
    // A data file that is a link to another folder's is that folder's.
    ASSERT_EQ(::symlink(expected.c_str(), Path(dir, "other/pelumo.vek").c_str()), 0);
    // The file made in the second round is still there, so this link resolves to an existing
    // target.
    EXPECT_EQ(InstanceKey(Path(dir, "other") + "/pelumo.vek"), expected);
}

// The runtime folder of a test, put in place for its lifetime.
class RuntimeFolder {
public:
    // Construct this before the first Claim, so that the sockets go to the temporary folder. The
    // old value is copied before setenv, which may invalidate the pointer from getenv.
    RuntimeFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) previous_ = old;
        had_ = std::getenv("XDG_RUNTIME_DIR") != nullptr;
        ::chmod(dir_.path().toLocal8Bit().constData(), 0700);
        ::setenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit().constData(), 1);
    }
    // Runs before dir_ is destroyed, so the variable stops naming the folder before it is removed.
    // had_ tells a variable that was unset from one that was set but empty.
    ~RuntimeFolder() {
        if (had_) {
            ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    std::string Sockets() const { return dir_.path().toStdString() + "/pelumo"; }

private:
    QTemporaryDir dir_;
    std::string previous_;
    bool had_ = false;
};

// Claims `file` on another thread, as a later start does, while this
// thread's event loop lets the first answer.
SingleInstance::Start ClaimElsewhere(const std::string& file, const RaiseRequest& request) {
    // The thread writes start before it sets done, and start is read only after the join, so it
    // needs no atomic of its own.
    std::atomic<bool> done = false;
    SingleInstance::Start start = SingleInstance::Start::Alone;
    std::thread later([&] {
        SingleInstance instance;
        std::string message;
        start = instance.Claim(file, request, &message);
        done = true;
    });
    // Waiting has to run this thread's event loop: the first instance lives here and could not
    // answer while the thread was blocked in join.
    const bool answered = QTest::qWaitFor([&] { return done.load(); }, 15000);
    // Joined even after a timeout, because the thread holds references to the locals of this
    // function.
    later.join();
    EXPECT_TRUE(answered);
    return start;
}

TEST(SingleInstance, ALaterStartHandsItsActivationTokenToTheFirstAndEnds) {
    RuntimeFolder runtime;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = Path(folder, "pelumo.vek");

    SingleInstance first;
    std::string message;
    ASSERT_EQ(first.Claim(file, {}, &message), SingleInstance::Start::First) << message;
    std::vector<RaiseRequest> raised;
    first.Serve([&](const RaiseRequest& request) {
        raised.push_back(request);
        return true;
    });

    struct Case {
        const char* name;
        RaiseRequest sent;
        RaiseRequest received;
    };
    // The two fields are judged separately, and a bad one is dropped whole, not shortened: a token
    // of 5000 characters is lost while the id beside it arrives. The start is handed over in every
    // case.
    const Case cases[] = {
        {"both", {"wayland-token_123", "host-42_TIME9876"}, {"wayland-token_123", "host-42_TIME9876"}},
        {"none", {"", ""}, {"", ""}},
        {"a token that would add a line", {"abc\nstartup forged", "ok"}, {"", "ok"}},
        {"a token with a space", {"a b", ""}, {"", ""}},
        {"a token too long", {std::string(5000, 'x'), "id"}, {"", "id"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the size of 1 below counts this start alone.
        raised.clear();
        EXPECT_EQ(ClaimElsewhere(file, c.sent), SingleInstance::Start::Handed);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].activation_token, c.received.activation_token);
        EXPECT_EQ(raised[0].startup_id, c.received.startup_id);
    }

    // Once the first has closed, the next start is a first of its own.
    first.Close();
    SingleInstance next;
    EXPECT_EQ(next.Claim(file, {}, &message), SingleInstance::Start::First) << message;
}

TEST(SingleInstance, ASocketLeftByAKilledProgramIsTakenOver) {
    RuntimeFolder runtime;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string file = Path(folder, "pelumo.vek");
    std::string message;
    std::string socket;
    {
        // What a killed program leaves: a socket file nobody listens on.
        SingleInstance probe;
        // Claimed and closed only to learn the socket's path.
        ASSERT_EQ(probe.Claim(file, {}, &message), SingleInstance::Start::First) << message;
        socket = probe.SocketPath();
        probe.Close();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        // bind creates the socket file, and closing the descriptor does not remove it. bind also
        // fails on a path that exists, so success here shows that Close took its own file away.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    struct stat st {};
    // Makes sure the leftover is really there; otherwise the claim below would succeed without
    // taking anything over.
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    ASSERT_TRUE(S_ISSOCK(st.st_mode));

    SingleInstance first;
    ASSERT_EQ(first.Claim(file, {}, &message), SingleInstance::Start::First) << message;
    int raised = 0;
    first.Serve([&](const RaiseRequest&) { return ++raised, true; });
    // Being First is not enough: the new socket must also answer a later start.
    EXPECT_EQ(ClaimElsewhere(file, {}), SingleInstance::Start::Handed);
    EXPECT_EQ(raised, 1);
    // The sockets are the user's alone.
    ASSERT_EQ(::stat(runtime.Sockets().c_str(), &st), 0);
    // The mask covers the special bits too, so the folder must be exactly 0700. For the socket
    // below only the group and other bits are checked.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(first.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
