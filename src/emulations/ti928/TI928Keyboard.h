// The TI928 plug-in's keyboard description: key names, default sequences and the default key map.
#pragma once

#include <vector>

#include "platform/Resources.h"

const std::vector<ResourceString>& TI928KeyStrings();
std::vector<ResourceEntry> TI928KeyboardResources();
