// edit_collection FOLDER add-word CATEGORY TITLE BODY
// edit_collection FOLDER delete-word CATEGORY WORD
//
// Changes FOLDER/pelumo.vek as another program would, through the
// collection's own procedures: appends a word to the category at combo
// position CATEGORY, or deletes the word at list position WORD of it.
// Texts are taken as the bytes given. Exits 0 when done, 1 when the change
// fails, 2 on wrong usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"

int main(int argc, char** argv) {
    const bool add = argc == 6 && std::strcmp(argv[2], "add-word") == 0;
    const bool remove = argc == 5 && std::strcmp(argv[2], "delete-word") == 0;
    if (!add && !remove) {
        std::fprintf(stderr,
                     "usage: edit_collection FOLDER add-word CATEGORY TITLE BODY\n"
                     "       edit_collection FOLDER delete-word CATEGORY WORD\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "edit_collection: %s is no folder\n", argv[1]);
        return 2;
    }
    const int32_t category = std::atoi(argv[3]);
    collection::Status status;
    if (add) {
        WordRecord word{};
        set_field(word.title, kNameSize, argv[4]);
        set_field(word.body, kBodySize, argv[5]);
        status = collection::add_word(kDataFileName, {category, collection::kAnyId}, word);
    } else {
        int32_t id = 0;
        status = collection::category_id_at(kDataFileName, category, &id);
        if (status == collection::Status::Ok)
            status = collection::delete_word(kDataFileName, {id, std::atoi(argv[4]), collection::kAnyNode});
    }
    if (status != collection::Status::Ok) {
        std::fprintf(stderr, "edit_collection: the change failed\n");
        return 1;
    }
    return 0;
}
