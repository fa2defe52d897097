// The two keyboard pictures of a key map: the PC keyboard (upper pane), whose keys are pressed by clicks
// and by the real keyboard to choose the combination being mapped, and the terminal keyboard (lower
// pane), whose clicked keys become items of that entry. Both draw their keyboard through its mask,
// centred (from the left and scrolled in a pane smaller than the picture), then the lock lights, the
// pressed keys and the legends; the PC picture also frames the keys that have an entry.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CView.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/GdiObjects.h"
#include "utils/CHotSpot.h"

class CDC;
class CKeyMapDoc;

class CKeyMapView : public CScrollView {
    DECLARE_DYNAMIC(CKeyMapView)
public:
    CKeyMapDoc* GetDocument() const;
    void OnDraw(CDC* dc) override;
    void OnInitialUpdate() override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The point of the picture under a client point, and the client rectangle of a hot spot (one pixel
    // larger on each side).
    POINT PicturePoint(POINT client) const;
    RECT ClientKeyRect(const CHotSpot& spot) const;
    void InvalidateKey(const CHotSpot& spot, BOOL erase = TRUE);
    // The context menu of the pictures, at a screen point.
    void ShowContextMenu(POINT screen);
    // Forgets the document's pictures (the document is closing).
    void Detach();

    BOOL PreTranslateMessage(MSG* msg) override;

    // A key's legend on a narrow key ("PrtSc", "PgUp", "Remove") is drawn smaller rather than cut off by
    // the key's edges: selects into `dc` the largest size of its current font (6 at least) at which
    // `legend` fits `room` pixels, made in `smaller`. Returns the font it replaced; null when the current
    // font fits and stays.
    static CFont* SelectLegendFont(CDC* dc, const CString& legend, int room, CFont& smaller);
    // A legend of several words too wide for its key even so ("Line INS Char") goes on a line per word,
    // at the largest size (6 at least) at which the widest word fits `room` and the lines its height.
    // The lines, and the font replaced as above.
    static CFont* SelectLegendLines(CDC* dc, const CString& legend, SIZE room, CFont& smaller,
                                    std::vector<CString>& lines);

    BOOL m_bKeysEnabled = TRUE;
    POINT m_ptOrigin{0, 0};
    // One tool per hot spot, tool id = the hot spot's index + 1.
    std::unique_ptr<CToolTipCtrl> m_pToolTip = std::make_unique<CToolTipCtrl>();

protected:
    ~CKeyMapView() override;
    virtual void DrawLeds(CDC*) {}
    virtual void DrawPressedKeys(CDC*) {}
    virtual void DrawLegends(CDC*) {}
    virtual void DrawMappedKeys(CDC*) {}
    // Loads the overlay pieces and the mask from a keyboard library.
    void LoadPieces(HMODULE library, LPCSTR maskName);
    // The area the picture is centred in: the window's client, and on a printer at least the picture.
    SIZE DrawingArea(CDC* dc) const;
    void DrawLedsOf(CDC* dc, const RECT* leds) const;
    // The pointer over the picture: the hand over a key that takes a click, else the arrow.
    void ShowHandCursor(bool hand);
    void DrawPressedOf(CDC* dc, const std::vector<std::unique_ptr<CHotSpot>>& spots, HMODULE library,
                       bool pc) const;
    void DrawLegendsOf(CDC* dc, const std::vector<std::unique_ptr<CHotSpot>>& spots, HMODULE library,
                       bool pc) const;
    // One tool tip per key with a long name (or a legend), over the key where it is drawn now.
    void UpdateToolTips(const std::vector<std::unique_ptr<CHotSpot>>& spots, bool pc);
    // Releases the picture's held keys; modifiers stay held while sticky keys are on.
    void ReleaseKeys(std::vector<std::unique_ptr<CHotSpot>>& spots, bool pc);

    afx_msg void OnPaint();
    afx_msg void OnRButtonDown(UINT flags, POINT point);
    afx_msg LRESULT OnSysKeyDownMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnContextScript();
    afx_msg void OnContextSequence();
    afx_msg void OnContextApplication();
    afx_msg void OnContextDefaultMap();
    afx_msg void OnContextDeleteMap();
    afx_msg void OnListMappings();

    HBITMAP m_hMask = nullptr;
    HBITMAP m_hPicture = nullptr;
    HBITMAP m_hOverlayStart = nullptr;
    HBITMAP m_hOverlayMid = nullptr;
    HBITMAP m_hOverlayEnd = nullptr;
    int m_nTools = 0;
    POINT m_ptToolOrigin{-1, -1};
    CFont m_printFont;
    HCURSOR m_hHandCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;

    DECLARE_MESSAGE_MAP()
};

class CPCKeyboardView : public CKeyMapView {
    DECLARE_DYNCREATE(CPCKeyboardView)
public:
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    // A key message routed by the application: presses the PC key as a click would.
    void HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    void DrawLeds(CDC* dc) override;
    void DrawPressedKeys(CDC* dc) override;
    void DrawLegends(CDC* dc) override;
    void DrawMappedKeys(CDC* dc) override;
    void RedrawPressed(CHotSpot* key, bool withTwin);
    void InvalidateMappedKeys();

    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnRButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);

    DECLARE_MESSAGE_MAP()
};

class CTermKeyboardView : public CKeyMapView {
    DECLARE_DYNCREATE(CTermKeyboardView)
public:
    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;

    UINT_PTR m_nFlashTimer = 0;
    CHotSpot* m_pFlashSpot = nullptr;

protected:
    void DrawLeds(CDC* dc) override;
    void DrawPressedKeys(CDC* dc) override;
    void DrawLegends(CDC* dc) override;

    afx_msg void OnLButtonDown(UINT flags, POINT point);
    afx_msg void OnMouseMove(UINT flags, POINT point);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()
};
