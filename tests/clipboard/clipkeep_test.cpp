// The keeper hand-over of clipkeep, with stand-ins for xclip on PATH: what
// the keeper gets (its arguments, the text on standard input, nothing else
// of the caller), and that every way a keeper can fail returns false in
// time, without SIGPIPE, and leaves no child, zombie or stuck keeper.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "clipkeep/clipkeep.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets or clears an environment variable for the test's lifetime.
class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Env() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

void write_stub(const std::string& folder, const std::string& script) {
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/xclip";
    std::ofstream(path) << "#!/bin/sh\n" << script;
    chmod(path.c_str(), 0755);
}

// No child of this process is left, not even a zombie.
void expect_no_children() {
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(KeepClipboardText, TheKeeperGetsTheTextOnStandardInputAndNothingElseOfTheCaller) {
    TempDir dir;
    const std::string report = dir.path() + "/report";
    // The stand-in writes down what it was given; a real keeper keeps it in
    // memory only.
    write_stub(dir.path() + "/bin",
               "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2)\n"
               "marker=$(ls -l /proc/$$/fd | grep -c caller-marker)\n"
               "printf 'args:%s\\nout:%s\\nerr:%s\\nmarker:%s\\nleader:%s=%s\\n' \"$*\" \"$out\" \"$err\" \"$marker\" \\\n"
               "  \"$(ps -o sid= -p $$ | tr -d ' ')\" \"$$\" >\"" +
                   report + "\"\ncat >\"" + report + ".text\"\nexit 0\n");
    // A descriptor of the caller's, open across exec: the keeper must not
    // inherit it.
    const int marker = open((dir.path() + "/caller-marker").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(marker, 0);
    // The stand-in first, the usual tools after it.
    Env path("PATH", (dir.path() + "/bin:/usr/bin:/bin").c_str());
    Env wayland("WAYLAND_DISPLAY", nullptr);
    Env display("DISPLAY", ":99");

    const std::string text = "いつもお世話になっております。\n二行目";
    EXPECT_TRUE(clipkeep::keep_clipboard_text(text));
    close(marker);

    EXPECT_EQ(slurp(report + ".text"), text);
    std::istringstream lines(slurp(report));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "args:-selection clipboard -in");
    std::getline(lines, line);
    EXPECT_EQ(line, "out:/dev/null");
    std::getline(lines, line);
    EXPECT_EQ(line, "err:/dev/null");
    std::getline(lines, line);
    EXPECT_EQ(line, "marker:0");
    std::getline(lines, line);
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    EXPECT_EQ(line.substr(7, equals - 7), line.substr(equals + 1)) << "the keeper does not lead a session: " << line;
    expect_no_children();
}

TEST(KeepClipboardText, OnWaylandWithoutTheKeeperBesideTheProgramXwaylandsClipboardIsUsed) {
    // This test program has no ../libexec/pelumo/pelumo-clipkeep beside it.
    TempDir dir;
    write_stub(dir.path() + "/bin", "cat >\"" + dir.path() + "/text\"\nexit 0\n");
    Env path("PATH", (dir.path() + "/bin:/usr/bin:/bin").c_str());
    Env wayland("WAYLAND_DISPLAY", "wayland-test");
    Env display("DISPLAY", ":99");
    EXPECT_TRUE(clipkeep::keep_clipboard_text("本文"));
    EXPECT_EQ(slurp(dir.path() + "/text"), "本文");
    expect_no_children();
}

struct FailingCase {
    const char* what;
    const char* stub;           // the xclip stand-in's script; nullptr: none on PATH
    const char* display;        // DISPLAY, nullptr: unset
    size_t text_bytes;          // the size of the text handed over
};

class KeeperFails : public testing::TestWithParam<FailingCase> {};

TEST_P(KeeperFails, ReturnsFalseInTimeAndLeavesNothingBehind) {
    const FailingCase& c = GetParam();
    TempDir dir;
    const std::string ran = dir.path() + "/ran";
    mkdir((dir.path() + "/bin").c_str(), 0755);
    if (c.stub != nullptr) write_stub(dir.path() + "/bin", std::string("touch \"") + ran + "\"\n" + c.stub);
    // Without a stand-in, PATH holds no xclip at all.
    Env path("PATH", (dir.path() + (c.stub != nullptr ? "/bin:/usr/bin:/bin" : "/bin")).c_str());
    Env wayland("WAYLAND_DISPLAY", nullptr);
    Env display("DISPLAY", c.display);

    const std::string text(c.text_bytes, 'x');
    // A keeper that never hands over is killed at the end of the hand-over
    // time, so the call returns (the test's own time limit is the guard).
    EXPECT_FALSE(clipkeep::keep_clipboard_text(text)) << c.what;
    expect_no_children();
    // Nothing of the stand-in is left: a stuck one was killed with its
    // process, and none went to the background.
    if (c.stub != nullptr && c.text_bytes > 0 && c.display != nullptr) {
        EXPECT_TRUE(testing_support::file_exists(ran)) << c.what << ": the keeper was never started";
    } else {
        EXPECT_FALSE(testing_support::file_exists(ran)) << c.what << ": a keeper was started";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeeperFails,
    testing::Values(FailingCase{"xclip missing from PATH", nullptr, ":99", 10},
                    FailingCase{"keeper that fails at once", "exit 1\n", ":99", 10},
                    FailingCase{"keeper killed by a signal", "kill -9 $$\n", ":99", 10},
                    // More than a socket buffer holds: the write meets a
                    // closed reader and must not raise SIGPIPE here.
                    FailingCase{"keeper that exits without reading", "exec 0<&-\nexit 0\n", ":99", 4 << 20},
                    FailingCase{"keeper that never hands over", "exec /bin/sleep 60\n", ":99", 10},
                    FailingCase{"empty text", "exit 0\n", ":99", 0},
                    FailingCase{"no display at all", "exit 0\n", nullptr, 10}),
    [](const testing::TestParamInfo<FailingCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
