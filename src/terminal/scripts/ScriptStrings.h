// The script player's and learner's texts, by number: one sorted table (checked by a test).
#pragma once

#include <cstddef>

#include "platform/Types.h"

namespace qrt::term {

struct ScriptString {
    UINT id;
    const char* text;
};

enum : UINT {
    IDS_SCRIPT_FILES_FILTER = 208,
    IDS_SCRIPT_FILES_EXTENSION = 210,
    IDS_HSS_START_MISSING = 1465,
    IDS_HSS_ASSOCIATION_FAILED = 1468,
    IDS_HSS_START_NEEDED = 1469,
    IDS_TERMINAL_EMULATOR = 22347,
    // The player's and learner's own texts.
    IDS_SCRIPT_UNKNOWN_COMMAND = 40001,
    IDS_SCRIPT_NO_ENDWAITFOR = 40002,
    IDS_SCRIPT_NO_ENDMESSAGE = 40003,
    IDS_SCRIPT_CANNOT_OPEN = 40004,
    IDS_SCRIPT_PLEASE_WAIT = 40005,
    IDS_LEARN_HSS_QUESTION = 40006,
    IDS_LEARN_NO_FOLDER_NAME = 40007,
    IDS_LEARN_NO_FOLDER = 40008,
    IDS_LEARN_COPY_FAILED = 40009,
};

// The text of a number; empty when the table has none.
CString ScriptMessage(UINT id);
const ScriptString* ScriptStrings(std::size_t* count);

} // namespace qrt::term
