// Dialog templates, strings and bitmaps of the utility library's tests (one table for the executable).
#pragma once

#include <string>

#include "platform/Types.h"

enum : int {
    IDD_HELP_TEST = 900,
    IDC_HELP_EDIT = 901,
    IDC_HELP_BUTTON = 902,
    IDC_HELP_CHECK = 903,
    IDD_HELP_PAGE = 910,
    IDC_PAGE_BUTTON = 911,
    IDD_HELP_FORM = 920,
    IDC_FORM_BUTTON = 921,
    IDD_ADVANCED_PAGE = 930,
    IDC_ADVANCED_TREE = 2549,
    IDS_SECTION = 35074,
    IDS_WRAP = 35073,
    IDS_NUMBERED = 35071,
    IDS_THIRD = 35072,
    IDR_CONTEXT_MENU = 950,
};

// Program strings that stand for a program's own string table.
enum : UINT {
    IDS_WIZARD_TITLE = 40001,    // "Wizard action"
    IDS_WIZARD_MESSAGE = 40002,  // "Opens the wizard's page"
    IDS_WIZARD_URL = 40003,      // "http://example.invalid/<P1>"
    IDS_WIZARD_SEQUENCE = 40004, // "\E[1~"
};

// Bitmap resources 300 and 301 take the bytes a test supplies at run time (pictures made by convert);
// the bytes stay the caller's and must outlive their use.
void SetBitmapResource(UINT id, const std::string& bytes);
