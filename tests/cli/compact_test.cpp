// pelumo-cli compact: only the reachable records, in the same order with
// the same bytes, the original kept as .bak; a damaged file refused unless
// salvage is asked for; and a kill at any write, sync, link or rename
// leaves the old or the new file under the name, never a broken one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/checker.h"
#include "tests/support/damaged_files.h"
#include "tests/support/kill_at.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

using collection::Status;

// Categories and words with the dead records of renames, edits and deletes
// spread through the file, a deleted category among them.
void build_edited(const char* path) {
    // The ids come out as 1 to 4 in this order. The calls below name a category by its position
    // and id, such as {1, 2} for 住所, and a word by its category's id and its position in that
    // group.
    for (const char* name : {"挨拶", "住所", "消す", "署名"}) ASSERT_EQ(collection::add_category(path, sjis(name)), Status::Ok);
    // With the rounds outside, every category gets its w0 before any gets a w1, so the records are
    // added to the groups in turn and not group by group.
    for (int round = 0; round < 3; ++round)
        for (int32_t c = 0; c < 4; ++c)
            ASSERT_EQ(collection::add_word(path, {c, c + 1}, word_record("w" + std::to_string(round), sjis("本文") + std::to_string(c))),
                      Status::Ok);
    // These four edits hit a head, a tail, a middle word and another head: group 1 goes from w0,
    // w1, w2 to 朝, w2, group 2 becomes w0, w1, last, and group 4 keeps w1, w2.
    ASSERT_EQ(collection::replace_word(path, {1, 0, collection::kAnyNode}, word_record(sjis("朝"), sjis("おはよう"))), Status::Ok);
    ASSERT_EQ(collection::replace_word(path, {2, 2, collection::kAnyNode}, word_record("last", "edited")), Status::Ok);
    ASSERT_EQ(collection::delete_word(path, {1, 1, collection::kAnyNode}), Status::Ok);
    ASSERT_EQ(collection::delete_word(path, {4, 0, collection::kAnyNode}), Status::Ok);
    ASSERT_EQ(collection::rename_category(path, {1, 2}, sjis("住所録")), Status::Ok);
    // The three words of group 3 go with their category, so a whole chain dies here and not just
    // single records.
    ASSERT_EQ(collection::delete_category(path, {2, 3}), Status::Ok);
    // Group 1 ends as 朝, w2, after: a record added when dead ones already lie in the file has to
    // survive too.
    ASSERT_EQ(collection::add_word(path, {0, 1}, word_record("after", "the edits")), Status::Ok);
}

// Groups with their keys and records, node offsets aside.
std::vector<CheckedGroup> contents(const CheckResult& check) {
    // Compaction moves nodes, so head_offset can differ between two stores that hold the same
    // groups; left in, it would make equal contents compare unequal.
    std::vector<CheckedGroup> out = check.groups;
    for (CheckedGroup& g : out) g.head_offset = 0;
    return out;
}

// Picks the names in the current folder that hold a dash, as a temporary file such as
// pelumo.vek.compact-Ab12Cd does and the data file and its .bak do not. A test that lays out other
// files with a dash cannot expect an empty result.
std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename().string().find("-") != std::string::npos) names.push_back(e.path().filename().string());
    return names;
}

// The tests use relative names, and some list or even empty the current folder, so they count on
// dir_ giving them a folder of their own. As a member of the fixture it is built anew for each
// test.
class Compact : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(Compact, KeepsEveryReachableRecordInOrderAndDropsTheDeadOnes) {
    build_edited(kDataFileName);
    const Bytes before = read_file(kDataFileName);
    const auto original = check_store(before, CheckMode::strict);
    ASSERT_TRUE(original.ok()) << original.report();
    // Without dead records the checks below would hold for a plain copy of the file as well.
    ASSERT_GT(original.dead_bytes(), 0);

    const auto r = run_cli({"compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes after = read_file(kDataFileName);
    // The new file is exactly as long as what the checker reached in the original, so neither a
    // dead record nor padding came along.
    EXPECT_EQ(static_cast<int64_t>(after.size()), original.reachable_bytes);
    const auto compacted = check_store(after, CheckMode::strict);
    ASSERT_TRUE(compacted.ok()) << compacted.report();
    EXPECT_EQ(compacted.dead_bytes(), 0);
    EXPECT_EQ(contents(compacted), contents(original));
    EXPECT_EQ(read_file(std::string(kDataFileName) + ".bak"), before);
    EXPECT_TRUE(leftovers().empty());
    EXPECT_NE(r.err.find(std::to_string(before.size()) + " bytes before, " + std::to_string(after.size()) + " after"),
              std::string::npos)
        << r.err;

    // The program goes on with the new file, and a second compaction has
    // nothing to drop.
    ASSERT_EQ(run_cli({"add", "挨拶", "new", "word"}).status, 0);
    // This run takes in the added word and settles the layout; the next one must give back the
    // very same bytes.
    ASSERT_EQ(run_cli({"compact"}).status, 0);
    const Bytes grown = read_file(kDataFileName);
    ASSERT_EQ(run_cli({"compact"}).status, 0);
    EXPECT_EQ(read_file(kDataFileName), grown);
}

TEST_F(Compact, ADamagedFileIsRefusedAndSalvageKeepsEveryIntactRecord) {
    const DamageBase base;
    VekImage cut = base.image;
    cut.set(base.nodes[2], kGroupNext, cut.size() + 40);  // 1b leads past the end: 1c is lost
    cut.save(kDataFileName);
    auto r = run_cli({"compact"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The message names the node that holds the wrong link, 1b, and not the record lost behind it,
    // and it points to the option that goes on in spite of the damage.
    EXPECT_NE(r.err.find("offset " + std::to_string(base.nodes[2]) + ": group_next"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--salvage"), std::string::npos) << r.err;
    // A refusal leaves no trace: the same damaged bytes, no backup and no temporary file.
    EXPECT_EQ(read_file(kDataFileName), cut.bytes());
    EXPECT_FALSE(file_exists(std::string(kDataFileName) + ".bak"));
    EXPECT_TRUE(leftovers().empty());

    // The back link of 1c still names 1b: the salvage goes on there.
    r = run_cli({"compact", "--salvage"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("repaired: offset " + std::to_string(base.nodes[2]) + ": group_next"), std::string::npos)
        << r.err;
    const auto salvaged = check_store_file(kDataFileName, CheckMode::strict);
    ASSERT_TRUE(salvaged.ok()) << salvaged.report();
    ASSERT_EQ(salvaged.groups.size(), 2u);
    EXPECT_EQ(salvaged.records(1), (std::vector<Record>{text_bytes("1aaa"), text_bytes("1bbb"), text_bytes("1ccc")}));
    EXPECT_EQ(salvaged.records(2), (std::vector<Record>{text_bytes("2aaa"), text_bytes("2bbb")}));
    EXPECT_EQ(read_file(std::string(kDataFileName) + ".bak"), cut.bytes());
}

TEST_F(Compact, StaleBackLinksLoseNothingAndAreRepaired) {
    const DamageBase base;
    VekImage stale = base.image;
    stale.set(base.nodes[3], kGroupPrev, base.nodes[1]);  // 1c points back past 1b
    stale.save(kDataFileName);
    // The check command counts a stale back link as a fault, yet compact takes the file without
    // --salvage, because the forward links still reach every record.
    EXPECT_EQ(run_cli({"check"}).status, 1);
    const auto r = run_cli({"compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto repaired = check_store_file(kDataFileName, CheckMode::strict);
    ASSERT_TRUE(repaired.ok()) << repaired.report();
    // The expected contents come from the undamaged image, since the stale one does not pass the
    // check itself.
    EXPECT_EQ(contents(repaired), contents(check_store(base.image.bytes(), CheckMode::strict)));
}

TEST_F(Compact, WaitsForTheLockAndGivesUpWhenItStaysHeld) {
    build_edited(kDataFileName);
    const Bytes before = read_file(kDataFileName);
    collection::WriteLock lock;
    // The lock stays held for the whole of run_cli(), which returns only once the command has
    // ended. The command therefore has to give up by itself, or this test would hang.
    ASSERT_EQ(lock.acquire(kDataFileName), Status::Ok);
    const auto r = run_cli({"compact"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("another program is changing"), std::string::npos) << r.err;
    lock.release();
    EXPECT_EQ(read_file(kDataFileName), before);
    EXPECT_TRUE(leftovers().empty());
}

// ------------------------------------------------------------ links and kinds

// How the data file's name leads to the file, and what a compaction must do.
struct LinkCase {
    // Also becomes the last part of the test's name, where GoogleTest takes only letters, digits
    // and underscores.
    const char* name;
    void (*arrange)();     // builds "real/data.vek" with the edits and the name
    int status;            // exit status of compact
    const char* said;      // in its standard error
    // False means that the old bytes stay and that no .bak appears beside them.
    bool compacted;        // the file behind the name holds the compacted store
};
// GoogleTest calls this to print a parameter; without it a failure would show the raw bytes of the
// struct.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

void real_file() {
    std::filesystem::create_directory("real");
    build_edited("real/data.vek");
}
void link_to_file() {
    real_file();
    std::filesystem::create_symlink("real/data.vek", kDataFileName);
}
void link_to_link() {
    real_file();
    // A relative target is resolved from the folder the link lies in: data.vek here means
    // real/data.vek, while the next link lies one folder up and needs real/ in front.
    std::filesystem::create_symlink("data.vek", "real/alias.vek");
    std::filesystem::create_symlink("real/alias.vek", kDataFileName);
}
// The folder exists and only the file is absent, so a program that opened the name with leave to
// create would succeed and make real/data.vek; the test looks for that.
void dangling_link() {
    std::filesystem::create_directory("real");
    std::filesystem::create_symlink("real/data.vek", kDataFileName);
}
// Both names lead to one inode. A new file renamed over one of them would leave the other with the
// old store, hence the refusal in the table.
void hard_link() {
    real_file();
    std::filesystem::create_hard_link("real/data.vek", kDataFileName);
}
void read_only_file() {
    // The file must be built before its mode changes, as build_edited() writes to it many times.
    link_to_file();
    std::filesystem::permissions("real/data.vek", std::filesystem::perms::owner_read);
}

class CompactLink : public Compact, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(CompactLink, WritesBesideTheFileAndKeepsTheName) {
    const LinkCase& c = GetParam();
    c.arrange();
    const bool has_file = file_exists("real/data.vek");
    const Bytes before = has_file ? read_file("real/data.vek") : Bytes{};
    // An empty string stands for a name that is no symbolic link; a link on Linux cannot have an
    // empty target, so the two cases stay apart.
    const std::string name_before = std::filesystem::is_symlink(kDataFileName)
                                        ? std::filesystem::read_symlink(kDataFileName).string()
                                        : std::string();
    std::vector<std::string> here;
    for (const auto& e : std::filesystem::directory_iterator(".")) here.push_back(e.path().filename().string());

    const auto r = run_cli({"compact"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // The name is what it was: the same link, or the same file.
    ASSERT_EQ(std::filesystem::is_symlink(kDataFileName), !name_before.empty());
    if (!name_before.empty()) {
        EXPECT_EQ(std::filesystem::read_symlink(kDataFileName).string(), name_before);
    }
    // Nothing new in the folder of the name: the backup lies beside the file.
    std::vector<std::string> now;
    for (const auto& e : std::filesystem::directory_iterator(".")) now.push_back(e.path().filename().string());
    // A directory iterator gives the names in no fixed order, so both lists are sorted before they
    // are compared.
    std::sort(here.begin(), here.end());
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, here);
    if (!has_file) {
        EXPECT_FALSE(std::filesystem::exists("real/data.vek")) << "a file was created through the link";
        return;
    }
    const Bytes after = read_file("real/data.vek");
    if (!c.compacted) {
        EXPECT_EQ(after, before);
        EXPECT_FALSE(file_exists("real/data.vek.bak"));
        // The arranging function tells this case from the others. A count still at 2 shows that
        // neither name was moved to a new file.
        if (c.arrange == hard_link) {
            EXPECT_EQ(std::filesystem::hard_link_count("real/data.vek"), 2u);
        }
        return;
    }
    EXPECT_EQ(read_file("real/data.vek.bak"), before);
    const auto check = check_store(after, CheckMode::strict);
    ASSERT_TRUE(check.ok()) << check.report();
    EXPECT_EQ(contents(check), contents(check_store(before, CheckMode::strict)));
    EXPECT_LT(after.size(), before.size());
    EXPECT_EQ(read_file(kDataFileName), after);
}

// Each case runs as a test of its own, such as
// Table/CompactLink.WritesBesideTheFileAndKeepsTheName/HardLink. In the table, status 2 goes with
// a name that leads to no file, and status 1 with a file that is there but is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, CompactLink,
    ::testing::Values(LinkCase{"LinkToTheFile", link_to_file, 0, "records kept", true},
                      LinkCase{"LinkToALink", link_to_link, 0, "records kept", true},
                      LinkCase{"DanglingLink", dangling_link, 2, "cannot open pelumo.vek as a PELUMO data file: no such file", false},
                      LinkCase{"HardLink", hard_link, 1, "hard links", false},
                      LinkCase{"ReadOnlyFile", read_only_file, 1, "read-only", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compact, AnEarlierBackupNeverGivesWayToOneThatHoldsLess) {
    const DamageBase base;
    VekImage cut = base.image;
    cut.set(base.nodes[2], kGroupNext, cut.size() + 40);
    cut.save(kDataFileName);
    const std::string bak = std::string(kDataFileName) + ".bak";
    // The damaged original takes .bak here. Later runs find it there and must move on to the next
    // free number: the second salvage to .bak.1, the plain compaction after it to .bak.2.
    ASSERT_EQ(run_cli({"compact", "--salvage"}).status, 0);
    EXPECT_EQ(read_file(bak), cut.bytes());
    const Bytes salvaged = read_file(kDataFileName);
    // A second salvage and a plain compaction keep the damaged original.
    auto r = run_cli({"compact", "--salvage"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(bak), cut.bytes());
    EXPECT_EQ(read_file(bak + ".1"), salvaged);
    ASSERT_EQ(run_cli({"add-category", "x"}).status, 0);
    const Bytes grown = read_file(kDataFileName);
    r = run_cli({"compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(bak + ".2"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(bak), cut.bytes());
    EXPECT_EQ(read_file(bak + ".2"), grown);
    // A sound backup is the previous state and gives way to the next.
    std::filesystem::remove(bak);
    // With the plain name free again, this run is to fill it with a sound store. The category
    // added next makes the file differ from that backup, so the last comparison can tell whether
    // it was replaced.
    ASSERT_EQ(run_cli({"compact"}).status, 0);
    ASSERT_EQ(run_cli({"add-category", "y"}).status, 0);
    const Bytes last = read_file(kDataFileName);
    ASSERT_EQ(run_cli({"compact"}).status, 0);
    EXPECT_EQ(read_file(bak), last);
}

TEST_F(Compact, ALeftoverOfAKilledCompactionIsNamedByCheckAndRemovedByTheNext) {
    build_edited(kDataFileName);
    const std::string leftover = std::string(kDataFileName) + ".compact-Ab12Cd";
    write_file(leftover, read_file(kDataFileName));
    write_file("other.compact-Ab12Cd", {'x'});  // another file's: not ours
    auto r = run_cli({"check"});
    // A leftover is reported but is no damage, so the status stays 0.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(leftover + ": left by an interrupted compaction"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("other.compact"), std::string::npos) << r.out;
    r = run_cli({"compact"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("removed " + leftover), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(leftover));
    EXPECT_TRUE(file_exists("other.compact-Ab12Cd"));
    r = run_cli({"check"});
    EXPECT_EQ(r.out.find("interrupted"), std::string::npos) << r.out;
}

// ------------------------------------------------------------ kills

TEST_F(Compact, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
    // Built once and kept in memory, since every round below empties the folder and writes these
    // bytes under the real name.
    build_edited("edited.vek");
    const Bytes original = read_file("edited.vek");
    const auto before = check_store(original, CheckMode::strict);
    const std::string bak = std::string(kDataFileName) + ".bak";
    long kills = 0;
    for (const char* syscall : {"write", "fsync", "link", "unlink", "rename", "openat"}) {
        bool completed = false;
        // Each round kills at the next call of this kind, until a run has fewer than n of them and
        // ends by itself. If compact made three fsync calls, n = 1 to 3 would be killed and n = 4
        // would complete. The limit of 2000 only stops a loop that never gets there, which the
        // check after it reports.
        for (long n = 1; n < 2000 && !completed; ++n) {
            SCOPED_TRACE(std::string("killed at ") + syscall + " " + std::to_string(n));
            // Takes away the last round's backup and temporary files too, so that a .bak seen
            // below was made in this round.
            for (const auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove(e.path());
            write_file(kDataFileName, original);
            // This is a wait status and not an exit code, so it is taken apart with the W macros
            // below; -1 is kept for a strace that did not start.
            const int status = testing_support::run_killed_at(syscall, n, {PELUMO_CLI, "compact"}, true);
            ASSERT_NE(status, -1) << "strace cannot be started (scripts/install-deps.sh installs it)";
            // Killed at the write (strace reports the signal or, as its own
            // exit status, 128 + its number), or ran to its end: a crash by
            // any other signal is a fault of its own.
            const bool killed = (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
            ASSERT_TRUE(file_exists(kDataFileName)) << "nothing under the name";
            const Bytes now = read_file(kDataFileName);
            // Any change at all means that the new file is in place, so it must then be complete:
            // sound, with the same contents and the compacted length. The backup has to be there
            // by then, which fixes the order of the two steps.
            if (now != original) {
                const auto check = check_store(now, CheckMode::strict);
                ASSERT_TRUE(check.ok()) << check.report();
                ASSERT_EQ(contents(check), contents(before));
                ASSERT_EQ(static_cast<int64_t>(now.size()), before.reachable_bytes);
                ASSERT_EQ(read_file(bak), original) << "the new file is in place without the backup";
            }
            // Holds for a kill before the switch as well: a backup that exists under its name is
            // whole, never half written.
            if (file_exists(bak)) {
                EXPECT_EQ(read_file(bak), original);
            }
            if (!killed) {
                completed = true;
                // The original has dead records, so a run that ends by itself must have changed
                // the file; otherwise a compact that did nothing would pass every round.
                EXPECT_NE(now, original);
                continue;
            }
            ++kills;
            // What a kill leaves, the next compaction takes.
            const auto again = run_cli({"compact"});
            ASSERT_EQ(again.status, 0) << again.err;
            ASSERT_EQ(contents(check_store_file(kDataFileName, CheckMode::strict)), contents(before));
            ASSERT_TRUE(leftovers().empty()) << "a killed compaction's temporary file stayed";
        }
        EXPECT_TRUE(completed) << syscall;
    }
    // If no kill ever struck, each kind of call would complete at n = 1 and the rounds would prove
    // nothing. At least six kills over all kinds show that the interruptions took place.
    EXPECT_GT(kills, 5);
}

}  // namespace

namespace {

// What stands under the name when compact cannot even open it is named
// after the path.
TEST(CompactCause, NamesWhyTheFileCannotBeOpened) {
    testing_support::TempDir dir;
    // A FIFO exists under the name but holds no store. A plain blocking open for reading would
    // wait for a writer, and none comes here, so the command must find out the kind of file
    // without getting stuck.
    ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0);
    auto r = run_cli({"compact"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open pelumo.vek as a PELUMO data file: not a regular file"), std::string::npos) << r.err;
    std::filesystem::remove(kDataFileName);
    // Now a regular file that opens and can be read, but whose bytes are no store: the status
    // stays 2 and only the cause in the message changes.
    testing_support::write_file(kDataFileName, std::vector<uint8_t>(600, 'x'));
    r = run_cli({"compact"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot open pelumo.vek as a PELUMO data file: not a PELUMO data file"), std::string::npos)
        << r.err;
}

}  // namespace
