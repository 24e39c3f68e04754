// Helpers shared by the commands of the main dialog.
#ifndef PELUMO_UI_COMMANDS_H
#define PELUMO_UI_COMMANDS_H

#include "store/vek.h"

// Opens the data file read-write, creating it when it is missing.
bool open_for_writing(VekHandle* handle);

#endif
