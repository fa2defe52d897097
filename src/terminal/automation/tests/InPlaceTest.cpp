// The embedded session: activated in place inside a container's window, with its toolbar in the
// container's frame and the focus in the terminal view; its server item drawn at the place the container
// gives, sized, stored and opened.
#include <gtest/gtest.h>

#include "connections/settings/CConnectInfo.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "rules/CActiveRulePage.h"
#include "terminal/automation/CInPlaceFrame.h"
#include "terminal/automation/CZnltermSrvrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

using namespace qrt::term::testing;

namespace {

class InPlaceTest : public ::testing::Test {
protected:
    // The automation state is reset before any window is made, so failures that TearDown collects
    // belong only to this test.
    void SetUp() override {
        qrt::ui::ResetAutomation();
        // The document is set up before the container windows exist, and it has a connection name
        // before any frame is activated on it.
        m_document.m_bAutoDelete = FALSE; // the fixture owns it, not its last view
        m_document.SetComms(&m_comms);
        ASSERT_TRUE(m_document.OnNewDocument());
        GiveConnection(m_document, "embedded.example");
        ASSERT_TRUE(m_container->Create(nullptr, "Container", WS_OVERLAPPEDWINDOW, RECT{0, 0, 820, 620}));
        // The site is the child window the frame is placed in. Its rectangle 10,80 to 650,560
        // makes a place 640 wide and 480 high, which the later size checks rely on.
        ASSERT_TRUE(m_site.CreateEx(0, "AfxFrameOrView", "", WS_CHILD | WS_VISIBLE, RECT{10, 80, 650, 560},
                                    m_container, 1234, nullptr));
        m_container->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // A container that was created is destroyed and deletes itself. One whose Create failed
        // has no window, so it is deleted here instead.
        if (m_container->GetSafeHwnd())
            m_container->DestroyWindow();
        else
            delete m_container;
        // Pending events are run before the failures are read, so failures raised while the
        // windows close are reported too.
        qrt::ui::ProcessPendingEvents();
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
    }
    CInPlaceFrame* Activate() {
        auto* frame = new CInPlaceFrame;
        // EXPECT rather than ASSERT is used because gtest's fatal asserts work only in functions
        // that return void. The frame is returned raw, and each test destroys it with
        // DestroyWindow.
        EXPECT_TRUE(frame->ActivateInPlace(&m_document, RUNTIME_CLASS(CZnltermView), &m_site, m_container));
        qrt::ui::ProcessPendingEvents();
        return frame;
    }

    // Members are destroyed in reverse order, so the key maps and the comms declared above the
    // document outlive it.
    TestKeyMapFactory m_keyMaps;
    MemoryComms m_comms;
    CZnltermDoc m_document;
    CFrameWnd* m_container = new CFrameWnd; // a frame deletes itself when destroyed
    CWnd m_site;
};

TEST_F(InPlaceTest, ActivatedInPlaceTheToolbarJoinsTheContainerAndTheViewHasTheFocus) {
    CInPlaceFrame* frame = Activate();
    auto* bar = dynamic_cast<CToolBar*>(m_container->GetControlBar(CInPlaceFrame::kToolBarId));
    ASSERT_EQ(bar, &frame->GetToolBar());
    // The bar has 13 items, but ToolBarLook gives 10 entries below. Only those entries are checked
    // for a picture and a tooltip.
    ASSERT_EQ(bar->GetCount(), 13);
    EXPECT_EQ(bar->GetItemID(0), 57634u);
    EXPECT_EQ(bar->GetItemID(9), 32775u);
    EXPECT_EQ(bar->GetItemID(12), 32794u);
    EXPECT_EQ(bar->GetOwner(), frame) << "its commands go to the in-place frame";
    const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(*bar);
    ASSERT_EQ(look.size(), 10u);
    for (const qrt::ui::ToolButtonLook& button : look) {
        EXPECT_TRUE(button.picture) << button.command;
        EXPECT_NE(button.toolTip, "") << button.command;
    }
    // Dragging the grip in the corner resizes the frame and its view.
    CWnd* grip = frame->GetDlgItem(CInPlaceFrame::kResizeBarId);
    ASSERT_NE(grip, nullptr);
    // This packs client coordinates into an LPARAM. Negative offsets are cast to WORD so that the
    // drag can leave the grip's own window.
    auto at = [](int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); };
    grip->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
    // The grip is dragged 100 left and 50 up from 5,5. The frame's 640 by 480 client area becomes
    // 540 by 430.
    grip->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(5 - 100, 5 - 50));
    grip->SendMessage(WM_LBUTTONUP, 0, at(5 - 100, 5 - 50));
    RECT resized{};
    frame->GetClientRect(&resized);
    EXPECT_EQ((std::vector<LONG>{resized.right, resized.bottom}), (std::vector<LONG>{540, 430}));
    // The frame is put back to the site's full 640 by 480, because the server item test and the
    // screenshot expect the view to fill it.
    frame->MoveWindow(0, 0, 640, 480, TRUE);

    auto* view = dynamic_cast<CZnltermView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), &m_document);
    EXPECT_EQ(frame->GetParent(), &m_site);
    // Activating the frame must hand the focus to its terminal view, not keep it on the frame.
    frame->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
    qrt::ui::ProcessPendingEvents();
    ASSERT_NE(CWnd::GetFocus(), nullptr);
    EXPECT_EQ(CWnd::GetFocus()->GetSafeHwnd(), view->GetSafeHwnd());

    // Commands reach the frame and the document through it.
    const DWORD shown = m_document.m_Session.configToolbarShown;
    // Only a change of the session's flag is checked, so the test holds whatever state the
    // document started in.
    frame->SendMessage(WM_COMMAND, CInPlaceFrame::kCommandConfigurableBar, 0);
    EXPECT_NE(m_document.m_Session.configToolbarShown, shown);

    // The host's text is queued before the connection opens, so it arrives as soon as the session
    // connects. PumpUntil then waits until it is on the screen.
    m_comms.HostSends("embedded session");
    ASSERT_EQ(m_document.OpenConnection(), 1);
    ASSERT_TRUE(
        PumpUntil([&] { return ScreenText(m_document.GetTeData()).find("embedded") != std::string::npos; }));
    qrt::ui::ProcessPendingEvents();
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-in-place.png";
    EXPECT_TRUE(qrt::ui::SaveWindowImage(m_container->GetSafeHwnd(), png.c_str()));
    m_document.CloseConnection(TRUE);

    // The bars are hidden first and only then removed with the frame. Both steps are checked,
    // because the bar pointer is still valid between them.
    frame->HideToolBars();
    EXPECT_FALSE(bar->IsVisible());
    frame->DestroyWindow();
    EXPECT_EQ(m_container->GetControlBar(CInPlaceFrame::kToolBarId), nullptr)
        << "the bars leave with the frame";
}

TEST_F(InPlaceTest, ServerItemDrawsSizesStoresAndOpens) {
    CInPlaceFrame* frame = Activate();
    CZnltermSrvrItem item(&m_document);
    SIZE extent{};
    ASSERT_TRUE(item.OnGetExtent(DVASPECT_CONTENT, extent));
    // A content extent of 3000 by 3000 is expected. An icon aspect is refused.
    EXPECT_EQ(extent.cx, 3000);
    EXPECT_EQ(extent.cy, 3000);
    EXPECT_FALSE(item.OnGetExtent(DVASPECT_ICON, extent));

    // The container asks for the item at twice the view's size: the whole place is painted.
    RECT client{};
    frame->GetActiveView()->GetClientRect(&client);
    EXPECT_EQ(client.right - client.left, 640) << "the view fills the site";
    // The view's 640 by 480 client area gives a place of 1280 by 960.
    const int width = 2 * (client.right - client.left);
    const int height = 2 * (client.bottom - client.top);
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(width, height, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    // With MM_ANISOTROPIC and a viewport extent of the place's size, the item decides the window
    // extent. That is how it scales its page into the place.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetViewportExt(width, height);
    SIZE size{width, height};
    ASSERT_TRUE(item.OnDraw(&dc, size));
    dc.SetMapMode(MM_TEXT);
    // Unscaled, the page would cover only the upper left quarter.
    EXPECT_NE(dc.GetPixel(width * 3 / 4, height * 3 / 4), RGB(255, 255, 255)) << "drawn scaled to the place";
    EXPECT_TRUE(SaveBitmapToPng(static_cast<HBITMAP>(bitmap.GetSafeHandle()),
                                (std::string(QRT_TEST_ARTEFACTS) + "/terminal-embedded-item.png").c_str()));
    dc.SelectObject(old);

    // In a place the cells do not fill, the border around them is drawn as the window's erase draws it.
    frame->MoveWindow(0, 0, 645, 490, TRUE);
    qrt::ui::ProcessPendingEvents();
    auto* view = dynamic_cast<CZnltermView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    view->FitToWindow(0, 0);
    ASSERT_GT(view->GetScreenOrigin().x, 0);
    {
        CDC border;
        ASSERT_TRUE(border.CreateCompatibleDC(nullptr));
        CBitmap pixels;
        ASSERT_TRUE(pixels.CreateBitmap(645, 490, 1, 32, nullptr));
        CBitmap* previous = border.SelectObject(&pixels);
        border.FillSolidRect(0, 0, 645, 490, RGB(255, 255, 255));
        border.SetMapMode(MM_ANISOTROPIC);
        border.SetViewportExt(645, 490);
        SIZE place{645, 490};
        ASSERT_TRUE(item.OnDraw(&border, place));
        border.SetMapMode(MM_TEXT);
        EXPECT_NE(border.GetPixel(0, 240), RGB(255, 255, 255)) << "the left margin";
        border.SelectObject(previous);
    }

    // Stored as the session file is: another session reads it back.
    m_document.GetConnectInfo()->SetHostName("stored.example");
    CMemFile file;
    {
        CArchive out(&file, CArchive::store);
        item.Serialize(out);
    }
    file.SeekToBegin();
    CZnltermDoc copy;
    ASSERT_TRUE(copy.OnNewDocument());
    {
        CArchive in(&file, CArchive::load);
        // A new document loads what the server item stored. This shows the item writes the same
        // format as the session file.
        copy.Serialize(in);
    }
    EXPECT_STREQ(copy.GetConnectInfo()->GetHostName(), "stored.example");

    // The primary verb activates in place, unless the container hosts a document object: it opens.
    int inPlace = 0;
    item.SetInPlaceActivation([&] { ++inPlace; });
    // The primary verb activates in place (count 1). As a document object it does not (still 1).
    // OLEIVERB_SHOW activates in place either way (2).
    item.OnDoVerb(OLEIVERB_PRIMARY);
    EXPECT_EQ(inPlace, 1);
    item.SetDocObject(TRUE);
    item.OnDoVerb(OLEIVERB_PRIMARY);
    EXPECT_EQ(inPlace, 1);
    item.OnDoVerb(OLEIVERB_SHOW);
    EXPECT_EQ(inPlace, 2);
    frame->DestroyWindow();
}

TEST_F(InPlaceTest, TheSessionsConfigurableToolbarJoinsTheContainerAsTheSessionSays) {
    auto entry = std::make_unique<CceActionAs>();
    entry->SetTitle("Mail");
    entry->SetURL("mailto:someone@example.org");
    // A user entry is added and the flag is set before activation, so the frame builds the
    // configurable bar when it activates.
    m_document.GetConfigToolbar().GetUserEntries().push_back(std::move(entry));
    m_document.m_Session.configToolbarShown = 1;
    CInPlaceFrame* frame = Activate();
    CConfigToolBar* bar = frame->GetConfigToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(m_container->GetControlBar(CInPlaceFrame::kConfigToolBarId), bar);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(m_document.GetConfigToolbarHost(), frame) << "the session's toolbar changes reach it";
    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-in-place-configurable-bar.png";
    EXPECT_TRUE(qrt::ui::SaveWindowImage(m_container->GetSafeHwnd(), png.c_str()));

    // The same command hides and then shows the bar, which follows the session's flag.
    frame->SendMessage(WM_COMMAND, CInPlaceFrame::kCommandConfigurableBar, 0);
    EXPECT_FALSE(bar->IsVisible());
    frame->SendMessage(WM_COMMAND, CInPlaceFrame::kCommandConfigurableBar, 0);
    EXPECT_TRUE(bar->IsVisible());

    // A rule page without a toolbar takes it away.
    CActiveRulePage page;
    // PAGED_SWAP_NONE gives a rule page without a toolbar, and applying its menus hides the
    // configurable bar.
    page.SetStyleToolbar(PAGED_SWAP_NONE);
    m_document.ApplyRulePageMenus(page);
    EXPECT_FALSE(bar->IsVisible());

    frame->DestroyWindow();
    // Pending events are run after the frame is destroyed, so the document's toolbar host is
    // cleared before it is checked.
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(m_container->GetControlBar(CInPlaceFrame::kConfigToolBarId), nullptr);
    EXPECT_EQ(m_document.GetConfigToolbarHost(), nullptr) << "no window of this test shows the toolbar";
}

} // namespace
