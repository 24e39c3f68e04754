// vek::Handle - the one owner of an open VEK file.
//
// A VekHandle must not be copied or moved while its file is open (its
// stream buffer lives inside it), so a Handle keeps it on the heap and moves
// only the pointer. Whatever path a caller leaves by, the destructor closes
// the file; a moved-from Handle is closed and may be opened again.
#ifndef PELUMO_STORE_HANDLE_H
#define PELUMO_STORE_HANDLE_H

#include <cstdint>
#include <memory>
#include <utility>

#include "store/vek.h"

namespace vek {

class Handle {
public:
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle_(std::move(other.handle_)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::move(other.handle_);
        }
        return *this;
    }
    ~Handle() { close(); }

    // vek_open and vek_create on a fresh VekHandle, closing whatever this
    // Handle held first. Their statuses; the Handle is closed after a
    // failure.
    int32_t open(const char* path, int32_t mode) {
        close();
        handle_ = std::make_unique<VekHandle>();
        const int32_t rc = vek_open(path, mode, handle_.get());
        if (rc != VEK_OK) handle_.reset();
        return rc;
    }
    int32_t create(const char* path) {
        close();
        handle_ = std::make_unique<VekHandle>();
        const int32_t rc = vek_create(path, handle_.get());
        if (rc != VEK_OK) handle_.reset();
        return rc;
    }

    // Closes the file (vek_close's status); VEK_OK when nothing was open.
    int32_t close() {
        if (!handle_) return VEK_OK;
        const int32_t rc = vek_close(handle_.get());
        handle_.reset();
        return rc;
    }

    bool is_open() const { return handle_ != nullptr && handle_->file != nullptr; }

    // The open VekHandle for the vek_ functions; null when closed. It stays
    // the Handle's: never pass it to vek_close.
    VekHandle* get() const { return handle_.get(); }
    VekHandle* operator->() const { return handle_.get(); }

private:
    std::unique_ptr<VekHandle> handle_;
};

}  // namespace vek

#endif
