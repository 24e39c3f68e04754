// How far the heap grows over a stretch of work: while counting, every
// allocation and release of the process (its libraries' too) moves a
// running total, whose highest point is kept. heap_count.c does it by
// standing in front of the C library's allocator; a build with the
// sanitizers, whose own allocator must not be wrapped, links
// heap_count_off.c instead, which counts nothing.
#ifndef PELUMO_BENCH_HEAP_COUNT_H
#define PELUMO_BENCH_HEAP_COUNT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Whether the heap is counted at all in this build.
int bench_heap_counted(void);
// Starts counting from zero.
void bench_heap_start(void);
// Stops counting. Returns the most bytes (as the allocator's usable sizes)
// held at once above what was held at the start.
int64_t bench_heap_stop(void);

#ifdef __cplusplus
}
#endif

#endif
