// One line of screen cells: per cell the character, the raw terminal byte, both colours, the attribute
// word, the appearance mapping and the cell extras, kept in parallel arrays of equal length so that the
// painter can read a whole row at once. Pages keep lines by pointer so that scrolling moves pointers,
// never cells. A line also knows which of its cells hold a field attribute (block-mode terminals) and
// which range a field attribute last filled, so that filling it again costs only the cells that
// changed meanwhile: every setter of an attribute word, a mapping or a cell's extras notes its column.
#pragma once

#include <climits>
#include <memory>
#include <vector>

#include "engine/BlinkField.h"
#include "engine/CCharInfoEx.h"
#include "engine/TeDefs.h"

class CAttributeMap;

class CLineInfo : public CObject {
public:
    CLineInfo();
    ~CLineInfo() override;
    CLineInfo(const CLineInfo&) = delete;
    CLineInfo& operator=(const CLineInfo&) = delete;

    int GetCount() const { return static_cast<int>(m_arrChars.size()); }

    // Inserts count whole cells at position at (every per-cell array grows, each new cell gets the
    // mapping and fresh extras) so that the arrays never differ in length.
    void InsertAt(int at, int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr,
                  CAttributeMap* mapping = nullptr);
    // Removes count whole cells at position at, with their extras.
    void RemoveAt(int at, int count);
    // Makes the line a fresh line of count blank cells (line type 1, no blink fields, no substitutions,
    // plain extras), reusing its storage.
    void Reset(int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr, CAttributeMap* mapping);
    // Appends count cells (building a new line).
    void Append(int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr, CAttributeMap* mapping);

    // Written for every character the host sends: kept inline.
    void SetCharacterValues(int i, WORD ch, BYTE b) {
        const std::size_t k = Check(i);
        m_arrChars[k] = ch;
        m_arrBytes[k] = b;
        m_bNeedsFaceLifting = TRUE;
    }
    // Erasing and attribute setting write these for every cell: kept inline too.
    void SetForeColour(int i, DWORD colour) {
        m_arrForeground[Check(i)] = colour;
        m_bNeedsFaceLifting = TRUE;
    }
    void SetBackColour(int i, DWORD colour) {
        m_arrBackground[Check(i)] = colour;
        m_bNeedsFaceLifting = TRUE;
    }
    void SetAttr(int i, DWORD attr) {
        const std::size_t k = Check(i);
        m_arrAttrs[k] = attr;
        m_bNeedsFaceLifting = TRUE;
        NoteChange(k);
    }
    void SetCharacterVisuals(int i, DWORD fore, DWORD back, DWORD attr) {
        const std::size_t k = Check(i);
        m_arrForeground[k] = fore;
        m_arrBackground[k] = back;
        m_arrAttrs[k] = attr;
        m_bNeedsFaceLifting = TRUE;
        NoteChange(k);
    }

    // The whole of a written cell but its extras, checked once.
    void WriteCell(int i, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr, CAttributeMap* mapping) {
        const std::size_t k = Check(i);
        m_arrChars[k] = ch;
        m_arrBytes[k] = b;
        m_arrForeground[k] = fore;
        m_arrBackground[k] = back;
        m_arrAttrs[k] = attr;
        m_arrMappings[k] = mapping;
        m_bNeedsFaceLifting = TRUE;
        NoteChange(k);
    }

    WORD GetChar(int i) const { return m_arrChars[Check(i)]; }
    BYTE GetByte(int i) const { return m_arrBytes[Check(i)]; }
    DWORD GetForeColour(int i) const { return m_arrForeground[Check(i)]; }
    DWORD GetBackColour(int i) const { return m_arrBackground[Check(i)]; }
    DWORD GetAttr(int i) const { return m_arrAttrs[Check(i)]; }

    CAttributeMap* GetMapping(int i) const { return m_arrMappings[Check(i)]; }
    void SetMapping(int i, CAttributeMap* mapping) {
        const std::size_t k = Check(i);
        m_arrMappings[k] = mapping;
        NoteChange(k);
    }
    // Counts as a change of the cell: whoever asks may change its extras.
    CCharInfoEx* GetCharInfoEx(int i) {
        const std::size_t k = Check(i);
        NoteChange(k);
        return &m_arrCharInfo[k];
    }
    const CCharInfoEx* GetCharInfoEx(int i) const { return &m_arrCharInfo[Check(i)]; }
    // The rules appearance of the cell when it has one, otherwise its appearance mapping.
    CAttributeMap* GetVisualMapping(int i) const;

    void SetLineNeedsFaceLifting() { m_bNeedsFaceLifting = TRUE; }
    void ResetLineNeedsFaceLifting() { m_bNeedsFaceLifting = FALSE; }
    int GetLineNeedsFaceLifting() const { return m_bNeedsFaceLifting; }

    std::vector<DWORD>* GetArrayPointerAttrs() {
        ForgetFill();
        return &m_arrAttrs;
    }
    std::vector<DWORD>* GetArrayPointerForeground() { return &m_arrForeground; }
    std::vector<DWORD>* GetArrayPointerBackground() { return &m_arrBackground; }
    const WORD* GetCharsPointer() const { return m_arrChars.data(); }

    // The characters as shown: with substitute set and rule substitutions on this line, the characters
    // with each found item's substitute text in place (*substituted becomes 1 when an item was met);
    // otherwise the characters themselves. Valid until the line changes or the next call.
    const WORD* GetTextW(int substitute, int* substituted);

    // The attribute word of a cell as a field attribute gives it: its mapping too unless that is null, and
    // a reversed or invisible word sets its last invisible/reverse value.
    void SetCellAttr(int i, DWORD attr, CAttributeMap* mapping) {
        const std::size_t k = Check(i);
        WriteCellAttr(k, attr, mapping);
        NoteChange(k);
    }
    // SetCellAttr on every cell of [from, to) that holds no field attribute; true when it wrote a cell.
    // Cells that the last fill gave the same attribute and mapping, and that have not changed since, are
    // passed: they hold it already.
    bool FillCellAttrs(int from, int to, DWORD attr, CAttributeMap* mapping);

    // Field attributes: a cell marked as holding one, with its value, or unmarked (the value stays).
    void SetVisualAttribute(int i, DWORD value);
    void RemoveVisualAttribute(int i);
    // The cell back to a plain one (CCharInfoEx::ReInitialize).
    void ReInitializeCell(int i);
    // The columns of the cells that hold a field attribute, in order.
    const std::vector<int>& GetVisualColumns() const { return m_arrVisualColumns; }
    // The next change of the line counts *changes up once (null: no longer), for a page that keeps it
    // among the rows a spread has filled.
    void WatchChanges(unsigned* changes) { m_pWatch = changes; }

    int m_nLineType = 1; // 1 single; 2 double width; 3/4 double height top/bottom; 5/6 both, top/bottom
    int m_bHasSubstitutions = FALSE;
    std::vector<std::unique_ptr<BlinkField>> m_arrBlinkFields;

private:
    std::size_t Check(int i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= m_arrChars.size())
            ThrowBadIndex();
        return static_cast<std::size_t>(i);
    }
    [[noreturn]] static void ThrowBadIndex();

    void WriteCellAttr(std::size_t k, DWORD attr, CAttributeMap* mapping) {
        m_arrAttrs[k] = attr;
        if (mapping != nullptr)
            m_arrMappings[k] = mapping;
        if (attr & (TE_ATTR_INVISIBLE | TE_ATTR_REVERSED))
            m_arrCharInfo[k].SetLastAttrInvisibleReverse((attr & TE_ATTR_REVERSED) ? 1 : 8);
        m_bNeedsFaceLifting = TRUE;
    }
    void NoteChange(std::size_t k) {
        const int i = static_cast<int>(k);
        if (i < m_nChangedFrom)
            m_nChangedFrom = i;
        if (i >= m_nChangedTo)
            m_nChangedTo = i + 1;
        Changed();
    }
    void ForgetChanges() {
        m_nChangedFrom = INT_MAX;
        m_nChangedTo = 0;
    }
    void ForgetFill() {
        m_nFilledFrom = m_nFilledTo = 0;
        Changed();
    }
    void Changed() {
        if (m_pWatch != nullptr) {
            ++*m_pWatch;
            m_pWatch = nullptr;
        }
    }
    // After cells moved or were replaced.
    void FindVisualColumns();

    std::vector<WORD> m_arrChars;
    std::vector<BYTE> m_arrBytes;
    std::vector<DWORD> m_arrForeground;
    std::vector<DWORD> m_arrBackground;
    std::vector<DWORD> m_arrAttrs;
    int m_bNeedsFaceLifting = TRUE;
    std::vector<WORD> m_arrDisplayText;
    std::vector<CAttributeMap*> m_arrMappings; // borrowed
    std::vector<CCharInfoEx> m_arrCharInfo;
    std::vector<int> m_arrVisualColumns;
    // The range the last FillCellAttrs gave m_dwFilledAttr and m_pFilledMapping (empty: none), and the
    // cells changed since, as one range that holds them all.
    int m_nFilledFrom = 0;
    int m_nFilledTo = 0;
    DWORD m_dwFilledAttr = 0;
    CAttributeMap* m_pFilledMapping = nullptr;
    int m_nChangedFrom = INT_MAX;
    int m_nChangedTo = 0;
    unsigned* m_pWatch = nullptr;
};
