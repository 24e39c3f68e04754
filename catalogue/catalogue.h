// The catalogue: what PELUMO keeps in its VEK file.
//
// Group 0 holds one CategoryRecord per category, in the order the
// categories were added. Every category id (1 or more) is the key of the
// group that holds that category's words as WordRecords, in the order they
// were added. A category without words has no group.
//
// Text fields are Shift_JIS (code page 932) bytes, zero-terminated inside
// their field, the rest zero; every limit is in bytes.
#ifndef PELUMO_CATALOGUE_CATALOGUE_H
#define PELUMO_CATALOGUE_CATALOGUE_H

#include <cstdint>
#include <string_view>

// The store's handle (store/vek.h). Only the procedures below that work on
// an open handle name it; whoever calls them includes the store's header.
struct VekHandle;

// The data file, always in the process's current directory.
inline constexpr char kDataFileName[] = "pelumo.vek";

inline constexpr int32_t kCategoryGroup = 0;
inline constexpr int32_t kNameSize = 64;   // category name and word title fields
inline constexpr int32_t kBodySize = 128;  // word body field

// 68 bytes on disk: id (int32, little-endian), then the name field.
struct CategoryRecord {
    int32_t id;
    char name[kNameSize];
};
static_assert(sizeof(CategoryRecord) == 68, "CategoryRecord is 68 bytes on disk");
inline constexpr int32_t kCategoryRecordSize = 68;

// 192 bytes on disk: title field, then body field.
struct WordRecord {
    char title[kNameSize];
    char body[kBodySize];
};
static_assert(sizeof(WordRecord) == 192, "WordRecord is 192 bytes on disk");
inline constexpr int32_t kWordRecordSize = 192;

// Encodes a category record to its 68 disk bytes, and back. decode takes
// `length` stored bytes: a shorter record reads as if padded with zeros, a
// longer one is cut to 68 bytes.
void encode_category(const CategoryRecord& record, uint8_t out[kCategoryRecordSize]);
CategoryRecord decode_category(const void* data, int32_t length);
WordRecord decode_word(const void* data, int32_t length);

// The text of a field: its bytes up to the first zero, or the whole field
// when it holds no zero.
std::string_view field_text(const char* field, int32_t size);

// Copies `text` into a field of `size` bytes: at most size - 1 bytes, never
// ending inside a double-byte Shift_JIS character, then zeros to the end.
void set_field(char* field, int32_t size, std::string_view text);

// Reads the handle's current record as a category or a word (a buffer of
// exactly the stored length, released before returning). Passes on the
// store's status.
int32_t read_current_category(VekHandle* handle, CategoryRecord* out);
int32_t read_current_word(VekHandle* handle, WordRecord* out);

// Puts the cursor on record `index` (from 0) of group `key`. An index of 0
// or less stays on the first record.
// Returns VEK_OK, or the store's status: VEK_ENOTFOUND when the group does
// not exist, VEK_EEND when it holds `index` records or fewer.
int32_t seek_record(VekHandle* handle, int32_t key, int32_t index);

// Replaces the current record by `length` bytes from `data`, in the same
// place of its group (and of the head chain for a head). Afterwards the
// handle has no current record; after a failure the cursor stays on the old
// record, and the group shows either the old record or the new one, never
// both. Returns the store's status.
int32_t rewrite_current(VekHandle* handle, const void* data, int32_t length);

// The id of the category at combo position `index`, read from "pelumo.vek"
// (opened read-only, never created).
// Returns VEK_OK; VEK_EINVAL when the file cannot be opened, id is null or
// the stored id is below 1 (no word may be filed under group 0 or key -1);
// otherwise the status of the failing seek or read.
int32_t category_id_at(int32_t index, int32_t* id);
// The same on an open handle; the cursor is moved.
int32_t category_id_at(VekHandle* handle, int32_t index, int32_t* id);

// The id for a category about to be added: one more than the largest stored
// id, or 1 without categories.
// Returns VEK_OK; VEK_EINVAL when the file cannot be opened, id is null, the
// category group cannot be read, or the largest id is INT32_MAX (no id is
// left); the status of a failing record read or step (VEK_EIO), since an id
// taken from part of the group could already be in use.
int32_t next_category_id(int32_t* id);
// The same on an open handle; the cursor is moved.
int32_t next_category_id(VekHandle* handle, int32_t* id);

// Makes sure that no group of words has key `id`, which the caller is about
// to give a new category and which no category has now (next_category_id's
// rule: one more than the largest id in use). A category delete or an
// import cut off part-way can leave such a group behind, unseen: without
// this, the new category would inherit its words. The group is unlinked
// from the head chain with one link write.
// Returns VEK_OK (also when there is no such group); VEK_EINVAL for an id
// below 1; otherwise the store's status.
int32_t drop_orphan_group(VekHandle* handle, int32_t id);

#endif
