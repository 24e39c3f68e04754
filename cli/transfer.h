// Export and import files.
//
// JSON (the default), format version 1:
//
//   {"format": "pelumo-collection", "version": 1,
//    "categories": [
//      {"id": 1, "name": "挨拶",
//       "words": [{"title": "朝", "body": "おはようございます"}, ...]},
//      ...]}
//
// Texts are UTF-8; a body's line breaks are "\r\n". A field whose stored
// bytes its text cannot give back (bytes that are not Shift_JIS, say) also
// has "name_bytes", "title_bytes" or "body_bytes": the stored bytes in hex,
// which import takes instead of the text. Each category and each word is
// written on a line of its own, so that messages can name lines.
//
// TSV: a first line "#pelumo-collection<TAB>1", then one line per word,
// "id<TAB>name<TAB>title<TAB>body", and one line "id<TAB>name" for a
// category without words, in the collection's order, every field escaped as
// in cli/escape.h.
#ifndef PELUMO_CLI_TRANSFER_H
#define PELUMO_CLI_TRANSFER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "cli/snapshot.h"

namespace cli {

enum class Format { Json, Tsv };

inline constexpr int kFormatVersion = 1;
inline constexpr char kFormatName[] = "pelumo-collection";

// Writes the collection as it is read, one category at a time. Returns the
// status of the first read that failed (what was written before it stays
// written), or Ok.
collection::Status write_export(CollectionStream& collection, Format format, std::ostream& out);

struct ImportCategory {
    int32_t id = 0;
    std::string name;  // stored bytes
    int line = 0;
    std::vector<WordRecord> words;
};

struct ImportProblem {
    int line = 0;
    std::string what;
};

struct ImportSet {
    std::vector<ImportCategory> categories;
    std::vector<ImportProblem> problems;  // empty when every record is good
    std::vector<ImportProblem> notices;   // what the text rules changed
    size_t word_count = 0;
};

// Reads an export file's bytes. The format is told by the content: JSON
// starts with "{" (after white space), TSV with its first line.
ImportSet read_import(const std::string& bytes);

}  // namespace cli

#endif
