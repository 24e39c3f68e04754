// Nothing counted: a build with the sanitizers keeps their allocator
// unwrapped.
#include "bench/heap_count.h"

int bench_heap_counted(void) { return 0; }

void bench_heap_start(void) {}

int64_t bench_heap_stop(void) { return 0; }
