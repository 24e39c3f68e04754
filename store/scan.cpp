// Whole-group walks: node by node along the links, or, for a long group,
// through the links noted in one pass over the file.
#include <unistd.h>

#include <algorithm>
#include <bit>

#include "store/vek_internal.h"

using namespace vek::internal;

namespace {

// The most a pass reads at once, and so the most of the file it holds.
constexpr int64_t kPassRead = 256 * 1024;

// The bytes of [from, end) of the file, a window at a time.
class Pass {
public:
    Pass(int fd, int64_t end) : fd_(fd), end_(end), bytes_(static_cast<size_t>(kPassRead)) {}

    // Points *out at `n` bytes at `at` (n at most a window); false when the
    // file ends before them or a read fails (failed() tells which).
    bool bytes(int64_t at, int64_t n, const uint8_t** out) {
        if (at + n > end_) return false;
        if (at < base_ || at + n > base_ + have_) {
            const int64_t want = std::min(kPassRead, end_ - at);
            if (!pread_all(fd_, bytes_.data(), want, at)) {
                failed_ = true;
                return false;
            }
            base_ = at;
            have_ = want;
        }
        *out = bytes_.data() + (at - base_);
        return true;
    }
    bool failed() const { return failed_; }

private:
    int fd_;
    int64_t end_;
    std::vector<uint8_t> bytes_;
    int64_t base_ = 0;
    int64_t have_ = 0;
    bool failed_ = false;
};

}  // namespace

namespace vek {

void Notes::clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
    buckets_.clear();
    buckets_.shrink_to_fit();
}

void Notes::drop_last() {
    blocks_.back().pop_back();
    if (blocks_.back().empty()) blocks_.pop_back();
    --count_;
}

void Notes::add(const Note& note) {
    if (count_ % kBlock == 0) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlock);
    }
    blocks_.back().push_back(note);
    ++count_;
}

int32_t Notes::take(VekHandle* handle, int32_t key) {
    clear();
    if (!is_open(handle)) return VEK_EINVAL;
    // A writer's stream may still hold what it wrote.
    if (handle->mode != VEK_MODE_READONLY && flush(handle) != VEK_OK) return VEK_EIO;
    const int64_t end = handle->size;
    Pass pass(::fileno(handle->file), end);
    int64_t at = VEK_ANCHOR_OFFSET;
    // The last header taken (-1: none yet), where its node ends and whether
    // it was noted; whether the pass is searching for a header.
    int64_t last = -1;
    int64_t last_end = VEK_ANCHOR_OFFSET;
    bool last_noted = false;
    bool searching = false;
    const uint8_t* p = nullptr;
    while (pass.bytes(at, VEK_NODE_SIZE, &p)) {
        const VekNode node = decode_node(p);
        if (node.offset == at && node.length >= 0 && at + VEK_NODE_SIZE + node.length <= end) {
            // Found by a search inside the last header's bytes: two nodes
            // cannot overlap, so one of them is no node, and the last one
            // is forgotten (a node without a note is read where it lies).
            if (searching && at < last_end && last_noted) drop_last();
            searching = false;
            last_noted = node.key == key || (key == kEveryGroup && node.key != -1);
            if (last_noted) add({node.offset, node.group_next});
            last = at;
            last_end = at + VEK_NODE_SIZE + node.length;
            at = last_end;
            continue;
        }
        if (!searching) {
            // No header where the last one ends: the bytes from just after
            // the last header's start on are searched for the next header
            // that names its own offset (a header cut short by a failed
            // append may hide the start of the next node in its own bytes).
            // Each search starts past the header the one before found, so
            // the pass always moves on.
            searching = true;
            at = std::max(last + 1, int64_t{VEK_ANCHOR_OFFSET});
            continue;
        }
        ++at;
    }
    if (pass.failed()) {
        clear();
        return VEK_EIO;
    }
    // Two headers that both name themselves lie a header apart at least, so
    // each note has a bucket of its own.
    const size_t words = static_cast<size_t>(end / VEK_NODE_SIZE / 64) + 1;
    buckets_.assign(words, {0, 0});
    for (size_t i = 0; i < count_; ++i) {
        const auto bucket = static_cast<size_t>(note(i).offset / VEK_NODE_SIZE);
        buckets_[bucket / 64].bits |= uint64_t{1} << (bucket % 64);
    }
    uint32_t before = 0;
    for (Buckets& w : buckets_) {
        w.before = before;
        before += static_cast<uint32_t>(std::popcount(w.bits));
    }
    return VEK_OK;
}

namespace {

// The set bits of `bits`, by the processor's own instruction where it has
// one (chosen once, when the program is loaded).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("popcnt", "default")))
#endif
size_t bits_set(uint64_t bits) {
    return static_cast<size_t>(std::popcount(bits));
}

}  // namespace

const Notes::Note* Notes::at(int32_t offset, size_t* hint) const {
    if (offset < 0 || count_ == 0) return nullptr;
    if (hint != nullptr && *hint + 1 < count_ && note(*hint + 1).offset == offset) return &note(++*hint);
    const auto bucket = static_cast<size_t>(offset / VEK_NODE_SIZE);
    const size_t w = bucket / 64;
    if (w >= buckets_.size()) return nullptr;
    const uint64_t bit = uint64_t{1} << (bucket % 64);
    const Buckets& word = buckets_[w];
    if ((word.bits & bit) == 0) return nullptr;
    const size_t index = word.before + bits_set(word.bits & (bit - 1));
    const Note& found = note(index);
    if (found.offset != offset) return nullptr;
    if (hint != nullptr) *hint = index;
    return &found;
}

int32_t walk_group(VekHandle* handle, int32_t key, const std::function<bool(int32_t node)>& visit, const Walk& how) {
    if (!is_open(handle) || key == -1) return VEK_EINVAL;
    VekNode node;
    int32_t rc;
    if (how.head == -1) {
        if ((rc = find_head(handle, key, &node)) != VEK_OK) return rc;
    } else {
        if ((rc = read_node(handle, how.head, &node, Via::direct)) != VEK_OK) return rc;
        if (node.key != key || !is_head(node)) return VEK_EIO;
    }
    // Past this many steps a pass over the file costs less than the reads
    // still to come would (a pass reads a page in about the time a step
    // takes; half of that, so that a walk never costs much more than the
    // cheaper of the two ways).
    const int64_t link_steps = handle->size / kPageSize / 2;
    Notes own;
    bool tried = false;
    size_t hint = 0;
    const Notes* notes = how.cursor ? nullptr : how.notes;
    for (int64_t steps = 0;; ++steps) {
        if (how.cursor) {
            handle->current = node;
            handle->has_current = true;
            handle->steps = steps;
        }
        if (!visit(node.offset)) return VEK_OK;
        if (node.group_next == -1) return VEK_OK;
        // No group holds more nodes than the file: a longer walk is a loop.
        if (steps >= max_steps(handle)) return VEK_EIO;
        if (notes == nullptr && !how.cursor && !tried && steps >= link_steps) {
            // A pass that fails leaves the walk to go on link by link.
            tried = true;
            if (own.take(handle, key) == VEK_OK) notes = &own;
        }
        const Notes::Note* note = notes == nullptr ? nullptr : notes->at(node.group_next, &hint);
        if (note != nullptr) {
            node.offset = note->offset;
            node.group_next = note->group_next;
            continue;
        }
        if ((rc = read_node(handle, node.group_next, &node, Via::direct)) != VEK_OK) return rc;
    }
}

int32_t group_heads(VekHandle* handle, std::vector<GroupHead>* out) {
    if (!is_open(handle) || out == nullptr) return VEK_EINVAL;
    out->clear();
    VekNode last;
    const int32_t rc = walk_heads(
        handle,
        [out](const VekNode& head) {
            // The anchor is no group's head, unless damage gave it a key:
            // then vek_find finds it first, and so must a walk from these.
            if (head.offset != VEK_ANCHOR_OFFSET || head.key != -1) out->push_back({head.key, head.offset});
            return false;
        },
        &last);
    return rc == VEK_ENOTFOUND ? VEK_OK : rc;
}

}  // namespace vek
