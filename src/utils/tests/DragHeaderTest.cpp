// The draggable header: item places and hit tests, and column moves reported only for a Ctrl-drag
// that this header started and that ends on another item.
#include <gtest/gtest.h>

#include "platform/MessageTargets.h"
#include "platform/ui/CWinApp.h"
#include "utils/CDragHeader.h"

#include "UiFixture.h"
#include "WindowPictures.h"

namespace {

using qrt::ui::ModalWindow;

constexpr UINT WM_COLUMN_MOVED = 0x8400;

class MoveListener : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> moves;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COLUMN_MOVED) {
            moves.emplace_back(wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class DragHeader : public UtilsUiTest {
protected:
    void SetUp() override {
        UtilsUiTest::SetUp();
        ASSERT_TRUE(
            host.CreateEx(0, nullptr, "Columns", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 40}, nullptr, 0));
        ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 24}, &host, 100));
        const struct {
            const char* title;
            int width;
        } columns[] = {{"Name", 100}, {"Size", 60}, {"Modified", 80}};
        for (const auto& c : columns) {
            HDITEM item;
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = const_cast<LPSTR>(c.title);
            item.cxy = c.width;
            header.InsertItem(header.GetItemCount(), &item);
        }
        header.EnableDragDrop(TRUE, &listener, WM_COLUMN_MOVED);
    }
    void TearDown() override {
        header.DestroyWindow();
        host.DestroyWindow();
        listener.DestroyWindow();
        UtilsUiTest::TearDown();
    }
    void Press(UINT flags, POINT point) {
        header.SendMessage(WM_LBUTTONDOWN, flags,
                           MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
    }
    void DragTo(POINT point) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::DragDrop),
                             [this, point](ModalWindow& w) { w.DropAt(header.GetSafeHwnd(), point); });
    }
    CWinApp app{"Header"};
    CWnd host;
    MoveListener listener;
    CDragHeader header;
};

TEST_F(DragHeader, ItemsSitSideBySideAndAreHitByPoint) {
    RECT rect{};
    ASSERT_TRUE(header.GetItemRect(1, &rect));
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.right, 160);
    const struct {
        POINT point;
        int item;
        UINT flags;
    } hits[] = {{{130, 10}, 1, HHT_ONHEADER},
                {{99, 10}, 0, HHT_ONDIVIDER},
                {{250, 10}, -1, HHT_NOWHERE},
                {{-5, 10}, -1, HHT_TOLEFT}};
    for (const auto& h : hits) {
        UINT flags = 0;
        EXPECT_EQ(header.HitTest(h.point, &flags), h.item) << h.point.x;
        EXPECT_EQ(flags, h.flags) << h.point.x;
    }
    EXPECT_TRUE(qrt::ui::SaveWindowImage(host.GetSafeHwnd(), WindowPicture("drag-header").c_str()));
}

TEST_F(DragHeader, ACtrlDragOntoAnotherColumnReportsTheMove) {
    ASSERT_TRUE(listener.CreateEx(0, nullptr, "Listener", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    header.EnableDragDrop(TRUE, &listener, WM_COLUMN_MOVED);
    DragTo(POINT{200, 10});
    Press(MK_LBUTTON | MK_CONTROL, POINT{30, 10});
    ASSERT_EQ(listener.moves.size(), 1u);
    EXPECT_EQ(listener.moves[0], (std::pair<WPARAM, LPARAM>{0, 2}));
    EXPECT_EQ(header.GetDragItem(), -1);
    EXPECT_EQ(header.GetDropItem(), -1);

    DragTo(POINT{40, 10}); // back onto itself
    Press(MK_LBUTTON | MK_CONTROL, POINT{30, 10});
    EXPECT_EQ(listener.moves.size(), 1u) << "no move onto the same column";

    // Without Ctrl, on a divider, or with drag and drop off, the click is a plain header's.
    Press(MK_LBUTTON, POINT{30, 10});
    Press(MK_LBUTTON | MK_CONTROL, POINT{100, 10});
    header.EnableDragDrop(FALSE, &listener, WM_COLUMN_MOVED);
    Press(MK_LBUTTON | MK_CONTROL, POINT{30, 10});
    EXPECT_EQ(listener.moves.size(), 1u);
}

TEST_F(DragHeader, ADragFromElsewhereMovesNothing) {
    COleDataObject nothing;
    EXPECT_EQ(header.OnDragOver(&nothing, 0, POINT{130, 10}), DROPEFFECT_NONE);
    EXPECT_FALSE(header.OnDrop(&nothing, DROPEFFECT_MOVE, POINT{130, 10}));
}

} // namespace
