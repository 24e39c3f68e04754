#include "bench/floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace bench {
namespace {

struct Header {
    int32_t key, length, offset, group_prev, group_next, head_prev, head_next;
};

bool read_header(int fd, int32_t at, Header* out) {
    uint8_t bytes[VEK_NODE_SIZE];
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
    if (!find_group(fd, key, h, reads)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!step(fd, h, reads)) return false;
    return true;
}

class Fd {
public:
    explicit Fd(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {}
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

}  // namespace bench
