// The VT100 plug-in's default key map, the bytes of its "Keymap" "IDR_DEFAULT" resource.
#pragma once

#include <string>

const std::string& VT100DefaultKeyMap();
