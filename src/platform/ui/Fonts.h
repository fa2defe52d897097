// Fonts of the painting layer: the logical-font record that session files, the registry and the LPD
// server store (LOGFONT, 60 bytes; ENUMLOGFONT, 156), font objects made from it, text metrics, and the
// enumeration of the installed font families that the font pages list. Faces that the suite asks for but
// this machine does not have (the desktop's "Courier New", the product's terminal fonts) are mapped to
// installed ones through one table (Fonts.cpp); the mapped "Courier New" is also listed by the enumeration,
// because it is the suite's default terminal face.
#pragma once

#include "platform/ui/GdiObjects.h"

class QFont;

constexpr int LF_FACESIZE = 32;
constexpr int LF_FULLFACESIZE = 64;

// The ANSI form, kept byte for byte: it is stored in files and registry values.
struct LOGFONTA {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};
using LOGFONT = LOGFONTA;
using LPLOGFONT = LOGFONTA*;

struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE] = {};
    BYTE elfStyle[LF_FACESIZE] = {};
};
using ENUMLOGFONT = ENUMLOGFONTA;

struct ENUMLOGFONTEXA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE] = {};
    BYTE elfStyle[LF_FACESIZE] = {};
    BYTE elfScript[LF_FACESIZE] = {};
};
using ENUMLOGFONTEX = ENUMLOGFONTEXA;

static_assert(sizeof(LOGFONTA) == 60 && sizeof(ENUMLOGFONTA) == 156 && sizeof(ENUMLOGFONTEXA) == 188,
              "stored layouts");

struct TEXTMETRICA {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
    LONG tmOverhang = 0;
    LONG tmDigitizedAspectX = 0;
    LONG tmDigitizedAspectY = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
};
using TEXTMETRIC = TEXTMETRICA;
using LPTEXTMETRIC = TEXTMETRICA*;

struct NEWTEXTMETRICA : TEXTMETRICA {
    DWORD ntmFlags = 0;
    UINT ntmSizeEM = 0;
    UINT ntmCellHeight = 0;
    UINT ntmAvgWidth = 0;
};
using NEWTEXTMETRIC = NEWTEXTMETRICA;

// Weights.
enum : LONG {
    FW_DONTCARE = 0,
    FW_THIN = 100,
    FW_EXTRALIGHT = 200,
    FW_LIGHT = 300,
    FW_NORMAL = 400,
    FW_REGULAR = 400,
    FW_MEDIUM = 500,
    FW_SEMIBOLD = 600,
    FW_BOLD = 700,
    FW_EXTRABOLD = 800,
    FW_HEAVY = 900,
};
// Character sets (kept in the record; the layer draws Unicode whatever they say).
enum : BYTE {
    ANSI_CHARSET = 0,
    DEFAULT_CHARSET = 1,
    SYMBOL_CHARSET = 2,
    OEM_CHARSET = 255,
};
// Pitch (low two bits) and family (high four bits) of lfPitchAndFamily.
enum : BYTE {
    DEFAULT_PITCH = 0,
    FIXED_PITCH = 1,
    VARIABLE_PITCH = 2,
    FF_DONTCARE = 0x00,
    FF_ROMAN = 0x10,
    FF_SWISS = 0x20,
    FF_MODERN = 0x30,
    FF_SCRIPT = 0x40,
    FF_DECORATIVE = 0x50,
};
enum : BYTE {
    OUT_DEFAULT_PRECIS = 0,
    OUT_TT_PRECIS = 4,
    CLIP_DEFAULT_PRECIS = 0,
    DEFAULT_QUALITY = 0,
    DRAFT_QUALITY = 1,
    PROOF_QUALITY = 2,
    NONANTIALIASED_QUALITY = 3,
    ANTIALIASED_QUALITY = 4,
};
// tmPitchAndFamily bits. As on the desktop platform, TMPF_FIXED_PITCH set means a VARIABLE-pitch font.
enum : BYTE {
    TMPF_FIXED_PITCH = 0x01,
    TMPF_VECTOR = 0x02,
    TMPF_TRUETYPE = 0x04,
    TMPF_DEVICE = 0x08,
};
// Font types reported to enumeration callbacks.
enum : DWORD {
    RASTER_FONTTYPE = 0x0001,
    DEVICE_FONTTYPE = 0x0002,
    TRUETYPE_FONTTYPE = 0x0004,
};

HFONT CreateFontIndirect(const LOGFONTA* font);

// The callback receives an ENUMLOGFONTA (ENUMLOGFONTEXA for the Ex form) and a NEWTEXTMETRICA through
// the base pointers; returning 0 stops the enumeration, and that value is the enumeration's result.
using FONTENUMPROCA = int (*)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType, LPARAM data);
using FONTENUMPROC = FONTENUMPROCA;
// Null family: one font (the regular style) of every family. A family: each of its styles.
int EnumFontFamilies(HDC dc, LPCSTR family, FONTENUMPROCA callback, LPARAM data);
// A font file (TrueType, OpenType, or a Windows .FON of bitmap fonts) made available to this program
// until RemoveFontResource: the number of fonts it added, 0 when it holds none (a missing file).
int AddFontResource(LPCSTR path);
BOOL RemoveFontResource(LPCSTR path);
// The same with the family in the record's face name (empty face: every family).
int EnumFontFamiliesEx(HDC dc, const LOGFONTA* font, FONTENUMPROCA callback, LPARAM data, DWORD flags);

namespace qrt::ui {
// For a program that paints nothing (a dump tool's text output): font enumerations find no font, so
// that preparing a session's font never starts the windowing toolkit. Fonts can still be created.
void EnumerateNoFonts();
} // namespace qrt::ui

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)

public:
    static CFont* FromHandle(HFONT handle);
    BOOL CreateFontIndirect(const LOGFONTA* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, LPCSTR faceName);
    // Size in tenths of a point, converted with the device context's vertical resolution (the screen's
    // when dc is null).
    BOOL CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* font) const;
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

// The installed family that draws a requested face (the face itself when it is installed).
CString MapFontFace(const CString& face, BYTE pitchAndFamily);
// Qt bridges for the windowing code: the QFont a logical font draws with (pixel sizes are device pixels),
// and the logical font that describes a QFont (negative height: the character height in pixels).
QFont QtFontFromLogFont(const LOGFONTA& font);
LOGFONTA LogFontFromQtFont(const QFont& font);
// Copies a face name into a record's 32-byte field, cut to 31 bytes and NUL-terminated.
void SetLogFontFace(LOGFONTA& font, const CString& face);
