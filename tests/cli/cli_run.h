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

}  // namespace cli_test

#endif
