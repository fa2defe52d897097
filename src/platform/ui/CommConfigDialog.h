// The system's settings dialog of a serial port: speed, data bits, parity, stop bits and flow control of
// a port's communications configuration, the stand-in for the port's property page of the system.
#pragma once

#include "platform/CommPorts.h"
#include "platform/ui/WindowTypes.h"

// Dialog number and controls, for automation.
enum : int {
    IDD_COMM_CONFIG = 0x7A00,
    IDC_COMM_SPEED = 0x7A01,
    IDC_COMM_DATA_BITS = 0x7A02,
    IDC_COMM_PARITY = 0x7A03,
    IDC_COMM_STOP_BITS = 0x7A04,
    IDC_COMM_FLOW = 0x7A05,
};

// Shows the settings of `config` for the port `name` modally over `owner`; OK writes the choice into
// the record and gives TRUE, Cancel gives FALSE with ERROR_CANCELLED.
BOOL CommConfigDialog(LPCSTR name, HWND owner, COMMCONFIG* config);
