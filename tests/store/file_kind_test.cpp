// What stands under the data file's name decides what may be done with it:
// a regular file (also through a symbolic link) is opened, anything else -
// a FIFO, a socket, a device, a directory, a link that leads nowhere - is
// refused at once, never waited on, and left exactly as it was; nothing is
// created where a dangling link points.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/support/hang_guard.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "verify/verify.h"

namespace {

using testing_support::HangGuard;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Puts different kinds of file under one name and checks how the store, the verifier and the
// collection layer answer. For each refused kind a small function arranges the object, the test
// records what stands there, runs the calls, and compares the folder with the record afterwards. A
// separate test covers a link to a real store, which has to work and stay a link. The name is
// relative, so the TempDir must exist before anything is arranged.
constexpr char kName[] = "pelumo.vek";

// A store with one category, at `path`.
void make_store(const char* path) {
    // A failed ASSERT returns from this helper alone; the calling test goes on and would fail at
    // its own checks.
    VekHandle h{};
    ASSERT_EQ(vek_create(path, &h), VEK_OK);
    const auto bytes = testing_support::category_bytes(1, "a");
    // Category 1 goes into group 0, where the collection functions find it: a category added later
    // gets id 2.
    ASSERT_EQ(vek_insert(&h, 0, kCategoryRecordSize, bytes.data()), VEK_OK);
    ASSERT_EQ(vek_close(&h), 0);
}

void fifo() { ASSERT_EQ(::mkfifo(kName, 0600), 0); }
void socket_file() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed first, so the rest of sun_path behind the name holds no stray bytes.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", kName);
    // Binding is what creates the entry in the folder, and closing the descriptor does not remove
    // it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket file stays
}
void directory() { fs::create_directory(kName); }
// Reading this device to its end would never finish, so a reader has to refuse by kind and not by
// content.
void link_to_zero() { fs::create_symlink("/dev/zero", kName); }
void link_to_null() { fs::create_symlink("/dev/null", kName); }
void link_to_fifo() {
    // The pipe gets its own name beside the link, so the folder listing also shows whether the
    // link's target survived.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_symlink("pipe", kName);
}
// The folder "elsewhere" does not exist, so creating through this link would fail in any case.
void dangling_link() { fs::create_symlink("elsewhere/target.vek", kName); }
// Here the target's folder does exist, so an open that creates files through links would really
// leave a target.vek behind.
void dangling_link_beside() { fs::create_symlink("target.vek", kName); }

// One row of the table. `arrange` is a plain function pointer, called inside the test body once
// the fixture's TempDir is in place.
struct Kind {
    const char* name;
    void (*arrange)();
    int error;  // errno of the refused open
};
// GoogleTest finds this overload through the argument's type and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// What is under the name: its kind and, for a link, where it points.
std::string describe() {
    std::error_code e;
    // symlink_status looks at the link itself and not at its target, so a dangling link is still
    // described as a link. The error code keeps a missing name from throwing.
    const fs::file_status s = fs::symlink_status(kName, e);
    std::string out = std::to_string(static_cast<int>(s.type()));
    // read_symlink throws on anything that is not a link, hence the check. A link to target.vek
    // adds " -> target.vek" to the type number.
    if (fs::is_symlink(s)) out += " -> " + fs::read_symlink(kName).string();
    return out;
}

std::vector<std::string> names_in_folder() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(".")) out.push_back(e.path().string());
    // Directory iteration has no defined order, so two listings can be compared only after
    // sorting.
    std::sort(out.begin(), out.end());
    return out;
}

class RefusedKind : public ::testing::TestWithParam<Kind> {
protected:
    TempDir dir;
};

TEST_P(RefusedKind, EveryOpenRefusesAtOnceAndLeavesItAsItWas) {
    GetParam().arrange();
    const std::string before = describe();
    const std::vector<std::string> folder = names_in_folder();
    const int error = GetParam().error;
    // A plain open of a FIFO waits for the other end, so a missing kind check would show up as a
    // hang and not as a wrong status.
    HangGuard guard(std::string("opening a ") + GetParam().name);

    VekHandle h{};
    // Cleared so that an error left over from arranging or describing the object cannot pass for
    // the one vek_open reports.
    errno = 0;
    EXPECT_EQ(vek_open(kName, VEK_MODE_READONLY, &h), VEK_EINVAL);
    EXPECT_EQ(errno, error);
    EXPECT_EQ(h.file, nullptr);
    EXPECT_EQ(vek_open(kName, VEK_MODE_READWRITE, &h), VEK_EINVAL);
    EXPECT_EQ(errno, error);
    EXPECT_EQ(vek_create(kName, &h), VEK_EINVAL);
    EXPECT_EQ(errno, error);
    EXPECT_EQ(h.file, nullptr);

    std::vector<uint8_t> bytes;
    EXPECT_FALSE(verify::read_whole_file(kName, &bytes));
    collection::WriteLock lock;
    // With a zero wait the lock must report CannotOpen straight away, and it must not leave a file
    // of its own in the folder, which the last check would list.
    EXPECT_EQ(lock.acquire(kName, std::chrono::milliseconds(0), true), collection::Status::CannotOpen);
    EXPECT_EQ(collection::ensure_store(kName), collection::Status::CannotOpen);
    EXPECT_EQ(collection::add_category(kName, "x"), collection::Status::CannotOpen);
    std::vector<collection::ListedCategory> categories;
    EXPECT_EQ(collection::list_categories(kName, &categories), collection::Status::CannotOpen);

    EXPECT_EQ(describe(), before);
    EXPECT_EQ(names_in_folder(), folder) << "something was created or removed";
}

// /dev/null and /dev/zero can normally be opened, so their ENXIO comes from a check of the file's
// kind, not from a failed open. The last argument makes the test names, which may hold only
// letters, digits and underscores, so the names in the table have no spaces.
INSTANTIATE_TEST_SUITE_P(Table, RefusedKind,
                         ::testing::Values(Kind{"Fifo", fifo, ENXIO}, Kind{"Socket", socket_file, ENXIO},
                                           Kind{"Directory", directory, EISDIR},
                                           Kind{"LinkToDevZero", link_to_zero, ENXIO},
                                           Kind{"LinkToDevNull", link_to_null, ENXIO},
                                           Kind{"LinkToFifo", link_to_fifo, ENXIO},
                                           Kind{"DanglingLink", dangling_link, ENOENT},
                                           Kind{"DanglingLinkIntoTheFolder", dangling_link_beside, ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The category is added through the link and read back by the real path, which proves that both
// lead to one file. Saving by renaming a new file over the name would turn the link into a regular
// file and fail the last check.
TEST(FileKind, ALinkToAStoreIsFollowedAndKept) {
    TempDir dir;
    fs::create_directory("real");
    make_store("real/data.vek");
    fs::create_symlink("real/data.vek", kName);
    int32_t id = 0;
    ASSERT_EQ(collection::add_category(kName, "b", &id), collection::Status::Ok);
    EXPECT_EQ(id, 2);
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories("real/data.vek", &categories), collection::Status::Ok);
    EXPECT_EQ(categories.size(), 2u);
    EXPECT_TRUE(fs::is_symlink(kName));
}

}  // namespace
