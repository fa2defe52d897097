// Templates, menus and pictures of the utility library's own windows (entry and key-sequence dialogs,
// About box, splash window, hints, file components, user preferences), listed in the resource table.
#pragma once

#include <vector>

#include "platform/ui/CMenu.h"
#include "platform/ui/DialogTemplate.h"

extern const DialogTemplate kActionAsDialog;      // 166
extern const DialogTemplate kPlayScriptDialog;    // 22121
extern const DialogTemplate kKeySequenceDialog;   // 22111
extern const DialogTemplate kKeyTerminalDialog;   // 22120
extern const DialogTemplate kHintDialog;          // 22330
extern const DialogTemplate kAboutDialog;         // 20111
extern const DialogTemplate kSplashDialog;        // 20112
extern const DialogTemplate kOtherCopyrights;     // 20127
extern const DialogTemplate kFileComponents;      // 22122
extern const DialogTemplate kAudioPage;           // 106
extern const DialogTemplate kAdvancedPrefsPage;   // 22423
extern const MenuTemplate kActionMenu;            // 20137
extern const std::vector<BYTE> kAboutPictureData; // bitmap 20137
extern const std::vector<BYTE> kComponentImages;  // bitmap 22123
