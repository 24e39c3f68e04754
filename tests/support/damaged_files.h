// A table of damaged VEK files: every link, offset, length and key field of
// every node of a small store set to values that do not fit, two-node
// cycles in each chain, and every truncation of the file.
#ifndef PELUMO_TESTS_SUPPORT_DAMAGED_FILES_H
#define PELUMO_TESTS_SUPPORT_DAMAGED_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/vek_builder.h"

namespace testing_support {

// The store the damage is done to: group 1 with three records, group 2 with
// two, 4 data bytes each.
struct DamageBase {
    VekImage image;
    std::vector<int32_t> nodes;  // anchor, 1a, 1b, 1c, 2a, 2b
    DamageBase();
};

struct Damage {
    std::string name;
    Bytes file;
    // Where the damage can first be seen: the node changed (0 for the file
    // header), the node its changed link now names, and the nodes whose
    // links lead to it. A cut file names the node it cuts.
    std::vector<int32_t> involved;
};

// Some entries leave the file as it was (a field set to the value it had):
// compare `file` with DamageBase().image.bytes() to tell them.
std::vector<Damage> damaged_files();

}  // namespace testing_support

#endif
