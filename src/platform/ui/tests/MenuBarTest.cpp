// A frame's menu bar and its popups while the program changes the menu: the update handlers that run as
// a popup opens must leave that popup open, an open popup follows changes in place, the bar is rebuilt
// only when its own items change, and a command chosen by its key runs once the popup is done with it.
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace {

class MenuBarTest : public UiTest {};

QMenuBar* BarOf(CWnd* frame) {
    auto* widget = dynamic_cast<qrt::ui::WindowWidget*>(qrt::ui::WidgetOf(frame->m_hWnd));
    return widget ? qobject_cast<QMenuBar*>(widget->menuBar) : nullptr;
}

TEST_F(MenuBarTest, APopupStaysOpenWhileItsItemsChange) {
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "menus", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 300}));
    CMenu bar;
    bar.CreateMenu();
    CMenu file;
    file.CreatePopupMenu();
    // No handler answers these commands: the frame greys them as the popup opens.
    file.AppendMenu(MF_STRING, 41001, "&First");
    file.AppendMenu(MF_STRING, 41002, "&Second");
    HMENU fileHandle = file.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(fileHandle), "&File");
    frame->SetMenu(&bar);
    frame->ShowWindow(SW_SHOW);
    qrt::ui::ProcessPendingEvents();

    QMenuBar* qbar = BarOf(frame);
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 1);
    QPointer<QAction> title = qbar->actions().at(0);
    QPointer<QMenu> popup = title->menu();
    ASSERT_TRUE(popup);

    popup->popup(QPoint(20, 20));
    qrt::ui::ProcessPendingEvents();
    ASSERT_TRUE(popup) << "the update handlers' changes deleted the popup";
    EXPECT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->actions().size(), 2);
    EXPECT_FALSE(popup->actions().at(0)->isEnabled()) << "the update handlers' state is shown";

    // A change while it is open: the same popup shows it.
    ::AppendMenu(fileHandle, MF_STRING, 41003, "&Third");
    ::CheckMenuItem(fileHandle, 41003, MF_BYCOMMAND | MF_CHECKED);
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->actions().size(), 3);
    EXPECT_EQ(popup->actions().at(2)->text(), "&Third");
    EXPECT_TRUE(popup->actions().at(2)->isChecked());
    EXPECT_EQ(qbar->actions().at(0), title) << "the bar's own items did not change";
    popup->hide();

    // A title greyed in place; a new title rebuilds the bar.
    bar.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED);
    EXPECT_EQ(qbar->actions().at(0), title);
    EXPECT_FALSE(title->isEnabled());
    CMenu help;
    help.CreatePopupMenu();
    help.AppendMenu(MF_STRING, 41004, "&About");
    bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(help.Detach()), "&Help");
    ASSERT_EQ(qbar->actions().size(), 2);
    EXPECT_EQ(qbar->actions().at(1)->text(), "&Help");

    frame->SetMenu(nullptr);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
}

// A frame whose one command replaces its menu from a loop of its own, as a command's modal dialog does
// before the document it makes brings its own menu.
class MenuSwappingFrame : public CFrameWnd {
public:
    static constexpr UINT kSwap = 41010;
    std::function<void()> swap;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) != kSwap)
            return CFrameWnd::OnCommand(wParam, lParam);
        swap();
        return TRUE;
    }
};

TEST_F(MenuBarTest, ACommandChosenByItsKeyRunsAfterThePopupHasHandledTheKey) {
    auto* frame = new MenuSwappingFrame;
    ASSERT_TRUE(frame->Create(nullptr, "menus", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 300}));
    frame->m_bAutoMenuEnable = FALSE;
    auto makeMenu = [](const char* item) {
        CMenu bar;
        bar.CreateMenu();
        CMenu file;
        file.CreatePopupMenu();
        file.AppendMenu(MF_STRING, MenuSwappingFrame::kSwap, item);
        bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.Detach()), "&File");
        return bar.Detach();
    };
    HMENU first = makeMenu("&Swap");
    ::SetMenu(frame->m_hWnd, first);
    frame->ShowWindow(SW_SHOW);
    qrt::ui::ProcessPendingEvents();

    HMENU second = nullptr;
    bool inKeyHandler = false;
    int runs = 0, runsInKeyHandler = 0;
    frame->swap = [&] {
        ++runs;
        runsInKeyHandler += inKeyHandler;
        QEventLoop loop;
        QTimer::singleShot(0, [&] {
            second = makeMenu("&Again");
            ::SetMenu(frame->m_hWnd, second);
            ::DestroyMenu(first);
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
    };
    QMenuBar* qbar = BarOf(frame);
    ASSERT_NE(qbar, nullptr);
    QPointer<QMenu> popup = qbar->actions().at(0)->menu();
    ASSERT_TRUE(popup);
    popup->popup(QPoint(20, 20));
    qrt::ui::ProcessPendingEvents();
    ASSERT_TRUE(popup && popup->isVisible());

    QKeyEvent letter(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    inKeyHandler = true;
    QCoreApplication::sendEvent(popup, &letter);
    inKeyHandler = false;
    qrt::ui::ProcessPendingEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runsInKeyHandler, 0) << "the command ran inside the popup's key handler";
    EXPECT_FALSE(popup) << "the replaced menu's popup is gone";
    ASSERT_EQ(BarOf(frame)->actions().size(), 1);
    QMenu* replaced = BarOf(frame)->actions().at(0)->menu();
    ASSERT_NE(replaced, nullptr);
    Q_EMIT replaced->aboutToShow(); // a popup's items are made as it opens
    ASSERT_EQ(replaced->actions().size(), 1);
    EXPECT_EQ(replaced->actions().at(0)->text(), "&Again");

    frame->SetMenu(nullptr);
    ::DestroyMenu(second);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
}

} // namespace
