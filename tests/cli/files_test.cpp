// pelumo-cli and the files around the data file: an import reads only a
// regular file or standard input, and no more than an import can be; a
// failing standard output is a failure; export -o never writes over the
// data file and replaces its file in one rename; a JSON import is strict
// and names each problem as FILE:LINE; a line of `list --all` is taken with
// either line break.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/hang_guard.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

namespace fs = std::filesystem;
using collection::Status;

// The second word's body has a CR LF inside it, so listings and exports made from this store must
// cope with a line break within a text.
void small_collection() {
    ASSERT_EQ(collection::add_category(kDataFileName, sjis("挨拶")), Status::Ok);
    ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record(sjis("朝"), sjis("おはよう"))), Status::Ok);
    ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record(sjis("夜"), sjis("こんばんは\r\nまた明日"))),
              Status::Ok);
}

// Runs a shell command line with pelumo-cli as $CLI; its exit status, and
// its standard error in *err. A pelumo-cli that hangs is killed after a
// while, which fails the test by its status.
int shell(const std::string& line, std::string* err) {
    // $CLI stands unquoted in the lines, so the shell splits it into timeout, its options and the
    // program. The appended 2>err.txt binds to the last command of the line only, which is why
    // $CLI has to come last in a pipeline or after a semicolon.
    const std::string command = "CLI='timeout -s KILL 60 " PELUMO_CLI "'; " + line + " 2>err.txt";
    const int status = std::system(command.c_str());
    std::ifstream in("err.txt");
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A run that timeout kills gives 137 (128 + 9), which no case expects. The second branch gives
    // the same kind of number when the shell itself dies by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Files : public ::testing::Test {
protected:
    TempDir dir;
};

// On Linux, /dev/full accepts being opened but fails writes with "no space left". Output as short
// as this can sit in a buffer until the final flush, so the failure may show only then, and the
// program has to notice it there too.
TEST_F(Files, AFailingStandardOutputIsAFailure) {
    small_collection();
    for (const char* command : {"list", "list --all", "list 挨拶", "show 挨拶 朝", "check", "export", "export --format tsv"}) {
        SCOPED_TRACE(command);
        std::string err;
        // The redirection to /dev/full touches standard output alone; shell() still collects the
        // message from standard error.
        EXPECT_EQ(shell(std::string("$CLI ") + command + " >/dev/full", &err), 2) << err;
        EXPECT_NE(err.find("writing to standard output failed"), std::string::npos) << err;
    }
}

struct Input {
    const char* name;
    const char* line;  // the shell command line, with $CLI
    int status;
    const char* said;
};
void PrintTo(const Input& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds GetParam() to the Files fixture, so the parameterised tests get the same
// temporary directory as the TEST_F ones.
class ImportInput : public Files, public ::testing::WithParamInterface<Input> {};

TEST_P(ImportInput, IsRefusedAtOnceWhenItCannotBeAnExport) {
    const Input& c = GetParam();
    // Nobody ever writes to this pipe, so a plain open for reading would block for good; the
    // import has to look at the file type first.
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    fs::create_directory("folder");
    std::string err;
    {
        HangGuard guard(c.line);
        EXPECT_EQ(shell(c.line, &err), c.status) << err;
    }
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    // No collection is made beforehand, so a data file found here could only come from the import
    // having written before it refused.
    EXPECT_FALSE(fs::exists(kDataFileName)) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImportInput,
    ::testing::Values(
        Input{"DevZero", "$CLI import /dev/zero", 2, "not a regular file"},
        Input{"Fifo", "$CLI import pipe", 2, "not a regular file"},
        Input{"Folder", "$CLI import folder", 2, "not a regular file"},
        Input{"Missing", "$CLI import nothing.json", 2, "no such file"},
        Input{"ZerosOnStandardInput", "$CLI import - </dev/zero", 1, "-:1: the line is longer than"},
        Input{"ALongLine", "head -c 30000000 /dev/zero | tr '\\0' a >long.txt; $CLI import long.txt", 1,
              "long.txt:1: the line is longer than"},
        Input{"ALongSecondLine", "(echo '#pelumo-collection\t1'; head -c 20000 /dev/zero | tr '\\0' a) | $CLI import -",
              1, "-:2: the line is longer than"},
        Input{"AnEndlessStream", "yes '1\tname\ttitle\tbody' | $CLI import -", 1, "larger than 128 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A round trip: the export goes through standard input into a second store, and both stores must
// then list alike, including the body with a line break.
TEST_F(Files, ImportTakesStandardInput) {
    small_collection();
    const auto exported = run_cli({"export"});
    ASSERT_EQ(exported.status, 0);
    const auto r = run_cli({"--file", "copy.vek", "import", "-"}, exported.out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(run_cli({"--file", "copy.vek", "list", "--all"}).out, run_cli({"list", "--all"}).out);
}

// ------------------------------------------------------------ export -o

struct Output {
    const char* name;
    // A plain function pointer, because the test compares it with link_to_other; std::function has
    // no such comparison.
    void (*arrange)();
    const char* target;  // the -o argument
    int status;
    const char* said;  // in standard error (empty: nothing)
};
void PrintTo(const Output& c, std::ostream* out) { *out << c.name; }

void nothing() {}
void link_to_data() { fs::create_symlink(kDataFileName, "alias.vek"); }
// A hard link is another name for the same file with no link to resolve, so comparing paths can't
// reveal it; the file's identity has to be compared.
void hard_link_to_data() { fs::create_hard_link(kDataFileName, "second.vek"); }
void fifo() { ASSERT_EQ(::mkfifo("pipe", 0600), 0); }
// The link's target lies in a directory that doesn't exist. The test later looks for "nowhere" to
// see that nothing was made by following the link.
void dangling() { fs::create_symlink("nowhere/out.json", "out.json"); }
void existing() { write_file("out.json", {'o', 'l', 'd'}); }
void link_to_other() {
    fs::create_directory("real");
    write_file("real/out.json", {'o', 'l', 'd'});
    fs::create_symlink("real/out.json", "out.json");
}

class ExportOutput : public Files, public ::testing::WithParamInterface<Output> {};

TEST_P(ExportOutput, NeverWritesOverTheDataFileAndReplacesInOneRename) {
    const Output& c = GetParam();
    // Comes before arrange(), since a hard link can only be made to a file that exists.
    small_collection();
    c.arrange();
    // Taken after arrange() and before the export, so that any difference found later is the
    // export's doing.
    const std::vector<uint8_t> data = read_file(kDataFileName);
    std::string err;
    {
        HangGuard guard(c.name);
        const auto r = run_cli({"export", "-o", c.target});
        EXPECT_EQ(r.status, c.status) << r.err;
        err = r.err;
    }
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(read_file(kDataFileName), data) << "the data file changed";
    // Refused cases end here: "/dev/null" or the pipe can't be read back and compared as an
    // exported file.
    if (c.status != 0) {
        EXPECT_FALSE(fs::exists("nowhere")) << "something was created through the link";
        return;
    }
    // An export to standard output serves as the reference for the bytes that -o must have
    // written.
    const std::string text = run_cli({"export"}).out;
    const std::string written(reinterpret_cast<const char*>(read_file(c.target).data()), read_file(c.target).size());
    EXPECT_EQ(written, text);
    // A name containing ".export-" would be a temporary file left behind after the rename. The
    // search is recursive because link_to_other has its real file in a subdirectory.
    for (const auto& e : fs::recursive_directory_iterator("."))
        EXPECT_EQ(e.path().string().find(".export-"), std::string::npos) << e.path();
    // A rename onto out.json itself would put a regular file in place of the link. The link must
    // survive, and the comparison above has already read the new text through it.
    if (c.arrange == link_to_other) {
        EXPECT_TRUE(fs::is_symlink("out.json"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportOutput,
    ::testing::Values(Output{"TheDataFile", nothing, kDataFileName, 2, "is the data file itself"},
                      Output{"ALinkToTheDataFile", link_to_data, "alias.vek", 2, "is the data file itself"},
                      Output{"AHardLinkOfTheDataFile", hard_link_to_data, "second.vek", 2, "is the data file itself"},
                      Output{"DevNull", nothing, "/dev/null", 2, "not a regular file"},
                      Output{"AFifo", fifo, "pipe", 2, "not a regular file"},
                      Output{"ADanglingLink", dangling, "out.json", 2, "not a regular file"},
                      Output{"ANewFile", nothing, "out.json", 0, ""},
                      Output{"AnExistingFile", existing, "out.json", 0, ""},
                      Output{"ALinkToAnotherFile", link_to_other, "out.json", 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ strict JSON

struct Json {
    const char* name;
    // Usually just the part after the common head; text that starts with "{" is a whole document,
    // and a leading "BOM" is a marker that the test replaces. It must not be empty, as front() is
    // called on it.
    const char* text;
    const char* said;  // empty: imported
};
void PrintTo(const Json& c, std::ostream* out) { *out << c.name; }

class StrictJson : public Files, public ::testing::WithParamInterface<Json> {};

TEST_P(StrictJson, RefusesWhatItWouldOtherwiseDropOrMisreadAndNamesTheLine) {
    const Json& c = GetParam();
    const std::string head = "{\"format\": \"pelumo-collection\", \"version\": 1,\n \"categories\": [\n";
    std::string text = c.text;
    // substr(3) drops the three letters of the marker, and the three bytes of a UTF-8 byte order
    // mark go in front of the head.
    if (text.rfind("BOM", 0) == 0) text = "\xEF\xBB\xBF" + head + text.substr(3);
    else if (text.front() != '{') text = head + text;
    write_file("in.json", std::vector<uint8_t>(text.begin(), text.end()));
    const auto r = run_cli({"import", "in.json"});
    if (std::string(c.said).empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        return;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    // The expected text starts with the line number, so joining it to "in.json:" checks the file
    // name, line and message as one piece.
    EXPECT_NE(r.err.find(std::string("in.json:") + c.said), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(kDataFileName));
    // The program's own words, never the parser's.
    for (const char* raw : {"json.exception", "parse error", "syntax error", "last read"})
        EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StrictJson,
    ::testing::Values(
        Json{"DuplicateKeyInAWord", "  {\"id\": 1, \"name\": \"a\", \"words\": [\n    {\"title\": \"t\", \"body\": \"b\", \"body\": \"c\"}]}\n ]}\n",
             "4: \"body\" is given twice"},
        Json{"DuplicateKeyInACategory", "  {\"id\": 1, \"id\": 2, \"name\": \"a\", \"words\": []}\n ]}\n",
             "3: \"id\" is given twice"},
        Json{"DuplicateKeyAtTheTop", "{\"format\": \"pelumo-collection\", \"version\": 1, \"version\": 1,\n \"categories\": []}\n",
             "1: \"version\" is given twice"},
        Json{"UnknownKeyInAWord", "  {\"id\": 1, \"name\": \"a\", \"words\": [\n    {\"title\": \"t\", \"bdy\": \"b\"}]}\n ]}\n",
             "4: unknown key \"bdy\""},
        Json{"UnknownKeyInACategory", "  {\"id\": 1, \"nmae\": \"a\", \"name\": \"a\", \"words\": []}\n ]}\n",
             "3: unknown key \"nmae\""},
        Json{"UnknownKeyAtTheTop", "{\"format\": \"pelumo-collection\", \"version\": 1, \"extra\": 0,\n \"categories\": []}\n",
             "1: unknown key \"extra\""},
        Json{"TheLargestIdLeavesNoneFree", "  {\"id\": 2147483647, \"name\": \"a\", \"words\": []}\n ]}\n",
             "3: category id 2147483647 is not between 1 and 2147483646"},
        Json{"TheLargestIdThatLeavesOne", "  {\"id\": 2147483646, \"name\": \"a\", \"words\": []}\n ]}\n", ""},
        Json{"AByteOrderMark", "BOM  {\"id\": 1, \"name\": \"a\", \"words\": []}\n ]}\n", ""},
        Json{"AMissingComma", "  {\"id\": 1, \"name\": \"a\", \"words\": [\n    {\"title\": \"t\" \"body\": \"b\"}]}\n ]}\n",
             "4: not valid JSON at column 24"},
        Json{"CutShort", "  {\"id\": 1, \"name\": \"a\", \"words\": [\n", "4: not valid JSON: the file ends"},
        Json{"AStrayCharacter", "  {\"id\": 1, \"name\": \"a\", \"words\": []}\n ]}\nx\n",
             "5: not valid JSON at column 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ --line

TEST_F(Files, ALineOfListAllIsTakenWithEitherLineBreak) {
    small_collection();
    // The first line is cut off without its line break, so that the loop can add each ending
    // itself.
    const std::string line = run_cli({"list", "--all"}).out.substr(0, run_cli({"list", "--all"}).out.find('\n'));
    for (const char* end : {"", "\n", "\r\n"}) {
        SCOPED_TRACE(std::string("ending ") + (end[0] == '\r' ? "CR LF" : end[0] ? "LF" : "nothing"));
        const auto r = run_cli({"show", "--line"}, line + end);
        EXPECT_EQ(r.status, 0) << r.err;
        // The body is printed with a single LF whichever way the input line ended; a CR kept from
        // the input would spoil the match.
        EXPECT_EQ(r.out, "おはよう\n");
    }
}

}  // namespace
