// Large, realistic collections for the benchmarks, written through the
// store itself (vek_create, then vek_insert of CategoryRecord and
// WordRecord records on one open handle).
//
// Two layouts of the same collection:
//   interleaved  all categories first, then the words round robin (word 0
//                of every category, word 1 of every category, ...), as a
//                person fills a collection over time: the nodes of one
//                group lie far apart in the file;
//   sequential   category by category, each followed by all its words:
//                the nodes of one group lie next to each other.
//
// Category ids run from 1 to `categories` in head-chain order after group
// 0, so the word group of category id c is the (c + 1)-th head behind the
// anchor. Texts are Shift_JIS, deterministic, and vary in length.
#ifndef PELUMO_BENCH_COLLECTION_H
#define PELUMO_BENCH_COLLECTION_H

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"

namespace bench {

enum class Layout { interleaved, sequential };

// The category with id `id` (1 or more).
CategoryRecord sample_category(int32_t id);

// Word `index` (from 0) of the category with id `id`.
WordRecord sample_word(int32_t id, int32_t index);

// Writes a new file at `path` holding `categories` categories of `words`
// words each, in the given layout. Refuses to replace an existing file.
// Returns VEK_OK or the first failing store status.
int32_t write_collection(const std::string& path, int32_t categories, int32_t words, Layout layout);

// Parses "interleaved" / "sequential"; false for anything else.
bool parse_layout(const std::string& text, Layout* out);
const char* layout_name(Layout layout);

}  // namespace bench

#endif
