// Popup and toolbar packets, and the commands they offer the client.
#include <gtest/gtest.h>

#include "thinclient/ThinClientMenus.h"
#include "thinclient/ThinClientProtocol.h"

namespace {

// Appends a new entry of type T to the list, which owns it through a unique_ptr, and returns a
// reference to it. The reference stays valid after the move, so callers can chain type-specific
// setters.
template <class T> T& Add(CMenuCustomData::EntryList& list, const char* title, bool shown = true) {
    auto entry = std::make_unique<T>();
    entry->SetTitle(title);
    entry->SetShowStatus(shown);
    T& result = *entry;
    list.push_back(std::move(entry));
    return result;
}

TEST(ThinClientMenus, PopupCarriesTheShownEntriesAndOffersTheirCommands) {
    CMenuCustomData popup;
    // Both lists are cleared first, so the packet holds only the entries added here.
    popup.GetStaticEntries().clear();
    popup.GetUserEntries().clear();
    Add<CceStaticMenu>(popup.GetStaticEntries(), "Copy").SetResourceID(57634);
    Add<CceStaticMenu>(popup.GetStaticEntries(), "").SetResourceID(0);
    Add<CceStaticMenu>(popup.GetStaticEntries(), "Unknown").SetResourceID(12345);
    Add<CceStaticMenu>(popup.GetStaticEntries(), "Hidden", false).SetResourceID(32796);
    Add<CceActionAs>(popup.GetUserEntries(), "Go").SetURL("http://host/?q=<p1>");
    Add<CceActionAs>(popup.GetUserEntries(), "Special").SetSpecialTitle(TRUE);
    Add<CcePlayScript>(popup.GetUserEntries(), "S", false);
    std::set<WORD> offered;
    // The packet carries only the shown entries. The offered set ends up with exactly two
    // commands: the shown built-in ID 57634 and 33000 for the user entry. The blank, unknown-ID
    // and hidden entries give none.
    EXPECT_EQ(PopupPacket(popup, false, offered),
              (std::vector<BYTE>{TC_POPUP, 1, 2, 0, 0x10, 0x80, 0x2A, 2, 'G', 0, 'o', 0, 0x30, 0x02, 1, 'S',
                                 0, 0x80}));
    EXPECT_EQ(offered, (std::set<WORD>{57634, 33000}));
}

TEST(ThinClientMenus, ToolbarEntriesWithLongTitlesCut) {
    CMenuCustomData toolbar;
    toolbar.GetUserEntries().clear();
    toolbar.SetBaseCommandID(34000);
    Add<CceActionAs>(toolbar.GetUserEntries(), "A");
    Add<CceMenuSeparator>(toolbar.GetUserEntries(), "");
    Add<CceActionAs>(toolbar.GetUserEntries(), std::string(400, 'x').c_str());
    std::set<WORD> offered;
    const std::vector<BYTE> packet = ToolbarPacket(toolbar, offered);
    // Read low byte first, 0xD0,0x84 is 34000 and 0xD2,0x84 is 34002. The pairs 2,0 and 0x28,1 are
    // the byte lengths 2 and 296 of the titles that follow them.
    const std::vector<BYTE> head{TC_TOOLBAR, 3, 0, 0xD0, 0x84, 2, 0, 'A', 0, 0, 0, 0, 0, 0xD2, 0x84, 0x28, 1};
    ASSERT_GT(packet.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(packet.begin(), packet.begin() + static_cast<long>(head.size())), head);
    // The 400-character title is cut to 296 bytes (148 UTF-16 units), and two more bytes follow
    // it.
    EXPECT_EQ(packet.size(), head.size() + 296 + 2);
    // The separator uses up 34001 without being offered, so the second action is numbered 34002.
    EXPECT_EQ(offered, (std::set<WORD>{34000, 34002}));
}

} // namespace
