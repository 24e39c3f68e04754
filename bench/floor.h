// The floors the benchmarks set beside the program's figures, made of
// plain system calls with nothing in between:
//   records  what an operation must read or write at offsets it knows (the
//            program knows every listed word's node): one open, one pread
//            or pwrite per record, one close;
//   walk     the walk the operation makes through the chains: one pread per
//            36-byte header from the anchor on, then the records.
#ifndef PELUMO_BENCH_FLOOR_H
#define PELUMO_BENCH_FLOOR_H

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace bench {

// Reads word n of group `key` into *out. Returns the number of headers
// read, or -1 when the chain does not lead there.
int floor_word(const char* path, int32_t key, int32_t n, WordRecord* out);

// The id of category `position` (from 0), as category_id_at reads it.
// Returns the number of headers read, or -1.
int floor_category_id(const char* path, int32_t position, int32_t* id);

// What painting one list item reads: the category id, then the word.
// Returns the headers read by both walks, or -1.
int floor_draw_item(const char* path, int32_t position, int32_t n, WordRecord* out);

// What filling the list reads: the category id, then every header of its
// group. Returns the number of words, or -1.
int floor_count_words(const char* path, int32_t position);

// The node offsets of group `key` in chain order, one pread per header (the
// walk a fill makes). Returns the headers read, or -1 when the chain does
// not lead to the group's end.
int floor_list_nodes(const char* path, int32_t key, std::vector<int32_t>* nodes);

// Reads the records of `count` nodes at known offsets. Returns `count`, or
// -1 when a read fails.
int floor_read_nodes(const char* path, const int32_t* nodes, int count, WordRecord* out);

// Reads records top .. top + count - 1 of group `key` by a walk: the head
// chain to the group, the group chain to `top`, then on to each further
// record. Returns the headers read, or -1.
int floor_walk_items(const char* path, int32_t key, int32_t top, int32_t count, WordRecord* out);

// Adding a word to group `key` of a file of its own, and reading the page
// that ends with it: under an exclusive flock, one pwrite of the new node
// at the end, one of the tail's header, then one pread per record of the
// page. With `walk`, the tail and the page's nodes are found by a walk of
// the group (one pread per header); without, they are known.
class AddFloor {
public:
    AddFloor(std::string path, int32_t key, int page) : path_(std::move(path)), key_(key), page_(page) {}
    // Reads where the group ends; false when the file cannot be walked.
    bool prepare();
    // One add. Returns the headers read (0 without `walk`), or -1. With
    // `synced`, each of the two pwrites is followed by an fdatasync, as the
    // store orders them: the new node on the disk before the link to it,
    // the link before the add is done.
    int add(bool walk, const WordRecord& word, bool synced = false);

private:
    std::string path_;
    int32_t key_;
    int page_;
    std::vector<int32_t> nodes_;
    int64_t end_ = 0;
};

}  // namespace bench

#endif
