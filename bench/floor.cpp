/*
 * Reads and extends a store file directly through pread and pwrite, and reports the cost mostly as
 * headers read. A lookup follows head_next from the anchor to the group with the wanted key, then
 * group_next inside that group; a node's record lies right behind its header. The free functions
 * open the file anew on each call and share no state. AddFloor keeps the group's node offsets and
 * the file's end between calls, so prepare must succeed before the first add.
 */
#include "bench/floor.h"
#include "store/vek.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

// Mirrors a node's header byte for byte, 7 x 4 + 8 = 36 bytes, because it is copied from and
// written to the file whole. Moving a field would misread the chains.
struct Header {
    int32_t key, length, offset, group_prev, group_next, head_prev, head_next;
    uint8_t reserved[8];
};
static_assert(sizeof(Header) == VEK_NODE_SIZE);

bool read_header(int fd, int32_t at, Header* out) {
    uint8_t bytes[VEK_NODE_SIZE];
    // A link of -1 fails the first test, and a header cut off by the file's end gives a short
    // read, so *out is filled only from a complete header.
    if (at < VEK_ANCHOR_OFFSET || pread(fd, bytes, sizeof bytes, at) != static_cast<ssize_t>(sizeof bytes))
        return false;
    std::memcpy(out, bytes, sizeof *out);  // the file is little-endian, like the host
    return true;
}

// Puts *h on the head of group `key`; counts the headers read.
bool find_group(int fd, int32_t key, Header* h, int* reads) {
    int32_t at = VEK_ANCHOR_OFFSET;
    for (;;) {
        if (!read_header(fd, at, h)) return false;
        ++*reads;
        if (h->key == key) return true;
        if ((at = h->head_next) == -1) return false;
    }
}

bool step(int fd, Header* h, int* reads) {
    if (h->group_next == -1 || !read_header(fd, h->group_next, h)) return false;
    ++*reads;
    return true;
}

// Walks to record n of group `key` on an open descriptor.
bool walk(int fd, int32_t key, int32_t n, Header* h, int* reads) {
    // Finding the head costs one header per group passed: record 2 of the third group takes 3 + 2
    // = 5 reads, and record 0 stops at the head.
    if (!find_group(fd, key, h, reads)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!step(fd, h, reads)) return false;
    return true;
}

// Closes the descriptor on every return path, which in AddFloor::add also gives up the flock.
class Fd {
public:
    explicit Fd(const char* path, int flags = O_RDONLY) : fd_(open(path, flags | O_CLOEXEC)) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

int floor_word(const char* path, int32_t key, int32_t n, WordRecord* out) {
    Fd fd(path);
    if (fd.get() < 0) return -1;
    Header h{};
    int reads = 0;
    if (!walk(fd.get(), key, n, &h, &reads)) return -1;
    if (pread(fd.get(), out, sizeof *out, h.offset + VEK_NODE_SIZE) != static_cast<ssize_t>(sizeof *out)) return -1;
    return reads;
}

int floor_category_id(const char* path, int32_t position, int32_t* id) {
    Fd fd(path);
    if (fd.get() < 0) return -1;
    Header h{};
    int reads = 0;
    if (!walk(fd.get(), kCategoryGroup, position, &h, &reads)) return -1;
    uint8_t record[kCategoryRecordSize];
    if (pread(fd.get(), record, sizeof record, h.offset + VEK_NODE_SIZE) != static_cast<ssize_t>(sizeof record))
        return -1;
    std::memcpy(id, record, sizeof *id);
    return reads;
}

int floor_draw_item(const char* path, int32_t position, int32_t n, WordRecord* out) {
    int32_t id = 0;
    const int first = floor_category_id(path, position, &id);
    if (first < 0) return -1;
    // The id just read is the key of the group that holds the category's words.
    const int second = floor_word(path, id, n, out);
    return second < 0 ? -1 : first + second;
}

int floor_count_words(const char* path, int32_t position) {
    int32_t id = 0;
    if (floor_category_id(path, position, &id) < 0) return -1;
    Fd fd(path);
    if (fd.get() < 0) return -1;
    Header h{};
    int reads = 0;
    if (!find_group(fd.get(), id, &h, &reads)) return -1;
    int words = 1;
    while (h.group_next != -1) {
        if (!step(fd.get(), &h, &reads)) return -1;
        ++words;
    }
    return words;
}

namespace {

// Every header of group `key` from its head on, one pread each.
// Returns the headers read, or -1.
int walk_group(int fd, int32_t key, std::vector<int32_t>* nodes, Header* last) {
    nodes->clear();
    int reads = 0;
    if (!find_group(fd, key, last, &reads)) return -1;
    nodes->push_back(last->offset);
    while (last->group_next != -1) {
        if (!step(fd, last, &reads)) return -1;
        nodes->push_back(last->offset);
    }
    return reads;
}

bool read_records(int fd, const int32_t* nodes, int count, WordRecord* out) {
    for (int i = 0; i < count; ++i)
        if (pread(fd, out, sizeof *out, nodes[i] + VEK_NODE_SIZE) != static_cast<ssize_t>(sizeof *out)) return false;
    return true;
}

}  // namespace

int floor_list_nodes(const char* path, int32_t key, std::vector<int32_t>* nodes) {
    Fd fd(path);
    Header h{};
    return fd.get() < 0 ? -1 : walk_group(fd.get(), key, nodes, &h);
}

int floor_read_nodes(const char* path, const int32_t* nodes, int count, WordRecord* out) {
    Fd fd(path);
    if (fd.get() < 0 || !read_records(fd.get(), nodes, count, out)) return -1;
    return count;
}

int floor_walk_items(const char* path, int32_t key, int32_t top, int32_t count, WordRecord* out) {
    Fd fd(path);
    if (fd.get() < 0) return -1;
    Header h{};
    int reads = 0;
    if (!walk(fd.get(), key, top, &h, &reads)) return -1;
    for (int32_t i = 0; i < count; ++i) {
        // The walk already stands on record `top`, so only later records need a step: top 10 and
        // count 3 in the first group read 1 + 10 + 2 = 13 headers. Each record overwrites the one
        // before in *out.
        if (i > 0 && !step(fd.get(), &h, &reads)) return -1;
        if (!read_records(fd.get(), &h.offset, 1, out)) return -1;
    }
    return reads;
}

bool AddFloor::prepare() {
    Fd fd(path_.c_str());
    Header tail{};
    struct stat st{};
    if (fd.get() < 0 || walk_group(fd.get(), key_, &nodes_, &tail) < 0 || fstat(fd.get(), &st) != 0) return false;
    // The first new node goes here. Later adds advance this value themselves without another
    // fstat, so nothing else may grow the file in between.
    end_ = st.st_size;
    return true;
}

int AddFloor::add(bool walk, const WordRecord& word, bool synced) {
    Fd fd(path_.c_str(), O_RDWR);
    if (fd.get() < 0 || flock(fd.get(), LOCK_EX) != 0) return -1;
    int reads = 0;
    Header tail{};
    if (walk) {
        if ((reads = walk_group(fd.get(), key_, &nodes_, &tail)) < 0) return -1;
    } else if (!read_header(fd.get(), nodes_.back(), &tail)) {
        return -1;
    }
    // The tail's header is read and rewritten whole, as the store does.
    struct {
        Header header;
        WordRecord record;
    } node{};
    static_assert(sizeof node == VEK_NODE_SIZE + kWordRecordSize);
    // The node points back to the old tail, and its head links are -1 because it is not a group's
    // head. Offsets are 32-bit, so end_ must stay below 2 GiB.
    node.header = {key_, kWordRecordSize, static_cast<int32_t>(end_), tail.offset, -1, -1, -1, {}};
    node.record = word;
    tail.group_next = static_cast<int32_t>(end_);
    // The node is written before the link to it, so a failure between the two leaves the old chain
    // as it was. end_ moves on only once every step has succeeded.
    if (pwrite(fd.get(), &node, sizeof node, end_) != static_cast<ssize_t>(sizeof node) ||
        (synced && fdatasync(fd.get()) != 0) ||
        pwrite(fd.get(), &tail, sizeof tail, tail.offset) != static_cast<ssize_t>(sizeof tail) ||
        (synced && fdatasync(fd.get()) != 0))
        return -1;
    nodes_.push_back(static_cast<int32_t>(end_));
    end_ += static_cast<int64_t>(sizeof node);
    // The page that ends with the new word.
    const int count = std::min(page_, static_cast<int>(nodes_.size()));
    WordRecord out{};
    // Takes the last `count` offsets: with 1,001 nodes and a page of 20, indexes 981 to 1,000. A
    // group shorter than the page is read whole.
    if (!read_records(fd.get(), nodes_.data() + nodes_.size() - count, count, &out)) return -1;
    return reads;
}

}  // namespace bench
