// Templates, menus and pictures of the utility library's own windows (see UtilityWindows.h).
#include "utils/res/UtilityWindows.h"

#include <cstring>
#include <iterator>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"

namespace {

// ---------------------------------------------------------------- menu and toolbar entries

const DialogItem kActionAsItems[] = {
    {DialogControl::Static, 20167, "&Title:"},
    {DialogControl::Edit, 20168, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, 20164, "&Action:"},
    {DialogControl::Edit, 20165, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 20166, ">"},
    {.kind = DialogControl::PushButton,
     .id = IDOK,
     .text = "OK",
     .style = BS_DEFPUSHBUTTON,
     .place = DialogPlace::Command},
    {.kind = DialogControl::PushButton, .id = IDCANCEL, .text = "Cancel", .place = DialogPlace::Command},
};

// Play Script reuses the Title label and edit ids 20167 and 20168 from Action As. It also lays out
// OK and Cancel with DialogPlace::Command. The sunken status static uses SS_NOPREFIX, so the '*'
// and any '&' in a later title show literally rather than as a mnemonic.
const DialogItem kPlayScriptItems[] = {
    {DialogControl::Static, 20167, "&Title:"},
    {DialogControl::Edit, 20168, nullptr, ES_AUTOHSCROLL},
    {.kind = DialogControl::Static,
     .id = 22126,
     .text = "Untitled *",
     .style = SS_SUNKEN | SS_NOPREFIX,
     .place = DialogPlace::Row},
    {DialogControl::PushButton, 22125, "&Browse..."},
    {.kind = DialogControl::PushButton,
     .id = IDOK,
     .text = "OK",
     .style = BS_DEFPUSHBUTTON,
     .place = DialogPlace::Command},
    {.kind = DialogControl::PushButton, .id = IDCANCEL, .text = "Cancel", .place = DialogPlace::Command},
};

// The title row is shown only by the Send Sequence dialog, which edits an entry's title too.
const DialogItem kKeySequenceItems[] = {
    {DialogControl::Static, 22309, "Tit&le:", 0, 0, 0, 0, 0, true},
    {DialogControl::Edit, 22320, nullptr, ES_AUTOHSCROLL, 0, 0, 0, 0, true},
    {DialogControl::Static, 22122, "&Sequence:"},
    {DialogControl::Edit, 22118, nullptr, ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL},
    {DialogControl::PushButton, 22113, "&Return"},
    {DialogControl::PushButton, 22114, "&Tab"},
    {DialogControl::PushButton, 22115, "&Newline"},
    {DialogControl::PushButton, 22116, "&Backspace"},
    {DialogControl::PushButton, 22117, "&Escape"},
    {DialogControl::PushButton, 22119, "&Del"},
    {DialogControl::PushButton, 22128, "&Keyboard Key..."},
    {DialogControl::PushButton, 22127, "&Parameter", 0, 0, 0, 0, 0, true},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};

// The GroupEnd entry closes the group opened by the GroupBox, so only the two radio buttons belong
// to "Key sequence based on". The list box and the OK and Cancel buttons stay outside it.
const DialogItem kKeyTerminalItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Keys available:"},
    {DialogControl::ListBox, 22123, nullptr, WS_VSCROLL},
    {DialogControl::GroupBox, IDC_STATIC, "Key &sequence based on"},
    {DialogControl::RadioButton, 22500, "&Terminal Key"},
    {DialogControl::RadioButton, 22501, "&PC Key"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};

// ---------------------------------------------------------------- About box, splash window, hints

// Placed: the dialog sizes itself to its text when it opens (CHintsDlg).
const DialogItem kHintItems[] = {
    {DialogControl::Static, 22510, nullptr, SS_ICON, 7, 7, 20, 20},
    {DialogControl::Static, 22509, nullptr, SS_NOPREFIX, 35, 7, 200, 40},
    {DialogControl::CheckBox, 22508, "&In the future do not show this hint.", 0, 35, 55, 150, 10},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 192, 53, 50, 14},
};

// The picture controls share the place on the left; only one of them is shown.
const DialogItem kAboutItems[] = {
    {DialogControl::Animation, 20113, nullptr, 0, 7, 7, 64, 64},
    {DialogControl::Static, 20159, nullptr, SS_OWNERDRAW, 7, 7, 64, 64, true},
    {DialogControl::Static, 20160, nullptr, SS_OWNERDRAW, 7, 7, 64, 64, true},
    {DialogControl::PushButton, 22132, nullptr, BS_OWNERDRAW, 7, 7, 64, 64, true},
    {DialogControl::Static, 20114, "Product Name goes here", SS_NOPREFIX, 80, 9, 170, 10},
    {DialogControl::Static, 20115, "Version: ", SS_NOPREFIX, 80, 23, 170, 10},
    {DialogControl::Static, 20116, "Copyright \xC2\xA9 1990-2007 Corvane. All rights reserved.", SS_NOPREFIX,
     80, 37, 170, 18},
    {DialogControl::Static, 20117, "OEM Copyright", SS_NOPREFIX, 80, 57, 170, 18, true},
    {DialogControl::PushButton, 20126, "Other Copyrights...", 0, 80, 84, 80, 14},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 200, 84, 50, 14},
};

// The splash window mirrors the About box's left square: an animation, an owner-drawn static and
// an owner-drawn button all sit at 7,7 with size 64x64. Its product-name static 20103 starts with
// no text, unlike 20114 in the About box.
const DialogItem kSplashItems[] = {
    {DialogControl::Animation, 20102, nullptr, 0, 7, 7, 64, 64},
    {DialogControl::Static, 22131, nullptr, SS_OWNERDRAW, 7, 7, 64, 64, true},
    {DialogControl::PushButton, 22127, nullptr, BS_OWNERDRAW, 7, 7, 64, 64, true},
    {DialogControl::Static, 20103, nullptr, SS_NOPREFIX, 80, 9, 170, 10},
    {DialogControl::Static, 20104, "Version: ", SS_NOPREFIX, 80, 23, 170, 10},
    {DialogControl::Static, 20105, "Copyright \xC2\xA9 1990-2007 Corvane. All rights reserved.", SS_NOPREFIX,
     80, 37, 170, 18},
    {DialogControl::Static, 20106, "OEM Copyright", SS_NOPREFIX, 80, 57, 170, 18, true},
};

// Each notice is its own IDC_STATIC text with SS_NOPREFIX, so ampersands in a notice are drawn as
// written. OK is the only control with its own id.
const DialogItem kOtherCopyrightItems[] = {
    {DialogControl::Static, IDC_STATIC,
     "Qt 6, copyright \xC2\xA9 The Qt Company Ltd and other contributors, used under the GNU Lesser General "
     "Public License version 3.",
     SS_NOPREFIX},
    {DialogControl::Static, IDC_STATIC,
     "OpenSSL, copyright \xC2\xA9 The OpenSSL Project Authors, used under the Apache License 2.0.",
     SS_NOPREFIX},
    {DialogControl::Static, IDC_STATIC, "SQLite is in the public domain.", SS_NOPREFIX},
    {DialogControl::Static, IDC_STATIC,
     "eSpeak NG, copyright \xC2\xA9 its authors, used under the GNU General Public License version 3.",
     SS_NOPREFIX},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};

// ---------------------------------------------------------------- file components

const DialogItem kFileComponentItems[] = {
    {DialogControl::Static, IDC_STATIC, "Main &File:"},
    {DialogControl::Edit, 22314, nullptr, ES_AUTOHSCROLL | ES_READONLY},
    {DialogControl::GroupBox, IDC_STATIC, "&Component Configuration Files"},
    {DialogControl::TreeView, 22130, nullptr, TVS_SHOWSELALWAYS},
    {DialogControl::PushButton, 22316, "&Open..."},
    {DialogControl::PushButton, 22317, "&Save"},
    {DialogControl::PushButton, 22318, "Save &As..."},
    {DialogControl::PushButton, 22319, "&Embed"},
    {DialogControl::Static, IDC_STATIC, "&Location:"},
    {DialogControl::Edit, 22315, nullptr, ES_AUTOHSCROLL | ES_READONLY},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "Close", BS_DEFPUSHBUTTON},
};

// ---------------------------------------------------------------- user preferences

// The speech settings: three vertical sliders side by side, each with its value, unit and range.
const DialogItem kAudioItems[] = {
    {DialogControl::CheckBox, 22334, "&Disable Audio", 0, 7, 7, 120, 10},
    {DialogControl::GroupBox, 22335, "Speech Settings", 0, 7, 22, 246, 190},
    {DialogControl::Static, 22337, "&Gender:", 0, 14, 36, 40, 8},
    {DialogControl::ComboBox, 22336, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 56, 34, 190, 80},
    {DialogControl::TrackBar, 22338, nullptr, TBS_VERT | TBS_AUTOTICKS, 24, 64, 24, 80},
    {DialogControl::TrackBar, 22341, nullptr, TBS_VERT | TBS_AUTOTICKS, 104, 64, 24, 80},
    {DialogControl::TrackBar, 22344, nullptr, TBS_VERT | TBS_AUTOTICKS, 184, 64, 24, 80},
    {DialogControl::Static, 22347, nullptr, SS_NOPREFIX, 52, 64, 40, 8},
    {DialogControl::Static, 22348, nullptr, SS_NOPREFIX, 52, 136, 40, 8},
    {DialogControl::Static, 22349, nullptr, SS_NOPREFIX, 132, 64, 40, 8},
    {DialogControl::Static, 22351, nullptr, SS_NOPREFIX, 132, 136, 40, 8},
    {DialogControl::Static, 22350, nullptr, SS_NOPREFIX, 212, 64, 36, 8},
    {DialogControl::Static, 22352, nullptr, SS_NOPREFIX, 212, 136, 36, 8},
    {DialogControl::Edit, 22340, nullptr, ES_READONLY, 14, 150, 40, 12},
    {DialogControl::Static, 22339, "Hz", 0, 56, 152, 30, 8},
    {DialogControl::Edit, 22343, nullptr, ES_READONLY, 94, 150, 40, 12},
    {DialogControl::Static, 22342, "wpm", 0, 136, 152, 30, 8},
    {DialogControl::Edit, 22346, nullptr, ES_READONLY, 174, 150, 40, 12},
    {DialogControl::Static, 22345, "%", 0, 216, 152, 30, 8},
    {DialogControl::Static, 22353, "&Test:", 0, 14, 172, 30, 8},
    {DialogControl::Edit, 22354, nullptr, ES_AUTOHSCROLL, 56, 170, 190, 12},
    {DialogControl::PushButton, 22356, "Spea&k", 0, 56, 190, 60, 14},
    {DialogControl::PushButton, 22355, "D&efault", 0, 121, 190, 60, 14},
    {DialogControl::Static, 22357, "The Text-To-Speech engine is not currently installed.", 0, 14, 64, 232,
     20, true},
    {DialogControl::PushButton, 22358, "&About...", 0, 186, 190, 60, 14},
};

// The Restore Defaults button ends at 173 + 80 = 253, the same right edge as the tree (7 + 246).
// Its top is at 193, just below the tree's bottom at 187.
const DialogItem kAdvancedPrefsItems[] = {
    {DialogControl::TreeView, 22511, nullptr, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 7, 7, 246,
     180},
    {DialogControl::PushButton, 22512, "&Restore Defaults", 0, 173, 193, 80, 14},
};

// ---------------------------------------------------------------- pictures

// A packed 24-bit DIB (bottom-up rows, each a multiple of 4 bytes long) painted by a function of the
// pixel.
template <int Width, int Height, typename Paint>
constexpr std::array<BYTE, 40 + Width * 3 * Height> PackedPicture(Paint paint) {
    // Rows are written back to back with no padding bytes. So a width whose row of 3-byte pixels
    // is not a multiple of 4 is rejected at compile time. For example, 64 gives 192 bytes and 48
    // gives 144, while 10 would give 30.
    static_assert(Width * 3 % 4 == 0, "rows without padding");
    // Value-initialising leaves every header field after offset 16 at zero. That covers
    // compression, image size, resolutions and colour counts, which together describe an
    // uncompressed RGB image with no colour table.
    std::array<BYTE, 40 + Width * 3 * Height> dib{};
    // Writes value little-endian, lowest byte first, over the given number of bytes. For example,
    // 40 over 4 bytes becomes 28 00 00 00.
    auto put = [&](std::size_t at, DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            dib[at + static_cast<std::size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
    };
    // Builds the 40-byte info header in order: header size, width, a positive height (which marks
    // bottom-up rows), one plane, and 24 bits per pixel.
    put(0, 40, 4);
    put(4, Width, 4);
    put(8, Height, 4);
    put(12, 1, 2);
    put(14, 24, 2);
    std::size_t at = 40;
    // Paint coordinates put y = 0 at the top. Because the stored rows are bottom-up, the first row
    // written after the header is y = Height - 1.
    for (int y = Height - 1; y >= 0; --y) {
        for (int x = 0; x < Width; ++x) {
            // The colour keeps red in its low byte, but DIB pixels are stored blue, green, red. So
            // the bytes go out as c >> 16, c >> 8 and c. For example, Rgb(200, 200, 208) is
            // written D0 C8 C8.
            const COLORREF c = paint(x, y);
            dib[at++] = static_cast<BYTE>(c >> 16);
            dib[at++] = static_cast<BYTE>(c >> 8);
            dib[at++] = static_cast<BYTE>(c);
        }
    }
    return dib;
}

// Packs red in bits 0-7, green in 8-15 and blue in 16-23, the same layout as a COLORREF. For
// example, Rgb(16, 40, 60) is 0x3C2810.
constexpr COLORREF Rgb(int r, int g, int b) {
    return static_cast<COLORREF>(r | (g << 8) | (b << 16));
}

// The About picture: a terminal screen with a prompt and a cursor on a blue ground.
constexpr COLORREF AboutPixel(int x, int y) {
    // The three regions overlap. The screen (x 9-54, y 11-42) lies inside the frame (x 6-57, y
    // 8-45). The stand is a neck at x 26-37, y 46-51 above a base at x 18-45, y 52-55.
    const bool frame = x >= 6 && x < 58 && y >= 8 && y < 46;
    const bool screen = x >= 9 && x < 55 && y >= 11 && y < 43;
    const bool stand = (x >= 26 && x < 38 && y >= 46 && y < 52) || (x >= 18 && x < 46 && y >= 52 && y < 56);
    // The screen test comes first, so its pixels are not painted over by the frame colour that
    // surrounds them.
    if (screen) {
        // The first text line is two pixels tall with 3-pixel dashes and 3-pixel gaps. x 12-14 is
        // lit (12 / 3 = 4, even) and x 15-17 is dark.
        const bool text = (y == 15 || y == 16) && x >= 12 && x < 40 && (x / 3) % 2 == 0;
        // The second line lights pairs where (x / 2) % 3 is not 0. x 12-13 is dark (6 % 3 = 0), x
        // 14-17 is lit and x 18-19 is dark, repeating as 4 lit and 2 dark up to x 29.
        const bool text2 = (y == 20 || y == 21) && x >= 12 && x < 30 && (x / 2) % 3 != 0;
        // The cursor is a solid 4 x 3 block at x 12-15, y 25-27, just below the two text lines.
        const bool cursor = y >= 25 && y < 28 && x >= 12 && x < 16;
        if (text || text2 || cursor)
            return Rgb(96, 240, 128);
        return Rgb(0, 24, 16);
    }
    if (frame || stand)
        return Rgb(200, 200, 208);
    // The background blue rises two steps per row, from 60 at y = 0 to 186 at y = 63. The cap at
    // 200 only takes effect from y = 70.
    const int shade = 60 + y * 2;
    return Rgb(16, 40, shade > 200 ? 200 : shade);
}

// The component images, 16 x 16 each, side by side: a document with a gear (kept in the session file),
// a computer (a file of its own), a computer with a magnifying glass (a file that cannot be found).
// 'k' black, 'w' white, 'g' grey, 'b' blue, 'y' yellow, '.' magenta (transparent).
constexpr const char* kComponentRows[16] = {
    "..kkkkkkkk......................................................",
    "..kwwwwwwkk.......kkkkkkkkkkkk..........kkkkkkkkkkkk............",
    "..kwwwwwwkwk......kggggggggggk..........kggggggggggk............",
    "..kwkkkkwkkkk.....kgbbbbbbbbgk..........kgbbbbbbbbgk............",
    "..kwwwwwwwwwk.....kgbbbbbbbbgk..........kgbbbbbbbbgk............",
    "..kwkkkkkwwwk.....kgbbbbbbbbgk..........kgbbbbbbbbgk............",
    "..kwwwwwyywwk.....kgbbbbbbbbgk..........kgbbbbbkkkgk............",
    "..kwwwyykyywk.....kgbbbbbbbbgk..........kgbbbbkwwwkk............",
    "..kwwwykkkywk.....kggggggggggk..........kgggggkwwwwkk...........",
    "..kwwwyykyywk.....kkkkkkkkkkkk..........kkkkkkkwwwwkk...........",
    "..kwwwwwyywwk.......kkggggkk..................kkwwwkk...........",
    "..kwwwwwwwwwk.....kkkkkkkkkkkk..........kkkkkkkkkkkkkk..........",
    "..kkkkkkkkkkk.....kggggggggggk..........kgggggggggkkkkk.........",
    "..................kkkkkkkkkkkk..........kkkkkkkkkkk.kkkk........",
    "......................................................kk........",
    "................................................................",
};

// The declared return size has to equal 40 + 48 * 3 * 16 = 2344 bytes. Otherwise the std::array
// types differ and the initialisation does not compile.
constexpr std::array<BYTE, kComponentImagesSize> ComponentImages() {
    return PackedPicture<48, 16>([](int x, int y) -> COLORREF {
        // The lambda reads the character grid as row y, column x. It is called only for x 0-47 and
        // y 0-15, following the legend above the rows.
        switch (kComponentRows[y][x]) {
        case 'k':
            return Rgb(0, 0, 0);
        case 'w':
            return Rgb(255, 255, 255);
        case 'g':
            return Rgb(160, 160, 160);
        case 'b':
            return Rgb(0, 0, 160);
        case 'y':
            return Rgb(224, 192, 0);
        // Any character outside the legend, including '.', becomes magenta 255,0,255, the colour
        // the legend marks as transparent.
        default:
            return Rgb(255, 0, 255);
        }
    });
}

// Separator entries carry id 0 and no text. The "Browse..." and "Parameter" commands sit in their
// own sections below the service entries.
const MenuItemTemplate kActionMenuItems[] = {
    {MF_STRING, 20149, "World Wide Web"},
    {MF_STRING, 20150, "File Transfer"},
    {MF_STRING, 20151, "Terminal Emulation"},
    {MF_STRING, 20153, "Local Files"},
    {MF_STRING, 20152, "Gopher"},
    {MF_STRING, 20154, "Usenet News"},
    {MF_STRING, 20155, "Send Mail"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 20198, "Browse..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 20160, "Parameter"},
};

} // namespace

// Each template pairs a caption, extra window styles, a width, a height and one of the item tables
// above. The tables whose items carry no coordinates pass a size of 0 x 0 here.
const DialogTemplate kActionAsDialog = MakeDialogTemplate("Action As", 0, 0, 0, kActionAsItems);
const DialogTemplate kPlayScriptDialog = MakeDialogTemplate("Play Script", 0, 0, 0, kPlayScriptItems);
const DialogTemplate kKeySequenceDialog = MakeDialogTemplate("Define Sequence", 0, 0, 0, kKeySequenceItems);
const DialogTemplate kKeyTerminalDialog =
    MakeDialogTemplate("Choose Keyboard Key", 0, 0, 0, kKeyTerminalItems);
// The explicit sizes enclose every placed item. Here the OK button ends at 192 + 50 = 242 across
// and 53 + 14 = 67 down, within 250 x 75.
const DialogTemplate kHintDialog = MakeDialogTemplate("Hint", 0, 250, 75, kHintItems);
const DialogTemplate kAboutDialog = MakeDialogTemplate("About ", 0, 257, 105, kAboutItems);
// A null caption with WS_POPUP | WS_BORDER gives a bordered popup with no title bar. At 80 units
// tall it just clears the OEM text, which ends at 57 + 18 = 75.
const DialogTemplate kSplashDialog = MakeDialogTemplate(nullptr, WS_POPUP | WS_BORDER, 257, 80, kSplashItems);
const DialogTemplate kOtherCopyrights = MakeDialogTemplate("Other Copyrights", 0, 0, 0, kOtherCopyrightItems);
const DialogTemplate kFileComponents =
    MakeDialogTemplate("Component Configuration Files", 0, 0, 0, kFileComponentItems);
// Both preference pages are WS_CHILD and share the 260 x 218 size, so they fit the same host. The
// Audio group box ends at 7 + 246 = 253 across and 22 + 190 = 212 down.
const DialogTemplate kAudioPage = MakeDialogTemplate("Audio", WS_CHILD, 260, 218, kAudioItems);
const DialogTemplate kAdvancedPrefsPage =
    MakeDialogTemplate("Advanced", WS_CHILD, 260, 218, kAdvancedPrefsItems);
// The menu template is built from the entries in the order listed, separators included.
const MenuTemplate kActionMenu = MakeMenuTemplate(kActionMenuItems);
// constinit makes both pictures compile-time data: the 64 x 64 About image is 40 + 12288 = 12328
// bytes. Any change that makes AboutPixel or PackedPicture non-constant, or that makes
// kAboutPictureSize differ, stops the build.
constinit const std::array<BYTE, kAboutPictureSize> kAboutPictureData = PackedPicture<64, 64>(AboutPixel);
constinit const std::array<BYTE, kComponentImagesSize> kComponentImages = ComponentImages();
