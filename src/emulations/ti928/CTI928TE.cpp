// The TI928 emulator's differences from the VT320: binding, the order in which renditions apply and
// the status-line switch CSI 15 ; n x.
#include "emulations/ti928/CTI928TE.h"

#include "emulations/common/EmulationExports.h"
#include "engine/CGenTePage.h"

// The VT320 set-up runs first, so the terminal type set next is the one the data keeps.
void CTI928TE::InitialiseTerminal(CTeData* data) {
    CVT320TE::InitialiseTerminal(data);
    data->SetTerminalType("ti928");
    m_bInitialised = 0;
}

void CTI928TE::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                               int privateMarker) {
    if (*final == 'm' && privateMarker == 0) {
        // Each parameter acts at once, in order, except the Invisible changes, which act last: ESC [ 8 ; 0 m
        // leaves the text that follows invisible.
        int deferred[kMaxParameters];
        int count = 0;
        for (int i = 0; i <= lastIndex; ++i) {
            const int p = parameters[i];
            if (p == 8 || p == 28) {
                deferred[count++] = p == 8 ? kInvisibleOn : kInvisibleOff;
                continue;
            }
            // A parameter that MapSgrParameter maps to a negative code changes nothing.
            const int code = MapSgrParameter(p);
            if (code >= 0)
                SetAttributeMode(data, &code, 1);
        }
        // All deferred changes go in one call in their order of arrival, so 8;28 ends visible.
        if (count > 0)
            SetAttributeMode(data, deferred, count);
        return;
    }
    if ((*final == 'S' || *final == 'T') && privateMarker == 0) {
        // The first parameter is passed as given, together with whether the final byte is S.
        ScrollRegion(data, parameters[0], *final == 'S');
        return;
    }
    // CSI 15;1 x becomes action 150 and CSI 15;2 x action 152. Any other second value is swallowed
    // with no effect. Without a second parameter, the sequence goes on to the VT320.
    if (*final == 'x' && privateMarker == 0 && parameters[0] == 15 && lastIndex >= 1) {
        int action = 0;
        if (parameters[1] == 1)
            action = 150;
        else if (parameters[1] == 2)
            action = 152;
        if (action != 0) {
            int count = 0;
            // Passing a count of 0 leaves the action no parameter bytes to read.
            DecodeAction(data, action, final + 1, &count);
        }
        return;
    }
    CVT320TE::DecodeDelimiter(data, final, parameters, lastIndex, privateMarker);
}

namespace {

struct KeyCode {
    const char* name;
    int code;
};

// The function keys carry their key index plus 2000, so F6 at index 7 is 2007. The cursor and
// keypad keys carry their plain indices from the keyboard table.
constexpr KeyCode kProgrammableKeys[] = {
    {"F6", 2007},       {"F7", 2008},    {"F8", 2009},    {"F9", 2010},    {"F10", 2011}, {"F11", 2012},
    {"F12", 2013},      {"F13", 2017},   {"F14", 2018},   {"F15", 2019},   {"UP", 91},    {"DOWN", 101},
    {"LEFT", 100},      {"RIGHT", 102},  {"KP0", 103},    {"KP1", 92},     {"KP2", 93},   {"KP3", 94},
    {"KP4", 76},        {"KP5", 77},     {"KP6", 78},     {"KP7", 59},     {"KP8", 60},   {"KP9", 61},
    {"KPDECIMAL", 104}, {"KPCOMMA", 88}, {"KPMINUS", 32}, {"KPENTER", 95},
};

} // namespace

int TI928ProgramTerminalKey(CString& programming) {
    CString name;
    // A programming string that cannot be split into a name and text gives -1 before any lookup.
    if (!qrt::emulations::SplitKeyProgramming(programming, true, &name))
        return -1;
    return qrt::emulations::NamedKeyCode(name, kProgrammableKeys);
}
