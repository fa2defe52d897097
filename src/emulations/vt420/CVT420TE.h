// The VT420 emulator of plug-in qrtvt420, derived from the VT320 one: six pages of display memory with
// the page-movement controls, lines and columns per page, left and right margins, renditions that
// belong to the terminal rather than a page, control sequences with intermediate bytes (the rectangular-area
// operations among them), an application program command that is skipped, macros, soft characters and
// user-defined keys with modifiers.
//
// Macros run as if the host had sent their bytes: they are the host's own text and never go back to
// the host as typed input. Their total size is bounded as on the terminal.
#pragma once

#include <array>
#include <string>

#include "emulations/vt320/CVT320TE.h"

class CVT420TE : public CVT320TE {
public:
    static constexpr int kMacros = 64;
    // The terminal's macro memory, shared by all macros.
    static constexpr int kMacroSpace = 6144;
    // Macros that invoke macros: deeper invocations are ignored, so a macro cannot run itself forever.
    static constexpr int kMaxMacroDepth = 4;

    CVT420TE();

    void InitialiseTerminal(CTeData* data) override;
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    CString GetDefaultTermType() override { return "vt420"; }
    void ResetTerminal(CTeData* data, int hard) override;
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    void SetMode(CTeData* data, const int* codes, int count) override;
    void ResetMode(CTeData* data, const int* codes, int count) override;
    void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                         int privateMarker) override;
    void DecodeIntermediateSequence(CTeData* data, BYTE intermediate, BYTE* final, int* parameters,
                                    int lastIndex, int privateMarker) override;
    void WriteDeviceAttributeReport(CTeData* data) override;
    void WriteSecondaryDeviceAttributeReport(CTeData* data) override;
    int ProcessFunctionKeys(CTeData* data, BYTE* bytes, int* count, int clear, int lock,
                            int modifier) override;

    // Internal mode code of DECLRMM.
    static constexpr int ModeLeftRightMargins = 18;

    const std::string& GetMacro(int number) const { return m_Macros[static_cast<std::size_t>(number)]; }

protected:
    int HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters, BYTE* bytes,
                                  int* count) override;
    std::string ReportSetting(CTeData* data, const std::string& request) override;
    // DECDMAC: the data after "z"; 1 stored, -999 refused.
    int DefineMacro(CTeData* data, BYTE* bytes, int* count, int macro, int erase, int encoding);
    void InvokeMacro(CTeData* data, int macro);
    // Switches pages the way every page control does: the renditions go along.
    int SwitchPage(CTeData* data, int index, int clear, int repaint);
    int SetLinesPerPage(CTeData* data, int pages, int lines);
    int NextPage(CTeData* data, int n);
    int PrecedingPage(CTeData* data, int n);
    // ICH, DCH, IL and DL while left and right margins are set: only the cells between the margins move.
    void EditWithinMargins(CTeData* data, BYTE final, int count);
    // Rows from the first row to the bottom margin move count rows down (or up), between the left and
    // right margins only; the rows that open are blank there. The cursor stays.
    void ShiftRowsWithinMargins(CTeData* data, int firstRow, int count, bool down);
    void DecodeSpaceDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodeDollarDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodeAsteriskDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodeApostropheDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodePlusDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodeExclamationMarkDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);
    void DecodeQuotationMarkDelimiter(CTeData* data, BYTE final, int* parameters, int lastIndex);

    // ---- Rectangular areas ----
    struct Area {
        int top, left, bottom, right; // page cells, inclusive
    };
    // The area given by four parameters from first on (origin mode and margins applied); false when empty.
    bool ReadArea(CTeData* data, const int* parameters, int lastIndex, int first, Area* area,
                  bool stream = false) const;
    void CopyArea(CTeData* data, const int* parameters, int lastIndex);
    void FillArea(CTeData* data, const Area& area, WORD character, BYTE raw, bool selective);
    void ChangeAreaAttributes(CTeData* data, const int* parameters, int lastIndex, bool reverse);
    void WriteAreaChecksum(CTeData* data, const int* parameters, int lastIndex);
    void SetCell(CTeData* data, CGenTePage* page, CLineInfo* line, int column, WORD character, BYTE raw,
                 DWORD fore, DWORD back, DWORD attr);

    std::array<std::string, kMacros> m_Macros;
    int m_nMacroDepth = 0;
    // DECSACE: attribute changes cover the rectangle (1) or the character stream between its corners (0).
    int m_bRectangleExtent = 0;
};

int VT420ProgramTerminalKey(CString& programming);
