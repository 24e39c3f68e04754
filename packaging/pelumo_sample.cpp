// pelumo_sample [FOLDER]: writes a small collection of Japanese categories
// and words into a new pelumo.vek in FOLDER (default: the current folder),
// as the program itself would store them. An existing pelumo.vek is never
// replaced.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "catalogue/catalogue.h"
#include "packaging/sample_texts.h"
#include "store/vek.h"

namespace {

// Stops at the first insert that fails and returns its status, leaving the records already
// inserted in place; the handle stays open for the caller to close.
int32_t store_collection(VekHandle* handle) {
    int32_t id = 0;
    for (const sample::Category& category : sample::kCategories) {
        CategoryRecord record{};
        // Ids count up from 1 in table order, so the third category gets id 3. The same number is
        // the key of the group that takes its words below.
        record.id = ++id;
        set_field(record.name, kNameSize, category.name);
        uint8_t bytes[kCategoryRecordSize];
        encode_category(record, bytes);
        if (int32_t rc = vek_insert(handle, kCategoryGroup, kCategoryRecordSize, bytes); rc != VEK_OK) return rc;

        for (int i = 0; i < category.count; ++i) {
            WordRecord word{};
            set_field(word.title, kNameSize, category.words[i].title);
            set_field(word.body, kBodySize, category.words[i].body);
            // Unlike the category, which is encoded into a byte array first, the word is passed as
            // it lies in memory, so the layout of WordRecord must match the stored record.
            if (int32_t rc = vek_insert(handle, record.id, kWordRecordSize, &word); rc != VEK_OK) return rc;
        }
    }
    return VEK_OK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: pelumo_sample [FOLDER]\n");
        return 2;
    }
    if (argc == 2) {
        std::error_code error;
        // kDataFileName is opened relative to the current folder, so this must come before
        // vek_create. The error_code overload reports a bad folder without throwing.
        std::filesystem::current_path(argv[1], error);
        if (error) {
            std::fprintf(stderr, "pelumo_sample: cannot enter %s: %s\n", argv[1], error.message().c_str());
            return 1;
        }
    }

    VekHandle handle{};
    if (vek_create(kDataFileName, &handle) != VEK_OK) {
        std::fprintf(stderr, "pelumo_sample: cannot create %s (it may exist already)\n", kDataFileName);
        return 1;
    }
    const int32_t rc = store_collection(&handle);
    // Closes even after a failed insert; a failed close alone also makes the run fail.
    const int32_t closed = vek_close(&handle);
    if (rc != VEK_OK || closed != 0) {
        std::fprintf(stderr, "pelumo_sample: writing %s failed (status %d)\n", kDataFileName, static_cast<int>(rc));
        return 1;
    }
    return 0;
}
