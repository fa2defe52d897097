// Building the terminal data with its registry defaults, binding emulation plug-ins, update hints,
// dimensions and pages, copying settings, and the colours and visual attributes of new text.
#include "engine/CTeData.h"

#include <algorithm>
#include <cstring>

#include "charsets/CharacterSets.h"
#include "engine/CGenTerminal.h"
#include "engine/EngineResources.h"
#include "engine/ITeComms.h"
#include "engine/ITeKeyMap.h"
#include "engine/ITeViewUpdates.h"
#include "engine/IThinClientSession.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/Module.h"
#include "utils/RegistryHelpers.h"

IMPLEMENT_SERIAL(CTeData, CObject, 1)

DWORD CTeData::m_dwDocVersion = 0;

const std::array<DWORD, 80> CTeData::kAttributeMapKeys = {
    0x0,       0x1,       0x4,       0x10,      0x2,       0x20,      0x3,       0x6,       0x22,
    0x12,      0x5,       0x24,      0x14,      0x21,      0x11,      0x7,       0x23,      0x13,
    0x25,      0x15,      0x26,      0x16,      0x27,      0x17,      0x8,       0x9,       0xC,
    0xA,       0x28,      0xB,       0xE,       0x2A,      0xD,       0x2C,      0x29,      0xF,
    0x2B,      0x2D,      0x2E,      0x2F,      0x1004001, 0x1004004, 0x100400A, 0x1004007, 0x1004010,
    0x1004013, 0x100400D, 0x1004016, 0x1004002, 0x1004005, 0x100400B, 0x1004008, 0x1004011, 0x1004014,
    0x100400E, 0x1004017, 0x1008001, 0x1008004, 0x100800A, 0x1008007, 0x1008010, 0x1008013, 0x100800D,
    0x1008016, 0x1008002, 0x1008005, 0x100800B, 0x1008008, 0x1008011, 0x1008014, 0x100800E, 0x1008017,
    0x18,      0x1A,      0x1C,      0x19,      0x1D,      0x1B,      0x1E,      0x1F,
};

namespace {

constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kAdvancedKey = "Common\\Emulators\\Advanced";
constexpr const char* kDefaultFontStyle = "Regular";
// The face every installation can show; used when the installation lists no terminal fonts.
constexpr const char* kFallbackFont = "Courier New";

using ConstructEmulator = CGenTerminal* (*)(CTeData*);
using TerminalDataExport = int (*)(CTeData*);

CString ReadString(HKEY root, const CString& key, LPCSTR value) {
    CString text;
    GetRegValue(root, key.c_str(), value, REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

// Events by index: left, middle, right (single click, double click, drag), and their default actions.
constexpr std::array<UINT, 9> kDefaultMouseActions = {
    IDS_TE_ACTION_ACTIVE_RULE, IDS_TE_ACTION_MARKUP, IDS_TE_ACTION_FREE_MARKUP,
    IDS_TE_ACTION_NONE,        IDS_TE_ACTION_NONE,   IDS_TE_ACTION_NONE,
    IDS_TE_ACTION_POPUP,       IDS_TE_ACTION_NONE,   IDS_TE_ACTION_CURSOR_KEYS,
};

} // namespace

CString TeFontDescription::Text(int offset, int size) const {
    const auto* begin = reinterpret_cast<const char*>(bytes.data() + offset);
    return CString(begin, strnlen(begin, static_cast<std::size_t>(size)));
}

void TeFontDescription::SetText(int offset, int size, const CString& text) {
    BYTE* field = bytes.data() + offset;
    std::fill(field, field + size, BYTE(0));
    std::memcpy(field, text.data(), std::min(text.size(), static_cast<std::size_t>(size - 1)));
}

CTeData::CTeData() {
    CommonConstruct();
}

CTeData::CTeData(ITeViewUpdates* document, ITeKeyMap* keyMap, unsigned long fileVersion, int flag) {
    CommonConstruct();
    Initialise(document, keyMap);
    m_bEraseInCurrentAttributes = flag;
    m_dwDocVersion = static_cast<DWORD>(fileVersion);
}

CTeData::~CTeData() {
    m_pCurrentPage = nullptr;
    m_Pages.clear();
}

void CTeData::Initialise(ITeViewUpdates* document, ITeKeyMap* keyMap) {
    m_pDocument = document;
    m_pKeyMap = keyMap;
    m_nCommunicationMode = 0;
}

void CTeData::CommonConstruct() {
    m_pComms = GetProcessTeComms();
    m_pCurrentPage = Get_Te_Page();
    m_pCurrentPage->SetRows(m_nLines);

    m_strTerminalType.clear();
    m_Printer.m_strPrinterName.clear();
    m_Printer.m_byCloseDelay = 5;
    for (auto& characters : m_arrWyseCharacters)
        characters.clear();
    m_TerminalFont.Clear();

    CString face;
    CString style;
    std::array<RegValueRead, 2> fontReads{{
        {"FontName", REG_SZ + REG_CSTRING, &face, 0, 0},
        {"FontStyle", REG_SZ + REG_CSTRING, &style, 0, 0},
    }};
    GetRegValues(HKEY_CURRENT_USER, kEmulatorsKey, fontReads.data(), static_cast<UINT>(fontReads.size()), 1);
    if (face.empty()) {
        CStringArray fonts;
        GetSupportedFonts(fonts);
        // An installation that lists no fonts still gets a face rather than a failed session.
        face = fonts.empty() || fonts.front().empty() ? CString(kFallbackFont) : fonts.front();
    }
    m_TerminalFont.SetFaceName(face);
    m_TerminalFont.SetFullName(face);
    m_TerminalFont.SetStyle(style.empty() ? CString(kDefaultFontStyle) : style);

    m_strAltLineDrawingName = LoadEngineString(IDS_TE_NO_ALT_LINE_DRAWING);
    for (std::size_t i = 0; i < m_AttributeMaps.size(); ++i) {
        m_AttributeMaps[i].AttributeKey = static_cast<int>(kAttributeMapKeys[i]);
        m_AttributeMaps[i].SetToDefault();
    }
    for (std::size_t i = 0; i < m_MouseMappings.size(); ++i) {
        m_MouseMappings[i].m_nEvent = static_cast<int>(IDS_TE_EVENT_FIRST + i);
        m_MouseMappings[i].m_nAction = static_cast<int>(kDefaultMouseActions[i]);
    }
    m_strZmodemReceiveCommand = LoadEngineString(IDS_TE_ZMODEM_RECEIVE);

    // One opening of the key for the four: a session pays for each opening.
    std::array<DWORD, 4> advanced{};
    std::array<RegValueRead, 4> reads{{
        {"IgnoreAutoWrapMode", REG_DWORD, &advanced[0], sizeof(DWORD), 0},
        {"ResetColorsWhenAllAttributesAreReset", REG_DWORD, &advanced[1], sizeof(DWORD), 0},
        {"Ignore8BitCSIControlCharacter", REG_DWORD, &advanced[2], sizeof(DWORD), 0},
        {"VTResetSetNationalMode", REG_DWORD, &advanced[3], sizeof(DWORD), 0},
    }};
    GetRegValues(HKEY_CURRENT_USER, kAdvancedKey, reads.data(), static_cast<UINT>(reads.size()), 1);
    auto advancedValue = [&](std::size_t i) {
        return reads[i].result != 0 ? static_cast<int>(advanced[i]) : 0;
    };
    m_bIgnoreAutoWrapMode = advancedValue(0);
    m_bResetColoursOnAttributeReset = advancedValue(1);
    m_bIgnore8BitCSI = advancedValue(2);
    m_bVTResetSetsNationalMode = advancedValue(3);
    const bool present = reads[3].result != 0;
    if (!present) {
        const DWORD zero = 0;
        SetRegValue(HKEY_CURRENT_USER, kAdvancedKey, "VTResetSetNationalMode", REG_DWORD, &zero, sizeof zero,
                    1);
    }

    m_HostFileTransfer.ResetData();
    m_strReplyPrefix = "\033[0~z";
    m_strReplyTerminator = "\033\\";
    GetLanguageConvertDetails(m_szLanguageCode.data(), &m_nLanguageValue);
    PrepareFontInfo();
}

// ---- Binding ----

void CTeData::ReleaseEmulatorLibrary() {
    m_pEmulator = nullptr; // it lived in the library
    if (m_hEmulatorLibrary != nullptr) {
        FreeLibrary(m_hEmulatorLibrary);
        m_hEmulatorLibrary = nullptr;
    }
}

int CTeData::OnNewTerminal(LPCSTR libraryFile) {
    ReleaseEmulatorLibrary();
    // Modes that only some emulations switch on are not switched off by the others: a session that ran
    // one of those emulations would keep them under its next (no reverse video after a TVI955, cursor
    // addressing wrapping after an AT386, a line feed with every return after a Wyse 60's new-line mode,
    // reversed text in a console's colours, a console's cursor shape).
    m_bVisualAttributesInUse = 0;
    m_bVisualAttributeToEnd = 1;
    m_bVisualAttributePassOver = 1;
    m_bRewriteVisualAttributeCells = 1;
    m_bCursorWrap = 0;
    m_bCRAddsLF = 0;
    m_nCommunicationMode = 0;
    m_nEmulatorShape = {-1, -1, 0};
    for (auto& page : m_Pages) {
        page->m_dwReverseFore = TE_COLOUR_NONE;
        page->m_dwReverseBack = TE_COLOUR_NONE;
    }
    HMODULE library = LoadLibrary(libraryFile);
    if (library == nullptr)
        return 0;
    auto construct = reinterpret_cast<ConstructEmulator>(GetProcAddress(library, MAKEINTRESOURCE(1)));
    if (construct == nullptr) {
        FreeLibrary(library);
        return 0;
    }
    m_hEmulatorLibrary = library;
    m_pEmulator = construct(this);
    return 1;
}

CString CTeData::GetDefaultTermType(LPCSTR emulatorName) {
    const CString key = CString(kEmulatorsKey) + "\\" + (emulatorName ? emulatorName : "");
    CString type = ReadString(HKEY_LOCAL_MACHINE, key, "terminal type");
    if (!type.empty())
        return type;
    const CString libraryName = ReadString(HKEY_LOCAL_MACHINE, key, "dll name");
    if (libraryName.empty())
        return CString();
    HMODULE library = LoadLibrary(libraryName.c_str());
    if (library == nullptr)
        return CString();
    if (auto construct = reinterpret_cast<ConstructEmulator>(GetProcAddress(library, MAKEINTRESOURCE(1)))) {
        if (CGenTerminal* emulator = construct(nullptr))
            type = emulator->GetDefaultTermType();
    }
    FreeLibrary(library);
    return type;
}

int CTeData::GetTEDefaultValues(LPCSTR libraryFile, CTeData* target) {
    HMODULE library = LoadLibrary(libraryFile);
    if (library == nullptr)
        return 0;
    auto call = reinterpret_cast<TerminalDataExport>(GetProcAddress(library, "GetDefaultValues"));
    if (call != nullptr)
        call(target);
    FreeLibrary(library);
    return call != nullptr ? 1 : 0;
}

int CTeData::ClearTEScreenAndStatusLines(LPCSTR libraryFile) {
    HMODULE library = LoadLibrary(libraryFile);
    if (library == nullptr)
        return 0;
    auto call = reinterpret_cast<TerminalDataExport>(GetProcAddress(library, "ClearScreenAndStatusLines"));
    if (call != nullptr)
        call(this);
    FreeLibrary(library);
    return call != nullptr ? 1 : 0;
}

BYTE CTeData::Uni2Key(WORD character) {
    if (m_pEmulator != nullptr && m_pCurrentPage != nullptr)
        return m_pEmulator->Uni2Key(character, m_pCurrentPage);
    return static_cast<BYTE>(character & 0xFF);
}

int CTeData::ProgramKey(LPCSTR text, unsigned long flag) {
    return m_pKeyMap != nullptr ? m_pKeyMap->ProgramKey(text, flag) : 0;
}

// ---- Views ----

void CTeData::SendHint(int hint, const RECT* cells) {
    if (m_pDocument != nullptr)
        m_pDocument->OnTeUpdate(hint, cells);
}

void CTeData::UpdateView() {
    SendHint(TE_HINT_REPAINT_ALL);
}

void CTeData::HideCaret() {
    SendHint(TE_HINT_HIDE_CARET);
}

void CTeData::SetCaretRect() {
    SendHint(TE_HINT_PLACE_CARET);
}

void CTeData::ScrollToBottom() {
    SendHint(TE_HINT_SCROLL_TO_BOTTOM);
}

void CTeData::UpdateWindow() {
    SendHint(TE_HINT_UPDATE_WINDOW);
}

void CTeData::UpdateBorder() {
    SendHint(TE_HINT_REDRAW_BORDER);
}

void CTeData::PromptZmodemSendFile() {
    m_bZmodemPromptPending = 1;
    SendHint(TE_HINT_ZMODEM_PROMPT);
}

void CTeData::InvalidateCharRect(const RECT* cells) {
    SendHint(TE_HINT_REPAINT_CELLS, cells);
}

void CTeData::InvalidateCells(int row, int column, int width, int height) {
    const RECT cells{column, row, column + width - 1, row + height - 1};
    m_pDocument->OnTeUpdate(TE_HINT_REPAINT_CELLS, &cells);
}

// ---- Dimensions and pages ----

void CTeData::SetDimensions(int columns, int lines) {
    // Sizes come from session files and hosts; the page tables hold at most TE_MAX_COLUMNS columns.
    m_nColumns = std::clamp(columns, 1, TE_MAX_COLUMNS);
    // The emulation's status and label lines come on top of at least one line the host can write and
    // scroll: a page of reserved lines alone has no scrolling region, which every line operation needs.
    m_nLines = std::max(lines, std::max(m_nTopReservedLines, 0) + std::max(m_nBottomReservedLines, 0) + 1);
    if (m_pThinClient != nullptr)
        m_pThinClient->SetDimensions(m_nColumns, m_nLines);
    if (CGenTePage* page = m_pCurrentPage) {
        if (page->m_nReservedTop != m_nTopReservedLines && page->m_nTopMargin == page->m_nReservedTop)
            page->m_nTopMargin = m_nTopReservedLines;
        page->m_nReservedTop = m_nTopReservedLines;
        page->m_nReservedBottom = m_nBottomReservedLines;
        page->SetDimensions(m_nColumns, m_nLines);
    }
    SendHint(TE_HINT_SIZE_CHANGED);
}

void CTeData::SetLines(int lines) {
    SetDimensions(m_nColumns, lines);
}

void CTeData::SetColumns(int columns) {
    m_bWideColumnsInUse = columns > m_nNormalColumns ? 1 : 0;
    SetDimensions(columns, m_nLines);
}

void CTeData::SetColumnMode(eTEColumnMode mode) {
    if (mode == TE_COLUMNS_WIDE) {
        m_bWideColumnsInUse = 1;
        SetDimensions(m_nWideColumns, m_nLines);
    } else {
        m_bWideColumnsInUse = 0;
        SetDimensions(m_nNormalColumns, m_nLines);
    }
}

void CTeData::SetScrollbackSize(int lines) {
    const int n = std::max(lines, 0);
    if (n == m_nScrollbackSize)
        return;
    m_nScrollbackSize = n;
    if (m_pCurrentPage != nullptr)
        m_pCurrentPage->SetScrollbackSize(n);
    SendHint(TE_HINT_SIZE_CHANGED);
}

CGenTePage* CTeData::Get_Te_Page() {
    m_Pages.push_back(std::make_unique<CGenTePage>(this, m_nLines, m_nColumns));
    m_nCurrentPage = static_cast<int>(m_Pages.size()) - 1;
    return m_Pages.back().get();
}

CGenTePage* CTeData::GetPage(int index) const {
    if (index < 0 || index >= NumberOfPages())
        AfxThrowInvalidArgException();
    return m_Pages[static_cast<std::size_t>(index)].get();
}

int CTeData::SwitchToPage(int page, int clear, int repaint) {
    CGenTePage* target = GetPage(page);
    m_pCurrentPage = target;
    m_nCurrentPage = page;
    if (clear)
        ClearScreen(CLEAR_ALL, ' ', 1, 1, 0, 0, 0);
    if (repaint)
        InvalidateCharRect(0, 0, target->m_nColumns, target->m_nRows);
    return 1;
}

int CTeData::CreateAdditionalTEPages(int count, int keep, int copySettings) {
    auto append = [this, copySettings] {
        auto page = std::make_unique<CGenTePage>(this, m_nLines, m_nColumns);
        if (copySettings)
            page->CopySettings(m_Pages.front().get());
        m_Pages.push_back(std::move(page));
    };
    const int oldIndex = m_nCurrentPage;
    bool currentDeleted = false;
    if (keep) {
        const int total = std::max(count, 1); // page 0 always stays
        while (NumberOfPages() < total)
            append();
        while (NumberOfPages() > total) {
            currentDeleted = currentDeleted || m_Pages.back().get() == m_pCurrentPage;
            m_Pages.pop_back();
        }
    } else {
        currentDeleted = m_nCurrentPage != 0;
        m_Pages.erase(m_Pages.begin() + 1, m_Pages.end());
        for (int i = 0; i < std::max(count, 0); ++i)
            append();
    }
    const int last = NumberOfPages() - 1;
    const int limit = std::max(keep ? count - 1 : count - 1, 0);
    if (oldIndex > limit)
        SwitchToPage(std::min(limit, last), 0, 1);
    else if (currentDeleted)
        SwitchToPage(std::min(oldIndex, last), 0, 1);
    return 1;
}

int CTeData::UpdateAllPageSettings() {
    if (m_pCurrentPage == nullptr)
        return 1;
    const int columns = m_pCurrentPage->m_nColumns;
    const int rows = m_pCurrentPage->m_nRows;
    CGenTePage* current = m_pCurrentPage;
    const int currentIndex = m_nCurrentPage;
    for (int i = 0; i < NumberOfPages(); ++i) {
        CGenTePage* page = m_Pages[static_cast<std::size_t>(i)].get();
        page->SetDimensions(columns, rows);
        m_pCurrentPage = page;
        m_nCurrentPage = i;
        if (m_pEmulator != nullptr)
            m_pEmulator->UpdateCharacterSetInfo(this);
    }
    m_pCurrentPage = current;
    m_nCurrentPage = currentIndex;
    return 1;
}

// ---- Settings ----

void CTeData::SetAttributeColours(const CAttributeMap* table) {
    for (std::size_t i = 0; i < m_AttributeMaps.size(); ++i)
        m_AttributeMaps[i] = table[i];
}

DWORD CTeData::GetReverseForegroundColour() const {
    return m_pCurrentPage ? m_pCurrentPage->m_dwReverseFore : TE_COLOUR_NONE;
}

DWORD CTeData::GetReverseBackgroundColour() const {
    return m_pCurrentPage ? m_pCurrentPage->m_dwReverseBack : TE_COLOUR_NONE;
}

void CTeData::SetBlockCursor(int on) {
    m_bBlockCursor = on;
    if (m_pThinClient != nullptr)
        m_pThinClient->SetCursorStyle(m_bNoCursor ? CURSORSTYLE_HIDE
                                      : on        ? CURSORSTYLE_BLOCK
                                                  : CURSORSTYLE_LINE);
}

void CTeData::SetNoCursor(int on) {
    m_bNoCursor = on;
    if (m_pThinClient != nullptr)
        m_pThinClient->SetCursorStyle(on               ? CURSORSTYLE_HIDE
                                      : m_bBlockCursor ? CURSORSTYLE_BLOCK
                                                       : CURSORSTYLE_LINE);
}

void CTeData::CopySettings(CTeData* s) {
    m_dwDefaultForeground = s->m_dwDefaultForeground;
    m_dwDefaultBackground = s->m_dwDefaultBackground;
    m_dwBorderBackground = s->m_dwBorderBackground;
    m_SpareAttributeMap = s->m_SpareAttributeMap;
    if (m_pCurrentPage != nullptr) {
        SetForegroundColour(s->m_dwDefaultForeground);
        SetBackgroundColour(s->m_dwDefaultBackground);
        if (m_dwConnection == 0) {
            m_pCurrentPage->m_dwDefaultFore = m_pCurrentPage->m_dwCurrentFore = s->m_dwDefaultForeground;
            m_pCurrentPage->m_dwDefaultBack = m_pCurrentPage->m_dwCurrentBack = s->m_dwDefaultBackground;
            m_pCurrentPage->ReInitColours();
        }
    }
    SetAttributeColours(s->GetAttributeColours());

    m_nBlinkInterval = s->m_nBlinkInterval;
    m_nCursorBlinkInterval = s->m_nCursorBlinkInterval;
    m_bSteadyCursor = m_nCursorBlinkInterval == 0 ? 1 : 0;
    m_bBlockCursor = s->m_bBlockCursor;
    if (m_pThinClient != nullptr)
        m_pThinClient->SetCursorStyle(m_bNoCursor      ? CURSORSTYLE_HIDE
                                      : m_bBlockCursor ? CURSORSTYLE_BLOCK
                                                       : CURSORSTYLE_LINE);

    if (m_pDocument != nullptr) {
        m_nTopReservedLines = s->m_nTopReservedLines;
        m_nBottomReservedLines = s->m_nBottomReservedLines;
        SetDimensions(s->m_nColumns, s->m_nLines);
    } else {
        m_nColumns = s->m_nColumns;
        m_nLines = s->m_nLines;
    }

    m_nNormalColumns = s->m_nNormalColumns;
    m_nWideColumns = s->m_nWideColumns;
    m_bWideAtSave = s->m_bWideAtSave;
    m_bWideColumnsInUse = s->m_bWideColumnsInUse;
    if (m_pDocument != nullptr)
        SetScrollbackSize(s->m_nScrollbackSize);
    else
        m_nScrollbackSize = s->m_nScrollbackSize;

    m_nTransmitNewLineMode = s->m_nTransmitNewLineMode;
    m_nReceiveNewLineMode = s->m_nReceiveNewLineMode;
    m_strTerminalType = s->m_strTerminalType;
    m_strAnswerBack = s->m_strAnswerBack;
    m_nTopReservedLines = s->m_nTopReservedLines;
    m_nBottomReservedLines = s->m_nBottomReservedLines;
    m_bKeepSettings = s->m_bKeepSettings;
    m_nNationalMode = s->m_nNationalMode;
    m_strNationalSet = s->m_strNationalSet;

    m_Printer.m_strPrinterName = s->m_Printer.m_strPrinterName;
    m_Printer.m_byCloseDelay = s->m_Printer.m_byCloseDelay;
    m_Printer.m_bRawMode = s->m_Printer.m_bRawMode;
    m_Printer.m_nPaperOrientation = s->m_Printer.m_nPaperOrientation;
    m_Printer.SetVendrelPrinting(s->m_Printer.GetVendrelPrinting());
    const CTEPrinter::FontBlock* font = s->m_Printer.GetFontBlock();
    m_Printer.SetFontBlock(font != nullptr ? font->data() : nullptr);

    m_strCharacterSetText = s->m_strCharacterSetText;
    m_TerminalFont = s->m_TerminalFont;
    m_bProductFont = s->m_bProductFont;
    m_strAltLineDrawingName = s->m_strAltLineDrawingName;
    m_bForegroundChanged = m_bBackgroundChanged = 0;
    m_bLineDrawingAlternatives = s->m_bLineDrawingAlternatives;
    m_nLineDrawingStyle = s->m_nLineDrawingStyle;
    m_nLineDrawingSize = s->m_nLineDrawingSize;

    m_MouseMappings = s->m_MouseMappings;
    m_nMouseMessaging = s->m_nMouseMessaging;
    m_bMouseMappingOn = s->m_bMouseMappingOn;

    m_bCursorWrap = s->m_bCursorWrap;
    m_nEmulatorShape = s->m_nEmulatorShape;

    m_bZmodemAutoStart = s->m_bZmodemAutoStart;
    m_bZmodemDetection = s->m_bZmodemDetection;
    m_nZmodemOption = s->m_nZmodemOption;
    m_strZmodemReceiveCommand = s->m_strZmodemReceiveCommand;
    m_Printer.m_bUseDefaultPrinter = s->m_Printer.m_bUseDefaultPrinter;
    m_nSessionOption = s->m_nSessionOption;
    m_bResetColoursOnAttributeReset = s->m_bResetColoursOnAttributeReset;
    m_bBitmapFont = s->m_bBitmapFont;
    m_bUseNationalReplacement = s->m_bUseNationalReplacement;
    m_bIgnoreAutoWrapMode = s->m_bIgnoreAutoWrapMode;
    m_bIgnore8BitCSI = s->m_bIgnore8BitCSI;
    m_bVTResetSetsNationalMode = s->m_bVTResetSetsNationalMode;
}

// ---- Colours of new text ----

void CTeData::ColourChanged(int foreground) {
    if (m_dwConnection == 0)
        return;
    int& recorded = foreground ? m_bForegroundChanged : m_bBackgroundChanged;
    if (!recorded) {
        recorded = 1;
        UpdateView();
    }
}

void CTeData::SetForegroundColour(DWORD colour) {
    m_dwDefaultForeground = colour;
    if (CGenTePage* page = m_pCurrentPage) {
        page->m_dwDefaultFore = colour;
        if ((page->m_dwInUseAttr & TE_ATTR_COMPARE_MASK) == 0)
            page->m_dwCurrentFore = colour;
    }
    ColourChanged(1);
    if (m_pCurrentPage != nullptr)
        m_pCurrentPage->ChangedAttribs(1);
}

void CTeData::SetBackgroundColour(DWORD colour) {
    m_dwDefaultBackground = colour;
    if (CGenTePage* page = m_pCurrentPage) {
        page->m_dwDefaultBack = colour;
        if ((page->m_dwInUseAttr & TE_ATTR_COMPARE_MASK) == 0)
            page->m_dwCurrentBack = colour;
    }
    ColourChanged(0);
    if (m_pCurrentPage != nullptr)
        m_pCurrentPage->ChangedAttribs(1);
}

void CTeData::SetReverseForegroundColour(DWORD colour) {
    if (m_pCurrentPage != nullptr)
        m_pCurrentPage->m_dwReverseFore = colour;
    ColourChanged(1);
}

void CTeData::SetReverseBackgroundColour(DWORD colour) {
    ColourChanged(0);
    if (m_pCurrentPage != nullptr)
        m_pCurrentPage->m_dwReverseBack = colour;
}

void CTeData::Set_FgColAssoc_Graphics(DWORD colour) {
    m_LineGraphicsColours.ForegroundColour = colour;
    ColourChanged(1);
}

void CTeData::Set_BgColAssoc_Graphics(DWORD colour) {
    m_LineGraphicsColours.BackgroundColour = colour;
    ColourChanged(0);
}

void CTeData::ModifyUsingColourMapAndAttributes(DWORD* foreground, DWORD* background) {
    CGenTePage* page = m_pCurrentPage;
    DWORD fore = TE_COLOUR_NONE;
    DWORD back = TE_COLOUR_NONE;
    if (page->m_dwInUseAttr & TE_ATTR_GRAPHICS) {
        if (m_LineGraphicsColours.ForegroundStyle == 2)
            fore = m_LineGraphicsColours.ForegroundColour;
        if (m_LineGraphicsColours.BackgroundStyle == 2)
            back = m_LineGraphicsColours.BackgroundColour;
    } else if ((page->m_dwInUseAttr & TE_ATTR_REVERSED) && page->m_dwReverseBack != TE_COLOUR_NONE) {
        fore = page->m_dwReverseBack;
        back = page->m_dwReverseFore;
    }
    *foreground = fore != TE_COLOUR_NONE ? fore : page->m_dwCurrentFore;
    *background = back != TE_COLOUR_NONE ? back : page->m_dwCurrentBack;
}

// ---- Visual attributes ----

BOOL CTeData::CheckLineForVisualAttribute(int row) {
    CGenTePage* page = m_pCurrentPage;
    const std::vector<int>& columns = page->GetCurrentLineInfo(row)->GetVisualColumns();
    return !columns.empty() && columns.front() < page->m_nColumns ? TRUE : FALSE;
}

// Lines know their attribute cells and what they were last filled with, and the page the last run of
// whole rows filled with one attribute: a field filled again with what it holds costs only what changed.
void CTeData::UpdateForVisualAttrib(int fromStart) {
    CGenTePage* page = m_pCurrentPage;
    const DWORD attr = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    const int firstRow = fromStart ? 0 : page->m_nCursorRow;
    int column = fromStart ? 0 : page->m_nCursorCol;
    const int lastRow = m_bVisualAttributeToEnd ? page->m_nRows - 1 : page->m_nCursorRow;
    bool metOne = false;
    CAttributeMap* const mapping = page->GetAttributeMapping(attr);
    // Whole rows met without attribute cells, from quietFrom on (none while negative).
    int quietFrom = -1;
    const auto keepQuiet = [&](int to) {
        if (quietFrom >= 0 && to > quietFrom)
            page->KeepQuietRows(quietFrom, to, attr, mapping);
        quietFrom = -1;
    };
    for (int row = firstRow; row <= lastRow; ++row) {
        if (column == 0) {
            const int quietEnd = page->QuietRowsEnd(row, attr, mapping);
            if (quietEnd > row) {
                if (quietFrom < 0)
                    quietFrom = row;
                row = std::min(quietEnd, lastRow + 1) - 1;
                continue;
            }
        }
        CLineInfo* line = page->GetCurrentLineInfo(row);
        // The first attribute cell met is passed over (unless spreading from the start); a later one stops
        // the spreading unless attributes pass over them.
        int stop = page->m_nColumns;
        bool anyVisual = false;
        for (const int visual : line->GetVisualColumns()) {
            if (visual < column)
                continue;
            if (visual >= page->m_nColumns)
                break;
            anyVisual = true;
            if (fromStart || (metOne && !m_bVisualAttributePassOver)) {
                stop = visual;
                break;
            }
            metOne = true;
        }
        if (line->FillCellAttrs(column, stop, attr, mapping))
            InvalidateCharRect(row, column, page->m_nColumns - column, 1);
        if (stop < page->m_nColumns) {
            keepQuiet(row);
            return;
        }
        if (column == 0 && !anyVisual && row >= page->m_nReservedTop) {
            page->WatchQuietRow(row);
            if (quietFrom < 0)
                quietFrom = row;
        } else {
            keepQuiet(row);
        }
        column = 0;
    }
    keepQuiet(lastRow + 1);
}

DWORD CTeData::GetVisualAttribute() {
    CGenTePage* page = m_pCurrentPage;
    for (int row = page->m_nRows - 1; row >= 0; --row) {
        const std::vector<int>& columns = page->GetCurrentLineInfo(row)->GetVisualColumns();
        const auto last = std::lower_bound(columns.begin(), columns.end(), page->m_nColumns);
        if (last != columns.begin())
            return page->Get_Visual_Attribute(row, *std::prev(last));
    }
    return TE_ATTR_ERASABLE;
}
