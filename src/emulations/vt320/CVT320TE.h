// The VT320 emulator of plug-in qrtvt320, derived from the VT220 one: the bottom status line (none, an
// indicator line, or written by the host), the cursor information, tab stop and mode reports, and ANSI
// colours. Its screen is 24 text lines and the status line, the page's last line. The class is exported
// whole: the VT420 and TI928 plug-ins derive from it.
#pragma once

#include "emulations/vt220/CVT220TE.h"

class CVT320TE : public CVT220TE {
public:
    // Internal attribute codes beyond the VT100's: the Invisible attribute on and off.
    static constexpr int kInvisibleOn = 70;
    static constexpr int kInvisibleOff = 71;

    CVT320TE();

    void InitialiseTerminal(CTeData* data) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    void CheckOutput(CTeData* data, BYTE* block, int length) override;
    int CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                        std::vector<BYTE>& raw) override;
    CString GetDefaultTermType() override { return "vt320"; }
    void ResetTerminal(CTeData* data, int hard) override;
    void ForgetUnfinishedOutput(CTeData* data) override;
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    void SetAttributeMode(CTeData* data, const int* codes, int count) override;
    void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                         int privateMarker) override;
    void OutputText(CTeData* data, CGenTePage* page, const WORD* text, const BYTE* raw) override;
    void SetMode(CTeData* data, const int* codes, int count) override;
    void ResetMode(CTeData* data, const int* codes, int count) override;
    void WriteDeviceAttributeReport(CTeData* data) override;
    void WriteSecondaryDeviceAttributeReport(CTeData* data) override;

    virtual void WriteCursorInformationReport(CTeData* data);

    // The sizes and reserved status line every VT320-family session starts with.
    static void SetDefaultValues(CTeData* data);

    int GetStatusMode() const { return m_nStatusMode; }
    int IsWritingToStatus() const { return m_bWritingToStatus; }

protected:
    int HandleDeviceControlString(CTeData* data, BYTE intermediate, BYTE final, int* parameters, BYTE* bytes,
                                  int* count) override;
    // DECRQSS: the setting a request names as the control that would set it, or empty for one this
    // terminal does not report.
    virtual std::string ReportSetting(CTeData* data, const std::string& request);
    // Output goes back to the main display (margins, cursor, attributes and colours restored).
    void ResetAttributes(CTeData* data);
    // Output goes to the status line.
    void SetToStatusBar(CTeData* data);
    void SetStatusLineText(CTeData* data, int column, const char* text);
    void SetIndicatorLine(CTeData* data);
    void ClearStatusLine(CTeData* data);
    // An ANSI colour for the text that follows (the session colour of the current page).
    void SetColour(CTeData* data, DWORD colour, bool foreground);
    // The SGR parameters as internal attribute codes (-1 for those without one).
    int MapSgr(const int* parameters, int lastIndex, int* codes);
    static int MapSgrParameter(int parameter);
    // The body of the cursor information report.
    std::string CursorInformation(CTeData* data);
    void WriteModeReport(CTeData* data, int action);
    void WriteTabStopReport(CTeData* data);
    // SU and SD of the terminals that have them: the scrolling region moves up or down by lines, the
    // cursor staying where it is.
    void ScrollRegion(CTeData* data, int lines, bool up);

    // Modes the mode report needs that live only in the key map or the printer.
    int m_bCursorKeys = 0;
    int m_bPrintExtent = 0;
    int m_nStatusMode = 0;
    int m_bWritingToStatus = 0;
    int m_nStatusColumn = 0;
    int m_nSavedTopMargin = -1;
    int m_nSavedBottomMargin = -1;
    int m_nSavedCursorRow = -1;
    int m_nSavedCursorColumn = -1;
    int m_nStatusEntryColumn = 0;
    int m_bStatusEntered = 0;
    int m_nForegroundIndex = 7;
    int m_nBackgroundIndex = 0;
    DWORD m_dwStatusAttributes = 0;
    DWORD m_dwMainAttributes = 0;
    DWORD m_dwStatusFore;
    DWORD m_dwStatusBack;
    DWORD m_dwMainFore;
    DWORD m_dwMainBack;
};

// A colour code naming palette entry n.
constexpr DWORD CodedColour(int n) {
    return 0x01000000u | static_cast<DWORD>(n);
}
