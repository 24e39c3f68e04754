// The order in which compact and import make a new file durable, read from
// the system calls of the real program (strace): every byte written to the
// file beside the data file is synced before the rename that puts it in
// place, and the directory is synced after it, so that a power cut leaves
// the old file or the whole new one under the name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

using cli_test::run_cli;

namespace {

struct Call {
    std::string name;  // write, fsync, fdatasync, rename, renameat2
    std::string path;  // the file the descriptor names (-y), or the rename's source
    std::string to;    // a rename's target
};

// Runs pelumo-cli under strace and returns the calls that touch files.
std::vector<Call> traced(const std::vector<std::string>& args) {
    // LeakSanitizer cannot work under ptrace; the program is otherwise as run.
    std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -e trace=write,pwrite64,fsync,fdatasync,rename,renameat2 -o trace.log '" +
                          std::string(PELUMO_CLI) + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << " (scripts/install-deps.sh installs strace)";
    std::vector<Call> calls;
    std::ifstream log("trace.log");
    const std::regex on_fd(R"re(^\d+ +(write|pwrite64|fsync|fdatasync)\(\d+<([^>]*)>)re");
    const std::regex rename(R"re(^\d+ +rename\("([^"]*)", "([^"]*)"\) = 0)re");
    const std::regex renameat2(R"re(^\d+ +renameat2\([^,]*, "([^"]*)", [^,]*, "([^"]*)",.*\) = 0)re");
    for (std::string line; std::getline(log, line);) {
        std::smatch m;
        if (std::regex_search(line, m, on_fd) && m[2].str().rfind("pipe:", 0) != 0)
            calls.push_back({m[1], m[2], ""});
        else if (std::regex_search(line, m, rename) || std::regex_search(line, m, renameat2))
            calls.push_back({"rename", m[1], m[2]});
    }
    return calls;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The checks on one run: `beside` names the new file's prefix.
void expect_durable_order(const std::vector<Call>& calls, const std::string& target, const std::string& beside) {
    long rename_at = -1;
    std::string temporary;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "rename" && calls[i].to == target && calls[i].path.rfind(beside, 0) == 0) {
            rename_at = static_cast<long>(i);
            temporary = calls[i].path;
        }
    }
    ASSERT_GE(rename_at, 0) << "no rename of a new file onto " << target;
    long last_write = -1, synced_after = -1, directory_synced = -1;
    for (long i = 0; i < static_cast<long>(calls.size()); ++i) {
        const Call& c = calls[static_cast<size_t>(i)];
        const bool is_temporary = c.name != "rename" && base_name(c.path) == temporary;
        if (is_temporary && (c.name == "write" || c.name == "pwrite64")) {
            EXPECT_LT(i, rename_at) << "a write to the new file after its rename";
            last_write = i;
        }
        if (is_temporary && (c.name == "fsync" || c.name == "fdatasync") && i > last_write && i < rename_at)
            synced_after = i;
        if (i > rename_at && c.name == "fsync" && base_name(c.path) != temporary && directory_synced < 0)
            directory_synced = i;
    }
    ASSERT_GE(last_write, 0) << "nothing was written to " << temporary;
    EXPECT_GT(synced_after, last_write) << "the new file's last write is not synced before the rename";
    EXPECT_GT(directory_synced, rename_at) << "the directory is not synced after the rename";
}

TEST(SyncOrder, CompactSyncsTheNewFileBeforeTheRenameAndTheDirectoryAfter) {
    testing_support::TempDir dir;
    ASSERT_EQ(collection::add_category(kDataFileName, "a"), collection::Status::Ok);
    for (const char* title : {"one", "two"})
        ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, testing_support::word_record(title, "b")),
                  collection::Status::Ok);
    ASSERT_EQ(collection::replace_word(kDataFileName, {1, 0, collection::kAnyNode},
                                       testing_support::word_record("uno", "b")),
              collection::Status::Ok);
    expect_durable_order(traced({"compact"}), kDataFileName, std::string(kDataFileName) + ".compact-");
}

TEST(SyncOrder, AnImportIntoANewFileSyncsItBeforeItTakesTheName) {
    testing_support::TempDir dir;
    ASSERT_EQ(collection::add_category("from.vek", "a"), collection::Status::Ok);
    ASSERT_EQ(collection::add_word("from.vek", {0, 1}, testing_support::word_record("one", "b")),
              collection::Status::Ok);
    ASSERT_EQ(run_cli({"--file", "from.vek", "export", "-o", "words.json"}).status, 0);
    expect_durable_order(traced({"--file", "new.vek", "import", "words.json"}), "new.vek", "new.vek.import-");
}

}  // namespace
