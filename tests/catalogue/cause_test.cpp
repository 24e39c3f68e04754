// The cause that a failed procedure carries, from what is really on disk:
// the window and pelumo-cli tell the person that cause and nothing else.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "catalogue/collection.h"
#include "tests/support/lock_holder.h"
#include "tests/support/permissions.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using collection::Cause;
using collection::Status;

namespace {

// The path is relative, so it names a file in whichever directory the running test has made
// current. Each test creates its TempDir before it touches the path.
const char* const kPath = kDataFileName;

// A sound store with one category and two words, for the cases where the trouble lies around the
// file and not in its contents.
void a_store() {
    testing_support::build_store({{0, {testing_support::category_bytes(1, "c")}},
                                  {1, {testing_support::word_bytes("a", ""), testing_support::word_bytes("b", "")}}})
        .save(kPath);
}

struct CauseCase {
    const char* name;
    // Runs inside the fresh directory. It returns void because the ASSERT macros need that; a
    // failed one leaves only this function, and the test body carries on.
    std::function<void()> arrange;
    bool as_user;  // without root's power over permissions
    Status::Kind kind;
    Cause cause;
    // The change that meets it: a word deleted, or (where true) a word
    // added, which makes a missing file.
    bool add = true;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class Causes : public ::testing::TestWithParam<CauseCase> {};

// Each case is met by a read (list_categories) and by a change alike,
// where both can meet it.
TEST_P(Causes, AreKeptFromWhereTheFailureHappens) {
    const CauseCase& c = GetParam();
    testing_support::TempDir dir;
    c.arrange();
    Status changed, read;
    {
        // The optional stays empty unless the case asks for it. Its scope covers both calls and
        // ends before the comparisons and the cleanup.
        std::optional<testing_support::WithoutPermissionOverride> user;
        if (c.as_user) user.emplace();
        changed = c.add ? collection::add_word(kPath, {0, 1}, testing_support::word_record("new", ""))
                        : collection::delete_word(kPath, {1, 1, collection::kAnyNode});
        std::vector<collection::ListedCategory> categories;
        read = collection::list_categories(kPath, &categories);
    }
    EXPECT_EQ(changed, (Status{c.kind, c.cause}));
    // For the cases that end in Failed the file does open and only the change has to meet the
    // trouble, so the read's result is not compared.
    if (c.kind == Status::CannotOpen) {
        EXPECT_EQ(read, (Status{c.kind, c.cause}));
    }
    // Removing files needs write and search permission on their directory, so the owner gets both
    // before TempDir's destructor runs.
    std::filesystem::permissions(".", std::filesystem::perms::owner_all);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Causes,
    ::testing::Values(
        CauseCase{"Missing", [] {}, false, Status::CannotOpen, Cause::Missing, false},
        CauseCase{"Directory", [] { std::filesystem::create_directory(kPath); }, false, Status::CannotOpen,
                  Cause::NotRegular},
        CauseCase{"Fifo", [] { ASSERT_EQ(::mkfifo(kPath, 0600), 0); }, false, Status::CannotOpen, Cause::NotRegular},
        CauseCase{"NotAStore", [] { testing_support::write_file(kPath, std::vector<uint8_t>(600, 'x')); }, false,
                  Status::CannotOpen, Cause::NotStore},
        CauseCase{"HeaderCutShort",
                  [] {
                      // The file begins like a store but ends after 100 bytes, so it counts as
                      // Damaged, whereas the 600 bytes of 'x' above count as NotStore.
                      std::vector<uint8_t> start = {'V', 'E', 'K', 0, 1, 0};
                      start.resize(100);
                      testing_support::write_file(kPath, start);
                  },
                  false, Status::CannotOpen, Cause::Damaged},
        CauseCase{"NoPermission",
                  [] {
                      a_store();
                      // Root ignores the permission bits, so this case sets `as_user`; otherwise
                      // the open would succeed.
                      ASSERT_EQ(::chmod(kPath, 0), 0);
                  },
                  true, Status::CannotOpen, Cause::NoPermission},
        CauseCase{"LinkPastTheEnd",
                  [] {
                      std::vector<std::vector<int32_t>> offsets;
                      auto image = testing_support::build_store(
                          {{0, {testing_support::category_bytes(1, "c")}},
                           {1, {testing_support::word_bytes("a", ""), testing_support::word_bytes("b", "")}}},
                          &offsets);
                      // The first word's link now points to byte 1,048,576, far beyond this small
                      // file. Opening does not notice it, so the deletion fails with Failed and
                      // not CannotOpen.
                      image.set(offsets[1][0], testing_support::kGroupNext, 1 << 20);
                      image.save(kPath);
                  },
                  false, Status::Failed, Cause::Damaged, false},
        CauseCase{"PastTheFormatsReach",
                  [] {
                      // A sparse file: the next node would end past the
                      // 32-bit offsets of the format.
                      a_store();
                      // Only 100 bytes remain below INT32_MAX, too few for a 36-byte header with a
                      // 64-byte title and a 128-byte body (228 bytes). Truncating upwards leaves a
                      // hole, so the test does not write two gigabytes.
                      ASSERT_EQ(::truncate(kPath, INT32_MAX - 100), 0);
                  },
                  false, Status::Failed, Cause::TooLarge}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

TEST(Causes, ALockHeldByAnotherProgramIsBusyWithThatCause) {
    testing_support::TempDir dir;
    a_store();
    testing_support::hold_lock_until("go");
    // The check is an EXPECT so that a mismatch still reaches release_lock below and the holder is
    // not left waiting.
    EXPECT_EQ(collection::add_word(kPath, {0, 1}, testing_support::word_record("new", "")),
              (Status{Status::Busy, Cause::LockHeld}));
    testing_support::release_lock("go");
}

// The errno values each cause stands for; every other one is the fallback.
TEST(Causes, ErrnoValuesNameTheirCauses) {
    // The fallback passed below is Damaged, so the rows for 0 and EINVAL show values without a
    // cause of their own.
    const struct {
        int error;
        Cause cause;
    } cases[] = {{ENOSPC, Cause::DiskFull},   {EDQUOT, Cause::DiskFull},      {EACCES, Cause::NoPermission},
                 {EPERM, Cause::NoPermission}, {EROFS, Cause::ReadOnly},      {EFBIG, Cause::TooLarge},
                 {EISDIR, Cause::NotRegular}, {ENXIO, Cause::NotRegular},     {ENOENT, Cause::Missing},
                 {EIO, Cause::Io},             {0, Cause::Damaged},            {EINVAL, Cause::Damaged}};
    for (const auto& c : cases) EXPECT_EQ(collection::cause_of_errno(c.error, Cause::Damaged), c.cause) << c.error;
}

}  // namespace
