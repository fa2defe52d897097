// The rules list's cell editors and list control. CeditSpecial edits a text cell in place and offers,
// in its context menu, the tokens of the rule language that suit the cell; CeditComboSpecial chooses a
// cell's value from a list. Both end on Tab, Enter and Escape and leave behind how editing goes on,
// which the list view reads when the editor loses the focus. CListCtrl4 gives every row of the rules
// list a private block: the row's data and one image per column.
#pragma once

#include <array>
#include <functional>

#include "platform/ui/CListCtrl.h"
#include "platform/ui/Controls.h"

class CRulesEditorDoc;

class CeditSpecial : public CEdit {
public:
    // The column being edited: 3 lines, 4 columns, 5 find, 7 action, 10 comment.
    int m_nColumn = 0;
    int m_nActionType = 0;
    BOOL m_bNoParameters = FALSE;
    // Left for the list view: Escape pressed, the step after Tab/Enter, a menu or dialog of its own open.
    BOOL m_bCancelled = FALSE;
    int m_nMove = 0;
    BOOL m_bInDialog = FALSE;
    // The document whose definable tokens the find menu offers.
    CRulesEditorDoc* m_pDocument = nullptr;

    // Which popup of the token menus suits the cell; -1 for none.
    int MenuPosition() const;
    // Runs a token menu command on the text (replacing the selection).
    void InsertToken(UINT command);
    // The next free parameter number of the text.
    int NextParameterNumber() const;

protected:
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnContextMenu(CWnd* window, POINT point);
    // A line or column range that names none ("abc" would read as 0): says so and keeps the editor,
    // the text marked for typing over (FALSE).
    BOOL NamesRange();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Replaces the selection; the caret then stands `caretBack` characters before the end of the text put
    // in (0: after it).
    void ReplaceWith(const CString& text, int caretBack = 0);
    void InsertBrowsedPath(UINT command);

    DECLARE_MESSAGE_MAP()
};

class CeditComboSpecial : public CComboBox {
public:
    BOOL m_bCancelled = FALSE;
    int m_nMove = 0;

    // The keys the combo box's window reaches its parent's editor with.
    void HandleEditingKey(UINT ch);

protected:
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);

    DECLARE_MESSAGE_MAP()
};

// A rules list row's block: the row's data and one image index per column (-1: none).
inline constexpr int kRuleColumnCount = 11;
struct CRowBlock {
    DWORD_PTR data = 0;
    std::array<int, kRuleColumnCount> images;
};

class CListCtrl4 : public CListCtrl {
public:
    int InsertItemWithBlock(const LVITEM* item);
    // The data of the row's block; the block is freed. 0 when the row or block is missing.
    DWORD_PTR TakeItemData(int row);
    BOOL SetItemWithBlock(const LVITEM* item);
    void GetItemWithBlock(LVITEM* item) const;
    // The row and the column under a point (columns by the widths of the header).
    int HitTestColumn(LVHITTESTINFO* info) const;
    void GetCellRect(int row, int column, UINT area, RECT* rect) const;

    int GetCellImage(int row, int column) const;
    void SetCellImage(int row, int column, int image);
    DWORD_PTR GetRowData(int row) const;

    // A character typed on the list goes here first (the view starts a cell's edit with it); TRUE when it
    // was taken.
    std::function<BOOL(UINT)> m_onChar;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Editors in the list report to the view that owns the list.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    CRowBlock* BlockOf(int row) const;
};
