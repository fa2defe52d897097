// The conversation between a container and a server editing in place: menus travel as template lines and
// come back as the same menu with the container's ids, damaged lines are refused, and messages cross a
// channel both ways until one end goes, which the other is told.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/ui/CMenu.h"
#include "platform/ui/OleInPlace.h"

namespace {

using qrt::IpcFields;
using qrt::ui::MenuLine;

bool PumpUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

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

} // namespace
