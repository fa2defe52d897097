// One line of screen cells: per cell the character, the raw terminal byte, both colours, the attribute
// word, the appearance mapping and the cell extras, kept in parallel arrays of equal length so that the
// painter can read a whole row at once. Pages keep lines by pointer so that scrolling moves pointers,
// never cells.
#pragma once

#include <memory>
#include <vector>

#include "engine/BlinkField.h"
#include "engine/CCharInfoEx.h"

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
        m_arrAttrs[Check(i)] = attr;
        m_bNeedsFaceLifting = TRUE;
    }
    void SetCharacterVisuals(int i, DWORD fore, DWORD back, DWORD attr) {
        const std::size_t k = Check(i);
        m_arrForeground[k] = fore;
        m_arrBackground[k] = back;
        m_arrAttrs[k] = attr;
        m_bNeedsFaceLifting = TRUE;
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
    }

    WORD GetChar(int i) const { return m_arrChars[Check(i)]; }
    BYTE GetByte(int i) const { return m_arrBytes[Check(i)]; }
    DWORD GetForeColour(int i) const { return m_arrForeground[Check(i)]; }
    DWORD GetBackColour(int i) const { return m_arrBackground[Check(i)]; }
    DWORD GetAttr(int i) const { return m_arrAttrs[Check(i)]; }

    CAttributeMap* GetMapping(int i) const { return m_arrMappings[Check(i)]; }
    void SetMapping(int i, CAttributeMap* mapping) { m_arrMappings[Check(i)] = mapping; }
    CCharInfoEx* GetCharInfoEx(int i) { return &m_arrCharInfo[Check(i)]; }
    const CCharInfoEx* GetCharInfoEx(int i) const { return &m_arrCharInfo[Check(i)]; }
    // The rules appearance of the cell when it has one, otherwise its appearance mapping.
    CAttributeMap* GetVisualMapping(int i) const;

    void SetLineNeedsFaceLifting() { m_bNeedsFaceLifting = TRUE; }
    void ResetLineNeedsFaceLifting() { m_bNeedsFaceLifting = FALSE; }
    int GetLineNeedsFaceLifting() const { return m_bNeedsFaceLifting; }

    std::vector<DWORD>* GetArrayPointerAttrs() { return &m_arrAttrs; }
    std::vector<DWORD>* GetArrayPointerForeground() { return &m_arrForeground; }
    std::vector<DWORD>* GetArrayPointerBackground() { return &m_arrBackground; }
    const WORD* GetCharsPointer() const { return m_arrChars.data(); }

    // The characters as shown: with substitute set and rule substitutions on this line, the characters
    // with each found item's substitute text in place (*substituted becomes 1 when an item was met);
    // otherwise the characters themselves. Valid until the line changes or the next call.
    const WORD* GetTextW(int substitute, int* substituted);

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

    std::vector<WORD> m_arrChars;
    std::vector<BYTE> m_arrBytes;
    std::vector<DWORD> m_arrForeground;
    std::vector<DWORD> m_arrBackground;
    std::vector<DWORD> m_arrAttrs;
    int m_bNeedsFaceLifting = TRUE;
    std::vector<WORD> m_arrDisplayText;
    std::vector<CAttributeMap*> m_arrMappings; // borrowed
    std::vector<CCharInfoEx> m_arrCharInfo;
};
