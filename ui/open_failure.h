// Why the data file could be neither opened nor made a store, told from
// what is at its path now: the detail of the alert that ends the program.
#ifndef PELUMO_UI_OPEN_FAILURE_H
#define PELUMO_UI_OPEN_FAILURE_H

#include <string>

#include "catalogue/collection.h"

// One of the kReason texts of ui/texts.h (Shift_JIS, static). `ensured` is
// what collection::ensure_store returned for `path`. Looks at the path
// without changing anything; never opens anything but a regular file.
const char* open_failure_reason(const char* path, collection::Status ensured);

// `path` made absolute against the current directory, in the file system's
// own spelling; `path` as it is when the current directory cannot be told.
std::string full_path(const char* path);

// Shows the application alert that the data file can be neither opened nor
// created, its detail naming the file's full path and the reason, then ends
// the process with exit code -1.
void exit_cannot_open_or_create(const char* path, collection::Status ensured);

#endif
