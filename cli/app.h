// pelumo-cli: the collection from the command line.
#ifndef PELUMO_CLI_APP_H
#define PELUMO_CLI_APP_H

namespace cli {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kRefused = 1;  // refused, or a problem found (a damaged file)
inline constexpr int kUsage = 2;    // a usage or I/O error

// Parses the command line and runs the command; returns the exit status.
int run(int argc, char** argv);

}  // namespace cli

#endif
