// The keyboard resources that terminal keyboards carry, whether in a layout plug-in or an emulation
// plug-in: hot spots laid out on a grid of key caps, the hot-spot archive, and the entries of the
// pictures, the default key map and the hot spots. Header-only, like the pictures it builds on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "keymap/KeyMapArchiveWriter.h"
#include "keymap/KeyboardPictures.h"
#include "platform/Resources.h"

namespace qrt::keymap {

// A terminal key's name and default sequences: plain, and with Shift where they differ (null: as plain).
struct TerminalKeyText {
    int index; // string id of the name, added to each block for the sequences
    const char* name;
    const char* plain;
    const char* shifted;
};

// The string table of the keys: each key's name, and its sequence in each of the given modifier blocks
// (the Shift ones, 2000, 5000, 6000 and 8000, take the shifted sequence), in id order.
inline std::vector<ResourceString> KeyBlockStrings(const TerminalKeyText* keys, std::size_t count,
                                                   std::initializer_list<UINT> blocks) {
    std::map<UINT, const char*> strings;
    for (std::size_t i = 0; i < count; ++i) {
        const TerminalKeyText& key = keys[i];
        const UINT index = static_cast<UINT>(key.index);
        strings[index] = key.name;
        for (const UINT block : blocks) {
            const bool shift = block == 2000 || block == 5000 || block == 6000 || block == 8000;
            strings[block + index] = shift && key.shifted != nullptr ? key.shifted : key.plain;
        }
    }
    std::vector<ResourceString> table;
    for (const auto& [id, text] : strings)
        table.push_back({id, text});
    return table;
}

// The cap of one key on the picture's grid: 34 by 36 pixels in cells of 36 by 38 from (4, 4).
inline ArchiveHotSpot GridHotSpot(std::uint32_t key, int column, int row) {
    const int left = 4 + column * 36, top = 4 + row * 38;
    return {key, 0, left, top, left + 34, top + 36};
}

// Hot spots from the picture's rows of key indices; 0 is a gap of one key.
template <std::size_t Columns>
std::vector<ArchiveHotSpot> GridHotSpots(const int (*rows)[Columns], std::size_t rowCount) {
    std::vector<ArchiveHotSpot> hotSpots;
    for (std::size_t row = 0; row < rowCount; ++row)
        for (std::size_t column = 0; column < Columns; ++column)
            if (const int key = rows[row][column])
                hotSpots.push_back(GridHotSpot(static_cast<std::uint32_t>(key), static_cast<int>(column),
                                               static_cast<int>(row)));
    return hotSpots;
}

// One key of a keyboard picture's row: its key id (0: a gap) and its width in quarters of a key.
struct PictureKey {
    int id;
    int quarters;
};

// Hot spots from a picture drawn row by row like a PC keyboard (keys of 36 pixels, rows of 38); a row
// ends at its first entry of width 0. Terminal layouts carry no scan codes in the flags.
template <std::size_t Rows, std::size_t Columns>
std::vector<ArchiveHotSpot> PictureRowHotSpots(const PictureKey (&rows)[Rows][Columns]) {
    constexpr int kQuarterPixels = 9;
    constexpr int kRowPixels = 38;
    std::vector<ArchiveHotSpot> hotSpots;
    int top = 4;
    for (const auto& row : rows) {
        int left = 4;
        for (const PictureKey& key : row) {
            if (key.quarters == 0)
                break;
            const int width = key.quarters * kQuarterPixels;
            if (key.id != 0)
                hotSpots.push_back(
                    {static_cast<std::uint32_t>(key.id), 0, left, top, left + width - 2, top + kRowPixels - 2});
            left += width;
        }
        top += kRowPixels;
    }
    return hotSpots;
}

// One hot spot per named key of a string table (the ids below 1000, which come first), perRow a row.
inline std::vector<ArchiveHotSpot> NamedKeyHotSpots(const ResourceString* strings, std::size_t count,
                                                    int perRow) {
    std::vector<ArchiveHotSpot> hotSpots;
    for (std::size_t i = 0; i < count && strings[i].id < 1000; ++i) {
        const int place = static_cast<int>(hotSpots.size());
        hotSpots.push_back(GridHotSpot(strings[i].id, place % perRow, place / perRow));
    }
    return hotSpots;
}

// The hot-spot archive of a picture without lights.
inline std::string HotSpotArchive(const std::vector<ArchiveHotSpot>& hotSpots) {
    const std::int32_t lights[12] = {};
    KeyMapArchiveWriter writer;
    writer.HotSpotList(hotSpots, lights);
    return writer.Bytes();
}

// The pictures with the key tops in extras, then "Keymap" "IDR_DEFAULT" and "Hotspot" "IDR_HOTSPOT".
// The entries point into keyMap and hotSpotArchive, which must outlive them.
inline std::vector<ResourceEntry> TerminalKeyboardEntries(const std::vector<ArchiveHotSpot>& hotSpots,
                                                          unsigned extras, const std::string& keyMap,
                                                          const std::string& hotSpotArchive) {
    std::vector<ResourceEntry> entries =
        KeyboardPictureEntries(hotSpots, "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK", extras);
    entries.push_back({"Keymap", "IDR_DEFAULT", keyMap.data(), keyMap.size()});
    entries.push_back({"Hotspot", "IDR_HOTSPOT", hotSpotArchive.data(), hotSpotArchive.size()});
    return entries;
}

} // namespace qrt::keymap
