// The popup menus and toolbars the session sends to the thin client: their wire form, and the command
// ids the client may then choose. The terminal hands a menu or toolbar record to SendPopup or
// SendToolbar as an object answering IMenuCustomDataSource.
#pragma once

#include <set>
#include <vector>

#include "platform/Com.h"
#include "utils/CMenuCustomData.h"
#include "utils/IMenuCustomDataSource.h"

// Custom entries are chosen by the client as 33000 + their index.
inline constexpr WORD kCustomCommandBase = 33000;

// The popup packet (0x86 and its items); adds the ids of the entries it shows to `offered`.
std::vector<BYTE> PopupPacket(const CMenuCustomData& popup, bool defaultMenu, std::set<WORD>& offered);
// The toolbar packet (0x8E and its items); adds the entries' ids to `offered`.
std::vector<BYTE> ToolbarPacket(const CMenuCustomData& toolbar, std::set<WORD>& offered);
