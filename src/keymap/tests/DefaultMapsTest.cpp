// The default maps send what a DEC keyboard sends: the VT100 plug-in's map, programmed by the VT100
// emulation as the host switches cursor-key and keypad modes, and the VT420 PC layout's map, checked
// against the terminfo entries of those terminals (infocmp from ncurses).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KeyMapTestSupport.h"
#include "emulations/vt100/CVT100TE.h"
#include "engine/tests/EngineTestSupport.h"
#include "platform/MessageBox.h"

namespace qrt::test {
namespace {

// A terminfo string capability's bytes: \E, ^X, \r, \n, \b, \\ and octal escapes.
std::string DecodeTerminfo(const std::string& text) {
    // Escapes are decoded in a single pass. A caret turns the next character into a control code
    // by keeping its low five bits, so "^[" gives 0x1B, and "^?" gives 0x7F. A trailing lone '^'
    // or '\' is kept as itself.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size()) {
            bytes += static_cast<char>(text[++i] == '?' ? 0x7F : text[i] & 0x1F);
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[++i];
            if (c == 'E' || c == 'e')
                bytes += '\x1b';
            else if (c == 'r')
                bytes += '\r';
            else if (c == 'n')
                bytes += '\n';
            else if (c == 'b')
                bytes += '\b';
            else if (c >= '0' && c <= '7') {
                // Up to three octal digits are read, so "\0331" gives 27 followed by a literal
                // '1'.
                int value = 0;
                for (int digits = 0; digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                     ++digits)
                    value = value * 8 + (text[i++] - '0');
                // The digit loop stops past the last digit; stepping back one lets the outer
                // loop's ++i land on the next unread character.
                --i;
                bytes += static_cast<char>(value);
            } else
                bytes += c;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The string capabilities of a terminal type, by name.
std::map<std::string, std::string> Terminfo(const char* type) {
    // Only capabilities written as name=value are collected. Boolean ones have no '=', and numeric
    // ones use '#', so neither is kept.
    std::map<std::string, std::string> capabilities;
    // stderr is discarded, so an unknown type or a missing infocmp gives an empty map rather than
    // output on the console; callers assert that the map is not empty.
    const std::string command = std::string("infocmp -1 ") + type + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return capabilities;
    // Each fgets call reads at most 511 characters of a line.
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        std::string text = line;
        const size_t start = text.find_first_not_of(" \t");
        const size_t equals = text.find('=');
        // The value runs from '=' to the last comma, so an escaped "\," inside it survives. For
        // example, "\tkcuu1=\EOA," gives kcuu1 mapped to ESC O A.
        const size_t end = text.rfind(',');
        if (start == std::string::npos || equals == std::string::npos || end == std::string::npos ||
            end < equals)
            continue;
        capabilities[text.substr(start, equals - start)] =
            DecodeTerminfo(text.substr(equals + 1, end - equals - 1));
    }
    pclose(pipe);
    return capabilities;
}

// Ties a VT100 default key map to a VT100 emulation, so host output fed through the emulator
// reprograms the keys the map sends.
class VT100Session {
public:
    VT100Session() {
        // Loading the defaults first means the terminal data below is built around a ready key
        // map.
        EXPECT_TRUE(keys.OpenDefaults("qrtvt100.dll", "VT100"));
        data = std::make_unique<CTeData>(&views, &keys, 61000, 1);
        data->SetComms(&comms);
        data->m_pEmulator = &emulator;
        emulator.InitialiseTerminal(data.get());
    }
    // Detaches the fake comms before the members are torn down.
    ~VT100Session() { data->SetComms(nullptr); }

    // Bytes pass through the emulator as if the host had sent them, so mode changes such as keypad
    // modes reach the key map.
    void Feed(const std::string& bytes) {
        std::vector<BYTE> block(bytes.begin(), bytes.end());
        emulator.CheckOutput(data.get(), block.data(), static_cast<int>(block.size()));
    }

    // The members are declared before data, so they are built before it and destroyed after it,
    // and the addresses data keeps stay valid.
    RecordingViews views;
    FakeComms comms;
    CKeyMapInfo keys;
    CVT100TE emulator;
    std::unique_ptr<CTeData> data;
};

struct KeyCase {
    UINT scanCode;
    const char* capability;
};

// Each key is checked against the terminfo entry of the real terminal rather than literals, in
// both the host's application modes and its normal modes.
TEST(DefaultMaps, VT100KeysFollowTheHostsModesAsTerminfoSays) {
    const auto vt100 = Terminfo("vt100");
    ASSERT_FALSE(vt100.empty()) << "infocmp (ncurses-bin) is needed";
    VT100Session session;
    EXPECT_EQ(session.keys.GetTermKeyboardTypeName(), "VT100");

    // Terminfo describes the keys in application mode, which its smkx string turns on.
    session.Feed(vt100.at("smkx"));
    const KeyCase application[] = {
        {0x148, "kcuu1"}, {0x150, "kcud1"}, {0x14B, "kcub1"}, {0x14D, "kcuf1"}, // arrows
        {59, "kf1"},      {60, "kf2"},      {61, "kf3"},      {62, "kf4"},      // F1-F4: PF1-PF4
        {0x145, "kf1"},   {0x135, "kf2"},   {55, "kf3"},                        // Num Lock / *
        {0x11C, "kent"},  {14, "kbs"},                                          // Enter, Backspace
        {82, "kc1"},      {79, "ka1"},      {80, "kb2"},      {81, "ka3"},      // keypad 0-3
        {75, "kf5"},      {76, "kf6"},      {77, "kf7"},      {71, "kf9"},      // keypad 4-7
        {72, "kf10"},     {73, "kf0"},      {78, "kf8"},      {83, "kc3"},      // 8, 9, comma, period
    };
    for (const KeyCase& key : application) {
        EXPECT_EQ(Sends(session.keys, key.scanCode), vt100.at(key.capability))
            << "scan code " << key.scanCode << " as " << key.capability;
        // The keypad is the VT100's keypad with NumLock off as well.
        EXPECT_EQ(Sends(session.keys, key.scanCode, 0, 0, 0, 0), vt100.at(key.capability));
    }

    // rmkx returns to cursor and numeric keypad mode.
    session.Feed(vt100.at("rmkx"));
    const std::pair<UINT, const char*> normal[] = {
        {0x148, "\x1b[A"}, {0x150, "\x1b[B"}, {0x14B, "\x1b[D"}, {0x14D, "\x1b[C"},
        {59, "\x1bOP"},    {82, "0"},         {73, "9"},         {78, ","},
        {74, "-"},         {83, "."},         {0x11C, "\r"},     {0x153, "\x7f"},
    };
    // In normal mode the arrows send CSI sequences, PF1 is unchanged, and the keypad sends its
    // digits and punctuation.
    for (const auto& [scanCode, bytes] : normal)
        EXPECT_EQ(Sends(session.keys, scanCode), bytes) << "scan code " << scanCode;
    // Ctrl+Enter is the Line Feed key; Alt+Up falls back to Up; Ctrl+Up is not mapped.
    EXPECT_EQ(Sends(session.keys, 28, 0, 1), "\n");
    EXPECT_EQ(Sends(session.keys, 0x148, 0, 0, 1), "\x1b[A");
    // "(not mapped)" is what Sends reports for a key with no binding.
    EXPECT_EQ(Sends(session.keys, 0x148, 0, 1), "(not mapped)");
}

// The host turns on cursor-key and keypad application modes (ESC [ ? 1 h and ESC =). The test then
// checks that this changes what Up sends but never what the map serializes.
TEST(DefaultMaps, TheHostsProgrammingIsNeverStored) {
    VT100Session session;
    // The archive taken before the host's programming is the reference for every later store.
    const std::string before = Store([&](CArchive& ar) { session.keys.Serialize(ar); });
    session.Feed("\x1b[?1h\x1b=");
    ASSERT_EQ(Sends(session.keys, 0x148), "\x1bOA");
    // Stored forms carry the user's sequences; the session goes on with the host's.
    EXPECT_EQ(Store([&](CArchive& ar) { session.keys.Serialize(ar); }), before);
    EXPECT_EQ(Sends(session.keys, 0x148), "\x1bOA");
    // So does a copy (the options sheet's working copy).
    CKeyMapInfo copy;
    // A copy keeps the host-programmed sending, yet stores the same bytes as the original.
    copy.LoadContents(session.keys);
    EXPECT_EQ(Sends(copy, 0x148), "\x1bOA");
    EXPECT_EQ(Store([&](CArchive& ar) { copy.Serialize(ar); }), before);
    // Reading a map again drops what the host programmed.
    ReadInto(session.keys, before);
    EXPECT_EQ(Sends(session.keys, 0x148), "\x1b[A");
}

// What a PC key hands out in the default maps, NumLock on unless told.
struct PCKey {
    const char* name;
    UINT scanCode;
    int shift, ctrl, alt;
    std::string bytes;
    // Defaults to on, so entries name the NumLock state only when it is off.
    int numLock = 1;
};

// Each failure is labelled with the key's name.
void ExpectKeys(CKeyMapInfo& map, const std::vector<PCKey>& keys) {
    for (const PCKey& key : keys)
        EXPECT_EQ(Sends(map, key.scanCode, key.shift, key.ctrl, key.alt, key.numLock), key.bytes) << key.name;
}

TEST(DefaultMaps, EveryTerminalKeyIsReachedFromAPCKey) {
    CKeyMapInfo vt;
    ASSERT_TRUE(vt.OpenDefaults("qrtvt420.dll", "VT420 PC"));
    ExpectKeys(vt, {
                       {"F1 is PF1", 59, 0, 0, 0, "\x1bOP"},
                       {"F5 is Break", 63, 0, 0, 0, ""},
                       {"Shift+F1 is F11", 59, 1, 0, 0, "\x1b[23~"},
                       {"Shift+F2 is F12", 60, 1, 0, 0, "\x1b[24~"},
                       {"Alt+F3 is F13", 61, 0, 0, 1, "\x1b[25~"},
                       {"Alt+Shift+F10 is F20", 68, 1, 0, 1, "\x1b[34~"},
                       {"Shift+F12 is F12", 88, 1, 0, 0, "\x1b[24~"},
                       {"Ctrl+F6 is not mapped", 64, 0, 1, 0, "(not mapped)"},
                       {"Shift+Up", 0x148, 1, 0, 0, "\x1b[A"},
                       {"Ctrl+Left", 0x14B, 0, 1, 0, "\x1b[D"},
                       {"Shift+Backspace", 14, 1, 0, 0, "\b"},
                       {"keypad 7", 71, 0, 0, 0, "7"},
                       {"keypad 5 without NumLock", 76, 0, 0, 0, "5", 0},
                       {"keypad . without NumLock", 83, 0, 0, 0, "\x1b[3~", 0},
                       {"Alt+keypad -", 74, 0, 0, 1, "-"},
                       {"Ctrl+Space", 57, 0, 1, 0, std::string(1, '\0')},
                       {"Ctrl+3 is ESC", 4, 0, 1, 0, "\x1b"},
                       {"Ctrl+6 is RS", 7, 0, 1, 0, "\x1e"},
                       {"Ctrl+8 is DEL", 9, 0, 1, 0, "\x7f"},
                   });

    // The Wyse half checks against the wy60 terminfo entry, as the VT100 test does.
    const auto wy60 = Terminfo("wy60");
    ASSERT_FALSE(wy60.empty()) << "infocmp (ncurses-bin) is needed";
    CKeyMapInfo wyse;
    ASSERT_TRUE(wyse.OpenDefaults("qrtwy60.dll", "Wyse ASCII"));
    struct TerminfoKey {
        UINT scanCode;
        int shift, ctrl;
        const char* capability;
    };
    const TerminfoKey keys[] = {
        {59, 0, 0, "kf1"},      {68, 0, 0, "kf10"},     {88, 0, 0, "kf12"},     {59, 0, 1, "kf13"},
        {62, 0, 1, "kf16"},     {0x148, 0, 0, "kcuu1"}, {0x150, 0, 0, "kcud1"}, {0x14B, 0, 0, "kcub1"},
        {0x14D, 0, 0, "kcuf1"}, {0x147, 0, 0, "khome"}, {0x147, 1, 0, "kHOM"},  {0x149, 0, 0, "kpp"},
        {0x151, 0, 0, "knp"},   {0x14F, 0, 0, "kel"},   {0x14F, 1, 0, "ked"},   {0x153, 0, 0, "kdch1"},
        {0x153, 1, 0, "kdl1"},  {0x152, 0, 1, "kich1"}, {0x152, 1, 1, "kil1"},  {0x152, 1, 0, "krpl"},
        {15, 1, 0, "kcbt"},     {0x135, 0, 0, "kent"},  {55, 0, 0, "kprt"},     {72, 0, 0, "kcuu1"},
    };
    // Scan codes below 0x100 are read with NumLock off and extended ones with it on. So keypad 72
    // acts as Up (kcuu1), while 0x135 is read with NumLock on as kent.
    for (const TerminfoKey& key : keys)
        EXPECT_EQ(Sends(wyse, key.scanCode, key.shift, key.ctrl, 0, key.scanCode < 0x100 ? 0 : 1),
                  wy60.at(key.capability))
            << "scan code " << key.scanCode << " as " << key.capability;
    // These are bindings that terminfo does not describe, such as Shift+F1, which sends SOH, a
    // backquote and CR.
    ExpectKeys(wyse, {
                         {"Shift+F1", 59, 1, 0, 0, "\x01`\r"},
                         {"Ctrl+Shift+F4 is shifted F16", 62, 1, 1, 0, "\x01o\r"},
                         {"Insert", 0x152, 0, 0, 0, "\x1bq"},
                         {"keypad Enter", 0x11C, 0, 0, 0, "\r"},
                         {"keypad . without NumLock", 83, 0, 0, 0, "\x1bW", 0},
                     });
}

} // namespace
} // namespace qrt::test
