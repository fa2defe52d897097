// The TVI955 emulator of plug-in qrttvi95: 24 lines with protected fields and write-protect mode,
// visual attributes that occupy a cell and colour the cells after them, a special graphics set, boxes
// drawn by the terminal, and function and keypad keys the host programs by name. The output loop, input,
// key-state, timer and keyboard-lock hooks and reset are the engine's.
//
// One object serves every session of the process that uses the plug-in, so the active character set
// and the screen colour state are shared by them; modes, sizes and pages live in each session's terminal
// data. Everything runs on the user-interface thread.
#pragma once

#include <memory>

#include "charsets/CUnicodeMapping.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"

class CTVI955TE : public CGenTerminal {
public:
    static const _IOSEQUEUNCE kEscapeTable[];
    static const int kEscapeTableRows;
    static constexpr int kMaxMatch = 5;
    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxParameterValue = 9999;

    // Action codes of the escape table.
    enum Action {
        ActionAddress = 1,         // = r c
        ActionAddressPage,         // - p r c
        ActionClearToNulls,        // *
        ActionClearToSpaces,       // +
        ActionClearEndOfScreen,    // y
        ActionClearEndOfLine,      // t
        ActionInsertLine,          // E
        ActionDeleteLine,          // R
        ActionDeleteChar,          // W
        ActionReverseLineFeed,     // j
        ActionInsertOn,            // q
        ActionInsertOff,           // r
        ActionProtectOn,           // &
        ActionProtectOff,          // '
        ActionWriteProtectOn,      // )
        ActionWriteProtectOff,     // (
        ActionGraphicsOn,          // $
        ActionGraphicsOff,         // %
        ActionVisualAttribute,     // G p
        ActionCursorShape,         // . p
        ActionBox,                 // H w h
        ActionReverseScreen,       // b
        ActionNormalScreen,        // d
        ActionRewriteOn,           // F0
        ActionRewriteOff,          // F1
        ActionCopyPrinting,        // @
        ActionPassThroughPrinting, // `
        ActionStopPrinting,        // A, a
        ActionSkipFour,            // 0, {
        ActionSkipThree,           // x
        ActionSkipOne,             // Z \ ] e p
        ActionSkipToEM,            // ^
        ActionSkipTwoThenToEM,     // _
        ActionSkipUnlessSpace,     // |
        ActionSkipToCR,            // f
    };

    CTVI955TE();
    ~CTVI955TE() override;

    // ---- Overrides of CGenTerminal ----
    void InitialiseTerminal(CTeData* data) override;
    // In protect mode a cursor that lands on a protected cell moves on to the nearest unprotected one.
    int SkippedOver(CTeData* data, int row, int column) const override;
    int SkippedBackOver(CTeData* data, int row, int column) const override;
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    int CodePageConvert(int* remaining, BYTE* position, std::vector<WORD>& text,
                        std::vector<BYTE>& raw) override;
    CString GetDefaultTermType() override { return "tvi955"; }
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    BYTE Uni2Key(unsigned short character, CGenTePage* page) override;

    // ---- Operations of the TVI family ----
    // values[0] is the attribute byte of ESC G.
    virtual void SetAttributeMode(CTeData* data, const int* values, int count);
    // Carries out a control sequence by its final byte with the parameters given (count of them); one
    // marked with another terminal's "?" does nothing.
    virtual void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int count, int privateMarker);
    virtual int ParseOutputTable(BYTE* data, int* count);
    // Draws a box (or a line when height is below 2) from the cursor; the cursor stays.
    void DrawBlockGraphic(CTeData* data, int width, int height);
    // Exchanges the screen's default colours.
    void ScreenMode(CTeData* data);

    // The key code of a key programming text (name, apostrophe, value, apostrophe), the value left in
    // it; -1 for an unknown name or another shape.
    static int ProgramTerminalKeyText(CString& programming);
    static void SetDefaultValues(CTeData* data);

    int IsGraphicsActive() const { return m_pActive == m_pGraphics.get(); }
    int IsNormalScreen() const { return m_bNormalScreen; }

protected:
    int ParseControlSequence(CTeData* data, BYTE** position, int* remaining);
    void ClearWhole(CTeData* data, WCHAR fill);
    // Looks for an unprotected cell from (row, column) in the given direction; the page's cursor goes
    // there. False when the region holds none (protect mode then ends).
    bool MoveOffProtected(CTeData* data, int row, int column, int step) const;

    CUnicodeMapping* m_pActive = nullptr;
    std::unique_ptr<CUnicodeMapping> m_pGraphics;
    std::unique_ptr<CUnicodeMapping> m_pAscii;
    BYTE m_cClearCharacter = ' ';
    int m_bNormalScreen = 1;
};
