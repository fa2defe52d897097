// The TI928 emulator of plug-in qrtti928: the VT320 emulation with its own terminal type, renditions
// taken one parameter at a time (the Invisible changes last), and a second control that switches the
// status line.
#pragma once

#include "emulations/vt320/CVT320TE.h"

class CTI928TE : public CVT320TE {
public:
    void InitialiseTerminal(CTeData* data) override;
    CString GetDefaultTermType() override { return "ti928"; }
    void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                         int privateMarker) override;
};

int TI928ProgramTerminalKey(CString& programming);
