// The Wyse 60 emulator of plug-in qrtwy60: a 26-line page whose first line is a status line and whose
// last line is the function-key label line, protected fields and block send, up to three pages, four
// loadable font banks with a primary and a secondary set, embedded and field attributes, and function
// keys the host programs. The escape table is one sorted table (CWyse60TETable.cpp).
//
// One object serves every session of the process that uses the plug-in; its label, status-line, capture
// and printing state describes the session it was last bound to. Modes, sizes, pages and the character
// sets of each page live in the session's terminal data. Everything runs on the user-interface thread.
#pragma once

#include <vector>

#include "charsets/CUnicodeMapping.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"

class CWyse60TE : public CGenTerminal {
public:
    static const _IOSEQUEUNCE kEscapeTable[];
    static const int kEscapeTableRows;
    static constexpr int kMaxMatch = 8;
    // Label lines, the host message and a function key's text hold at most this many characters: the
    // status line and the label-line texts are built for the widest page.
    static constexpr int kMaxText = TE_MAX_COLUMNS;
    // A key's programmed text (designator, bytes, DEL) is kept to this size; the rest is dropped.
    static constexpr int kMaxKeyText = 256;

    // Mode numbers of SetMode and ResetMode.
    enum Mode {
        ModeInsert = 3,
        ModeOrigin = 5,
        ModeAutoWrap = 6,
        ModeShowCursor = 7,
        ModeColumns = 9,
        ModeKeyboardLock = 10,
        ModeGraphics = 11,
        ModeSingleGraphic = 12,
        ModeNoEffect = 13,
        ModeProtect = 14,
        ModeWriteProtect = 15,
        ModeScroll = 16,
        ModeNewLine = 17,
    };

    // Selectors of DefinePrimarySecondary.
    enum Selector {
        SelectNative = 4,
        SelectMultinational = 5,
        SelectASCII = 6,
        SelectGraphics1 = 7,
        SelectPCEquivalent = 8,
        SelectGraphics2 = 9,
        SelectGraphics3 = 10,
    };
    enum { Primary = 10, Secondary = 11 };

    CWyse60TE();
    ~CWyse60TE() override;

    // ---- Overrides of CGenTerminal ----
    void InitialiseTerminal(CTeData* data) override;
    int SkippedOver(CTeData* data, int row, int column) const override;
    int SkippedBackOver(CTeData* data, int row, int column) const override;
    int ProcessEscape(CTeData* data, BYTE** position, int* remaining) override;
    int DecodeAction(CTeData* data, int action, BYTE* position, int* count) override;
    void CheckOutput(CTeData* data, BYTE* block, int length) override;
    int CheckInput(CTeData* data, const char* typed, int length, BYTE* out) override;
    BYTE TypedCharacterKey(CTeData* data, WCHAR character) override;
    void UpdateCharacterSetInfo(CTeData* data) override;
    void UpdateOnKeyPress(CTeData* data, unsigned key, unsigned message) override;
    void TimerElapsed(CTeData* data) override;
    int IsKeyLocked(CTeData* data, unsigned key) override;
    CString GetDefaultTermType() override { return "wyse60"; }
    void ResetTerminal(CTeData* data, int hard) override;
    void ForgetUnfinishedOutput(CTeData* data) override;
    void HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) override;
    BYTE Uni2Key(unsigned short character, CGenTePage* page) override;

    // ---- Protected fields and block send ----
    virtual int FindSTX(CTeData* data, int row, int column);
    virtual int FindETX(CTeData* data, int row, int column);
    virtual void NextUnprotectedField(CTeData* data, int row, int column);
    virtual void PreviousUnprotectedField(CTeData* data, int row, int column);
    // Appends the text of the cells from the first position up to, not including, the end position.
    virtual void GetSendBlock(CTeData* data, int firstRow, int firstColumn, int endRow, int endColumn,
                              CString* out, int withProtected);
    virtual int SendBlock(CTeData* data, int firstRow, int firstColumn, int endRow, int endColumn,
                          int withProtected);
    virtual int SendLine(CTeData* data, int withProtected);
    virtual int SendPage(CTeData* data, int withProtected);

    // ---- Parsing, modes and attributes ----
    virtual int ParseOutputTable(BYTE* data, int* count);
    virtual void SetMode(CTeData* data, const int* values, int count);
    virtual void ResetMode(CTeData* data, const int* values, int count);
    virtual void DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int count, int privateMarker);
    virtual void SetAttributeMode(CTeData* data, const int* values, int count);
    // The conversion of printable runs that the output loop uses.
    virtual int CodePageConvert(CTeData* data, int* remaining, BYTE* position, std::vector<WORD>& text,
                                std::vector<BYTE>& raw);
    using CGenTerminal::CodePageConvert;

    void SetWriteProtectAttributeMode(CTeData* data, const int* values, int count);
    int DefinePrimarySecondary(CTeData* data, int which, int selector);
    int ReloadPrimarySecondary(CTeData* data, int bank);

    // ---- Labels and status line ----
    // which: 0 screen background, 1 label, 2 status, 3 message attribute; 0 for an unknown code or which.
    int AssignAttrToMessageField(CTeData* data, char code, int which, int unshiftedOnly);
    void UpdateLabelLine(CTeData* data);
    void UpdateStatusLineText(CTeData* data);
    // text = key byte, label bytes, CR (length bytes); 1 when stored.
    int UpdateFunctionKeyLabels(CTeData* data, const BYTE* text, int length);

    // ---- Function keys ----
    void ResetProgramKeys(CTeData* data);

    // The local time of day the status line's clock shows: false when it cannot be read. Tests replace it.
    using LocalTimeSource = bool (*)(int* hour, int* minute);
    static void SetLocalTimeSource(LocalTimeSource source);

    // The sizes and reserved lines every Wyse 60 session starts with.
    static void SetDefaultValues(CTeData* data);

    // ---- State, read by the tests ----
    int GetStatusLineKind() const { return m_nStatusLineKind; }
    int IsPrinting() const { return m_bPrinting; }
    int CANStartsPrinting() const { return m_bCANStartsPrinting; }
    const std::vector<WORD>& GetHostMessage() const { return m_HostMessage; }
    DWORD GetLabelAttribute(int shifted) const { return shifted ? m_dwShiftedLabelAttr : m_dwLabelAttr; }
    DWORD GetStatusAttribute() const { return m_dwStatusAttr; }
    DWORD GetMessageAttribute() const { return m_dwMessageAttr; }
    int IsThreePages() const { return m_bThreePages; }
    void SetCapsLock(int on) { m_nCapsLock = on; }
    int IsGraphicsMode() const { return m_bGraphicsMode; }

private:
    enum Capture { CaptureNone, CaptureUnshifted, CaptureShifted, CaptureMessage };

    // The decoded attribute values of a Wyse attribute code, or false for a code outside the list.
    static bool AttributeValues(BYTE code, bool fieldAttribute, std::vector<int>& values);
    void SwitchPage(CTeData* data, int page);
    // Cells the engine makes for new pages and new rows or columns carry no attribute at all, which on
    // this terminal would read as protected; they become plain unprotected blanks.
    static void UnprotectNewCells(CTeData* data);
    static void UnprotectNewCells(CGenTePage* page);
    // The byte a cell is sent as.
    static BYTE CellByte(CGenTePage* page, int row, int column);
    void RecreatePages(CTeData* data);
    void WriteStatusLine(CTeData* data);
    void WriteCell(CTeData* data, int row, int column, WCHAR character);
    int ProgramKeySequence(CTeData* data, BYTE* position, int* count, int available, int mode,
                           bool labelAllowed);
    void StartPrinting(CTeData* data, TEPrintingMode mode);
    void StopPrinting(CTeData* data);
    void MoveToRowColumn(CTeData* data, BYTE rowByte, BYTE columnByte);
    void InsertOrDeleteCharacter(CTeData* data, bool insert);
    void StoreCapturedText(CTeData* data, const std::vector<WORD>& text);
    CUnicodeMapping* SetBySelector(CGenTePage* page, int selector) const;
    CUnicodeMapping* ActiveSet(CGenTePage* page) const;
    void SendText(CTeData* data, const CString& text);
    void ApplyAttributeChange(CTeData* data, bool changed);

    int m_nStatusLineKind = 1;
    Capture m_nCapture = CaptureNone;
    int m_bShiftHeld = 0;
    int m_nCapsLock = 0;
    std::vector<WORD> m_HostMessage{0};
    DWORD m_dwLabelAttr = 0x80;
    DWORD m_dwShiftedLabelAttr = 0x80;
    DWORD m_dwStatusAttr = 0xA4;
    DWORD m_dwMessageAttr = 0xA4;
    DWORD m_dwSavedStatusAttr = 0xA4;
    DWORD m_dwSavedMessageAttr = 0xA4;
    DWORD m_dwDrawnStatusAttr = 0;
    DWORD m_dwDrawnMessageAttr = 0;
    std::vector<WCHAR> m_DrawnStatus;
    int m_bComputingFieldAttr = 0;
    int m_bLabelLineOutdated = 1;
    int m_nLabelColumns = 80;
    int m_bPageFresh[3] = {1, 1, 1};
    int m_bThreePages = 0;
    int m_bLabelByF = 0;
    int m_bUnshiftedLabelsProgrammed = 0;
    int m_bShiftedLabelsProgrammed = 0;
    int m_bPrinting = 0;
    int m_bStatusLineOutdated = 1;
    // A lone CAN (the end of a cancelled ZMODEM transfer, binary output) would hide the screen behind a
    // print job: the host enables it with ESC ~ !.
    int m_bCANStartsPrinting = 0;
    int m_bSkipNextCR = 0;
    int m_bGraphicsMode = 0;
    int m_bSingleGraphic = 0;
    static LocalTimeSource s_localTime;
};
