// The terminal data block of session and terminal-settings files. The block carries its own version so
// that files of every older version still load: a field added later is read only when the block's
// version has it and keeps its value otherwise. Writing always produces the newest version.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/CTeData.h"
#include "engine/EngineResources.h"
#include "engine/IThinClientSession.h"
#include "platform/CArchive.h"
#include "platform/CException.h"

namespace {

constexpr DWORD kBlockMarker = 0x01FFFFFE;
constexpr DWORD kBlockVersion = 61000;
// A block without the marker predates it.
constexpr DWORD kMarkerlessVersion = 5;
constexpr DWORD kMapCount = 80;
constexpr DWORD kPrinterFontBytes = 60;
constexpr DWORD kTerminalFontBytes = TeFontDescription::kSize;
// Values read from a file are checked before they reach the pages: a negative count or a huge one
// would make the output loop throw, overflow or spend seconds filling lines.
// More lines than any terminal has; the pages allocate every line up front.
constexpr int kMaxStoredLines = 1000;
// The most the settings pages offer: every scroll-back line is kept as a full line.
constexpr int kMaxScrollback = 5000;
constexpr int kMaxBlinkInterval = 2000;
// Line-drawing styles (standard, curved, etched, invisible) and sizes.
constexpr int kLastLineDrawingStyle = 3;
constexpr int kLastLineDrawingSize = 2;
// National modes: 0 not chosen, 1 multinational, 2 national.
constexpr int kLastNationalMode = 2;
// Sizes in a stored font description (a LOGFONT at its start): heights and widths in pixels, the
// printer's width field in tenths of a point, weights up to the heaviest (FW_HEAVY). Larger values
// overflow the size arithmetic of the painter and the printer.
constexpr LONG kMaxFontPixels = 1000;
constexpr LONG kMaxPrinterTenthsOfPoint = 10000;
constexpr LONG kMaxFontWeight = 1000;
constexpr std::size_t kFontHeightOffset = 0;
constexpr std::size_t kFontWidthOffset = 4;

// Colours of files that kept explicit colours instead of attribute maps.
constexpr DWORD kOldExplicitForeground = 0x1000019;
constexpr DWORD kOldExplicitBackground = 0x100001B;

DWORD ReadDword(CArchive& ar) {
    DWORD value = 0;
    ar >> value;
    return value;
}

int ReadInt(CArchive& ar) {
    return static_cast<int>(ReadDword(ar));
}

// A switch: anything but 0 is on.
int ReadFlag(CArchive& ar) {
    return ReadDword(ar) != 0 ? 1 : 0;
}

int ReadClamped(CArchive& ar, int low, int high) {
    return std::clamp(ReadInt(ar), low, high);
}

// One of a list of choices; a value outside it keeps the one in force.
int ReadChoice(CArchive& ar, int low, int high, int current) {
    const int value = ReadInt(ar);
    return value >= low && value <= high ? value : current;
}

CString ReadString(CArchive& ar) {
    CString text;
    ar >> text;
    return text;
}

// Skips a raw block of a size the reader does not know; a size beyond the data is an end-of-file error.
void SkipBytes(CArchive& ar, DWORD count) {
    if (count > ar.GetBytesLeft())
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName.c_str());
    BYTE scratch[256];
    while (count > 0) {
        const UINT piece = std::min<DWORD>(count, sizeof scratch);
        ar.EnsureRead(scratch, piece);
        count -= piece;
    }
}

void ClampLong(BYTE* bytes, std::size_t offset, LONG low, LONG high) {
    LONG value = 0;
    std::memcpy(&value, bytes + offset, sizeof value);
    value = std::clamp(value, low, high);
    std::memcpy(bytes + offset, &value, sizeof value);
}

// Bounds the sizes of a stored font description; the rest (names, flags) is used as text or bytes.
void BoundFontSizes(BYTE* logFont, LONG maxWidth) {
    ClampLong(logFont, kFontHeightOffset, -kMaxFontPixels, kMaxFontPixels);
    ClampLong(logFont, kFontWidthOffset, 0, maxWidth);
    ClampLong(logFont, TeFontDescription::kWeightOffset, 0, kMaxFontWeight);
}

} // namespace

void CTeData::Serialize(CArchive& ar) {
    if (ar.IsLoading())
        ReadFromArchive(ar);
    else
        WriteToArchive(ar);
}

void CTeData::WriteToArchive(CArchive& ar) {
    ar << kBlockMarker << kBlockVersion << kMapCount;
    for (const CAttributeMap& map : m_AttributeMaps)
        ar.WriteObject(&map);
    ar << static_cast<DWORD>(m_bSteadyCursor) << static_cast<DWORD>(m_bBlockCursor)
       << static_cast<DWORD>(m_nCursorBlinkInterval) << static_cast<DWORD>(m_nLines);
    ar << static_cast<DWORD>(m_nNormalColumns) << static_cast<DWORD>(m_nWideColumns)
       << static_cast<DWORD>(m_bWideAtSave);
    ar << static_cast<DWORD>(m_nScrollbackSize) << m_strTerminalType << m_strAnswerBack << DWORD(0);
    ar << static_cast<DWORD>(m_nNationalMode) << m_strNationalSet;
    ar << static_cast<DWORD>(m_nTopReservedLines) << static_cast<DWORD>(m_nBottomReservedLines);
    ar << m_Printer.m_strPrinterName << static_cast<DWORD>(m_Printer.m_byCloseDelay);
    if (const CTEPrinter::FontBlock* font = m_Printer.GetFontBlock()) {
        ar << kPrinterFontBytes;
        ar.Write(font->data(), kPrinterFontBytes);
    } else {
        ar << DWORD(0);
    }
    ar << static_cast<DWORD>(m_Printer.m_bRawMode) << m_strCharacterSetText;
    ar << kTerminalFontBytes;
    ar.Write(m_TerminalFont.bytes.data(), kTerminalFontBytes);
    ar << static_cast<DWORD>(m_bProductFont) << m_strAltLineDrawingName;
    ar << static_cast<DWORD>(m_bLineDrawingAlternatives) << static_cast<DWORD>(m_nLineDrawingStyle)
       << static_cast<DWORD>(m_nLineDrawingSize);
    for (CMouseMappingInfo& mapping : m_MouseMappings)
        mapping.Serialize(ar);
    ar << static_cast<DWORD>(m_bZmodemAutoStart) << static_cast<DWORD>(m_bZmodemDetection)
       << static_cast<DWORD>(m_nZmodemOption) << m_strZmodemReceiveCommand;
    ar << static_cast<DWORD>(m_Printer.m_bUseDefaultPrinter) << static_cast<DWORD>(m_nSessionOption)
       << static_cast<DWORD>(m_bMouseMappingOn) << static_cast<DWORD>(m_bResetColoursOnAttributeReset);
    ar << static_cast<DWORD>(m_bBitmapFont) << static_cast<DWORD>(m_bUseNationalReplacement)
       << static_cast<DWORD>(m_bIgnoreAutoWrapMode) << static_cast<DWORD>(m_bIgnore8BitCSI)
       << static_cast<DWORD>(m_bVTResetSetsNationalMode) << static_cast<DWORD>(m_Printer.m_nPaperOrientation);
}

void CTeData::ReadFromArchive(CArchive& ar) {
    DWORD first = ReadDword(ar);
    DWORD next = first;
    if (first > 0xFFFFFF) {
        m_dwDocVersion = ReadDword(ar);
        next = ReadDword(ar);
    } else {
        m_dwDocVersion = kMarkerlessVersion;
    }
    const DWORD version = m_dwDocVersion;

    bool oldForeground = false;
    bool oldBackground = false;
    DWORD oldForegroundColour = 0;
    DWORD oldBackgroundColour = 0;
    DWORD count = 0;
    std::size_t shift = 0;
    if (version < 12) {
        oldForegroundColour = next;
        oldBackgroundColour = ReadDword(ar);
        count = ReadDword(ar);
        oldForeground = oldForegroundColour <= 0xFFFFFF;
        oldBackground = oldBackgroundColour <= 0xFFFFFF;
        m_dwDefaultForeground = oldForeground ? kOldExplicitForeground : TE_DEFAULT_FOREGROUND;
        m_dwDefaultBackground = m_dwBorderBackground =
            oldBackground ? kOldExplicitBackground : TE_DEFAULT_BACKGROUND;
        shift = 1; // such files had no default appearance of their own
    } else {
        count = next;
        m_dwDefaultForeground = TE_DEFAULT_FOREGROUND;
        m_dwDefaultBackground = m_dwBorderBackground = TE_DEFAULT_BACKGROUND;
    }

    // Each map is a new object that this loop owns alone: copied, then freed and forgotten by the archive.
    // A reference back to an object read earlier (this block's own object, the connection settings read
    // before it, an earlier map) has another owner, so the file is refused rather than freeing it twice.
    for (DWORD i = 0; i < count; ++i) {
        std::unique_ptr<CObject> object(ar.ReadNewObject(nullptr));
        if (!object)
            continue;
        const std::size_t index = shift + i;
        if (index < m_AttributeMaps.size() && object->IsKindOf(RUNTIME_CLASS(CAttributeMap)))
            m_AttributeMaps[index] = *static_cast<CAttributeMap*>(object.get());
        ar.ForgetObject(object.get());
    }

    CAttributeMap& defaultMap = m_AttributeMaps[0];
    if (oldForeground) {
        defaultMap.ForegroundStyle = 2;
        defaultMap.ForegroundColour = oldForegroundColour;
    }
    if (oldBackground) {
        defaultMap.BackgroundStyle = 2;
        defaultMap.BackgroundColour = oldBackgroundColour;
    }
    for (std::size_t i = 0; i < m_AttributeMaps.size(); ++i) {
        if (m_AttributeMaps[i].AttributeKey == CAttributeMap::KeyNone)
            m_AttributeMaps[i].UpgradeOldVersion(kAttributeMapKeys[i]);
    }
    if (defaultMap.BackgroundStyle == 2)
        m_dwBorderBackground = kOldExplicitBackground;

    m_bSteadyCursor = ReadFlag(ar);
    m_bBlockCursor = ReadFlag(ar);
    if (m_pThinClient != nullptr)
        m_pThinClient->SetCursorStyle(m_bNoCursor      ? CURSORSTYLE_HIDE
                                      : m_bBlockCursor ? CURSORSTYLE_BLOCK
                                                       : CURSORSTYLE_LINE);
    m_nCursorBlinkInterval = ReadClamped(ar, 0, kMaxBlinkInterval);
    m_nLines = std::clamp(ReadInt(ar), 1, kMaxStoredLines);

    // Column counts from files are capped at what the page tables hold.
    auto columns = [](int value) { return std::clamp(value, 1, TE_MAX_COLUMNS); };
    if (version >= 42100) {
        m_nNormalColumns = columns(ReadInt(ar));
        m_nWideColumns = columns(ReadInt(ar));
        m_bWideAtSave = ReadFlag(ar);
        m_bWideColumnsInUse = m_bWideAtSave ? 1 : 0;
        m_nColumns = m_bWideAtSave ? m_nWideColumns : m_nNormalColumns;
    } else {
        const int stored = columns(ReadInt(ar));
        if (stored == m_nWideColumns) {
            m_bWideAtSave = m_bWideColumnsInUse = 1;
        } else {
            m_nNormalColumns = stored;
            m_bWideColumnsInUse = 0;
        }
        m_nColumns = stored;
    }

    m_nScrollbackSize = ReadClamped(ar, 0, kMaxScrollback);
    m_strTerminalType = ReadString(ar);
    if (version >= 3) {
        m_strAnswerBack = ReadString(ar);
        ReadDword(ar);
        if (version == 4 || version == 5)
            ReadDword(ar);
    }
    if (version >= 5) {
        m_nNationalMode = ReadChoice(ar, 0, kLastNationalMode, m_nNationalMode);
        m_strNationalSet = ReadString(ar);
    }
    if (version >= 6) {
        // At least one line of the screen stays the host's.
        m_nTopReservedLines = ReadClamped(ar, 0, m_nLines - 1);
        m_nBottomReservedLines = ReadClamped(ar, 0, m_nLines - 1 - m_nTopReservedLines);
    }
    if (version >= 7) {
        m_Printer.m_strPrinterName = ReadString(ar);
        m_Printer.m_byCloseDelay = static_cast<BYTE>(ReadDword(ar) & 0xFF);
        const DWORD fontBytes = ReadDword(ar);
        if (fontBytes == kPrinterFontBytes) {
            CTEPrinter::FontBlock font{};
            ar.EnsureRead(font.data(), kPrinterFontBytes);
            BoundFontSizes(font.data(), kMaxPrinterTenthsOfPoint);
            m_Printer.SetFontBlock(font.data());
        } else {
            m_Printer.SetFontBlock(nullptr);
            SkipBytes(ar, fontBytes);
        }
    }
    if (version >= 8)
        m_Printer.m_bRawMode = ReadFlag(ar);
    if (version >= 9)
        m_strCharacterSetText = ReadString(ar);
    if (version >= 10) {
        const DWORD fontBytes = ReadDword(ar);
        if (fontBytes == kTerminalFontBytes) {
            ar.EnsureRead(m_TerminalFont.bytes.data(), kTerminalFontBytes);
            BoundFontSizes(m_TerminalFont.bytes.data(), kMaxFontPixels);
        } else
            SkipBytes(ar, fontBytes);
        m_bProductFont = ReadFlag(ar);
    }
    if (version >= 11) {
        m_strAltLineDrawingName = ReadString(ar);
        m_bLineDrawingAlternatives = ReadFlag(ar);
        if (version >= 19) {
            m_nLineDrawingStyle = ReadChoice(ar, 0, kLastLineDrawingStyle, m_nLineDrawingStyle);
        } else {
            const CString style = ReadString(ar);
            if (style == LoadEngineString(IDS_TE_LINE_STANDARD))
                m_nLineDrawingStyle = 0;
            else if (style == LoadEngineString(IDS_TE_LINE_CURVED))
                m_nLineDrawingStyle = 1;
        }
        m_nLineDrawingSize = ReadChoice(ar, 0, kLastLineDrawingSize, m_nLineDrawingSize);
    }
    if (version >= 13) {
        for (CMouseMappingInfo& mapping : m_MouseMappings)
            mapping.Serialize(ar);
    }
    if (version >= 14) {
        m_bZmodemAutoStart = ReadFlag(ar);
        m_bZmodemDetection = ReadFlag(ar);
        m_nZmodemOption = ReadInt(ar); // a switch; any value but 0 is on
        m_strZmodemReceiveCommand = ReadString(ar);
    }
    if (version >= 15)
        m_Printer.m_bUseDefaultPrinter = ReadFlag(ar);
    if (version >= 16)
        m_nSessionOption = ReadInt(ar);
    if (version >= 17)
        m_bMouseMappingOn = ReadFlag(ar);
    if (version >= 18)
        m_bResetColoursOnAttributeReset = ReadFlag(ar);
    m_bBitmapFont = version >= 40010 ? ReadFlag(ar) : 0;
    if (version >= 41010)
        m_bUseNationalReplacement = ReadFlag(ar);
    if (version >= 42010)
        m_bIgnoreAutoWrapMode = ReadFlag(ar);
    if (version >= 42020)
        m_bIgnore8BitCSI = ReadFlag(ar);
    if (version >= 60000)
        m_bVTResetSetsNationalMode = ReadFlag(ar);
    if (version >= 61000)
        m_Printer.m_nPaperOrientation =
            ReadChoice(ar, TE_ORIENTATION_DEFAULT, TE_ORIENTATION_LANDSCAPE, m_Printer.m_nPaperOrientation);
}
