// Display settings of the terminal data: the screen font and the product's bitmap fonts, display modes,
// the default colours of an appearance and the refresh of a thin client after loading.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "engine/CTeData.h"
#include "engine/ITeMainWindow.h"
#include "engine/IThinClientSession.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemColors.h"
#include "platform/WindowingCalls.h"
#include "platform/ui/Fonts.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kAlternativeFaceValue = "BitmapFontAlternativePrinterFont";
constexpr const char* kAlternativeFace = "Courier New";
// Screens wider than this use the narrow set of bitmap fonts.
constexpr int kNormalBitmapColumns = 131;

// Once prepared, the bitmap fonts stay prepared for every session of the process.
std::atomic<bool> g_bitmapFontsPrepared{false};

bool AnyBitmapFontFile() {
    const CString folder = GetFontsFolder();
    for (int n = 0; n < 256; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "QRTBF%02X.FON", n);
        if (GetFileAttributes((folder + "/" + name).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
    }
    return false;
}

struct StyleSearch {
    CString style;
    bool found = false;
    ENUMLOGFONTA font;
};

int MatchStyle(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    auto* search = reinterpret_cast<StyleSearch*>(data);
    const auto* full = reinterpret_cast<const ENUMLOGFONTA*>(font);
    const auto* style = reinterpret_cast<const char*>(full->elfStyle);
    if (search->style != CString(style, strnlen(style, sizeof full->elfStyle)))
        return 1;
    search->font = *full;
    search->found = true;
    return 0;
}

// A palette colour moved one step within its group of three (dim, normal, bright).
DWORD PaletteStep(DWORD colour, int step) {
    if (colour < TE_COLOUR_PALETTE || colour >= TE_COLOUR_SYSTEM)
        return colour;
    const int index = static_cast<int>(colour & 0xFF);
    const int moved = index + step;
    if (moved < 0 || moved / 3 != index / 3)
        return colour;
    return (colour & ~0xFFu) | static_cast<DWORD>(moved);
}

} // namespace

void CTeData::PrepareFontInfo() {
    CString face = m_TerminalFont.GetFaceName();
    if (face == kBitmapFace) {
        face += " 00";
        m_TerminalFont.SetFaceName(face);
        const LONG weight = FW_NORMAL;
        std::memcpy(m_TerminalFont.bytes.data() + TeFontDescription::kWeightOffset, &weight, sizeof weight);
    }
    if (face.find(kBitmapFace) != CString::npos && !AnyBitmapFontFile()) {
        CString alternative;
        GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, kAlternativeFaceValue, REG_SZ + REG_CSTRING,
                    &alternative, 0, 1);
        face = alternative.empty() ? CString(kAlternativeFace) : alternative;
        m_TerminalFont.SetFaceName(face);
        m_TerminalFont.SetFullName(face);
    }

    // Without windows (a screen dump's text) no fonts are installed, and none are looked for.
    StyleSearch search;
    search.style = m_TerminalFont.GetStyle();
    if (const WindowingCalls* windowing = LoadedWindowing())
        windowing->EnumFontFamilies(face.c_str(), &MatchStyle, reinterpret_cast<LPARAM>(&search));
    if (search.found) {
        static_assert(sizeof(ENUMLOGFONTA) == TeFontDescription::kSize, "the stored description");
        std::memcpy(m_TerminalFont.bytes.data(), &search.font, sizeof search.font);
        face = m_TerminalFont.GetFaceName();
    }

    m_bProductFont = face.find(kProductFace) != CString::npos ? 1 : 0;
    BYTE* bytes = m_TerminalFont.bytes.data();
    if (face.find(kBitmapFace) != CString::npos) {
        m_bBitmapFont = 1;
        m_bProductFont = 0;
        bytes[TeFontDescription::kCharSetOffset] = OEM_CHARSET;
    } else {
        m_bBitmapFont = 0;
        bytes[TeFontDescription::kCharSetOffset] = ANSI_CHARSET;
        bytes[TeFontDescription::kPitchAndFamilyOffset] = 0;
    }
}

std::array<std::unique_ptr<CFont>, 256>& CTeData::CurrentBitmapFonts() {
    return m_BitmapFonts[m_nColumns > kNormalBitmapColumns ? BitmapFontsWide : BitmapFontsNormal];
}

BOOL CTeData::IsQRTBitmapFontInitialized() const {
    if (g_bitmapFontsPrepared)
        return TRUE;
    const auto& fonts =
        m_BitmapFonts[m_nColumns > kNormalBitmapColumns ? BitmapFontsWide : BitmapFontsNormal];
    if (std::none_of(fonts.begin(), fonts.end(), [](const auto& font) { return font != nullptr; }))
        return FALSE;
    g_bitmapFontsPrepared = true;
    return TRUE;
}

void CTeData::SetDisplayMode(int mode) {
    if (mode != 0 && (m_nDisplayMode & mode) == mode)
        return;
    if (m_pThinClient != nullptr) {
        m_pThinClient->ClientAction(mode == 0 ? CLIENTACTION_DISPLAY_ENABLE
                                              : CLIENTACTION_DISPLAY_BLANK_AND_DISABLE);
        // Outside support mode the client alone is blanked; the local window stays as it is.
        if (!m_pThinClient->IsSupportMode())
            return;
    }
    switch (mode) {
    case 0: {
        // The view drew one colour while any mode was set: the screen is drawn again whichever it was.
        const int was = m_nDisplayMode;
        m_nDisplayMode = 0;
        m_bScreenBlanked = 0;
        if ((was & (2 | 4)) && m_pMainWindow != nullptr)
            m_pMainWindow->ShowMainWindow(ITeMainWindow::ShowNormal);
        if (was != 0)
            UpdateView();
        break;
    }
    case 1:
        m_bScreenBlanked = 1;
        UpdateView();
        m_nDisplayMode |= 1;
        break;
    case 2:
        if (m_pMainWindow != nullptr)
            m_pMainWindow->ShowMainWindow(ITeMainWindow::Hide);
        m_nDisplayMode |= 2;
        break;
    case 4:
        if (m_pMainWindow != nullptr)
            m_pMainWindow->ShowMainWindow(ITeMainWindow::Minimise);
        m_nDisplayMode |= 4;
        break;
    default:
        m_nDisplayMode |= mode;
        break;
    }
}

void CTeData::GetCodedColours(int index, DWORD* foreground, DWORD* background) {
    const CAttributeMap* map = GetAttributeMap(index);
    CGenTePage* page = m_pCurrentPage;
    auto system = [page](int colour) {
        return page != nullptr ? page->GetCodedSysColor(colour) : GetSysColor(colour);
    };
    switch (map->ForegroundStyle) {
    case 0:
        *foreground = PaletteStep(m_dwDefaultForeground, map->Brighter == 1 ? 1 : map->Dimmer == 1 ? -1 : 0);
        break;
    case 1:
        *foreground = system(COLOR_BTNTEXT);
        break;
    case 2:
        *foreground = map->ForegroundColour;
        break;
    default:
        *foreground = system(COLOR_WINDOWTEXT);
        break;
    }
    switch (map->BackgroundStyle) {
    case 0:
        *background = m_dwDefaultBackground;
        break;
    case 1:
        *background = system(COLOR_BTNFACE);
        break;
    case 2:
        *background = map->BackgroundColour;
        break;
    default:
        *background = system(COLOR_WINDOW);
        break;
    }
}

void CTeData::UpdateThinClientFromLoaded() {
    if (m_pThinClient != nullptr)
        SetBlockCursor(m_bBlockCursor);
    SetDimensions(m_nColumns, m_nLines);
    if (m_pThinClient == nullptr)
        return;
    DWORD foreground = 0;
    DWORD background = 0;
    GetCodedColours(0, &foreground, &background);
    m_pThinClient->SetDefaultColours(static_cast<LONG>(foreground), static_cast<LONG>(background));
    m_pThinClient->ClientAction(CLIENTACTION_DISPLAY_CLEAR_DEFAULT);
    if (m_bLineDrawingAlternatives)
        m_pThinClient->SetAltLineDrawingStyle(m_nLineDrawingStyle, m_nLineDrawingSize);
}
