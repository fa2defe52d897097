// The "Button" dialog: how one toolbar entry looks. Its picture is one of the standard pictures (the
// bitmaps of the entry's icon library) or a bitmap file from a folder the user picks, optionally kept
// inside the session's toolbar data ("embedded"); with it the tool tip and the status-line text. The
// standard pictures are shown in CImageSelectListBox, which frames the picture under the mouse.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CceBase;

class CImageSelectListBox : public CListBox {
public:
    void SetIconSource(CImageList* images) { m_pImages = images; }
    void DrawItem(LPDRAWITEMSTRUCT item) override;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    // The pointer moved to a point of the list's client area: the item there gets the raised frame.
    void TrackHover(POINT point);
    // The pointer left the list: the frame goes.
    void ClearHover();
    BOOL IsHovering() const { return m_bHover; }
    RECT GetHoverRect() const { return m_rcHover; }

protected:
    afx_msg void OnMouseMove(UINT flags, POINT point);
    DECLARE_MESSAGE_MAP()

private:
    CImageList* m_pImages = nullptr;
    std::vector<RECT> m_itemRects; // stored the first time each item is drawn
    RECT m_rcHover{};
    BOOL m_bHover = FALSE;
};

class CToolbarSelectImage : public CHelpDialog {
public:
    enum Tab { tabStandard = 0, tabCustom = 1 };

    CToolbarSelectImage(CWnd* parent, const CceBase& entry);
    ~CToolbarSelectImage() override;

    // The entry's own embedded picture, before DoModal; the chosen one after OK (owned by the caller).
    void SetEmbeddedIcon(HICON icon);
    HICON ExtractEmbeddedIcon() const;

    BOOL OnInitDialog() override;
    void OnOK() override;

    UINT m_nResourceID = 0;
    CString m_strToolTip;
    CString m_strStatusLine;
    CString m_strImageFolder;
    CString m_strBitmapFile;
    BOOL m_bEmbedded = FALSE;

    // For tests and the page: what the dialog holds.
    const std::vector<UINT>& GetStandardIds() const { return m_ids; }
    int GetCurrentTab() const;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTabChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnPickerChanged();
    afx_msg void OnCustomClicked(NMHDR* header, LRESULT* result);
    afx_msg void OnBrowse();
    afx_msg void OnEmbed();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    DECLARE_MESSAGE_MAP()

private:
    void ShowTab(int tab);
    void FillStandardList();
    void FillCustomList();
    CString CustomPath(const CString& label) const;
    int SelectedCustomItem() const;
    void RepaintPreview();

    std::unique_ptr<CceBase> m_pEntry;
    BOOL m_bEmbeddedAtOpen = FALSE;
    CImageList m_standardImages;
    CImageList m_customImages;
    CImageList m_embeddedImages;
    // The library's bitmap ids in enumeration order; slot 0 stands for the embedded picture when the
    // entry embeds one.
    std::vector<UINT> m_ids;
    // Per custom item, its picture's index in the custom list.
    std::vector<int> m_customMap;
    CTabCtrl m_tabs;
    CImageSelectListBox m_picker;
    CListCtrl m_custom;
};
