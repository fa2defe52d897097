// The keyboard picture views.
#include "kmap/CKeyMapView.h"

#include <algorithm>
#include <cstdlib>

#include "kmap/CEscDlg.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CMainFrame.h"
#include "kmap/CMapBar.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "utils/CRemoteSequence.h"

IMPLEMENT_DYNAMIC(CKeyMapView, CScrollView)
IMPLEMENT_DYNCREATE(CPCKeyboardView, CKeyMapView)
IMPLEMENT_DYNCREATE(CTermKeyboardView, CKeyMapView)

BEGIN_MESSAGE_MAP(CKeyMapView, CScrollView)
ON_WM_PAINT()
ON_WM_RBUTTONDOWN()
ON_MESSAGE(WM_SYSKEYDOWN, OnSysKeyDownMessage)
ON_COMMAND(ID_CONTEXT_SCRIPT, OnContextScript)
ON_COMMAND(ID_CONTEXT_SEQUENCE, OnContextSequence)
ON_COMMAND(ID_CONTEXT_APPLICATION, OnContextApplication)
ON_COMMAND(ID_CONTEXT_DEFAULT_MAP, OnContextDefaultMap)
ON_COMMAND(ID_CONTEXT_DELETE_MAP, OnContextDeleteMap)
ON_COMMAND(ID_VIEW_LIST_MAPPINGS, OnListMappings)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CPCKeyboardView, CKeyMapView)
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTermKeyboardView, CKeyMapView)
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Identifies the one-shot timer that shows a clicked terminal key held for a moment.
constexpr UINT_PTR kFlashTimer = 105;
constexpr UINT kFlashMilliseconds = 100;
// LED colours for a lock that is on and for one that is off.
constexpr COLORREF kLightOn = RGB(0, 255, 0);
constexpr COLORREF kLightOff = RGB(127, 127, 127);
constexpr COLORREF kHeldText = RGB(255, 0, 0);
constexpr COLORREF kGreyText = RGB(128, 128, 128);

bool IsModifier(DWORD keyCode) {
    return keyCode == kKeyShift || keyCode == kKeyCtrl || keyCode == kKeyAlt || keyCode == kKeyAltGr;
}

// A null bitmap gives 0×0, so sizes computed from a missing overlay collapse instead of failing.
SIZE BitmapSize(HBITMAP bitmap) {
    return bitmap ? CBitmap::FromHandle(bitmap)->GetSize() : SIZE{0, 0};
}

// Draws a bitmap at a point, stretched to `size` when one is given.
void DrawBitmap(CDC* dc, HBITMAP bitmap, int x, int y, DWORD rop, SIZE size = SIZE{0, 0}) {
    if (!bitmap)
        return;
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(CBitmap::FromHandle(bitmap));
    const SIZE own = BitmapSize(bitmap);
    // Stretches only when a size is given and differs from the bitmap's own size; the default 0×0
    // means a plain copy.
    if (size.cx > 0 && (size.cx != own.cx || size.cy != own.cy))
        dc->StretchBlt(x, y, size.cx, size.cy, &memory, 0, 0, own.cx, own.cy, rop);
    else
        dc->BitBlt(x, y, own.cx, own.cy, &memory, 0, 0, rop);
    // The old bitmap goes back into the memory DC before that DC is destroyed.
    memory.SelectObject(old);
}

// Hands every message to the default procedure; the view's painting and input come through the
// framework's message map.
LRESULT PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProc(window, message, wParam, lParam);
}

RECT Moved(const RECT& rect, POINT by) {
    return RECT{rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

// A key text's quoted bitmap name ("\"IDB_UP\"" gives IDB_UP).
CString Unquoted(const CString& text) {
    // Blanks the first and last character, then trims. For example, `"A"` becomes ` A `, which
    // gives `A`. Text of one character is only trimmed, and text that is all blanks gives an empty
    // name.
    CString name = text;
    if (name.size() >= 2) {
        name.front() = ' ';
        name.back() = ' ';
    }
    const size_t first = name.find_first_not_of(' ');
    return first == CString::npos ? CString() : name.substr(first, name.find_last_not_of(' ') - first + 1);
}

} // namespace

CKeyMapView::~CKeyMapView() {
    // Frees the bitmaps the view loaded and removes its tools.
    Detach();
}

BOOL CKeyMapView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    // A class of its own, with a procedure of its own: the window layer then makes a plain painted
    // window for it rather than the widget of another class that shares the default procedure.
    WNDCLASS windowClass;
    // The class is registered once, by copying the given class (or AfxFrameOrView); later views
    // find it already there.
    if (!GetClassInfo(nullptr, "QrtKeyboardPicture", &windowClass)) {
        if (!GetClassInfo(nullptr, cs.lpszClass ? cs.lpszClass : "AfxFrameOrView", &windowClass))
            return FALSE;
        windowClass.lpszClassName = "QrtKeyboardPicture";
        windowClass.lpfnWndProc = &PictureWindowProc;
        if (!RegisterClass(&windowClass))
            return FALSE;
    }
    cs.lpszClass = "QrtKeyboardPicture";
    return TRUE;
}

// The mask and overlay bitmaps belong to the view and are deleted. The picture handle comes from
// the document and is only dropped. Resetting m_nTools to 0 makes the next UpdateToolTips build
// the tools again.
void CKeyMapView::Detach() {
    for (HBITMAP* bitmap : {&m_hMask, &m_hOverlayStart, &m_hOverlayMid, &m_hOverlayEnd}) {
        if (*bitmap)
            DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
    m_hPicture = nullptr;
    if (m_pToolTip->m_hWnd)
        for (int id = 1; id <= m_nTools; ++id)
            m_pToolTip->DelTool(this, static_cast<UINT_PTR>(id));
    m_nTools = 0;
    if (m_hWnd)
        Invalidate(TRUE);
}

CKeyMapDoc* CKeyMapView::GetDocument() const {
    return dynamic_cast<CKeyMapDoc*>(m_pDocument);
}

// The three overlay pieces have the same names in every library; only the mask differs between the
// pictures. The view owns these handles until Detach.
void CKeyMapView::LoadPieces(HMODULE library, LPCSTR maskName) {
    m_hOverlayStart = LoadBitmap(library, "IDB_OVERLAY_START");
    m_hOverlayMid = LoadBitmap(library, "IDB_OVERLAY_MID");
    m_hOverlayEnd = LoadBitmap(library, "IDB_OVERLAY_END");
    m_hMask = LoadBitmap(library, maskName);
}

void CKeyMapView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    // A placeholder size; each picture view sets its real size after this call.
    SetScrollSizes(SCROLLVIEW_MM_TEXT, SIZE{1, 1});
    // The window system has no cursor resource of the program's own: its hand is the system's.
    m_hHandCursor = LoadCursor(nullptr, IDC_HAND);
    m_hArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    // The cursor is set on the window class, which both pictures share, so a change shows in both
    // windows.
    ShowHandCursor(false);
    // The document has its pictures now; the frame was fitted when they were not there yet.
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->FitPicturesLater();
}

void CKeyMapView::ShowHandCursor(bool hand) {
    if (m_hWnd)
        SetClassLongPtr(m_hWnd, GCLP_HCURSOR,
                        reinterpret_cast<LONG_PTR>(hand ? m_hHandCursor : m_hArrowCursor));
}

BOOL CKeyMapView::OnPreparePrinting(CPrintInfo* info) {
    return DoPreparePrinting(info);
}

// Without a picture the DC is left as it is. On screen the scroll offset applies. On paper an
// isotropic mapping fits the picture to the printable page. For example, an 800×300 area on a page
// 4800 dots wide is drawn about 6 times larger, limited by the height where that is tighter.
void CKeyMapView::OnPrepareDC(CDC* dc, CPrintInfo* info) {
    if (!m_hPicture)
        return;
    if (!info || !dc->IsPrinting()) {
        CScrollView::OnPrepareDC(dc, info);
        return;
    }
    CView::OnPrepareDC(dc, info);
    // A printer has several times the screen's dots per inch: the picture, whole also where the window
    // shows a part of it, is scaled, keeping its proportions, to the page's printable width.
    const SIZE area = DrawingArea(dc);
    dc->SetMapMode(MM_ISOTROPIC);
    dc->SetWindowExt(std::max(1, static_cast<int>(area.cx)), std::max(1, static_cast<int>(area.cy)));
    dc->SetViewportExt(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
    // The legends keep the screen's letters, scaled with the picture, rather than the printer's own.
    CClientDC screen(this);
    LOGFONTA font{};
    CFont* current = screen.GetCurrentFont();
    // Freed before each new print job so only one font is held.
    m_printFont.DeleteObject();
    if (current && current->GetLogFont(&font) && m_printFont.CreateFontIndirect(&font))
        dc->SelectObject(&m_printFont);
}

SIZE CKeyMapView::DrawingArea(CDC* dc) const {
    RECT client;
    GetClientRect(&client);
    // On screen the client size. When printing, each side is at least the picture's, so a window
    // scrolled over part of the picture still prints all of it: a 500×200 client with a 900×300
    // picture gives 900×300.
    SIZE area{client.right - client.left, client.bottom - client.top};
    if (dc && dc->IsPrinting()) {
        const SIZE picture = BitmapSize(m_hPicture);
        area = SIZE{std::max(area.cx, picture.cx), std::max(area.cy, picture.cy)};
    }
    return area;
}

void CKeyMapView::OnPaint() {
    CPaintDC dc(this);
    // Applies the scroll offset before drawing, as OnDraw expects.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

void CKeyMapView::OnDraw(CDC* dc) {
    if (!m_hPicture || !m_hMask) {
        // No map open: the place stands empty, as a document area does without a document.
        RECT client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, GetSysColor(COLOR_APPWORKSPACE));
        return;
    }
    const SIZE picture = BitmapSize(m_hPicture);
    const SIZE area = DrawingArea(dc);
    // Centres the picture in the area. For example, an area 1000 wide with a picture 800 wide
    // gives x = 100; an area 600 wide gives 0, and the picture scrolls instead.
    m_ptOrigin.x = std::max(0, static_cast<int>(area.cx / 2 - picture.cx / 2));
    m_ptOrigin.y = std::max(0, static_cast<int>(area.cy / 2 - picture.cy / 2));
    // Through the mask: black mask pixels show the picture, white ones keep the background.
    DrawBitmap(dc, m_hPicture, m_ptOrigin.x, m_ptOrigin.y, SRCINVERT);
    DrawBitmap(dc, m_hMask, m_ptOrigin.x, m_ptOrigin.y, SRCAND);
    DrawBitmap(dc, m_hPicture, m_ptOrigin.x, m_ptOrigin.y, SRCINVERT);
    // Drawn in this order: lights, pressed overlays, then legends on top, and the red frames of
    // mapped keys last.
    DrawLeds(dc);
    DrawPressedKeys(dc);
    DrawLegends(dc);
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame || frame->m_bShowMappedKeys)
        DrawMappedKeys(dc);
}

POINT CKeyMapView::PicturePoint(POINT client) const {
    const POINT scroll = GetScrollPosition();
    // Client to picture coordinates: add the scroll position and subtract the origin. For example,
    // a click at (150,40) with no scrolling and origin (100,20) gives (50,20).
    return POINT{client.x + scroll.x - m_ptOrigin.x, client.y + scroll.y - m_ptOrigin.y};
}

RECT CKeyMapView::ClientKeyRect(const CHotSpot& spot) const {
    const POINT scroll = GetScrollPosition();
    RECT rect = Moved(spot.GetHotspotRect(), POINT{m_ptOrigin.x - scroll.x, m_ptOrigin.y - scroll.y});
    // The reverse mapping, grown by one pixel on each side so that the frame DrawMappedKeys draws
    // one pixel above the key is repainted too.
    return RECT{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
}

void CKeyMapView::InvalidateKey(const CHotSpot& spot, BOOL erase) {
    const RECT rect = ClientKeyRect(spot);
    InvalidateRect(&rect, erase);
}

void CKeyMapView::DrawLedsOf(CDC* dc, const RECT* leds) const {
    // `leds` must hold three rectangles, in the order Num Lock, Caps Lock, Scroll Lock.
    const int keys[] = {VK_NUMLOCK, VK_CAPITAL, VK_SCROLL};
    for (int i = 0; i < 3; ++i) {
        const RECT rect = Moved(leds[i], m_ptOrigin);
        dc->FillSolidRect(&rect, CKeyMapApp::ToggleState(keys[i]) ? kLightOn : kLightOff);
    }
}

void CKeyMapView::DrawPressedOf(CDC* dc, const std::vector<std::unique_ptr<CHotSpot>>& spots, HMODULE library,
                                bool pc) const {
    const CKeyMapDoc* document = GetDocument();
    for (const auto& spot : spots) {
        if (!spot->GetState())
            continue;
        const RECT rect = Moved(spot->GetHotspotRect(), m_ptOrigin);
        const CString text = pc ? document->GetPCKeyText(spot->GetScanCode(), FALSE)
                                : document->GetTermKeyText(spot->GetKeyCode());
        // The text after the last newline may name the key's own overlay bitmap in quotes; without
        // one, the overlay is made of three pieces.
        const size_t newline = text.rfind('\n');
        const CString name = newline == CString::npos ? CString() : Unquoted(text.substr(newline + 1));
        if (name.empty()) {
            const SIZE start = BitmapSize(m_hOverlayStart);
            const SIZE end = BitmapSize(m_hOverlayEnd);
            DrawBitmap(dc, m_hOverlayStart, rect.left, rect.top, SRCCOPY);
            DrawBitmap(dc, m_hOverlayEnd, rect.right - end.cx, rect.top, SRCCOPY);
            // Start at the left, end at the right, and the middle stretched over the gap at the
            // end piece's height. For example, a key 60 wide with start and end pieces 8 wide gets
            // a middle 44 wide.
            const int middle = rect.right - end.cx - (rect.left + start.cx);
            if (middle > 0)
                DrawBitmap(dc, m_hOverlayMid, rect.left + start.cx, rect.top, SRCCOPY, SIZE{middle, end.cy});
        } else if (HBITMAP overlay = LoadBitmap(library, name.c_str())) {
            // This overlay is drawn 4 pixels to the left, and RedrawPressed repaints 5 pixels
            // further left to cover it. Each loaded overlay is deleted once drawn.
            DrawBitmap(dc, overlay, rect.left - (name == "IDB_ENTER" ? 4 : 0), rect.top, SRCCOPY);
            DeleteObject(overlay);
        }
    }
}

// When the legend is wider than `room`, selects a smaller font into the DC. It returns the font
// selected before, which the caller must select back while `smaller` still exists. It returns
// nullptr when nothing changed.
CFont* CKeyMapView::SelectLegendFont(CDC* dc, const CString& legend, int room, CFont& smaller) {
    SIZE extent = dc->GetTextExtent(legend);
    LOGFONTA font{};
    CFont* current = dc->GetCurrentFont();
    if (room <= 0 || extent.cx <= room || !current || !current->GetLogFont(&font))
        return nullptr;
    // Glyph widths do not shrink in proportion to the size: each smaller size is measured.
    int height = font.lfHeight != 0 ? std::abs(font.lfHeight) : static_cast<int>(extent.cy);
    // First guess in proportion, at most one below the current height and at least 6. For example,
    // height 16, room 40 and width 64 give 10. The loop then shrinks one step at a time until the
    // legend fits or the height reaches 6.
    height = std::max(6, std::min(height - 1, height * room / static_cast<int>(extent.cx)));
    font.lfWidth = 0;
    CFont* previous = nullptr;
    for (;; --height) {
        font.lfHeight = -height;
        smaller.DeleteObject();
        if (!smaller.CreateFontIndirect(&font))
            return previous;
        CFont* replaced = dc->SelectObject(&smaller);
        if (!previous)
            previous = replaced;
        if (dc->GetTextExtent(legend).cx <= room || height <= 6)
            return previous;
        // Each failed size is deselected before its font is deleted on the next pass.
        dc->SelectObject(previous);
    }
}

// Keeps one line when the shrunk legend fits or has no blank. Otherwise it goes back to the
// original font and splits at blanks, skipping runs of blanks, then shrinks from the original
// height until the widest word fits the width and all words stacked fit the height, or the height
// reaches 6. `lines` holds the words only in that case.
CFont* CKeyMapView::SelectLegendLines(CDC* dc, const CString& legend, SIZE room, CFont& smaller,
                                      std::vector<CString>& lines) {
    lines = {legend};
    CFont* previous = SelectLegendFont(dc, legend, room.cx, smaller);
    if (dc->GetTextExtent(legend).cx <= room.cx || legend.find(' ') == CString::npos)
        return previous;
    if (previous)
        dc->SelectObject(previous);
    std::vector<CString> words;
    CString widest;
    for (std::size_t at = 0; at < legend.size();) {
        const std::size_t blank = std::min(legend.find(' ', at), legend.size());
        if (blank > at) {
            words.push_back(legend.substr(at, blank - at));
            if (dc->GetTextExtent(words.back()).cx > dc->GetTextExtent(widest).cx)
                widest = words.back();
        }
        at = blank + 1;
    }
    LOGFONTA font{};
    CFont* current = dc->GetCurrentFont();
    if (!current || !current->GetLogFont(&font))
        return nullptr;
    int height =
        font.lfHeight != 0 ? std::abs(font.lfHeight) : static_cast<int>(dc->GetTextExtent(widest).cy);
    font.lfWidth = 0;
    previous = nullptr;
    for (;; --height) {
        font.lfHeight = -height;
        smaller.DeleteObject();
        if (!smaller.CreateFontIndirect(&font))
            return previous;
        CFont* replaced = dc->SelectObject(&smaller);
        if (!previous)
            previous = replaced;
        const SIZE word = dc->GetTextExtent(widest);
        if ((word.cx <= room.cx && word.cy * static_cast<int>(words.size()) <= room.cy) || height <= 6) {
            lines = words;
            return previous;
        }
        dc->SelectObject(previous);
    }
}

void CKeyMapView::DrawLegendsOf(CDC* dc, const std::vector<std::unique_ptr<CHotSpot>>& spots, HMODULE library,
                                bool pc) const {
    const CKeyMapDoc* document = GetDocument();
    RECT clip{};
    // Keys outside the clip box are skipped; the box is in the same picture-plus-origin
    // coordinates as the rectangles.
    dc->GetClipBox(&clip);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->GetTextColor();
    for (const auto& spot : spots) {
        RECT rect = Moved(spot->GetHotspotRect(), m_ptOrigin);
        if (rect.right <= clip.left || rect.left >= clip.right || rect.bottom <= clip.top ||
            rect.top >= clip.bottom)
            continue;
        const DWORD code = spot->GetKeyCode();
        const CString text =
            pc ? document->GetPCKeyText(spot->GetScanCode(), FALSE) : document->GetTermKeyText(code);
        bool notMappable = false;
        if (!pc) {
            const CString sequence = document->GetTermKeySequence(code);
            // A terminal key with no sequence, or with "None", cannot be mapped unless it is a
            // modifier; it gets a disabled bitmap or grey text.
            notMappable = (sequence.empty() || sequence == "None") && !IsModifier(code);
        }
        if (spot->GetState())
            rect = Moved(rect, POINT{1, 1});
        // A text starting with a quote names a bitmap, cut at the next quote, centred on the key;
        // a disabled variant is tried first for keys that cannot be mapped.
        if (!text.empty() && text.front() == '"') {
            const size_t close = text.find('"', 1);
            const CString name = text.substr(1, close == CString::npos ? CString::npos : close - 1);
            HBITMAP bitmap = nullptr;
            if (notMappable)
                bitmap = LoadBitmap(library, (name + "_DISABLED").c_str());
            if (!bitmap)
                bitmap = LoadBitmap(library, name.c_str());
            if (bitmap) {
                const SIZE size = BitmapSize(bitmap);
                DrawBitmap(dc, bitmap, rect.left + (rect.right - rect.left) / 2 - size.cx / 2,
                           rect.top + (rect.bottom - rect.top) / 2 - size.cy / 2 - 1, SRCCOPY);
                DeleteObject(bitmap);
            }
            continue;
        }
        rect.top += 2;
        COLORREF colour = RGB(0, 0, 0);
        // Red when held; grey for the PC Alt key while the terminal's Alt is not processed, and
        // for terminal keys that cannot be mapped.
        if (spot->GetState())
            colour = kHeldText;
        else if ((pc && code == kKeyAlt && !document->m_bProcessTermAlt) || notMappable)
            colour = kGreyText;
        dc->SetTextColor(colour);
        // Only the text before the first newline is shown; the rest names the overlay.
        const CString legend = text.substr(0, text.find('\n'));
        CFont smaller;
        std::vector<CString> lines;
        CFont* previous = SelectLegendLines(
            dc, legend, SIZE{rect.right - rect.left - 4, rect.bottom - rect.top - 2}, smaller, lines);
        if (lines.size() == 1) {
            dc->DrawText(legend, &rect, DT_CENTER | DT_SINGLELINE);
        } else {
            const int height = static_cast<int>(dc->GetTextExtent(legend).cy);
            RECT line = rect;
            line.top += std::max(
                0, (static_cast<int>(rect.bottom - rect.top) - height * static_cast<int>(lines.size())) / 2);
            for (const CString& each : lines) {
                line.bottom = line.top + height;
                dc->DrawText(each, &line, DT_CENTER | DT_SINGLELINE);
                line.top += height;
            }
        }
        if (previous)
            dc->SelectObject(previous);
    }
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
}

LRESULT CKeyMapView::OnSysKeyDownMessage(WPARAM, LPARAM) {
    // While the terminal's Alt key is processed, Alt combinations are keys of the pictures and open no
    // menu; otherwise they reach the menu bar.
    const CKeyMapDoc* document = GetDocument();
    if (document && document->m_bProcessTermAlt)
        return 0;
    return Default();
}

BOOL CKeyMapView::PreTranslateMessage(MSG* msg) {
    // Mouse messages are passed to the tooltip so that it can track hovering over the tools.
    if (m_pToolTip->m_hWnd && msg->message >= WM_MOUSEMOVE && msg->message <= WM_RBUTTONDBLCLK)
        m_pToolTip->RelayEvent(msg);
    return CScrollView::PreTranslateMessage(msg);
}

// Runs on every legend paint, but rebuilds the tools only when the drawn origin moves or none
// exist. Tool ids are the key's index plus 1, so deleting ids 1 to m_nTools removes them all,
// including indices that got no tool because their legend was blank.
void CKeyMapView::UpdateToolTips(const std::vector<std::unique_ptr<CHotSpot>>& spots, bool pc) {
    // The tools stand where the keys are drawn in the window: the picture's place less the scrolling.
    const POINT scroll = GetScrollPosition();
    const POINT origin{m_ptOrigin.x - scroll.x, m_ptOrigin.y - scroll.y};
    if (m_ptToolOrigin.x == origin.x && m_ptToolOrigin.y == origin.y && m_nTools > 0)
        return;
    if (!m_pToolTip->m_hWnd && !m_pToolTip->Create(this))
        return;
    for (int id = 1; id <= m_nTools; ++id)
        m_pToolTip->DelTool(this, static_cast<UINT_PTR>(id));
    const CKeyMapDoc* document = GetDocument();
    m_nTools = static_cast<int>(spots.size());
    m_ptToolOrigin = origin;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const CHotSpot& spot = *spots[i];
        const CString text =
            CKeyMapDoc::SelectKeyLegend(pc ? document->GetPCKeyText(spot.GetScanCode(), FALSE)
                                           : document->GetTermKeyText(spot.GetKeyCode()));
        if (text == " " || text.empty())
            continue;
        const RECT rect = Moved(spot.GetHotspotRect(), origin);
        m_pToolTip->AddTool(this, text.c_str(), &rect, i + 1);
    }
    m_pToolTip->Activate(TRUE);
}

// Releases each held key and repaints it. Modifiers stay held with sticky keys, and PC modifiers
// also stay while a real key holds them. AltGr takes the default branch.
void CKeyMapView::ReleaseKeys(std::vector<std::unique_ptr<CHotSpot>>& spots, bool pc) {
    CKeyMapDoc* document = GetDocument();
    for (const auto& spot : spots) {
        if (!spot->GetState())
            continue;
        const DWORD code = spot->GetKeyCode();
        if (IsModifier(code)) {
            if (document->m_bStickyKeys || (pc && document->HeldByKey(code)))
                continue;
            BOOL* flag = nullptr;
            switch (code) {
            case kKeyShift:
                flag = pc ? &document->m_bPCShift : &document->m_bTermShift;
                break;
            case kKeyCtrl:
                flag = pc ? &document->m_bPCCtrl : &document->m_bTermCtrl;
                break;
            case kKeyAlt:
                flag = pc ? &document->m_bPCAlt : &document->m_bTermAlt;
                break;
            default:
                flag = pc ? &document->m_bPCAltGr : &document->m_bTermAltGr;
                break;
            }
            *flag = FALSE;
        }
        spot->SetState(FALSE);
        InvalidateKey(*spot);
    }
}

void CKeyMapView::OnRButtonDown(UINT, POINT point) {
    ClientToScreen(&point);
    ShowContextMenu(point);
}

// Greys entries by state. Script needs mapping and an empty list. Sequence and application need
// mapping and no script. Delete needs items. Default needs mapping and a default for the held
// keys. The bar's list count stands for the entry's items.
void CKeyMapView::ShowContextMenu(POINT screen) {
    CKeyMapDoc* document = GetDocument();
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!document || !frame)
        return;
    const bool mapping = document->m_nMode == 1;
    const bool listEmpty = frame->m_wndMapBar.m_wndItemList.GetCount() == 0;
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | (mapping && listEmpty ? 0 : MF_GRAYED), ID_CONTEXT_SCRIPT,
                    KeyMapProgramString(ID_CONTEXT_SCRIPT).c_str());
    const UINT addItem = mapping && !document->m_bHasScript ? 0 : MF_GRAYED;
    menu.AppendMenu(MF_STRING | addItem, ID_CONTEXT_SEQUENCE,
                    KeyMapProgramString(ID_CONTEXT_SEQUENCE).c_str());
    menu.AppendMenu(MF_STRING | addItem, ID_CONTEXT_APPLICATION,
                    KeyMapProgramString(ID_CONTEXT_APPLICATION).c_str());
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | (listEmpty ? MF_GRAYED : 0), ID_CONTEXT_DELETE_MAP,
                    KeyMapProgramString(IDS_DELETE_MAP).c_str());
    menu.AppendMenu(MF_STRING | (mapping && document->HasDefaultForHeldKeys() ? 0 : MF_GRAYED),
                    ID_CONTEXT_DEFAULT_MAP, KeyMapProgramString(ID_CONTEXT_DEFAULT_MAP).c_str());
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CKeyMapView::OnContextScript() {
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // A cancelled choice, or a missing frame, gives an empty path and adds nothing.
    const CString path = frame ? frame->ChooseFile(IDS_SCRIPT_FILTER, {}) : CString();
    if (!path.empty())
        GetDocument()->AddScriptItem(path);
}

void CKeyMapView::OnContextApplication() {
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    const CString path = frame ? frame->ChooseFile(IDS_PROGRAM_FILTER, {}) : CString();
    if (!path.empty())
        GetDocument()->AddApplicationItem(path);
}

void CKeyMapView::OnContextSequence() {
    CEscDlg dialog;
    // The in-dialog flag is set only for the duration of the modal dialog.
    CKeyMapApp::SetInDialog(TRUE);
    const INT_PTR result = dialog.DoModal();
    CKeyMapApp::SetInDialog(FALSE);
    if (result != IDOK)
        return;
    CRemoteSequence sequence;
    sequence.SetSequence(dialog.m_strSequence.c_str(), TRUE, FALSE);
    GetDocument()->AddSequenceItem(sequence);
}

void CKeyMapView::OnContextDefaultMap() {
    GetDocument()->UseDefaultMapping();
}

void CKeyMapView::OnContextDeleteMap() {
    GetDocument()->DeleteMapping();
}

// The current entry is stored first so that the list shows it. m_bKeysEnabled makes the picture
// ignore clicks and keys while the dialog is open.
void CKeyMapView::OnListMappings() {
    CKeyMapDoc* document = GetDocument();
    if (document->m_nMode == 1)
        document->AcceptMapping();
    m_bKeysEnabled = FALSE;
    CMappingDlg dialog(document);
    dialog.DoModal();
    m_bKeysEnabled = TRUE;
}

// ---- The PC picture ----

void CPCKeyboardView::OnInitialUpdate() {
    // The pieces are loaded before the base call, which sets a 1×1 scroll size that is replaced
    // next.
    CKeyMapDoc* document = GetDocument();
    LoadPieces(document->m_hPCLibrary, "IDB_PC_MASK");
    CKeyMapView::OnInitialUpdate();
    SetScrollSizes(SCROLLVIEW_MM_TEXT, document->m_sizePCPicture);
    m_hPicture = document->m_hPCPicture;
    Invalidate(TRUE);
}

void CPCKeyboardView::OnUpdate(CView*, LPARAM hint, CObject*) {
    CKeyMapDoc* document = GetDocument();
    if (!document)
        return;
    switch (hint) {
    // Lights are drawn straight away, with no invalidation.
    case HINT_LEDS: {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawLeds(&dc);
        break;
    }
    case HINT_RELEASE_PC:
        ReleaseKeys(document->m_pPCHotSpots, true);
        break;
    case HINT_MAPPED_KEYS:
        InvalidateMappedKeys();
        break;
    // Keypad keys are repainted, and the whole window without erasing, because which frames show
    // depends on Num Lock.
    case HINT_NUMLOCK:
        for (const auto& spot : document->m_pPCHotSpots)
            if (document->IsPCKeypadKey(spot->GetScanCode()))
                InvalidateKey(*spot);
        Invalidate(FALSE);
        break;
    case HINT_REDRAW_ALL:
        Invalidate(TRUE);
        break;
    case HINT_ALT_KEYS:
        for (const auto& spot : document->m_pPCHotSpots)
            if (spot->GetKeyCode() == kKeyAlt)
                InvalidateKey(*spot);
        break;
    default:
        break;
    }
}

// Invalidates the hot spots stored in each entry that are framed or not held, so frames that have
// to appear or disappear get repainted.
void CPCKeyboardView::InvalidateMappedKeys() {
    for (const auto& map : GetDocument()->m_pMaps)
        for (int i = 0; i < map->GetPCHotSpotArraySize(); ++i)
            if (const CHotSpot* spot = map->GetPCHotSpot(i); spot->IsMapped() || !spot->GetState())
                InvalidateKey(*spot);
}

void CPCKeyboardView::DrawLeds(CDC* dc) {
    DrawLedsOf(dc, GetDocument()->m_rcPCLeds);
}

void CPCKeyboardView::DrawPressedKeys(CDC* dc) {
    DrawPressedOf(dc, GetDocument()->m_pPCHotSpots, GetDocument()->m_hPCLibrary, true);
}

void CPCKeyboardView::DrawLegends(CDC* dc) {
    DrawLegendsOf(dc, GetDocument()->m_pPCHotSpots, GetDocument()->m_hPCLibrary, true);
    UpdateToolTips(GetDocument()->m_pPCHotSpots, true);
}

// Frames in red the key of each stored entry whose Shift, Ctrl and Alt equal the held ones. For
// example, for a Ctrl+A entry, A is framed while only Ctrl is held. An entry without AltGr shows
// nothing while AltGr is held. An AltGr entry with AltGr not held is framed only when it has no
// main key, on its last hot spot. Keypad keys need their recorded Num Lock to match the current
// state.
void CPCKeyboardView::DrawMappedKeys(CDC* dc) {
    CKeyMapDoc* document = GetDocument();
    CBrush red(RGB(255, 0, 0));
    const BOOL numLock = CKeyMapApp::ToggleState(VK_NUMLOCK);
    for (const auto& map : document->m_pMaps) {
        BOOL shift = FALSE, ctrl = FALSE, alt = FALSE, altGr = FALSE;
        CHotSpot* main = nullptr;
        CHotSpot* last = nullptr;
        for (int i = 0; i < map->GetPCHotSpotArraySize(); ++i) {
            CHotSpot* spot = map->GetPCHotSpot(i);
            last = spot;
            switch (spot->GetKeyCode()) {
            case kKeyShift:
                shift = TRUE;
                break;
            case kKeyCtrl:
                ctrl = TRUE;
                break;
            case kKeyAlt:
                alt = TRUE;
                break;
            case kKeyAltGr:
                altGr = TRUE;
                break;
            default:
                main = spot;
            }
        }
        const bool modifiersMatch =
            !shift == !document->m_bPCShift && !ctrl == !document->m_bPCCtrl && !alt == !document->m_bPCAlt;
        CHotSpot* frame = nullptr;
        if (!modifiersMatch || (document->m_bPCAltGr && !altGr)) {
            frame = nullptr;
        } else if (altGr && !document->m_bPCAltGr) {
            frame = main ? nullptr : last;
        } else {
            frame = main ? main : (altGr ? last : nullptr);
        }
        if (!frame) {
            // A key that loses its frame is marked unmapped, so that InvalidateMappedKeys repaints
            // it.
            if (main)
                main->SetMapped(FALSE);
            continue;
        }
        if (document->IsPCKeypadKey(frame->GetScanCode()) && frame->GetNumLockState() != numLock) {
            frame->SetMapped(FALSE);
            continue;
        }
        frame->SetMapped(TRUE);
        RECT rect = Moved(frame->GetHotspotRect(), m_ptOrigin);
        rect.top -= 1;
        dc->FrameRect(&rect, &red);
    }
}

void CPCKeyboardView::RedrawPressed(CHotSpot* key, bool withTwin) {
    CKeyMapDoc* document = GetDocument();
    const DWORD code = key->GetKeyCode();
    // Alt counts as a modifier only while the terminal's Alt is processed; otherwise its click
    // changed nothing and is not repainted.
    const bool modifier = code == kKeyShift || code == kKeyCtrl || code == kKeyAltGr ||
                          (code == kKeyAlt && document->m_bProcessTermAlt);
    if (modifier) {
        auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        if (frame && frame->m_bShowMappedKeys)
            InvalidateMappedKeys();
        if (withTwin)
            if (CHotSpot* twin = document->FindTwinKey(key))
                InvalidateKey(*twin);
    }
    if (code == kKeyAlt && !document->m_bProcessTermAlt)
        return;
    RECT rect = ClientKeyRect(*key);
    // Widened to cover the Enter overlay, which is drawn 4 pixels to the left.
    if (code == VK_RETURN)
        rect.left -= 5;
    InvalidateRect(&rect, TRUE);
    // The frames of the other entries follow the held modifiers.
    Invalidate(FALSE);
}

void CPCKeyboardView::OnLButtonDown(UINT, POINT point) {
    if (!m_bKeysEnabled || !GetDocument())
        return;
    // Mode 0 presses the key; a null result means nothing was pressed.
    if (CHotSpot* key = GetDocument()->HitTestPCKey(PicturePoint(point), 0))
        RedrawPressed(key, true);
}

void CPCKeyboardView::OnMouseMove(UINT, POINT point) {
    CKeyMapDoc* document = GetDocument();
    const CHotSpot* key = document ? document->HitTestPCKey(PicturePoint(point), 1) : nullptr;
    // The hand shows over keys that take a click; the PC Alt key takes one only while the
    // terminal's Alt is processed.
    ShowHandCursor(key && (key->GetKeyCode() != kKeyAlt || document->m_bProcessTermAlt));
}

void CPCKeyboardView::OnRButtonDown(UINT flags, POINT point) {
    if (!GetDocument())
        return;
    // Mode 2 presses only a key that is not held, and the twin is not repainted; the menu follows
    // either way.
    if (CHotSpot* key = GetDocument()->HitTestPCKey(PicturePoint(point), 2))
        RedrawPressed(key, false);
    CKeyMapView::OnRButtonDown(flags, point);
}

void CPCKeyboardView::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_bKeysEnabled || !GetDocument())
        return;
    CKeyMapDoc* document = GetDocument();
    CHotSpot* key = nullptr;
    // Bits 16–24 of lParam: the scan code and the extended flag.
    const DWORD scanCode = static_cast<DWORD>((lParam >> 16) & 0x1FF);
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        if (scanCode == 0x138) {
            // The right Alt key is AltGr: the window system reports it as Ctrl and Alt.
            document->ProcessKeyDown(29, kKeyCtrl);
            key = document->ProcessKeyDown(kKeyAltGr, 165);
        } else if ((lParam & 0xFFFF) == 1 && !(lParam & (1L << 30))) {
            key = document->ProcessKeyDown(scanCode, static_cast<DWORD>(wParam));
        }
    } else if (message == WM_KEYUP && wParam == VK_SNAPSHOT) {
        key = document->ProcessKeyDown(500, VK_SNAPSHOT);
    }
    if (key)
        RedrawPressed(key, true);
}

// ---- The terminal picture ----

void CTermKeyboardView::OnInitialUpdate() {
    CKeyMapDoc* document = GetDocument();
    // The pieces are loaded before the base call, as in the PC view.
    LoadPieces(document->m_hKeyboardLibrary, "IDB_TERM_MASK");
    CKeyMapView::OnInitialUpdate();
    SetScrollSizes(SCROLLVIEW_MM_TEXT, document->m_sizeTermPicture);
    m_hPicture = document->m_hTermPicture;
    Invalidate(TRUE);
}

void CTermKeyboardView::OnUpdate(CView*, LPARAM hint, CObject*) {
    CKeyMapDoc* document = GetDocument();
    if (!document)
        return;
    if (hint == HINT_RELEASE_TERM) {
        ReleaseKeys(document->m_pTermHotSpots, false);
    } else if (hint == HINT_NUMLOCK) {
        // Only keypad keys change with Num Lock; the whole window repaints only for a terminal
        // with PC-style lights.
        for (const auto& spot : document->m_pTermHotSpots)
            if (document->IsTermKeypadKey(spot->GetScanCode()))
                InvalidateKey(*spot);
        if (document->IsTermPCStyle())
            Invalidate(FALSE);
    }
}

// Only a PC-style terminal has lights to draw.
void CTermKeyboardView::DrawLeds(CDC* dc) {
    if (GetDocument()->IsTermPCStyle())
        DrawLedsOf(dc, GetDocument()->m_rcTermLeds);
}

void CTermKeyboardView::DrawPressedKeys(CDC* dc) {
    DrawPressedOf(dc, GetDocument()->m_pTermHotSpots, GetDocument()->m_hKeyboardLibrary, false);
}

void CTermKeyboardView::DrawLegends(CDC* dc) {
    DrawLegendsOf(dc, GetDocument()->m_pTermHotSpots, GetDocument()->m_hKeyboardLibrary, false);
    UpdateToolTips(GetDocument()->m_pTermHotSpots, false);
}

void CTermKeyboardView::OnLButtonDown(UINT, POINT point) {
    // Clicks are ignored while a flash is pending, so only one key flashes at a time.
    if (m_nFlashTimer != 0 || !GetDocument())
        return;
    CHotSpot* key = GetDocument()->PressTermKey(PicturePoint(point), FALSE);
    if (!key)
        return;
    // A non-modifier stays shown held until the timer fires. A modifier toggles and stays as it
    // is.
    if (!IsModifier(key->GetKeyCode())) {
        m_pFlashSpot = key;
        m_nFlashTimer = SetTimer(kFlashTimer, kFlashMilliseconds);
        if (m_nFlashTimer == 0)
            AfxMessageBox(KeyMapProgramString(IDS_KEY_FLASH_FAILED));
    }
    InvalidateKey(*key, FALSE);
}

void CTermKeyboardView::OnMouseMove(UINT, POINT point) {
    CKeyMapDoc* document = GetDocument();
    const CHotSpot* key = document ? document->PressTermKey(PicturePoint(point), TRUE) : nullptr;
    bool takesClick = false;
    if (key) {
        const DWORD code = key->GetKeyCode();
        const CString sequence = IsModifier(code) ? CString() : document->GetTermKeySequence(code);
        takesClick = IsModifier(code) || (!sequence.empty() && sequence != "None");
    }
    ShowHandCursor(takesClick);
}

void CTermKeyboardView::OnTimer(UINT_PTR id) {
    if (id != kFlashTimer || !m_pFlashSpot)
        return;
    // The timer is one-shot: it is killed, and the flashed key is released and repainted.
    KillTimer(m_nFlashTimer);
    m_nFlashTimer = 0;
    m_pFlashSpot->SetState(FALSE);
    InvalidateKey(*m_pFlashSpot, TRUE);
    m_pFlashSpot = nullptr;
}

void CTermKeyboardView::OnDestroy() {
    // Stops a pending flash before the window goes away.
    if (m_nFlashTimer)
        KillTimer(m_nFlashTimer);
    m_nFlashTimer = 0;
    CKeyMapView::OnDestroy();
}
