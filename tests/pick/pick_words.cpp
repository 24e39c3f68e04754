// pick_words FOLDER (CATEGORY TITLE BODY)...: writes a new pelumo.vek into
// FOLDER with the given words (UTF-8), in order; a category is added when
// its name first appears. Every text must be storable whole; otherwise, or
// when FOLDER already has a pelumo.vek, nothing more is written and the
// exit status is 1 (2 on wrong usage).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "text/cp932.h"

namespace {

bool stored(const char* text, cp932::Field field, size_t limit, std::string* out) {
    const cp932::Encoded e = cp932::encode(text, field, limit);
    if (!e.refused.empty() || e.cut) return false;
    *out = e.bytes;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: pick_words FOLDER (CATEGORY TITLE BODY)...\n");
        return 2;
    }
    const std::string path = (std::filesystem::path(argv[1]) / kDataFileName).string();
    if (std::filesystem::exists(path)) {
        std::fprintf(stderr, "pick_words: %s exists\n", path.c_str());
        return 1;
    }
    if (collection::ensure_store(path.c_str()) != collection::Status::Ok) return 1;
    std::map<std::string, collection::CategoryAt> categories;
    for (int i = 2; i + 2 < argc; i += 3) {
        std::string name, title, body;
        if (!stored(argv[i], cp932::Field::Line, kNameSize - 1, &name) ||
            !stored(argv[i + 1], cp932::Field::Line, kNameSize - 1, &title) ||
            !stored(argv[i + 2], cp932::Field::Body, kBodySize - 1, &body)) {
            std::fprintf(stderr, "pick_words: word %d cannot be stored whole\n", (i - 2) / 3 + 1);
            return 1;
        }
        auto found = categories.find(name);
        if (found == categories.end()) {
            int32_t id = 0;
            if (collection::add_category(path.c_str(), name, &id) != collection::Status::Ok) return 1;
            const int32_t position = static_cast<int32_t>(categories.size());
            found = categories.emplace(name, collection::CategoryAt{position, id}).first;
        }
        WordRecord word{};
        std::memcpy(word.title, title.data(), title.size());
        std::memcpy(word.body, body.data(), body.size());
        if (collection::add_word(path.c_str(), found->second, word) != collection::Status::Ok) {
            std::fprintf(stderr, "pick_words: cannot add word %d\n", (i - 2) / 3 + 1);
            return 1;
        }
    }
    return 0;
}
