// The VT100 plug-in's keyboard as resources: its default key map ("Keymap" "IDR_DEFAULT"), the hot spots
// of its keyboard picture ("Hotspot" "IDR_HOTSPOT") and the pictures, built from tables at load.
#pragma once

#include <vector>

#include "platform/Resources.h"

std::vector<ResourceEntry> VT100KeyboardResources();
