// The SCO console emulator's state and actions: the code-page tables, binding and reset, modes,
// renditions and console colours, the actions of the escape table, the typed characters and the
// function-key texts.
#include "emulations/sco/CScoTE.h"

#include <algorithm>

#include "charsets/CharacterSets.h"
#include "engine/CGenTePage.h"
#include "platform/Beep.h"
#include "utils/KeyboardLanguageNames.h"

namespace {

constexpr const char* kCodePage437 = "Code_PAGE_437_-_MS-DOS_LATIN_US";
constexpr const char* kAlternativeFont = "ANSI_-_FIRST_ALTERNATIVE_FONT";

// Palette entries of the console colours 0-15.
constexpr int kPaletteEntries[16] = {1, 16, 10, 13, 4, 19, 7, 22, 2, 17, 11, 14, 5, 20, 8, 23};

// A palette colour is the TE_COLOUR_PALETTE tag with the entry in the low bits; GetColourIndex
// undoes this by masking with 0xFFFFFF and comparing the top byte with the tag.
DWORD Palette(int entry) {
    return TE_COLOUR_PALETTE | static_cast<DWORD>(entry);
}

CString DefaultLanguageName() {
    CString name;
    GetDefaultKeyboardLanguageName(&name);
    return name;
}

} // namespace

// The remembered colours start as console colour 7 on 0, palette entries 22 and 1; the code page
// follows the default keyboard language name.
CScoTE::CScoTE()
    : m_dwRememberedForeground(Palette(kPaletteEntries[7])),
      m_dwRememberedBackground(Palette(kPaletteEntries[0])),
      m_pCodePage(std::make_unique<CUnicodeMapping>(DefaultLanguageName().c_str())),
      m_pCodePage437(std::make_unique<CUnicodeMapping>(kCodePage437)),
      m_pAlternativeFont(std::make_unique<CUnicodeMapping>(kAlternativeFont)) {
    // A language name without a table (a translated name, say) still shows the console's own set.
    if (m_pCodePage->GetTable() == nullptr)
        m_pCodePage = std::make_unique<CUnicodeMapping>(kCodePage437);
}

CScoTE::~CScoTE() = default;

// ---- Colours ----

DWORD CScoTE::GetRGBValue(int colour) const {
    // Console colours 0 to 15 go through kPaletteEntries, so 9 gives entry 17; any value out of
    // range gives entry 1, console colour 0.
    return Palette(colour >= 0 && colour < 16 ? kPaletteEntries[colour] : 1);
}

// The inverse of GetRGBValue for palette colours: entries 1 and 27 count as colour 0, 22 and 25 as
// 7, others are found by a search of the table (entry 10 gives 2); a colour that is not from the
// palette, or an entry not found, gives 15.
int CScoTE::GetColourIndex(DWORD colour) const {
    const int entry = static_cast<int>(colour & 0xFFFFFF);
    if ((colour & 0xFF000000) == TE_COLOUR_PALETTE) {
        if (entry == 1 || entry == 27)
            return 0;
        if (entry == 22 || entry == 25)
            return 7;
        for (int c = 0; c < 16; ++c) {
            if (kPaletteEntries[c] == entry)
                return c;
        }
    }
    return 15;
}

// ---- Character sets ----

void CScoTE::UpdateCharacterSetInfo(CTeData* data) {
    // An empty name returns before any table is built, keeping the set in force.
    if (data->m_strNationalSet.empty())
        return;
    auto table = std::make_unique<CUnicodeMapping>(data->m_strNationalSet.c_str());
    // A name that names no table keeps the set in force rather than showing nothing.
    if (table->GetTable() != nullptr)
        m_pCodePage = std::move(table);
}

BYTE CScoTE::Uni2Key(unsigned short character, CGenTePage*) {
    return m_pCodePage != nullptr ? m_pCodePage->Uni2Key(static_cast<SHORT>(character)) : 0;
}

int CScoTE::CheckInput(CTeData* data, const char* typed, int length, BYTE* out) {
    // out receives at most length bytes plus a terminating 0 and must have room for both; the
    // result counts the bytes without the 0.
    int k = 0;
    for (int i = 0; i < length; ++i) {
        const BYTE b = static_cast<BYTE>(typed[i]);
        WCHAR character = b;
        bool converted = false;
        // A converted character always goes through the code page, even when its byte is a control
        // byte.
        if (data->m_nLanguageValue != 0)
            converted = ConvertUnicodeIfRequired(data->m_szLanguageCode.data(), &character) != FALSE;
        // Unconverted control bytes, below 0x20 and from 0x7F to 0x9F, pass unchanged.
        if (!converted && (b < 0x20 || (b >= 0x7F && b <= 0x9F))) {
            out[k++] = b;
            continue;
        }
        // Without a converted character the byte is taken in the Latin-1 code page that the platform
        // layer uses as the system's ANSI code page.
        const BYTE key = TypedCharacterKey(data, character);
        // A character the code page cannot map gives 0: it sounds a beep and is dropped, so the
        // result can be shorter than length.
        if (key == 0) {
            MessageBeep(0xFFFFFFFF);
            continue;
        }
        out[k++] = key;
    }
    out[k] = 0;
    return k;
}

BYTE CScoTE::TypedCharacterKey(CTeData*, WCHAR character) {
    // Uni2Key does not use its page argument, which is why null can be passed.
    return Uni2Key(character, nullptr);
}

// ---- Binding and reset ----

void CScoTE::SetDefaultValues(CTeData* data) {
    // The console has 24 lines.
    SetStandardDimensions(data, 24, 0, 0);
}

void CScoTE::InitialiseTerminal(CTeData* data) {
    // The generic initialisation and the default sizes come first, then the screen reset, then the
    // character set chosen from the national set name.
    CGenTerminal::InitialiseTerminal(data);
    SetDefaultValues(data);
    CGenTePage* page = data->GetCurrentPage();
    page->m_nReservedTop = page->m_nReservedBottom = 0;
    // The national set becomes the default language name only when the screen was reset and the
    // present name is not a valid keyboard language name.
    if (ResetScreenUnlessKept(data, 24, 0) && !IsKeyboardLanguageNameValid(data->m_strNationalSet))
        data->m_strNationalSet = DefaultLanguageName();
    UpdateCharacterSetInfo(data);
    // GetDefaultTermType is virtual, so a derived console such as AT386 sets its own type here.
    data->SetTerminalType(GetDefaultTermType().c_str());
    data->m_bEraseInCurrentAttributes = 1;
    data->m_bDeferredWrap = 0;
    // The current page is fetched again before its rows are matched to m_nLines; SetRows runs only
    // when the two differ.
    page = data->GetCurrentPage();
    if (page->m_nRows != data->m_nLines)
        page->SetRows(data->m_nLines);

    // Reverse text is console colour 0 on 7, the normal pair exchanged, and graphics text is 7 on
    // 0.
    data->SetReverseForegroundColour(Palette(1));
    data->SetReverseBackgroundColour(Palette(22));
    data->Set_FgColAssoc_Graphics(Palette(22));
    data->Set_BgColAssoc_Graphics(Palette(1));
    data->m_nEmulatorShape = {10, 12, 16};
}

void CScoTE::ResetTerminal(CTeData* data, int hard) {
    // A soft reset leaves the console as it is.
    if (!hard)
        return;
    ForgetUnfinishedOutput(data);
    static const int kAttributes[] = {0, RenditionNormalFont};
    // Attribute 0 and the normal font also turn off the high-bit and control display modes.
    SetAttributeMode(data, kAttributes, 2);
    data->m_bAutoWrap = 1;
    // Clearing m_nEmulatorFlag is what ResetMode does for the keyboard lock.
    data->m_nEmulatorFlag = 0;
    // The colours are set after SetAttributeMode, so a derived override that picks colours on 0,
    // as AT386 does with its remembered pair, still ends with console colour 7 on 0.
    data->SetForegroundColour(Palette(22));
    data->SetBackgroundColour(Palette(1));
    data->SetReverseForegroundColour(Palette(1));
    data->SetReverseBackgroundColour(Palette(22));
    data->Set_FgColAssoc_Graphics(Palette(22));
    data->Set_BgColAssoc_Graphics(Palette(1));
    CGenTePage* page = data->GetCurrentPage();
    page->ChangedAttribs(1);
    // The cursor goes home before the clear, and the host receives CR LF once the screen is blank.
    data->DoCursorMotion(page, 0, 0, 1);
    data->ClearScreen(CLEAR_ALL, ' ', 0, 1, 0, 0, 0);
    data->WriteConnection("\r\n");
}

// ---- Modes ----

void CScoTE::ChangeColumnMode(CTeData* data, eTEColumnMode mode) {
    data->SetColumnMode(mode);
    CGenTePage* page = data->GetCurrentPage();
    // A change of width resets the scrolling region to the whole page before the screen is
    // cleared.
    page->SetScrollingRegion(0, page->m_nRows - 1);
    data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, 0, 0);
}

void CScoTE::SetMode(CTeData* data, const int* values, int count) {
    for (int i = 0; i < count; ++i) {
        // Values other than new-line, auto-wrap, columns and keyboard lock are ignored; ResetMode
        // mirrors each case.
        switch (values[i]) {
        case ModeNewLine:
            // New-line mode sets transmit mode 2 and treats a received LF as CR LF; ResetMode puts
            // back transmit mode 1 and bytes as received.
            data->m_nTransmitNewLineMode = 2;
            data->m_nReceiveNewLineMode = TE_NEWLINE_LF_IS_CRLF;
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 1;
            break;
        case ModeColumns:
            ChangeColumnMode(data, TE_COLUMNS_WIDE);
            break;
        case ModeKeyboardLock:
            data->m_nEmulatorFlag = 1;
            break;
        default:
            break;
        }
    }
}

void CScoTE::ResetMode(CTeData* data, const int* values, int count) {
    for (int i = 0; i < count; ++i) {
        switch (values[i]) {
        case ModeNewLine:
            data->m_nTransmitNewLineMode = 1;
            data->m_nReceiveNewLineMode = TE_NEWLINE_AS_RECEIVED;
            break;
        case ModeAutoWrap:
            data->m_bAutoWrap = 0;
            break;
        case ModeColumns:
            ChangeColumnMode(data, TE_COLUMNS_NORMAL);
            break;
        case ModeKeyboardLock:
            data->m_nEmulatorFlag = 0;
            break;
        default:
            break;
        }
    }
}

// ---- Renditions ----

void CScoTE::SetAttributeMode(CTeData* data, const int* values, int count) {
    // Every recognised value marks the page's attributes changed; the continue lets other values
    // skip that.
    CGenTePage* page = data->GetCurrentPage();
    bool colour = false;
    for (int i = 0; i < count; ++i) {
        const int value = values[i];
        switch (value) {
        case 0:
            page->Set_InUse_Bold_Off();
            page->Set_InUse_Underlined_Off();
            page->Set_InUse_Blinking_Off();
            page->Set_InUse_Reversed_Off();
            page->Set_InUse_Invisible_Off();
            break;
        case 1:
            page->Set_InUse_Bold_On();
            break;
        case 4:
            page->Set_InUse_Underlined_On();
            break;
        case 5:
            page->Set_InUse_Blinking_On();
            break;
        case 7:
            page->Set_InUse_Reversed_On();
            // 7 and 8 each record which of reverse and invisible was set last.
            page->m_dwLastInvisibleReverse = TE_ATTR_REVERSED;
            break;
        case 8:
            page->Set_InUse_Invisible_On();
            page->m_dwLastInvisibleReverse = TE_ATTR_INVISIBLE;
            break;
        case RenditionNormalFont:
            m_bHighBitMode = m_bControlDisplayMode = 0;
            page->Set_InUse_Graphics_Off();
            break;
        case RenditionControlFont:
            m_bControlDisplayMode = 1;
            page->Set_InUse_Graphics_On();
            break;
        case RenditionHighBitFont:
            m_bHighBitMode = 1;
            page->Set_InUse_Graphics_On();
            break;
        case 27:
            page->Set_InUse_Reversed_Off();
            break;
        default:
            // 30-37 and 40-47 pick console colours 0-7, and 50-57 and 60-67 the bright 8-15: 53
            // gives console colour 11, palette entry 14.
            if (value >= 30 && value <= 37) {
                data->SetForegroundColour(GetRGBValue(value - 30));
            } else if (value >= 40 && value <= 47) {
                data->SetBackgroundColour(GetRGBValue(value - 40));
            } else if (value >= 50 && value <= 57) {
                data->SetForegroundColour(GetRGBValue(value - 50 + 8));
            } else if (value >= 60 && value <= 67) {
                data->SetBackgroundColour(GetRGBValue(value - 60 + 8));
            } else {
                continue; // 21, 24, 25 and anything else change nothing
            }
            colour = true;
            break;
        }
        page->ChangedAttribs(1);
    }
    // The reverse and graphics colours follow once per list, after every colour in it has been
    // applied.
    if (colour)
        FollowNewColours(data);
}

void CScoTE::FollowNewColours(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    // Reverse text shows the new colours exchanged. They are the page's normal colours, which are its
    // current ones unless reverse is already in use (then the current ones are the old reverse colours).
    data->SetReverseForegroundColour(page->m_dwDefaultBack);
    data->SetReverseBackgroundColour(page->m_dwDefaultFore);
    data->Set_FgColAssoc_Graphics(data->m_dwDefaultForeground);
    data->Set_BgColAssoc_Graphics(data->m_dwDefaultBackground);
    page->ChangedAttribs(1);
}

// ---- Showing single characters ----

void CScoTE::OutputFirstAlternativeFont(CTeData* data, BYTE code) {
    // Codes below 0x20 come from the alternative font and the rest from the code page.
    const CUnicodeMapping* table = code < 0x20 ? m_pAlternativeFont.get() : m_pCodePage.get();
    WORD character = static_cast<WORD>(table != nullptr ? table->Key2Uni(code) : 0);
    // An unmapped code shows as itself, and code 0 as a space.
    if (character == 0)
        character = code == 0 ? WORD(' ') : code;
    const WORD text[] = {character, 0};
    const BYTE raw[] = {code, 0};
    CGenTePage* page = data->GetCurrentPage();
    // Graphics is forced on for this one character and switched off afterwards only if it was off
    // before, so a graphics rendition already in use survives.
    const bool hadGraphics = (page->m_dwInUseAttr & TE_ATTR_GRAPHICS) != 0;
    page->Set_InUse_Graphics_On();
    page->ChangedAttribs(1);
    data->TextAction(text, raw);
    // The page is fetched again after TextAction before the attribute is restored.
    page = data->GetCurrentPage();
    if (!hadGraphics) {
        page->Set_InUse_Graphics_Off();
        page->ChangedAttribs(1);
    }
}

// ---- Actions of the table ----

void CScoTE::Clear(CTeData* data, ClearMode mode, bool screen) {
    if (screen)
        data->ClearScreen(mode, ' ', 0, 0, 0, m_bEraseInCurrentColours, 0);
    else
        data->ClearCurrentLine(mode, ' ', 0, 1, 0, m_bEraseInCurrentColours, 0);
}

void CScoTE::MoveCursor(CTeData* data, int row, int column) {
    data->DoCursorMotion(data->GetCurrentPage(), row, column, 1);
}

int CScoTE::DecodeAction(CTeData* data, int action, BYTE*, int* count) {
    *count = 0;
    CGenTePage* page = data->GetCurrentPage();
    // Relative moves start from the cursor as it was before the action.
    const int row = page->m_nCursorRow;
    const int column = page->m_nCursorCol;
    switch (action) {
    case ActionHome:
        MoveCursor(data, 0, 0);
        break;
    case ActionClearToEnd:
        Clear(data, CLEAR_CURSOR_TO_END, true);
        break;
    case ActionClearFromStart:
        Clear(data, CLEAR_START_TO_CURSOR, true);
        break;
    case ActionClearScreen:
        Clear(data, CLEAR_ALL, true);
        // A full clear homes the cursor only when m_bEraseInCurrentColours is set, while
        // ActionClearAndHome always homes it.
        if (m_bEraseInCurrentColours)
            MoveCursor(data, 0, 0);
        break;
    case ActionClearLineToEnd:
        Clear(data, CLEAR_CURSOR_TO_END, false);
        break;
    case ActionClearLineFromStart:
        Clear(data, CLEAR_START_TO_CURSOR, false);
        break;
    case ActionClearLine:
        Clear(data, CLEAR_ALL, false);
        break;
    case ActionUp:
        // The single steps pass 0 as the last argument of DoCursorMotion, where the absolute moves
        // pass 1.
        data->DoCursorMotion(page, row - 1, column, 0);
        break;
    case ActionDown:
        data->DoCursorMotion(page, row + 1, column, 0);
        break;
    case ActionRight:
        data->DoCursorMotion(page, row, column + 1, 0);
        break;
    case ActionLeft:
        data->DoCursorMotion(page, row, column - 1, 0);
        break;
    case ActionSaveCursor:
        data->SaveCursorPosition(page);
        break;
    case ActionRestoreCursor:
        data->DoCursorMotion(page, page->m_nSavedCursorRow, page->m_nSavedCursorCol, 1);
        break;
    case ActionInsertLine:
        data->InsertLine(1, m_bEraseInCurrentColours);
        break;
    case ActionDeleteLine:
        data->DeleteLine(1, m_bEraseInCurrentColours);
        break;
    case ActionInsertChar:
        data->InsertChar(1, m_bEraseInCurrentColours, -1);
        break;
    case ActionDeleteChar:
        data->DeleteChar(1, m_bEraseInCurrentColours, -1);
        break;
    case ActionEraseChar:
        data->ClearChar(1, ' ', 0, 1, 0, m_bEraseInCurrentColours);
        break;
    case ActionBackTab:
        data->BackTab(1);
        break;
    case ActionScrollDown:
        data->ScrollDown(1);
        break;
    case ActionScrollUp:
        data->ScrollUp(1);
        break;
    case ActionStartPrinting:
        data->m_Printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
        break;
    case ActionStopPrinting:
        data->m_Printer.StopPrintJob();
        break;
    case ActionLockKeyboard:
    case ActionUnlockKeyboard: {
        const int mode = ModeKeyboardLock;
        // The lock goes through SetMode and ResetMode, so an override of them, such as AT386's,
        // sees it.
        if (action == ActionLockKeyboard)
            SetMode(data, &mode, 1);
        else
            ResetMode(data, &mode, 1);
        break;
    }
    case ActionClearAndHome:
        Clear(data, CLEAR_ALL, true);
        MoveCursor(data, 0, 0);
        break;
    default:
        return 0;
    }
    return 1;
}

void CScoTE::HandleControlChar(BYTE character, CTeData* data, CGenTePage* page, int echoToPrinter) {
    const TEPrintingMode printing = data->m_Printer.GetTEPrintingMode();
    // Every byte other than form feed, and form feed while printing passes through, takes the
    // generic handling.
    if (character != 0x0C || printing == TE_PRINTING_PASSTHROUGH) {
        CGenTerminal::HandleControlChar(character, data, page, echoToPrinter);
        return;
    }
    // Form feed clears the console. A copy to the printer still gets the form feed, without the line
    // feed the generic handling would add to the cleared screen.
    data->ClearScreen(CLEAR_ALL, ' ', 1, 0, 0, m_bEraseInCurrentColours, 0);
    if (printing == TE_PRINTING_COPY && echoToPrinter)
        data->m_Printer.SendCharToPrinter(character);
}

// ---- Function keys ----

CString CScoTE::TranslateKeyText(const CString& text) {
    CString bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A ^ followed by any character gives that character's low five bits: ^a and ^A give 0x01
        // and ^[ gives 0x1B; a ^ at the very end stays as it is.
        if (text[i] == '^' && i + 1 < text.size()) {
            bytes += static_cast<char>(static_cast<unsigned char>(text[++i]) & 0x1F);
            continue;
        }
        bytes += text[i];
    }
    return bytes;
}

// Returns 0 without moving position while the definition is incomplete, so the caller can wait for
// more bytes, and returns 1 once it is consumed.
int CScoTE::CollectFunctionKey(CTeData* data, BYTE*& position, int& remaining, bool twoDigitKey) {
    // position is at 'Q'; ESC Q, the key, the delimiter, then the text up to the delimiter again.
    int k = 1;
    if (remaining <= k)
        return 0;
    ++k; // the key
    if (twoDigitKey) {
        if (remaining <= k)
            return 0;
        // With two-digit keys, a digit after the first is part of the key, otherwise that byte is
        // the delimiter; cut after Q1, remaining is 2 and the check above returns 0 to wait.
        if (position[k] >= '0' && position[k] <= '9')
            ++k;
    }
    if (remaining <= k)
        return 0;
    const BYTE delimiter = position[k++];
    const int textStart = k;
    for (;; ++k) {
        if (k >= remaining)
            return 0;
        if (position[k] == delimiter)
            break;
        if (k - textStart >= kMaxKeyText) {
            // Longer than any key text may be: the definition is dropped with the text read of it.
            position += k;
            remaining -= k;
            return 1;
        }
    }
    ++k;
    // Example: for Q11'text', k ends at 9, and the key map gets ESC Q11'text' with the ESC put
    // back in front, since position starts after it.
    const CString definition =
        "\033" + CString(reinterpret_cast<const char*>(position), static_cast<std::size_t>(k));
    position += k;
    remaining -= k;
    data->ProgramKey(definition.c_str(), 1);
    return 1;
}

int CScoTE::DecodeFunctionKey(CTeData* data, BYTE*& position, int& remaining) {
    // The SCO console reads a single key byte, so the byte after it is the delimiter even when it
    // is a digit.
    return CollectFunctionKey(data, position, remaining, false);
}
