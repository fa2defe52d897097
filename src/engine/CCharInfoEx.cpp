// Cell extras and the reference rule of found items.
#include "engine/CCharInfoEx.h"

#include <utility>

#include "rules/CParsedURL.h"

// The self-check skips work on self-assignment. SetRulesAgentParsedURL releases this cell's old
// found item and takes a new reference on the source's. The last invisible/reverse value is not
// copied, as in the copy constructor.
CCharInfoEx& CCharInfoEx::operator=(const CCharInfoEx& other) {
    if (this != &other) {
        m_pRulesAppearance = other.m_pRulesAppearance;
        m_dwFlags = other.m_dwFlags;
        m_dwVisualAttribute = other.m_dwVisualAttribute;
        SetRulesAgentParsedURL(other.m_pParsedURL);
    }
    return *this;
}

// Unlike a copy, a move also carries the last invisible/reverse value. The source is left with no
// found item, so its destructor releases nothing.
CCharInfoEx::CCharInfoEx(CCharInfoEx&& other) noexcept
    : CObject(), m_pRulesAppearance(other.m_pRulesAppearance), m_dwFlags(other.m_dwFlags),
      m_pParsedURL(std::exchange(other.m_pParsedURL, nullptr)),
      m_dwLastInvisibleReverse(other.m_dwLastInvisibleReverse),
      m_dwVisualAttribute(other.m_dwVisualAttribute) {}

CCharInfoEx& CCharInfoEx::operator=(CCharInfoEx&& other) noexcept {
    if (this != &other) {
        // This cell's own reference is released first; the plain pointer assignment below would
        // otherwise drop it uncounted.
        SetRulesAgentParsedURL(nullptr);
        m_pRulesAppearance = other.m_pRulesAppearance;
        m_dwFlags = other.m_dwFlags;
        m_pParsedURL = std::exchange(other.m_pParsedURL, nullptr);
        m_dwLastInvisibleReverse = other.m_dwLastInvisibleReverse;
        m_dwVisualAttribute = other.m_dwVisualAttribute;
    }
    return *this;
}

void CCharInfoEx::SetAppearanceRulesAgent(CAttributeMap* map) {
    m_pRulesAppearance = map;
    // Only a null appearance drops the marks; setting a map leaves the flags as they are.
    if (map == nullptr)
        m_dwFlags &= ~static_cast<DWORD>(FlagClickableURL | FlagEditableURL);
}

void CCharInfoEx::SetRulesAgentParsedURL(CParsedURL* p) {
    // Returning on the same pointer matters: releasing first could delete p when this cell held
    // its last reference.
    if (p == m_pParsedURL)
        return;
    if (m_pParsedURL != nullptr) {
        // The member is emptied before Release, so it never points at an item that Release may
        // delete.
        CParsedURL* old = std::exchange(m_pParsedURL, nullptr);
        old->Release();
    }
    if (p != nullptr)
        p->AddRef();
    m_pParsedURL = p;
}

void CCharInfoEx::SetAttributeClickableURL(int on, int) {
    // The second argument is ignored.
    SetFlag(FlagClickableURL | FlagEditableURL, on);
}
