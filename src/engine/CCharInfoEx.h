// The extras of one screen cell beside its character, colours and attribute word: the appearance and
// found item a rule gave it, its clickable-URL and transmit-block marks, and an embedded visual
// attribute of the block-mode terminals. Lines keep one per cell by value.
#pragma once

#include "platform/CObject.h"

class CAttributeMap;
class CParsedURL;

class CCharInfoEx : public CObject {
public:
    enum : DWORD {
        FlagClickableURL = 0x1,
        FlagVisualAttribute = 0x2,
        FlagVisualWriteOnce = 0x4,
        FlagEditableURL = 0x8,
        FlagSTX = 0x10,
        FlagETX = 0x20,
    };

    // Every line makes and drops a cell's extras by the column: the plain cases are kept inline.
    CCharInfoEx() = default;
    // A copy takes its own reference on the source's found item; the last invisible/reverse value is
    // not copied.
    CCharInfoEx(const CCharInfoEx& other)
        : CObject(), m_pRulesAppearance(other.m_pRulesAppearance), m_dwFlags(other.m_dwFlags),
          m_dwVisualAttribute(other.m_dwVisualAttribute) {
        if (other.m_pParsedURL != nullptr)
            SetRulesAgentParsedURL(other.m_pParsedURL);
    }
    CCharInfoEx& operator=(const CCharInfoEx& other);
    // Moving hands the reference over without counting.
    CCharInfoEx(CCharInfoEx&& other) noexcept;
    CCharInfoEx& operator=(CCharInfoEx&& other) noexcept;
    ~CCharInfoEx() override {
        if (m_pParsedURL != nullptr)
            SetRulesAgentParsedURL(nullptr);
    }

    // Back to a plain cell; releases the found item. Every cell of a line that scrolls in takes it; a cell
    // of a line is made plain through the line (CLineInfo::ReInitializeCell), which keeps its field columns.
    void ReInitialize() {
        m_pRulesAppearance = nullptr;
        m_dwFlags = 0;
        m_dwLastInvisibleReverse = 0;
        m_dwVisualAttribute = 0;
        if (m_pParsedURL != nullptr)
            SetRulesAgentParsedURL(nullptr);
    }

    // A null appearance also clears the clickable and editable marks.
    void SetAppearanceRulesAgent(CAttributeMap* map);
    CAttributeMap* GetAppearanceRulesAgent() const { return m_pRulesAppearance; }
    // Holds p instead of the present item: the present one loses this cell's reference (and is deleted
    // at 0), p gains one.
    void SetRulesAgentParsedURL(CParsedURL* p);
    CParsedURL* GetRulesAgentParsedURL() const { return m_pParsedURL; }

    // Sets or clears both the clickable and the editable mark.
    void SetAttributeClickableURL(int on, int unused = 0);
    int GetAttributeClickableURL() const { return (m_dwFlags & FlagClickableURL) ? 1 : 0; }
    int GetAttributeEditableURL() const { return (m_dwFlags & FlagEditableURL) ? 1 : 0; }
    void SetAttributeSTX(int on) { SetFlag(FlagSTX, on); }
    int GetAttributeSTX() const { return (m_dwFlags & FlagSTX) ? 1 : 0; }
    void SetAttributeETX(int on) { SetFlag(FlagETX, on); }
    int GetAttributeETX() const { return (m_dwFlags & FlagETX) ? 1 : 0; }

    // Marked and unmarked through the line (CLineInfo::SetVisualAttribute), which keeps their columns.
    DWORD GetVisualAttribute() const { return m_dwVisualAttribute; }
    int IsVisualAttribute() const { return (m_dwFlags & FlagVisualAttribute) ? 1 : 0; }
    void SetVAWriteOnce(int on) { SetFlag(FlagVisualWriteOnce, on); }
    int Is_VAWriteOnce() const { return (m_dwFlags & FlagVisualWriteOnce) ? 1 : 0; }

    // 0, 1 (Reversed applied last) or 8 (Invisible applied last); the painter reads it.
    void SetLastAttrInvisibleReverse(DWORD value) { m_dwLastInvisibleReverse = value; }
    DWORD GetLastAttrInvisibleReverse() const { return m_dwLastInvisibleReverse; }

    DWORD GetFlags() const { return m_dwFlags; }

private:
    friend class CLineInfo;

    void SetVisualAttribute(DWORD value) {
        m_dwVisualAttribute = value;
        m_dwFlags |= FlagVisualAttribute;
    }
    // The value stays for a later SetVisualAttribute.
    void RemoveVisualAttribute() { m_dwFlags &= ~static_cast<DWORD>(FlagVisualAttribute); }
    void SetFlag(DWORD flag, int on) {
        if (on)
            m_dwFlags |= flag;
        else
            m_dwFlags &= ~flag;
    }

    CAttributeMap* m_pRulesAppearance = nullptr; // not owned
    DWORD m_dwFlags = 0;
    CParsedURL* m_pParsedURL = nullptr; // one reference held
    DWORD m_dwLastInvisibleReverse = 0;
    DWORD m_dwVisualAttribute = 0;
};
