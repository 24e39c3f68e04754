// Every exit status that pelumo-cli(1) promises, from a case of each kind
// its manual names: 0 done, 1 refused or a problem found, 2 a usage or I/O
// error. A script decides by these, so each is checked exactly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using cli_test::run_cli;

namespace {

// Leaves one category holding one word, the sound store that most cases start from. A failed
// ASSERT_EQ returns from this helper only: the test is marked failed, yet its body still goes on
// to run the command.
void a_collection() {
    ASSERT_EQ(collection::add_category(kDataFileName, "greetings"), collection::Status::Ok);
    ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, testing_support::word_record("morning", "good morning")),
              collection::Status::Ok);
}

// Builds group 0 with the category and group 1 with two words, then spoils one link in the image
// before it is saved. The records themselves keep their bytes, so a command meets the damage when
// it follows the links.
void a_damaged_collection() {
    std::vector<std::vector<int32_t>> offsets;
    auto image = testing_support::build_store(
        {{0, {testing_support::category_bytes(1, "greetings")}},
         {1, {testing_support::word_bytes("morning", "good morning"), testing_support::word_bytes("night", "")}}},
        &offsets);
    // offsets[1][0] is where the builder put the first record of group 1, "morning". Its link to
    // "night" becomes 1 << 20, that is 1048576.
    image.set(offsets[1][0], testing_support::kGroupNext, 1 << 20);
    image.save(kDataFileName);
}

struct ExitCase {
    // Also the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts in a name.
    const char* name;
    // Runs inside the test body, once the temporary directory exists, so it may write files by
    // bare name.
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::string input;
    bool lock_held;      // another program holds the write lock meanwhile
    int status;
    const char* says;    // a part of standard error ("" for none expected)
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside ExitCase; a failure
// then shows the case name instead of raw bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, IsTheOneTheManualPromises) {
    const ExitCase& c = GetParam();
    // Must come before arrange(), which creates the data file and the import files by relative
    // name.
    testing_support::TempDir dir;
    c.arrange();
    // Declared outside the if so that an acquired lock lasts through run_cli. It is taken only
    // after arrange(), whose own add_category and add_word calls write to the same file.
    collection::WriteLock lock;
    if (c.lock_held) {
        ASSERT_EQ(lock.acquire(kDataFileName), collection::Status::Ok);
    }
    const cli_test::Result r = run_cli(c.args, c.input);
    lock.release();
    EXPECT_EQ(r.status, c.status) << r.err;
    // find("") gives 0, so a case with an empty text, such as CheckDamaged, is decided by its
    // status alone.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
}

// A complete, valid export, so that in LockHeldByImport the held lock is the one reason left for a
// refusal.
const std::string kExport = "{\"format\": \"pelumo-collection\", \"version\": 1, \"categories\": [{\"id\": 1, "
                            "\"name\": \"n\", \"words\": [{\"title\": \"t\", \"body\": \"b\"}]}]}\n";

// Cases sit close to the rule they test: TextBreaksALimit passes 64 characters where 63 are
// allowed. Where a file can be read but its content is refused, 1 is expected
// (ImportWithABadRecord); where it can't be read at all, 2 (ImportFileUnreadable).
INSTANTIATE_TEST_SUITE_P(
    Manual, ExitStatus,
    ::testing::Values(
        // 0: done; for check, the file is sound.
        ExitCase{"Done", a_collection, {"list"}, "", false, 0, ""},
        ExitCase{"CheckSound", a_collection, {"check"}, "", false, 0, ""},
        // 1: refused, or a problem found.
        ExitCase{"TextBreaksALimit", a_collection, {"add", "greetings", std::string(64, 't'), "b"}, "", false, 1,
                 "at most 63"},
        ExitCase{"CharacterThatCannotBeStored", a_collection, {"add", "greetings", "\xF0\x9F\x98\x80", "b"}, "",
                 false, 1, "cannot hold"},
        ExitCase{"NoSuchCategory", a_collection, {"list", "nothing"}, "", false, 1, "no category"},
        ExitCase{"NoSuchWord", a_collection, {"show", "greetings", "evening"}, "", false, 1, "no word"},
        ExitCase{"LockHeldByAdd", a_collection, {"add", "greetings", "t", "b"}, "", true, 1,
                 "another program is changing"},
        ExitCase{"LockHeldByAddCategory", a_collection, {"add-category", "more"}, "", true, 1,
                 "another program is changing"},
        ExitCase{"LockHeldByImport",
                 [] {
                     a_collection();
                     testing_support::write_file("in.json", std::vector<uint8_t>(kExport.begin(), kExport.end()));
                 },
                 {"import", "in.json"}, "", true, 1, "another program is changing"},
        ExitCase{"LockHeldByCompact", a_collection, {"compact"}, "", true, 1, "another program is changing"},
        ExitCase{"ImportWithABadRecord",
                 [] {
                     a_collection();
                     // The header line is good, so the refusal comes from the second line, which
                     // has two fields, 0 and name.
                     const std::string bad = "#pelumo-collection\t1\n0\tname\n";
                     testing_support::write_file("in.tsv", std::vector<uint8_t>(bad.begin(), bad.end()));
                 },
                 {"import", "in.tsv"}, "", false, 1, "import refused"},
        ExitCase{"CheckDamaged", a_damaged_collection, {"check"}, "", false, 1, ""},
        ExitCase{"CompactDamaged", a_damaged_collection, {"compact"}, "", false, 1, "is damaged"},
        ExitCase{"ListDamaged", a_damaged_collection, {"list", "greetings"}, "", false, 1, "is damaged"},
        // 2: a usage or I/O error.
        ExitCase{"UnknownCommand", a_collection, {"frobnicate"}, "", false, 2, ""},
        ExitCase{"UnknownOption", a_collection, {"list", "--frobnicate"}, "", false, 2, ""},
        ExitCase{"MissingArgument", a_collection, {"add", "greetings"}, "", false, 2, ""},
        ExitCase{"FileMissing", [] {}, {"list"}, "", false, 2, "no such file"},
        ExitCase{"FileNotAStore",
                 [] { testing_support::write_file(kDataFileName, std::vector<uint8_t>(600, 'x')); },
                 {"list"}, "", false, 2, "not a PELUMO data file"},
        ExitCase{"FileIsADirectory", [] { std::filesystem::create_directory(kDataFileName); }, {"add-category", "a"},
                 "", false, 2, "not a regular file"},
        ExitCase{"ImportFileUnreadable", a_collection, {"import", "missing.json"}, "", false, 2, "cannot read"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
