// The DDE management library's names that a DDE server's callback speaks: transaction types, the
// acknowledgement flag (the text format CF_TEXT is the clipboard's). Conversations themselves travel over the
// suite's IPC (the terminal's automation socket); a conversation is named by a number of the serving process.
#pragma once

#include "platform/Types.h"

using HCONV = DWORD;

enum : UINT {
    XTYP_ADVSTART = 0x1030,
    XTYP_CONNECT = 0x1062,
    XTYP_ADVREQ = 0x2022,
    XTYP_REQUEST = 0x20B0,
    XTYP_ADVSTOP = 0x8040,
    XTYP_CONNECT_CONFIRM = 0x8072,
    XTYP_DISCONNECT = 0x80C2,
    XTYP_EXECUTE = 0x4050,
    XTYP_POKE = 0x4090,
};

inline constexpr UINT DDE_FACK = 0x8000;
