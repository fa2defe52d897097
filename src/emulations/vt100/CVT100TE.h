// The VT100 emulator of plug-in qrtvt100 and the base of the VT family: the escape table every VT
// emulator matches against, the control-sequence parser, the cursor, erase, mode, attribute, tab, report
// and character-set actions of the VT100, the translation of typed characters and the drawing of the
// line-graphics characters that fonts lack. The class is exported whole so that the VT220 plug-in can
// derive from it.
//
// One object serves every session of the process that uses the plug-in: its character-set state (the
// designated and invoked sets, the saved cursor's set, the reverse-screen flag) is shared by them. Modes,
// sizes and pages live in each session's terminal data. Everything runs on the user-interface thread.
//
// Action codes: DecodeAction returns 1 for the codes this class carries out and 0 for the others, always
// reporting no parameter bytes consumed, except for 108-111 (a designation whose name no table row
// knows), whose name it consumes and ignores; a derived class that knows more names handles those codes
// before handing the rest to this class.
#pragma once

#include <algorithm>
#include <memory>

#include "charsets/CUnicodeMapping.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/WindowingCalls.h"

class CVT100TE : public CGenTerminal {
public:
    // The escape table of the whole VT family: sorted by unsigned bytes, no row longer than kMaxMatch.
    static const _IOSEQUEUNCE kEscapeTable[];
    static const int kEscapeTableRows;
    static constexpr int kMaxMatch = 8;
    // Parameters of one control sequence that are kept; later ones are dropped.
    static constexpr int kMaxParameters = 10;
    // Larger parameter values mean nothing to a terminal of at most 200 columns; the cap keeps the
    // arithmetic on them safe.
    static constexpr int kMaxParameterValue = 9999;

    // Internal mode codes of SetMode and ResetMode.
    enum Mode {
        ModeNewLine = 1,       // LNM
        ModeCursorKeys = 2,    // DECCKM
        ModeInsert = 3,        // IRM
        ModeReverseScreen = 4, // DECSCNM
        ModeOrigin = 5,        // DECOM
        ModeAutoWrap = 6,      // DECAWM
        ModeShowCursor = 7,    // DECTCEM
        ModePrintExtent = 8,   // DECPEX
        ModeColumns = 9,       // DECCOLM
        ModeKeyboardLock = 10, // KAM
    };

    CVT100TE();
    ~CVT100TE() override;

    // ---- Overrides of CGenTerminal ----
    void InitialiseTerminal(CTeData* data) override;
    int SkippedOver(CTeData*, int, int) const override { return 0; }
    int SkippedBackOver(CTeData*, int, int) const override { return 0; }
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    void CheckOutput(CTeData* data, BYTE* block, int length) override;
    int CheckInput(CTeData* data, const char* typed, int length, BYTE* out) override;
    BYTE TypedCharacterKey(CTeData* data, WCHAR character) override;
    int CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                        std::vector<BYTE>& raw) override;
    int DrawCharacters(CDC* dc, int x, int y, int cellWidth, int cellHeight, int row, int column, int count,
                       CGenTePage* page) override;
    CString GetDefaultTermType() override { return "vt100"; }
    void ResetTerminal(CTeData* data, int hard) override;
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    BYTE Uni2Key(unsigned short character, CGenTePage* page) override;

    // ---- Operations of the VT family ----
    // Matches the bytes after ESC against the table: the action, 999 when more bytes are needed or -999;
    // on a match *length becomes the number of bytes matched.
    virtual int ParseOutputTable(BYTE* bytes, int* length);
    virtual void SetMode(CTeData* data, const int* codes, int count);
    virtual void ResetMode(CTeData* data, const int* codes, int count);
    virtual void SetAttributeMode(CTeData* data, const int* codes, int count);
    // Carries out a parsed control sequence by its final byte; privateMarker is the marker byte that
    // opened the parameters ('?'), or 0.
    virtual void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                                 int privateMarker);
    // A parsed control sequence with an intermediate byte before its final; the VT100 has none and
    // ignores them whole.
    virtual void DecodeIntermediateSequence(CTeData*, BYTE /*intermediate*/, BYTE* /*final*/,
                                            int* /*parameters*/, int /*lastIndex*/, int /*privateMarker*/) {}
    // Exchanges the screen's default colours (DECSCNM).
    virtual void ScreenMode(CTeData* data);
    // Draws one private-use character; 1 when it knows the character.
    virtual int DrawCustomCharacter(WCHAR character, CDC* dc, HFONT smallFont, int x0, int y, int x,
                                    int xMiddle, int yMiddle, TEXTMETRICA* metrics, int cellWidth,
                                    int cellHeight);
    virtual int OutputCustomCharacters(const WCHAR* characters, int count, CDC* dc, int x, int y, int row,
                                       int column, int cellWidth, int cellHeight, HBRUSH background,
                                       HFONT smallFont, TEXTMETRICA* metrics);
    virtual void LoadKeyboardTable();
    // A new table for a national replacement set's final byte, or null.
    virtual CUnicodeMapping* LoadNationalTable(BYTE designator);
    virtual void FreeG0Table();
    virtual void FreeG1Table();
    virtual void RestoreCursor(CTeData* data);
    virtual void SaveCursor(CGenTePage* page);
    virtual void WriteDeviceAttributeReport(CTeData* data);
    // Writes a converted run of printable characters (NUL-terminated) at the cursor of the current page.
    virtual void OutputText(CTeData* data, CGenTePage* page, const WORD* text, const BYTE* raw);
    // The table a designator names (national set, special graphics or ASCII), or null.
    CUnicodeMapping* LoadUnicodeTable(BYTE designator);

    // The sizes and reserved lines every VT100 session starts with.
    static void SetDefaultValues(CTeData* data);

    // ---- State, read by the tests and the derived emulators ----
    CUnicodeMapping* GetG0() const { return m_pG0; }
    CUnicodeMapping* GetG1() const { return m_pG1; }
    CUnicodeMapping* GetGL() const { return m_pGL; }
    CUnicodeMapping* GetSpecialGraphics() const { return m_pSpecialGraphics.get(); }
    CUnicodeMapping* GetAscii() const { return m_pAscii.get(); }
    int GetGLSet() const { return m_nGLSet; }
    int GetKeyboardDialect() const { return m_nKeyboardDialect; }

    // Off, the output loop converts every run through CodePageConvert; the tests compare the two.
    bool m_bRunConversion = true;

protected:
    // The rules by which the output loop converts a run of received bytes itself, without the virtual
    // CodePageConvert and its vectors: the VT100's (high bytes read through GL, both DELs padding) or the
    // VT220's (GR for the right half, 0x80-0x9F characters while 8-bit controls are off). A class that
    // converts otherwise sets Own.
    enum class RunRules { Own, VT100, VT220 };
    // Converts from p up to the first control, as CodePageConvert of those rules does, into text and raw
    // (room for end - p + 1 each; both NUL-terminated): the count, and in *stop where it stopped.
    int ConvertRun(RunRules rules, const BYTE* p, const BYTE* end, WORD* text, BYTE* raw,
                   const BYTE** stop) const {
        const WORD* const left = m_pGL != nullptr ? m_pGL->GetTable() : nullptr;
        // One printable character before a control: a cell after a cursor position or a rendition.
        if (end - p >= 1 && static_cast<BYTE>(p[0] - 0x20) < 0x5F && (end - p == 1 || p[1] < 0x20)) {
            const BYTE b = p[0];
            text[0] = left != nullptr && left[b] != 0 ? left[b] : static_cast<WORD>(b);
            raw[0] = b;
            text[1] = 0;
            raw[1] = 0;
            *stop = p + 1;
            return 1;
        }
        int count = 0;
        for (; p < end; ++p) {
            const BYTE b = *p;
            const WORD* table = left;
            if (static_cast<BYTE>(b - 0x20) >= 0x5F) { // anything but printable ASCII
                if (b < 0x20)
                    break;
                if (b == 0x7F)
                    continue; // DEL is padding on receipt
                if (rules == RunRules::VT220) {
                    // With 8-bit controls off, 0x80-0x9F are characters of the right half.
                    if (b < 0xA0 && m_bEightBit != 0)
                        break;
                    table = m_pGR != nullptr ? m_pGR->GetTable() : nullptr;
                } else {
                    if (b < 0xA0)
                        break;
                    if (b == 0xFF)
                        continue;
                }
            }
            const BYTE low = b & 0x7F;
            text[count] = table != nullptr && table[low] != 0 ? table[low] : static_cast<WORD>(low);
            raw[count] = b;
            ++count;
        }
        text[count] = 0;
        raw[count] = 0;
        *stop = p;
        return count;
    }
    RunRules m_RunRules = RunRules::VT100;
    // While the int it points to is set, the class's own CodePageConvert converts (a status line's).
    const int* m_pOwnConversionWhile = nullptr;

    // Designates a table into G0 (set 0) or G1 (set 1) and follows it with GL and GR where they invoke
    // that set. The table is owned unless it is the special-graphics or ASCII table.
    void Designate(int set, CUnicodeMapping* table, BYTE designator);
    void ProgramKey(CTeData* data, const char* name, const char* bytes);
    void ProgramKeypad(CTeData* data, bool application);
    // Cursor moves of the control sequences: relative moves stop at the scrolling region's margins when
    // they start inside it; absolute rows count from the top margin in origin mode.
    void MoveCursorRows(CTeData* data, int rows);
    void MoveCursorColumns(CTeData* data, int columns);
    // Inline: the output loop places the cursor with it for nearly every cell a full-screen program writes.
    void MoveCursorTo(CTeData* data, int row, int column) {
        CGenTePage* page = data->GetCurrentPage();
        int r = std::max(row, 0);
        if (page->m_bOriginMode)
            r = std::min(page->m_nTopMargin + r, page->m_nBottomMargin);
        // Reserved status lines at the bottom are the host's only through their own controls.
        r = std::min(r, page->m_nRows - page->m_nReservedBottom - 1);
        data->DoAbsoluteCursorMotion(page, r, std::max(column, 0));
    }
    void SetScrollingRegion(CTeData* data, int top, int bottom);
    void ChangeColumnMode(CTeData* data, eTEColumnMode mode);
    void ChangeLineSize(CTeData* data, int lineType);
    // The control sequence after ESC [: parses it and, when complete, carries it out.
    int ParseControlSequence(CTeData* data, BYTE** position, int* remaining);
    // Carries out ESC [ Pn ; ... ; Pn F (a number first, no marker or intermediate) found whole by the
    // output loop (escape at the ESC, remaining to the end of the block) and answers its length, unless
    // the escape table, the engine or the printer claims it: then 0, touching nothing.
    int ControlSequenceDirectly(CTeData* data, BYTE* escape, int remaining);
    bool IsOwned(const CUnicodeMapping* table) const;

    // The output loop carries out numbered control sequences found whole in the block itself, straight to
    // DecodeDelimiter (cursor positions to MoveCursorTo), without the round trip through ProcessEscape:
    // full-screen programs send a position or a rendition per cell they change. A class that reads these
    // sequences otherwise than through DecodeDelimiter clears it.
    bool m_bDirectCursorPosition = true;
    int m_bEightBit = 0;
    int m_bReverseScreen = 0;
    std::unique_ptr<CUnicodeMapping> m_pSpecialGraphics;
    std::unique_ptr<CUnicodeMapping> m_pAscii;
    CUnicodeMapping* m_pG0 = nullptr; // owned unless the special-graphics or ASCII table
    CUnicodeMapping* m_pG1 = nullptr; // likewise
    CUnicodeMapping* m_pGL = nullptr;
    std::unique_ptr<CUnicodeMapping> m_pKeyboard;
    CUnicodeMapping* m_pFallbackKeyboard = nullptr;
    CUnicodeMapping* m_pGR = nullptr;
    int m_nGRSet = 0;
    int m_nGLSet = 0;
    int m_nKeyboardDialect = 1;
    BYTE m_cGLDesignator = 'B';
    BYTE m_cG0Designator = 'B';
    BYTE m_cG1Designator = 'B';
    int m_nSavedGLSet = 0;
    BYTE m_cSavedDesignator = 'B';
    // What a cursor never saved restores: plain, unprotected characters.
    DWORD m_dwSavedAttributes = TE_ATTR_ERASABLE;
    int m_nNationalMode = 0;
    int m_bProductFont = 0;
};
