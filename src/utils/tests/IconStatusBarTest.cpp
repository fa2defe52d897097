// The icon status bar in a frame: pane sizes and icon places, icons added, changed and removed, mouse
// messages to the icons' windows, drags over icons and the bar, drops of "CF_ICONSTATUS" data and the
// checks that keep another program's handles out.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/GlobalMemory.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "utils/CIconStatusBar.h"

#include "UiFixture.h"
#include "WindowPictures.h"

namespace {

constexpr UINT WM_ICON_CALLBACK = 0x8123;

// A window of the program that owns icons: it records what it is told and answers drags as set.
class Owner : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        UINT dropId = 0;
        UINT dropFlags = 0;
    };
    std::vector<Message> seen;
    LRESULT answer = 0;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ICON_CALLBACK) {
            seen.push_back({message, wParam, lParam});
            return 0;
        }
        if (message == CIconStatusBar::IconDragDropMessage()) {
            const auto* drop = reinterpret_cast<const _ICONDROPDATA*>(lParam);
            seen.push_back({message, wParam, 0, drop ? drop->uID : 0, drop ? drop->uFlags : 0});
            return answer;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<WPARAM> DragEvents() const {
        std::vector<WPARAM> events;
        for (const Message& m : seen)
            if (m.message != WM_ICON_CALLBACK)
                events.push_back(m.wParam);
        return events;
    }
};

class BarFrame : public CFrameWnd {
public:
    CIconStatusBar bar;
    std::vector<WPARAM> barEvents; // what the bar posted to its parent
    int OnCreate(LPCREATESTRUCT cs) {
        static const UINT indicators[] = {ID_SEPARATOR, 1, 2};
        if (CFrameWnd::OnCreate(cs) == -1 || !bar.Create(this) || !bar.SetIndicators(indicators, 3))
            return -1;
        return 0;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == CIconStatusBar::IconDragDropMessage())
            barEvents.push_back(wParam);
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override {} // a member of the test, not made with new
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

class IconStatusBar : public UtilsUiTest {
protected:
    void SetUp() override {
        UtilsUiTest::SetUp();
        ASSERT_TRUE(frame.Create(nullptr, "Icons", WS_OVERLAPPEDWINDOW, RECT{0, 0, 480, 200}));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        for (Owner* owner : {&first, &second})
            ASSERT_TRUE(owner->CreateEx(0, nullptr, "Owner", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
        icon = LoadIcon(nullptr, IDI_INFORMATION);
        ASSERT_TRUE(bar().SetIconPane(1));
        ASSERT_TRUE(bar().SetIconPane(2));
    }
    void TearDown() override {
        frame.DestroyWindow();
        first.DestroyWindow();
        second.DestroyWindow();
        UtilsUiTest::TearDown();
    }
    CIconStatusBar& bar() { return frame.bar; }
    _ICONDATA Icon(Owner& owner, UINT id, UINT flags, const char* tip = "") {
        _ICONDATA data;
        data.hWnd = owner.GetSafeHwnd();
        data.uID = id;
        data.uFlags = flags;
        data.uCallbackMessage = WM_ICON_CALLBACK;
        data.hIcon = icon;
        std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
        return data;
    }
    POINT Middle(int pane, int position) {
        RECT rect{};
        EXPECT_TRUE(bar().GetIconRect(pane, position, &rect));
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    int PaneWidth(int pane) {
        RECT rect{};
        EXPECT_TRUE(bar().GetItemRect(pane, &rect));
        return rect.right - rect.left;
    }
    CWinApp app{"Icon Bar"};
    BarFrame frame;
    Owner first;
    Owner second;
    HICON icon = nullptr;
};

TEST_F(IconStatusBar, PanesGrowWithTheirIconsWhichSitInA18PixelRow) {
    EXPECT_EQ(PaneWidth(1), 20) << "an icon pane without icons";
    for (UINT id = 1; id <= 3; ++id) {
        const _ICONDATA data = Icon(first, id, ICONDATA_ICON | ICONDATA_MESSAGE | ICONDATA_TIP, "Connected");
        ASSERT_TRUE(bar().AddIcon(1, &data));
    }
    EXPECT_EQ(PaneWidth(1), 72);
    RECT pane{};
    RECT second{};
    bar().GetItemRect(1, &pane);
    ASSERT_TRUE(bar().GetIconRect(1, 1, &second));
    EXPECT_EQ(second.left, pane.left + 28);
    EXPECT_EQ(second.right - second.left, 16);
    EXPECT_EQ(second.top, pane.top + 1);

    int hitPane = -1;
    int position = -1;
    EXPECT_TRUE(bar().IconDataFromPoint(Middle(1, 2), FALSE, &hitPane, &position));
    EXPECT_EQ(hitPane, 1);
    EXPECT_EQ(position, 2);
    const POINT gap{second.right + 1, second.top + 5}; // between icons 1 and 2
    EXPECT_FALSE(bar().IconDataFromPoint(gap, FALSE, nullptr, nullptr));
    EXPECT_TRUE(bar().IconDataFromPoint(gap, TRUE, nullptr, &position)) << "a loose test takes the cell";
    EXPECT_EQ(position, 1);

    const _ICONDATA other = Icon(this->second, 9, ICONDATA_ICON);
    ASSERT_TRUE(bar().AddIcon(2, &other));
    qrt::ui::ProcessPendingEvents();
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame.GetSafeHwnd(), WindowPicture("icon-status-bar").c_str()));
}

TEST_F(IconStatusBar, IconsAreFoundByTheirWindowAndIdAndRefusedElsewhere) {
    const _ICONDATA data = Icon(first, 5, ICONDATA_ICON | ICONDATA_TIP, "Printing");
    EXPECT_FALSE(bar().AddIcon(0, &data)) << "pane 0 is no icon pane";
    EXPECT_FALSE(bar().AddIcon(1, nullptr));
    ASSERT_TRUE(bar().AddIcon(1, &data));
    ASSERT_TRUE(bar().AddIcon(1, &data)) << "the same window and id may come twice";

    _ICONDATA change = Icon(first, 5, ICONDATA_MESSAGE);
    change.uCallbackMessage = 0x8200;
    ASSERT_TRUE(bar().ModifyIcon(1, &change));
    const auto* icons = bar().GetIcons(1);
    ASSERT_EQ(icons->size(), 2u);
    EXPECT_EQ((*icons)[0].uFlags, ICONDATA_MESSAGE);
    EXPECT_NE((*icons)[0].hIcon, nullptr) << "flags without the icon keep the icon";
    EXPECT_STREQ((*icons)[0].szTip, "Printing");
    EXPECT_EQ((*icons)[0].uCallbackMessage, 0x8200u);
    EXPECT_EQ((*icons)[1].uFlags, ICONDATA_ICON | ICONDATA_TIP) << "only the first match changes";

    const _ICONDATA unknown = Icon(second, 5, ICONDATA_ICON);
    EXPECT_FALSE(bar().ModifyIcon(1, &unknown));
    EXPECT_FALSE(bar().ModifyIcon(0, &data));
    EXPECT_FALSE(bar().DeleteIcon(1, second.GetSafeHwnd(), 5));
    EXPECT_TRUE(bar().DeleteIcon(1, first.GetSafeHwnd(), 5));
    EXPECT_EQ(bar().GetIcons(1)->size(), 1u);
    EXPECT_EQ(PaneWidth(1), 36);
}

TEST_F(IconStatusBar, MouseMessagesOverAnIconGoToItsWindow) {
    const _ICONDATA data = Icon(first, 7, ICONDATA_ICON | ICONDATA_MESSAGE);
    ASSERT_TRUE(bar().AddIcon(1, &data));
    const POINT at = Middle(1, 0);
    for (UINT message : {static_cast<UINT>(WM_MOUSEMOVE), static_cast<UINT>(WM_LBUTTONDOWN)}) {
        MSG msg{};
        msg.hwnd = bar().GetSafeHwnd();
        msg.message = message;
        msg.lParam = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
        bar().PreTranslateMessage(&msg);
    }
    MSG away{};
    away.hwnd = bar().GetSafeHwnd();
    away.message = WM_MOUSEMOVE;
    away.lParam = MAKELPARAM(2, 2);
    bar().PreTranslateMessage(&away);
    qrt::ui::ProcessPendingEvents();
    ASSERT_EQ(first.seen.size(), 2u);
    EXPECT_EQ(first.seen[0].wParam, 7u);
    EXPECT_EQ(first.seen[0].lParam, static_cast<LPARAM>(WM_MOUSEMOVE));
    EXPECT_EQ(first.seen[1].lParam, static_cast<LPARAM>(WM_LBUTTONDOWN));
}

TEST_F(IconStatusBar, DragsOverIconsAreTheIconWindowsBusiness) {
    bar().EnableDragDrop(TRUE);
    const _ICONDATA data = Icon(first, 3, ICONDATA_ICON | ICONDATA_TIP, "Drop files to send them");
    ASSERT_TRUE(bar().AddIcon(1, &data));
    bar().SetPaneText(0, "Ready");
    first.answer = DROPEFFECT_COPY;
    COleDataObject nothing;
    EXPECT_EQ(bar().OnDragEnter(&nothing, 0, Middle(1, 0)), DROPEFFECT_COPY);
    EXPECT_EQ(first.DragEvents(), (std::vector<WPARAM>{1, 1})) << "onto the icon, then the entry itself";
    EXPECT_EQ(first.seen[0].dropId, 3u);
    EXPECT_EQ(first.seen[0].dropFlags, 7u);
    EXPECT_EQ(bar().GetPaneText(0), "Drop files to send them");
    EXPECT_EQ(bar().OnDragOver(&nothing, 0, Middle(1, 0)), DROPEFFECT_COPY);
    EXPECT_EQ(bar().OnDragOver(&nothing, 0, POINT{2, 2}), DROPEFFECT_NONE) << "off the icon: the bar answers";
    EXPECT_EQ(first.DragEvents(), (std::vector<WPARAM>{1, 1, 2, 3}));
    EXPECT_EQ(bar().GetPaneText(0), "Ready") << "the bar's own text is back";
    EXPECT_TRUE(bar().OnDrop(&nothing, DROPEFFECT_COPY, Middle(1, 0)));
    EXPECT_EQ(first.DragEvents(), (std::vector<WPARAM>{1, 1, 2, 3, 1, 4}));
    EXPECT_EQ(first.seen.back().dropFlags, 11u);
    bar().OnDragLeave();
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(frame.barEvents, (std::vector<WPARAM>{101, 102}));
}

TEST_F(IconStatusBar, DroppedIconDataAddsIconsToTheDropPane) {
    bar().EnableDragDrop(TRUE);
    _ICONDATA tips[2];
    std::strcpy(tips[0].szTip, "Session one");
    tips[0].uFlags = ICONDATA_TIP;
    std::strcpy(tips[1].szTip, "Session two");
    tips[1].uFlags = ICONDATA_TIP;
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(CIconStatusBar::m_uIconFormat),
                           CIconStatusBar::MakeIconBlock({tips[0], tips[1]}));
    source.SetClipboard();
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_EQ(CIconStatusBar::m_uIconFormat, RegisterClipboardFormat("CF_ICONSTATUS"));
    EXPECT_EQ(bar().OnDragEnter(&data, 0, POINT{2, 2}), DROPEFFECT_COPY);
    EXPECT_TRUE(bar().OnDrop(&data, DROPEFFECT_COPY, POINT{2, 2}));
    const auto* icons = bar().GetIcons(1);
    ASSERT_EQ(icons->size(), 2u) << "pane 1 was the first icon pane";
    EXPECT_STREQ((*icons)[1].szTip, "Session two");
    EXPECT_EQ((*icons)[1].hWnd, nullptr);

    // The same drop onto an icon is that icon's window's.
    const _ICONDATA owned = Icon(first, 4, ICONDATA_ICON);
    ASSERT_TRUE(bar().AddIcon(2, &owned));
    first.answer = 1;
    EXPECT_TRUE(bar().OnDrop(&data, DROPEFFECT_COPY, Middle(2, 0)));
    EXPECT_EQ(bar().GetIcons(1)->size(), 2u);
    EXPECT_EQ(first.DragEvents().back(), 4u);
}

// Within the program an icon moves whole: its window, callback and picture; a gone window's is refused.
TEST_F(IconStatusBar, AnIconDraggedWithinTheProgramComesWhole) {
    bar().EnableDragDrop(TRUE);
    Owner gone;
    ASSERT_TRUE(gone.CreateEx(0, nullptr, "Gone", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    const _ICONDATA live = Icon(first, 5, ICONDATA_ICON | ICONDATA_MESSAGE | ICONDATA_TIP, "Connected");
    const _ICONDATA stale = Icon(gone, 6, ICONDATA_ICON | ICONDATA_TIP, "Stale");
    COleDataSource source;
    source.CacheGlobalData(static_cast<CLIPFORMAT>(CIconStatusBar::m_uIconFormat),
                           CIconStatusBar::MakeIconBlock({live, stale}));
    source.SetClipboard();
    gone.DestroyWindow();
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_TRUE(data.IsFromThisProcess());
    EXPECT_TRUE(bar().OnDrop(&data, DROPEFFECT_COPY, POINT{2, 2}));
    const auto* icons = bar().GetIcons(1);
    ASSERT_EQ(icons->size(), 1u) << "the gone window's icon is refused";
    EXPECT_EQ((*icons)[0].hWnd, first.GetSafeHwnd());
    EXPECT_EQ((*icons)[0].uCallbackMessage, WM_ICON_CALLBACK);
    EXPECT_NE((*icons)[0].hIcon, nullptr);
    EXPECT_STREQ((*icons)[0].szTip, "Connected");
}

TEST(IconStatusBarData, BlocksAreCheckedAndHandlesNeverTaken) {
    _ICONDATA plain;
    plain.uID = 1;
    plain.uFlags = ICONDATA_TIP | ICONDATA_ICON;
    plain.hIcon = reinterpret_cast<HICON>(0x1234);
    std::strcpy(plain.szTip, "Printer");
    _ICONDATA windowed = plain;
    windowed.hWnd = reinterpret_cast<HWND>(0x99);
    _ICONDATA callback = plain;
    callback.uFlags |= ICONDATA_MESSAGE;
    callback.uCallbackMessage = WM_CLOSE;

    std::vector<_ICONDATA> read;
    HGLOBAL block = CIconStatusBar::MakeIconBlock({plain, windowed, callback});
    ASSERT_EQ(GlobalSize(block), 4u + 3 * 276);
    ASSERT_TRUE(CIconStatusBar::ReadIconBlock(block, &read));
    ASSERT_EQ(read.size(), 1u) << "records naming a window or a callback are refused";
    EXPECT_STREQ(read[0].szTip, "Printer");
    EXPECT_EQ(read[0].hIcon, nullptr) << "another program's icon handle is never taken";
    EXPECT_EQ(read[0].uFlags, ICONDATA_TIP);
    GlobalFree(block);

    // Blocks refused whole: a count that does not fit the length, too many records, a tip without end.
    auto withBytes = [](const std::string& bytes) {
        HGLOBAL b = GlobalAlloc(GHND, bytes.size());
        std::memcpy(GlobalLock(b), bytes.data(), bytes.size());
        GlobalUnlock(b);
        return b;
    };
    std::string record(276, '\0');
    std::string unterminated = record;
    std::memset(unterminated.data() + 20, 'x', 256);
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"short", std::string("\x02\0\0\0", 4) + record},
        {"padded", std::string("\x01\0\0\0", 4) + record + "extra"},
        {"too many", std::string("\xFF\xFF\xFF\x7F", 4) + record},
        {"no terminator", std::string("\x01\0\0\0", 4) + unterminated},
        {"no count", std::string("\x01", 1)},
    };
    for (const auto& r : refused) {
        HGLOBAL b = withBytes(r.bytes);
        read.clear();
        EXPECT_FALSE(CIconStatusBar::ReadIconBlock(b, &read)) << r.what;
        EXPECT_TRUE(read.empty());
        GlobalFree(b);
    }
}

} // namespace
