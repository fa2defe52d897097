// The rules document's server item.
#include "ruled/CRulesEditorSrvrItem.h"

#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/GdiObjects.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/RulesEditorResources.h"

BOOL CRulesEditorSrvrItem::OnGetExtent(DWORD aspect, SIZE& size) const {
    if (aspect != kAspectContent)
        return FALSE;
    size = SIZE{15000, 5000};
    return TRUE;
}

namespace {

// The logical size of the drawing, and where the first object goes in it.
constexpr int kLogicalExtent = 3000;
constexpr RECT kFirstItemPlace{10, 10, 1010, 1010};
// The object's picture is drawn at the size it has in the editor's view, then made small: a frame and
// title of a few logical units would vanish.
constexpr int kItemPicturePixels = 200;
// HIMETRIC units (0.01 mm) in an inch, and the screen's pixels in one.
constexpr int kHimetricPerInch = 2540;
constexpr int kPixelsPerInch = 96;

} // namespace

BOOL CRulesEditorSrvrItem::OnDraw(CDC* dc, SIZE&) {
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(kLogicalExtent, kLogicalExtent);
    if (!m_pDocument || m_pDocument->GetItems().empty())
        return TRUE;
    CRulesEditorCntrItem* item = m_pDocument->GetItems().front().get();
    CBitmap picture;
    CDC memory;
    if (!memory.CreateCompatibleDC(dc) ||
        !picture.CreateCompatibleBitmap(dc, kItemPicturePixels, kItemPicturePixels))
        return TRUE;
    CBitmap* old = memory.SelectObject(&picture);
    item->Draw(&memory, RECT{0, 0, kItemPicturePixels, kItemPicturePixels});
    const int oldStretch = dc->SetStretchBltMode(HALFTONE);
    dc->StretchBlt(kFirstItemPlace.left, kFirstItemPlace.top, kFirstItemPlace.right - kFirstItemPlace.left,
                   kFirstItemPlace.bottom - kFirstItemPlace.top, &memory, 0, 0, kItemPicturePixels,
                   kItemPicturePixels, SRCCOPY);
    dc->SetStretchBltMode(oldStretch);
    memory.SelectObject(old);
    return TRUE;
}

CString CRulesEditorSrvrItem::GetPicture() {
    SIZE extent{};
    if (!m_pDocument || m_pDocument->GetItems().empty() || !OnGetExtent(kAspectContent, extent))
        return {};
    const int width = extent.cx * kPixelsPerInch / kHimetricPerInch;
    const int height = extent.cy * kPixelsPerInch / kHimetricPerInch;
    CDC dc;
    CBitmap bitmap;
    if (!dc.CreateCompatibleDC(nullptr) || !bitmap.CreateBitmap(width, height, 1, 32, nullptr))
        return {};
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    // The logical units are as wide as they are high: the width holds the 3000 of them.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportOrg(0, 0);
    dc.SetViewportExt(width, width);
    SIZE size = extent;
    OnDraw(&dc, size);
    dc.SetMapMode(MM_TEXT);
    dc.SelectObject(old);
    return BitmapFileBytes(bitmap);
}

BOOL CRulesEditorSrvrItem::OnDoVerb(int verb) {
    CRulesEditorApp* app = RulesEditorApp();
    if (verb != kVerbOpen || !app || !app->m_bSessionRules)
        return FALSE;
    const UINT message = RegisterWindowMessage("QRTQuorbis2000RulesAgentParent");
    if (!message)
        return FALSE;
    CWnd* main = AfxGetMainWnd();
    return PostMessage(HWND_BROADCAST, message, 0, reinterpret_cast<LPARAM>(main ? main->m_hWnd : nullptr));
}

HRESULT CRulesEditorSrvrItem::OnExecOleCmd(const GUID* group, DWORD command) {
    if (group)
        return E_NOTIMPL;
    switch (command) {
    case OLECMDID_SAVEAS:
    case OLECMDID_ONUNLOAD:
        // Closing with the save question; the document does not go on under a name it was given.
        if (m_pDocument && m_pDocument->CanCloseFrame(nullptr)) {
            m_pDocument->SetModifiedFlag(FALSE);
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_CLOSE);
        }
        return S_OK;
    case OLECMDID_HIDETOOLBARS:
        // In place, the bars are the two the container built in its frame.
        if (CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current(); inPlace && inPlace->IsInPlace()) {
            inPlace->ShowBar(AFX_IDW_TOOLBAR, false);
            inPlace->ShowBar(IDW_RULE_TOOLBAR, false);
        } else if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
            frame->ShowControlBar(&frame->m_wndToolBar, FALSE, FALSE);
            frame->ShowControlBar(&frame->m_wndRuleBar, FALSE, FALSE);
            frame->RecalcLayout();
        }
        return S_OK;
    case OLECMDID_ENABLE_INTERACTION:
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}
