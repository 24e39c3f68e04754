// The alert that ends the program when the data file can be neither opened
// nor created: the message is always the same, the exit code is -1, and the
// detail names the file and the reason, told from what is really on disk.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "store/vek.h"
#include "tests/support/hang_guard.h"
#include "tests/support/permissions.h"
#include "tests/ui/ui_fixture.h"

using testing_support::read_file;
using testing_support::write_file;

namespace {

using testing_support::WithoutPermissionOverride;

// Builds a genuine store of one category through the store code and returns its bytes. It works
// under another name and removes that file, so the data file's own name is still free when a row
// writes its altered copy there.
std::vector<uint8_t> store_bytes() {
    VekHandle h{};
    EXPECT_EQ(vek_create("made.vek", &h), VEK_OK);
    const auto bytes = testing_support::category_bytes(1, "a");
    EXPECT_EQ(vek_insert(&h, 0, kCategoryRecordSize, bytes.data()), VEK_OK);
    vek_close(&h);
    std::vector<uint8_t> out = read_file("made.vek");
    std::remove("made.vek");
    return out;
}

std::vector<uint8_t> text_bytes(const char* text) { return {text, text + std::strlen(text)}; }

struct Case {
    const char* name;
    void (*arrange)();   // makes what is at "pelumo.vek" (in the current folder)
    // The before-and-after byte comparison is skipped for these rows.
    bool as_user;        // runs without root's power over permissions
    bool holds_lock;     // another writer holds the lock on the file meanwhile
    const char* reason;  // the detail's reason
};

// Read and search permission stay, so names in the folder can still be looked up, but no entry can
// be added. Root would pass over this, hence as_user in its row.
void nothing_in_a_read_only_folder() {
    std::filesystem::permissions(".", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
}
void unreadable_store() {
    write_file(kDataFileName, store_bytes());
    std::filesystem::permissions(kDataFileName, std::filesystem::perms::none);
}
void long_file_of_another_kind() { write_file(kDataFileName, std::vector<uint8_t>(600, 'x')); }
void short_file_of_another_kind() { write_file(kDataFileName, text_bytes("Hello, world\n")); }
void zip_archive() { write_file(kDataFileName, {'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0}); }
// Only the byte at offset 4 differs from a valid store, and that alone must give "not a data file"
// rather than "damaged".
void store_of_another_version() {
    std::vector<uint8_t> bytes = store_bytes();
    bytes[4] = 2;
    write_file(kDataFileName, bytes);
}
void store_cut_inside_the_header() {
    std::vector<uint8_t> bytes = store_bytes();
    bytes.resize(100);
    write_file(kDataFileName, bytes);
}
// Three bytes, fewer than the 13 of the short text file, yet reported as damaged: what is there
// agrees with the start of a store.
void store_cut_after_the_magic() { write_file(kDataFileName, text_bytes("VEK")); }
void directory_of_that_name() { std::filesystem::create_directory(kDataFileName); }
void empty_file() { write_file(kDataFileName, {}); }
// Opening a pipe for reading normally blocks until a writer comes, and no writer does; the hang
// guard in the test covers this.
void fifo() { ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0); }
// The folder "elsewhere" is not created, so the link's target does not exist.
void dangling_link() { std::filesystem::create_symlink("elsewhere/pelumo.vek", kDataFileName); }
// Reading this device never reaches an end, so a start that read to the end of the file would not
// return.
void link_to_dev_zero() { std::filesystem::create_symlink("/dev/zero", kDataFileName); }
void link_to_a_fifo() {
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    std::filesystem::create_symlink("pipe", kDataFileName);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StartAlert : public UiTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StartAlert, KeepsItsMessageAndExitCodeAndNamesTheFileAndTheReason) {
    const Case& c = GetParam();
    // The folder is resolved before the name is appended, so a link placed at that name is not
    // followed in the expected path.
    const std::string expected_path = (std::filesystem::canonical(dir.path()) / kDataFileName).string();
    c.arrange();
    // This follows links while symlink_status below does not: a link to a pipe gives false here
    // and "symlink" as its kind.
    const bool is_file = std::filesystem::is_regular_file(kDataFileName);
    // With an error code the query does not throw when nothing is there; the kind is then
    // not_found.
    std::error_code none;
    const auto kind = std::filesystem::symlink_status(kDataFileName, none).type();
    std::vector<uint8_t> before;
    if (is_file && !c.as_user) before = read_file(kDataFileName);

    // A flock lock belongs to the open file description, so this descriptor conflicts with a
    // separate open of the file even within one process.
    int locker = -1;
    if (c.holds_lock) {
        locker = ::open(kDataFileName, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(locker, 0);
        ASSERT_EQ(::flock(locker, LOCK_EX), 0);
    }
    sys.ExpectAlert(texts::kMsgCannotOpenOrCreate);
    {
        // The guard and the optional end with this block, so the clean-up and the checks run
        // outside both.
        testing_support::HangGuard guard(std::string("a start on ") + c.name);
        std::optional<WithoutPermissionOverride> user;
        if (c.as_user) user.emplace();
        EXPECT_THROW(Start(), scripted::ProcessExit);
    }
    if (locker >= 0) ::close(locker);
    // Permissions come back before the first ASSERT below, which could leave the test early with a
    // locked folder.
    std::filesystem::permissions(".", std::filesystem::perms::owner_all);
    if (is_file) {
        std::filesystem::permissions(kDataFileName,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    EXPECT_EQ(sys.exit_code, -1);
    ASSERT_FALSE(sys.shown.empty());
    const scripted::Prompt& alert = sys.shown.back();
    EXPECT_EQ(alert.text, texts::kMsgCannotOpenOrCreate);
    EXPECT_EQ(alert.path, expected_path);
    EXPECT_EQ(testing_support::utf8(alert.detail), testing_support::utf8(c.reason));
    // What is there is left as it was.
    if (is_file && !c.as_user) {
        EXPECT_EQ(read_file(kDataFileName), before);
    } else if (!is_file) {
        // The entry itself is compared, so a link must still be a link, and in the read-only
        // folder not_found must still be not_found: no file was made.
        EXPECT_EQ(std::filesystem::symlink_status(kDataFileName, none).type(), kind);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartAlert,
    ::testing::Values(
        Case{"FolderWithoutWritePermission", nothing_in_a_read_only_folder, true, false, texts::kReasonCannotCreate},
        Case{"StoreWithoutReadPermission", unreadable_store, true, false, texts::kReasonCannotAccess},
        Case{"LongFileOfAnotherKind", long_file_of_another_kind, false, false, texts::kReasonNotDataFile},
        Case{"ShortFileOfAnotherKind", short_file_of_another_kind, false, false, texts::kReasonNotDataFile},
        Case{"ZipArchive", zip_archive, false, false, texts::kReasonNotDataFile},
        Case{"StoreOfAnotherVersion", store_of_another_version, false, false, texts::kReasonNotDataFile},
        Case{"StoreCutInsideTheHeader", store_cut_inside_the_header, false, false, texts::kReasonDamaged},
        Case{"StoreCutAfterTheMagic", store_cut_after_the_magic, false, false, texts::kReasonDamaged},
        Case{"DirectoryNamedLikeTheFile", directory_of_that_name, false, false, texts::kReasonDirectory},
        Case{"Fifo", fifo, false, false, texts::kReasonNotDataFile},
        Case{"LinkToDevZero", link_to_dev_zero, false, false, texts::kReasonNotDataFile},
        Case{"LinkToAFifo", link_to_a_fifo, false, false, texts::kReasonNotDataFile},
        Case{"DanglingLink", dangling_link, false, false, texts::kReasonDanglingLink},
        Case{"EmptyFileWhileAnotherWriterHoldsTheLock", empty_file, false, true, texts::kReasonBusy}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
