// Logical fonts on Qt: which installed family draws a requested face, how a LOGFONT's height, width,
// weight and quality become a QFont and text metrics, and the enumeration of families and styles.
#include "platform/ui/Fonts.h"

#include "platform/ui/CDC.h"
#include "platform/ui/GdiInternal.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <vector>

using namespace qrt::gdi;

namespace {

// Set once by EnumerateNoFonts and never cleared in this file; from then on every enumeration
// reports no family yet still returns 1.
std::atomic<bool> g_enumerateNoFonts{false};

// Faces the suite asks for and the installed families that draw them when the face itself is not
// installed. A prefix entry covers every face that starts with it (the product's terminal faces come
// numbered: "Quorbis 2000 terminal 00" ...). "listed" faces are also reported by the font enumeration
// as if installed, so that the default terminal face can be found and chosen. Sorted by face, ignoring
// case.
struct FaceMapping {
    const char* face;
    bool prefix;
    const char* family;
    bool listed;
};
// FindMapping scans these entries in order and takes the first match. "Courier" is an exact entry,
// so "Courier New" gets its own row and is the only face here that the enumeration lists.
constexpr FaceMapping kFaceMappings[] = {
    {"Arial", false, "DejaVu Sans", false},
    {"Courier", false, "DejaVu Sans Mono", false},
    {"Courier New", false, "DejaVu Sans Mono", true},
    {"Fixedsys", false, "DejaVu Sans Mono", false},
    {"Lucida Console", false, "DejaVu Sans Mono", false},
    {"Microsoft Sans Serif", false, "DejaVu Sans", false},
    {"MS Sans Serif", false, "DejaVu Sans", false},
    {"MS Shell Dlg", false, "DejaVu Sans", false},
    {"MS Shell Dlg 2", false, "DejaVu Sans", false},
    {"Quorbis 2000", true, "DejaVu Sans Mono", false},
    {"System", false, "DejaVu Sans", false},
    {"Tahoma", false, "DejaVu Sans", false},
    {"Terminal", false, "DejaVu Sans Mono", false},
    {"Times New Roman", false, "DejaVu Serif", false},
};

// Fallback families for a face that is neither installed nor mapped, chosen from the requested
// pitch and family in MapFontFace.
constexpr const char* kMonospaceFamily = "DejaVu Sans Mono";
constexpr const char* kSansFamily = "DejaVu Sans";
constexpr const char* kSerifFamily = "DejaVu Serif";
// Height (cell pixels) of a logical font that gives none.
constexpr LONG kDefaultCellHeight = 16;

// The lengths are compared first, so strncasecmp only has to compare that many bytes and "Arial"
// never equals "Arial Black".
bool EqualNoCase(const CString& a, const CString& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Matches a prefix entry such as "Quorbis 2000" against "quorbis 2000 terminal 00"; a text shorter
// than the prefix never matches.
bool StartsWithNoCase(const CString& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Installed families by lower-case name, made again when the program adds or removes a font file
// (AddFontResource, on the user-interface thread at start and exit).
std::mutex g_familiesGuard;
// Starts stale so that the first lookup builds the map. AddFontResource and RemoveFontResource set
// it again.
bool g_familiesStale = true;                      // guarded by g_familiesGuard
// Keys are lower-case so that lookups ignore case; values keep the toolkit's own spelling, which
// is what gets returned as a face.
std::map<CString, CString> g_families;            // guarded by g_familiesGuard
// Each path keeps a stack of ids, one per successful AddFontResource, so that a removal undoes the
// most recent addition of that file.
std::map<CString, std::vector<int>> g_addedFonts; // the toolkit's ids of added files; guarded likewise

// Rebuilds the map under the lock only when it is stale, then returns a reference to the shared
// map for the caller to search.
const std::map<CString, CString>& InstalledFamilies() {
    std::lock_guard lock(g_familiesGuard);
    if (g_familiesStale) {
        EnsureGui();
        g_families.clear();
        for (const QString& family : QFontDatabase::families())
            g_families.emplace(family.toLower().toStdString(), family.toStdString());
        g_familiesStale = false;
    }
    return g_families;
}

// Returns null when no entry matches; callers then fall back to the pitch-and-family defaults or
// skip the face.
const FaceMapping* FindMapping(const CString& face) {
    for (const FaceMapping& mapping : kFaceMappings) {
        if (mapping.prefix ? StartsWithNoCase(face, mapping.face) : EqualNoCase(face, mapping.face))
            return &mapping;
    }
    return nullptr;
}

// The low two bits of lfPitchAndFamily hold the pitch and the high four bits the family. Either
// FIXED_PITCH or FF_MODERN asks for a monospace font.
bool IsFixedPitchRequest(BYTE pitchAndFamily) {
    return (pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
}

CString FaceOf(const LOGFONTA& font) {
    // lfFaceName need not be terminated when it is full, so strnlen stops at LF_FACESIZE.
    return CString(font.lfFaceName, strnlen(font.lfFaceName, LF_FACESIZE));
}

// The QFont for a logical font, its metrics and the stretch that honours the width.
void BuildFont(const LOGFONTA& logFont, ResolvedFont& out) {
    EnsureGui();
    // The face is resolved before the QFont is made, so out.face always names an installed or
    // fallback family, never the requested name.
    out.face = MapFontFace(FaceOf(logFont), logFont.lfPitchAndFamily);
    QFont font(QString::fromStdString(out.face));
    font.setStyleHint(IsFixedPitchRequest(logFont.lfPitchAndFamily) ? QFont::Monospace : QFont::AnyStyle);
    // FW_DONTCARE (0) becomes normal weight, and other weights are clamped to 1..1000. This scale
    // matches the Qt 6 QFont::Weight values, which is why a plain cast is enough.
    LONG weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(logFont.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(logFont.lfItalic != 0);
    // With kerning off, a string's width is the sum of its characters' advances, the same sum that
    // the per-character metrics below assume.
    font.setKerning(false);
    out.antialiased = logFont.lfQuality != NONANTIALIASED_QUALITY;
    if (!out.antialiased)
        font.setStyleStrategy(QFont::NoAntialias);

    // A negative height is the character (em) height; a positive one the cell height, ascent plus
    // descent, which the em size is scaled to meet.
    LONG height = logFont.lfHeight == 0 ? kDefaultCellHeight : logFont.lfHeight;
    // em is the pixel size finally given to the font; for a positive height it is chosen so that
    // ascent plus descent comes out near the requested cell.
    int em;
    if (height < 0) {
        // Example: lfHeight -12 gives em 12 directly; heights are capped at 10000 pixels.
        em = static_cast<int>(std::min<LONG>(-static_cast<long long>(height), 10000));
    } else {
        height = std::min<LONG>(height, 10000);
        font.setPixelSize(static_cast<int>(height));
        QFontMetricsF probe(font);
        double cell = probe.ascent() + probe.descent();
        // The em size is scaled by height/cell. Example: height 16 with a probed cell of 18.6
        // gives lround(256 / 18.6) = 14. A font reporting no cell keeps em = height.
        em = cell > 0 ? std::max(1, static_cast<int>(std::lround(height * height / cell))) : height;
    }
    font.setPixelSize(std::max(1, em));
    QFontMetrics metrics(font);
    int ascent = metrics.ascent();
    int descent = metrics.descent();
    // For a cell height, ascent and descent are rescaled to add up to exactly that height.
    // Example: ascent 13, descent 4, height 16 gives ascent lround(16 * 13 / 17) = 12 and descent
    // 4.
    if (height > 0 && ascent + descent > 0) {
        int total = ascent + descent;
        ascent = static_cast<int>(std::lround(static_cast<double>(height) * ascent / total));
        descent = static_cast<int>(height) - ascent;
    }
    const bool fixedPitch = QFontInfo(font).fixedPitch();
    out.raw = QRawFont::fromFont(font);
    // The drawn advances come from the raw font, so the widths are measured there too.
    double naturalWidth = metrics.averageCharWidth();
    // For a fixed-pitch font the advance of "x" replaces the average width, since every cell has
    // that advance.
    if (fixedPitch) {
        QList<quint32> x = out.raw.glyphIndexesForString(QStringLiteral("x"));
        if (!x.isEmpty())
            naturalWidth = out.raw.advancesForGlyphIndexes(x).value(0).x();
    }
    const LONG width = logFont.lfWidth < 0 ? -logFont.lfWidth : logFont.lfWidth;
    // A requested width stretches the font horizontally. Example: width 8 over a natural width of
    // 7.2 gives xScale 1.11; width 0 keeps 1.0. A negative width counts by its magnitude.
    out.xScale = width > 0 && naturalWidth > 0 ? width / naturalWidth : 1.0;

    TEXTMETRICA& tm = out.metrics;
    tm = TEXTMETRICA{};
    tm.tmAscent = ascent;
    tm.tmDescent = descent;
    tm.tmHeight = ascent + descent;
    // The internal leading is the part of the cell above the em size; it never goes below zero.
    tm.tmInternalLeading = std::max(0, ascent + descent - em);
    tm.tmExternalLeading = std::max(0, metrics.leading());
    // The average width reported is the requested width when there is one; otherwise it is the
    // natural width, rounded.
    tm.tmAveCharWidth = width > 0 ? width : static_cast<LONG>(std::lround(naturalWidth));
    // The widest of the characters the metrics declare (first to last character): a font's maximum over
    // all its glyphs is often several times that, which would make a grid of its cells unreadable.
    double widest = 0;
    QString declared;
    // The declared range is 0x20 to 0xFF without DEL and the C1 controls 0x7F to 0x9F, matching
    // tmFirstChar and tmLastChar below.
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c > 0x9F)
            declared += QChar(c);
    QList<quint32> present = out.raw.glyphIndexesForString(declared);
    // Glyph 0 stands for characters that the font lacks, so it is dropped to keep absent
    // characters out of the maximum.
    present.removeAll(0u);
    for (const QPointF& advance : out.raw.advancesForGlyphIndexes(present))
        widest = std::max(widest, advance.x());
    // Falls back to the toolkit's maximum width when none of the declared characters has a glyph.
    if (widest <= 0)
        widest = metrics.maxWidth();
    // The widest advance is stretched by the same xScale as the drawn text.
    tm.tmMaxCharWidth = static_cast<LONG>(std::lround(widest * out.xScale));
    tm.tmWeight = weight;
    tm.tmDigitizedAspectX = kScreenDpi;
    tm.tmDigitizedAspectY = kScreenDpi;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = logFont.lfItalic ? 1 : 0;
    tm.tmUnderlined = logFont.lfUnderline ? 1 : 0;
    tm.tmStruckOut = logFont.lfStrikeOut ? 1 : 0;
    BYTE family = fixedPitch ? FF_MODERN : (out.face == kSerifFamily ? FF_ROMAN : FF_SWISS);
    tm.tmPitchAndFamily =
        static_cast<BYTE>(family | TMPF_TRUETYPE | TMPF_VECTOR | (fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = logFont.lfCharSet;
    out.ascent = ascent;
    out.font = font;
}

// Maps the toolkit's style names onto a common spelling: "Book", "Normal", "Roman" and an empty
// style become "Regular", and "Bold Oblique" becomes "Bold Italic".
CString NormalStyleName(const QString& style) {
    QString name = style;
    if (name.isEmpty() || name == "Book" || name == "Normal" || name == "Roman" || name == "Regular")
        return "Regular";
    name.replace("Oblique", "Italic");
    return name.toStdString();
}

struct EnumStyle {
    CString style;
    LONG weight;
    bool italic;
    bool scalable;
};

// Lists each of the family's styles with its weight, slant and scalability; names are normalised,
// so two toolkit styles can share one name.
std::vector<EnumStyle> StylesOf(const CString& family) {
    std::vector<EnumStyle> styles;
    const QString name = QString::fromStdString(family);
    for (const QString& style : QFontDatabase::styles(name)) {
        styles.push_back(EnumStyle{NormalStyleName(style), QFontDatabase::weight(name, style),
                                   QFontDatabase::italic(name, style),
                                   QFontDatabase::isSmoothlyScalable(name, style)});
    }
    return styles;
}

// A listed alias that is not installed has no styles of its own, so four scalable ones are
// reported for it.
std::vector<EnumStyle> ListedAliasStyles() {
    return {{"Regular", FW_NORMAL, false, true},
            {"Bold", FW_BOLD, false, true},
            {"Italic", FW_NORMAL, true, true},
            {"Bold Italic", FW_BOLD, true, true}};
}

// Zero-fills the field and copies at most size - 1 bytes, so the text stays terminated even when
// it is cut short.
void CopyText(BYTE* field, size_t size, const CString& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Builds a logical font for the style at the default cell height and resolves it to fill the
// enumeration record. Its metrics give the pitch and average width, and the full name omits
// "Regular". The callback's return value is passed back.
int Report(const CString& family, const EnumStyle& style, FONTENUMPROCA callback, LPARAM data) {
    ENUMLOGFONTEXA record;
    LOGFONTA& lf = record.elfLogFont;
    lf.lfHeight = kDefaultCellHeight;
    lf.lfWeight = style.weight;
    lf.lfItalic = style.italic ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = DRAFT_QUALITY;
    SetLogFontFace(lf, family);
    ResolvedFont resolved;
    BuildFont(lf, resolved);
    // A cleared TMPF_FIXED_PITCH bit means fixed pitch (see BuildFont); the family nibble is
    // copied from the metrics.
    const bool fixedPitch = !(resolved.metrics.tmPitchAndFamily & TMPF_FIXED_PITCH);
    lf.lfPitchAndFamily = static_cast<BYTE>((fixedPitch ? FIXED_PITCH : VARIABLE_PITCH) |
                                            (resolved.metrics.tmPitchAndFamily & 0xF0));
    lf.lfWidth = resolved.metrics.tmAveCharWidth;
    CopyText(record.elfFullName, sizeof record.elfFullName,
             style.style == "Regular" ? family : family + " " + style.style);
    CopyText(record.elfStyle, sizeof record.elfStyle, style.style);
    CopyText(record.elfScript, sizeof record.elfScript, "Western");
    NEWTEXTMETRICA metrics;
    static_cast<TEXTMETRICA&>(metrics) = resolved.metrics;
    metrics.ntmFlags = (style.italic ? 0x01 : 0) | (style.weight >= FW_BOLD ? 0x20 : 0) |
                       (!style.italic && style.weight < FW_BOLD ? 0x40 : 0);
    metrics.ntmSizeEM = 2048;
    metrics.ntmCellHeight = static_cast<UINT>(resolved.metrics.tmHeight);
    metrics.ntmAvgWidth = static_cast<UINT>(resolved.metrics.tmAveCharWidth);
    return callback(&record.elfLogFont, &metrics, style.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
}

int Enumerate(const CString& family, FONTENUMPROCA callback, LPARAM data) {
    // Without a callback the enumeration reports failure; with the switch set it succeeds without
    // calling anything.
    if (!callback)
        return 0;
    if (g_enumerateNoFonts.load())
        return 1;
    EnsureGui();
    const auto& installed = InstalledFamilies();
    int result = 1;
    // An empty family lists every family. An installed family is reported once, with its Regular
    // style or else its first style.
    if (family.empty()) {
        // One entry per family, installed and listed alike, in name order.
        std::map<CString, CString> all;
        for (const auto& [key, name] : installed)
            all.emplace(key, name);
        for (const FaceMapping& mapping : kFaceMappings) {
            // A listed face is added only when the family that draws it is installed. emplace
            // keeps an installed family of the same lower-case name in its place.
            if (mapping.listed && installed.count(QString(mapping.family).toLower().toStdString()))
                all.emplace(QString(mapping.face).toLower().toStdString(), mapping.face);
        }
        for (const auto& [key, name] : all) {
            std::vector<EnumStyle> styles = installed.count(key) ? StylesOf(name) : ListedAliasStyles();
            if (styles.empty())
                continue;
            auto regular = std::find_if(styles.begin(), styles.end(),
                                        [](const EnumStyle& s) { return s.style == "Regular"; });
            result = Report(name, regular != styles.end() ? *regular : styles.front(), callback, data);
            // A callback returning 0 stops the enumeration, and 0 is returned.
            if (result == 0)
                return 0;
        }
        return result;
    }
    std::vector<EnumStyle> styles;
    CString name;
    auto it = installed.find(QString::fromStdString(family).toLower().toStdString());
    if (it != installed.end()) {
        name = it->second;
        styles = StylesOf(name);
    } else if (const FaceMapping* mapping = FindMapping(family);
               mapping && mapping->listed && EqualNoCase(family, mapping->face)) {
        name = mapping->face;
        styles = ListedAliasStyles();
    }
    std::set<CString> seen;
    for (const EnumStyle& style : styles) {
        // Styles whose normalised names repeat (for example "Book" and "Regular") are reported
        // once, the first one found.
        if (!seen.insert(style.style).second)
            continue;
        result = Report(name, style, callback, data);
        if (result == 0)
            return 0;
    }
    return result;
}

} // namespace

int AddFontResource(LPCSTR path) {
    if (!path || !*path)
        return 0;
    EnsureGui();
    // A file the toolkit cannot load returns 0 and leaves the family map untouched.
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
    if (id < 0)
        return 0;
    std::lock_guard lock(g_familiesGuard);
    g_addedFonts[path].push_back(id);
    g_familiesStale = true;
    // Returns the number of families the file added, and at least 1 for a file that loaded.
    return static_cast<int>(std::max<qsizetype>(QFontDatabase::applicationFontFamilies(id).size(), 1));
}

BOOL RemoveFontResource(LPCSTR path) {
    std::lock_guard lock(g_familiesGuard);
    // The path must be spelled exactly as it was added; an unknown path or an exhausted stack
    // returns FALSE.
    const auto it = path ? g_addedFonts.find(path) : g_addedFonts.end();
    if (it == g_addedFonts.end() || it->second.empty())
        return FALSE;
    QFontDatabase::removeApplicationFont(it->second.back());
    it->second.pop_back();
    if (it->second.empty())
        g_addedFonts.erase(it);
    g_familiesStale = true;
    return TRUE;
}

void qrt::ui::EnumerateNoFonts() {
    g_enumerateNoFonts = true;
}

namespace qrt::gdi {

// Each font object is built once, on its first use from any thread; later changes to its logFont
// are not seen.
const ResolvedFont& Resolve(FontObject* font) {
    std::call_once(font->resolvedOnce, [font] { BuildFont(font->logFont, font->resolved); });
    return font->resolved;
}

} // namespace qrt::gdi

// Resolution goes in order: an installed family by name, ignoring case, then the mapping table,
// then a fallback by pitch and family. Examples: "MS Sans Serif" gives DejaVu Sans, "Quorbis 2000
// terminal 00" gives DejaVu Sans Mono, and an empty face with FF_ROMAN gives DejaVu Serif.
CString MapFontFace(const CString& face, BYTE pitchAndFamily) {
    if (!face.empty()) {
        const auto& installed = InstalledFamilies();
        auto it = installed.find(QString::fromStdString(face).toLower().toStdString());
        if (it != installed.end())
            return it->second;
        if (const FaceMapping* mapping = FindMapping(face))
            return mapping->family;
    }
    if (IsFixedPitchRequest(pitchAndFamily))
        return kMonospaceFamily;
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return kSerifFamily;
    return kSansFamily;
}

// Truncates to LF_FACESIZE - 1 bytes and zero-fills the rest, so the name is always terminated.
void SetLogFontFace(LOGFONTA& font, const CString& face) {
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    std::memcpy(font.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
}

QFont QtFontFromLogFont(const LOGFONTA& logFont) {
    ResolvedFont resolved;
    BuildFont(logFont, resolved);
    QFont font = resolved.font;
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    // The width stretch becomes a percentage. Example: xScale 1.11 gives stretch 111, clamped to
    // 1..4000.
    if (resolved.xScale != 1.0)
        font.setStretch(std::clamp(static_cast<int>(std::lround(resolved.xScale * 100)), 1, 4000));
    return font;
}

LOGFONTA LogFontFromQtFont(const QFont& font) {
    EnsureGui();
    LOGFONTA lf;
    int pixels = font.pixelSize();
    // A font sized in points is converted at the screen resolution: a font of P points gives P *
    // kScreenDpi / 72 pixels, rounded. The result is stored negative, as an em height.
    if (pixels <= 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * kScreenDpi / 72.0));
    lf.lfHeight = -pixels;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = font.styleStrategy() & QFont::NoAntialias ? NONANTIALIASED_QUALITY : DEFAULT_QUALITY;
    const bool fixedPitch = QFontInfo(font).fixedPitch();
    lf.lfPitchAndFamily = fixedPitch ? (FIXED_PITCH | FF_MODERN) : (VARIABLE_PITCH | FF_SWISS);
    SetLogFontFace(lf, font.family().toStdString());
    return lf;
}

HFONT CreateFontIndirect(const LOGFONTA* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the logical font is kept here; the QFont and its metrics are built on the first
    // Resolve.
    auto object = std::make_unique<FontObject>();
    object->logFont = *font;
    return static_cast<HFONT>(Register(std::move(object)));
}

// The device context is ignored. A null family lists every family, like an empty one.
int EnumFontFamilies(HDC, LPCSTR family, FONTENUMPROCA callback, LPARAM data) {
    return Enumerate(family ? CString(family) : CString(), callback, data);
}

// Only the face name of the logical font selects what is listed; the device context and flags are
// ignored.
int EnumFontFamiliesEx(HDC, const LOGFONTA* font, FONTENUMPROCA callback, LPARAM data, DWORD) {
    return Enumerate(font ? FaceOf(*font) : CString(), callback, data);
}

IMPLEMENT_DYNAMIC(CFont, CGdiObject)

CFont* CFont::FromHandle(HFONT handle) {
    return static_cast<CFont*>(CGdiObject::FromHandle(handle));
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* font) {
    HFONT handle = ::CreateFontIndirect(font);
    return handle && Attach(handle);
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    SetLogFontFace(lf, faceName ? faceName : "");
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, LPCSTR faceName, CDC* dc) {
    LOGFONTA lf;
    // pointSize is in tenths of a point, as CreatePointFontIndirect expects.
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    SetLogFontFace(lf, faceName ? faceName : "");
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONTA* font, CDC* dc) {
    if (!font)
        return FALSE;
    LOGFONTA lf = *font;
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : kScreenDpi;
    // lfHeight holds tenths of a point here.
    lf.lfHeight =
        -static_cast<LONG>(std::lround(std::abs(static_cast<double>(font->lfHeight)) * dpi / 720.0));
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTA* font) const {
    return GetObject(sizeof(LOGFONTA), font);
}
