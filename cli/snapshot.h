// The whole collection as read from the data file in one pass: the
// categories in order, each with its words in order. Reading takes no
// lock: the store's write order shows a file as before or after a change.
#ifndef PELUMO_CLI_SNAPSHOT_H
#define PELUMO_CLI_SNAPSHOT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/collection.h"

namespace cli {

using WordEntry = collection::ListedWord;

// A category as the catalogue lists it, with the words read for it.
struct CategoryWithWords : collection::ListedCategory {
    std::vector<WordEntry> words;
};

struct Snapshot {
    std::vector<CategoryWithWords> categories;
    // The file it was read from: a change made from the snapshot acts only
    // on that file, never on one that a compaction renamed into its place.
    collection::FileId file{};
};

// Reads the categories and, with `words`, the words of every category,
// through the catalogue's reader. Returns Ok; CannotOpen (missing,
// unreadable or not a VEK file) or Failed (a chain could not be read to its
// end; what was read is kept), each with its cause. With
// `only`, which is called once the categories are read, the words of the
// category at the position it returns only. Everything is read through one
// open handle, so from one state of the file.
collection::Status read_snapshot(const std::string& path, bool words, Snapshot* out,
                         const std::function<int32_t(const Snapshot&)>& only = {});

// The whole collection read one category at a time, for the commands that
// print all of it: the categories are read at open and kept, the words of
// each are handed on as they are read and not kept, so that memory stays
// the same however many words there are. Everything comes through one open
// reader, so from one state of the file.
class CollectionStream {
public:
    // Opens `path` and reads its categories, then walks every group of
    // words once without reading a record, so that a chain that cannot be
    // read to its end fails here, before anything has been handed on.
    // Returns Ok, CannotOpen or Failed as read_snapshot does.
    collection::Status open(const std::string& path);
    const std::vector<collection::ListedCategory>& categories() const { return categories_; }
    // Calls `visit` with each word of `category`, in chain order.
    collection::Status each_word(const collection::ListedCategory& category,
                                 const std::function<void(const WordEntry&)>& visit);

private:
    collection::Reader reader_;
    std::vector<collection::ListedCategory> categories_;
};

}  // namespace cli

#endif
