// The AT386 console emulator of plug-in qrtat386: the SCO console with the AT386's differences. Cursor
// addressing wraps around the screen, the reset of renditions brings back the colours the host chose
// last with ESC [ = F and G, column and row addressing by 0x60 and "d" count from 0, CSI c shapes the
// cursor, the host's auto-wrap switch can be ignored, and function keys are numbered in decimal. The
// "=" operations that make CSI g show characters and that report colours do nothing here.
#pragma once

#include "emulations/sco/CScoTE.h"

class CAt386Te : public CScoTE {
public:
    CAt386Te();

    void InitialiseTerminal(CTeData* data) override;
    CString GetDefaultTermType() override { return "at386"; }
    void SetMode(CTeData* data, const int* values, int count) override;
    void ResetMode(CTeData* data, const int* values, int count) override;
    void SetAttributeMode(CTeData* data, const int* values, int count) override;
    void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                         int privateMarker) override;
    int DecodeFunctionKey(CTeData* data, BYTE*& position, int& remaining) override;

    // The key code of a function-key definition (ESC Q, a decimal key number, the delimited text), the
    // text turned into its bytes; -1 for another shape or a key beyond F12.
    static int ProgramTerminalKeyText(CString& programming);
};
