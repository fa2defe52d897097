// The session document's texts, by their string numbers: one sorted table (checked by a test), so the
// document's messages read exactly as the program's string table has them.
#pragma once

#include "platform/Types.h"

namespace qrt::term {

struct DocumentString {
    UINT id;
    const char* text;
};

enum : UINT {
    IDS_CONNECTING_TO = 114,
    IDS_CONFIRM_GLOBAL_RULE = 118,
    IDS_UNEXPECTED_ERROR = 116,
    IDS_CONFIRM_CLOSE_CONNECTION = 129,
    IDS_DISCONNECT_FIRST = 130,
    IDS_ZZC_NOT_COMPATIBLE = 140,
    IDS_CONFIRM_TERMINATE = 169,
    IDS_UNTITLED = 174,
    IDS_LOGIN = 175,
    IDS_LOGIN_TO = 176,
    IDS_TERMINAL_SETTINGS_FILTER = 178,
    IDS_TERMINAL_SETTINGS_EXTENSION = 179,
    IDS_POPUP_MENU_FILTER = 233,
    IDS_POPUP_MENU_EXTENSION = 234,
    IDS_TOOLBAR_FILTER = 236,
    IDS_TOOLBAR_EXTENSION = 269,
    IDS_CONNECTION_PROPERTIES = 177,
    IDS_LOG_FILTER = 180,
    IDS_ERROR_LOADING_FILE = 183,
    IDS_TRANSPORT_ERROR = 188,
    IDS_CONNECTION_REFUSED = 190,
    IDS_CONNECTION_TIMED_OUT = 192,
    IDS_HOST_NOT_FOUND = 194,
    IDS_PROTOCOL_DLL_MISSING = 196,
    IDS_PROTOCOL_INIT_FAILED = 198,
    IDS_REGISTRY_READ_FAILED = 200,
    IDS_SCRIPT_FILTER = 208,
    IDS_SCRIPT_EXTENSION = 210,
    IDS_LOG_EXTENSION = 211,
    IDS_TERMINAL_SETTINGS_NOT_OPENED = 221,
    IDS_DEVICE_ERROR_NAMED = 223,
    IDS_DEVICE_ERROR = 224,
    IDS_X_SERVER_FAILED = 235,
    IDS_RULES_EDITOR_MISSING = 266,
    IDS_RULES_EDITOR_OPEN = 267,
    IDS_RULES_TEMP_FILE_FAILED = 268,
    IDS_NO_EMBEDDING_HERE = 270,
    IDS_EMBEDDED_OBJECTS_DAMAGED = 271,
    IDS_NO_TEXT_EDITOR = 273,
    IDS_KEYBOARD_LOCKED = 274,
    IDS_WAITING_FOR_RULES_EDITOR = 275,
    IDS_FAILED_TO_CREATE_OBJECT = 102,
    IDS_HSS_UNEXPECTED = 1484,
    IDS_BORDER_STYLE_FAILED = 1462,
    IDS_HSS_NOT_INSTALLED = 1463,
    IDS_HSS_NEEDS_SCRIPT = 1464,
    IDS_HSS_NOT_INVOKED = 1466,
    IDS_SSH_BAD_PACKET = 1550,
    IDS_SSH_CRYPT_ERROR = 1551,
    IDS_RULE_PAGE_EXISTS = 20161,
    IDS_HSS_MAX_CONNECTIONS = 25000,
    IDS_CONFIRM_RESET = 35078,
};

// The text of a string number; empty when the table has none.
CString DocumentText(UINT id);
// The message string of an error code that opening a connection left in the last-error slot; 0 for a
// code without one (a system error code).
UINT ConnectErrorString(DWORD code);
// The table, sorted by number.
const DocumentString* DocumentStrings(std::size_t* count);

} // namespace qrt::term
