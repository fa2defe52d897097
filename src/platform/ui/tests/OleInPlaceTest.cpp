// The conversation between a container and a server editing in place: menus travel as template lines and
// come back as the same menu with the container's ids, toolbars travel with their pictures and tips and
// are built in the container's frame, damaged lines and bars are refused, and messages cross a channel
// both ways until one end goes, which the other is told, and a send never waits behind the reader.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"

namespace {

using qrt::IpcFields;
using qrt::ui::MenuLine;

const MenuItemTemplate kMenu[] = {
    {MF_POPUP, 0, "&Edit"}, {MF_STRING, 57635, "Cu&t\tCtrl+X"},         {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "&More"}, {MF_STRING | MF_END, 32771, "&Grid Lines"}, {MF_END, 0, nullptr},
    {MF_POPUP, 0, "&Help"}, {MF_STRING | MF_END, 57664, "&About"},
};

TEST(OleInPlaceMenus, AMenuTravelsAsLinesAndComesBackWithTheContainersIds) {
    IpcFields fields{qrt::ui::inplace::kMenu};
    qrt::ui::AppendMenuTemplate(MakeMenuTemplate(kMenu), fields);
    std::vector<MenuLine> lines;
    UINT next = 0x6F00;
    ASSERT_TRUE(qrt::ui::MenuLinesFromFields(
        fields, 1, [&](UINT) { return next++; }, lines));
    ASSERT_EQ(lines.size(), std::size(kMenu));
    CMenu menu;
    ASSERT_TRUE(qrt::ui::LoadMenuLines(menu, lines));
    ASSERT_EQ(menu.GetMenuItemCount(), 2);
    CMenu* edit = menu.GetSubMenu(0);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->GetMenuItemCount(), 3);
    EXPECT_EQ(edit->GetMenuItemID(0), 0x6F00u);
    ASSERT_NE(edit->GetSubMenu(2), nullptr);
    EXPECT_EQ(edit->GetSubMenu(2)->GetMenuItemID(0), 0x6F01u);
    EXPECT_EQ(menu.GetSubMenu(1)->GetMenuItemID(0), 0x6F02u);

    // A popup copied out of a menu gives the same lines back.
    std::vector<MenuLine> copied;
    qrt::ui::AppendPopupLines(menu.m_hMenu, 0, copied);
    ASSERT_EQ(copied.size(), 7u); // the sub-menu and the popup each end with their own line
    EXPECT_EQ(copied[0].text, "&Edit");
    EXPECT_EQ(copied[1].text, "Cu&t\tCtrl+X");
    EXPECT_TRUE(copied[2].flags & MF_SEPARATOR);
    EXPECT_EQ(copied[4].id, 0x6F01u);
}

TEST(OleInPlaceMenus, DamagedLinesAreRefused) {
    const std::vector<IpcFields> damaged = {
        {"menu", "16", "0"},               // a line cut short
        {"menu", "16", "x", "&Edit"},      // an id that is no number
        {"menu", "", "1", "Item"},         // no flags
        {"menu", "0", "70000", "Item"},    // an id past 16 bits
        {"menu", "99999999", "1", "Item"}, // flags past 16 bits
    };
    for (const IpcFields& fields : damaged) {
        std::vector<MenuLine> lines;
        EXPECT_FALSE(qrt::ui::MenuLinesFromFields(
            fields, 1, [](UINT id) { return id; }, lines))
            << fields[2];
        EXPECT_TRUE(lines.empty());
    }
}

// A bitmap file of `count` pictures of 16 x 15 pixels side by side, each filled with a colour of its own.
CString PictureStrip(int count) {
    const int width = 16 * count, height = 15, stride = (width * 3 + 3) / 4 * 4;
    CString bytes(14 + 40 + static_cast<std::size_t>(stride * height), '\0');
    auto put = [&](std::size_t at, uint32_t value, int size) { std::memcpy(&bytes[at], &value, size); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, static_cast<uint32_t>(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bytes[54 + static_cast<std::size_t>(y * stride + x * 3)] = static_cast<char>(40 + 80 * (x / 16));
    return bytes;
}

TEST(OleInPlaceToolBars, ABarTravelsWithItsPicturesAndTipsAndIsBuiltInTheContainersFrame) {
    qrt::ui::InPlaceToolBar sent;
    sent.barId = 106;
    sent.title = "Rules";
    sent.shown = false;
    sent.picture = PictureStrip(2);
    sent.buttons = {{32772, "Create basic rule\nCreate Rule"}, {0, ""}, {32773, "Delete it\nDelete Rule"}};
    IpcFields fields{qrt::ui::inplace::kToolbar};
    qrt::ui::AppendToolBar(sent, fields);
    qrt::ui::InPlaceToolBar got;
    ASSERT_TRUE(qrt::ui::ToolBarFromFields(
        fields, 1, [](UINT id) { return id + 0x6F00 - 32772; }, got));
    EXPECT_EQ(got.barId, 106u);
    EXPECT_EQ(got.title, "Rules");
    EXPECT_FALSE(got.shown);
    ASSERT_EQ(got.buttons.size(), 3u);
    EXPECT_EQ((std::vector<UINT>{got.buttons[0].command, got.buttons[1].command, got.buttons[2].command}),
              (std::vector<UINT>{0x6F00, 0, 0x6F01}));

    auto* frame = new CFrameWnd; // a frame deletes itself when destroyed
    ASSERT_TRUE(frame->Create(nullptr, "Container", WS_OVERLAPPEDWINDOW, RECT{0, 0, 400, 300}));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS, 0xE8F0));
    ASSERT_TRUE(qrt::ui::LoadInPlaceToolBar(bar, got));
    const std::vector<qrt::ui::ToolButtonLook> look = qrt::ui::ToolBarLook(bar);
    ASSERT_EQ(look.size(), 2u);
    EXPECT_TRUE(look[0].picture && look[1].picture);
    EXPECT_EQ(look[0].toolTip, "Create Rule") << "the server's tip, not the container's string";
    EXPECT_EQ(look[1].toolTip, "Delete Rule");
    EXPECT_EQ(bar.GetItemID(2), 0x6F01u);

    // A picture that is no bitmap leaves the bar refused, not half built.
    got.picture = "BM not a bitmap";
    CToolBar broken;
    ASSERT_TRUE(broken.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE8F1));
    EXPECT_FALSE(qrt::ui::LoadInPlaceToolBar(broken, got));
    frame->DestroyWindow();
}

TEST(OleInPlaceToolBars, DamagedBarsAreRefused) {
    const std::vector<IpcFields> damaged = {
        {"toolbar", "106", "Rules", "1", "16", "15"},                    // no picture
        {"toolbar", "106", "Rules", "1", "16", "15", "BM", "32772"},     // a button without its prompt
        {"toolbar", "x", "Rules", "1", "16", "15", "BM"},                // a bar id that is no number
        {"toolbar", "106", "Rules", "2", "16", "15", "BM"},              // shown neither 1 nor 0
        {"toolbar", "106", "Rules", "1", "0", "15", "BM"},               // pictures of no width
        {"toolbar", "106", "Rules", "1", "16", "99999", "BM"},           // pictures taller than any bar
        {"toolbar", "106", "Rules", "1", "16", "15", "BM", "70000", ""}, // a command past 16 bits
    };
    for (const IpcFields& fields : damaged) {
        qrt::ui::InPlaceToolBar bar;
        EXPECT_FALSE(qrt::ui::ToolBarFromFields(
            fields, 1, [](UINT id) { return id; }, bar))
            << fields.size();
        EXPECT_TRUE(bar.buttons.empty());
    }
}

TEST(OleInPlaceChannel, MessagesCrossBothWaysAndTheOtherEndIsToldWhenOneGoes) {
    std::vector<IpcFields> atContainer, atServer;
    CString name;
    auto container =
        qrt::ui::InPlaceChannel::Listen(name, [&](const IpcFields& m) { atContainer.push_back(m); });
    ASSERT_NE(container, nullptr);
    EXPECT_FALSE(container->Send({"size", "1", "2"})) << "nobody is connected yet";
    auto server = qrt::ui::InPlaceChannel::Connect(name, [&](const IpcFields& m) { atServer.push_back(m); });
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->Send({"activate"}));
    ASSERT_TRUE(PumpUntil([&] { return atContainer.size() == 1; }));
    EXPECT_EQ(atContainer[0], (IpcFields{"activate"}));
    ASSERT_TRUE(container->Send({"command", "32772"}));
    ASSERT_TRUE(PumpUntil([&] { return atServer.size() == 1; }));
    EXPECT_EQ(atServer[0], (IpcFields{"command", "32772"}));

    server.reset();
    ASSERT_TRUE(PumpUntil([&] { return atContainer.size() == 2; }));
    EXPECT_TRUE(atContainer[1].empty()) << "the container hears that the server went";
    EXPECT_EQ(qrt::ui::InPlaceChannel::Connect("qrtole.no-such-container", [](const IpcFields&) {}), nullptr);
}

// The reader waits for the other end all along; a send from the program's thread still goes at once
// (it used to wait behind the reader's wait for as long as the other end kept quiet).
TEST(OleInPlaceChannel, ASendGoesAtOnceWhileTheOtherEndIsQuiet) {
    std::atomic<int> atServer{0};
    std::vector<IpcFields> atContainer;
    CString name;
    auto container =
        qrt::ui::InPlaceChannel::Listen(name, [&](const IpcFields& m) { atContainer.push_back(m); });
    ASSERT_NE(container, nullptr);
    auto server = qrt::ui::InPlaceChannel::Connect(name, [&](const IpcFields&) { ++atServer; });
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->Send({"activate"}));
    ASSERT_TRUE(PumpUntil([&] { return atContainer.size() == 1; })) << "the container has the connection";

    constexpr int kMessages = 20;
    std::promise<void> sent;
    std::future<void> done = sent.get_future();
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i)
            container->Send({"size", std::to_string(i), "0"});
        sent.set_value();
    });
    const bool inTime =
        done.wait_for(std::chrono::milliseconds(qrt::test::Scaled(5000))) == std::future_status::ready;
    EXPECT_TRUE(inTime) << "the sends waited behind the reader";
    if (!inTime)
        server.reset(); // the container's reader ends, and the sends waiting behind it go
    sender.join();
    if (inTime) {
        EXPECT_TRUE(PumpUntil([&] { return atServer == kMessages; }));
    }
}

// What Qt says while windows are made, for a test that looks for a complaint.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void KeepMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    g_messages.push_back(text);
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// A frame whose window lives inside another window, as one in place in another program's: what it owns (a
// box, a popup menu, a window of its own, a combo box's list) stays its own to the layer, yet is no Qt child
// of it, so Qt does not try to stand it over a window that is no top-level one (the desktop's manager would
// not know that owner either).
TEST(OleInPlaceWindows, WhatAFrameInsideAnotherWindowOwnsIsShownWithoutComplaint) {
    HWND frame = ::CreateWindowEx(0, "AfxWnd", "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                  nullptr, 0, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    QWidget* frameWidget = qrt::ui::WidgetOf(frame);
    frameWidget->winId();
    auto host = std::make_unique<QWindow>();
    host->create();
    frameWidget->windowHandle()->setParent(host.get());

    g_messages.clear();
    g_previousHandler = qInstallMessageHandler(&KeepMessage);
    qrt::ui::ExpectMessageBox(IDOK);
    ::MessageBox(frame, "Text", "Box", MB_OK);
    CMenu popup;
    popup.CreatePopupMenu();
    popup.AppendMenu(MF_STRING, 32771, "&Stamp");
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                         [](qrt::ui::ModalWindow& w) { w.Press(32771); });
    EXPECT_EQ(::TrackPopupMenu(popup.m_hMenu, TPM_RETURNCMD, 10, 10, 0, frame, nullptr), 32771);
    HWND owned = ::CreateWindowEx(0, "#32770", "Owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 50,
                                  frame, 0, nullptr, nullptr);
    HWND box = ::CreateWindowEx(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 120, 200,
                                frame, 1, nullptr, nullptr);
    ::SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("One"));
    auto* combo = qobject_cast<QComboBox*>(qrt::ui::WidgetOf(box));
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    combo->hidePopup();
    qInstallMessageHandler(g_previousHandler);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(::GetParent(owned), frame);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    const QStringList complaints = g_messages.filter(QStringLiteral("must be a top level window"));
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join('\n').toStdString();

    ::DestroyWindow(owned);
    frameWidget->windowHandle()->setParent(nullptr);
    ::DestroyWindow(frame);
    qrt::ui::ProcessPendingEvents();
}

} // namespace
