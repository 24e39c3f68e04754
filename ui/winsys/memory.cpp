// Movable memory blocks for clipboard data.
#include <new>
#include <vector>

#include "ui/winsys/winsys.h"

namespace winsys {

struct MemoryBlock {
    std::vector<char> bytes;
    int locks = 0;
};

// Returns null when either allocation fails, the block or its bytes, and leaves no half-made block
// behind; the new bytes are zero.
MemoryBlock* GlobalAlloc(size_t size) {
    auto* block = new (std::nothrow) MemoryBlock;
    if (block == nullptr) return nullptr;
    try {
        block->bytes.assign(size, 0);
    } catch (const std::bad_alloc&) {
        delete block;
        return nullptr;
    }
    return block;
}

// Locks are only counted: the pointer stays valid until GlobalFree, which does not look at the
// count.
char* GlobalLock(MemoryBlock* block) {
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

void GlobalUnlock(MemoryBlock* block) {
    if (block != nullptr && block->locks > 0) --block->locks;
}

size_t GlobalSize(const MemoryBlock* block) { return block == nullptr ? 0 : block->bytes.size(); }

void GlobalFree(MemoryBlock* block) { delete block; }

}  // namespace winsys
