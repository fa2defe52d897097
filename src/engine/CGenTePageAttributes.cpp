// The page's attribute words, write-protect mode, and the attribute bits, URL, transmit-block and
// visual-attribute marks of single cells.
#include "engine/CGenTePage.h"

#include <algorithm>
#include <utility>

#include "engine/CTeData.h"
#include "rules/CAttributeMap.h"
#include "rules/CParsedURL.h"

// Keeps the page's in-use attribute word, the write-protect and normal words it is swapped with,
// and per-cell marks reached through line objects: attribute bits, URL data, STX/ETX flags, visual
// attributes and write-once flags. m_dwLastInvisibleReverse holds 1 after reversed was last turned
// on, 8 after invisible, and 0 once neither bit is left set. The STX/ETX and clickable/editable
// URL accessors go through FindCharInfo, so out-of-range rows are ignored or read as 0. The other
// per-cell methods use Line(row) with no check. A quiet-row run (from, to, attr, mapping, stamp)
// lets QuietRowsEnd jump past rows already known to share one attribute and mapping.
void CGenTePage::SetInUseBitOn(DWORD bit) {
    m_dwInUseAttr |= bit;
    if (bit == TE_ATTR_REVERSED)
        m_dwLastInvisibleReverse = 1;
    else if (bit == TE_ATTR_INVISIBLE)
        m_dwLastInvisibleReverse = 8;
}

// Clearing the bit that was last recorded falls back to the other bit if it is still set. Example:
// reversed and invisible both on with last = 8; clearing invisible leaves reversed set, so last
// becomes 1.
void CGenTePage::SetInUseBitOff(DWORD bit) {
    m_dwInUseAttr &= ~bit;
    if (bit == TE_ATTR_REVERSED && m_dwLastInvisibleReverse == 1)
        m_dwLastInvisibleReverse = (m_dwInUseAttr & TE_ATTR_INVISIBLE) ? 8 : 0;
    else if (bit == TE_ATTR_INVISIBLE && m_dwLastInvisibleReverse == 8)
        m_dwLastInvisibleReverse = (m_dwInUseAttr & TE_ATTR_REVERSED) ? 1 : 0;
}

// If no mapping is found for attr, the previous appearance is kept. When both bits are set,
// reversed is tested last, so last ends as 1.
void CGenTePage::SetCurrentAttribute(DWORD attr) {
    m_dwInUseAttr = attr;
    if (CAttributeMap* map = GetAttributeMapping(attr))
        m_pCurrentAppearance = map;
    if (attr & TE_ATTR_INVISIBLE)
        m_dwLastInvisibleReverse = 8;
    if (attr & TE_ATTR_REVERSED)
        m_dwLastInvisibleReverse = 1;
}

void CGenTePage::InitInUseAttribs() {
    // Resets to a word holding only the erasable bit, with no last-set mark.
    m_dwInUseAttr = TE_ATTR_ERASABLE;
    m_dwLastInvisibleReverse = 0;
}

void CGenTePage::Get_CmpAttr(int row, int column) {
    m_dwCmpAttr = Get_Attribute(row, column);
}

void CGenTePage::Get_CurAttr(int row, int column) {
    m_dwCurAttr = Get_Attribute(row, column);
}

// Compares against the value Get_CmpAttr stored, so Get_CmpAttr must be called first.
int CGenTePage::Is_DiffAttr(int row, int column) {
    return Get_Attribute(row, column) != m_dwCmpAttr ? 1 : 0;
}

// A nonzero save stores the current word as the normal word, so Set_InUse_To_NonWProtAttr can
// return to it; that method saves into the write-protect word the same way.
void CGenTePage::Set_InUse_To_WProtAttr(int save) {
    if (save)
        m_dwNormalAttr = m_dwInUseAttr;
    m_dwInUseAttr = m_dwWriteProtectAttr;
}

void CGenTePage::Set_InUse_To_NonWProtAttr(int save) {
    if (save)
        m_dwWriteProtectAttr = m_dwInUseAttr;
    m_dwInUseAttr = m_dwNormalAttr;
}

// Call with toInUse nonzero first: it saves the in-use word and merges the normal word into it.
// The zero call then restores that saved word into the write-protect word and merges the in-use
// word into it.
void CGenTePage::MergeWProtectAttribsWithNonWProtectAttribs(int toInUse) {
    DWORD* target;
    DWORD source;
    if (toInUse) {
        m_dwSavedInUseAttr = m_dwInUseAttr;
        target = &m_dwInUseAttr;
        source = m_dwNormalAttr;
    } else {
        m_dwWriteProtectAttr = m_dwSavedInUseAttr;
        target = &m_dwWriteProtectAttr;
        source = m_dwInUseAttr;
    }
    // Only a source holding exactly one visual attribute carries it over.
    static constexpr DWORD kOrder[] = {TE_ATTR_DIM,        TE_ATTR_BOLD,     TE_ATTR_REVERSED,
                                       TE_ATTR_UNDERLINED, TE_ATTR_BLINKING, TE_ATTR_INVISIBLE,
                                       TE_ATTR_NULL};
    // Example: compare bits equal to TE_ATTR_BOLD alone match the BOLD entry and set it. BOLD|DIM
    // matches no entry, so nothing is added.
    for (DWORD bit : kOrder) {
        if ((source & TE_ATTR_COMPARE_MASK) == bit)
            *target |= bit;
    }
}

void CGenTePage::SetWriteProtectMode(int row, int column, int on) {
    const DWORD a = Get_Attribute(row, column);
    // Turning on adds the write-protect bits and drops erasable. Turning off removes the
    // write-protect bits and restores erasable.
    const DWORD word = on ? ((m_dwWriteProtectAttr | a) & ~static_cast<DWORD>(TE_ATTR_ERASABLE))
                          : ((a & ~m_dwWriteProtectAttr) | TE_ATTR_ERASABLE);
    Set_Char_Attr(row, column, word);
}

int CGenTePage::Is_Bitset(int row, int column, DWORD mask, int useStatus) {
    return (LineForStatus(row, useStatus).GetAttr(column) & mask) ? 1 : 0;
}

// Mirrors SetInUseBitOn for one cell. If the mask holds both bits, reversed is written last and
// the mark is 1. Set_Bit_Off leaves the mark unchanged.
void CGenTePage::Set_Bit_On(int row, int column, DWORD mask, int useStatus) {
    CLineInfo& line = LineForStatus(row, useStatus);
    line.SetAttr(column, line.GetAttr(column) | mask);
    if (mask & TE_ATTR_INVISIBLE)
        line.GetCharInfoEx(column)->SetLastAttrInvisibleReverse(8);
    if (mask & TE_ATTR_REVERSED)
        line.GetCharInfoEx(column)->SetLastAttrInvisibleReverse(1);
}

void CGenTePage::Set_Bit_Off(int row, int column, DWORD mask, int useStatus) {
    CLineInfo& line = LineForStatus(row, useStatus);
    line.SetAttr(column, line.GetAttr(column) & ~mask);
}

CCharInfoEx* CGenTePage::GetCharInfoEx(int row, int column) {
    return Line(row).GetCharInfoEx(column);
}

void CGenTePage::Set_URL_On(int row, int column) {
    CLineInfo& line = Line(row);
    line.SetAttr(column, line.GetAttr(column) | TE_ATTR_URL);
    // Uses the page's URL appearance and attaches no parsed URL, unlike Set_URL_On_Data.
    line.GetCharInfoEx(column)->SetAppearanceRulesAgent(m_pURLAppearance);
}

void CGenTePage::Set_URL_On_Data(int row, int column, CAttributeMap* map, CParsedURL* url) {
    CLineInfo& line = Line(row);
    line.SetAttr(column, line.GetAttr(column) | TE_ATTR_URL);
    CCharInfoEx* info = line.GetCharInfoEx(column);
    info->SetAppearanceRulesAgent(map);
    info->SetRulesAgentParsedURL(url);
}

void CGenTePage::Set_URL_Off(int row, int column) {
    CLineInfo& line = Line(row);
    line.SetAttr(column, line.GetAttr(column) & ~static_cast<DWORD>(TE_ATTR_URL));
    // Clears the clickable flag and both agent pointers as well as the bit, so the cell keeps no
    // URL data.
    CCharInfoEx* info = line.GetCharInfoEx(column);
    info->SetAttributeClickableURL(0);
    info->SetAppearanceRulesAgent(nullptr);
    info->SetRulesAgentParsedURL(nullptr);
}

CCharInfoEx* CGenTePage::FindCharInfo(int row, int column) {
    // Rows above m_nReservedTop index the status lines directly. Other rows are offset by
    // m_nViewTop into m_Lines. The column is not checked.
    const bool exists = row < m_nReservedTop
                            ? (row >= 0 && row < static_cast<int>(m_StatusLines.size()))
                            : (row + m_nViewTop >= 0 && row + m_nViewTop < static_cast<int>(m_Lines.size()));
    return exists ? Line(row).GetCharInfoEx(column) : nullptr;
}

void CGenTePage::SetURLClickable(int row, int column, int on, int) {
    if (CCharInfoEx* info = FindCharInfo(row, column))
        info->SetAttributeClickableURL(on);
}

int CGenTePage::GetURLClickable(int row, int column) {
    CCharInfoEx* info = FindCharInfo(row, column);
    return info ? info->GetAttributeClickableURL() : 0;
}

int CGenTePage::GetURLEditable(int row, int column) {
    CCharInfoEx* info = FindCharInfo(row, column);
    return info ? info->GetAttributeEditableURL() : 0;
}

void CGenTePage::SetSTX(int row, int column, int on) {
    if (CCharInfoEx* info = FindCharInfo(row, column))
        info->SetAttributeSTX(on);
}

int CGenTePage::GetSTX(int row, int column) {
    CCharInfoEx* info = FindCharInfo(row, column);
    return info ? info->GetAttributeSTX() : 0;
}

void CGenTePage::SetETX(int row, int column, int on) {
    if (CCharInfoEx* info = FindCharInfo(row, column))
        info->SetAttributeETX(on);
}

int CGenTePage::GetETX(int row, int column) {
    CCharInfoEx* info = FindCharInfo(row, column);
    return info ? info->GetAttributeETX() : 0;
}

void CGenTePage::Set_Visual_On(int row, int column, DWORD value) {
    Line(row).SetVisualAttribute(column, value);
}

void CGenTePage::Set_Visual_Off(int row, int column) {
    Line(row).RemoveVisualAttribute(column);
}

int CGenTePage::Is_Visual_On(int row, int column) {
    // std::as_const selects the const GetCharInfoEx overload; row and column are not checked.
    return std::as_const(Line(row)).GetCharInfoEx(column)->IsVisualAttribute();
}

DWORD CGenTePage::Get_Visual_Attribute(int row, int column) {
    return std::as_const(Line(row)).GetCharInfoEx(column)->GetVisualAttribute();
}

int CGenTePage::QuietRowsEnd(int row, DWORD attr, CAttributeMap* mapping) const {
    const QuietRows& q = m_QuietRows;
    // Returns row unchanged unless it lies in [from, to), attr and mapping match, and the run is
    // still kept. In that case it returns to, the first row past the run.
    if (row < q.from || row >= q.to || attr != q.attr || mapping != q.mapping || !QuietRowsKept())
        return row;
    return q.to;
}

void CGenTePage::WatchQuietRow(int row) {
    GetCurrentLineInfo(row)->WatchChanges(&m_nQuietLineChanges);
}

void CGenTePage::KeepQuietRows(int from, int to, DWORD attr, CAttributeMap* mapping) {
    QuietRows& q = m_QuietRows;
    if (QuietRowsKept()) {
        // Overlapping or touching runs with the same attr and mapping merge. Example: kept 2..5
        // and new 4..9 become 2..9.
        if (attr == q.attr && mapping == q.mapping && from <= q.to && to >= q.from) {
            q.from = std::min(from, q.from);
            q.to = std::max(to, q.to);
            return;
        }
        // Short runs cost little to walk again: the longer is kept.
        if (to - from < q.to - q.from)
            return;
    }
    // The run is stamped with CurrentRowsStamp at the time it is kept.
    q = {from, to, attr, mapping, CurrentRowsStamp()};
}

// Unlike the STX/ETX setters, the row is not range-checked here.
void CGenTePage::Set_VAWriteOnce_On(int row, int column) {
    GetCharInfoEx(row, column)->SetVAWriteOnce(1);
}

void CGenTePage::Set_VAWriteOnce_Off(int row, int column) {
    GetCharInfoEx(row, column)->SetVAWriteOnce(0);
}

int CGenTePage::Is_VAWriteOnce(int row, int column) {
    return GetCharInfoEx(row, column)->Is_VAWriteOnce();
}
