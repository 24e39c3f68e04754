#include "ui/open_failure.h"

#include <filesystem>

#include "ui/texts.h"
#include "ui/winsys/winsys.h"

const char* open_failure_reason(const char* path, collection::Status ensured) {
    if (ensured == collection::Status::Busy) return texts::kReasonBusy;
    switch (collection::look_at_path(path)) {
        // Nothing there, and nothing could be made there.
        case collection::PathLook::Missing: return texts::kReasonCannotCreate;
        case collection::PathLook::DanglingLink: return texts::kReasonDanglingLink;
        case collection::PathLook::Directory: return texts::kReasonDirectory;
        case collection::PathLook::NotRegular: return texts::kReasonNotDataFile;
        case collection::PathLook::Unopenable: return texts::kReasonCannotAccess;
        case collection::PathLook::ReadFailed: return texts::kReasonReadFailed;
        // An empty file becomes the store unless it cannot be written.
        case collection::PathLook::Empty: return texts::kReasonCannotAccess;
        case collection::PathLook::NotStore: return texts::kReasonNotDataFile;
        case collection::PathLook::ShortHeader: return texts::kReasonDamaged;
        // A whole header, and still the store could not be opened.
        case collection::PathLook::WholeHeader: return texts::kReasonReadFailed;
    }
    return texts::kReasonReadFailed;
}

std::string full_path(const char* path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? std::string(path) : full.lexically_normal().string();
}

void exit_cannot_open_or_create(const char* path, collection::Status ensured) {
    // The message stays the one it always was; the detail says which file
    // and why.
    winsys::system().AppAlert(texts::kMsgCannotOpenOrCreate, full_path(path), open_failure_reason(path, ensured));
    winsys::system().ExitProcess(-1);
}
