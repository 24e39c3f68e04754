#include "pick/words.h"

#include <sys/stat.h>

#include <cerrno>

#include "catalogue/collection.h"

namespace pick {

ReadResult read_words(const char* path, Words* out) {
    *out = Words{};
    std::vector<collection::CategoryEntry> categories;
    collection::FileId file;
    collection::Status status = collection::list_categories(path, &categories, &file);
    if (status == collection::Status::CannotOpen) {
        struct stat st;
        return ::stat(path, &st) != 0 && errno == ENOENT ? ReadResult::Missing : ReadResult::CannotOpen;
    }
    bool damaged = status != collection::Status::Ok;
    std::vector<int32_t> nodes;
    for (const collection::CategoryEntry& category : categories) {
        const uint32_t index = static_cast<uint32_t>(out->categories.size());
        out->categories.push_back(category.name);
        // A stored id below 1 names no group of words.
        if (category.id < 1) continue;
        status = collection::list_word_nodes(path, category.id, &nodes, &file);
        if (status != collection::Status::Ok) damaged = true;
        for (size_t position = 0; position < nodes.size(); ++position) {
            WordRecord record;
            const collection::WordAt at{category.id, static_cast<int32_t>(position), nodes[position], file};
            if (collection::read_word(path, at, &record) != collection::Status::Ok) {
                damaged = true;
                break;
            }
            out->words.push_back({index, std::string(field_text(record.title, kNameSize)),
                                  std::string(collection::copy_text(record))});
        }
    }
    return damaged ? ReadResult::Damaged : ReadResult::Ok;
}

}  // namespace pick
