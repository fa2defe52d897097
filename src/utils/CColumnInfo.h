// The layout of a report-style list: every column it can show with its width, the columns shown in
// display order, and the sort column and direction, kept as one binary registry value per list. Column
// ids are string resource ids: the id of a column is also the id of its header text.
#pragma once

#include <vector>

#include "platform/Types.h"

class CColumnInfo {
public:
    // The ids and the default shown ids end at the first 0; widths has one entry per id. With a key and
    // a value name the stored layout is taken when it can be read; otherwise the default ids are shown,
    // sorted ascending by the first of them.
    CColumnInfo(const UINT* allIds, const UINT* widths, LPCSTR key, LPCSTR valueName, const UINT* defaultIds);

    // Reads the stored layout (HKEY_CURRENT_USER, the key as given, with the default-user fall-back);
    // FALSE, and nothing changed, for a missing or empty value or one whose counts do not fit it.
    BOOL ReadFromRegistry(LPCSTR key, LPCSTR valueName);
    // Writes the layout: widths, shown ids, sort id and direction, each counted list with its count.
    void WriteToRegistry(LPCSTR key, LPCSTR valueName) const;

    CString GetColumnText(UINT id) const;
    int GetColumnFormat(UINT) const { return 0; }

    // Positions and indexes outside their lists raise the invalid-argument exception.
    int GetColumnCount() const { return static_cast<int>(m_shown.size()); }
    UINT ColumnIDFromPosition(int position) const;
    // The first display position of the id, -1 when it is not shown.
    int GetPositionFromColumnID(UINT id) const;
    int GetTotalColumnCount() const { return static_cast<int>(m_all.size()); }
    UINT GetTotalColumn(int index) const;
    int GetTotalPositionFromColumnID(UINT id) const;
    void SetColumns(const UINT* ids);
    // Moves the shown column at `from` before the one at `to` (to = the count moves it to the end).
    void MoveColumn(int from, int to);
    UINT ColumnSizeFromPosition(int position) const;
    void SetColumnSize(UINT id, UINT width);

    UINT GetSortColumnID() const { return m_nSortColumn; }
    BOOL IsSortAscending() const { return m_bSortAscending; }
    void SetSortInfo(UINT id, BOOL ascending);

private:
    std::vector<UINT> m_all;
    std::vector<UINT> m_widths;
    std::vector<UINT> m_shown;
    UINT m_nSortColumn = 0;
    BOOL m_bSortAscending = TRUE;
};
