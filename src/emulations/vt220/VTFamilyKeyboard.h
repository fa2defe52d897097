// The keyboard of the VT220, VT320 and VT420 plug-ins: the names of the LK201 keys (id = key index),
// their default host sequences by modifier block and the default key map on a PC keyboard, with the
// picture and hot spots the keyboard mapping program shows. Each plug-in registers these as its own
// resources, naming itself as terminal keyboard library.
#pragma once

#include <vector>

#include "platform/Resources.h"

// The string table; withAltBlock adds the Alt (4000) block of the VT420.
const std::vector<ResourceString>& VTFamilyKeyStrings(bool withAltBlock);
// "Keymap" "IDR_DEFAULT", "Hotspot" "IDR_HOTSPOT" and the pictures.
std::vector<ResourceEntry> VTFamilyKeyboardResources(const char* keyboardType, const char* library);
