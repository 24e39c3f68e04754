/*
 * Converts between the store's raw records and the fixed-size category and word structs, and works
 * out category ids from the records of the category group. Reads go through one helper that pads
 * or cuts a record to the struct's size, so a short or long record still fills a whole struct. The
 * handle's cursor is the shared state: a find or seek places it, and reading or rewriting then
 * acts on the record it stands on. The overloads without a handle open the data file read-only and
 * pass on to those with one.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "store/handle.h"
#include "text/sjis.h"

namespace {

// `out` is written only once the read has succeeded, so a failed call leaves the caller's record
// as it was.
int32_t read_current(VekHandle* handle, void* out, int32_t out_size) {
    const int32_t length = vek_length(handle);
    if (length < 0) return VEK_ENOCURRENT;
    std::vector<uint8_t> buffer(static_cast<size_t>(length));
    // A zero-length record has no bytes to read but is still a record.
    const int32_t rc = length == 0 ? VEK_OK : vek_read(handle, length, buffer.data());
    if (rc != VEK_OK) return rc;
    std::memset(out, 0, static_cast<size_t>(out_size));
    // memcpy must not see the null data() of an empty buffer, even for 0 bytes.
    if (length > 0) std::memcpy(out, buffer.data(), static_cast<size_t>(std::min(length, out_size)));
    return VEK_OK;
}

}  // namespace

void encode_category(const CategoryRecord& record, uint8_t out[kCategoryRecordSize]) {
    const auto id = static_cast<uint32_t>(record.id);
    // Shifting the unsigned value fixes the byte order whatever the host's: id 258 becomes 2, 1,
    // 0, 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(id >> (8 * i));
    std::memcpy(out + 4, record.name, kNameSize);
}

CategoryRecord decode_category(const void* data, int32_t length) {
    uint8_t bytes[kCategoryRecordSize] = {};
    if (length > 0) std::memcpy(bytes, data, static_cast<size_t>(std::clamp(length, 0, kCategoryRecordSize)));
    CategoryRecord record;
    uint32_t id = 0;
    for (int i = 0; i < 4; ++i) id |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    record.id = static_cast<int32_t>(id);
    std::memcpy(record.name, bytes + 4, kNameSize);
    return record;
}

WordRecord decode_word(const void* data, int32_t length) {
    WordRecord record;
    std::memset(&record, 0, sizeof record);
    if (length > 0) std::memcpy(&record, data, static_cast<size_t>(std::clamp(length, 0, kWordRecordSize)));
    return record;
}

std::string_view field_text(const char* field, int32_t size) {
    const void* zero = std::memchr(field, 0, static_cast<size_t>(size));
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : static_cast<size_t>(size);
    // The view points into `field` itself, so it must not outlive the record.
    return {field, n};
}

void set_field(char* field, int32_t size, std::string_view text) {
    // One byte is kept for the closing zero, so a 64-byte field takes at most 63 bytes of text;
    // `size` must be at least 1.
    const size_t n = sjis::fit(text, static_cast<size_t>(size - 1));
    // The field is cleared before the copy, so `text` must not point into it.
    std::memset(field, 0, static_cast<size_t>(size));
    if (n > 0) std::memcpy(field, text.data(), n);
}

int32_t read_current_category(VekHandle* handle, CategoryRecord* out) {
    uint8_t bytes[kCategoryRecordSize];
    const int32_t rc = read_current(handle, bytes, kCategoryRecordSize);
    if (rc == VEK_OK) *out = decode_category(bytes, kCategoryRecordSize);
    return rc;
}

int32_t read_current_word(VekHandle* handle, WordRecord* out) {
    return read_current(handle, out, kWordRecordSize);
}

int32_t seek_record(VekHandle* handle, int32_t key, int32_t index) {
    int32_t rc = vek_find(handle, key);
    if (rc != VEK_OK) return rc;
    // The find already stands on record 0, so index 2 takes two steps.
    for (int32_t i = 0; i < index; ++i) {
        if ((rc = vek_next(handle)) != VEK_OK) return rc;
    }
    return VEK_OK;
}

int32_t rewrite_current(VekHandle* handle, const void* data, int32_t length) {
    // One store operation rather than insert-before and delete, so that a
    // failure in between cannot leave the old and the new record side by
    // side in the group.
    return vek::replace_current(handle, length, data);
}

int32_t category_id_at(VekHandle* handle, int32_t index, int32_t* id) {
    if (id == nullptr) return VEK_EINVAL;
    int32_t rc = seek_record(handle, kCategoryGroup, index);
    if (rc != VEK_OK) return rc;
    CategoryRecord record;
    if ((rc = read_current_category(handle, &record)) != VEK_OK) return rc;
    if (record.id < 1) return VEK_EINVAL;
    *id = record.id;
    return VEK_OK;
}

int32_t category_id_at(int32_t index, int32_t* id) {
    if (id == nullptr) return VEK_EINVAL;
    vek::Handle handle;
    if (handle.open(kDataFileName, VEK_MODE_READONLY) != VEK_OK) return VEK_EINVAL;
    return category_id_at(handle.get(), index, id);
}

int32_t next_category_id(VekHandle* handle, int32_t* id) {
    if (id == nullptr) return VEK_EINVAL;
    int32_t rc = vek_find(handle, kCategoryGroup);
    if (rc == VEK_ENOTFOUND) {
        *id = 1;
        return VEK_OK;
    }
    if (rc != VEK_OK) return VEK_EINVAL;
    int32_t largest = 0;
    do {
        CategoryRecord record;
        if ((rc = read_current_category(handle, &record)) != VEK_OK) return rc;
        // Gaps are not filled: ids 1, 5 and 3 give 6. Starting from 0 means stored ids below 1
        // have no influence.
        largest = std::max(largest, record.id);
    } while ((rc = vek_next(handle)) == VEK_OK);
    // Only the group's end ends the walk: an id taken from part of the
    // group could already belong to a category further on.
    if (rc != VEK_EEND) return rc;
    // Tested before the addition, because signed overflow is undefined.
    if (largest == INT32_MAX) return VEK_EINVAL;
    *id = largest + 1;
    return VEK_OK;
}

int32_t next_category_id(int32_t* id) {
    if (id == nullptr) return VEK_EINVAL;
    vek::Handle handle;
    if (handle.open(kDataFileName, VEK_MODE_READONLY) != VEK_OK) return VEK_EINVAL;
    return next_category_id(handle.get(), id);
}

int32_t drop_orphan_group(VekHandle* handle, int32_t id) {
    // Keeps group 0, the category list itself, from being unlinked.
    if (id < 1) return VEK_EINVAL;
    const int32_t rc = vek::unlink_group(handle, id);
    return rc == VEK_ENOTFOUND ? VEK_OK : rc;
}
