// What the terminal keyboard layouts on a PC keyboard share: their strings read back with their length,
// the PC keypad's keys read as the terminal keys of the same place, which keys the keypad has, and the
// marking of a key-map item of a host-programmed function key (the Wyse layout and the Wyse 60 plug-in,
// which is its own layout). Header-only, as the layouts link no common library.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/Resources.h"
#include "utils/CMapItem.h"

namespace qrt::keymap {

// A string of the layout's table, at most 49 characters (NUL bytes kept); empty for an id of 0 or less.
inline CString LayoutText(HMODULE module, int id) {
    char buffer[50] = {};
    const int length = id > 0 ? LoadString(module, static_cast<UINT>(id), buffer, sizeof buffer) : 0;
    return CString(buffer, static_cast<std::size_t>(length));
}

// The key a table of {from, to} pairs gives keyId, or keyId itself.
template <std::size_t N> int MappedKeyId(int keyId, const std::pair<int, int> (&pairs)[N]) {
    for (const auto& [from, to] : pairs)
        if (keyId == from)
            return to;
    return keyId;
}

// A sequence of the layout's table with a whole-text token replaced: "<VT>", "<FF>", "<BS>" and "<DEL>" by
// their byte, "<BLANK>" by nothing (the key sends nothing, as the key map's defaults read it).
inline CString LayoutSequenceToken(const CString& sequence) {
    static constexpr std::pair<const char*, const char*> kTokens[] = {
        {"<VT>", "\x0B"}, {"<FF>", "\x0C"}, {"<BS>", "\x08"}, {"<DEL>", "\x7F"}, {"<BLANK>", ""}};
    for (const auto& [token, bytes] : kTokens)
        if (sequence == token)
            return bytes;
    return sequence;
}

// Whether a PC scan code is one of the keypad's digit and point keys (71 to 83 but for - and +).
inline int IsPCKeypadScanCode(int keyId) {
    return keyId >= 71 && keyId <= 83 && keyId != 74 && keyId != 78 ? 1 : 0;
}

// ConfigureMapItem for keys the host programs: a function key's item is marked as such and bypasses local
// handling. 1 when the item was marked.
inline int MarkHostProgrammedFunctionKey(CMapItem* item) {
    if (item == nullptr || !item->IsTitleFunctionKey())
        return 0;
    item->SetPropertyFunctionKey(TRUE);
    item->SetPropertyLocalBypass(TRUE);
    return 1;
}

} // namespace qrt::keymap
