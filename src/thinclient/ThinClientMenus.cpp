// Popup and toolbar packets.
#include "thinclient/ThinClientMenus.h"

#include <algorithm>
#include <cctype>

#include "platform/Variant.h"
#include "thinclient/ThinClientProtocol.h"

namespace {

// The built-in entries the client knows, by command id: how each is written.
struct BuiltInEntry {
    WORD commandId;
    BYTE bytes[2];
    BYTE count;
};
// Each row gives a command id, the bytes written for it and how many of them are used. Id 0 writes
// the single byte 0x10 and is never added to `offered`.
constexpr BuiltInEntry kBuiltInEntries[] = {
    {0, {0x10, 0}, 1},  {32795, {2, 2}, 2}, {32796, {4, 6}, 2}, {32797, {4, 7}, 2},
    {32798, {4, 8}, 2}, {32799, {2, 4}, 2}, {32800, {4, 9}, 2}, {35053, {2, 3}, 2},
    {35083, {1, 5}, 2}, {57634, {2, 0}, 2}, {57637, {2, 1}, 2},
};
// FindBuiltIn's lower_bound needs the rows ordered by id, and this check enforces that at build
// time.
static_assert(std::is_sorted(std::begin(kBuiltInEntries), std::end(kBuiltInEntries),
                             [](const BuiltInEntry& a, const BuiltInEntry& b) {
                                 return a.commandId < b.commandId;
                             }));

const BuiltInEntry* FindBuiltIn(UINT id) {
    const auto* found = std::lower_bound(std::begin(kBuiltInEntries), std::end(kBuiltInEntries), id,
                                         [](const BuiltInEntry& e, UINT key) { return e.commandId < key; });
    // An id that is not in the table gives nullptr, so that static entry adds nothing to the
    // popup.
    return found != std::end(kBuiltInEntries) && found->commandId == id ? found : nullptr;
}

// Units go low byte first, with no length and no terminator; the callers write those themselves.
void AppendUtf16(std::vector<BYTE>& out, const std::u16string& text) {
    for (char16_t unit : text) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
}

bool HasParameterMarker(const CceBase& entry) {
    const auto* action = dynamic_cast<const CceActionAs*>(&entry);
    if (!action)
        return false;
    std::string url = action->GetURL();
    // Searching an upper-cased copy finds the marker in any case, such as "<p1>". Only action
    // entries can carry it.
    std::transform(url.begin(), url.end(), url.begin(), [](unsigned char c) { return std::toupper(c); });
    return url.find("<P1>") != std::string::npos;
}

// Toolbar titles are built in a work area of about 300 bytes on the client: longer ones are cut.
constexpr size_t kMaxToolbarTitleUnits = 148;
// A popup title's length travels in one byte.
constexpr size_t kMaxPopupTitleUnits = 255;

} // namespace

std::vector<BYTE> PopupPacket(const CMenuCustomData& popup, bool defaultMenu, std::set<WORD>& offered) {
    // The second byte is 0 for the default menu and 1 otherwise.
    std::vector<BYTE> out{TC_POPUP, static_cast<BYTE>(defaultMenu ? 0 : 1)};
    for (const auto& entry : popup.GetStaticEntries()) {
        const auto* command = dynamic_cast<const CceStaticMenu*>(entry.get());
        if (!command || !command->IsDisplayed())
            continue;
        if (const BuiltInEntry* known = FindBuiltIn(command->GetResourceID())) {
            out.insert(out.end(), known->bytes, known->bytes + known->count);
            if (known->commandId != 0)
                offered.insert(known->commandId);
        }
    }
    // 0x80 closes the built-in section; another 0x80 closes the user entries.
    out.push_back(0x80);
    const auto& entries = popup.GetUserEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const CceBase& entry = *entries[i];
        const bool shown = entry.IsDisplayed();
        // A special-title entry is a single flag byte with no title, and it is never offered.
        if (entry.GetSpecialTitle()) {
            out.push_back(shown ? 0x30 : 0x10);
            continue;
        }
        // A hidden entry gets 0x02, a shown one 0x22, and a shown one whose URL holds the
        // parameter marker 0x2A.
        out.push_back(!shown ? 0x02 : HasParameterMarker(entry) ? 0x2A : 0x22);
        std::u16string title = Utf8ToUtf16(entry.GetTitle());
        // The title length is counted in UTF-16 units and capped at 255 to fit one byte. For
        // example, "Print" writes 05 and then 10 bytes.
        title.resize(std::min(title.size(), kMaxPopupTitleUnits));
        out.push_back(static_cast<BYTE>(title.size()));
        AppendUtf16(out, title);
        // The index counts every user entry, hidden and special ones included, so the id the
        // client returns maps straight to the list position: the fourth entry is 33003.
        if (shown && i <= 0x7FFF)
            offered.insert(static_cast<WORD>(kCustomCommandBase + i));
    }
    out.push_back(0x80);
    return out;
}

std::vector<BYTE> ToolbarPacket(const CMenuCustomData& toolbar, std::set<WORD>& offered) {
    const auto& entries = toolbar.GetUserEntries();
    // The entry count is capped to fit 16 bits and written low byte first, unlike the big-endian
    // server packets.
    const size_t count = std::min<size_t>(entries.size(), 0xFFFF);
    std::vector<BYTE> out{TC_TOOLBAR, static_cast<BYTE>(count & 0xFF), static_cast<BYTE>(count >> 8)};
    for (size_t i = 0; i < count; ++i) {
        const CceBase& entry = *entries[i];
        // A separator is just two zero bytes, with no id or title.
        if (dynamic_cast<const CceMenuSeparator*>(&entry)) {
            out.insert(out.end(), {0, 0});
            continue;
        }
        // An entry's id is the toolbar's base plus its position, unless it is a static command,
        // which uses its resource id.
        WORD id = static_cast<WORD>(toolbar.GetBaseCommandID() + static_cast<int>(i));
        if (const auto* command = dynamic_cast<const CceStaticMenu*>(&entry))
            id = static_cast<WORD>(command->GetResourceID());
        if (id != 0)
            offered.insert(id);
        // An id of 0 goes on the wire as 0xFFFF and is not offered.
        const WORD wireId = id == 0 ? 0xFFFF : id;
        out.push_back(static_cast<BYTE>(wireId & 0xFF));
        out.push_back(static_cast<BYTE>(wireId >> 8));
        std::u16string title = Utf8ToUtf16(entry.GetTitle());
        title.resize(std::min(title.size(), kMaxToolbarTitleUnits));
        // The title length is in bytes and low byte first. For example, "Save" gives 08 00, then
        // eight bytes, then a NUL pair.
        const size_t bytes = title.size() * 2;
        out.push_back(static_cast<BYTE>(bytes & 0xFF));
        out.push_back(static_cast<BYTE>(bytes >> 8));
        AppendUtf16(out, title);
        out.insert(out.end(), {0, 0});
    }
    return out;
}
