// Default key maps as tables: one row per PC key combination that a terminal keyboard maps, turned into
// the key-map archive that a plug-in carries as its "Keymap" "IDR_DEFAULT" resource.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keymap/KeyMapArchiveWriter.h"

namespace qrt::keymap {

// Modifiers of a row.
enum : unsigned { kWithShift = 1, kWithCtrl = 2, kWithAlt = 4 };

struct DefaultKey {
    std::uint32_t scanCode;   // the PC scan code, 0x100 added for an extended key
    std::uint32_t virtualKey; // the key's virtual-key code, the hot spot's key code
    unsigned modifiers;
    const char* item;     // the terminal key's name, as the terminal layout's long name gives it
    const char* sequence; // what the key sends until the host programs it, readable notation
    bool keypad = false;  // a keypad key: mapped both with NumLock on and with NumLock off
};

inline constexpr std::uint32_t kNumLockStateBit = 0x10000;

inline std::string BuildDefaultKeyMap(const char* keyboardType, const char* terminalLibrary,
                                      const char* pcLibrary, const DefaultKey* keys, std::size_t count) {
    // Key codes and scan codes of the modifier hot spots.
    static constexpr struct {
        unsigned modifier;
        std::uint32_t keyCode, scanCode;
    } kModifierKeys[] = {{kWithShift, 16, 42}, {kWithCtrl, 17, 29}, {kWithAlt, 18, 56}};
    std::vector<ArchiveRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
        const DefaultKey& key = keys[i];
        for (int variant = 0; variant < (key.keypad ? 2 : 1); ++variant) {
            ArchiveRecord record;
            record.hotSpots.push_back({key.virtualKey, key.scanCode | (variant ? kNumLockStateBit : 0)});
            for (const auto& modifier : kModifierKeys)
                if (key.modifiers & modifier.modifier)
                    record.hotSpots.push_back({modifier.keyCode, modifier.scanCode});
            record.items.push_back({key.item, 1, key.sequence});
            records.push_back(std::move(record));
        }
    }
    KeyMapArchiveWriter writer;
    writer.KeyMap(keyboardType, terminalLibrary, pcLibrary, records);
    return writer.Bytes();
}

} // namespace qrt::keymap
