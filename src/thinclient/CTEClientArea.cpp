// The thin-client screen model and the cell packet.
#include "thinclient/CTEClientArea.h"

#include <algorithm>

// Example: a palette index of 64 returns `fallback`, a system colour of index 5 is kept, and an
// RGB value keeps only its low 24 bits, so stray high bits make it plain RGB.
DWORD WireSafeColour(DWORD colour, DWORD fallback) {
    if ((colour & kSystemColour) != 0)
        return (colour & ~kSystemColour) <= kMaxWireColourIndex ? colour : fallback;
    if ((colour & 0xFF000000) == kPaletteColour)
        return (colour & 0x00FFFFFF) <= kMaxWireColourIndex ? colour : fallback;
    return colour & 0x00FFFFFF;
}

namespace {

// Palette colours take one byte, 0x00 to 0x3F; system colours take one byte with 0x40 set; RGB
// takes 0x80 and then red, green and blue. For example, 0x00336699 becomes 80 99 66 33.
void AppendColour(std::vector<BYTE>& out, DWORD colour) {
    if ((colour & kSystemColour) != 0) {
        out.push_back(static_cast<BYTE>(0x40 | (colour & 0x3F)));
    } else if ((colour & 0xFF000000) == kPaletteColour) {
        out.push_back(static_cast<BYTE>(colour & 0x3F));
    } else {
        out.push_back(0x80);
        out.push_back(static_cast<BYTE>(colour & 0xFF));
        out.push_back(static_cast<BYTE>((colour >> 8) & 0xFF));
        out.push_back(static_cast<BYTE>((colour >> 16) & 0xFF));
    }
}

} // namespace

// Each setter compares with the last-sent value, not with the previous one. The flag is never
// cleared here: a value set back to what was sent stays flagged until Snapshot, though ChangeRank
// then finds nothing to send.
void CTECell::SetCharacter(WORD value) {
    m_character = value;
    if (value != m_sent.character)
        m_changed = 1;
}
void CTECell::SetForeColour(DWORD value) {
    // The stored colour is the wire-safe one, so the comparison and the packet see exactly what
    // will be sent.
    m_foreColour = WireSafeColour(value, kDefaultForeColour);
    if (m_foreColour != m_sent.foreColour)
        m_changed = 1;
}
void CTECell::SetBackColour(DWORD value) {
    m_backColour = WireSafeColour(value, kDefaultBackColour);
    if (m_backColour != m_sent.backColour)
        m_changed = 1;
}
void CTECell::SetAttributes(BYTE value) {
    m_attributes = value;
    if (value != m_sent.attributes)
        m_changed = 1;
}
void CTECell::SetTextStyle(BYTE value) {
    m_textStyle = value;
    if (value != m_sent.textStyle)
        m_changed = 1;
}
void CTECell::SetBorder(BYTE value) {
    m_border = value;
    if (value != m_sent.border)
        m_changed = 1;
}

bool CTECell::SameValues(const CTECell& other) const {
    return m_character == other.m_character && m_foreColour == other.m_foreColour &&
           m_backColour == other.m_backColour && m_attributes == other.m_attributes &&
           m_textStyle == other.m_textStyle && m_border == other.m_border;
}

void CTECell::MarkAllChanged() {
    // Resetting the sent copy to the blank defaults leaves a cell that equals a blank cell
    // unflagged, so it adds nothing to a full resend.
    m_sent = Values{};
    m_changed = ChangeRank() > 0 ? 1 : 0;
}

void CTECell::Snapshot() {
    // Call after the cell's packet went out; later setters compare against these values.
    m_sent = Values{m_character, m_foreColour, m_backColour, m_attributes, m_textStyle, m_border};
    m_changed = 0;
}

// The ranks follow the packet's field order, and every field below the highest changed one is sent
// too. For example, a change to the border alone gives rank 5: character, both colours, attributes
// and border.
int CTECell::ChangeRank() const {
    if (m_textStyle != m_sent.textStyle)
        return 6;
    if (m_border != m_sent.border)
        return 5;
    if (m_attributes != m_sent.attributes)
        return 4;
    if (m_backColour != m_sent.backColour)
        return 3;
    if (m_foreColour != m_sent.foreColour)
        return 2;
    if (m_character != m_sent.character)
        return 1;
    return 0;
}

void CTECell::AppendPacket(std::vector<BYTE>& out) const {
    // Example: character 'A' with the foreground changed to RGB 0x000000FF gives rank 2 and the
    // bytes 05 41 80 FF 00 00; the header's low five bits count the five bytes after it.
    const int rank = ChangeRank();
    if (rank == 0) {
        // An unchanged cell still takes one zero byte, so the client keeps its place in the cell
        // stream.
        out.push_back(0x00);
        return;
    }
    const size_t start = out.size();
    // Placeholder for the header, which is filled in once the length is known.
    out.push_back(0);
    BYTE first = 0;
    // A character above 0xFF sets header bit 0x40 and sends its high byte before the low one.
    if (m_character > 0xFF) {
        first |= 0x40;
        out.push_back(static_cast<BYTE>(m_character >> 8));
    }
    out.push_back(static_cast<BYTE>(m_character & 0xFF));
    if (rank >= 2)
        AppendColour(out, m_foreColour);
    if (rank >= 3)
        AppendColour(out, m_backColour);
    if (rank >= 4)
        out.push_back(m_attributes);
    if (rank >= 5)
        out.push_back(m_border);
    if (rank >= 6)
        out.push_back(m_textStyle);
    // At most 14 bytes, so the length always fits the five bits.
    out[start] = static_cast<BYTE>(first | ((out.size() - start - 1) & 0x1F));
}

CTELine::CTELine(int cells, const CTECell& model) {
    Resize(cells, model);
}

CTECell* CTELine::Cell(int column) {
    if (column < 0 || column >= GetCount())
        return nullptr;
    return m_cells[static_cast<size_t>(column)].get();
}

void CTELine::Resize(int cells, const CTECell& model) {
    // Only new, empty slots get copies of `model`; cells that remain keep their values and their
    // last-sent state, and shrinking drops cells from the end.
    m_cells.resize(static_cast<size_t>(std::max(cells, 0)));
    for (auto& cell : m_cells)
        if (!cell)
            cell = std::make_unique<CTECell>(model);
}

void CTELine::Reset(const CTECell& model) {
    // The whole cell is copied, including the model's last-sent copy and change flag, so a reset
    // cell carries the default cell's sent state.
    for (auto& cell : m_cells)
        *cell = model;
}

CTEClientArea::CTEClientArea() {
    // The area starts at 25 lines of 80 columns.
    Resize(25, 80);
}

void CTEClientArea::Resize(int lines, int columns) {
    // Positions travel in one byte each.
    lines = std::clamp(lines, 1, 255);
    columns = std::clamp(columns, 1, 255);
    // Cells added by a resize are plain blank cells, not copies of m_default.
    CTECell blank;
    m_lineArray.resize(static_cast<size_t>(lines));
    for (auto& line : m_lineArray) {
        if (!line)
            line = std::make_unique<CTELine>(columns, blank);
        else
            line->Resize(columns, blank);
    }
    m_lines = lines;
    m_columns = columns;
    // SetCursor clamps the cursor into the new size. The output position is only cut to the last
    // line and column, so it is not raised above zero.
    SetCursor(m_cursorRow, m_cursorColumn);
    SetOutputPosition(std::min(m_outputLine, lines - 1), std::min(m_outputColumn, columns - 1));
}

CTECell* CTEClientArea::Cell(int line, int column) {
    if (line < 0 || line >= m_lines)
        return nullptr;
    return m_lineArray[static_cast<size_t>(line)]->Cell(column);
}

void CTEClientArea::SetCursor(int row, int column) {
    m_cursorRow = std::clamp(row, 0, m_lines - 1);
    m_cursorColumn = std::clamp(column, 0, m_columns - 1);
}

void CTEClientArea::SetOutputPosition(int line, int column) {
    m_outputLine = line;
    m_outputColumn = column;
}

void CTEClientArea::AdvanceOutputPosition() {
    // The output position wraps without scrolling. With 25 lines of 80 columns, (3,79) becomes
    // (4,0) and (24,79) becomes (0,0).
    if (++m_outputColumn < m_columns)
        return;
    m_outputColumn = 0;
    if (++m_outputLine >= m_lines)
        m_outputLine = 0;
}

void CTEClientArea::ResetLine(int line) {
    if (line >= 0 && line < m_lines)
        m_lineArray[static_cast<size_t>(line)]->Reset(m_default);
}

void CTEClientArea::Scroll(int top, int bottom, int count) {
    top = std::clamp(top, 0, m_lines - 1);
    bottom = std::clamp(bottom, 0, m_lines - 1);
    // Both bounds are clamped first; a count of zero or less, or an inverted range, changes
    // nothing.
    if (count <= 0 || bottom < top)
        return;
    if (count >= bottom - top) {
        for (int line = top; line <= bottom; ++line)
            ResetLine(line);
        return;
    }
    auto first = m_lineArray.begin() + top;
    std::rotate(first, first + count, m_lineArray.begin() + bottom + 1);
    for (int line = bottom - count + 1; line <= bottom; ++line)
        ResetLine(line);
}

void CTEClientArea::Clear() {
    // Both positions return to the top-left corner, and every line takes the default cell.
    SetOutputPosition(0, 0);
    SetCursor(0, 0);
    for (int line = 0; line < m_lines; ++line)
        ResetLine(line);
}

void CTEClientArea::MarkAllChanged() {
    for (int line = 0; line < m_lines; ++line)
        for (int column = 0; column < m_columns; ++column)
            Cell(line, column)->MarkAllChanged();
    // The default cell is marked too, and the sent cursor style goes back to -1 so the style is
    // sent again.
    m_default.MarkAllChanged();
    m_cursorStyleSent = -1;
}
