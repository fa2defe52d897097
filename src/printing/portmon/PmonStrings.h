// The port monitor's own texts, by their string numbers.
#pragma once

#include "platform/Types.h"

enum : UINT {
    IDS_ACCESS_DENIED = 26,
    IDS_ADD_TITLE = 27,
    IDS_CONFIGURE_TITLE = 29,
    IDS_ADD_FAILED = 30,
    IDS_CONFIGURE_FAILED = 31,
    IDS_DELETE_QUESTION = 24,
    IDS_DELETE = 25,
    IDS_DELETE_FAILED = 32,
    IDS_DELETE_FAILED_TITLE = 33,
    IDS_PRINT_ERROR = 34,
    IDS_PRINT_ERROR_TITLE = 35,
    IDS_MONITOR_NAME_ZNL = 38,
    IDS_MONITOR_NAME_QRT = 39,
    IDS_MONITOR_NAME_OTHER = 40,
    IDS_APP_NAME_ZNL = 41,
    IDS_APP_NAME_QRT = 43,
};

// The text of a string number; empty for one the table lacks.
CString PmonString(UINT id);
