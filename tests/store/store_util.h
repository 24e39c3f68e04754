// Reading functions shared by the store tests.
#ifndef PELUMO_TESTS_STORE_STORE_UTIL_H
#define PELUMO_TESTS_STORE_STORE_UTIL_H

#include <string>
#include <vector>

#include "store/vek.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

namespace store_test {

using testing_support::Bytes;

// n bytes of value c.
inline Bytes fill(uint8_t c, size_t n) { return Bytes(n, c); }

// The records of group `key` in chain order, read through the public
// interface; an empty list when the group is absent. A failing step other
// than the end of the group is reported in *status.
inline std::vector<Bytes> read_group(VekHandle* h, int32_t key, int32_t* status = nullptr) {
    std::vector<Bytes> records;
    int32_t rc = vek_find(h, key);
    if (status) *status = rc == VEK_ENOTFOUND ? VEK_OK : rc;
    if (rc != VEK_OK) return records;
    for (int guard = 0; guard < 100000; ++guard) {
        const int32_t n = vek_length(h);
        Bytes data(static_cast<size_t>(n));  // exactly n: an overrun shows under ASan
        uint8_t none = 0;                    // an empty vector has no buffer
        rc = vek_read(h, n, n > 0 ? data.data() : &none);
        if (rc != VEK_OK) {
            if (status) *status = rc;
            return records;
        }
        records.push_back(data);
        rc = vek_next(h);
        if (rc != VEK_OK) {
            if (status) *status = rc == VEK_EEND ? VEK_OK : rc;
            return records;
        }
    }
    if (status) *status = 1;  // not ended: a loop
    return records;
}

// Opens `path` read-only and reads group `key`.
inline std::vector<Bytes> group_on_disk(const std::string& path, int32_t key) {
    VekHandle h{};
    if (vek_open(path.c_str(), VEK_MODE_READONLY, &h) != VEK_OK) return {};
    auto records = read_group(&h, key);
    vek_close(&h);
    return records;
}

// The keys of the head chain, read from raw bytes (at most 1000 heads).
inline std::vector<int32_t> head_keys(const Bytes& file) {
    using namespace testing_support;
    std::vector<int32_t> keys;
    int32_t at = get32(file, kAnchor + kHeadNext);
    while (at != -1 && keys.size() < 1000) {
        keys.push_back(get32(file, static_cast<size_t>(at) + kKey));
        at = get32(file, static_cast<size_t>(at) + kHeadNext);
    }
    return keys;
}

}  // namespace store_test

#endif
