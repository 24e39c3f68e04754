// The whole collection as the picker lists it: every word of every
// category, read once through the catalogue's read procedures. Texts stay
// the stored code page 932 bytes until they are shown or matched.
#ifndef PELUMO_PICK_WORDS_H
#define PELUMO_PICK_WORDS_H

#include <cstdint>
#include <string>
#include <vector>

namespace pick {

struct Word {
    uint32_t category = 0;  // index into Words::categories
    std::string title;      // stored bytes, up to the field's first zero
    std::string body;       // what a copy takes: collection::copy_text
};

struct Words {
    std::vector<std::string> categories;  // names, stored bytes, in order
    std::vector<Word> words;              // category by category, in order
};

enum class ReadResult {
    Ok,
    CannotOpen,  // missing (the picker never creates it), or not a data
                 // file that can be read: collection::look_at_path tells
    Damaged,     // a chain ends where it should not; `out` holds what was read
};

// Reads every category and word of the data file at `path`, through one
// collection::Reader, so from one state of the file. Takes no lock and
// changes nothing.
ReadResult read_words(const char* path, Words* out);

}  // namespace pick

#endif
