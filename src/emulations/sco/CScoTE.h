// The SCO console emulator of plug-in qrtsco: an ANSI-style screen of 24 lines in sixteen console
// colours, a character set chosen by the session's keyboard language (a DOS code page), an alternative
// font that shows control codes, and function keys the host programs with ESC Q. The class is exported
// whole: the AT386 console plug-in derives from it.
//
// One object serves every session of the process that uses the plug-in, so its font modes, remembered
// colours and code-page tables are shared by them; modes, sizes and pages live in each session's
// terminal data. Everything runs on the user-interface thread.
#pragma once

#include <memory>

#include "charsets/CUnicodeMapping.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"

class CScoTE : public CGenTerminal {
public:
    static const _IOSEQUEUNCE kEscapeTable[];
    static const int kEscapeTableRows;
    static constexpr int kMaxMatch = 8;
    // Parameters of one control sequence that are kept; later ones are dropped.
    static constexpr int kMaxParameters = 16;
    // Larger values mean nothing to a console; the cap keeps the arithmetic on them safe.
    static constexpr int kMaxParameterValue = 9999;
    // Bytes of a function-key text after its delimiter; a longer definition is dropped.
    static constexpr int kMaxKeyText = 31;

    // Action codes of the escape table.
    enum Action {
        ActionHome = 1,
        ActionClearToEnd = 2,
        ActionClearFromStart = 3,
        ActionClearScreen = 4,
        ActionClearLineToEnd = 5,
        ActionClearLineFromStart = 6,
        ActionClearLine = 7,
        ActionUp = 11,
        ActionDown = 12,
        ActionRight = 13,
        ActionLeft = 14,
        ActionSaveCursor = 15,
        ActionRestoreCursor = 16,
        ActionInsertLine = 17,
        ActionDeleteLine = 18,
        ActionInsertChar = 19,
        ActionDeleteChar = 20,
        ActionEraseChar = 21,
        ActionBackTab = 22,
        ActionScrollDown = 23,
        ActionScrollUp = 24,
        ActionStartPrinting = 25,
        ActionStopPrinting = 26,
        ActionLockKeyboard = 27,
        ActionUnlockKeyboard = 28,
        ActionClearAndHome = 29,
    };

    // Mode values of SetMode and ResetMode.
    enum Mode { ModeNewLine = 1, ModeAutoWrap = 6, ModeColumns = 9, ModeKeyboardLock = 10 };

    // Values of SetAttributeMode beyond the renditions that keep their numbers (0, 1, 4, 5, 7, 8, 21,
    // 24, 25, 27): the three fonts, and colours by console colour number: 30 + c and 40 + c for colours
    // 0-7, 50 + c and 60 + c for colours 8-15.
    enum Rendition { RenditionNormalFont = 10, RenditionControlFont = 11, RenditionHighBitFont = 12 };

    CScoTE();
    ~CScoTE() override;

    // ---- Overrides of CGenTerminal ----
    void InitialiseTerminal(CTeData* data) override;
    int SkippedOver(CTeData*, int, int) const override { return 0; }
    int SkippedBackOver(CTeData*, int, int) const override { return 0; }
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    void CheckOutput(CTeData* data, BYTE* block, int length) override;
    int CheckInput(CTeData* data, const char* typed, int length, BYTE* out) override;
    BYTE TypedCharacterKey(CTeData* data, WCHAR character) override;
    void UpdateCharacterSetInfo(CTeData* data) override;
    int IsKeyLocked(CTeData*, unsigned) override { return 1; }
    CString GetDefaultTermType() override { return "ansi"; }
    void ResetTerminal(CTeData* data, int hard) override;
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    BYTE Uni2Key(unsigned short character, CGenTePage* page) override;

    // ---- Operations of the console family ----
    // Matches the bytes after ESC against the table: the action, 999 when more bytes are needed or -999;
    // on a match *count becomes the number of bytes matched.
    virtual int ParseOutputTable(BYTE* data, int* count);
    virtual void SetMode(CTeData* data, const int* values, int count);
    virtual void ResetMode(CTeData* data, const int* values, int count);
    virtual void SetAttributeMode(CTeData* data, const int* values, int count);
    // Carries out a control sequence by its final byte; parameters[0..lastIndex] were given, and
    // privateMarker is 1 when they began with '?'.
    virtual void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                                 int privateMarker);
    // The colour value of a console colour number (palette entry references).
    virtual DWORD GetRGBValue(int colour) const;
    virtual int GetColourIndex(DWORD colour) const;
    // At the 'Q' of ESC Q: collects a function-key definition and hands it to the key map. 0 while the
    // definition is incomplete; otherwise the position and count move past what was consumed.
    virtual int DecodeFunctionKey(CTeData* data, BYTE*& position, int& remaining);

    // Turns a function-key text into the bytes it stands for: "^c" is the control character c & 0x1F.
    static CString TranslateKeyText(const CString& text);
    // The sizes and reserved lines every console session starts with.
    static void SetDefaultValues(CTeData* data);

    // ---- State, read by the tests and the derived emulator ----
    int IsHighBitMode() const { return m_bHighBitMode; }
    int IsControlDisplayMode() const { return m_bControlDisplayMode; }
    int GetClearsTabs() const { return m_bGClearsTabs; }
    DWORD GetRememberedForeground() const { return m_dwRememberedForeground; }
    DWORD GetRememberedBackground() const { return m_dwRememberedBackground; }
    const CUnicodeMapping* GetCodePageTable() const { return m_pCodePage.get(); }

protected:
    // Shows one character of the alternative font (below 0x20) or the code page at the cursor.
    void OutputFirstAlternativeFont(CTeData* data, BYTE code);
    // After a rendition chose colours: reverse text and graphic characters take the new colours.
    void FollowNewColours(CTeData* data);
    // The "=" operations: ESC [ = parameters final.
    void DecodeEqualsOperation(CTeData* data, BYTE final, const int* parameters, int lastIndex);
    // Collects ESC Q, the key (one byte, or two when twoDigitKey and a digit follows), the delimiter and
    // at most kMaxKeyText bytes up to the closing delimiter, and hands the definition to the key map.
    int CollectFunctionKey(CTeData* data, BYTE*& position, int& remaining, bool twoDigitKey);
    // The control sequence after ESC [: parses it and, when complete, carries it out.
    int ParseControlSequence(CTeData* data, BYTE** position, int* remaining);
    void Clear(CTeData* data, ClearMode mode, bool screen);
    void MoveCursor(CTeData* data, int row, int column);
    void ChangeColumnMode(CTeData* data, eTEColumnMode mode);

    int m_bGClearsTabs = 0;
    int m_bGMeaningLocked = 0;
    DWORD m_dwRememberedForeground;
    DWORD m_dwRememberedBackground;
    int m_bColourReportEnabled = 1;
    int m_bEraseInCurrentColours = 1;
    int m_bHighBitMode = 0;
    int m_bControlDisplayMode = 0;
    std::unique_ptr<CUnicodeMapping> m_pCodePage;
    std::unique_ptr<CUnicodeMapping> m_pCodePage437;
    std::unique_ptr<CUnicodeMapping> m_pAlternativeFont;
};
