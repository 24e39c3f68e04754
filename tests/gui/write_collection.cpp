// write_collection FOLDER CATEGORY (TITLE BODY | --empty-record)...
//
// Writes a new pelumo.vek in FOLDER holding one category named CATEGORY
// with the given words in order, through the collection's own procedures.
// --empty-record stores a word record of no bytes in that place instead,
// as a damaged or foreign writer leaves one; the store's own insert writes
// it. Texts are taken as the bytes given (Shift_JIS). Exits 0 when the
// file is written, 1 when anything fails, 2 on wrong usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "store/vek.h"

namespace {

bool append_empty_record(int32_t category_id) {
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, &handle) != VEK_OK) return false;
    const char none = 0;
    const int32_t rc = vek_insert(&handle, category_id, 0, &none);
    return vek_close(&handle) == 0 && rc == VEK_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: write_collection FOLDER CATEGORY (TITLE BODY | --empty-record)...\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error || std::filesystem::exists(kDataFileName)) {
        std::fprintf(stderr, "write_collection: %s is no folder or holds %s already\n", argv[1], kDataFileName);
        return 1;
    }
    int32_t id = 0;
    if (collection::add_category(kDataFileName, argv[2], &id) != collection::Status::Ok) {
        std::fprintf(stderr, "write_collection: cannot add the category\n");
        return 1;
    }
    const collection::CategoryAt at{0, id};
    for (int i = 3; i < argc;) {
        if (std::strcmp(argv[i], "--empty-record") == 0) {
            if (!append_empty_record(id)) {
                std::fprintf(stderr, "write_collection: cannot add the empty record\n");
                return 1;
            }
            ++i;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "write_collection: a title without a body\n");
            return 2;
        }
        WordRecord word{};
        set_field(word.title, kNameSize, argv[i]);
        set_field(word.body, kBodySize, argv[i + 1]);
        if (collection::add_word(kDataFileName, at, word) != collection::Status::Ok) {
            std::fprintf(stderr, "write_collection: cannot add word %d\n", (i - 3) / 2);
            return 1;
        }
        i += 2;
    }
    return 0;
}
