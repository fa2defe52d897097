// The keyboard layout plug-ins through their exports, their resources read back with the real archive,
// and the VT420 PC keyboard's default map against the terminfo entry of the VT220.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "KeyMapTestSupport.h"
#include "keymap/KeyboardLayoutExports.h"
#include "keymap/layouts/common/TerminalLayout.h"
#include "platform/Resources.h"

namespace qrt::test {
namespace {

// Loads the named library and resolves one export, cast to the caller's function-pointer type. A
// missing library or export is recorded as a non-fatal failure carrying the library and export
// name, and a null pointer is returned.
template <class F> F Export(const char* library, const char* name) {
    HMODULE module = LoadLibrary(library);
    EXPECT_NE(module, nullptr) << library;
    auto proc = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
    EXPECT_NE(proc, nullptr) << library << " " << name;
    return proc;
}

// Calls the layout's GetKeyTextString export, which fills the CString passed to it. The numLock
// argument picks the keypad's NumLock-on text: key 71 reads as Home with 0 and as Keypad 7 with 1.
CString KeyText(const char* library, int keyId, int numLock) {
    CString text;
    Export<PFN_GetKeyTextString>(library, "GetKeyTextString")(keyId, text, numLock);
    return text;
}

// Copies a resource's bytes, sized by SizeofResource, into a std::string. A resource that cannot
// be found yields an empty string, which the tests below treat as "the layout has none".
std::string Resource(const char* library, const char* type, const char* name) {
    HMODULE module = LoadLibrary(library);
    HRSRC resource = FindResource(module, name, type);
    if (!resource)
        return {};
    return std::string(static_cast<const char*>(LockResource(resource)), SizeofResource(module, resource));
}

TEST(Layouts, PCLayoutsKeyTextsAndKeypad) {
    // Without NumLock the keypad reads as the navigation keys of its places.
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 71, 0), "Hme\nHome");
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 71, 1), "7\nKeypad 7");
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 76, 0), "5\nKeypad 5");
    // The UK main Enter has a key-top picture line before its name, while the US one at 506 is a
    // bare name.
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 28, 1), "\"IDB_ENTER\"\nEnter");
    EXPECT_EQ(KeyText("qrtkeyus.dll", 28, 1), "Enter");
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 43, 1), "#\nHash");
    EXPECT_EQ(KeyText("qrtkeyus.dll", 43, 1), "\\\nBack Slash");
    // 284 is 28 + 0x100, the extended code of keypad Enter. Its text has a legend, a name and a
    // key-top picture, one per line.
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 284, 1), "Ent\nEnter\n\"IDB_KEYPAD\"");
    // An id the layout does not know gives empty text rather than an error.
    EXPECT_EQ(KeyText("qrtkeyuk.dll", 999, 1), "");
    // Each layout answers IsKeypadKey for ids 0 to 511. The sum must be exactly 11, and ids 74 and
    // 78 must count for none of them.
    for (const char* library : {"qrtkeyuk.dll", "qrtkeyus.dll", "qrtvt4pc.dll", "znlwykb.dll"}) {
        auto isKeypad = Export<PFN_IsKeypadKey>(library, "IsKeypadKey");
        int keypadKeys = 0;
        for (int id = 0; id < 512; ++id)
            keypadKeys += isKeypad(id);
        EXPECT_EQ(keypadKeys, 11) << library;
        EXPECT_EQ(isKeypad(74) + isKeypad(78), 0) << library;
    }
}

// ProgramTerminalKey parses name'sequence' text. It returns the key's id and leaves only the
// sequence in the string. Modifier prefixes are accepted in either order and either letter case.
TEST(Layouts, VTLayoutExports) {
    auto program = Export<PFN_ProgramTerminalKey>("qrtvt4pc.dll", "ProgramTerminalKey");
    struct Case {
        const char* text;
        int id;
        const char* left; // the string afterwards
    };
    // The last three cases are malformed: an unclosed quote, a second sequence, or no quote at
    // all. Each returns -1 and leaves the text untouched.
    const Case cases[] = {
        {"shift-f6'AB'", 2007, "AB"},
        {"F1''", 2, ""},
        {"ALT-SHIFT-F12'x'", 6013, "x"},
        {"shift-alt-f2'x'", 6003, "x"},
        {"kp7'\x1bOw'", 52, "\x1bOw"},
        {"ALT-KPMINUS'-'", 4034, "-"},
        {"UP'\x1bOA'", 85, "\x1bOA"},
        {"PF1'x'", 0, "x"},
        {"F6'x", -1, "F6'x"},
        {"F6'x'y'", -1, "F6'x'y'"},
        {"F6", -1, "F6"},
    };
    // The export rewrites the CString in place, so each case starts from its own copy.
    for (const Case& c : cases) {
        CString text = c.text;
        EXPECT_EQ(program(text), c.id) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }

    // With 0 the export rewrites a keypad id to its editing-key id, as each pair shows. With 1 the
    // id stays as it was. Id 70 is the same either way.
    auto adjust = Export<PFN_GetNumlockAdjustedScanCode>("qrtvt4pc.dll", "GetNumlockAdjustedScanCode");
    for (auto [keypad, editing] : {std::pair{52, 122}, {99, 115}, {70, 70}, {98, 116}}) {
        int id = keypad;
        adjust(&id, 0);
        EXPECT_EQ(id, editing);
        id = keypad;
        adjust(&id, 1);
        EXPECT_EQ(id, keypad);
    }
    EXPECT_EQ(Export<PFN_IsPCKeyboardStyle>("qrtvt4pc.dll", "IsPCKeyboardStyle")(), 1);

    // Without NumLock (a headless keyboard has it off) keypad 7 sends the Home key's string 1122.
    auto escape = Export<PFN_GetTerminalEscapeCode>("qrtvt4pc.dll", "GetTerminalEscapeCode");
    // The same CString is reused across calls. Each call replaces its contents, as the
    // expectations show.
    CString sequence;
    escape(52, false, false, false, sequence);
    EXPECT_EQ(sequence, "\x1b[1~");
    // The first flag switches id 27 from DEL to backspace.
    escape(27, false, false, false, sequence);
    EXPECT_EQ(sequence, "\x7f");
    escape(27, true, false, false, sequence);
    EXPECT_EQ(sequence, "\b");
    escape(7, true, false, false, sequence);
    EXPECT_EQ(sequence, "\x1b[29~");
}

// The Wyse program text ends with 0x7f instead of a closing quote. Its first character picks the
// key, and the rest is the sequence.
TEST(Layouts, WyseLayoutExports) {
    auto program = Export<PFN_ProgramTerminalKey>("znlwykb.dll", "ProgramTerminalKey");
    struct Case {
        std::string text;
        int id;
        std::string left;
    };
    // An empty sequence leaves the key's default in the string: A becomes 0x01, A, CR. A leading
    // character the layout does not know (the ~ case) returns -1 with the text unchanged.
    const Case cases[] = {
        {"A\x7f", 3,
         "\x01"
         "A\r"},
        {"Ahello\x7f", 3, "hello"},
        {"`x\x7f", 2002, "x"},
        {"L\x7f", 600, "\x01L\r"},
        {"o\x7f", 2603, "\x01o\r"},
        {"#\x7f", 49,
         "\x0f"
         "7"},
        {" \x7f", 1, "\x1b"},
        {"}\x7f", 610, "\x1bT"},
        {"zq\x7f", 2610, "q"},
        {"~x\x7f", -1, "~x\x7f"},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        EXPECT_EQ(program(text), c.id) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
    CMapItem function("Shift-F3", CMapItem::typeTerminalKey, "x", 1);
    CMapItem other("Up", CMapItem::typeTerminalKey, "x", 1);
    // ConfigureMapItem returns 1 and sets both flags only for the function-key item. The Up item
    // gets 0 and keeps both flags clear.
    auto configure = Export<PFN_ConfigureMapItem>("znlwykb.dll", "ConfigureMapItem");
    EXPECT_EQ(configure(&function), 1);
    EXPECT_TRUE(function.IsFunctionKey() && function.IsLocalBypass());
    EXPECT_EQ(configure(&other), 0);
    EXPECT_FALSE(other.IsFunctionKey() || other.IsLocalBypass());

    // Loading the Wyse defaults marks the title function keys of the map.
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtwy60.dll", "Wyse ASCII"));
    EXPECT_EQ(map.GetTermKeyboardTypeName(), "Wyse ASCII");
    // 59 is F1's scan code, the same value as kF1 in the look-up test.
    CMapData* f1 = map.LookUpMapData(59, 0, 0, 0, 0, 0);
    ASSERT_NE(f1, nullptr);
    EXPECT_TRUE(f1->GetMapItem(0)->IsFunctionKey());
    EXPECT_EQ(f1->GetMapItem(0)->GetRealSequence(), "\x01@\r");
    // 0x148 is the extended Up arrow, whose item is not marked as a function key.
    EXPECT_FALSE(map.LookUpMapData(0x148, 0, 0, 0, 0, 0)->GetMapItem(0)->IsFunctionKey());
    // The host's function-key program reaches the PC key titled with it.
    map.ProgramKey("@new\x7f", 2);
    // Sends looks up with no modifiers and NumLock on. The programmed bytes replace the 0x01 @ CR
    // default seen at 614.
    EXPECT_EQ(Sends(map, 59), "new");
}

TEST(Layouts, WholeSequenceTokensOfTheTerminalLayouts) {
    // Only a whole token is replaced: <BS>x and None come back unchanged, and <BLANK> becomes the
    // empty sequence.
    const std::pair<CString, CString> cases[] = {{"<VT>", "\x0B"},  {"<FF>", "\x0C"}, {"<BS>", "\b"},
                                                 {"<DEL>", "\x7F"}, {"<BLANK>", ""},  {"<BS>x", "<BS>x"},
                                                 {"None", "None"}};
    for (const auto& [text, sequence] : cases)
        EXPECT_EQ(qrt::keymap::LayoutSequenceToken(text), sequence) << text;
}

// A records value of 0 means the exact count is not checked, only that there are more than 10.
TEST(Layouts, ResourcesReadBackAndStoreToTheSameBytes) {
    struct Case {
        const char* library;
        const char* type;        // the default map's keyboard type, or null for none
        const char* terminalLib; // its terminal library
        size_t hotSpots;
        int records = 0; // the default map's records, where they are counted
    };
    const Case cases[] = {
        {"qrtkeyuk.dll", nullptr, nullptr, 102},
        {"qrtkeyus.dll", nullptr, nullptr, 101},
        {"qrtvt4pc.dll", "VT420 PC", "qrtvt420.dll", 103, 105},
        {"znlwykb.dll", "Wyse ASCII", "qrtwy60.dll", 101, 68},
        {"qrtvt100.dll", "VT100", "qrtvt100.dll", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // The hot-spot resource holds a picture string, a count, that many archived CHotSpot
        // objects, and then three RECTs.
        const std::string hotSpots = Resource(c.library, kHotspotResourceType, kHotspotResource);
        if (c.hotSpots) {
            CString picture;
            DWORD count = 0;
            std::vector<std::unique_ptr<CObject>> read;
            EXPECT_TRUE(Load(hotSpots, [&](CArchive& ar) {
                ar >> picture >> count;
                for (DWORD i = 0; i < count; ++i) {
                    CObject* object = nullptr;
                    ar >> object;
                    // Each object read through the archive is put in a unique_ptr, so it is freed
                    // when the case ends.
                    read.emplace_back(object);
                    EXPECT_NE(dynamic_cast<CHotSpot*>(object), nullptr);
                }
                RECT lights[3];
                for (RECT& light : lights)
                    ar >> light;
            }));
            EXPECT_EQ(count, c.hotSpots);
        }
        const std::string keymap = Resource(c.library, kKeymapResourceType, kDefaultKeymapResource);
        // The PC layouts carry no default key map, so their resource must be absent.
        if (!c.type) {
            EXPECT_TRUE(keymap.empty());
            continue;
        }
        CKeyMapInfo map;
        ReadInto(map, keymap);
        EXPECT_EQ(map.GetTermKeyboardTypeName(), c.type);
        EXPECT_EQ(map.GetTermDLLName(), c.terminalLib);
        // Every default map is bound to the UK PC layout.
        EXPECT_EQ(map.GetPCDLLName(), "qrtkeyuk.dll");
        if (c.records)
            EXPECT_EQ(map.GetNumberOfMapItems(), c.records);
        else
            EXPECT_GT(map.GetNumberOfMapItems(), 10);
        // Storing the map again must give back the resource's exact bytes, so Serialize writes
        // what it reads.
        EXPECT_EQ(Store([&](CArchive& ar) { map.Serialize(ar); }), keymap);
    }
}

// A terminfo string capability's bytes (\E, ^X and plain characters are all the VT220 entry uses).
std::map<std::string, std::string> Terminfo(const char* type) {
    std::map<std::string, std::string> capabilities;
    // infocmp -1 prints one capability per line, and its errors are discarded. If the pipe cannot
    // start, the empty map makes the caller's ASSERT fail.
    FILE* pipe = popen((std::string("infocmp -1 ") + type + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return capabilities;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        // A string capability looks like name=value, with a trailing comma. Lines lacking '=' or a
        // comma after it are skipped. That covers the header and numeric capabilities, which use
        // '#'.
        const size_t start = text.find_first_not_of(" \t"), equals = text.find('='), end = text.rfind(',');
        if (start == std::string::npos || equals == std::string::npos || end == std::string::npos ||
            end < equals)
            continue;
        std::string bytes;
        for (size_t i = equals + 1; i < end; ++i) {
            // \E becomes ESC, and ^X keeps the low five bits of X: ^H is 0x48 & 0x1F = 0x08. Any
            // other backslash escape is copied as it stands.
            if (text[i] == '\\' && text[i + 1] == 'E')
                bytes += '\x1b', ++i;
            else if (text[i] == '^')
                bytes += static_cast<char>(text[++i] & 0x1F);
            else
                bytes += text[i];
        }
        capabilities[text.substr(start, equals - start)] = bytes;
    }
    pclose(pipe);
    return capabilities;
}

TEST(Layouts, VT420PCKeysSendWhatTheVT220TerminfoEntrySays) {
    const auto vt220 = Terminfo("vt220");
    ASSERT_FALSE(vt220.empty()) << "infocmp (ncurses-bin) is needed";
    CKeyMapInfo map;
    ASSERT_TRUE(map.OpenDefaults("qrtvt420.dll", "VT420 PC"));
    struct KeyCase {
        UINT scanCode;
        int shift;
        const char* capability;
    };
    // The VT220's key at the place of a PC's Backspace sends DEL; terminfo's kbs (^H) follows PC usage,
    // so it is not compared.
    const KeyCase keys[] = {
        {0x148, 0, "kcuu1"}, {0x150, 0, "kcud1"}, {0x14B, 0, "kcub1"}, {0x14D, 0, "kcuf1"},
        {59, 0, "kf1"},      {60, 0, "kf2"},      {61, 0, "kf3"},      {62, 0, "kf4"},
        {64, 0, "kf6"},      {65, 0, "kf7"},      {66, 0, "kf8"},      {67, 0, "kf9"},
        {68, 0, "kf10"},     {87, 0, "kf11"},     {88, 0, "kf12"},     {61, 1, "kf13"},
        {62, 1, "kf14"},     {63, 1, "khlp"},     {64, 1, "krdo"},     {65, 1, "kf17"},
        {66, 1, "kf18"},     {67, 1, "kf19"},     {68, 1, "kf20"},     {0x152, 0, "kich1"},
        {0x153, 0, "kdch1"}, {0x147, 0, "kfnd"},  {0x14F, 0, "kslt"},  {0x149, 0, "kpp"},
        {0x151, 0, "knp"},
    };
    // at() throws if the entry lacks a capability, which fails the test instead of comparing
    // against an empty string.
    for (const KeyCase& key : keys)
        EXPECT_EQ(Sends(map, key.scanCode, key.shift), vt220.at(key.capability))
            << "scan code " << key.scanCode << " shift " << key.shift << " as " << key.capability;
    EXPECT_EQ(Sends(map, 14), "\x7f");

    // The host's cursor-key and keypad modes reach the PC keys through the layout's key names.
    map.ProgramKey("UP'\x1bOA'", 1);
    map.ProgramKey("KP7'\x1bOw'", 1);
    map.ProgramKey("KPENTER'\x1bOM'", 1);
    EXPECT_EQ(Sends(map, 0x148), "\x1bOA");
    EXPECT_EQ(Sends(map, 72, 0, 0, 0, 0), "\x1bOA"); // the keypad's 8 without NumLock is Up too
    EXPECT_EQ(Sends(map, 71), "\x1bOw");
    EXPECT_EQ(Sends(map, 0x11C), "\x1bOM");
    // With NumLock off, keypad 7 still sends Home's bytes. The KP7 program reaches only the
    // NumLock-on key.
    EXPECT_EQ(Sends(map, 71, 0, 0, 0, 0), "\x1b[1~");
}

} // namespace
} // namespace qrt::test

namespace qrt::test {
namespace {

// The 24-bit pixel of a packed bitmap (bottom-up rows) at x, y from the top.
std::uint32_t Pixel(const std::string& dib, int x, int y) {
    // Reads width and height from offsets 4 and 8 of the 40-byte BITMAPINFOHEADER. It takes 24-bit
    // pixels with no palette after the header.
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, dib.data() + 4, 4);
    std::memcpy(&height, dib.data() + 8, 4);
    // Rows are padded to four bytes: a width of 10 needs 30 bytes, stored as 32.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // Rows are stored bottom-up, so y from the top is row height - 1 - y.
    const size_t at = 40 + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x) * 3;
    // Pixel bytes are blue, green, red, so the result reads as 0xRRGGBB.
    return static_cast<std::uint8_t>(dib[at]) | static_cast<std::uint8_t>(dib[at + 1]) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(dib[at + 2])) << 16;
}

// A terminal key the default map sends but the picture leaves out could not be chosen when mapping.
TEST(Layouts, TheVT220PictureHoldsEveryKeyItsDefaultMapSends) {
    // The module handle is needed for LoadResourceString below.
    HMODULE module = LoadLibrary("qrtvt220.dll");
    ASSERT_NE(module, nullptr);
    std::set<std::string> onPicture;
    CString path;
    DWORD count = 0;
    Load(Resource("qrtvt220.dll", kHotspotResourceType, kHotspotResource), [&](CArchive& ar) {
        ar >> path >> count;
        for (DWORD i = 0; i < count; ++i) {
            CObject* object = nullptr;
            ar >> object;
            std::unique_ptr<CObject> owned(object);
            // A key's string is its legend, or legend, name and key-top picture a line each.
            const std::string text =
                LoadResourceString(module, static_cast<CHotSpot*>(object)->GetKeyCode()).c_str();
            // A one-line string is itself the key's name. Otherwise the name is the second line.
            const std::size_t line = text.find('\n');
            onPicture.insert(line == std::string::npos
                                 ? text
                                 : text.substr(line + 1, text.find('\n', line + 1) - line - 1));
        }
    });
    CKeyMapInfo map;
    ReadInto(map, Resource("qrtvt220.dll", kKeymapResourceType, kDefaultKeymapResource));
    ASSERT_GT(map.GetNumberOfMapItems(), 10);
    for (int i = 0; i < map.GetNumberOfMapItems(); ++i) {
        const CMapData* data = map.GetMapData(i);
        for (int j = 0; j < data->GetMapItemArraySize(); ++j) {
            const CMapItem* item = data->GetMapItem(j);
            if (item->GetType() != CMapItem::typeTerminalKey)
                continue;
            std::string key = item->GetText().c_str();
            // Shift- is stripped before Ctrl-. So Shift-Ctrl-X becomes X, but Ctrl-Shift-X becomes
            // Shift-X.
            for (const char* prefix : {"Shift-", "Ctrl-"})
                if (key.rfind(prefix, 0) == 0)
                    key.erase(0, std::strlen(prefix));
            EXPECT_TRUE(onPicture.count(key)) << key << " is not on the picture";
        }
    }
    // Keys the picture must hold whether or not the default map sends them.
    for (const char* key : {"F20", "PF4", "Keypad -", "Keypad ,", "Keypad Enter"})
        EXPECT_TRUE(onPicture.count(key)) << key;
}

TEST(Layouts, PicturesShowEveryHotSpot) {
    struct Case {
        const char* library;
        const char* graphic;
        const char* mask;
        std::vector<const char*> keyTops;
    };
    // Every layout carries the arrow and overlay bitmaps.
    const std::vector<const char*> common = {"IDB_UP",         "IDB_DOWN",          "IDB_LEFT",
                                             "IDB_RIGHT",      "IDB_OVERLAY_START", "IDB_OVERLAY_MID",
                                             "IDB_OVERLAY_END"};
    const Case cases[] = {
        {"qrtkeyuk.dll", "IDB_PC_GRAPHIC", "IDB_PC_MASK", {"IDB_BACKSPACE", "IDB_KEYPAD", "IDB_ENTER"}},
        {"qrtkeyus.dll", "IDB_PC_GRAPHIC", "IDB_PC_MASK", {"IDB_BACKSPACE", "IDB_KEYPAD"}},
        {"qrtvt4pc.dll", "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK", {"IDB_BACKSPACE", "IDB_KEYPAD"}},
        {"znlwykb.dll", "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK", {}},
        {"qrtvt100.dll", "IDB_TERMINAL_GRAPHIC", "IDB_TERM_MASK", {"IDB_KEYPAD", "IDB_ENTER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        for (const char* name : common)
            EXPECT_FALSE(Resource(c.library, RT_BITMAP, name).empty()) << name;
        for (const char* name : c.keyTops)
            EXPECT_FALSE(Resource(c.library, RT_BITMAP, name).empty()) << name;
        // This check does not depend on the case: the US layout never carries the IDB_ENTER key
        // top.
        EXPECT_EQ(Resource("qrtkeyus.dll", RT_BITMAP, "IDB_ENTER"), "");

        const std::string graphic = Resource(c.library, RT_BITMAP, c.graphic);
        const std::string mask = Resource(c.library, RT_BITMAP, c.mask);
        // The graphic must be longer than its 40-byte header. The mask must have the same size, so
        // one probe point addresses both.
        ASSERT_GT(graphic.size(), 40u);
        ASSERT_EQ(graphic.size(), mask.size());
        if (const char* keep = std::getenv("QRT_KEEP_SCREENSHOTS")) {
            // A bitmap file for looking at the picture.
            std::string file = "BM";
            // The file header is BM, then the file size (14 + DIB bytes), a zero reserved field,
            // and a pixel offset of 54 = 14 + 40.
            const std::uint32_t sizes[3] = {static_cast<std::uint32_t>(14 + graphic.size()), 0, 54};
            file.append(reinterpret_cast<const char*>(sizes), 12);
            std::ofstream(std::string(keep) + "/" + c.library + ".bmp", std::ios::binary) << file << graphic;
        }
        // Every hot spot lies on a key cap of the picture, inside the mask.
        CString path;
        DWORD count = 0;
        std::vector<std::unique_ptr<CObject>> hotSpots;
        Load(Resource(c.library, kHotspotResourceType, kHotspotResource), [&](CArchive& ar) {
            ar >> path >> count;
            for (DWORD i = 0; i < count; ++i) {
                CObject* object = nullptr;
                ar >> object;
                hotSpots.emplace_back(object);
            }
        });
        ASSERT_GT(hotSpots.size(), 0u);
        for (const auto& object : hotSpots) {
            const RECT& r = static_cast<CHotSpot*>(object.get())->GetHotspotRect();
            // The probe is the rectangle's centre: left 10, right 30, top 5, bottom 15 gives (20,
            // 10).
            const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
            // At the centre the mask must be white and the graphic 0xE1E1E1. Just right of the
            // rectangle, the mask must be 0.
            EXPECT_EQ(Pixel(mask, x, y), 0xFFFFFFu);
            EXPECT_EQ(Pixel(graphic, x, y), 0xE1E1E1u);
            EXPECT_EQ(Pixel(mask, r.right + 1, y), 0u);
        }
    }
}

} // namespace
} // namespace qrt::test
