// Large, realistic collections for the benchmarks, written in one pass
// through the program's own writers instead of one vek_insert (and one walk
// to the group's tail) per word.
//
// Three layouts of the same collection:
//   added        as added category by category: the categories, then the
//                words of each category end to end, so the nodes of one
//                group lie next to each other in chain order. The bulk
//                writer of catalogue/bulk.h writes it.
//   interleaved  the categories, then the words round robin (word 0 of
//                every category, word 1 of every category, ...), as a
//                person fills a collection over time: the nodes of one
//                group lie far apart, but still in chain order. The bulk
//                writer writes the categories; the first round founds the
//                groups in one append, every later word goes behind its
//                group's known tail (no walk).
//   spread       the categories, then every word at a random place (a
//                fixed shuffle): each group's chain jumps back and forth
//                through the file, as years of edits leave it. No append
//                can lay this out (an append goes behind the group's last
//                record, an insert in front of a record walks to it), so
//                the word nodes are written with the store's own node
//                steps, each already carrying its final links, in file
//                order, and the head chain is linked to them last.
// The first two are byte for byte what adding the same records through the
// store in that order writes.
//
// Category ids run from 1 to `categories` in head-chain order after group
// 0, so the word group of category id c is the (c + 1)-th head behind the
// anchor. Texts are Shift_JIS, deterministic, and vary in length.
#ifndef PELUMO_BENCH_COLLECTION_H
#define PELUMO_BENCH_COLLECTION_H

#include <cstdint>
#include <string>

#include "catalogue/catalogue.h"
#include "store/vek.h"

namespace bench {

enum class Layout { added, interleaved, spread };

// The category with id `id` (1 or more).
CategoryRecord sample_category(int32_t id);

// Word `index` (from 0) of the category with id `id`.
WordRecord sample_word(int32_t id, int32_t index);

// Writes a new file at `path` holding `categories` categories of `words`
// words each, in the given layout. Refuses to replace an existing file.
// Returns VEK_OK; VEK_EINVAL for a negative count, a collection too large
// for 32-bit offsets or an existing file; VEK_EIO when writing fails (the
// partial file is removed).
int32_t write_collection(const std::string& path, int32_t categories, int32_t words, Layout layout);

// Parses "added" / "interleaved" / "spread"; false for anything else.
bool parse_layout(const std::string& text, Layout* out);
const char* layout_name(Layout layout);

}  // namespace bench

#endif
