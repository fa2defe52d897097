// The layout of a report-style list (see CColumnInfo.h).
#include "utils/CColumnInfo.h"

#include <cstring>

#include "platform/CException.h"
#include "platform/Resources.h"
#include "utils/RegistryHelpers.h"

namespace {

std::vector<UINT> UpToZero(const UINT* ids) {
    std::vector<UINT> list;
    for (; ids && *ids; ++ids)
        list.push_back(*ids);
    return list;
}

void CheckIndex(int index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        AfxThrowInvalidArgException();
}

} // namespace

CColumnInfo::CColumnInfo(const UINT* allIds, const UINT* widths, LPCSTR key, LPCSTR valueName,
                         const UINT* defaultIds)
    : m_all(UpToZero(allIds)) {
    for (std::size_t i = 0; i < m_all.size(); ++i)
        m_widths.push_back(widths ? widths[i] : 0);
    if (key && valueName && ReadFromRegistry(key, valueName))
        return;
    m_shown = UpToZero(defaultIds);
    m_nSortColumn = m_shown.empty() ? 0 : m_shown.front();
    m_bSortAscending = TRUE;
}

BOOL CColumnInfo::ReadFromRegistry(LPCSTR key, LPCSTR valueName) {
    const UINT size = GetRegValue(HKEY_CURRENT_USER, key, valueName, REG_BINARY, nullptr, 0, 0);
    if (size < 16 || size % 4 != 0)
        return FALSE;
    std::vector<DWORD> words(size / 4);
    if (GetRegValue(HKEY_CURRENT_USER, key, valueName, REG_BINARY, words.data(), size, 0) != size)
        return FALSE;
    // Each count must leave room for what follows it, so nothing is read past the value's end.
    const std::size_t total = words.size();
    const std::size_t widths = words[0];
    if (widths > total - 4)
        return FALSE;
    const std::size_t shown = words[1 + widths];
    if (shown != total - 4 - widths)
        return FALSE;
    m_widths.assign(words.begin() + 1, words.begin() + 1 + static_cast<std::ptrdiff_t>(widths));
    const auto first = words.begin() + 2 + static_cast<std::ptrdiff_t>(widths);
    m_shown.assign(first, first + static_cast<std::ptrdiff_t>(shown));
    m_nSortColumn = words[2 + widths + shown];
    m_bSortAscending = static_cast<BOOL>(words[3 + widths + shown]);
    return TRUE;
}

void CColumnInfo::WriteToRegistry(LPCSTR key, LPCSTR valueName) const {
    std::vector<DWORD> words;
    words.push_back(static_cast<DWORD>(m_widths.size()));
    words.insert(words.end(), m_widths.begin(), m_widths.end());
    words.push_back(static_cast<DWORD>(m_shown.size()));
    words.insert(words.end(), m_shown.begin(), m_shown.end());
    words.push_back(m_nSortColumn);
    words.push_back(static_cast<DWORD>(m_bSortAscending));
    SetRegValue(HKEY_CURRENT_USER, key, valueName, REG_BINARY, words.data(),
                static_cast<UINT>(words.size() * 4), 0);
}

CString CColumnInfo::GetColumnText(UINT id) const {
    return LoadResourceString(nullptr, id);
}

UINT CColumnInfo::ColumnIDFromPosition(int position) const {
    CheckIndex(position, m_shown.size());
    return m_shown[static_cast<std::size_t>(position)];
}

int CColumnInfo::GetPositionFromColumnID(UINT id) const {
    for (std::size_t i = 0; i < m_shown.size(); ++i)
        if (m_shown[i] == id)
            return static_cast<int>(i);
    return -1;
}

UINT CColumnInfo::GetTotalColumn(int index) const {
    CheckIndex(index, m_all.size());
    return m_all[static_cast<std::size_t>(index)];
}

int CColumnInfo::GetTotalPositionFromColumnID(UINT id) const {
    for (std::size_t i = 0; i < m_all.size(); ++i)
        if (m_all[i] == id)
            return static_cast<int>(i);
    return -1;
}

void CColumnInfo::SetColumns(const UINT* ids) {
    m_shown = UpToZero(ids);
}

void CColumnInfo::MoveColumn(int from, int to) {
    CheckIndex(from, m_shown.size());
    if (to < 0 || static_cast<std::size_t>(to) > m_shown.size())
        AfxThrowInvalidArgException();
    const UINT id = m_shown[static_cast<std::size_t>(from)];
    m_shown.insert(m_shown.begin() + to, id);
    m_shown.erase(m_shown.begin() + (from < to ? from : from + 1));
}

UINT CColumnInfo::ColumnSizeFromPosition(int position) const {
    const int index = GetTotalPositionFromColumnID(ColumnIDFromPosition(position));
    CheckIndex(index, m_widths.size());
    return m_widths[static_cast<std::size_t>(index)];
}

void CColumnInfo::SetColumnSize(UINT id, UINT width) {
    const int index = GetTotalPositionFromColumnID(id);
    CheckIndex(index, m_widths.size());
    m_widths[static_cast<std::size_t>(index)] = width;
}

void CColumnInfo::SetSortInfo(UINT id, BOOL ascending) {
    m_nSortColumn = id;
    m_bSortAscending = ascending;
}
