// The map bar at the bottom of the main frame (the held PC key combination, the items of the entry being
// edited and the buttons that add items) and the "Current Mappings" list of every entry.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GdiObjects.h"
#include "utils/CHelpDialog.h"
#include "utils/CMapData.h"

class CKeyMapDoc;

// The bar's item list: one entry per item of the entry being edited, its CMapItem as item data (the
// items belong to the document), drawn with the icon of the item's kind before its text. A tool tip over
// the whole list says what it holds.
class CMapDataCtrl : public CListBox {
public:
    static CString ItemText(const CMapItem* item);
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void AddItemAt(int index, CMapItem* item);
    void DeleteSelectedItems();
    void UpdateExtent(const CString& text, int x);
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int m_nMaxTextLength = 0;
    CToolTipCtrl m_toolTip;
    CFont m_font;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
    afx_msg void OnLButtonDblClk(UINT flags, POINT point);
    afx_msg void OnRButtonDown(UINT flags, POINT point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()
};

class CMapBar : public CDialogBar {
public:
    BOOL Create(CWnd* parent);
    void ClearList();
    // TRUE when the list is (now) empty; asks first unless `noQuestion`; FALSE when the user said No.
    BOOL ConfirmClear(BOOL noQuestion);
    int GetFirstSelected() const;
    void ShowCloseButton(BOOL handOff);
    void SetKeyText(const CString& text);
    void InsertItem(int index, CMapItem* item);
    void RedrawList();
    BOOL ListHasFocus() const;
    // Docked at the bottom, the bar spans the whole width of the frame.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal) override;

    CMapDataCtrl m_wndItemList;

protected:
    void PlaceControls();
    afx_msg void OnSize(UINT type, int cx, int cy);

    DECLARE_MESSAGE_MAP()
};

// The list of "Current Mappings": one entry per entry of the document, its key combination at the left
// and its items under one another in the right half, each with the icon of its kind; the entry's
// CMapData as item data.
class CMapList : public CListBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    // The key combination of an entry: its modifiers' legends (Ctrl, Alt, Shift, Alt Gr) and then its
    // key's, joined by "-".
    static CString GetMapKeyText(const CKeyMapDoc& document, const CMapData& map);
    // The legend of one PC key, as the PC keyboard library names it.
    static CString GetPCKeyLegend(const CKeyMapDoc& document, DWORD scanCode);
    void AddMap(const CKeyMapDoc& document, CMapData* map);
    // Items are measured from the items' column x: the list scrolls sideways as far as the longest.
    void UpdateExtent(const CString& text, int x);
    int m_nMaxTextLength = 0;
    const CKeyMapDoc* m_pDocument = nullptr;
    CFont m_font;
};

// "Current Mappings": every entry of the document with its key combination and items.
class CMappingDlg : public CHelpDialog {
public:
    explicit CMappingDlg(CKeyMapDoc* document);

protected:
    BOOL OnInitDialog() override;
    // Context help on the list opens its pop-up topic; other requests go the usual way.
    afx_msg LRESULT OnListHelp(WPARAM wParam, LPARAM lParam);
    CMapList m_wndMapList;
    CKeyMapDoc* m_pDocument;

    DECLARE_MESSAGE_MAP()
};
