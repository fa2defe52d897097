// The VT100 plug-in's keyboard as archives: its default key map (the "Keymap" "IDR_DEFAULT" resource)
// and the hot spots of its keyboard picture (the "Hotspot" "IDR_HOTSPOT" resource).
#pragma once

#include <string>

const std::string& VT100DefaultKeyMap();
const std::string& VT100DefaultHotSpots();
