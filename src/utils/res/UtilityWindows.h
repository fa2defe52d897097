// Templates, menus and pictures of the utility library's own windows (entry and key-sequence dialogs,
// About box, splash window, hints, file components, user preferences), listed in the resource table.
#pragma once

#include <array>

#include "platform/ui/CMenu.h"
#include "platform/ui/DialogTemplate.h"

extern const DialogTemplate kActionAsDialog;    // 166
extern const DialogTemplate kPlayScriptDialog;  // 22121
extern const DialogTemplate kKeySequenceDialog; // 22111
extern const DialogTemplate kKeyTerminalDialog; // 22120
extern const DialogTemplate kHintDialog;        // 22330
extern const DialogTemplate kAboutDialog;       // 20111
extern const DialogTemplate kSplashDialog;      // 20112
extern const DialogTemplate kOtherCopyrights;   // 20127
extern const DialogTemplate kFileComponents;    // 22122
extern const DialogTemplate kAudioPage;         // 106
extern const DialogTemplate kAdvancedPrefsPage; // 22423
extern const MenuTemplate kActionMenu;          // 20137
// Packed 24-bit bitmaps, made at compile time so that the resource table may point at them.
inline constexpr std::size_t kAboutPictureSize = 40 + 64 * 64 * 3;
inline constexpr std::size_t kComponentImagesSize = 40 + 48 * 3 * 16;
extern const std::array<BYTE, kAboutPictureSize> kAboutPictureData;   // bitmaps 20137 and 20138
extern const std::array<BYTE, kComponentImagesSize> kComponentImages; // bitmap 22123
