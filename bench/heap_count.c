// Counts the heap by standing in front of glibc's allocator: the program
// defines malloc and its kin, so that every library of the process calls
// these, and they call glibc's own entry points (__libc_malloc, ...). While
// counting, each block's usable size is added when it is handed out and
// taken off when it is given back (a block from before the start too, so
// the total is the growth since the start); otherwise nothing is done.
#define _GNU_SOURCE
#include <errno.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include "bench/heap_count.h"

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

static atomic_int counting;
static _Atomic int64_t growth;
static _Atomic int64_t peak;

static void add(int64_t bytes) {
    const int64_t now = atomic_fetch_add(&growth, bytes) + bytes;
    int64_t seen = atomic_load(&peak);
    while (now > seen && !atomic_compare_exchange_weak(&peak, &seen, now)) {
    }
}

static void* counted(void* block) {
    if (block != NULL && atomic_load_explicit(&counting, memory_order_relaxed))
        add((int64_t)malloc_usable_size(block));
    return block;
}

void* malloc(size_t size) { return counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }

void free(void* block) {
    if (block != NULL && atomic_load_explicit(&counting, memory_order_relaxed))
        add(-(int64_t)malloc_usable_size(block));
    __libc_free(block);
}

void* realloc(void* block, size_t size) {
    if (!atomic_load_explicit(&counting, memory_order_relaxed)) return __libc_realloc(block, size);
    const int64_t before = block != NULL ? (int64_t)malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the block as it was; realloc(block, 0) frees it.
    if (moved == NULL && (size != 0 || block == NULL)) return NULL;
    add(-before);
    return counted(moved);
}

void* reallocarray(void* block, size_t count, size_t size) {
    size_t bytes;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc(block, bytes);
}

void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = memalign(alignment, size);
    if (block == NULL) return ENOMEM;
    *out = block;
    return 0;
}

void* valloc(size_t size) { return memalign((size_t)sysconf(_SC_PAGESIZE), size); }

void* pvalloc(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return memalign(page, (size + page - 1) / page * page);
}

int bench_heap_counted(void) { return 1; }

void bench_heap_start(void) {
    atomic_store(&growth, 0);
    atomic_store(&peak, 0);
    atomic_store(&counting, 1);
}

int64_t bench_heap_stop(void) {
    atomic_store(&counting, 0);
    return atomic_load(&peak);
}
