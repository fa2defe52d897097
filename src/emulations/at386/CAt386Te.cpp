// The AT386 console emulator: where it differs from the SCO console it derives from.
#include "emulations/at386/CAt386Te.h"

#include "emulations/sco/ScoPluginExports.h"
#include "engine/CGenTePage.h"

// The remembered colours start as console colour 7 on 0 (palette entries 22 and 1 through
// GetRGBValue), so a reset of renditions before any ESC [ = F or G gives the SCO console's normal
// pair.
CAt386Te::CAt386Te() {
    m_bGClearsTabs = 1;
    m_bGMeaningLocked = 1;
    m_dwRememberedForeground = GetRGBValue(7);
    m_dwRememberedBackground = GetRGBValue(0);
    m_bColourReportEnabled = 0;
}

void CAt386Te::InitialiseTerminal(CTeData* data) {
    // The cursor shape values are the session's own here.
    const auto shape = data->m_nEmulatorShape;
    // The SCO initialisation writes the shape {10, 12, 16}; the value saved before it goes back
    // straight after.
    CScoTE::InitialiseTerminal(data);
    data->m_nEmulatorShape = shape;
    data->m_bCursorWrap = 1;
    // The base has just given reverse and graphics text fixed palette entries; all four become
    // TE_COLOUR_NONE here, and the page is then told its attributes changed.
    data->SetReverseForegroundColour(TE_COLOUR_NONE);
    data->SetReverseBackgroundColour(TE_COLOUR_NONE);
    data->Set_FgColAssoc_Graphics(TE_COLOUR_NONE);
    data->Set_BgColAssoc_Graphics(TE_COLOUR_NONE);
    data->GetCurrentPage()->ChangedAttribs(1);
}

void CAt386Te::SetMode(CTeData* data, const int* values, int count) {
    // Values go to the base one at a time, so skipping an ignored auto-wrap leaves the other
    // values of the same list, such as 7;20, in force.
    for (int i = 0; i < count; ++i) {
        if (values[i] == ModeAutoWrap && data->m_bIgnoreAutoWrapMode)
            continue;
        CScoTE::SetMode(data, values + i, 1);
    }
}

void CAt386Te::ResetMode(CTeData* data, const int* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (values[i] == ModeAutoWrap && data->m_bIgnoreAutoWrapMode)
            continue;
        CScoTE::ResetMode(data, values + i, 1);
    }
}

void CAt386Te::SetAttributeMode(CTeData* data, const int* values, int count) {
    for (int i = 0; i < count; ++i) {
        const int value = values[i];
        // Unlike the base, 27 is skipped as well, so reverse set by 7 stays on; 21, 24 and 25
        // change nothing in either.
        if (value == 21 || value == 24 || value == 25 || value == 27)
            continue;
        CScoTE::SetAttributeMode(data, &value, 1);
        // Values are handled in turn, so in 0;31 the colour of 31 follows the remembered pair.
        // Example: after ESC [ = 4 F and ESC [ = 2 G, 31;47m then 0m gives console colours 4 on 2,
        // palette entries 4 and 10.
        if (value == 0) {
            // The reset chooses colours as a colour value does: reverse text then shows the remembered
            // colours exchanged, not the exchange of colours chosen before.
            data->SetForegroundColour(m_dwRememberedForeground);
            data->SetBackgroundColour(m_dwRememberedBackground);
            FollowNewColours(data);
        }
    }
}

void CAt386Te::DecodeDelimiter(CTeData* data, BYTE* final, int* parameters, int lastIndex,
                               int privateMarker) {
    CGenTePage* page = data->GetCurrentPage();
    const int n = parameters[0];
    switch (*final) {
    // n counts from 0: after CSI 3;3H, CSI 5 ` puts the cursor at row 2, column 5, and CSI 5 d at
    // row 5, column 2.
    case 0x60:
        MoveCursor(data, page->m_nCursorRow, n);
        break;
    case 'd':
        MoveCursor(data, n, page->m_nCursorCol);
        break;
    case 'c':
        // 0 and 1 choose the shape and show the cursor, 2 hides it, and any other value changes
        // nothing.
        if (n == 0 || n == 1) {
            data->SetBlockCursor(n);
            data->SetNoCursor(0);
        } else if (n == 2) {
            data->SetNoCursor(1);
        }
        break;
    default:
        CScoTE::DecodeDelimiter(data, final, parameters, lastIndex, privateMarker);
        break;
    }
}

int CAt386Te::DecodeFunctionKey(CTeData* data, BYTE*& position, int& remaining) {
    return CollectFunctionKey(data, position, remaining, true);
}

int CAt386Te::ProgramTerminalKeyText(CString& programming) {
    CString text;
    int key = 0;
    if (!qrt::emulations::SplitFunctionKeyDefinition(programming, true, &key, &text))
        return -1;
    programming = TranslateKeyText(text);
    // Key numbers 0 to 11 become key indices 2 to 13, F1 to F12: Q11 gives 13, while Q12 gives -1
    // though its text has still been translated.
    return key <= 11 ? key + 2 : -1;
}
