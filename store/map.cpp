// Read-only maps of a store file and copies out of them that survive the
// file being cut by another program while it is mapped.
//
// A page of a shared file mapping that lies past the file's current end
// raises SIGBUS when it is touched. Every copy out of a map therefore runs
// under a guard: a per-thread jump target that the SIGBUS handler returns
// to, so that the copy reports failure instead of the signal ending the
// process. The handler is installed once, on the first map, and hands every
// signal that does not come from a guarded copy to the disposition that was
// in place before it.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "store/vek_internal.h"

namespace vek::internal {
namespace {

thread_local sigjmp_buf* t_guard = nullptr;
struct sigaction previous_action;

void on_bus_error(int sig, siginfo_t* info, void* context) {
    if (sigjmp_buf* jump = t_guard) {
        t_guard = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not a guarded copy: whatever handled SIGBUS before decides.
    if ((previous_action.sa_flags & SA_SIGINFO) != 0) {
        previous_action.sa_sigaction(sig, info, context);
        return;
    }
    if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
        previous_action.sa_handler(sig);
        return;
    }
    // The default action: put it back; the faulting access runs again and
    // meets it.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

void install_handler() {
    struct sigaction action{};
    action.sa_sigaction = on_bus_error;
    // SA_NODEFER: the handler leaves by a jump that does not restore the
    // signal mask, so SIGBUS must not be blocked while it runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previous_action);
}

std::once_flag handler_installed;

}  // namespace

const uint8_t* map_file(int fd, int64_t size) {
    if (fd < 0 || size <= 0) return nullptr;
    std::call_once(handler_installed, install_handler);
    void* map = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    return map == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(map);
}

void unmap_file(const uint8_t* map, int64_t size) {
    if (map != nullptr) munmap(const_cast<uint8_t*>(map), static_cast<size_t>(size));
}

const uint8_t* remap_file(const uint8_t* map, int64_t old_size, int64_t new_size) {
    if (map == nullptr) return nullptr;
    void* wider = mremap(const_cast<uint8_t*>(map), static_cast<size_t>(old_size), static_cast<size_t>(new_size),
                         MREMAP_MAYMOVE);
    if (wider != MAP_FAILED) return static_cast<const uint8_t*>(wider);
    unmap_file(map, old_size);
    return nullptr;
}

bool copy_mapped(void* out, const uint8_t* from, size_t n) {
    sigjmp_buf jump;
    // No signal mask is saved: the handler runs with SA_NODEFER, so there is
    // nothing to restore, and saving it would cost a system call per copy.
    if (sigsetjmp(jump, 0) != 0) return false;
    t_guard = &jump;
    // Keep the compiler from moving the copy out of the guarded stretch.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(out, from, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = nullptr;
    return true;
}

}  // namespace vek::internal
