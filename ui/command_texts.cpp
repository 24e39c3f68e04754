/*
 * Binds each window command to its caption and failure messages, and maps a failure's cause to the
 * detail line that CPelumoDlg::Report and RefuseWithoutFile put under them.
 */
#include "ui/command_texts.h"

#include "ui/texts.h"

using namespace texts;

// Filled by position as caption, cannot_open, failed; all three are const char*, so swapped texts
// would still compile.
const CommandTexts kCategoryAddTexts{kCaptionCategoryAdd, kMsgCannotOpenOrCreate, kMsgCategoryAddFailed};
const CommandTexts kCategoryEditTexts{kCaptionCategoryEdit, kMsgCannotOpen, kMsgCategoryEditFailed};
const CommandTexts kCategoryDeleteTexts{kCaptionCategoryDelete, kMsgCannotOpen, kMsgCategoryDeleteFailed};
const CommandTexts kWordAddTexts{kCaptionWordAdd, kMsgCannotOpenOrCreate, kMsgWordAddFailed};
const CommandTexts kWordEditTexts{kCaptionWordEdit, kMsgCannotOpenOrCreate, kMsgWordEditFailed};
const CommandTexts kWordDeleteTexts{kCaptionWordDelete, kMsgCannotOpenShort, kMsgWordDeleteFailed};
const CommandTexts kCopyTexts{kCaptionClipboard, kMsgCannotOpenShort, kMsgCopyFailed};

const char* cause_text(collection::Cause cause) {
    using collection::Cause;
    switch (cause) {
        // RefuseWithoutFile appends the result to a string unchecked, so only None, which it
        // returns on beforehand, may give null among the causes from cause_at_path.
        case Cause::None: return nullptr;
        case Cause::LockHeld: return kCauseLockHeld;
        case Cause::DiskFull: return kCauseDiskFull;
        case Cause::NoPermission: return kCauseNoPermission;
        case Cause::ReadOnly: return kCauseReadOnly;
        case Cause::TooLarge: return kCauseTooLarge;
        case Cause::NotRegular: return kCauseNotRegular;
        case Cause::Missing: return kCauseMissing;
        case Cause::NotStore: return kCauseNotStore;
        case Cause::Damaged: return kCauseDamaged;
        case Cause::Io: return kCauseIo;
    }
    // Reached only by a value without a case above; Report then shows its message without a
    // detail.
    return nullptr;
}
