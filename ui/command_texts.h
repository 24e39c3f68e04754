// What the window's commands say when they cannot do their work: one table
// per command, and the detail that names the cause. CPelumoDlg::Report
// shows them.
#ifndef PELUMO_UI_COMMAND_TEXTS_H
#define PELUMO_UI_COMMAND_TEXTS_H

#include "catalogue/collection.h"

// The texts of one command (Shift_JIS, static).
struct CommandTexts {
    const char* caption;      // of the boxes the command owns
    const char* cannot_open;  // the box's main text when the file cannot be opened
    const char* failed;       // the alert's main text when reading or changing fails
};

extern const CommandTexts kCategoryAddTexts;
extern const CommandTexts kCategoryEditTexts;
extern const CommandTexts kCategoryDeleteTexts;
extern const CommandTexts kWordAddTexts;
extern const CommandTexts kWordEditTexts;
extern const CommandTexts kWordDeleteTexts;
extern const CommandTexts kCopyTexts;

// The detail that says why (one of the kCause texts of ui/texts.h), or
// null for a failure of no known cause.
const char* cause_text(collection::Cause cause);

#endif
