// Dialog numbers and controls of the Telephony layer's dialogs (lineTranslateDialog, lineConfigDialog in
// platform/Telephony.h), for automation.
#pragma once

enum : int {
    IDD_DIALING_PROPERTIES = 0x7A10,
    IDC_DIALING_LOCATION = 0x7A11,
    IDC_DIALING_COUNTRY = 0x7A12,
    IDC_DIALING_AREA_CODE = 0x7A13,
    IDC_DIALING_OUTSIDE = 0x7A14,
    IDC_DIALING_CARD = 0x7A15,
    IDC_DIALING_NUMBER = 0x7A16,
};
