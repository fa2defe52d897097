// The keyboard description of a console-style emulation plug-in built from one table of its terminal
// keys: the key names and default sequences as string resources (id = key index, and modifier block +
// key index), the default key map ("Keymap" "IDR_DEFAULT"), the hot spots ("Hotspot" "IDR_HOTSPOT") and
// the keyboard pictures. Header-only, so that
// plug-ins that do not link each other can share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "emulations/common/EmulationExports.h"
#include "keymap/DefaultKeyMapTable.h"
#include "keymap/KeyboardPictures.h"
#include "keymap/TerminalKeyboardResources.h"
#include "platform/Resources.h"

namespace qrt::emulations {

// One terminal key and the PC key that stands for it.
struct ConsoleKey {
    int index;        // the key index: string id of its name, base of its sequence ids
    const char* name; // the key's resource text: label, or label "\n" long name "\n" ["picture"]
    const char* item; // the long name that key-map items carry (Shift- and the like added per block)
    std::uint32_t scanCode;
    std::uint32_t virtualKey;
    // Raw bytes by modifier block (1000 plain, 2000 Shift, 3000 Ctrl, 4000 Alt, 5000 Ctrl+Shift, 6000
    // Alt+Shift, 7000 Ctrl+Alt, 8000 Ctrl+Alt+Shift); null or "None" where the key sends nothing. The
    // tokens "<DEL>", "<BS>", "<FF>", "<VT>" and "<BLANK>" stand for their bytes.
    const char* sequences[8];
    bool keypad = false; // mapped both with NumLock on and with NumLock off
};

class ConsoleKeyboard {
public:
    // keypadArrows adds the key tops of a keypad's own arrow keys.
    ConsoleKeyboard(const ConsoleKey* keys, std::size_t count, const char* keyboardType, const char* library,
                    unsigned pictureExtras, bool keypadArrows = false) {
        for (std::size_t i = 0; i < count; ++i) {
            const ConsoleKey& key = keys[i];
            Add(static_cast<UINT>(key.index), key.name);
            for (int block = 0; block < 8; ++block) {
                const char* sequence = key.sequences[block];
                Add(static_cast<UINT>((block + 1) * 1000 + key.index),
                    sequence != nullptr ? sequence : "None");
            }
        }
        std::sort(m_texts.begin(), m_texts.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& text : m_texts)
            m_strings.push_back({text.first, text.second.c_str()});

        std::vector<qrt::keymap::DefaultKey> rows;
        std::vector<std::string>& names = m_itemNames;
        std::vector<std::string>& readable = m_readable;
        // Plain, Shift, Ctrl and Alt rows; the keys' readable sequences as the key map stores them.
        static constexpr struct {
            int block;
            unsigned modifiers;
            const char* prefix;
        } kBlocks[] = {{0, 0, ""},
                       {1, qrt::keymap::kWithShift, "Shift-"},
                       {2, qrt::keymap::kWithCtrl, "Ctrl-"},
                       {3, qrt::keymap::kWithAlt, "Alt-"}};
        names.reserve(count * 4);
        readable.reserve(count * 4);
        for (std::size_t i = 0; i < count; ++i) {
            const ConsoleKey& key = keys[i];
            if (key.virtualKey == 0)
                continue;
            for (const auto& block : kBlocks) {
                const char* sequence = key.sequences[block.block];
                if (sequence == nullptr || std::string(sequence) == "None")
                    continue;
                names.push_back(std::string(block.prefix) + key.item);
                readable.push_back(Readable(sequence));
                rows.push_back({key.scanCode, key.virtualKey, block.modifiers, names.back().c_str(),
                                readable.back().c_str(), key.keypad});
            }
            const int place = static_cast<int>(m_hotSpots.size());
            m_hotSpots.push_back(
                qrt::keymap::GridHotSpot(static_cast<std::uint32_t>(key.index), place % 16, place / 16));
        }
        m_keyMap =
            qrt::keymap::BuildDefaultKeyMap(keyboardType, library, "qrtkeyuk.dll", rows.data(), rows.size());
        m_hotSpotArchive = qrt::keymap::HotSpotArchive(m_hotSpots);
        m_entries = qrt::keymap::KeyboardPictureEntries(m_hotSpots, "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK",
                                                        pictureExtras);
        AddConsolePictures(keypadArrows);
        m_entries.push_back({"Keymap", "IDR_DEFAULT", m_keyMap.data(), m_keyMap.size()});
        m_entries.push_back({"Hotspot", "IDR_HOTSPOT", m_hotSpotArchive.data(), m_hotSpotArchive.size()});
    }
    ConsoleKeyboard(const ConsoleKeyboard&) = delete;
    ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

    // The module resources; valid as long as this object.
    ModuleResources Resources() const {
        return {m_strings.data(), m_strings.size(), m_entries.data(), m_entries.size()};
    }

    // A raw sequence in the key map's readable notation.
    static std::string Readable(const std::string& raw) {
        if (raw == "<DEL>")
            return "\\0177";
        if (raw == "<BS>")
            return "\\b";
        if (raw == "<FF>")
            return "\\014";
        if (raw == "<VT>")
            return "\\013";
        if (raw == "<BLANK>")
            return "\\0";
        std::string text;
        for (unsigned char c : raw) {
            if (c == 0x1B)
                text += "\\E";
            else if (c == '\r')
                text += "\\r";
            else if (c == '\n')
                text += "\\n";
            else if (c == '\t')
                text += "\\t";
            else if (c == '\\' || c == '^')
                text += std::string("\\") + static_cast<char>(c);
            else if (c < 0x20 || c >= 0x7F) {
                char octal[7];
                std::snprintf(octal, sizeof octal, "\\0%03o", c);
                text += octal;
            } else
                text += static_cast<char>(c);
        }
        return text;
    }

private:
    void Add(UINT id, const char* text) { m_texts.emplace_back(id, text); }

    // The console keyboards show a Backspace key that the host cannot program, greyed; a keypad with
    // arrows has key tops of its own for them.
    void AddConsolePictures(bool keypadArrows) {
        using qrt::keymap::Rgb;
        const auto backspace = [](int x, int y) {
            const int dy = y < 7 ? 7 - y : y - 7;
            return (x >= 1 && x <= 5 && dy <= x - 1) || (x > 5 && x <= 14 && dy <= 1);
        };
        m_pictures.push_back(qrt::keymap::PackedDib(16, 15, [&](int x, int y) {
            return backspace(x, y) ? Rgb{150, 150, 150} : Rgb{225, 225, 225};
        }));
        m_entries.push_back(
            {RT_BITMAP, "IDB_BACKSPACE_DISABLED", m_pictures.back().data(), m_pictures.back().size()});
        if (!keypadArrows)
            return;
        const qrt::keymap::KeyPictures& tops = qrt::keymap::StandardKeyPictures();
        m_entries.push_back({RT_BITMAP, "IDB_KPUP", tops.up.data(), tops.up.size()});
        m_entries.push_back({RT_BITMAP, "IDB_KPDOWN", tops.down.data(), tops.down.size()});
        m_entries.push_back({RT_BITMAP, "IDB_KPLEFT", tops.left.data(), tops.left.size()});
        m_entries.push_back({RT_BITMAP, "IDB_KPRIGHT", tops.right.data(), tops.right.size()});
    }

    std::vector<std::pair<UINT, std::string>> m_texts;
    std::vector<ResourceString> m_strings;
    std::vector<std::string> m_itemNames;
    std::vector<std::string> m_readable;
    std::vector<qrt::keymap::ArchiveHotSpot> m_hotSpots;
    std::string m_keyMap;
    std::string m_hotSpotArchive;
    std::vector<ResourceEntry> m_entries;
    std::deque<std::vector<std::uint8_t>> m_pictures; // stays in place as entries point into it
};

} // namespace qrt::emulations
