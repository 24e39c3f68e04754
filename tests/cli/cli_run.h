// Runs the real pelumo-cli with arguments and standard input, and collects
// its exit status, standard output and standard error.
#ifndef PELUMO_TESTS_CLI_CLI_RUN_H
#define PELUMO_TESTS_CLI_CLI_RUN_H

#include <string>
#include <vector>

namespace cli_test {

struct Result {
    int status = -1;  // the exit status; 128 + N after signal N
    std::string out;
    std::string err;
};

Result run_cli(const std::vector<std::string>& args, const std::string& input = "");

// pelumo-cli started with its standard input a pipe that stays open until
// finish() writes to it, so that a test can change the file while the
// command waits there, between what it read and what it does.
class Started {
public:
    explicit Started(const std::vector<std::string>& args);
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started();

    // Waits (up to 15 s) until the command is blocked reading its standard
    // input; false if it never is (it ended, or read something else).
    bool wait_until_reading_input();
    // The same for the command sleeping (between two tries of a held
    // lock).
    bool wait_until_sleeping();
    // Writes `input`, closes the pipe and collects the command's result.
    Result finish(const std::string& input);

private:
    // Whether /proc/PID/syscall comes to start with `call`.
    bool wait_until_in(const std::string& call);
    int pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

}  // namespace cli_test

#endif
