#include "cli/snapshot.h"

namespace cli {
namespace {

class Handle {
public:
    ~Handle() { vek_close(&h); }
    VekHandle h{};
};

}  // namespace

ReadStatus read_snapshot(const std::string& path, bool words, Snapshot* out,
                         const std::function<int32_t(const Snapshot&)>& only) {
    out->categories.clear();
    Handle file;
    VekHandle* h = &file.h;
    if (vek_open(path.c_str(), VEK_MODE_READONLY, h) != VEK_OK) return ReadStatus::CannotOpen;
    int32_t rc = vek_find(h, kCategoryGroup);
    if (rc == VEK_ENOTFOUND) return ReadStatus::Ok;
    if (rc != VEK_OK) return ReadStatus::Damaged;
    for (int32_t position = 0;; ++position) {
        CategoryEntry c;
        c.position = position;
        c.node = h->current.offset;
        if (read_current_category(h, &c.record) != VEK_OK) return ReadStatus::Damaged;
        out->categories.push_back(c);
        rc = vek_next(h);
        if (rc == VEK_EEND) break;
        if (rc != VEK_OK) return ReadStatus::Damaged;
    }
    if (!words) return ReadStatus::Ok;
    const int32_t chosen = only ? only(*out) : -1;
    for (CategoryEntry& c : out->categories) {
        if (only && c.position != chosen) continue;
        // A stored id below 1 names no group of words.
        if (c.record.id < 1) continue;
        rc = vek_find(h, c.record.id);
        if (rc == VEK_ENOTFOUND) continue;
        if (rc != VEK_OK) return ReadStatus::Damaged;
        for (;;) {
            WordEntry w;
            w.node = h->current.offset;
            if (read_current_word(h, &w.record) != VEK_OK) return ReadStatus::Damaged;
            c.words.push_back(w);
            rc = vek_next(h);
            if (rc == VEK_EEND) break;
            if (rc != VEK_OK) return ReadStatus::Damaged;
        }
    }
    return ReadStatus::Ok;
}

}  // namespace cli
