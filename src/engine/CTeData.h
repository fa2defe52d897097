// The terminal data of one session: its screen pages, dimensions, modes, colours and the table of 80
// appearances, the printer and mouse mappings, the connection handle and the emulator bound to it. The
// terminal program makes one per session document, binds an emulation plug-in to it and hands every
// block received from the host to the bound emulator; the emulator changes the current page through the
// screen operations here, and every change the views must show goes to the document as an update hint.
// The emulations and the terminal program read and write many fields directly.
//
// Everything runs on the terminal program's user-interface thread; nothing here is locked.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CLineDrawingSampleTextArea.h"
#include "engine/CMouseMappingInfo.h"
#include "engine/CTEPrinter.h"
#include "engine/CTheosFileTransfer.h"
#include "engine/TeDefs.h"
#include "platform/CObject.h"
#include "rules/CAttributeMap.h"

class CArchive;
class CGenTerminal;
class ITeComms;
class ITeKeyMap;
class ITeMainWindow;
class ITeViewUpdates;
class IThinClientSession;
struct str_connect_info;
struct str_protocol_extra;

// The screen font: the platform's ENUMLOGFONT layout (a 60-byte LOGFONT, a 64-byte full name and a
// 32-byte style), kept as bytes because session files store exactly these 156 bytes.
struct TeFontDescription {
    static constexpr int kSize = 156;
    static constexpr int kWeightOffset = 16;
    static constexpr int kCharSetOffset = 23;
    static constexpr int kPitchAndFamilyOffset = 27;
    static constexpr int kFaceOffset = 28;
    static constexpr int kFaceSize = 32;
    static constexpr int kFullNameOffset = 60;
    static constexpr int kFullNameSize = 64;
    static constexpr int kStyleOffset = 124;
    static constexpr int kStyleSize = 32;

    std::array<BYTE, kSize> bytes{};

    CString GetFaceName() const { return Text(kFaceOffset, kFaceSize); }
    CString GetFullName() const { return Text(kFullNameOffset, kFullNameSize); }
    CString GetStyle() const { return Text(kStyleOffset, kStyleSize); }
    // Names longer than their field are cut, always leaving the terminating NUL.
    void SetFaceName(const CString& name) { SetText(kFaceOffset, kFaceSize, name); }
    void SetFullName(const CString& name) { SetText(kFullNameOffset, kFullNameSize, name); }
    void SetStyle(const CString& name) { SetText(kStyleOffset, kStyleSize, name); }
    void Clear() { bytes.fill(0); }

private:
    CString Text(int offset, int size) const;
    void SetText(int offset, int size, const CString& text);
};

class CTeData : public CObject {
    DECLARE_SERIAL(CTeData)
public:
    // The key of each of the 80 appearances, by index.
    static const std::array<DWORD, 80> kAttributeMapKeys;
    // The version of the session file being read or written; shared by every terminal data.
    static DWORD m_dwDocVersion;

    CTeData();
    // The erase-in-current-attributes flag comes last; the file version becomes m_dwDocVersion.
    CTeData(ITeViewUpdates* document, ITeKeyMap* keyMap, unsigned long fileVersion, int flag);
    ~CTeData() override;
    CTeData(const CTeData&) = delete;
    CTeData& operator=(const CTeData&) = delete;

    // ---- Binding an emulation plug-in ----
    static void SetDocumentVersion(unsigned long version) { m_dwDocVersion = version; }
    // Releases the loaded plug-in, loads the named one and binds the emulator its ordinal-1 export
    // returns. 0 when the library or the export is missing (no emulator is bound then).
    int OnNewTerminal(LPCSTR libraryFile);
    // The registry's "terminal type" of the emulator, else what its plug-in's emulator reports.
    static CString GetDefaultTermType(LPCSTR emulatorName);
    // Loads a plug-in for one call of its "GetDefaultValues" on target; 0 when missing.
    static int GetTEDefaultValues(LPCSTR libraryFile, CTeData* target);
    // Loads a plug-in for one call of its "ClearScreenAndStatusLines" on this terminal data.
    int ClearTEScreenAndStatusLines(LPCSTR libraryFile);
    // The byte the emulator sends for a character; the low byte without an emulator or page.
    BYTE Uni2Key(WORD character);
    int ProgramKey(LPCSTR text, unsigned long flag);
    CGenTerminal* GetEmulator() const { return m_pEmulator; }

    // ---- Views ----
    void UpdateView();
    void HideCaret();
    void SetCaretRect();
    void ScrollToBottom();
    void UpdateWindow();
    void UpdateBorder();
    void PromptZmodemSendFile();
    void InvalidateCharRect(const RECT* cells);
    // Inline: every character written and every cursor move asks it, and without a view it does nothing.
    void InvalidateCharRect(int row, int column, int width, int height) {
        if (m_pDocument != nullptr)
            InvalidateCells(row, column, width, height);
    }
    ITeViewUpdates* GetDocument() const { return m_pDocument; }

    // ---- Dimensions and pages ----
    void SetDimensions(int columns, int lines);
    void SetLines(int lines);
    void SetColumns(int columns);
    void SetColumnMode(eTEColumnMode mode);
    void SetScrollbackSize(int lines);
    // Makes a page with the present size, appends it and makes its index current; the caller makes it
    // the current page.
    CGenTePage* Get_Te_Page();
    int NumberOfPages() const { return static_cast<int>(m_Pages.size()); }
    CGenTePage* GetPage(int index) const;
    CGenTePage* GetCurrentPage() const { return m_pCurrentPage; }
    int SwitchToPage(int page, int clear, int repaint);
    int CreateAdditionalTEPages(int count, int keep, int copySettings);
    int UpdateAllPageSettings();

    // ---- Settings ----
    void CopySettings(CTeData* source);
    CString GetTerminalType() const { return m_strTerminalType; }
    void SetTerminalType(LPCSTR type) { m_strTerminalType = type ? type : ""; }
    CString GetAnswerBackMessage() const { return m_strAnswerBack; }
    CAttributeMap* GetAttributeMap(int index) { return &m_AttributeMaps[static_cast<std::size_t>(index)]; }
    CAttributeMap* GetAttributeColours() { return m_AttributeMaps.data(); }
    void SetAttributeColours(const CAttributeMap* table);
    DWORD GetReverseForegroundColour() const;
    DWORD GetReverseBackgroundColour() const;
    int GetCommunicationMode() const { return m_nCommunicationMode; }
    void SetCommunicationMode(int mode) { m_nCommunicationMode = mode; }
    int GetBlockCursor() const { return m_bBlockCursor; }
    void SetBlockCursor(int on);
    int GetNoCursor() const { return m_bNoCursor; }
    void SetNoCursor(int on);
    int GetDisplayCursorMode() const { return m_nDisplayCursorMode; }
    void SetDisplayCursorMode(int mode) { m_nDisplayCursorMode = mode; }
    int IsQrtFont() const { return m_bProductFont; }
    void SetQrtFont(int on) { m_bProductFont = on; }
    int IsQrtBitmapFont() const { return m_bBitmapFont; }
    void SetQrtBitmapFont(int on) { m_bBitmapFont = on; }

    // ---- Display settings ----
    // The face "Quorbis 2000 terminal" names the product's bitmap fonts; a face containing "Quorbis 2000"
    // otherwise is one of its terminal fonts.
    static constexpr const char* kBitmapFace = "Quorbis 2000 terminal";
    static constexpr const char* kProductFace = "Quorbis 2000";
    // Completes the screen font description: the bitmap faces' numbering and fall-back, the enumerated
    // style, the font flags and the character set.
    void PrepareFontInfo();
    // TRUE once the bitmap fonts for the present column count are there; stays TRUE for the process.
    BOOL IsQRTBitmapFontInitialized() const;
    // The bitmap font set for the present column count (more than 131 columns: the wide set).
    std::array<std::unique_ptr<CFont>, 256>& CurrentBitmapFonts();
    // Display-mode bits: 1 blanked, 2 main window hidden, 4 main window minimised; 0 clears them all.
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_nDisplayMode; }
    void SetMainWindow(ITeMainWindow* window) { m_pMainWindow = window; }
    // The default colours of an appearance by its colour modes (bold and dim move a palette colour one
    // step within its group of three).
    void GetCodedColours(int index, DWORD* foreground, DWORD* background);
    // Brings an attached thin client up to date after a session was loaded.
    void UpdateThinClientFromLoaded();

    // ---- Colours of new text ----
    void SetForegroundColour(DWORD colour);
    void SetBackgroundColour(DWORD colour);
    void SetReverseForegroundColour(DWORD colour);
    void SetReverseBackgroundColour(DWORD colour);
    // Records a host colour change (only while connected); the first one of each kind repaints.
    void ColourChanged(int foreground);
    // The colours written text takes with the current page's in-use attributes.
    void ModifyUsingColourMapAndAttributes(DWORD* foreground, DWORD* background);
    void FgrdColor_Graphics_Set(DWORD) { m_LineGraphicsColours.ForegroundStyle = 2; }
    void BgrdColor_Graphics_Set(DWORD) { m_LineGraphicsColours.BackgroundStyle = 2; }
    void Set_FgColAssoc_Graphics(DWORD colour);
    void Set_BgColAssoc_Graphics(DWORD colour);
    DWORD Get_FgColAssoc_Graphics() const { return m_LineGraphicsColours.ForegroundColour; }
    DWORD Get_BgColAssoc_Graphics() const { return m_LineGraphicsColours.BackgroundColour; }

    // ---- Visual (field) attributes of block-mode terminals ----
    BOOL CheckLineForVisualAttribute(int row);
    void UpdateForVisualAttrib(int fromStart);
    DWORD GetVisualAttribute();

    // ---- Screen operations: writing, cursor and scrolling ----
    // Writes a run of characters with their raw bytes (two arrays of equal length ending in 0).
    void TextAction(const WORD* characters, const BYTE* raw) {
        if (!m_bSingleCellPath || characters[0] == 0 || characters[1] != 0 || !WriteOneCell(characters[0], raw[0]))
            WriteRun(characters, raw);
    }
    // One character on a plain cell takes a shorter path with the same result; false turns it off (tests
    // compare the two).
    bool m_bSingleCellPath = true;
    // The same in insert mode: each character first wraps when a wrap is pending, then opens a cell at
    // the cursor and is written there, so that what is pushed off the line's end is lost and nothing
    // depends on how the output was cut into runs.
    void InsertText(const WORD* characters, const BYTE* raw);
    // On a double-width row a count of characters covers two cells each.
    int CellsForCharacters(const CGenTePage* page, int count) const;
    void DoCursorMotion(CGenTePage* page, int row, int column, int absolute);
    // DoCursorMotion(page, row, column, 1), inline: full-screen programs place the cursor before nearly
    // every cell they write. Without cursor wrap and protected fields such a move is a clamp into the page
    // (from the top margin in origin mode), a double-width row's column doubled and the pending wrap
    // dropped.
    void DoAbsoluteCursorMotion(CGenTePage* page, int row, int column) {
        if (m_bCursorWrap || page != m_pCurrentPage || page->m_bProtectMode) {
            DoCursorMotion(page, row, column, 1);
            return;
        }
        const int last = page->m_nRows - 1;
        const int floor = page->m_bOriginMode ? page->m_nTopMargin : page->m_nReservedTop;
        const int r = std::min(std::max(std::min(row, last), floor), last);
        const bool wide = page->Is_Dblwidthline(r) != 0;
        const int c = wide ? std::clamp(2 * column, 0, std::max(page->m_nColumns - 2, 0))
                           : std::clamp(column, 0, page->m_nColumns - 1);
        const int oldRow = page->m_nCursorRow;
        const int oldColumn = page->m_nCursorCol;
        page->m_nCursorRow = r;
        page->m_nCursorCol = c;
        page->m_bPendingWrap = 0;
        if (m_pDocument != nullptr)
            InvalidateMotion(page, oldRow, oldColumn, wide);
    }
    void DoLineFeed(CGenTePage* page);
    void DoCarriageReturn(CGenTePage* page);
    void ForwardTab(int count);
    void BackTab(int count);
    void ScrollUp(int lines);
    void ScrollDown(int lines);
    void InsertChar(int count, int withAttributes, int endColumn);
    void DeleteChar(int count, int withAttributes, int startColumn);
    void InsertLine(int count, int withAttributes);
    void DeleteLine(int count, int withAttributes);
    void SaveCursorPosition(CGenTePage* page);

    // ---- Screen operations: erasing and attribute setting ----
    void ClearChar(int count, WCHAR fill, int skipProtected, int doNotStop, int makeProtected,
                   int currentAttributes);
    void ClearLine(int row, ClearMode mode, WCHAR fill, int skipProtected, int doNotStop, int makeProtected,
                   int currentAttributes, int keepProtected);
    void ClearCurrentLine(ClearMode mode, WCHAR fill, int skipProtected, int doNotStop, int makeProtected,
                          int currentAttributes, int keepProtected);
    void ClearScreen(ClearMode mode, WCHAR fill, int homeCursor, int skipProtected, int makeProtected,
                     int currentAttributes, int keepProtected);
    void ClearColumn(int firstRow, int lastRow, int column, WCHAR fill, int skipProtected, int doNotStop,
                     int makeProtected, int currentAttributes, int keepProtected);
    void SetLineAttributes(int row, ClearMode mode, AttributeSetMode setMode, unsigned long attr,
                           int skipProtected, int doNotStop);
    void SetPageAttributes(ClearMode mode, AttributeSetMode setMode, unsigned long attr, int skipProtected,
                           int doNotStop);
    void SetPartLineAttributes(int row, int firstColumn, int lastColumn, AttributeSetMode setMode,
                               unsigned long attr, int skipProtected, int doNotStop);

    // ---- Connection calls ----
    void SetComms(ITeComms* comms);
    ITeComms* GetComms() const { return m_pComms; }
    int OpenConnection(str_connect_info* settings, LPCSTR terminalType, int state, LPCSTR command);
    int OpenConnectionHSS();
    int GetInvokeHSS() const { return m_bInvokeHSS; }
    int CloseConnection();
    int ReadConnection(void* buffer, unsigned long size, unsigned long* read);
    int WriteConnection(const void* data, unsigned long length, unsigned long* written);
    // Sends the whole text; 1 when all of it went (also for an empty text), 0 on a failure.
    int WriteConnection(LPCSTR text);
    void SetConnectionState(int state);
    int IsParitySet();
    int SetXferToUnixApp(int on);
    int ClearBuffer(unsigned long which);
    unsigned long GetRXCount(unsigned long wait, unsigned long* count);
    unsigned long GetTXCount(unsigned long wait, unsigned long* count);
    unsigned long NumberOfDataBits(unsigned long* bits);
    unsigned long TelnetBinaryMode(int on);
    int RegisterProtocolExtras(str_protocol_extra* extras);
    int InvokeProtocolExtra(unsigned long id);
    void SetConnectionNotify(HWND, unsigned) {}
    unsigned long GetConnection() const { return m_dwConnection; }

    // ---- Private host protocol ----
    // The reply prefix, the type, the text and the reply terminator to the host; 0 without sending while
    // no connection is open, else the result of writing it.
    int SendServerInformationPacket(char type, const CString& text);
    // "=": the reply prefix (S) or terminator (E), back to the default when no text follows.
    void ProcessConfigureSequence(const CString& text);
    // "a": selector ";" appearance text, applied to the appearance the selector keys (or all, "+").
    void ProcessAttributeMappingPacket(const CString& text);
    // An appearance text ("=" reset mode, then items) applied item by item; a malformed item ends it.
    void ProcessAppearancePacket(const CString& text, CAttributeMap* map);
    // "e": printing controlled by the host (thin-client printing); 0.
    int ProcessVendrelLP(const CString& text);
    // "f": "face";"style"[;size[;width]] of the screen font.
    void ProcessAppearanceFontPacket(const CString& text);
    // "i": replies with this PC's address (text with "0") or the user's client address ("1"), each only
    // while m_bHostMayAskAddress allows it; otherwise, and when there is none, an empty reply.
    void ProcessIPAddressRequest(CTeData* data, const CString& text);
    // "l": n[;m] line-drawing alternatives, style and width.
    void ProcessAppearanceAlternativeLineDrawPacket(const CString& text);
    // "m": the text a mouse mapping sends, programmed by the host.
    void ProgramMouse(const CString& selector, const BYTE* data, unsigned length);
    // "w": which mouse events are reported to the host.
    void ProcessMouseMessagingPacket(const CString& text);
    // The host's request to open a file, program or URL: runs nothing before the user agreed in a message
    // box naming exactly what will run, except URLs of the schemes in m_strHostURLSchemes. Programs get
    // their parameters as an argument vector, never through a shell. Once the user has said No, the
    // host's later requests on that connection are refused without a box (told on the status bar).
    void OpenHostRequest(const CString& text);
    // A notice on a host request the session did not carry out (ReportHostNotice).
    void TellHostRequestNotice(UINT id);
    // The program a host request names, searched as FindProgram does; "" when there is none.
    CString FindRequestedProgram(const CString& name);

    // ---- Stored form ----
    void Serialize(CArchive& ar) override;

    // ---- Fields ----
    IThinClientSession* m_pThinClient = nullptr;
    ITeViewUpdates* m_pDocument = nullptr;
    CAttributeMap m_LineGraphicsColours; // colour association of line-graphics characters
    CString m_strTerminalType;
    DWORD m_dwConnection = 0;
    int m_bInvokeHSS = 0;
    int m_nDisplayCursorMode = 0;
    int m_bBlockCursor = 1;
    int m_bNoCursor = 0;
    std::array<CAttributeMap, 80> m_AttributeMaps;
    CAttributeMap m_SpareAttributeMap;
    ITeKeyMap* m_pKeyMap = nullptr;
    std::vector<std::unique_ptr<CGenTePage>> m_Pages;
    CGenTePage* m_pCurrentPage = nullptr;
    int m_nCurrentPage = 0;
    CString m_strAnswerBack;
    CGenTerminal* m_pEmulator = nullptr; // belongs to its plug-in
    int m_bSpareViewFlag = 1;
    int m_bAutoWrap = 1;
    std::array<int, 2> m_nCaretFlags{1, 0};
    int m_bSteadyCursor = 0;
    int m_bDeferredWrap = 0;
    std::array<int, 8> m_nCaretBlinkState{0, 0, 0, 0, 1, 1, 0, 0};
    int m_bEraseInCurrentAttributes = 1;
    int m_bKeepSettings = 0;
    int m_bCursorWrap = 0;
    std::array<int, 3> m_nEmulatorShape{-1, -1, 0};
    int m_nCommunicationMode = 0;
    int m_nEmulatorFlag = 0;
    int m_bCRAddsLF = 0;
    std::array<int, 2> m_nSpare{0, 0};
    RECT m_rectPaint{};
    int m_nScrollbackCursorRow = -1;
    int m_nNormalColumns = 80;
    int m_nWideColumns = 132;
    int m_bWideAtSave = 0;
    int m_nColumns = 80;
    int m_nLines = 24;
    int m_nTransmitNewLineMode = 1;
    int m_nReceiveNewLineMode = TE_NEWLINE_AS_RECEIVED;
    int m_nBlinkInterval = 500;
    int m_nCursorBlinkInterval = 500;
    int m_nScrollbackSize = 0;
    int m_nTopReservedLines = 0;
    int m_nBottomReservedLines = 0;
    int m_nNationalMode = 0;
    CString m_strNationalSet;
    CString m_strCharacterSetText;
    DWORD m_dwDefaultForeground = TE_DEFAULT_FOREGROUND;
    DWORD m_dwDefaultBackground = TE_DEFAULT_BACKGROUND;
    DWORD m_dwBorderBackground = TE_DEFAULT_BACKGROUND;
    HMODULE m_hEmulatorLibrary = nullptr;
    CTEPrinter m_Printer;
    std::array<std::vector<WORD>, 2> m_arrWyseCharacters;
    TeFontDescription m_TerminalFont;
    CString m_strAltLineDrawingName;
    int m_bForegroundChanged = 0;
    int m_bBackgroundChanged = 0;
    int m_bResetColoursOnAttributeReset = 0;
    int m_bLineDrawingAlternatives = 0;
    int m_nLineDrawingStyle = 0; // 0 "Standard", 1 "Curved"
    int m_nLineDrawingSize = 0;
    int m_bWideColumnsInUse = 0;
    std::array<CMouseMappingInfo, 9> m_MouseMappings;
    std::array<int, 5> m_nMouseMessaging{};
    int m_bMouseMappingOn = 1;
    int m_bZmodemAutoStart = 0;
    int m_bZmodemDetection = 0;
    int m_bZmodemPromptPending = 0;
    // Set by the terminal once it has typed the host's receive command for a send, cleared when the send
    // ends, so that the command goes out once per send.
    int m_bZmodemSendPending = 0;
    int m_nZmodemOption = 0;
    CString m_strZmodemReceiveCommand;
    int m_nSessionOption = 0;
    int m_bUseNationalReplacement = 0;
    int m_bIgnoreAutoWrapMode = 0;
    int m_bIgnore8BitCSI = 0;
    int m_bVTResetSetsNationalMode = 0;
    // The rules document's face-lifting switches, handed over by the session document. Sticky: written
    // and erased cells keep their URL marks (0: every change removes them). The engine option: a
    // whole-screen clear removes them all the same.
    int StickyFaceLifting = 1;
    int EngineFaceLiftOption = 1;
    std::array<int, 2> m_nSessionValues{0, 0};
    CTheosFileTransfer m_HostFileTransfer;
    int m_bViewFlag = 0;
    int m_nSpareInt = 0;
    int m_bVisualAttributesInUse = 0;
    int m_bVisualAttributeToEnd = 1;        // carrying a visual attribute forward reaches the page's end
    int m_bVisualAttributePassOver = 1;     // ... and passes over later attribute cells
    int m_bRewriteVisualAttributeCells = 1; // 0: a first write into a write-once cell only clears the mark
    std::array<char, 9> m_szLanguageCode{};
    int m_nLanguageValue = 0;
    int m_bBitmapFont = 0;
    int m_bProductFont = 0;
    int m_bWholeScreenClearing = 0;
    CString m_strReplyPrefix;
    CString m_strReplyTerminator;
    int m_bKeepBlinkFields = 1;

    // Display state that is not stored.
    enum { BitmapFontsNormal = 0, BitmapFontsWide = 1 };
    // Per high byte of a character; the terminal view fills them after each font fit.
    std::array<std::array<std::unique_ptr<CFont>, 256>, 2> m_BitmapFonts;
    int m_bNoFont = 0; // set by the view while no screen font of the needed size exists
    int m_nDisplayMode = 0;
    int m_bScreenBlanked = 0;
    RECT m_rectCursor{};                      // in pixels; the view sets it before it paints the cursor cell
    // The painter's line-drawing renderer (a CLineDrawingSampleTextArea), made when it first draws.
    std::unique_ptr<CObject> m_pLineDrawing;
    ITeMainWindow* m_pMainWindow = nullptr;
    // Mouse messaging set by the host, by index.
    enum {
        MouseButtons = 0,
        MouseReportKeys = 1,
        MouseReportButtons = 2,
        MouseReportMotion = 3,
        MousePointer = 4,
    };
    // Session settings the terminal program gives (not stored here): URL schemes the host may open without
    // asking (";"-separated, e.g. "https;mailto"), and whether the host may learn the PC's address.
    CString m_strHostURLSchemes;
    int m_bHostMayAskAddress = 0;
    // Set when the user said No to a request of the host's on the connection named (not stored).
    BOOL m_bHostRequestDeclined = FALSE;
    unsigned long m_dwDeclinedConnection = 0;
    // The host request notice last logged, and on which connection: the host repeating it is logged once.
    CString m_strLoggedHostNotice;
    unsigned long m_dwLoggedNoticeConnection = 0;
    // The program a host request named last, what the search found for it ("" for nothing) and when.
    CString m_strRequestedProgram;
    CString m_strFoundProgram;
    ULONGLONG m_ullProgramSearchedAt = 0;

private:
    void CommonConstruct();
    void Initialise(ITeViewUpdates* document, ITeKeyMap* keyMap);
    void SendHint(int hint, const RECT* cells = nullptr);
    void InvalidateCells(int row, int column, int width, int height);
    // The cells a cursor motion leaves and reaches, the reached one at the cursor.
    void InvalidateMotion(CGenTePage* page, int oldRow, int oldColumn, bool wideNow);
    // TextAction's shorter path for one character: false, having changed nothing, where it does not apply.
    bool WriteOneCell(WORD character, BYTE raw);
    // TextAction's general loop.
    void WriteRun(const WORD* characters, const BYTE* raw);
    void ReleaseEmulatorLibrary();
    void ReadFromArchive(CArchive& ar);
    void WriteToArchive(CArchive& ar);
    // The screen operations' blank cell values and the shared erase step.
    CAttributeMap* MappingOrDefault(CGenTePage* page, DWORD attr);
    // The mapping last looked up while erasing, kept over the lines of one erase: the cells mostly share
    // their key, and the lookup searches every appearance.
    struct EraseMapping {
        bool known = false;
        DWORD key = 0;
        CAttributeMap* map = nullptr;
    };
    void ClearLine(int row, ClearMode mode, WCHAR fill, int skipProtected, int doNotStop, int makeProtected,
                   int currentAttributes, int keepProtected, EraseMapping& mapping);
    // shownByte: the terminal byte of the character an erased cell shows, the same for every cell.
    void EraseCell(CGenTePage* page, CLineInfo* line, int column, WCHAR fill, BYTE shownByte, int makeProtected,
                   int currentAttributes, int keepProtected, EraseMapping& last);
    void RecycleLine(CGenTePage* page, std::unique_ptr<CLineInfo> line);
    // Lines of the scrolling region move away from the cursor row (insert) or towards it (delete).
    void ShiftRegionLines(int count, int withAttributes, bool insert);
    std::unique_ptr<CLineInfo> BlankLine(CGenTePage* page, DWORD fore, DWORD back, DWORD attr,
                                         CAttributeMap* map);

    ITeComms* m_pComms = nullptr;
    // One line that scrolled off is kept for the next blank line, so steady scrolling allocates no cells.
    std::unique_ptr<CLineInfo> m_pSpareLine;
};
