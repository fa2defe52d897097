// Cell arrays of one line and the display text with rule substitutions.
#include "engine/CLineInfo.h"

#include <algorithm>

#include "platform/CException.h"
#include "rules/CAttributeMap.h"
#include "rules/CParsedURL.h"

namespace {
// Lines grow by the width of a normal screen at a time.
constexpr std::size_t kGrowth = 80;

template <class T> void Reserve(std::vector<T>& v, std::size_t needed) {
    if (needed > v.capacity())
        v.reserve((needed + kGrowth - 1) / kGrowth * kGrowth);
}
} // namespace

CLineInfo::CLineInfo() = default;

CLineInfo::~CLineInfo() = default;

void CLineInfo::ThrowBadIndex() {
    AfxThrowInvalidArgException();
}

void CLineInfo::InsertAt(int at, int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr,
                         CAttributeMap* mapping) {
    if (at < 0 || at > GetCount() || count < 0)
        AfxThrowInvalidArgException();
    if (count == 0)
        return;
    const std::size_t n = static_cast<std::size_t>(count);
    const std::size_t total = m_arrChars.size() + n;
    Reserve(m_arrChars, total);
    Reserve(m_arrBytes, total);
    Reserve(m_arrForeground, total);
    Reserve(m_arrBackground, total);
    Reserve(m_arrAttrs, total);
    Reserve(m_arrMappings, total);
    Reserve(m_arrCharInfo, total);
    m_arrChars.insert(m_arrChars.begin() + at, n, ch);
    m_arrBytes.insert(m_arrBytes.begin() + at, n, b);
    m_arrForeground.insert(m_arrForeground.begin() + at, n, fore);
    m_arrBackground.insert(m_arrBackground.begin() + at, n, back);
    m_arrAttrs.insert(m_arrAttrs.begin() + at, n, attr);
    m_arrMappings.insert(m_arrMappings.begin() + at, n, mapping);
    m_arrCharInfo.insert(m_arrCharInfo.begin() + at, n, CCharInfoEx());
    m_bNeedsFaceLifting = TRUE;
    ForgetFill();
    FindVisualColumns();
}

void CLineInfo::Append(int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr,
                       CAttributeMap* mapping) {
    InsertAt(GetCount(), count, ch, b, fore, back, attr, mapping);
}

void CLineInfo::Reset(int count, WORD ch, BYTE b, DWORD fore, DWORD back, DWORD attr,
                      CAttributeMap* mapping) {
    if (count < 0)
        AfxThrowInvalidArgException();
    const std::size_t n = static_cast<std::size_t>(count);
    m_nLineType = 1;
    m_bHasSubstitutions = FALSE;
    m_arrBlinkFields.clear();
    m_arrDisplayText.clear();
    m_arrChars.assign(n, ch);
    m_arrBytes.assign(n, b);
    m_arrForeground.assign(n, fore);
    m_arrBackground.assign(n, back);
    m_arrAttrs.assign(n, attr);
    m_arrMappings.assign(n, mapping);
    if (m_arrCharInfo.size() > n)
        m_arrCharInfo.resize(n);
    for (CCharInfoEx& info : m_arrCharInfo)
        info.ReInitialize();
    while (m_arrCharInfo.size() < n)
        m_arrCharInfo.emplace_back();
    m_bNeedsFaceLifting = TRUE;
    ForgetFill();
    m_arrVisualColumns.clear();
}

void CLineInfo::RemoveAt(int at, int count) {
    if (at < 0 || count < 0 || at + count > GetCount())
        AfxThrowInvalidArgException();
    if (count == 0)
        return;
    m_arrChars.erase(m_arrChars.begin() + at, m_arrChars.begin() + at + count);
    m_arrBytes.erase(m_arrBytes.begin() + at, m_arrBytes.begin() + at + count);
    m_arrForeground.erase(m_arrForeground.begin() + at, m_arrForeground.begin() + at + count);
    m_arrBackground.erase(m_arrBackground.begin() + at, m_arrBackground.begin() + at + count);
    m_arrAttrs.erase(m_arrAttrs.begin() + at, m_arrAttrs.begin() + at + count);
    m_arrMappings.erase(m_arrMappings.begin() + at, m_arrMappings.begin() + at + count);
    m_arrCharInfo.erase(m_arrCharInfo.begin() + at, m_arrCharInfo.begin() + at + count);
    m_bNeedsFaceLifting = TRUE;
    ForgetFill();
    FindVisualColumns();
}

bool CLineInfo::FillCellAttrs(int from, int to, DWORD attr, CAttributeMap* mapping) {
    from = std::max(from, 0);
    to = std::min(to, GetCount());
    if (from >= to)
        return false;
    bool wrote = false;
    const auto fill = [&](int first, int end) {
        for (int c = first; c < end; ++c) {
            const auto k = static_cast<std::size_t>(c);
            if (m_arrCharInfo[k].IsVisualAttribute())
                continue;
            WriteCellAttr(k, attr, mapping);
            wrote = true;
        }
    };
    if (m_nFilledFrom >= m_nFilledTo || m_dwFilledAttr != attr || m_pFilledMapping != mapping) {
        fill(from, to);
        m_nFilledFrom = from;
        m_nFilledTo = to;
        m_dwFilledAttr = attr;
        m_pFilledMapping = mapping;
        ForgetChanges();
    } else {
        // What the last fill did not reach, and what changed since.
        fill(from, std::min(to, m_nFilledFrom));
        fill(std::max(from, m_nFilledTo), to);
        fill(std::max({from, m_nFilledFrom, m_nChangedFrom}), std::min({to, m_nFilledTo, m_nChangedTo}));
        if (to < m_nFilledFrom || from > m_nFilledTo) {
            m_nFilledFrom = from;
            m_nFilledTo = to;
            ForgetChanges();
        } else {
            m_nFilledFrom = std::min(from, m_nFilledFrom);
            m_nFilledTo = std::max(to, m_nFilledTo);
            // The changes left are those outside [from, to); on both sides, the range keeps holding them.
            if (m_nChangedFrom >= from && m_nChangedTo <= to)
                ForgetChanges();
            else if (m_nChangedFrom >= from)
                m_nChangedFrom = std::max(m_nChangedFrom, to);
            else if (m_nChangedTo <= to)
                m_nChangedTo = std::min(m_nChangedTo, from);
        }
    }
    if (wrote)
        Changed();
    return wrote;
}

void CLineInfo::SetVisualAttribute(int i, DWORD value) {
    const std::size_t k = Check(i);
    CCharInfoEx& info = m_arrCharInfo[k];
    if (!info.IsVisualAttribute())
        m_arrVisualColumns.insert(std::lower_bound(m_arrVisualColumns.begin(), m_arrVisualColumns.end(), i),
                                  i);
    info.SetVisualAttribute(value);
    NoteChange(k);
}

void CLineInfo::RemoveVisualAttribute(int i) {
    const std::size_t k = Check(i);
    CCharInfoEx& info = m_arrCharInfo[k];
    if (info.IsVisualAttribute())
        m_arrVisualColumns.erase(std::lower_bound(m_arrVisualColumns.begin(), m_arrVisualColumns.end(), i));
    info.RemoveVisualAttribute();
    NoteChange(k);
}

void CLineInfo::ReInitializeCell(int i) {
    RemoveVisualAttribute(i);
    m_arrCharInfo[static_cast<std::size_t>(i)].ReInitialize();
}

void CLineInfo::FindVisualColumns() {
    m_arrVisualColumns.clear();
    for (std::size_t k = 0; k < m_arrCharInfo.size(); ++k) {
        if (m_arrCharInfo[k].IsVisualAttribute())
            m_arrVisualColumns.push_back(static_cast<int>(k));
    }
}

CAttributeMap* CLineInfo::GetVisualMapping(int i) const {
    const std::size_t k = Check(i);
    CAttributeMap* rules = m_arrCharInfo[k].GetAppearanceRulesAgent();
    return rules != nullptr ? rules : m_arrMappings[k];
}

const WORD* CLineInfo::GetTextW(int substitute, int* substituted) {
    if (substitute == 0 || !m_bHasSubstitutions) {
        if (substituted != nullptr)
            *substituted = 0;
        return m_arrChars.data();
    }
    m_arrDisplayText = m_arrChars;
    if (substituted != nullptr)
        *substituted = 0;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        CParsedURL* found = m_arrCharInfo[static_cast<std::size_t>(i)].GetRulesAgentParsedURL();
        if (found == nullptr)
            continue;
        if (substituted != nullptr)
            *substituted = 1;
        const CAttributeMap* appearance = found->m_pAttributeMap;
        if (appearance == nullptr || !appearance->TextSubstitute)
            continue;
        const RECT* rect = found->GetParsedRect();
        const int left = rect->left;
        const int right = rect->right;
        const int length = found->GetParsedTextSubStringLength();
        const int width = right - left + 1;
        int alignment = appearance->SubstitutionAlignment;
        if (alignment == 1 && length > width)
            alignment = 0;
        int index = -1;
        switch (alignment) {
        case 0:
            index = i - left;
            break;
        case 1:
            index = i - (width - length) / 2 - left;
            break;
        case 2:
            index = length + i - right - 1;
            break;
        default:
            break;
        }
        m_arrDisplayText[static_cast<std::size_t>(i)] =
            (index >= 0 && index < length) ? static_cast<WORD>(found->GetParsedTextSubString()[index])
                                           : WORD(' ');
    }
    return m_arrDisplayText.data();
}
