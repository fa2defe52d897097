// The shared resources of the suite: the string table (sorted by id; registration refuses an unsorted
// one) and, with the dialogs that use them, dialog templates. The utility library loads this library at
// start, which puts the table on the resource chain.
#include <array>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/FileVersion.h"
#include "utils/res/UtilityWindows.h"

namespace {

// The login prompt (no caption: the caller's title is shown).
const DialogItem kLoginItems[] = {
    {DialogControl::Static, 20110, "&Login Name:"},
    {DialogControl::Edit, 20108, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, 20107, "&Password:"},
    {DialogControl::Edit, 20109, nullptr, ES_PASSWORD | ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kLoginDialog = MakeDialogTemplate(nullptr, 0, 0, 0, kLoginItems);

// ---------------------------------------------------------------- rules agent dialogs

// The appearance page: its sample control takes the place of the "Sample" frame. The page decides
// whether its check boxes have a third state, so they are not automatic.
const DialogItem kAppearanceItems[] = {
    {DialogControl::Static, 20173, "Sample", SS_ETCHEDFRAME, 7, 7, 246, 30},
    {DialogControl::GroupBox, 20189, "Effects", 0, 7, 42, 150, 50},
    {DialogControl::CheckBox, 20188, "&Reverse Colors", BS_3STATE, 13, 53, 70, 10},
    {DialogControl::CheckBox, 20196, "&Blink", BS_3STATE, 13, 64, 70, 10},
    {DialogControl::CheckBox, 20197, "Bri&ghter", BS_3STATE, 13, 75, 70, 10},
    {DialogControl::CheckBox, 20177, "&Underline", BS_3STATE, 87, 53, 65, 10},
    {DialogControl::CheckBox, 20174, "I&nvisible", BS_3STATE, 87, 64, 65, 10},
    {DialogControl::CheckBox, 20178, "Di&mmer", BS_3STATE, 87, 75, 65, 10},
    {DialogControl::Static, IDC_STATIC, "&Foreground:", 0, 7, 100, 50, 8},
    {DialogControl::ComboBox, 22112, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 60, 98, 95, 80},
    {DialogControl::PushButton, 20184, "Sele&ct...", 0, 160, 97, 50, 14},
    {DialogControl::Static, IDC_STATIC, "Backgr&ound:", 0, 7, 118, 50, 8},
    {DialogControl::ComboBox, 22111, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 60, 116, 95, 80},
    {DialogControl::PushButton, 20186, "Selec&t...", 0, 160, 115, 50, 14},
    {DialogControl::Static, IDC_STATIC, "Text st&yle:", 0, 7, 136, 50, 8},
    {DialogControl::ComboBox, 22197, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 60, 134, 95, 80},
    {DialogControl::Static, IDC_STATIC, "Border sty&le:", 0, 7, 154, 50, 8},
    {DialogControl::ComboBox, 22110, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 60, 152, 95, 80},
    {DialogControl::CheckBox, 22381, "Imag&e", BS_3STATE, 165, 42, 60, 10},
    {DialogControl::PushButton, 22382, "Configure...", 0, 175, 53, 60, 14},
    {DialogControl::CheckBox, 22383, "Te&xt Substitute", BS_3STATE, 165, 70, 80, 10, true},
    {DialogControl::PushButton, 22384, "Configure...", 0, 175, 81, 60, 14, true},
    {DialogControl::PushButton, 20187, "Ad&vanced...", 0, 160, 152, 50, 14},
    {DialogControl::PushButton, 20183, "&Default...", 0, 160, 134, 50, 14},
    {DialogControl::CheckBox, 20175, "Bold", BS_3STATE, 165, 104, 30, 10, true},
    {DialogControl::CheckBox, 20176, "Italic", BS_3STATE, 200, 104, 30, 10, true},
};
const DialogTemplate kAppearancePage = MakeDialogTemplate("Appearance", WS_CHILD, 260, 172, kAppearanceItems);

const DialogItem kAdvancedAppearanceItems[] = {
    {DialogControl::GroupBox, 22107, "Custom Color Behavior"},
    {DialogControl::CheckBox, 22108, "&Foreground color is permanent."},
    {DialogControl::CheckBox, 22109, "&Background color is permanent."},
    {DialogControl::GroupBox, 22103, "Border Behavior"},
    {DialogControl::CheckBox, 22101, "Merge &Horizontally with cells containing the same attribute."},
    {DialogControl::CheckBox, 22102, "Merge H&orizontally with cells containing a different attribute."},
    {DialogControl::CheckBox, 22105, "Merge &Vertically with cells containing the same attribute."},
    {DialogControl::CheckBox, 22106, "Merge V&ertically with cells containing a different attribute."},
    {DialogControl::CheckBox, 22100, "&Draw border behind text."},
    {DialogControl::GroupBox, 22119, "General"},
    {DialogControl::Static, 22121, "Base &changes on:"},
    {DialogControl::ComboBox, 22120, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kAdvancedAppearanceDialog =
    MakeDialogTemplate("Advanced Appearance", 0, 0, 0, kAdvancedAppearanceItems);

// The caption is followed by the token's name.
const DialogItem kDefineTokenItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Title:"},
    {DialogControl::Edit, 22321, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupBox, IDC_STATIC, "Set Content"},
    {DialogControl::Static, IDC_STATIC, "&Character list:"},
    {DialogControl::Edit, 22322, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, 22324, "Case &Sensitive"},
    {DialogControl::Static, IDC_STATIC, "&Unicode list:"},
    {DialogControl::Edit, 22323, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDefineTokenDialog = MakeDialogTemplate("Define Set Token ", 0, 0, 0, kDefineTokenItems);

const DialogItem kTokenListItems[] = {
    {DialogControl::Static, IDC_STATIC, "Definable &Set Token List:"},
    {DialogControl::ListBox, 22325, nullptr, LBS_USETABSTOPS | LBS_NOTIFY | WS_VSCROLL | WS_HSCROLL},
    {DialogControl::PushButton, 22326, "&Define..."},
    {DialogControl::PushButton, 22327, "&Undefine"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kTokenListDialog = MakeDialogTemplate("Definable Set Tokens", 0, 0, 0, kTokenListItems);

// The three choices form one radio group, so they come first; the fields sit beside them.
const DialogItem kSoundActionItems[] = {
    {DialogControl::RadioButton, 22419, "&None", 0, 7, 9, 60, 10},
    {DialogControl::RadioButton, 22328, "Sound &Wave:", 0, 7, 27, 60, 10},
    {DialogControl::RadioButton, 22331, "&Speech:", 0, 7, 45, 60, 10},
    {DialogControl::Edit, 22329, nullptr, ES_AUTOHSCROLL, 70, 25, 140, 12},
    {DialogControl::PushButton, 22127, "&Browse...", 0, 215, 24, 50, 14},
    {DialogControl::Edit, 22332, nullptr, ES_AUTOHSCROLL, 70, 43, 195, 12},
    {DialogControl::PushButton, 22333, "P&review", 0, 7, 68, 50, 14},
    {DialogControl::PushButton, 22330, "&Parameter", 0, 60, 68, 50, 14, true},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 155, 68, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 215, 68, 50, 14},
};
const DialogTemplate kSoundActionDialog = MakeDialogTemplate("Sound Action", 0, 272, 89, kSoundActionItems);

const DialogItem kMessageBoxItems[] = {
    {DialogControl::Static, 22358, "&Title:", 0, 7, 9, 40, 8},
    {DialogControl::Edit, 22359, nullptr, ES_AUTOHSCROLL, 50, 7, 203, 12},
    {DialogControl::Static, 22360, "&Message:", 0, 7, 25, 40, 8},
    {DialogControl::Edit, 22361, nullptr, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, 50, 23,
     203, 60},
    {DialogControl::Static, 22362, "I&con:", 0, 7, 91, 40, 8},
    {DialogControl::ComboBox, 22363, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, 50, 89, 110, 80},
    {DialogControl::Static, 22364, nullptr, SS_OWNERDRAW, 170, 86, 20, 20},
    {DialogControl::CheckBox, 22370, "&Restore Terminal Window", 0, 50, 110, 150, 10},
    {DialogControl::PushButton, 22365, "Pre&view...", 0, 7, 129, 60, 14},
    {DialogControl::PushButton, 22366, "&Parameter", 0, 70, 129, 60, 14},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 143, 129, 53, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 200, 129, 53, 14},
};
const DialogTemplate kMessageBoxDialog = MakeDialogTemplate("Message Box", 0, 260, 150, kMessageBoxItems);

const DialogItem kImageItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Filename"},
    {DialogControl::Edit, 22372, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22379, "P&arameter"},
    {DialogControl::PushButton, 22373, "B&rowse..."},
    {DialogControl::GroupBox, IDC_STATIC, "Settings"},
    {DialogControl::Static, IDC_STATIC, "&Placement:"},
    {DialogControl::ComboBox, 22377, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Style:"},
    {DialogControl::ComboBox, 22378, nullptr, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kImageDialog = MakeDialogTemplate("Image", 0, 0, 0, kImageItems);

// The previews are owner-drawn buttons; their texts only name them.
const DialogItem kDefaultAppearanceItems[] = {
    {DialogControl::CheckBox, 22391, "&Override System Wide Default Appearances", 0, 7, 6, 200, 10},
    {DialogControl::GroupBox, 22390, "", 0, 7, 20, 246, 102},
    {DialogControl::Static, 22380, "&Button:", 0, 13, 36, 60, 8},
    {DialogControl::PushButton, 22395, "Configure...", 0, 75, 33, 55, 14},
    {DialogControl::PushButton, 22387, "BUTTON", BS_OWNERDRAW, 135, 31, 110, 18},
    {DialogControl::Static, 22385, "&Edit Field:", 0, 13, 58, 60, 8},
    {DialogControl::PushButton, 22396, "Configure...", 0, 75, 55, 55, 14},
    {DialogControl::PushButton, 22388, "EDIT", BS_OWNERDRAW, 135, 53, 110, 18},
    {DialogControl::Static, 22386, "&Run Application:", 0, 13, 80, 60, 8},
    {DialogControl::PushButton, 22397, "Configure...", 0, 75, 77, 55, 14},
    {DialogControl::PushButton, 22389, "RUNAPP", BS_OWNERDRAW, 135, 75, 110, 18},
    {DialogControl::Static, 22392, "&Visual Effect:", 0, 13, 102, 60, 8},
    {DialogControl::PushButton, 22398, "Configure...", 0, 75, 99, 55, 14},
    {DialogControl::PushButton, 22393, "VISUAL", BS_OWNERDRAW, 135, 97, 110, 18},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 143, 130, 53, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 200, 130, 53, 14},
};
const DialogTemplate kDefaultAppearanceDialog =
    MakeDialogTemplate("Default Appearance", 0, 260, 151, kDefaultAppearanceItems);

const DialogItem kTextSubstitutionItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Replace with:"},
    {DialogControl::Edit, 22414, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22417, "&Unicode"},
    {DialogControl::Static, IDC_STATIC, "&Alignment:"},
    {DialogControl::ComboBox, 22415, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, 22416, "&Parameter"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kTextSubstitutionDialog =
    MakeDialogTemplate("Text Substitution", 0, 0, 0, kTextSubstitutionItems);

const DialogItem kSmartCursorItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Focus Detection"},
    {DialogControl::CheckBox, 22513, "Area receives &cursor"},
    {DialogControl::CheckBox, 22521, "&Bold attribute is applied to one or more characters"},
    {DialogControl::CheckBox, 22518, "Blin&k attribute is applied to one or more characters"},
    {DialogControl::CheckBox, 22514, "Re&verse attribute is applied to one or more characters"},
    {DialogControl::CheckBox, 22515, "&Underline attribute is applied to one or more characters"},
    {DialogControl::Static, IDC_STATIC, "&Group ID:"},
    {DialogControl::Edit, 22522, nullptr, ES_NUMBER | ES_AUTOHSCROLL},
    {DialogControl::Spin, 22523, nullptr, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_ALIGNRIGHT},
    {DialogControl::GroupBox, IDC_STATIC, "Action Sequences"},
    {DialogControl::Static, IDC_STATIC, "&Next Field:"},
    {DialogControl::Edit, 22516, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22519, "Configure..."},
    {DialogControl::Static, IDC_STATIC, "&First Field:"},
    {DialogControl::Edit, 22524, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22525, "Configure..."},
    {DialogControl::Static, IDC_STATIC, "C&ommand:"},
    {DialogControl::Edit, 22517, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22520, "Configure..."},
    {DialogControl::GroupEnd, 0},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kSmartCursorDialog = MakeDialogTemplate("Smart Cursor", 0, 0, 0, kSmartCursorItems);

const DialogItem kPageNameItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, 1028, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kPageNameDialog = MakeDialogTemplate("Page Details", 0, 0, 0, kPageNameItems);

// The pictures of the advanced options tree, 16 x 15 pixels, one character a pixel; '.' is magenta, the
// transparent colour.
struct Picture {
    UINT id;
    const char* rows[15];
};
const Picture kPictures[] = {
    {22332,
     {"................", "......kk........", "...k.kggk.k.....", "..kgkgllgkgk....", "...kgllllgk.....",
      "..kgll..llgk....", ".kgll....llgk...", "..kgl....lgk....", ".kgll....llgk...", "..kgll..llgk....",
      "...kgllllgk.....", "..kgkgllgkgk....", "...k.kggk.k.....", "......kk........", "................"}},
    {22333,
     {"................", "................", "..kkkkkkkkkkk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...",
      "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kwwwwwwwwwk...",
      "..kwwwwwwwwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................"}},
    {22334,
     {"................", "................", "..kkkkkkkkkkk...", "..kwwwwwwwwwk...", "..kwwwwwwwkwk...",
      "..kwwwwwwkkwk...", "..kwkwwwkkkwk...", "..kwkkwkkkwwk...", "..kwkkkkkwwwk...", "..kwwkkkwwwwk...",
      "..kwwwkwwwwwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................"}},
    {22335,
     {"............kk..", "...........kbbk.", "..........kbbk..", ".........kbbk...", "........kbbk....",
      ".......kbbk.....", "......kkkk......", ".....kyyk.......", "....kyyyk.......", "...kyyyk........",
      "..kyyyk.........", "..kyyk..........", ".kkkk...........", "................", "................"}},
    {22337,
     {"................", ".kkkkkkkkkkkkk..", ".kllllllllllllk.", ".klbbbbbbbbbblk.", ".klbbbbbbbbbblk.",
      ".klbbbbbbbbbblk.", ".klbbbbbbbbbblk.", ".klbbbbbbbbbblk.", ".kllllllllllllk.", ".kkkkkkkkkkkkk..",
      "......kllk......", "....kkkkkkkk....", "...kllllllllk...", "...kkkkkkkkkk...", "................"}},
    {22338,
     {"................", ".kkkkkkkkkk.....", ".kllllllllk.....", ".klbbbbbblk.....", ".klbbbbbblk.....",
      ".klbbbbbbl..kk..", ".klbbbbbb..kwwk.", ".kllllllll.kwwk.", ".kkkkkkkkk..kk..", "....kllk...kk...",
      "..kkkkkkkkkk....", ".kllllllllk.....", ".kkkkkkkkkk.....", "................", "................"}},
    {22339,
     {"................", ".....k..k.......", "..k.kggggk.k....", ".kgkgllllgkgk...", "..kgll..llgk....",
      ".kgl......lgk...", "..kgl....lgk....", ".kgll....llgk...", "..kgl......gk...", "...kgl...lgk....",
      "..kgkgllggkgk...", "...k.kggggk.k...", ".......kk.......", "................", "................"}},
};

// A packed device-independent bitmap (header and bottom-up 24-bit rows) of a picture.
std::vector<BYTE> Encode(const Picture& picture) {
    const int width = 16;
    const int height = 15;
    std::vector<BYTE> dib(40, 0);
    auto put32 = [&](std::size_t at, DWORD value) { std::memcpy(dib.data() + at, &value, 4); };
    auto put16 = [&](std::size_t at, WORD value) { std::memcpy(dib.data() + at, &value, 2); };
    put32(0, 40);
    put32(4, width);
    put32(8, height);
    put16(12, 1);
    put16(14, 24);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            BYTE r = 255, g = 0, b = 255;
            switch (picture.rows[y][x]) {
            case 'k':
                r = g = b = 0;
                break;
            case 'w':
                r = g = b = 255;
                break;
            case 'g':
                r = g = b = 128;
                break;
            case 'l':
                r = g = b = 192;
                break;
            case 'b':
                r = 0, g = 0, b = 160;
                break;
            case 'y':
                r = 224, g = 192, b = 0;
                break;
            default:
                break;
            }
            dib.push_back(b);
            dib.push_back(g);
            dib.push_back(r);
        }
        dib.insert(dib.end(), (4 - (width * 3) % 4) % 4, 0);
    }
    return dib;
}

std::array<std::vector<BYTE>, std::size(kPictures)> EncodePictures() {
    std::array<std::vector<BYTE>, std::size(kPictures)> data;
    for (std::size_t i = 0; i < std::size(kPictures); ++i)
        data[i] = Encode(kPictures[i]);
    return data;
}

// Icon 20125, the warning sign of the "Protection failure" dialog, 32 x 32 pixels, one character a pixel:
// 'k' black, 'y' yellow, '.' transparent.
const char* const kWarningIcon[32] = {
    "................................", "................................",
    "...............kk...............", "...............kk...............",
    "..............kkkk..............", "..............kyyk..............",
    ".............kkyykk.............", ".............kyyyyk.............",
    "............kkyyyykk............", "............kyyyyyyk............",
    "...........kkyyyyyykk...........", "...........kyykkkkyyk...........",
    "..........kkyykkkkyykk..........", "..........kyyykkkkyyyk..........",
    ".........kkyyykkkkyyykk.........", "........kkyyyykkkkyyyykk........",
    "........kyyyyykkkkyyyyyk........", ".......kkyyyyykkkkyyyyykk.......",
    ".......kyyyyyykkkkyyyyyyk.......", "......kkyyyyyykkkkyyyyyykk......",
    "......kyyyyyyykkkkyyyyyyyk......", ".....kkyyyyyyykkkkyyyyyyykk.....",
    ".....kyyyyyyyyyyyyyyyyyyyyk.....", "....kkyyyyyyyyyyyyyyyyyyyykk....",
    "....kyyyyyyyyykkkkyyyyyyyyyk....", "...kkyyyyyyyyykkkkyyyyyyyyykk...",
    "...kyyyyyyyyyykkkkyyyyyyyyyyk...", "..kkyyyyyyyyyyyyyyyyyyyyyyyykk..",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..", ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
    "................................", "................................",
};

// The bytes of an icon file holding the picture as one 24-bit image with its mask (the form of icon
// resources).
std::vector<BYTE> EncodeIcon(const char* const (&rows)[32]) {
    const int size = 32;
    std::vector<BYTE> file;
    auto put16 = [&](WORD value) { file.insert(file.end(), {LOBYTE(value), HIBYTE(value)}); };
    auto put32 = [&](DWORD value) {
        put16(LOWORD(value));
        put16(HIWORD(value));
    };
    const DWORD colourRow = size * 3;
    const DWORD maskRow = 4;
    const DWORD imageSize = 40 + (colourRow + maskRow) * size;
    put16(0);
    put16(1); // an icon
    put16(1); // one image
    file.insert(file.end(), {size, size, 0, 0});
    put16(1);
    put16(24);
    put32(imageSize);
    put32(6 + 16);
    put32(40);
    put32(size);
    put32(2 * size); // the colour rows and the mask rows
    put16(1);
    put16(24);
    file.resize(file.size() + 24, 0);
    for (int y = size - 1; y >= 0; --y) // rows bottom-up
        for (int x = 0; x < size; ++x) {
            BYTE r = 0, g = 0, b = 0;
            if (rows[y][x] == 'y')
                r = 255, g = 204, b = 0;
            file.insert(file.end(), {b, g, r});
        }
    for (int y = size - 1; y >= 0; --y) {
        DWORD bits = 0; // 1 = transparent, the leftmost pixel in the highest bit of the first byte
        for (int x = 0; x < size; ++x)
            if (rows[y][x] == '.')
                bits |= 0x80000000u >> x;
        file.insert(file.end(),
                    {HIBYTE(HIWORD(bits)), LOBYTE(HIWORD(bits)), HIBYTE(LOWORD(bits)), LOBYTE(LOWORD(bits))});
    }
    return file;
}

// Icon 22323, the user preferences sheet's: three sliders on a panel ('k' black, 'y' yellow).
const char* const kPreferencesIcon[32] = {
    "................................", "................................",
    "................................", "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..", "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyyyyykyyyyyykyyyyyykyyyyyk..",
    "..kyyyyyykyyykkkkkkkyyykyyyyyk..", "..kyyyyyykyyykkkkkkkyyykyyyyyk..",
    "..kyyyyyykyyykkkkkkkyyykyyyyyk..", "..kyyyyyykyyyyyykyyyyyykyyyyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyyyyykyyyyyykyyykkkkkkkyyk..",
    "..kyyyyyykyyyyyykyyykkkkkkkyyk..", "..kyyyyyykyyyyyykyyykkkkkkkyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyykkkkkkkyyykyyyyyykyyyyyk..",
    "..kyyykkkkkkkyyykyyyyyykyyyyyk..", "..kyyykkkkkkkyyykyyyyyykyyyyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyyyyykyyyyyykyyyyyykyyyyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyyyyykyyyyyykyyyyyykyyyyyk..",
    "..kyyyyyykyyyyyykyyyyyykyyyyyk..", "..kyyyyyykyyyyyykyyyyyykyyyyyk..",
    "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..", "..kyyyyyyyyyyyyyyyyyyyyyyyyyyk..",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..", "................................",
    "................................", "................................",
};

const ResourceString kStrings[] = {
    {20100, "7,1,0,0"},
    {20104, "The application has been unable to carry out the requested action due to the configured "
            "protection on:\n\n%s"},
    {20118, "The specified program or document could not be opened."},
    {20119, "A link asks to run this program:\n\n%s\n\nRun it only if you trust where the link came from. "
            "Do you want to run it?"},
    {20120, "Open With"},
    {20121, "A remote system name cannot contain a comma."},
    {20124, "Action As"},
    {20127, "------------------------------------------"},
    {20129, "Unable to open specified Popup Menu file."},
    {20130, "Unable to save to specified Popup Menu file."},
    {20132, "Code Page 437 - MS-DOS Latin US"},
    {20133, "Code Page 737 - MS-DOS Greek"},
    {20134, "Code Page 775 - MS-DOS Baltic Rim"},
    {20135, "Code Page 850 - MS-DOS Latin-1"},
    {20136, "Code Page 852 - MS-DOS Latin-2"},
    {20137, "Code Page 862 - MS-DOS Hebrew"},
    {20138, "Code Page 864 - MS-DOS Arabic"},
    {20139, "Code Page 874 - MS-DOS Thai"},
    {20140, "Code Page 866 - MS-DOS Cyrillic CIS"},
    {20141, "Code Page 857 - MS-DOS Turkish"},
    {20142, "ISO Latin-1"},
    {20143, "ISO Latin-2"},
    {20144, "Code Page 855 - MS-DOS Cyrillic"},
    {20145, "Code Page 860 - MS-DOS Portuguese"},
    {20146, "Code Page 861 - MS-DOS Icelandic"},
    {20147, "Code Page 863 - MS-DOS French Canada"},
    {20148, "Code Page 865 - MS-DOS Nordic"},
    {20149, "Code Page 869 - MS-DOS Greek 2"},
    {20150, "Code Page 852 Mazovia - MS-DOS Latin-2 Mazovia"},
    {20151, "Code Page 852 Pol1 - MS-DOS Latin-2 Pol1"},
    {20152, "ISO Latin-5"},
    {20153, "Play Script"},
    {20155, "Unable to open specified Configurable Toolbar file."},
    {20156, "Unable to save to specified Configurable Toolbar file."},
    {20158, "Default Appearance"},
    {20159, "System wide default appearances"},
    {20160, "(none)"},
    {20162, "Code Page 1251 - Windows Cyrillic"},
    {20163, "Tit&le:"},
    {20178, "Code Page 1250 - Windows Latin 2"},
    {20200, "Remote Application"},
    {20201, "Attribute Mapped Appearance"},
    {20202, "Default Text mapping"},
    {20203, "Character P&roperties..."},
    {20204, "** Undefined **"},
    {20205, "Undefine selected token?"},
    {20206, "User Preferences"},
    {20207, "Restricted Vocabulary"},
    {20208, "Welcome to Quorbis 2007"},
    {20209, "None"},
    {20210, "Information symbol"},
    {20211, "Question-mark"},
    {20212, "Stop-sign"},
    {20213, "Exclamation-point"},
    {20214, "Foreground"},
    {20215, "Background"},
    {20216, "Stretch"},
    {20217, "Tile with scroll"},
    {20218, "Tile per character cell"},
    {20219, "Tile without scroll"},
    {22288, "Send Sequence"},
    {22289, "Script Files (*.zzs)|*.zzs|All Files (*.*)|*.*||"},
    {22290, "zzs"},
    {22291, "&Copy"},
    {22292, "&Paste"},
    {22293, "&Quick Copy && Paste"},
    {22294, "&Action As"},
    {22295, "&URL..."},
    {22296, "&Local File..."},
    {22297, "&Remote File..."},
    {22298, "&Ping Address..."},
    {22299, "Sen&d..."},
    {22301, "Connection details, (*.zzc)"},
    {22302, "Emulation details, (*.zze)"},
    {22303, "Keyboard Mapping details, (*.zzk)"},
    {22304, "Rules Agent details, (*.zzr)"},
    {22305, "Default Configurable Popup Menu details, (*.zzp)"},
    {22306, "Connection Files (*.zzc)|*.zzc|All Files (*.*)|*.*||"},
    {22307, "zzc"},
    {22308, "Keyboard Mapping Files (*.zzk)|*.zzk|All Files (*.*)|*.*||"},
    {22309, "zzk"},
    {22310, "Rules Agent Files (*.zzr)|*.zzr|All Files (*.*)|*.*||"},
    {22311, "zzr"},
    {22313, "Default Configurable Toolbar details, (*.zzb)"},
    {22314, "Configurable Toolbar"},
    {22319, "You are not permitted to run this component of Quorbis 2007.\n\nPlease contact your system "
            "administrator."},
    {22320, "Select &All"},
    {22321, "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||"},
    {22322, "wav"},
    {22323, "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"},
    {22324, "bmp"},
    {22325, "Select &Visible"},
    {22326, "You have reached the Remote System name list limit.  Please delete unwanted names before adding "
            "new names to the list."},
    {22327, "Black"},
    {22328, "Blue"},
    {22329, "Green"},
    {22330, "Cyan"},
    {22331, "Red"},
    {22332, "Magenta"},
    {22333, "Brown"},
    {22334, "Light Gray"},
    {22335, "Gray"},
    {22336, "Light Blue"},
    {22337, "Light Green"},
    {22338, "Light Cyan"},
    {22339, "Light Red"},
    {22340, "Light Magenta"},
    {22341, "Yellow"},
    {22342, "White"},
    {22343,
     "You are not permitted to configure any user preferences for Quorbis 2007.\n\nPlease contact your "
     "system administrator."},
    {22344, "Quorbis 2007, User Preference application is already open."},
    {22345, "All Files (*.*)|*.*|Programs (*.exe)|*.exe|Text Files (*.txt)|*.txt|HTML Files (*.htm,*.html)|"
            "*.htm;*.html|Terminal Emulation (*.zzt)|*.zzt||"},
    {22400,
     "The selected style for the image relies on all lines on the terminal emulation's screen to be "
     "redrawn in the event of a scroll.  If the application scrolls and this image appears broken , then "
     "you will need to force the emulator to perform the above.\n\nTo enable this, select Session... from "
     "the Configure menu, then select the General tab. Now ensure the Image Support setting is set to "
     "Quality."},
    {22401,
     "You have chosen to merge borders vertically. This means that extra processing will need to be "
     "performed in order to display this correctly. If you still wish to enable this functionality:\n\n1.  "
     "Choose 'Session' from the 'Configure' menu in the terminal emulator.\n2.  Select the 'General' tab "
     "and check the option entitled: \"Update screen to handle borders that merge vertically\"."},
    {22500, "File Transfer"},
    {22501, "Check to see if %s is the default file transfer program"},
    {22520, "Terminal Emulator"},
    {22521, "Check to see if %s is the default terminal emulator"},
    {22522, "Show options for creating a Terminal Session on startup"},
    {22523, "Dither screen when not connected"},
    {22540, "General"},
    {22541, "Reset Hint Messages on OK"},
    {22550, "Face-Lifting Wizard Rules Page"},
    {22551, "<P1>"},
    {22552, "<NH>[</NH><*!]><NH>]</NH>"},
    {22553,
     "Wizard generated rule to find a data field surrounded by square brackets, and change to Windows Edit "
     "Field appearance."},
    {22554, "<PCKEY(<P1>)>"},
    {22555, "[<NH><*!]></NH>]"},
    {22556, "Wizard generated rule to find and hide surrounding square brackets."},
    {22557, "<P1><?AU></P1><*! >"},
    {22558, "Wizard generated rule to convert a horizontal single word Ring Menu to clickable buttons."},
    {22559, "<P1>F<*#></P1>"},
    {22560,
     "Wizard generated rule to find Function Keys, make them clickable, and action the appropriately mapped "
     "PC key."},
    {22561, "http://<P1>"},
    {22562, "<P1>www.<*U></P1>"},
    {22563, "Wizard generated rule to identify web addresses based upon a 'www.' prefix."},
    {22564, "mailto:<P1>"},
    {22565, "<P1><*DS1>@<*DS1></P1>"},
    {22566, "Wizard generated rule to identify e-mail addresses based upon the use of the '@' character."},
    {22567, "Wizard generated Page Switching Rule to activate Face-Lifting Wizard Rules Page."},
    {24000, "You must select what determines this location has focus."},
    {24001, "You must configure the sequence to send to navigate from this location to the next."},
    {25031, "Code Page 1257 - Windows Baltic"},
};

const DialogItem kProtectionFailureItems[] = {
    {DialogControl::Static, 20123, nullptr, SS_ICON},
    {DialogControl::Static, 20124, nullptr},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kProtectionFailureDialog =
    MakeDialogTemplate("Protection failure", 0, 0, 0, kProtectionFailureItems);

const DialogItem kRemoteSystemNameItems[] = {
    {DialogControl::Static, IDC_STATIC, "Add &New:"},
    {DialogControl::Edit, 22403, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, 22401, "&Add"},
    {DialogControl::ListBox, 22400, nullptr, WS_VSCROLL},
    {DialogControl::CheckBox, 22418, "&Sort List Alphabetically"},
    {DialogControl::CheckBox, 22405, "Lock &Contents"},
    {.kind = DialogControl::PushButton, .id = 22402, .text = "&Remove", .place = DialogPlace::Side},
    {.kind = DialogControl::PushButton, .id = 22409, .text = "&Up", .place = DialogPlace::Side},
    {.kind = DialogControl::PushButton, .id = 22410, .text = "&Down", .place = DialogPlace::Side},
};
const DialogTemplate kRemoteSystemNamePage =
    MakeDialogTemplate("Remote System Name", WS_CHILD, 0, 0, kRemoteSystemNameItems);

// Every program loads this library; the pictures and icons are encoded, and the table made, at the first
// lookup that reaches it.
const ResourceEntry* Entries(std::size_t* count) {
    static const std::array<std::vector<BYTE>, std::size(kPictures)> kPictureData = EncodePictures();
    static const std::vector<BYTE> kWarningIconData = EncodeIcon(kWarningIcon);
    static const std::vector<BYTE> kPreferencesIconData = EncodeIcon(kPreferencesIcon);
    static const ResourceEntry kEntries[] = {
        {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
        {RT_GROUP_ICON, MAKEINTRESOURCE(20125), kWarningIconData.data(), kWarningIconData.size()},
        {RT_DIALOG, MAKEINTRESOURCE(20106), &kLoginDialog, sizeof kLoginDialog},
        {RT_DIALOG, MAKEINTRESOURCE(20122), &kProtectionFailureDialog, sizeof kProtectionFailureDialog},
        {RT_DIALOG, MAKEINTRESOURCE(20169), &kAppearancePage, sizeof kAppearancePage},
        {RT_DIALOG, MAKEINTRESOURCE(20195), &kAdvancedAppearanceDialog, sizeof kAdvancedAppearanceDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22320), &kDefineTokenDialog, sizeof kDefineTokenDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22321), &kTokenListDialog, sizeof kTokenListDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22322), &kSoundActionDialog, sizeof kSoundActionDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22324), &kMessageBoxDialog, sizeof kMessageBoxDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22325), &kImageDialog, sizeof kImageDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22326), &kDefaultAppearanceDialog, sizeof kDefaultAppearanceDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22328), &kTextSubstitutionDialog, sizeof kTextSubstitutionDialog},
        {RT_BITMAP, MAKEINTRESOURCE(22332), kPictureData[0].data(), kPictureData[0].size()},
        {RT_BITMAP, MAKEINTRESOURCE(22333), kPictureData[1].data(), kPictureData[1].size()},
        {RT_BITMAP, MAKEINTRESOURCE(22334), kPictureData[2].data(), kPictureData[2].size()},
        {RT_BITMAP, MAKEINTRESOURCE(22335), kPictureData[3].data(), kPictureData[3].size()},
        {RT_BITMAP, MAKEINTRESOURCE(22337), kPictureData[4].data(), kPictureData[4].size()},
        {RT_DIALOG, MAKEINTRESOURCE(22337), &kSmartCursorDialog, sizeof kSmartCursorDialog},
        {RT_BITMAP, MAKEINTRESOURCE(22338), kPictureData[5].data(), kPictureData[5].size()},
        {RT_BITMAP, MAKEINTRESOURCE(22339), kPictureData[6].data(), kPictureData[6].size()},
        {RT_DIALOG, MAKEINTRESOURCE(22399), &kRemoteSystemNamePage, sizeof kRemoteSystemNamePage},
        {RT_DIALOG, MAKEINTRESOURCE(22420), &kPageNameDialog, sizeof kPageNameDialog},
        // The utility library's own windows (UtilityWindows.cpp).
        {RT_DIALOG, MAKEINTRESOURCE(106), &kAudioPage, sizeof kAudioPage},
        {RT_DIALOG, MAKEINTRESOURCE(166), &kActionAsDialog, sizeof kActionAsDialog},
        {RT_DIALOG, MAKEINTRESOURCE(20111), &kAboutDialog, sizeof kAboutDialog},
        {RT_DIALOG, MAKEINTRESOURCE(20112), &kSplashDialog, sizeof kSplashDialog},
        {RT_DIALOG, MAKEINTRESOURCE(20127), &kOtherCopyrights, sizeof kOtherCopyrights},
        {RT_MENU, MAKEINTRESOURCE(20137), &kActionMenu, sizeof kActionMenu},
        {RT_BITMAP, MAKEINTRESOURCE(20137), kAboutPictureData.data(), kAboutPictureData.size()},
        {RT_BITMAP, MAKEINTRESOURCE(20138), kAboutPictureData.data(), kAboutPictureData.size()},
        {RT_DIALOG, MAKEINTRESOURCE(22111), &kKeySequenceDialog, sizeof kKeySequenceDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22120), &kKeyTerminalDialog, sizeof kKeyTerminalDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22121), &kPlayScriptDialog, sizeof kPlayScriptDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22122), &kFileComponents, sizeof kFileComponents},
        {RT_BITMAP, MAKEINTRESOURCE(22123), kComponentImages.data(), kComponentImages.size()},
        {RT_GROUP_ICON, MAKEINTRESOURCE(22323), kPreferencesIconData.data(), kPreferencesIconData.size()},
        {RT_DIALOG, MAKEINTRESOURCE(22330), &kHintDialog, sizeof kHintDialog},
        {RT_DIALOG, MAKEINTRESOURCE(22423), &kAdvancedPrefsPage, sizeof kAdvancedPrefsPage},
    };
    *count = std::size(kEntries);
    return kEntries;
}

const ModuleResources kResources{kStrings, std::size(kStrings), nullptr, 0, Entries};
} // namespace
QRT_MODULE_RESOURCES(kResources)
