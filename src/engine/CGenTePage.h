// One terminal screen of a session: rows of cells with their scroll-back, the cursor, the margins, the
// tab stops, the attribute word that written characters take, the Wyse 60 character-set slots and the
// per-page modes. The terminal data owns its pages and hands the current one to the emulator and the
// views; the screen operations, the emulations and the painter read and change a page only through the
// members here.
//
// Row addressing: a row below the reserved top rows addresses the status-line store; any other row r the
// line store element r + view top. The double-size queries, the marking operations and the functions
// whose names end in IncScrollback always use the line store. An index or column outside the stores
// raises CInvalidArgException.
//
// The line store holds the scroll-back lines (oldest first) followed by one line per screen row; a
// reserved top row's element exists there but the status line stands in for it.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "charsets/CUnicodeMapping.h"
#include "engine/CLineInfo.h"
#include "engine/TeDefs.h"

class CAttributeMap;
class CDC;
class CPalette;
class CParsedURL;
struct HDC__;
class CTeData;

// The attribute combinations that have named tests: name and bits (Is_CurAttr_DimRev,
// Is_InUseAttr_DimRev, ...).
#define QRT_TE_ATTRIBUTE_COMBINATIONS(X)                                                                     \
    X(Dim, 0x20)                                                                                             \
    X(Bold, 0x10)                                                                                            \
    X(Rev, 0x1)                                                                                              \
    X(Under, 0x4)                                                                                            \
    X(Blnk, 0x2)                                                                                             \
    X(Inv, 0x8)                                                                                              \
    X(RevInv, 0x9)                                                                                           \
    X(DimInv, 0x28)                                                                                          \
    X(BlnkInv, 0xA)                                                                                          \
    X(UnderInv, 0xC)                                                                                         \
    X(DimRev, 0x21)                                                                                          \
    X(BoldRev, 0x11)                                                                                         \
    X(DimRevInv, 0x29)                                                                                       \
    X(RevBlnk, 0x3)                                                                                          \
    X(RevBlnkInv, 0xB)                                                                                       \
    X(DimBlnk, 0x22)                                                                                         \
    X(BoldBlnk, 0x12)                                                                                        \
    X(DimBlnkInv, 0x2A)                                                                                      \
    X(RevUnder, 0x5)                                                                                         \
    X(RevUnderInv, 0xD)                                                                                      \
    X(DimUnder, 0x24)                                                                                        \
    X(BoldUnder, 0x14)                                                                                       \
    X(DimUnderInv, 0x2C)                                                                                     \
    X(UnderBlnk, 0x6)                                                                                        \
    X(UnderBlnkInv, 0xE)                                                                                     \
    X(RevDimBlnk, 0x23)                                                                                      \
    X(RevBoldBlnk, 0x13)                                                                                     \
    X(RevDimBlnkInv, 0x2B)                                                                                   \
    X(RevUnderDim, 0x25)                                                                                     \
    X(RevUnderBold, 0x15)                                                                                    \
    X(RevUnderDimInv, 0x2D)                                                                                  \
    X(RevUnderBlnk, 0x7)                                                                                     \
    X(RevUnderBlnkInv, 0xF)                                                                                  \
    X(BlnkUnderDim, 0x26)                                                                                    \
    X(BlnkUnderBold, 0x16)                                                                                   \
    X(BlnkUnderDimInv, 0x2E)                                                                                 \
    X(RevUnderBlnkDim, 0x27)                                                                                 \
    X(RevUnderBlnkBold, 0x17)                                                                                \
    X(RevUnderBlnkDimInv, 0x2F)

// Bits of the examined word with their own tests (the result is the bit's value, not 1).
#define QRT_TE_EXAMINED_BITS(X)                                                                              \
    X(Dim, 0x20)                                                                                             \
    X(Bold, 0x10)                                                                                            \
    X(Null, 0x40)                                                                                            \
    X(Marked, 0x400)                                                                                         \
    X(DownLoad, 0x100)                                                                                       \
    X(Blinking, 0x2)                                                                                         \
    X(Reversed, 0x1)                                                                                         \
    X(Graphics, 0x200)                                                                                       \
    X(Erasable, 0x80)                                                                                        \
    X(Invisible, 0x8)                                                                                        \
    X(Underlined, 0x4)                                                                                       \
    X(URL, 0x800)

// Bits of the in-use word with On and Off operations (Set_InUse_Dim_On, Set_InUse_Dim_Off, ...).
#define QRT_TE_INUSE_BITS(X)                                                                                 \
    X(Dim, 0x20)                                                                                             \
    X(Null, 0x40)                                                                                            \
    X(Bold, 0x10)                                                                                            \
    X(Marked, 0x400)                                                                                         \
    X(DownLoad, 0x100)                                                                                       \
    X(Blinking, 0x2)                                                                                         \
    X(Reversed, 0x1)                                                                                         \
    X(Erasable, 0x80)                                                                                        \
    X(Graphics, 0x200)                                                                                       \
    X(Invisible, 0x8)                                                                                        \
    X(Underlined, 0x4)                                                                                       \
    X(URL, 0x800)                                                                                            \
    X(ColourMapped, 0x1000)                                                                                  \
    X(AlternativeLineDraw, 0x2000)

// Bits of a cell with Is_ tests (Is_Dim, ...; all but Marked resolve the row by the usual rule).
#define QRT_TE_CELL_TEST_BITS(X)                                                                             \
    X(Dim, 0x20)                                                                                             \
    X(Bold, 0x10)                                                                                            \
    X(Null, 0x40)                                                                                            \
    X(DownLoad, 0x100)                                                                                       \
    X(Blinking, 0x2)                                                                                         \
    X(Reversed, 0x1)                                                                                         \
    X(Graphics, 0x200)                                                                                       \
    X(Erasable, 0x80)                                                                                        \
    X(Invisible, 0x8)                                                                                        \
    X(Underlined, 0x4)                                                                                       \
    X(URL, 0x800)

// Bits of a cell with On and Off operations (Set_Dim_On, Set_Dim_Off, ...; Marked handled apart).
#define QRT_TE_CELL_SET_BITS(X)                                                                              \
    X(Dim, 0x20)                                                                                             \
    X(Bold, 0x10)                                                                                            \
    X(Null, 0x40)                                                                                            \
    X(DownLoad, 0x100)                                                                                       \
    X(Blinking, 0x2)                                                                                         \
    X(Reversed, 0x1)                                                                                         \
    X(Erasable, 0x80)                                                                                        \
    X(Graphics, 0x200)                                                                                       \
    X(Invisible, 0x8)                                                                                        \
    X(Underlined, 0x4)                                                                                       \
    X(AlternativeLineDraw, 0x2000)

class CGenTePage : public CObject {
public:
    CGenTePage(CTeData* data, int rows, int columns);
    ~CGenTePage() override;
    CGenTePage(const CGenTePage&) = delete;
    CGenTePage& operator=(const CGenTePage&) = delete;

    // ---- Geometry, scroll-back and settings ----
    void ReInitColours();
    void SetRows(int rows);
    // Column counts are capped at TE_MAX_COLUMNS: the tab stops and the status line hold no more.
    void SetColumns(int columns);
    void SetDimensions(int columns, int rows);
    void SetScrollbackSize(int lines);
    void SetScrollingRegion(int top, int bottom);
    // A stop every eight columns over the widest page, as terminals start: a screen switched to 132
    // columns has its stops beyond column 80 too.
    void ResetTabStops();
    // Column numbers counted from 1.
    void SetHorizontalScrollingRegion(int left, int right);
    // Inline for the screen rows: text writing looks up a line per run.
    CLineInfo* GetCurrentLineInfo(int row) {
        return row >= m_nReservedTop ? &StoreLine(row + m_nViewTop) : &Line(row);
    }
    CTeData* GetTeData() const { return m_pTeData; }
    void CopySettings(const CGenTePage* from);

    // Lines of the line store by index (scroll-back first), for the screen operations.
    int GetLineStoreCount() const { return static_cast<int>(m_Lines.size()); }
    CLineInfo* GetStoreLine(int index);
    // A new line of columns blank cells; the screen operations build scrolled-in lines with it.
    std::unique_ptr<CLineInfo> MakeLine(int columns, DWORD fore, DWORD back, DWORD attr,
                                        CAttributeMap* map) const;
    // Moves lines of the store: the line at index leaves the store (returned), a line enters at index.
    std::unique_ptr<CLineInfo> TakeStoreLine(int index);
    void InsertStoreLine(int index, std::unique_ptr<CLineInfo> line);

    // Inline: cursor motion asks it twice per move.
    int Is_Dblwidthline(int row) const {
        const int t = StoreLine(row + m_nViewTop).m_nLineType;
        return (t == 2 || t == 5 || t == 6) ? 1 : 0;
    }
    int Is_Dblheightline(int row) const;
    int Is_DblheightlineTop(int row) const;
    int Is_DblheightlineBottom(int row) const;
    int Is_DblheightDblwidthlineTop(int row) const;
    int Is_DblheightDblwidthlineBottom(int row) const;
    int Is_DblheightSinglewidthlineTop(int row) const;
    int Is_DblheightSinglewidthlineBottom(int row) const;

    // ---- Cell values ----
    // Stores the character and byte; unless the terminal data keeps URL marks, removes the cell's mark.
    void SetCharacterValues(int row, int column, WCHAR ch, BYTE b);
    void SetCharacterValues(int row, int column, WCHAR ch);
    // The column is clamped to the page first.
    void Get_Char(int row, int column, WCHAR* out);
    void InitCharAttribs(int row, int column);
    // The in-use word, the current appearance and the page's last invisible/reverse.
    void Set_Char_Attr(int row, int column);
    // The word, the appearance it selects (when one does) and the last invisible/reverse it implies.
    void Set_Char_Attr(int row, int column, DWORD attr);
    // The same with attr's mapping (GetAttributeMapping) looked up already, for runs of one attribute.
    void Set_Char_Attr(int row, int column, DWORD attr, CAttributeMap* mapping);
    void Set_Char_FColor(int row, int column, DWORD colour);
    void Set_Char_BColor(int row, int column, DWORD colour);
    DWORD Get_Char_FColor(int row, int column);
    DWORD Get_Char_BColor(int row, int column);
    DWORD Get_FColor(int row, int column) { return Get_Char_FColor(row, column); }
    DWORD Get_BColor(int row, int column) { return Get_Char_BColor(row, column); }
    DWORD Get_Attribute(int row, int column);

    // ---- The page's attribute words ----
#define QRT_TE_X(name, bits)                                                                                 \
    int Is_CurAttr_##name() const {                                                                          \
        return (m_dwCurAttr & TE_ATTR_COMPARE_MASK) == (bits) ? 1 : 0;                                       \
    }                                                                                                        \
    int Is_InUseAttr_##name() const {                                                                        \
        return (m_dwInUseAttr & TE_ATTR_COMPARE_MASK) == (bits) ? 1 : 0;                                     \
    }
    QRT_TE_ATTRIBUTE_COMBINATIONS(QRT_TE_X)
#undef QRT_TE_X
#define QRT_TE_X(name, bits)                                                                                 \
    int Is_Cur##name() const {                                                                               \
        return static_cast<int>(m_dwCurAttr & (bits));                                                       \
    }
    QRT_TE_EXAMINED_BITS(QRT_TE_X)
#undef QRT_TE_X
    // The URL bit lies outside the compare mask; these test the bit alone.
    int Is_CurAttr_URL() const {
        return (m_dwCurAttr & TE_ATTR_URL) ? 1 : 0;
    }
    int Is_InUseAttr_URL() const {
        return (m_dwInUseAttr & TE_ATTR_URL) ? 1 : 0;
    }
    int Is_CurEQMarked() const {
        return (m_dwCurAttr & TE_ATTR_ALL_TO_URL) == TE_ATTR_MARKED ? 1 : 0;
    }
    int Is_CurAttr_Vals() const {
        return (m_dwCurAttr & TE_ATTR_ALL_TO_URL) != 0 ? 1 : 0;
    }
    int Is_InUseAttr_Graphics() const {
        return (m_dwInUseAttr & TE_ATTR_GRAPHICS) ? 1 : 0;
    }
    int Is_CmpAttr_Graphics() const {
        return (m_dwCmpAttr & TE_ATTR_GRAPHICS) ? 1 : 0;
    }
    int Is_CmpAttr_Reversed() const {
        return (m_dwCmpAttr & TE_ATTR_REVERSED) ? 1 : 0;
    }
    int Is_CmpAttr_DownLoad() const {
        return (m_dwCmpAttr & TE_ATTR_DOWNLOAD) ? 1 : 0;
    }
    int Is_CmpAttr_Underline() const {
        return (m_dwCmpAttr & TE_ATTR_UNDERLINED) ? 1 : 0;
    }

#define QRT_TE_X(name, bits)                                                                                 \
    void Set_InUse_##name##_On() {                                                                           \
        SetInUseBitOn(bits);                                                                                 \
    }                                                                                                        \
    void Set_InUse_##name##_Off() {                                                                          \
        SetInUseBitOff(bits);                                                                                \
    }
    QRT_TE_INUSE_BITS(QRT_TE_X)
#undef QRT_TE_X
    void Set_CurGraphics_Off() {
        m_dwCurAttr &= ~static_cast<DWORD>(TE_ATTR_GRAPHICS);
    }
    void Set_CurDownLoad_Off() {
        m_dwCurAttr &= ~static_cast<DWORD>(TE_ATTR_DOWNLOAD);
    }
    void Set_CurErasable_Off() {
        m_dwCurAttr &= ~static_cast<DWORD>(TE_ATTR_ERASABLE);
    }

    void SetCurrentAttribute(DWORD attr);
    void InitInUseAttribs();
    int AttribsInUse() const {
        return (m_dwInUseAttr & TE_ATTR_COMPARE_MASK) != 0 ? 1 : 0;
    }
    DWORD CurrentAttribs() const {
        return m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    }
    DWORD CurrentAttribColourMapped() const {
        return m_dwInUseAttr & TE_ATTR_COLOURMAPPED;
    }
    void Get_CmpAttr(int row, int column);
    void Get_CurAttr(int row, int column);
    int Is_DiffAttr(int row, int column);

    DWORD GetWriteProtectAttrib() const {
        return m_dwWriteProtectAttr;
    }
    void Use_InUse_As_DefaultWriteProtect() {
        m_dwDefaultWriteProtectAttr = m_dwInUseAttr;
    }
    void Set_InUse_As_DefaultWriteProtect() {
        m_dwInUseAttr = m_dwDefaultWriteProtectAttr;
    }
    void Set_InUse_To_WProtAttr(int save);
    void Set_InUse_To_NonWProtAttr(int save);
    void MergeWProtectAttribsWithNonWProtectAttribs(int toInUse);
    void SetWriteProtectMode(int row, int column, int on);

    // ---- Attribute bits of cells ----
#define QRT_TE_X(name, bits)                                                                                 \
    int Is_##name(int row, int column) {                                                                     \
        return (Get_Attribute(row, column) & (bits)) ? 1 : 0;                                                \
    }
    QRT_TE_CELL_TEST_BITS(QRT_TE_X)
#undef QRT_TE_X
#define QRT_TE_X(name, bits)                                                                                 \
    void Set_##name##_On(int row, int column) {                                                              \
        Set_Bit_On(row, column, bits, 1);                                                                    \
    }                                                                                                        \
    void Set_##name##_Off(int row, int column) {                                                             \
        Set_Bit_Off(row, column, bits, 1);                                                                   \
    }
    QRT_TE_CELL_SET_BITS(QRT_TE_X)
#undef QRT_TE_X
    // Marking works on the line store so that scroll-back shown in the view can be marked.
    int Is_Marked(int row, int column) {
        return Is_Bitset(row, column, TE_ATTR_MARKED, 0);
    }
    void Set_Marked_On(int row, int column) {
        Set_Bit_On(row, column, TE_ATTR_MARKED, 0);
    }
    void Set_Marked_Off(int row, int column) {
        Set_Bit_Off(row, column, TE_ATTR_MARKED, 0);
    }
    // useStatus 0 makes every row address the line store.
    int Is_Bitset(int row, int column, DWORD mask, int useStatus);
    void Set_Bit_On(int row, int column, DWORD mask, int useStatus);
    void Set_Bit_Off(int row, int column, DWORD mask, int useStatus);

    void Set_URL_On(int row, int column);
    void Set_URL_On_Data(int row, int column, CAttributeMap* map, CParsedURL* url);
    void Set_URL_Off(int row, int column);
    void SetURLClickable(int row, int column, int on, int unused = 0);
    int GetURLClickable(int row, int column);
    int GetURLEditable(int row, int column);
    void SetSTX(int row, int column, int on);
    int GetSTX(int row, int column);
    void SetETX(int row, int column, int on);
    int GetETX(int row, int column);
    void Set_Visual_On(int row, int column, DWORD value);
    void Set_Visual_Off(int row, int column);
    int Is_Visual_On(int row, int column);
    DWORD Get_Visual_Attribute(int row, int column);
    void Set_VAWriteOnce_On(int row, int column);
    void Set_VAWriteOnce_Off(int row, int column);
    int Is_VAWriteOnce(int row, int column);
    CCharInfoEx* GetCharInfoEx(int row, int column);
    // Spreading a field attribute leaves whole screen rows without attribute cells that hold one
    // attribute word and mapping. The page keeps the last run of such rows and watches their lines, so
    // that a later spread of the same attribute passes the run in one step while none of them changed
    // (of two runs apart, the longer).
    // QuietRowsEnd: the end of the kept run that holds row for attr and mapping, else row itself.
    int QuietRowsEnd(int row, DWORD attr, CAttributeMap* mapping) const;
    // The line of the row reports its next change to the page (before KeepQuietRows names its row).
    void WatchQuietRow(int row);
    // Rows [from, to), each watched or in the kept run, hold attr and mapping and no attribute cell.
    void KeepQuietRows(int from, int to, DWORD attr, CAttributeMap* mapping);

    // ---- Text extraction ----
    // Results count the elements written; the caller gives room for them. On a double-width line each
    // wide character yields one element.
    int GetLineCharsIncScrollback(int storeIndex, int first, int last, WCHAR* out);
    int GetLineBytesIncScrollback(int storeIndex, int first, int last, BYTE* out);
    int GetLineChars(int row, int first, int last, WCHAR* out, int useStatus);
    int GetLineBytes(int row, int first, int last, BYTE* out, int useStatus);
    // Rows firstIndex .. endIndex - 1, each followed by CR LF (when crlf) and a NUL; the result counts
    // characters and CR LF pairs, not the NULs.
    int GetRectCharsIncScrollback(int firstIndex, int endIndex, int first, int last, WCHAR* out, int crlf);
    int GetRectBytesIncScrollback(int firstIndex, int endIndex, int first, int last, BYTE* out);
    int GetRectChars(int firstRow, int endRow, int first, int last, WCHAR* out, int crlf);
    int GetRectBytes(int firstRow, int endRow, int first, int last, BYTE* out);
    // The text of cells left .. right - 1 on rows top .. bottom - 1 as global memory in UTF-16 and in the
    // ANSI code page (either handle may be omitted; the caller owns the blocks). Lines run to the row's
    // end except in block mode; trim drops trailing blanks of a line whose row is blank beyond the range.
    int GetText(HGLOBAL* unicodeOut, HGLOBAL* ansiOut, RECT cells, int block, int useStatus, int trim);

    // ---- Colours and appearance mappings ----
    void SetCurColoursAndAttribs();
    void ChangedAttribs(int changed);
    int HaveAttribsChanged() const {
        return m_bAttribsChanged;
    }
    // The appearance an attribute word selects from the terminal data's table; null for URL cells.
    CAttributeMap* GetAttributeMapping(DWORD attr);
    DWORD GetCodedSysColor(int index) const;
    int Is_DiffColour(int row1, int column1, int row2, int column2);
    CAttributeMap* Get_Char_Mapping(int row, int column);
    void Set_Char_Mapping(int row, int column, CAttributeMap* map);
    void ClearScreenOfAllRules();

    // The painter's run for which UpdateStoredColorsWithAttributeMappingRules derives its colours.
    struct PaintRun {
        bool printer = false;
        CAttributeMap* appearance = nullptr;
        CAttributeMap* rulesAppearance = nullptr;
        DWORD foreground = 0;
        DWORD background = 0;
        bool reversed = false;
        bool bold = false;
        bool dim = false;
        const DWORD* palette = nullptr; // RGB entries indexed by palette number
        int paletteSize = 0;
    };
    void UpdateStoredColorsWithAttributeMappingRules(const PaintRun& run);
    enum {
        ColourFore,
        ColourBack,
        ColourForeHighlight,
        ColourForeShadow,
        ColourBackHighlight,
        ColourBackShadow
    };

    // Draws the character stored at the cell at x, y with a plain text-out; one character whatever the
    // count.
    void Send_TextOut(CDC* dc, int x, int y, int row, int column, int count);

    // ---- Painting ----
    // Draws cells.left .. cells.right - 1 of rows cells.top .. cells.bottom - 1, the first cell at origin,
    // in cells of cellSize pixels, cutting each row into runs of cells that look alike. Without a device
    // context it refreshes only an attached thin client (UpdateCell per cell). blinkPhase is nonzero
    // while blinking text is shown; palette is the view's (the device context's when null). The painter
    // is not re-entrant: only the user-interface thread paints, and a paint never calls back into one.
    // Rows wider than TE_MAX_COLUMNS are beyond the painter.
    void QuickColourPaint(CDC* dc, const RECT& cells, POINT origin, SIZE cellSize, const RECT& client,
                          int scrollOffset, int blinkPhase, CPalette* palette);
    // The text output of every run: with the product's bitmap fonts prepared (and not on a printer) the
    // text goes out piece by piece in the font of each high byte; otherwise one ExtTextOutW. TRUE.
    BOOL QRTExtTextOutW(HDC__* dc, int x, int y, UINT options, const RECT* clip, const WCHAR* text,
                        UINT count, const int* advances);
    // Turns a run drawn at normal size at x, y into its double-width or double-height form in place.
    void DrawDoubleHeightDoubleWidth(CDC* dc, int x, int y, int row, int first, int count, SIZE cellSize);
    // Rearranges a row for a new line type (1 to 6): widening spreads the first half of the row over
    // pairs of cells, narrowing gathers the even columns; the cursor column follows. Returns 1.
    int UpdateLineForDoubleWidthHeight(int row, int lineType);

    // ---- Blink fields of a row ----
    // Adds (on) or removes columns first .. first + count of the row's blink fields.
    void BlinkModify(int row, int first, int count, int on);
    // The same on a line of this page already in hand.
    void BlinkModify(CLineInfo& line, int first, int count, int on);

    // ---- Fields ----
    CTeData* m_pTeData;
    DWORD m_dwCmpAttr = TE_ATTR_ERASABLE;
    DWORD m_dwCurAttr = TE_ATTR_ERASABLE; // the examined word
    DWORD m_dwWriteProtectAttr = TE_ATTR_DIM;
    DWORD m_dwSavedInUseAttr = TE_ATTR_DIM;
    DWORD m_dwDefaultWriteProtectAttr = TE_ATTR_DIM;
    DWORD m_dwInUseAttr = TE_ATTR_ERASABLE; // what written characters take
    DWORD m_dwNormalAttr = TE_ATTR_ERASABLE;
    int m_bAttribsChanged = 0;
    DWORD m_dwLastInvisibleReverse = 0; // 0, 1 (Reversed last) or 8 (Invisible last)
    int m_bPendingWrap = 0;
    int m_bProtectMode = 0;
    int m_bWriteProtectMode = 0;
    // Plain flags that travel with the page settings for the emulations.
    int m_bModeFlag1 = 0;
    int m_bModeFlag2 = 0;
    int m_bModeFlag3 = 0;
    int m_bOriginMode = 0;
    // Set: the host's double-width and double-height requests are refused (single width still goes).
    int m_bLineSizeLock = 0;
    int m_bInsertMode = 0;
    int m_bScrollMode = 1;
    int m_bShiftedLabelLine = 0;
    int m_bReverseScreen = 0;
    int m_nScrolledLines = 0;
    int m_nColumns;
    int m_nRows;
    int m_nPrevRows;
    int m_nViewTop = 0;
    int m_nScrollbackLines = 0;
    int m_nScrollbackFree = 0;
    int m_nCursorCol = 0;
    int m_nCursorRow = 0;
    int m_nSavedCursorRow = 0;
    int m_nSavedCursorCol = 0;
    int m_nTopMargin = 0;
    int m_nBottomMargin = 0;
    int m_nReservedTop = 0;
    int m_nReservedBottom = 0;
    int m_bCharAttrFlag = 1; // 1: attributes apply to written characters only
    int m_nAttrExtent = 1;   // where they apply otherwise: 1 the rest of the screen, 0 the cursor line
    int m_nSavedViewTop = 0;
    DWORD m_dwDefaultFore;
    DWORD m_dwDefaultBack;
    DWORD m_dwCurrentFore;
    DWORD m_dwCurrentBack;
    DWORD m_dwReverseFore = TE_COLOUR_NONE;
    DWORD m_dwReverseBack = TE_COLOUR_NONE;
    CAttributeMap* m_pCurrentAppearance; // borrowed
    CAttributeMap* m_pURLAppearance = nullptr;
    std::array<char, TE_MAX_COLUMNS> m_TabStops{}; // 'T' a stop, ' ' none
    std::deque<std::unique_ptr<CLineInfo>> m_Lines;
    std::vector<std::unique_ptr<CLineInfo>> m_StatusLines;

    // The Wyse 60 character sets: seven tables and nine slots into them.
    enum { SetNative, SetMultinational, SetPCEquivalent, SetASCII, SetGraphics1, SetGraphics2, SetGraphics3 };
    std::array<std::unique_ptr<CUnicodeMapping>, 7> m_CharSets;
    std::array<CUnicodeMapping*, 4> m_pFontBank{};
    CUnicodeMapping* m_pUpperHalf = nullptr;
    CUnicodeMapping* m_pPrimary = nullptr;
    CUnicodeMapping* m_pSecondary = nullptr;
    CUnicodeMapping* m_pSavedPrimary = nullptr;
    CUnicodeMapping* m_pSavedSecondary = nullptr;
    int m_nPrimaryBank = 0;
    int m_nSecondaryBank = 1;
    int m_nCodePageSelector = 10;

    int m_bLeftRightMarginMode = 0;
    int m_nLeftMargin = 0;  // first column of the horizontal region, counted from 1 (0 also the first)
    int m_nRightMargin = 0; // last column of the region counted from 1
    std::array<DWORD, 6> m_dwAppearanceColours{TE_COLOUR_NONE, TE_COLOUR_NONE, TE_COLOUR_NONE,
                                               TE_COLOUR_NONE, TE_COLOUR_NONE, TE_COLOUR_NONE};
    int m_nRulesState = 0;
    // Counts changes of the line stores, so that a caller holding a line knows when to look it up again.
    // Every change of m_Lines goes through the members here, which count it before and after.
    unsigned m_nStoreChanges = 0;

private:
    // What rows are: the lines they show, their width, and the changes watched lines reported.
    struct RowsStamp {
        unsigned storeChanges = 0;
        int viewTop = 0;
        int reservedTop = 0;
        int columns = 0;
        unsigned lineChanges = 0;
        bool operator==(const RowsStamp&) const = default;
    };
    struct QuietRows {
        int from = 0;
        int to = 0; // empty: none kept
        DWORD attr = 0;
        CAttributeMap* mapping = nullptr;
        RowsStamp stamp;
    };
    QuietRows m_QuietRows;
    // Counted up by a watched line at its first change.
    unsigned m_nQuietLineChanges = 0;
    RowsStamp CurrentRowsStamp() const {
        return {m_nStoreChanges, m_nViewTop, m_nReservedTop, m_nColumns, m_nQuietLineChanges};
    }
    bool QuietRowsKept() const {
        return m_QuietRows.from < m_QuietRows.to && m_QuietRows.stamp == CurrentRowsStamp();
    }

    // The lines of the screen rows (from the view top on) by row, valid while the store's change count
    // and view top are those it was taken at: indexing the deque costs more than writing a character.
    mutable std::vector<CLineInfo*> m_RowCache;
    mutable unsigned m_nRowCacheStamp = ~0u;
    mutable int m_nRowCacheViewTop = -1;

    void InitData();
    void DeleteData();
    CLineInfo& Line(int row);
    CLineInfo& LineForStatus(int row, int useStatus);
    // The cell's extras, or null when its row has no line (the column is still checked).
    CCharInfoEx* FindCharInfo(int row, int column);
    CLineInfo& StoreLine(int index) {
        return const_cast<CLineInfo&>(std::as_const(*this).StoreLine(index));
    }
    const CLineInfo& StoreLine(int index) const {
        const int row = index - m_nViewTop;
        if (m_nRowCacheStamp == m_nStoreChanges && m_nRowCacheViewTop == m_nViewTop && row >= 0 &&
            row < static_cast<int>(m_RowCache.size()))
            return *m_RowCache[static_cast<std::size_t>(row)];
        return UncachedStoreLine(index);
    }
    const CLineInfo& UncachedStoreLine(int index) const;
    void RefreshRowCache() const;
    int LineType(int row) const;
    void SetInUseBitOn(DWORD bit);
    void SetInUseBitOff(DWORD bit);
    CAttributeMap* GetBasedOnAppear(CAttributeMap* a, CAttributeMap* rules) const;
    bool IsOnlyDefault(const CAttributeMap* map) const;
    friend class CPagePainter;
};
