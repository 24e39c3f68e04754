// The collection's procedures that change many records at once: importing
// categories with their words, writing a new data file in one pass, and
// compacting a file. Like the procedures of catalogue/collection.h, the
// ones that change an existing file hold its write lock throughout.
#ifndef PELUMO_CATALOGUE_BULK_H
#define PELUMO_CATALOGUE_BULK_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"

namespace collection {

// A category to add, with its words in order. `name` is the stored bytes
// (at most 63 are kept, never half a character); `id` is used only where a
// procedure says so.
struct NewCategory {
    int32_t id = 0;
    std::string name;
    std::vector<WordRecord> words;
};

// Adds `categories` after the existing ones, each with a new id (one more
// than the largest in the file, then counting up), and their words. Two
// walks of the category group and two of the head chain (one to be sure
// that no group of words has a new id yet), however many categories and
// words are added: a group of words that already has a new id belongs to
// no category (a delete or an import cut off part-way leaves one) and is
// unlinked first (one more walk per new id, only then), so that the new
// category does not inherit its words. Everything is written in one
// pass; the groups of words are linked in first, where no category names
// them yet, and the categories last with one link write: a reader, a kill,
// a full disk or a power cut shows the file as before or with everything.
// Stores the first new id in `*first_id` on Ok.
// Returns Ok; CannotOpen (the file is missing or not a store); Busy;
// Failed (a read, write, flush or sync failed, the file is damaged, or no
// ids are left).
Status add_categories(const char* path, const std::vector<NewCategory>& categories, int32_t* first_id = nullptr);

enum class WriteResult {
    Ok,
    Exists,   // something appeared under the name meanwhile; nothing was changed
    Invalid,  // an id below 1 or used twice
    Failed,   // the new file could not be written or synced (it is removed)
};

// Writes a new data file at `path` holding `categories` with their own ids,
// in one pass: the file is written beside, flushed and synced, then linked
// in under the name only if the name is still free (a data file that
// appeared meanwhile is never replaced).
WriteResult write_collection(const char* path, const std::vector<NewCategory>& categories);

// What a compaction found and did.
struct CompactReport {
    int64_t bytes_before = 0;
    int64_t bytes_after = 0;
    int64_t records = 0;                // records kept
    std::vector<std::string> problems;  // the checker's findings on the original ("offset N: ...")
    std::vector<std::string> repaired;  // links a salvage bridged, keys it set right (offset first)
    std::vector<std::string> lost;      // records and byte ranges a salvage could not keep
    std::string backup;                 // where the original was kept
    std::vector<std::string> removed;   // temporary files of interrupted compactions, removed
    Cause cause = Cause::None;          // why it could not open or failed
};

enum class CompactResult {
    Ok,
    CannotOpen,  // missing, unreadable or not a store
    Busy,
    Damaged,     // the file is damaged and salvage was not asked for; nothing was changed
    Failed,      // writing, syncing, checking or renaming failed; the original is in place
    NothingKept, // a salvage found no intact record; nothing was changed
    ReadOnly,    // the file may not be written, so it is not replaced either
    HardLinked,  // the file has other names, which a new file would not take
};

// Rewrites the data file with only its reachable records, in the same group
// and record order, with the same keys and record bytes: the new file is
// written beside the original, flushed, synced and checked, the original is
// kept as `path`.bak, and the new file takes the name with one rename (the
// directory is synced after it). All of it under the write lock. A file
// whose forward chains are broken is refused unless `salvage` is set; then
// every intact record that a scan for nodes finds is kept in chain order
// (verify/salvage.h), `report->repaired` says which links were bridged and
// `report->lost` names every record and byte range that was not kept. A
// salvage that would keep nothing is refused (NothingKept).
//
// A symbolic link is followed: the new file and the backup are written
// beside the file it leads to, and the link stays. A file with other hard
// links is refused (HardLinked), and so is one that may not be written
// (ReadOnly). A backup that holds a damaged store, and any backup when
// salvaging, is never replaced: the next free `path`.bak.N is used. The
// temporary files that killed compactions left are removed first.
CompactResult compact(const char* path, bool salvage, CompactReport* report);

// Opens `path` for reading as a regular file (never blocking; a symbolic
// link followed), for the files pelumo-cli reads besides the data file.
// Returns the descriptor, or -1 with errno set as vek::open_regular sets it.
int open_for_reading(const char* path);

enum class OutputResult {
    Ok,
    DataFile,    // `path` is the data file itself (or leads to it); nothing was written
    NotRegular,  // something other than a regular file has the name; nothing was written
    Failed,      // writing, syncing or renaming failed (errno says why); `path` is as it was
};

// Writes `bytes` as the whole new content of `path`: into a temporary file
// beside the file the name leads to (a symbolic link is followed and kept),
// flushed, synced and renamed into place, so that `path` holds either its
// old content or all of the new. Never writes over the data file at
// `data_file`, however it is named.
OutputResult write_output(const char* path, const char* data_file, std::string_view bytes);

// The temporary files that interrupted compactions of `path` left in its
// folder (while no compaction runs; `pelumo-cli check` names them).
std::vector<std::string> leftover_temporaries(const char* path);

}  // namespace collection

#endif
