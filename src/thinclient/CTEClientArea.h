// The thin-client session's own copy of the terminal screen. It remembers, per cell, what the client was
// last sent, so that only cells that really changed go out, in the shortest cell packet that carries the
// change, and the whole screen can be sent again when a client attaches.
#pragma once

#include <memory>
#include <vector>

#include "platform/Types.h"

// Colour values as the terminal passes them: RGB 0x00BBGGRR, a palette entry 0x01000000 + index, a
// system colour 0x80000000 + index. The wire carries palette and system indices in six bits.
inline constexpr DWORD kPaletteColour = 0x01000000;
inline constexpr DWORD kSystemColour = 0x80000000;
inline constexpr DWORD kMaxWireColourIndex = 63;
inline constexpr DWORD kDefaultForeColour = kPaletteColour + 22;
inline constexpr DWORD kDefaultBackColour = kPaletteColour + 1;

// Attribute byte.
enum : BYTE {
    TE_ATTR_INVISIBLE = 0x01,
    TE_ATTR_UNDERLINE = 0x02,
    TE_ATTR_BLINK = 0x04,
    TE_ATTR_CLICKABLE_RULE = 0x08,
    TE_ATTR_DOUBLE_WIDTH = 0x10,
    TE_ATTR_DOUBLE_HEIGHT_TOP = 0x20,
    TE_ATTR_DOUBLE_HEIGHT_BOTTOM = 0x40,
};
// Border byte: bits 0-2 the border style, then these flags.
enum : BYTE {
    TE_BORDER_BEHIND = 0x08,
    TE_BORDER_TOP = 0x10,
    TE_BORDER_BOTTOM = 0x20,
    TE_BORDER_LEFT = 0x40,
    TE_BORDER_RIGHT = 0x80,
};

// A colour the wire can carry: a palette or system colour whose index does not fit in six bits is
// replaced by `fallback`, since sending its low bits would show another colour (and higher bits would
// turn it into another kind).
DWORD WireSafeColour(DWORD colour, DWORD fallback);

class CTECell {
public:
    virtual ~CTECell() = default;

    void SetCharacter(WORD value);
    void SetForeColour(DWORD value);
    void SetBackColour(DWORD value);
    void SetAttributes(BYTE value);
    void SetTextStyle(BYTE value);
    void SetBorder(BYTE value);

    WORD Character() const { return m_character; }
    DWORD ForeColour() const { return m_foreColour; }
    DWORD BackColour() const { return m_backColour; }
    BYTE Attributes() const { return m_attributes; }
    BYTE TextStyle() const { return m_textStyle; }
    BYTE Border() const { return m_border; }
    bool IsChanged() const { return m_changed != 0; }
    // True when the current values are those of `other` (the last-sent copies are not compared).
    bool SameValues(const CTECell& other) const;

    // The last-sent copies become the initial defaults, so everything that differs from a blank default
    // cell counts as changed.
    void MarkAllChanged();
    void Snapshot();
    // Appends the cell packet: what changed since the last-sent copy, fields up to the highest changed.
    void AppendPacket(std::vector<BYTE>& out) const;

private:
    struct Values {
        WORD character = 32;
        DWORD foreColour = kDefaultForeColour;
        DWORD backColour = kDefaultBackColour;
        BYTE attributes = 0;
        BYTE textStyle = 0;
        BYTE border = TE_BORDER_BEHIND;
    };
    int ChangeRank() const;

    WORD m_character = 32;
    DWORD m_foreColour = kDefaultForeColour;
    DWORD m_backColour = kDefaultBackColour;
    BYTE m_attributes = 0;
    BYTE m_textStyle = 0;
    BYTE m_border = TE_BORDER_BEHIND;
    int m_changed = 0;
    Values m_sent;
};

class CTELine {
public:
    explicit CTELine(int cells, const CTECell& model);
    int GetCount() const { return static_cast<int>(m_cells.size()); }
    CTECell* Cell(int column);
    void Resize(int cells, const CTECell& model);
    void Reset(const CTECell& model);

private:
    std::vector<std::unique_ptr<CTECell>> m_cells;
};

class CTEClientArea {
public:
    CTEClientArea();

    void Resize(int lines, int columns);
    int Lines() const { return m_lines; }
    int Columns() const { return m_columns; }
    // The cell at (line, column), or nullptr when out of range.
    CTECell* Cell(int line, int column);

    void SetCursor(int row, int column);
    int CursorRow() const { return m_cursorRow; }
    int CursorColumn() const { return m_cursorColumn; }

    int OutputLine() const { return m_outputLine; }
    int OutputColumn() const { return m_outputColumn; }
    void SetOutputPosition(int line, int column);
    void AdvanceOutputPosition();

    void ResetLine(int line);
    void Scroll(int top, int bottom, int count);
    void Clear();
    void MarkAllChanged();

    CTECell& DefaultCell() { return m_default; }
    int CursorStyle() const { return m_cursorStyle; }
    void SetCursorStyle(int style) { m_cursorStyle = style; }
    // -1 when no style has been sent (after MarkAllChanged).
    int CursorStyleSent() const { return m_cursorStyleSent; }
    void SetCursorStyleSent(int style) { m_cursorStyleSent = style; }

private:
    int m_cursorRow = 0;
    int m_cursorColumn = 0;
    int m_outputLine = 0;
    int m_outputColumn = 0;
    int m_columns = 0;
    int m_lines = 0;
    std::vector<std::unique_ptr<CTELine>> m_lineArray;
    CTECell m_default;
    int m_cursorStyle = 0;
    int m_cursorStyleSent = -1;
};
