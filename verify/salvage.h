// Salvage of a damaged VEK file: every record that is still intact, in the
// order of its chains, found by scanning the file for nodes instead of only
// walking from the anchor.
//
// Nodes lie end to end after the file header, and each names its own
// offset, so a node can be recognised wherever it is: the 36 bytes at q are
// a node when their offset field is q, their length is not negative, their
// data fits in the file, their key is not -1, and their data covers no other
// node that a pair of agreeing links places in a chain (which a damaged
// length would). The chains are then followed from the anchor as a walk
// does, by forward links. Where a forward link is broken (it leads to no
// node, or to one of another group that its back link does not confirm),
// the walk goes on at the one node whose back link names the node it came
// from. A chain whose start cannot be reached at all (its head or the node
// before it damaged) is taken up where its first node's back link names no
// node: a run of heads goes behind the head chain, a run of members behind
// its group when that group ended at the damage, or becomes a group of its
// own, placed where its lost head stood.
//
// A node that no chain takes - a replaced or deleted record, one that was
// never linked in, or one cut off by damage that no back link bridges - is
// named in `lost`, and so is every stretch of bytes that holds no node.
#ifndef PELUMO_VERIFY_SALVAGE_H
#define PELUMO_VERIFY_SALVAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "verify/verify.h"

namespace verify {

struct Salvage {
    std::vector<CheckedGroup> groups;  // head chain order
    int64_t record_count = 0;
    std::vector<std::string> repaired;  // links bridged and keys set right, with their offsets
    std::vector<std::string> lost;      // records and byte ranges not kept, with their offsets
};

Salvage salvage_store(const std::vector<uint8_t>& bytes);

}  // namespace verify

#endif
