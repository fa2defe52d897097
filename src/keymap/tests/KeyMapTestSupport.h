// The key-map tests' helpers: key maps read from archive bytes written by hand, and the items a key
// combination hands out.
#pragma once

#include <memory>
#include <string>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyMapArchiveWriter.h"
#include "utils/tests/ArchiveBytes.h"

namespace qrt::test {

using qrt::keymap::ArchiveHotSpot;
using qrt::keymap::ArchiveItem;
using qrt::keymap::ArchiveRecord;

// Hot spots of combinations: the key by scan code (extended keys with 0x100, NumLock-on keypad keys
// with 0x10000) and the modifiers by their key codes.
inline ArchiveHotSpot Key(std::uint32_t fullCode, std::uint32_t keyCode = 0x41) {
    return {keyCode, fullCode};
}
inline const ArchiveHotSpot kShift{16, 42};
inline const ArchiveHotSpot kCtrl{17, 29};
inline const ArchiveHotSpot kAlt{18, 56};
inline const ArchiveHotSpot kAltGr{501, 0};
inline const ArchiveHotSpot kNumLock{144, 0x145};

inline ArchiveItem Item(const std::string& text, const std::string& sequence = "",
                        std::uint8_t type = CMapItem::typeTerminalKey) {
    return {text, type, sequence.empty() ? text : sequence};
}

// An embedded current-version archive of the records, bound to the UK PC layout.
inline std::string KeyMapBytes(const std::vector<ArchiveRecord>& records, const std::string& type = "",
                               const std::string& terminalLibrary = "") {
    qrt::keymap::KeyMapArchiveWriter writer;
    writer.KeyMap(type, terminalLibrary, "qrtkeyuk.dll", records);
    return writer.Bytes();
}

inline void ReadInto(CKeyMapInfo& map, const std::string& bytes) {
    EXPECT_TRUE(Load(bytes, [&](CArchive& ar) { map.Serialize(ar); }));
}

inline std::unique_ptr<CKeyMapInfo> MapOf(const std::vector<ArchiveRecord>& records) {
    auto map = std::make_unique<CKeyMapInfo>();
    ReadInto(*map, KeyMapBytes(records));
    return map;
}

// The texts of the items a combination hands out, joined by "+", then "|" and the final `more`.
inline std::string Items(CKeyMapInfo& map, UINT code, int shift, int ctrl, int alt, int altGr, int numLock) {
    std::string texts;
    int more = -1;
    for (int guard = 0; guard < 10; ++guard) {
        CMapItem* item = map.LookUpKey(code, shift, ctrl, alt, altGr, numLock, &more);
        if (!item)
            break;
        texts += (texts.empty() ? "" : "+") + item->GetText();
    }
    return texts + "|" + std::to_string(more);
}

// The bytes a combination sends: its items' real sequences, in order.
inline std::string Sends(CKeyMapInfo& map, UINT code, int shift = 0, int ctrl = 0, int alt = 0,
                         int numLock = 1) {
    std::string bytes;
    int more = 0;
    while (CMapItem* item = map.LookUpKey(code, shift, ctrl, alt, 0, numLock, &more))
        bytes += item->GetRealSequence();
    return more ? "(not mapped)" : bytes;
}

} // namespace qrt::test
