// The terminal view on a session document in a frame of its own, headless: cell geometry, the cells a
// change repaints, scrolling through the scroll-back, and the font that makes the page fit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/ITeComms.h"
#include "platform/GlobalMemory.h"
#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/SystemColors.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CPrintInfo.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowDC.h"
#include "rules/CAttributeMap.h"
#include "rules/CParseDetails.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/tests/ViewInFrame.h"
#include "utils/CMenuCustomData.h"

namespace {

// A host that says nothing and keeps what the session writes; reads wait a little, as a connection's do.
class RecordingComms final : public ITeComms {
public:
    BOOL OpenConnection(str_connect_info*, LPCSTR, LPCSTR, int, DWORD* handle, int* invokeHSS, int) override {
        *handle = 1;
        *invokeHSS = 0;
        return TRUE;
    }
    BOOL OpenConnectionHSS(DWORD) override { return FALSE; }
    BOOL CloseConnection(DWORD) override {
        std::lock_guard lock(m_guard);
        m_closed = true;
        m_changed.notify_all();
        return TRUE;
    }
    BOOL ReadConnection(DWORD, void*, unsigned long, unsigned long* read) override {
        *read = 0;
        std::unique_lock lock(m_guard);
        m_changed.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_closed; });
        return m_closed ? FALSE : TRUE;
    }
    BOOL WriteConnection(DWORD, const void* data, unsigned long length, unsigned long* written) override {
        std::lock_guard lock(m_guard);
        m_written.append(static_cast<const char*>(data), length);
        *written = length;
        return TRUE;
    }
    void SetConnectionState(DWORD, int) override {}
    BOOL IsParitySet(DWORD, BYTE*) override { return FALSE; }
    BOOL SetXferFlag(DWORD, int) override { return TRUE; }
    BOOL ClearBuffer(DWORD, unsigned long) override { return TRUE; }
    unsigned long GetRXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long GetTXCount(DWORD, unsigned long, unsigned long* count) override { return *count = 0; }
    unsigned long NumberOfDataBits(DWORD, unsigned long* bits) override { return *bits = 8; }
    unsigned long TelnetBinaryMode(DWORD, int) override { return 0; }
    BOOL RegisterProtocolExtras(DWORD, str_protocol_extra* extra) override {
        if (!m_canBreak)
            return FALSE;
        extra->id = 1;
        return TRUE;
    }
    BOOL InvokeProtocolExtra(DWORD, unsigned long id) override {
        m_invoked.push_back(id);
        return TRUE;
    }
    bool m_canBreak = false;
    std::vector<unsigned long> m_invoked;

    std::string Written() {
        std::lock_guard lock(m_guard);
        return m_written;
    }

private:
    std::mutex m_guard; // guards everything below
    std::condition_variable m_changed;
    bool m_closed = false;
    std::string m_written;
};

class ViewTest : public qrt::term::testing::ViewInFrameTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenView("view")); }
    void TearDown() override { CloseView(); }
    CGenTePage* Page() const { return m_document->GetTeData()->GetCurrentPage(); }
    void HostSends(const std::string& bytes) {
        CTeData* data = m_document->GetTeData();
        const DWORD connection = data->m_dwConnection;
        std::string copy = bytes;
        data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(copy.data()),
                                         static_cast<int>(copy.size()));
        data->m_dwConnection = connection;
    }
};

TEST_F(ViewTest, FontFitsTheTargetCellAndCentresThePage) {
    // 645 by 390 pixels for 80 by 24 cells: a cell of at most 8 by 16, the rest shared as margins.
    const int width = m_view->GetCellWidth();
    const int height = m_view->GetCellHeight();
    EXPECT_LE(width, 8);
    EXPECT_LE(height, 16);
    EXPECT_GE(width, 6);
    EXPECT_GE(height, 12);
    EXPECT_EQ(m_view->GetScreenOrigin().x, (645 - 80 * width) / 2);
    EXPECT_EQ(m_view->GetScreenOrigin().y, (390 - 24 * height) / 2);
}

TEST_F(ViewTest, BitmapFontFaceNamesTheCharacterSetAndTheWideColumns) {
    CTeData* data = m_document->GetTeData();
    data->SetQrtBitmapFont(1);
    struct Case {
        int columns;
        const char* face;
    };
    const Case cases[] = {{132, "Quorbis 2000 terminal N 1F"}, {80, "Quorbis 2000 terminal 1F"}};
    for (const Case& c : cases) {
        data->m_TerminalFont.SetFaceName("Quorbis 2000 terminal 1F");
        data->m_nColumns = c.columns;
        ASSERT_TRUE(m_view->FitToWindow(645, 390));
        EXPECT_EQ(data->m_TerminalFont.GetFaceName(), c.face);
    }
    // No font file of the product is installed here: every set's entry stays empty.
    EXPECT_EQ(data->m_BitmapFonts[CTeData::BitmapFontsNormal][0x1F], nullptr);
    data->SetQrtBitmapFont(0);
}

TEST_F(ViewTest, PointsAndCellsConvertBothWays) {
    const int w = m_view->GetCellWidth();
    const int h = m_view->GetCellHeight();
    const POINT origin = m_view->GetScreenOrigin();
    struct Case {
        int x, y;
        POINT cell;
        BOOL outside;
    };
    const Case cases[] = {
        {origin.x, origin.y, {0, 0}, FALSE},
        {origin.x + 3 * w + 1, origin.y + 2 * h + 1, {3, 2}, FALSE},
        {origin.x + 80 * w + 1, origin.y, {80, 0}, TRUE},        // right of the last column
        {origin.x, origin.y + 30 * h, {0, 23}, TRUE},            // below the last row
        {origin.x - 1, origin.y - 1, {0, 0}, TRUE},              // in the margin
        {origin.x + 79 * w, origin.y + 23 * h, {79, 23}, FALSE}, // the last cell
    };
    for (const Case& c : cases) {
        BOOL outside = -1;
        const POINT cell = m_view->PointToCell(c.x, c.y, &outside);
        EXPECT_EQ(cell.x, c.cell.x) << c.x << "," << c.y;
        EXPECT_EQ(cell.y, c.cell.y) << c.x << "," << c.y;
        EXPECT_EQ(outside, c.outside) << c.x << "," << c.y;
    }
    // Half a cell to the right rounds to the next cell boundary.
    EXPECT_EQ(m_view->PointToNearestCell(origin.x + 2 * w + w / 2 + 1, origin.y).x, 3);

    BOOL outside = FALSE;
    const POINT point = m_view->CellToPoint(80, 0, &outside);
    EXPECT_TRUE(outside);
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(point.y, -1);
    EXPECT_EQ(m_view->CellToPoint(5, 1).x, origin.x + 5 * w);
    const RECT r = m_view->CellRectToPixels(1, 5, 2, 3);
    EXPECT_EQ(r.right - r.left, 2 * w);
    EXPECT_EQ(r.bottom - r.top, 3 * h);
}

TEST(ViewDrag, ThirtyTwoPixelsMakeADirection) {
    struct Case {
        int dx, dy, direction;
    };
    const Case cases[] = {{31, 0, -1}, {32, 0, 1},  {-32, 5, 0}, {-31, 0, -1},
                          {0, 32, 3},  {3, -32, 2}, {0, 31, -1}, {20, -31, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CZnltermView::DragDirection(100, 100, 100 + c.dx, 100 + c.dy), c.direction)
            << c.dx << "," << c.dy;
}

TEST_F(ViewTest, ChangedCellsRepaintWithTheirNeighbours) {
    CTeData* data = m_document->GetTeData();
    m_view->InvalidateCells(0, 0, 1, 1);
    EXPECT_EQ(data->m_rectPaint.left, 0);
    EXPECT_EQ(data->m_rectPaint.top, 0);
    EXPECT_EQ(data->m_rectPaint.right, 2);
    EXPECT_EQ(data->m_rectPaint.bottom, 2);
    m_view->InvalidateCells(23, 79, 1, 1);
    EXPECT_EQ(data->m_rectPaint.left, 78);
    EXPECT_EQ(data->m_rectPaint.top, 22);
    EXPECT_EQ(data->m_rectPaint.right, 80);
    EXPECT_EQ(data->m_rectPaint.bottom, 24);
    // Rule cells are exact.
    m_view->InvalidateCells(5, 10, 3, 1, TRUE);
    EXPECT_EQ(data->m_rectPaint.left, 10);
    EXPECT_EQ(data->m_rectPaint.right, 13);
    EXPECT_EQ(data->m_rectPaint.top, 5);
    EXPECT_EQ(data->m_rectPaint.bottom, 6);
}

// A line scrolled in a scrolling region draws the region again; with the session's image support at
// "Quality" the whole view, so that a picture reaching beyond the region stays whole.
TEST_F(ViewTest, ImageQualityDrawsTheWholeViewAfterAScroll) {
    RECT client;
    m_view->GetClientRect(&client);
    for (const DWORD speed : {1u, 0u}) {
        m_document->SetImageSupportSpeed(speed);
        HostSends("\x1b[6;11r\x1b[11;1H");
        m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0); // what waited is drawn
        HostSends("\n");
        const RECT pending = m_view->GetPendingRect();
        if (speed) {
            EXPECT_GT(pending.top, client.top);
            EXPECT_LT(pending.bottom, client.bottom);
        } else {
            EXPECT_EQ(pending.top, client.top);
            EXPECT_EQ(pending.bottom, client.bottom);
        }
        HostSends("\x1b[r");
    }
}

// Rows the rules have not yet run over wait for their sweep, so raw text never shows before its
// face-lift; the rows above the first change show as they come.
TEST_F(ViewTest, ChangedRowsWaitForTheRulesSweep) {
    const RECT rowTwo = m_view->CellRectToPixels(2, 0, 80, 1);
    HostSends("\x1b[3;1H");
    for (int pass = 0; pass < 200 && m_document->RulesPass(TRUE); ++pass) {
    }
    m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0);
    HostSends("raw text");
    m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0);
    RECT held = m_view->GetHeldRect();
    EXPECT_LE(held.top, rowTwo.top);
    EXPECT_GE(held.bottom, rowTwo.bottom);
    EXPECT_GT(held.top, m_view->CellRectToPixels(0, 0, 1, 1).bottom) << "rows above the change are not held";
    for (int pass = 0; pass < 200 && m_document->RulesPass(TRUE); ++pass) {
    }
    held = m_view->GetHeldRect();
    EXPECT_TRUE(held.right <= held.left || held.bottom <= held.top) << "the sweep released the rows";

    // Without active checking nothing waits.
    m_document->GetSessionRules().SetIfActiveChecking(FALSE);
    HostSends("\x1b[3;1Hmore text");
    m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0);
    held = m_view->GetHeldRect();
    EXPECT_TRUE(held.right <= held.left || held.bottom <= held.top);
    m_document->GetSessionRules().SetIfActiveChecking(TRUE);
}

// "Immediate Update": a change goes to the window at once instead of waiting for the next frame.
TEST_F(ViewTest, ImmediateUpdateDoesNotWaitForAFrame) {
    m_document->GetSessionRules().SetIfActiveChecking(FALSE);
    for (const DWORD immediate : {0u, 1u}) {
        SCOPED_TRACE(immediate);
        m_document->m_Session.immediateUpdate = immediate;
        m_view->UpdateNow();
        m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0);
        HostSends("x");
        EXPECT_EQ(m_view->IsFrameWaiting(), immediate == 0);
    }
    m_document->m_Session.immediateUpdate = 0;
    m_document->GetSessionRules().SetIfActiveChecking(TRUE);
}

// A connection that starts again without a dialog (automation, a script's CONNECT) draws the whole
// screen anew: text greyed at the disconnect does not stay grey.
TEST_F(ViewTest, AStartingConnectionDrawsTheWholeScreenAgain) {
    RECT client;
    m_view->GetClientRect(&client);
    m_view->OnConnectionClosed();
    m_view->UpdateNow();
    m_view->SendMessage(WM_TIMER, CZnltermView::kFrameTimer, 0);
    ASSERT_FALSE(m_view->IsFrameWaiting());
    m_view->OnConnectionStart();
    const RECT pending = m_view->GetPendingRect();
    EXPECT_TRUE(m_view->IsFrameWaiting());
    EXPECT_EQ(pending.left, client.left);
    EXPECT_EQ(pending.top, client.top);
    EXPECT_EQ(pending.right, client.right);
    EXPECT_EQ(pending.bottom, client.bottom);
    m_view->OnConnectionClosed();
}

TEST_F(ViewTest, ScrollBarPagesThroughTheScrollBack) {
    CTeData* data = m_document->GetTeData();
    data->SetScrollbackSize(200);
    std::string lines;
    for (int i = 0; i < 260; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    HostSends(lines);
    CGenTePage* page = Page();
    ASSERT_EQ(page->m_nScrollbackLines, 200);
    ASSERT_EQ(page->m_nViewTop, 200);

    m_view->SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(page->m_nViewTop, 200);
    m_view->SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(page->m_nViewTop, 176);
    m_view->SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(page->m_nViewTop, 175);
    // The cursor row left the shown rows while scrolled back; scrolling forward brings it back to its cell.
    const int cursorRow = page->m_nCursorRow;
    EXPECT_GE(data->m_nScrollbackCursorRow, 0);
    m_view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    m_view->SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(page->m_nViewTop, 200);
    EXPECT_LT(data->m_nScrollbackCursorRow, 0);
    EXPECT_EQ(page->m_nCursorRow, cursorRow);
    EXPECT_EQ(m_view->GetCaretRect().top, m_view->CellRectToPixels(cursorRow, 0, 1, 1).top);
    // Output brings a scrolled-back page down.
    m_view->SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
    HostSends("more\r\n");
    EXPECT_EQ(page->m_nViewTop, page->m_nScrollbackLines);
    EXPECT_LT(data->m_nScrollbackCursorRow, 0);
}

// A session with scroll-back shows its scroll bar from the start, with nothing yet to move: the screen
// keeps its width, and so its font, when the first line scrolls off. Without scroll-back there is none.
TEST_F(ViewTest, AScrollBackStillEmptyAlreadyShowsItsBar) {
    const auto clientWidth = [&] {
        RECT client{};
        m_view->GetClientRect(&client);
        return client.right;
    };
    CTeData* data = m_document->GetTeData();
    const int withoutBar = clientWidth();
    data->SetScrollbackSize(200);
    ASSERT_EQ(Page()->m_nScrollbackLines, 0);
    const int withBar = clientWidth();
    EXPECT_LT(withBar, withoutBar) << "no bar while the scroll-back is empty";
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    HostSends(lines);
    ASSERT_GT(Page()->m_nScrollbackLines, 0);
    EXPECT_EQ(clientWidth(), withBar);
    data->SetScrollbackSize(0);
    EXPECT_EQ(clientWidth(), withoutBar);
}

TEST_F(ViewTest, MouseMappingsSendCursorKeysAndSequences) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE); // no connect-progress window without a main window
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);

    CTeData* data = m_document->GetTeData();
    // A left drag moves the cursor, a left click sends a sequence.
    data->m_MouseMappings[2].m_nMappingKind = 1;
    data->m_MouseMappings[2].m_nAction = CZnltermView::kActionCursorKeyMotion;
    data->m_MouseMappings[0].m_nMappingKind = 2;
    data->m_MouseMappings[0].m_strUser[0] = "ls\\r";

    RECT client;
    m_view->GetClientRect(&client);
    const POINT centre{client.right / 2, client.bottom / 2};
    m_view->DispatchMouse(CZnltermView::kMouseLeftDown, centre.x, centre.y, MK_LBUTTON);
    m_view->DispatchMouse(CZnltermView::kMouseLeftMove, centre.x + 2 * m_view->GetCellWidth(), centre.y,
                          MK_LBUTTON);
    m_view->DispatchMouse(CZnltermView::kMouseLeftMove, centre.x + 31, centre.y, MK_LBUTTON);
    EXPECT_EQ(comms.Written(), "");
    // The pointer is hidden while it steers the cursor, and shown again when the drag ends.
    EXPECT_EQ(GetWindowCursor(m_view->GetSafeHwnd()), nullptr);
    m_view->DispatchMouse(CZnltermView::kMouseLeftMove, centre.x + 32, centre.y, MK_LBUTTON);
    m_view->DispatchMouse(CZnltermView::kMouseLeftMove, centre.x, centre.y - 40, MK_LBUTTON);
    EXPECT_EQ(GetWindowCursor(m_view->GetSafeHwnd()), nullptr);
    m_view->DispatchMouse(CZnltermView::kMouseLeftUp, centre.x, centre.y - 40, 0);
    EXPECT_EQ(comms.Written(), "\x1b[C\x1b[A");
    EXPECT_NE(GetWindowCursor(m_view->GetSafeHwnd()), nullptr);

    m_view->DispatchMouse(0, centre.x, centre.y, 0);
    EXPECT_EQ(comms.Written(), "\x1b[C\x1b[Als\r");
    m_document->CloseConnection(TRUE);
}

TEST_F(ViewTest, PaintedPageShowsTheTextAndTheSteadyCursor) {
    CTeData* data = m_document->GetTeData();
    HostSends("\x1b[2J\x1b[Hwritten here  \x1b[1mbold\x1b[0m \x1b[4munderlined\x1b[0m \x1b[7mreversed\x1b[0m "
              "\x1b[31mred\x1b[32m green\x1b[44m on blue\x1b[0m\r\n\x1b#6wide line\r\nnext");
    data->m_bSteadyCursor = 1;
    data->m_dwConnection = 1; // shown as connected: no greying, and the cursor
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-view.png";
    ASSERT_TRUE(qrt::ui::SaveWindowImage(m_view->GetSafeHwnd(), png.c_str()));
    EXPECT_EQ(Page()->m_nCursorRow, 2);
    EXPECT_EQ(Page()->m_nCursorCol, 4);
    const RECT caret = m_view->GetCaretRect();
    const RECT cell = m_view->CellRectToPixels(2, 4, 1, 1);
    EXPECT_EQ(caret.left, cell.left);
    EXPECT_EQ(caret.top, cell.top);
    data->m_dwConnection = 0;
}

// A blinking cursor leaves the screen with the focus, whatever phase it was in: its timer stops, so a
// cursor left drawn would stand frozen in a window the user is not typing into. It comes back blinking.
TEST_F(ViewTest, ABlinkingCursorLeavesTheScreenWithTheFocus) {
    CTeData* data = m_document->GetTeData();
    HostSends("\x1b[2J\x1b[H");
    data->m_bSteadyCursor = 0;
    data->m_dwConnection = 1; // shown as connected: no greying, and the cursor
    const RECT cell = m_view->CellRectToPixels(0, 0, 1, 1);
    const auto cursorCell = [&] {
        CDC dc;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.CreateBitmap(cell.right + 2, cell.bottom + 2, 1, 32, nullptr));
        CBitmap* old = dc.SelectObject(&bitmap);
        data->m_rectPaint = RECT{0, 0, 2, 2};
        m_view->OnDraw(&dc);
        std::vector<COLORREF> pixels;
        for (int y = cell.top; y < cell.bottom; ++y)
            for (int x = cell.left; x < cell.right; ++x)
                pixels.push_back(dc.GetPixel(x, y));
        dc.SelectObject(old);
        return pixels;
    };
    data->m_nCaretBlinkState[1] = 1;
    const std::vector<COLORREF> off = cursorCell();
    data->m_nCaretBlinkState[1] = 0;
    ASSERT_NE(cursorCell(), off) << "the cursor in its on phase";
    m_view->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(cursorCell(), off) << "the cursor stayed after the focus left";
    data->m_dwConnection = 0;
}

// A point just inside a cell's left edge: the boundary a selection starts or ends at.
POINT CellCentre(CZnltermView* view, int column, int row) {
    const RECT r = view->CellRectToPixels(row, column, 1, 1);
    return POINT{r.left + 1, (r.top + r.bottom) / 2};
}

void Drag(CZnltermView* view, POINT from, POINT to, UINT keys = 0) {
    view->DispatchMouse(CZnltermView::kMouseLeftDown, from.x, from.y, MK_LBUTTON | keys);
    view->DispatchMouse(CZnltermView::kMouseLeftMove, to.x, to.y, MK_LBUTTON | keys);
    view->DispatchMouse(CZnltermView::kMouseLeftUp, to.x, to.y, keys);
}

TEST_F(ViewTest, DragMarksLineAndBlockSelections) {
    HostSends("\x1b[2J\x1b[Halpha beta\r\ngamma delta epsilon\r\nzeta");
    // From the 'b' of beta to the 'd' of delta: reading order, the first row trimmed after its text.
    Drag(m_view, CellCentre(m_view, 6, 0), CellCentre(m_view, 7, 1));
    EXPECT_EQ(m_view->GetFinishedSelection(), 3);
    EXPECT_EQ(m_view->GetSelectionText(), L"beta\r\ngamma d");
    EXPECT_TRUE(Page()->Is_Marked(0, 9));
    EXPECT_FALSE(Page()->Is_Marked(0, 10)); // blank beyond the line's text
    EXPECT_TRUE(Page()->Is_Marked(1, 0));
    EXPECT_FALSE(Page()->Is_Marked(1, 7));

    // With Shift at the press, a rectangle over both rows, marked whole.
    Drag(m_view, CellCentre(m_view, 1, 0), CellCentre(m_view, 5, 2), MK_SHIFT);
    EXPECT_EQ(m_view->GetFinishedSelection(), 4);
    EXPECT_FALSE(Page()->Is_Marked(0, 6)); // the old selection is gone
    EXPECT_EQ(m_view->GetSelectionText(), L"lpha\r\namma\r\neta ");

    // A key clears it.
    m_view->SendMessage(WM_CHAR, 0x1B, 0);
    EXPECT_FALSE(m_view->HasSelection());
    EXPECT_FALSE(Page()->Is_Marked(1, 2));
}

TEST_F(ViewTest, WordMarkupStepsThroughWordLineAndNothing) {
    HostSends("\x1b[2J\x1b[Hone two three");
    CTeData* data = m_document->GetTeData();
    data->m_MouseMappings[0].m_nMappingKind = 1;
    data->m_MouseMappings[0].m_nAction = CZnltermView::kActionWordMarkup;
    const POINT two = CellCentre(m_view, 5, 0);
    const wchar_t* expected[] = {L"two", L"one two three", L""};
    for (const wchar_t* text : expected) {
        m_view->DispatchMouse(0, two.x, two.y, 0);
        EXPECT_EQ(m_view->GetSelectionText(), text);
    }
}

TEST_F(ViewTest, SelectAllCoversTheScrollBack) {
    Page()->SetScrollbackSize(100);
    for (int i = 0; i < 30; ++i)
        HostSends("line " + std::to_string(i) + "\r\n");
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandSelectAll, 0);
    const std::wstring all = m_view->GetSelectionText();
    EXPECT_EQ(all.rfind(L"line 0\r\nline 1\r\n", 0), 0u);
    EXPECT_NE(all.find(L"line 29\r\n"), std::wstring::npos);
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandSelectVisible, 0);
    const std::wstring visible = m_view->GetSelectionText();
    EXPECT_EQ(visible.find(L"line 0\r\n"), std::wstring::npos);
    EXPECT_NE(visible.find(L"line 29\r\n"), std::wstring::npos);
}

TEST_F(ViewTest, CopyAndPasteRoundTripMarkedText) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);

    // A double-width line, then Greek and CJK text as a Unicode font shows it.
    HostSends("\x1b[2J\x1b[H\x1b#6wide\r\n     end");
    const wchar_t wide[] = L"\u03b1\u03b2\u03b3\u6f22\u00e9";
    for (int column = 0; column < 5; ++column)
        Page()->SetCharacterValues(1, column, wide[column]);
    Drag(m_view, CellCentre(m_view, 0, 0), CellCentre(m_view, 30, 1));
    const std::wstring marked = m_view->GetSelectionText();
    EXPECT_EQ(marked, L"wide\r\n\u03b1\u03b2\u03b3\u6f22\u00e9end");

    m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_FALSE(m_view->HasSelection());
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    HANDLE ansi = GetClipboardData(CF_TEXT);
    ASSERT_NE(unicode, nullptr);
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(unicode))),
              std::u16string(marked.begin(), marked.end()));
    GlobalUnlock(unicode);
    const std::string bytes = static_cast<const char*>(GlobalLock(ansi));
    GlobalUnlock(ansi);
    CloseClipboard();
    EXPECT_EQ(bytes, "wide\r\n\xce\xb1\xce\xb2\xce\xb3\xe6\xbc\xa2\xc3\xa9"
                     "end");

    // The host gets the text as typed: Enter for each line end, and only what the VT100 keyboard has
    // keys for (no NUL or stray byte in place of the others).
    m_view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(comms.Written(), "wide\rend");
    m_document->CloseConnection(TRUE);
}

TEST(ViewPaste, TextOfOtherProgramsLosesControlCharacters) {
    const char16_t data[] = u"ok\tline\r\n\x1b[2Jrm\x07\x7f\x9b -rf\u03b1\0after";
    EXPECT_EQ(CZnltermView::CleanPastedText(data, sizeof data / 2), u"ok\tline\r\n[2Jrm -rf\u03b1");
    // A block without a NUL ends at its size.
    EXPECT_EQ(CZnltermView::CleanPastedText(u"abc", 2), u"ab");
}

TEST_F(ViewTest, RightClickShowsTheSessionMenuAndCarriesOutItsCommand) {
    HostSends("\x1b[2J\x1b[Hhost.example rest");
    Drag(m_view, CellCentre(m_view, 0, 0), CellCentre(m_view, 12, 0));
    ASSERT_EQ(m_view->GetSelectionText(), L"host.example");
    CString items;
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-context-menu.png";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](qrt::ui::ModalWindow& menu) {
                             items = menu.Text();
                             menu.SaveImage(png.c_str());
                             EXPECT_TRUE(menu.Press(ID_EDIT_COPY));
                         });
    // "Action single clicks immediately" (a new session's setting): the menu comes with the release.
    const POINT at = CellCentre(m_view, 3, 0);
    m_view->DispatchMouse(CZnltermView::kMouseRightDown, at.x, at.y, MK_RBUTTON);
    m_view->DispatchMouse(CZnltermView::kMouseRightUp, at.x, at.y, 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    EXPECT_NE(items.find("&Copy"), CString::npos);
    EXPECT_NE(items.find("&Action As"), CString::npos);
    EXPECT_FALSE(m_view->HasSelection()); // Copy ran and cancelled it

    // Without it the click waits until no double click can follow.
    m_document->GetTeData()->m_bMouseMappingOn = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [&](qrt::ui::ModalWindow& menu) { menu.End(0); });
    m_view->DispatchMouse(CZnltermView::kMouseRightDown, at.x, at.y, MK_RBUTTON);
    m_view->DispatchMouse(CZnltermView::kMouseRightUp, at.x, at.y, 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 1u);
    m_view->SendMessage(WM_TIMER, CZnltermView::kRightClickTimer, 0); // no double click followed
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

TEST(ViewCommands, LocalFileSplitsAQuotedNameOrTheFirstWord) {
    const struct {
        const char* marked;
        const char* file;
        const char* arguments;
    } cases[] = {
        {"  \"/tmp/a b.txt\" -x y ", "/tmp/a b.txt", " -x y"},
        {"/tmp/file.txt  one two", "/tmp/file.txt", "one two"},
        {"\"/tmp/unclosed rest", "\"/tmp/unclosed", "rest"},
        {"single", "single", ""},
    };
    for (const auto& c : cases) {
        CString file;
        CString arguments;
        CZnltermView::SplitLocalFile(c.marked, file, arguments);
        EXPECT_EQ(file, c.file) << c.marked;
        EXPECT_EQ(arguments, c.arguments) << c.marked;
    }
}

TEST(ViewCommands, RemoteFileNamesTheFileAsOneArgumentAndNoPassword) {
    const CStringArray argv =
        CZnltermView::RemoteFileArguments("host", "\"/home/u/my file; rm -rf ~\"", "user");
    const CStringArray expected{"qrtxfer",   "/nhost", "/r/home/u/my file; rm -rf ~",
                                "/dRECEIVE", "/x",     "/uuser"};
    EXPECT_EQ(argv, expected);
}

TEST_F(ViewTest, PingHandsTheMarkedWordToThePingProgram) {
    HostSends("\x1b[2J\x1b[H10.0.0.1;reboot");
    Drag(m_view, CellCentre(m_view, 0, 0), CellCentre(m_view, 15, 0));
    std::vector<CStringArray> started;
    const ProcessLauncher previous = SetProcessLauncher([&](const ProcessLaunchRequest& request) {
        started.push_back(request.argv);
        return kLaunchStarted;
    });
    m_view->SendMessage(WM_COMMAND, CZnltermView::kCommandPing, 0);
    SetProcessLauncher(previous);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (CStringArray{"qrtping", "10.0.0.1;reboot"}));
}

// Whether a command is enabled, as its menu item would show it.
bool Enabled(CCmdTarget* target, UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_bEnableChanged = FALSE;
    ui.DoUpdate(target, FALSE);
    return ui.m_bEnabled != FALSE;
}

TEST_F(ViewTest, SendBreakAndResetCommunicationsFollowTheConnection) {
    for (const bool canBreak : {false, true}) {
        RecordingComms comms;
        comms.m_canBreak = canBreak;
        m_document->SetComms(&comms);
        m_document->GetConnectInfo()->SetProtocolName("telnet");
        m_document->GetConnectInfo()->SetHostName("host.example");
        EXPECT_FALSE(Enabled(m_document, CZnltermDoc::kCommandResetCommunications));
        AfxOleSetUserCtrl(FALSE);
        ASSERT_TRUE(m_document->OpenConnection());
        AfxOleSetUserCtrl(TRUE);
        EXPECT_EQ(Enabled(m_document, CZnltermDoc::kCommandSendBreak), canBreak);
        m_view->SendMessage(WM_COMMAND, CZnltermDoc::kCommandSendBreak, 0);
        EXPECT_EQ(comms.m_invoked, canBreak ? std::vector<unsigned long>{1} : std::vector<unsigned long>{});
        EXPECT_TRUE(Enabled(m_document, CZnltermDoc::kCommandResetCommunications));
        m_view->SendMessage(WM_COMMAND, CZnltermDoc::kCommandResetCommunications, 0);
        EXPECT_FALSE(m_document->IsConnected());
        EXPECT_FALSE(Enabled(m_document, CZnltermDoc::kCommandSendBreak));
    }
}

TEST_F(ViewTest, MouseReportsGoToTheHostThatAskedForThem) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    CTeData* data = m_document->GetTeData();
    data->m_strReplyPrefix = "<";
    data->m_strReplyTerminator = ">";
    auto& mouse = data->m_nMouseMessaging;
    const POINT cell = CellCentre(m_view, 5, 12);
    const POINT other = CellCentre(m_view, 6, 12);
    const auto sent = [&] { return comms.Written(); };

    // Only the left button, no press and release: the press is left to selection, the release is the
    // host's, and the click follows once no double click can come.
    mouse = {1, 0, 0, 0, 0};
    EXPECT_EQ(m_view->ReportMouseEvent(CZnltermView::kMouseLeftDown, cell.x, cell.y, MK_LBUTTON), 0);
    EXPECT_NE(m_view->ReportMouseEvent(CZnltermView::kMouseLeftUp, cell.x, cell.y, 0), 0);
    EXPECT_EQ(sent(), "");
    m_view->SendMessage(WM_TIMER, CZnltermView::kLeftClickTimer, 0);
    EXPECT_EQ(sent(), "<wLxxS005012xx>");

    // Press and release with modifiers; a double click cancels the pending single click.
    mouse = {5, 1, 1, 0, 0};
    m_view->DispatchMouse(CZnltermView::kMouseRightDown, cell.x, cell.y, MK_RBUTTON | MK_SHIFT);
    m_view->DispatchMouse(CZnltermView::kMouseRightUp, cell.x, cell.y, MK_CONTROL);
    m_view->DispatchMouse(7, cell.x, cell.y, 0);
    m_view->SendMessage(WM_TIMER, CZnltermView::kRightClickTimer, 0);
    EXPECT_EQ(sent(), "<wLxxS005012xx><w-xRd005012s-><w-xRu005012-c><w-xRD005012-->");
    EXPECT_FALSE(m_view->HasSelection());

    // Motion: every button position unconcerned, the same report only once.
    mouse = {1, 0, 0, 1, 0};
    const std::size_t before = sent().size();
    m_view->DispatchMouse(CZnltermView::kMouseMove, cell.x, cell.y, 0);
    m_view->DispatchMouse(CZnltermView::kMouseMove, cell.x, cell.y, 0);
    m_view->DispatchMouse(CZnltermView::kMouseMove, other.x, other.y, MK_LBUTTON);
    EXPECT_EQ(sent().substr(before), "<w-xxm005012xx><wLxxm006012xx>");

    // Off the screen: taken, nothing sent.
    const std::size_t after = sent().size();
    EXPECT_NE(m_view->ReportMouseEvent(CZnltermView::kMouseMove, -50, -50, 0), 0);
    EXPECT_EQ(sent().size(), after);
    mouse = {0, 0, 0, 0, 0};
    m_document->CloseConnection(TRUE);
}

TEST_F(ViewTest, PressOnMarkedTextDragsItOut) {
    HostSends("\x1b[2J\x1b[Hdrag this text");
    Drag(m_view, CellCentre(m_view, 5, 0), CellCentre(m_view, 9, 0));
    ASSERT_EQ(m_view->GetSelectionText(), L"this");
    bool dragged = false;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::DragDrop),
                         [&](qrt::ui::ModalWindow& drag) {
                             dragged = true;
                             drag.End(IDCANCEL);
                         });
    Drag(m_view, CellCentre(m_view, 6, 0), CellCentre(m_view, 12, 0));
    EXPECT_TRUE(dragged);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    EXPECT_FALSE(m_view->HasSelection()); // the drag took it; no new selection was started
    EXPECT_FALSE(Page()->Is_Marked(0, 6));
}

// The host part of a URL and a plain host get the one judgement of host names: an IPv6 host in brackets
// with its port, and a refusal with its reason for what no connection can look up.
TEST(DocumentURL, TelnetURLsAndHostNamesGiveHostUserAndPassword) {
    const struct {
        const char* text;
        const char* host;
        const char* user;
        const char* password;
        WORD port;
        const char* refusal; // part of the reason, or nullptr when the host is taken
    } cases[] = {
        {"telnet://alice:s3cret@host.example", "host.example", "alice", "s3cret", 0, nullptr},
        {"TELNET://bob@host.example/path", "host.example", "bob", "", 0, nullptr},
        {"telnet://host.example:2323", "host.example", "", "", 2323, nullptr},
        {"telnet://carol:pw@host.example:23/x", "host.example", "carol", "pw", 23, nullptr},
        {"telnet://dave:p@ss@host.example", "host.example", "dave", "p@ss", 0, nullptr},
        {"telnet:host.example:23", "host.example", "", "", 23, nullptr},
        {"telnet://[::1]:2323", "::1", "", "", 2323, nullptr},
        {"telnet://erin:pw@[fe80::1%eth0]/", "fe80::1%eth0", "erin", "pw", 0, nullptr},
        {"host.example and more words", "host.example", "", "", 0, nullptr},
        {"::1", "::1", "", "", 0, nullptr},
        {"telnet://host.example:99999", "", "", "", 0, "a port is a number from 1 to 65535"},
        {"telnet://host.example:2x", "", "", "", 0, "no port after its colon"},
        {"telnet://127.0.0.1:0", "", "", "", 0, "no port after its colon"},
        {"telnet://::1:23", "::1:23", "", "", 0, nullptr}, // a bare IPv6 address has no port
        {"telnet://[::1", "", "", "", 0, "no \"]\" closes"},
        {"telnet://-l", "", "", "", 0, "begins with \"-\""},
        {"telnet://", "", "", "", 0, "No host name is given"},
        {"[::1]:23", "", "", "", 0, "ends in a port"},
        {"-1", "", "", "", 0, "begins with \"-\""},
    };
    for (const auto& c : cases) {
        const CZnltermDoc::UrlParts parts = CZnltermDoc::ParseURL(c.text, "telnet");
        EXPECT_EQ(parts.host, c.host) << c.text;
        EXPECT_EQ(parts.user, c.user) << c.text;
        EXPECT_EQ(parts.password, c.password) << c.text;
        EXPECT_EQ(parts.port, c.port) << c.text;
        if (c.refusal) {
            EXPECT_NE(parts.refusal.find(c.refusal), CString::npos) << c.text << ": " << parts.refusal;
        } else {
            EXPECT_EQ(parts.refusal, "") << c.text;
        }
    }
}

// A URL whose host is refused says why and changes nothing of the session: neither its protocol, its port
// nor its user.
TEST_F(ViewTest, ARefusedURLSaysWhyAndChangesNothing) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    CConnectInfo* settings = m_document->GetConnectInfo();
    settings->SetProtocolName("ssh");
    settings->SetUserName("kept");
    for (const char* refused : {"telnet://mallory@[::1]:0", "telnet://mallory@-oProxyCommand=x:23"}) {
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(m_document->OpenURL(refused), 0);
        EXPECT_NE(shown.find("It was not used."), CString::npos) << refused << ": " << shown;
        EXPECT_FALSE(m_document->IsConnected());
        EXPECT_STREQ(settings->GetProtocolName(), "ssh");
        EXPECT_STREQ(settings->GetUserNameA(), "kept");
    }
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}

TEST_F(ViewTest, TelnetURLLogsInByAnsweringTheHostsPrompts) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    AfxOleSetUserCtrl(FALSE);
    m_document->OpenURL("telnet://alice:s3cret@host.example:2323");
    AfxOleSetUserCtrl(TRUE);
    ASSERT_TRUE(m_document->IsConnected());
    EXPECT_STREQ(m_document->GetConnectInfo()->GetHostName(), "host.example");
    EXPECT_STREQ(m_document->GetConnectInfo()->GetUserNameA(), "alice");
    // Nothing goes out before the host asks for it.
    EXPECT_EQ(comms.Written(), "");
    const std::string login = "\r\nlogin: ";
    m_document->ProcessReceivedData(login.data(), static_cast<UINT>(login.size()));
    EXPECT_EQ(comms.Written(), "alice\n");
    const std::string prompt = "Password: ";
    m_document->ProcessReceivedData(prompt.data(), static_cast<UINT>(prompt.size()));
    EXPECT_EQ(comms.Written(), "alice\ns3cret\n");
    m_document->CloseConnection(TRUE);
}

TEST(ViewMouseTokens, PositionTokensBecomeTheMouseCell) {
    const POINT cell{7, 4}; // column 7, row 4, counted from 0
    const struct {
        const char* text;
        const char* onScreen;
        const char* offScreen;
    } cases[] = {
        {"\\E[<MY>;<MX>H", "\\E[5;8H", "\\E[;H"}, {"row <2MY0> col <3MX0>", "row 04 col 007", "row  col "},
        {"run <MXB>-<MXB0>", "run 3-2", "run -"}, {"x<qMY>y", "xy", "xy"},
        {"MY> stays", "MY> stays", "MY> stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CZnltermView::ReplaceMouseTokens(c.text, cell, TRUE, 2), c.onScreen) << c.text;
        EXPECT_EQ(CZnltermView::ReplaceMouseTokens(c.text, cell, FALSE, 2), c.offScreen) << c.text;
    }
}

TEST_F(ViewTest, PopupEntrySendsItsSequenceWithTheMarkedText) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    auto entry = std::make_unique<CceSendSequence>();
    entry->SetSequence("man <P1>\\r");
    CMenuCustomData& menu = m_document->GetPopupMenu();
    menu.GetUserEntries().push_back(std::move(entry));
    const UINT id = static_cast<UINT>(menu.GetBaseCommandID());

    HostSends("\x1b[2J\x1b[Hsee grep(1)");
    EXPECT_FALSE(Enabled(m_view, id)); // nothing marked for <P1>
    Drag(m_view, CellCentre(m_view, 4, 0), CellCentre(m_view, 8, 0));
    EXPECT_TRUE(Enabled(m_view, id));
    m_view->SendMessage(WM_COMMAND, id, 0);
    EXPECT_EQ(comms.Written(), "man grep\r");
    EXPECT_FALSE(m_view->HasSelection());
    m_document->CloseConnection(TRUE);
}

} // namespace

TEST_F(ViewTest, SessionsExplicitColoursTakeThePalettesLastEntries) {
    const auto entry = [&](UINT index) {
        PALETTEENTRY e{};
        EXPECT_EQ(m_view->GetTerminalPalette()->GetPaletteEntries(index, 1, &e), 1u);
        return RGB(e.peRed, e.peGreen, e.peBlue);
    };
    const COLORREF defaultShade = entry(24);
    EXPECT_EQ(entry(25), RGB(192, 192, 192));
    EXPECT_EQ(entry(27), RGB(0, 0, 0));

    CAttributeMap& appearance = *m_document->GetTeData()->GetAttributeColours();
    appearance.ForegroundStyle = 2;
    appearance.ForegroundColour = RGB(255, 255, 0);
    appearance.BackgroundStyle = 2;
    appearance.BackgroundColour = RGB(0, 0, 128);
    m_document->UpdateAllViews(nullptr, CZnltermView::kHintSettingsChanged, nullptr);
    EXPECT_EQ(entry(25), RGB(255, 255, 0));
    EXPECT_EQ(entry(27), RGB(0, 0, 128));
    COLORREF shade = 0;
    CHelperPalette::ShadeColour(shade, RGB(255, 255, 0), RGB(0, 0, 128), -0.4);
    EXPECT_EQ(entry(24), shade) << "shaded against the session's background";
    EXPECT_EQ(entry(4), RGB(176, 0, 0)) << "the terminal colours stay";

    // A colour the application chooses is no explicit colour: the defaults return.
    appearance.ForegroundStyle = 0;
    appearance.BackgroundStyle = 0;
    m_document->UpdateAllViews(nullptr, CZnltermView::kHintSettingsChanged, nullptr);
    EXPECT_EQ(entry(25), RGB(192, 192, 192));
    EXPECT_EQ(entry(27), RGB(0, 0, 0));
    EXPECT_EQ(entry(24), defaultShade);
}

TEST_F(ViewTest, BorderPictureTilesTheMarginsAndLeavesTheText) {
    // A 24-bit bitmap file of 6 by 5 red pixels.
    const int width = 6, height = 5, stride = (width * 3 + 3) & ~3;
    std::string file(54 + static_cast<std::size_t>(stride * height), '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            file[54 + static_cast<std::size_t>(y * stride + x * 3 + 2)] = static_cast<char>(0xE0);
    const std::string path = std::string(std::getenv("HOME")) + "/Tiles.bmp";
    std::ofstream(path, std::ios::binary) << file;

    // A view wider than its page, so the margins show.
    ASSERT_TRUE(m_view->FitToWindow(700, 420));
    RECT client{};
    m_view->GetClientRect(&client);
    const auto paint = [&](COLORREF& margin, COLORREF& text) {
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(client.right, client.bottom, 1, 32, nullptr));
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, client.right, client.bottom, RGB(255, 255, 255));
        m_view->PaintBorder(&dc);
        const POINT origin = m_view->GetScreenOrigin();
        margin = dc.GetPixel(origin.x / 2, origin.y / 2);
        text = dc.GetPixel(origin.x + 5, origin.y + 5);
        dc.SelectObject(old);
    };
    COLORREF margin = 0, text = 0;
    m_document->GetTeData()->m_strAltLineDrawingName = path;
    paint(margin, text);
    EXPECT_EQ(margin, RGB(0xE0, 0, 0));
    EXPECT_EQ(text, RGB(255, 255, 255)) << "the text area is never painted over";
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-view-border-picture.png";
    m_view->Invalidate();
    ASSERT_TRUE(qrt::ui::SaveWindowImage(m_view->GetSafeHwnd(), png.c_str()));

    // An unreadable file leaves the plain border colour.
    m_document->GetTeData()->m_strAltLineDrawingName = path + ".gone";
    paint(margin, text);
    EXPECT_NE(margin, RGB(0xE0, 0, 0));
    m_document->GetTeData()->m_strAltLineDrawingName = "(None)";
    paint(margin, text);
    EXPECT_NE(margin, RGB(0xE0, 0, 0));
}

namespace {
std::string FileStart(const std::string& path, std::size_t length) {
    std::ifstream in(path, std::ios::binary);
    std::string start(length, '\0');
    in.read(start.data(), static_cast<std::streamsize>(length));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return start;
}
} // namespace

// The screen prints on one page in a font fitted to the paper, the preview shows that page and goes on
// to print it, and the window keeps its own font throughout.
TEST_F(ViewTest, PrintFitsTheScreenToThePaperAndPreviewGoesOnToPrint) {
    HostSends("printed text");
    ASSERT_TRUE(m_view->FitToWindow(0, 0)); // the window's own size, as printing leaves it
    const int cellWidth = m_view->GetCellWidth();
    const int cellHeight = m_view->GetCellHeight();
    const POINT origin = m_view->GetScreenOrigin();
    const std::string output =
        std::string(QRT_TEST_ARTEFACTS) + "/screen-print-" + std::to_string(getpid()) + ".pdf";
    qrt::printing::AddFilePrinter("Screen Printer", output);
    qrt::printing::SetDefaultPrinterName("Screen Printer");

    // On the printer the page takes the printable width, within the printer's margins.
    {
        CDC printer;
        ASSERT_TRUE(printer.CreateDC(nullptr, "Screen Printer", nullptr, nullptr));
        CPrintInfo info;
        info.m_rectDraw = RECT{0, 0, printer.GetDeviceCaps(HORZRES), printer.GetDeviceCaps(VERTRES)};
        m_view->OnPrint(&printer, &info);
        const int printedWidth = 80 * m_view->GetCellWidth();
        EXPECT_LE(printedWidth, info.m_rectDraw.right);
        EXPECT_GT(printedWidth, info.m_rectDraw.right / 2);
        EXPECT_LE(m_view->GetScreenOrigin().x, 50);
        m_view->OnEndPrinting(&printer, &info);
    }
    EXPECT_EQ(m_view->GetCellWidth(), cellWidth);
    EXPECT_EQ(m_view->GetCellHeight(), cellHeight);
    EXPECT_EQ(m_view->GetScreenOrigin().x, origin.x);
    EXPECT_EQ(m_view->GetScreenOrigin().y, origin.y);

    qrt::ui::ExpectDialog(CPrintDialog::IDD, [](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Print");
        EXPECT_TRUE(w.SelectText(1139, "Screen Printer"));
        w.Press(IDOK);
    });
    m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    EXPECT_EQ(FileStart(output, 4), "%PDF");
    EXPECT_EQ(m_view->GetCellWidth(), cellWidth);

    std::remove(output.c_str());
    const std::string picture = std::string(QRT_TEST_ARTEFACTS) + "/terminal-print-preview.png";
    qrt::ui::ExpectDialog(AFX_IDD_PREVIEW, [&](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.GetText(AFX_ID_PREVIEW_NUMPAGE), "Page 1 of 1");
        EXPECT_FALSE(w.IsEnabled(AFX_ID_PREVIEW_NEXT));
        EXPECT_FALSE(w.IsEnabled(AFX_ID_PREVIEW_PREV));
        EXPECT_TRUE(w.SaveImage(picture.c_str()));
        w.Press(AFX_ID_PREVIEW_PRINT);
    });
    qrt::ui::ExpectDialog(CPrintDialog::IDD, [](qrt::ui::ModalWindow& w) {
        EXPECT_TRUE(w.SelectText(1139, "Screen Printer"));
        w.Press(IDOK);
    });
    m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    ExpectAutomationDone();
    qrt::ui::ResetAutomation();
    EXPECT_EQ(FileStart(output, 4), "%PDF");
    EXPECT_EQ(m_view->GetCellHeight(), cellHeight);
    // Closing the preview prints nothing.
    std::remove(output.c_str());
    qrt::ui::ExpectDialog(AFX_IDD_PREVIEW, [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    ExpectAutomationDone();
    qrt::ui::ResetAutomation();
    EXPECT_EQ(FileStart(output, 4), "");

    // Direct printing (the command the direct-printing key posts) prints on the default printer without
    // asking.
    m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
    EXPECT_EQ(FileStart(output, 4), "%PDF");
    ExpectAutomationDone();
    qrt::printing::SetDefaultPrinterName("");
    qrt::printing::RemoveFilePrinter("Screen Printer");
}

// Printing to a file saves it as every save does: through the user's link to the file it leads to, which
// keeps its mode; under a name as long as a name may be; never through another user's link in /tmp.
TEST_F(ViewTest, PrintingToAFileSavesItAsEverySaveDoes) {
    HostSends("printed text");
    namespace fs = std::filesystem;
    const fs::path root = fs::path(qrt::test::TestHome()) / "print-to-file";
    fs::create_directories(root);
    std::ofstream(root / "kept.pdf") << "before";
    fs::permissions(root / "kept.pdf", fs::perms(0640));
    fs::create_symlink(root / "kept.pdf", root / "link.pdf");
    const std::string longName = (root / (std::string(250, 'n') + ".pdf")).string();
    const auto print = [this](const std::string& path) {
        qrt::printing::AddFilePrinter("File Printer", path);
        qrt::printing::SetDefaultPrinterName("File Printer");
        m_frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        qrt::printing::SetDefaultPrinterName("");
        qrt::printing::RemoveFilePrinter("File Printer");
    };

    print((root / "link.pdf").string());
    EXPECT_TRUE(fs::is_symlink(root / "link.pdf"));
    EXPECT_EQ(FileStart((root / "kept.pdf").string(), 4), "%PDF");
    EXPECT_EQ(fs::status(root / "kept.pdf").permissions(), fs::perms(0640));
    print(longName);
    EXPECT_EQ(FileStart(longName, 4), "%PDF");
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().rfind(".", 0), std::string::npos) << entry.path();

    if (geteuid() == 0) {
        // Her link in /tmp to a file of root's: not followed, the file untouched.
        const qrt::test::SharedFolders folders;
        const std::string roots = folders["private"] + "/roots.pdf";
        std::ofstream(roots) << "root's";
        const std::string planted = folders["tmp"] + "/x.pdf";
        fs::create_symlink(roots, planted);
        ASSERT_EQ(lchown(planted.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        print(planted);
        EXPECT_EQ(qrt::test::ReadFile(roots), "root's");
        EXPECT_TRUE(fs::is_symlink(planted));
        // The person is told that nothing was printed, and why.
        EXPECT_NE(told.find("a link that another user made in a shared folder"), CString::npos) << told;
        EXPECT_NE(told.find(planted), CString::npos) << told;
    }
    ExpectAutomationDone();
    fs::remove_all(root);
}

// The pointer over the screen: the class's I-beam, or while the host reports the mouse the shape it
// asked for (1 arrow, 2 I-beam, 3 hourglass, 4 cross, 5 up arrow, anything else the default arrow).
TEST_F(ViewTest, PointerTakesTheShapeTheHostAskedForWhileItReportsTheMouse) {
    CTeData* data = m_document->GetTeData();
    const struct {
        int mask;
        int shape;
        LPCSTR cursor;
    } cases[] = {
        {0, 3, IDC_IBEAM}, {1, 1, IDC_ARROW},   {1, 2, IDC_IBEAM}, {1, 3, IDC_WAIT},
        {4, 4, IDC_CROSS}, {1, 5, IDC_UPARROW}, {1, 0, IDC_ARROW}, {1, 9, IDC_ARROW},
    };
    for (const auto& c : cases) {
        data->m_nMouseMessaging[CTeData::MouseButtons] = c.mask;
        data->m_nMouseMessaging[CTeData::MousePointer] = c.shape;
        qrt::ui::AskWindowForCursor(m_view->GetSafeHwnd());
        EXPECT_EQ(GetWindowCursor(m_view->GetSafeHwnd()), LoadCursor(nullptr, c.cursor))
            << "mask " << c.mask << ", shape " << c.shape;
    }
    data->m_nMouseMessaging[CTeData::MouseButtons] = 0;
}

// Bit 1 of the user level keeps screen text off the clipboard and out of the mail: Copy, Quick Copy &
// Paste, Paste and Send To are offered with it clear only, and do nothing while it is set.
TEST_F(ViewTest, UserLevelBitOneTakesAwayTheClipboardAndTheMail) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    WriteProfileString("MAIL", "MAPI", "1");
    HostSends("\x1b[2J\x1b[Hmarked");
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    m_view->SelectWord(CellCentre(m_view, 1, 0).x, CellCentre(m_view, 1, 0).y);
    ASSERT_TRUE(m_view->HasSelection());
    const UINT commands[] = {ID_EDIT_COPY, CZnltermView::kCommandQuickCopyPaste,
                             CZnltermView::kCommandSendTo};
    for (const DWORD level : {0u, 2u, 3u}) {
        CZnltermDoc::SetApplicationUserLevel(level);
        for (const UINT id : commands)
            EXPECT_EQ(Enabled(m_view, id), (level & 2) == 0) << "level " << level << ", command " << id;
    }
    CZnltermDoc::SetApplicationUserLevel(2);
    m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    CZnltermDoc::SetApplicationUserLevel(0);
    m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY, 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(Enabled(m_view, ID_EDIT_PASTE));
    CZnltermDoc::SetApplicationUserLevel(2);
    EXPECT_FALSE(Enabled(m_view, ID_EDIT_PASTE));
    m_view->SendMessage(WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(comms.Written(), "");
    CZnltermDoc::SetApplicationUserLevel(0);
    WriteProfileString("MAIL", "MAPI", nullptr);
    m_document->CloseConnection(TRUE);
}

namespace {

// A blanked screen is one colour, of the kind the session's attribute colours name; so is a hidden or
// minimised one, whoever shows its window meanwhile, until the flags clear.
TEST_F(ViewTest, ABlankedScreenTakesTheColourKindOfTheAttributeColours) {
    CTeData* data = m_document->GetTeData();
    CAttributeMap* colours = data->GetAttributeColours();
    const CAttributeMap kept = *colours;
    const auto cellColour = [&] {
        CDC dc;
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        CBitmap bitmap;
        EXPECT_TRUE(bitmap.CreateBitmap(200, 100, 1, 32, nullptr));
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 200, 100, RGB(1, 2, 3));
        m_view->PaintCells(&dc, data, 0, 2, 0, 2);
        const RECT cell = m_view->CellRectToPixels(0, 0, 1, 1);
        const COLORREF colour = dc.GetPixel(cell.left + 1, cell.top + 1);
        dc.SelectObject(old);
        return colour;
    };
    HostSends("\x1b[2J\x1b[H");
    data->m_dwConnection = 1; // no greying of a disconnected screen
    const COLORREF background = cellColour();
    data->SetDisplayMode(1);
    struct Case {
        int kind;
        COLORREF expected;
    };
    const Case cases[] = {{COLOUR_STYLE_APPLICATION, background},
                          {COLOUR_STYLE_3D_OBJECTS, GetSysColor(COLOR_HIGHLIGHT)},
                          {COLOUR_STYLE_CUSTOM, RGB(10, 120, 30)},
                          {COLOUR_STYLE_WINDOW, GetSysColor(COLOR_WINDOW)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        colours->BackgroundStyle = c.kind;
        colours->BackgroundColour = RGB(10, 120, 30);
        EXPECT_EQ(cellColour(), c.expected);
    }
    data->SetDisplayMode(0);
    *colours = kept;
    HostSends("\x1b[H\x1b[7m \x1b[m");
    const COLORREF drawn = cellColour();
    ASSERT_NE(drawn, background);
    for (const int mode : {2, 4, 2 | 4}) {
        SCOPED_TRACE(mode);
        for (const int flag : {2, 4})
            if (mode & flag)
                data->SetDisplayMode(flag);
        EXPECT_EQ(cellColour(), background);
        data->SetDisplayMode(0);
        EXPECT_EQ(cellColour(), drawn);
    }
    data->m_dwConnection = 0;
}

// A button the host hears of drags nothing on the screen: the host has its release, so a selection
// begun there would never end.
TEST_F(ViewTest, AButtonTheHostHearsOfMarksNothing) {
    HostSends("\x1b[2J\x1b[Hdrag across these words");
    CTeData* data = m_document->GetTeData();
    const POINT from = CellCentre(m_view, 0, 0);
    const POINT to = CellCentre(m_view, 12, 0);
    for (const int mask : {1, 0}) {
        SCOPED_TRACE(mask);
        data->m_nMouseMessaging[CTeData::MouseButtons] = mask;
        m_view->DispatchMouse(CZnltermView::kMouseLeftDown, from.x, from.y, MK_LBUTTON);
        m_view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        m_view->DispatchMouse(CZnltermView::kMouseLeftUp, to.x, to.y, 0);
        EXPECT_EQ(m_view->HasSelection() != FALSE, mask == 0);
        m_view->SendMessage(WM_TIMER, CZnltermView::kLeftClickTimer, 0);
        m_view->CancelSelection();
    }
    data->m_nMouseMessaging[CTeData::MouseButtons] = 0;
}

// The middle button and the right button's double click reach the mouse mappings and the host's reports
// as the left button's do.
TEST_F(ViewTest, MiddleButtonAndRightDoubleClickReachTheirMappings) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    CTeData* data = m_document->GetTeData();
    data->m_bMouseMappingOn = TRUE; // single clicks act at once
    const struct {
        int code;
        const char* sequence;
    } mappings[] = {{3, "mid\\r"}, {4, "mdbl\\r"}, {6, "r\\r"}, {7, "rdbl\\r"}};
    for (const auto& mapping : mappings) {
        data->m_MouseMappings[static_cast<std::size_t>(mapping.code)].m_nMappingKind = 2;
        data->m_MouseMappings[static_cast<std::size_t>(mapping.code)].m_strUser[0] = mapping.sequence;
    }
    const POINT at = CellCentre(m_view, 10, 5);
    const LPARAM point = MAKELPARAM(at.x, at.y);
    m_view->SendMessage(WM_MBUTTONDOWN, MK_MBUTTON, point);
    m_view->SendMessage(WM_MBUTTONUP, 0, point);
    EXPECT_EQ(comms.Written(), "mid\r");
    // A double click: the first click, then the double click, and nothing for the last release.
    for (const UINT message : {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP})
        m_view->SendMessage(message, message == WM_MBUTTONUP ? 0 : MK_MBUTTON, point);
    for (const UINT message : {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP})
        m_view->SendMessage(message, message == WM_RBUTTONUP ? 0 : MK_RBUTTON, point);
    EXPECT_EQ(comms.Written(), "mid\rmid\rmdbl\rr\rrdbl\r");

    // A host that asked for the middle button's presses and releases hears of them.
    data->m_strReplyPrefix = "<";
    data->m_strReplyTerminator = ">";
    data->m_nMouseMessaging = {2, 0, 1, 0, 0};
    const std::size_t before = comms.Written().size();
    m_view->SendMessage(WM_MBUTTONDOWN, MK_MBUTTON, point);
    m_view->SendMessage(WM_MBUTTONUP, 0, point);
    EXPECT_EQ(comms.Written().substr(before), "<wxMxd010005xx><wxMxu010005xx>");
    data->m_nMouseMessaging = {0, 0, 0, 0, 0};
    m_view->SendMessage(WM_TIMER, CZnltermView::kMiddleClickTimer, 0);
    m_document->CloseConnection(TRUE);
}

// A host that programs the left double click gets its sequence for it in place of the word markup.
TEST_F(ViewTest, AHostProgrammedDoubleClickSendsTheHostsSequence) {
    RecordingComms comms;
    m_document->SetComms(&comms);
    m_document->GetConnectInfo()->SetProtocolName("telnet");
    m_document->GetConnectInfo()->SetHostName("host.example");
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document->OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    HostSends("\x1b[2J\x1b[Hpick a word");
    const POINT at = CellCentre(m_view, 8, 0);
    m_view->DispatchMouse(1, at.x, at.y, 0);
    EXPECT_EQ(m_view->GetSelectionText(), L"word") << "the user's mapping marks the word";
    EXPECT_EQ(comms.Written(), "");
    m_view->CancelSelection();

    HostSends("\x1b[0~ZmL#open\\r#");
    m_view->DispatchMouse(1, at.x, at.y, 0);
    EXPECT_EQ(comms.Written(), "open\r");
    EXPECT_EQ(m_view->GetSelectionText(), L"");
    HostSends("\x1b[0~ZmL##"); // taken back: the user's mapping again
    m_view->DispatchMouse(1, at.x, at.y, 0);
    EXPECT_EQ(comms.Written(), "open\r");
    EXPECT_EQ(m_view->GetSelectionText(), L"word");
    m_document->CloseConnection(TRUE);
}

} // namespace
