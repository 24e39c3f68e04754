// The floor for reading the file every time: the same chains a paint
// walks, done with one open, one pread per 36-byte header (and one for the
// record) and one close, with nothing in between.
#ifndef PELUMO_BENCH_FLOOR_H
#define PELUMO_BENCH_FLOOR_H

#include <cstdint>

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

}  // namespace bench

#endif
