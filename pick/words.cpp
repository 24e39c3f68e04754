/*
 * Reads in two passes through one reader: first the categories, setting their ids aside, then the
 * words of each usable id.
 */
#include "pick/words.h"

#include "catalogue/collection.h"

namespace pick {

ReadResult read_words(const char* path, Words* out) {
    *out = Words{};
    collection::Reader reader;
    if (reader.open(path) != collection::Status::Ok) return ReadResult::CannotOpen;
    std::vector<int32_t> ids;
    bool damaged = reader.each_category([&](const collection::ListedCategory& c) {
        out->categories.emplace_back(field_text(c.record.name, kNameSize));
        // Pushed together with the name, so ids[i] always belongs to categories[i]; skipped ids
        // keep their slot too.
        ids.push_back(c.record.id);
        return true;
    }) != collection::Status::Ok;
    for (uint32_t index = 0; index < ids.size(); ++index) {
        // A stored id below 1 names no group of words.
        if (ids[index] < 1) continue;
        const collection::Status status = reader.each_word(ids[index], [&](const collection::ListedWord& w) {
            out->words.push_back({index, std::string(field_text(w.record.title, kNameSize)),
                                  std::string(collection::copy_text(w.record))});
            return true;
        });
        // One broken chain doesn't end the loop: later categories are still read, and the flag
        // only changes the final result.
        if (status != collection::Status::Ok) damaged = true;
    }
    return damaged ? ReadResult::Damaged : ReadResult::Ok;
}

}  // namespace pick
