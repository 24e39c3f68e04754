// Records what a program writes to its files and when it syncs them,
// through link-time wrapping of fwrite, fdatasync, fsync and rename, so that
// a test can build every file a power cut could leave behind.
//
// Only what is written through stdio streams is recorded, which is how the
// store writes; each write is recorded with the file (by inode) and the
// position it lands at. A sync is recorded for the file it names; a rename
// with the file it moves and the name it gives it.
#ifndef PELUMO_TESTS_SUPPORT_CRASH_IO_H
#define PELUMO_TESTS_SUPPORT_CRASH_IO_H

#include <cstdint>
#include <string>
#include <vector>

namespace crash_io {

struct Op {
    enum class Kind { Write, Sync, Rename } kind;
    uint64_t inode = 0;          // the file written, synced or renamed (a directory for a sync of one)
    int64_t offset = 0;          // Write: where the bytes land
    std::vector<uint8_t> bytes;  // Write: what is written
    std::string to;              // Rename: the new name
};

// Starts recording (dropping anything recorded before).
void start();
// Stops recording and returns what was recorded, in order.
std::vector<Op> stop();

// The inode of a path, or 0.
uint64_t inode_of(const std::string& path);

}  // namespace crash_io

#endif
