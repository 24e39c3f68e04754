// make_collection FOLDER BODY...: writes a new pelumo.vek into FOLDER with
// one category, 試験, holding one word per BODY (UTF-8), in order, titled
// 語1, 語2, ... Each body must be storable whole in a word's body field;
// otherwise nothing is written and the exit status is 1. Usage errors and an
// existing pelumo.vek give 2.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "text/cp932.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_collection FOLDER BODY...\n");
        return 2;
    }
    const std::string path = (std::filesystem::path(argv[1]) / kDataFileName).string();
    if (std::filesystem::exists(path)) {
        std::fprintf(stderr, "make_collection: %s exists\n", path.c_str());
        return 2;
    }
    int32_t id = 0;
    const cp932::Encoded name = cp932::encode("試験", cp932::Field::Line, kNameSize - 1);
    if (collection::add_category(path.c_str(), name.bytes, &id) != collection::Status::Ok) {
        std::fprintf(stderr, "make_collection: cannot add the category\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const cp932::Encoded title = cp932::encode("語" + std::to_string(i - 1), cp932::Field::Line, kNameSize - 1);
        const cp932::Encoded body = cp932::encode(argv[i], cp932::Field::Body, kBodySize - 1);
        if (!body.refused.empty() || body.cut) {
            std::fprintf(stderr, "make_collection: body %d cannot be stored whole\n", i - 1);
            return 1;
        }
        WordRecord word{};
        std::memcpy(word.title, title.bytes.data(), title.bytes.size());
        std::memcpy(word.body, body.bytes.data(), body.bytes.size());
        if (collection::add_word(path.c_str(), collection::CategoryAt{0, id}, word) != collection::Status::Ok) {
            std::fprintf(stderr, "make_collection: cannot add word %d\n", i - 1);
            return 1;
        }
    }
    return 0;
}
