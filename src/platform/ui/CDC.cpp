// The device context on QPainter. Pixel-exact operations (fills, lines, bit blocks) are worked out in
// device pixels; text goes through glyph runs so that every character lands on the advance the caller
// gave. On bitmaps the raster operations are computed pixel by pixel; on a window painter that does not
// draw into an image they map to Qt's raster composition modes; on printer pages (PDF) operations that
// read the destination are drawn as plain copies.
#include "platform/ui/CDC.h"

#include "platform/SystemColors.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Printing.h"

#include <QFile>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <strings.h>

using namespace qrt::gdi;
using qrt::printing::PrinterEntry;
using qrt::printing::SpoolJob;

namespace {

// Error code that CreateDC records with SetLastError when a device name that is not the display
// matches no printer known to the printing layer.
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
// Printer pages are laid out at this resolution, with this unprintable margin on every side.
constexpr int kPrinterDpi = 300;
// At 300 dots per inch the quarter-inch margin is 75 pixels, so a Letter page of 2550 x 3300
// pixels leaves a printable area of 2400 x 3150. StartDoc gives the PDF writer the same margin in
// points (18).
constexpr double kPrinterMarginInches = 0.25;

// One lock guards both the table of live contexts and the set of contexts owned by the plain calls
// (OwnedDcs). Both are function-local statics, built on first use.
std::mutex& DcTableLock() {
    static std::mutex lock;
    return lock;
}
// Addresses of every CDC that currently holds a handle. A handle is only a CDC address, so
// FromHandle accepts it only when it is found here; an address not in the table yields nullptr.
std::set<const CDC*>& DcTable() {
    static std::set<const CDC*> table;
    return table;
}

// An HDC is this object's address. It stays usable until DeleteDC or the destructor removes the
// context from DcTable.
HDC HandleOf(CDC* dc) {
    return reinterpret_cast<HDC>(dc);
}

// The 1 x 1 monochrome bitmap every memory context starts with.
HGDIOBJ DefaultBitmap() {
    // Built once, on first call, and registered as a stock object. Every memory context made by
    // CreateCompatibleDC selects it, so such a context reports 1 bit per pixel until another
    // bitmap is selected.
    static HGDIOBJ bitmap = [] {
        auto object = std::make_unique<BitmapObject>();
        object->image = QImage(1, 1, QImage::Format_RGB32);
        object->image.fill(Qt::black);
        object->mono = true;
        object->stock = true;
        return Register(std::move(object));
    }();
    return bitmap;
}

// Converts a text from UTF-8 to UTF-16.
std::u16string Utf16(const CString& text) {
    // CString holds UTF-8 bytes. The conversion goes through QString, and its UTF-16 buffer is
    // copied out, so the result owns its data. A character outside the basic plane becomes two
    // units, which is what per-unit advance arrays index.
    QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(converted.utf16()),
                          static_cast<size_t>(converted.size()));
}

// Evaluates a ternary raster operation bit by bit on 32-bit pixels. Bit i of rop is set when the
// output bit is 1 for pattern bit (i & 4), source bit (i & 2) and destination bit (i & 1). The
// switch gives the loop's result for codes with a short formula: 0x66 sets bits 1, 2, 5 and 6,
// exactly the terms where source and destination differ, so it is s ^ d.
uint32_t Ternary(BYTE rop, uint32_t p, uint32_t s, uint32_t d) {
    switch (rop) {
    case 0x00:
        return 0;
    case 0xFF:
        return 0xFFFFFFFF;
    case 0xCC:
        return s;
    case 0x33:
        return ~s;
    case 0xF0:
        return p;
    case 0x0F:
        return ~p;
    case 0x55:
        return ~d;
    case 0xAA:
        return d;
    case 0x66:
        return s ^ d;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x5A:
        return p ^ d;
    case 0xC0:
        return p & s;
    default:
        break;
    }
    // General case: for each set bit, ORs in the mask of positions where p, s and d take that
    // bit's values. For example, 0xC0 sets bits 6 and 7, giving (p & s & ~d) | (p & s & d) = p &
    // s.
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (rop & (1 << i))
            result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return result;
}

// A code ignores the destination when each odd bit (destination 1) equals the even bit below it
// (destination 0). For 0xCC, (0xCC >> 1) & 0x55 = 0x44 and 0xCC & 0x55 = 0x44, so it does not read
// the destination. For 0x66 the two values are 0x11 and 0x44, so it does.
bool RopUsesDestination(BYTE rop) {
    return ((rop >> 1) & 0x55) != (rop & 0x55);
}
// Same test for the source, whose bit pairs lie two apart. For 0xF0 both sides equal 0x30, so a
// pattern-only fill needs no source. PatBlt refuses any code for which this returns true.
bool RopUsesSource(BYTE rop) {
    return ((rop >> 2) & 0x33) != (rop & 0x33);
}
// Same test for the pattern, comparing the high nibble (pattern 1) with the low one. 0xCC gives
// 0x0C on both sides, so a plain copy never looks at the brush.
bool RopUsesPattern(BYTE rop) {
    return ((rop >> 4) & 0x0F) != (rop & 0x0F);
}

// Forces full alpha on a raster result. Bitwise operations such as ~d in Ternary also invert the
// alpha byte, which would otherwise leave pixels transparent.
QRgb Opaque(uint32_t value) {
    return (value & 0x00FFFFFF) | 0xFF000000;
}

// Only these formats can be written as QRgb scanlines. DirectTarget refuses a window painter's
// image in any other format, and callers then fall back to painting.
bool Is32Bit(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Maps a colour onto black or white for monochrome targets by summing its channels: a sum of 384
// or more (mean 128) is white. RGB(128, 128, 128) sums to 384 and becomes white; RGB(127, 128,
// 128) sums to 383 and becomes black.
COLORREF Quantize(COLORREF colour) {
    int sum = GetRValue(colour) + GetGValue(colour) + GetBValue(colour);
    return sum >= 3 * 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// Applies the same rule as Quantize to every pixel after painting into a monochrome bitmap, so any
// grey or coloured output from Qt is forced back to two colours. Every scanline is treated as
// 32-bit pixels.
void Threshold(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRed(line[x]) + qGreen(line[x]) + qBlue(line[x]) >= 3 * 128 ? qRgb(255, 255, 255)
                                                                                  : qRgb(0, 0, 0);
    }
}

// Chooses a page size from the printer's media name by case-insensitive substring match, tested in
// the order shown. A name that matches none of them gets A4.
QPageSize PageSizeForMedia(const CString& media) {
    const char* m = media.c_str();
    if (strcasestr(m, "letter"))
        return QPageSize(QPageSize::Letter);
    if (strcasestr(m, "legal"))
        return QPageSize(QPageSize::Legal);
    if (strcasestr(m, "a3"))
        return QPageSize(QPageSize::A3);
    if (strcasestr(m, "a5"))
        return QPageSize(QPageSize::A5);
    return QPageSize(QPageSize::A4);
}

// One pen-style dash pattern step: whether the pixel at index along the line is drawn.
bool PenPixelOn(UINT style, int index) {
    // Patterns repeat every 24 pixels along the line. Dash is 18 on, 6 off. Dash-dot is 12 on, 6
    // off, 3 on, 3 off. Dash-dot-dot is 12 on, 3 off, 1 on, 3 off, 1 on, 4 off. Dot alternates
    // single pixels. Any other style, solid included, draws every pixel.
    switch (style & PS_STYLE_MASK) {
    case PS_DOT:
        return index % 2 == 0;
    case PS_DASH:
        return index % 24 < 18;
    case PS_DASHDOT:
        return index % 24 < 12 || (index % 24 >= 18 && index % 24 < 21);
    case PS_DASHDOTDOT:
        return index % 24 < 12 || index % 24 == 15 || index % 24 == 19;
    default:
        return true;
    }
}

// Everything SaveDC pushes and RestoreDC brings back: the selected objects, colours, modes, the
// mapping, the clip and the current position. The ObjectRef members hold the selected objects.
struct DcState {
    ObjectRef pen;
    ObjectRef brush;
    ObjectRef font;
    ObjectRef bitmap;
    ObjectRef palette;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int mapMode = MM_TEXT;
    QPoint windowOrg;
    QPoint viewportOrg;
    QSize windowExt{1, 1};
    QSize viewportExt{1, 1};
    bool clipped = false;
    QRegion clip; // device pixels
    // Current position in logical units, used by MoveTo, LineTo and text output with TA_UPDATECP.
    POINT position;
};

// Window wraps a caller's QPainter, Memory paints into the selected bitmap, Printer paints onto
// PDF pages, and Info (the display) only answers queries. None is a context not yet created or
// already deleted.
enum class Surface { None, Window, Memory, Printer, Info };

} // namespace

// Per-context state behind CDC. DeleteDC replaces it with a fresh Impl, so nothing survives a
// delete. The helpers below read it through the const accessors.
struct CDC::Impl {
    Surface surface = Surface::None;
    // The caller's painter for a Window surface; it is never begun, ended or freed here.
    QPainter* external = nullptr;
    DcState state;
    // Stack for SaveDC; the level SaveDC returns is this stack's size after the push.
    std::vector<DcState> saved;
    // Set by CreateIC, which makes StartDoc refuse the context.
    bool informationOnly = false;
    // Keeps the printer's own font referenced for the context's life, even after another font
    // replaces it in state.font.
    ObjectRef defaultFont;
    // Printer contexts.
    PrinterEntry printer;
    bool landscape = false;
    QSize physical; // page in device pixels
    QPoint offset;  // printable area's corner on the page
    QSize printable;
    // Destroyed in reverse order of declaration. The page painter ends before the writer it paints
    // into, the writer before the file it writes, and the file before the job whose descriptor it
    // uses. EndDoc and AbortDoc reset them in that same order.
    std::unique_ptr<SpoolJob> job;
    std::unique_ptr<QFile> spoolFile;
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> pagePainter;
    // True between StartPage and EndPage, or between StartPreviewPage and EndPreviewPage.
    // PaintScope paints on a printer only while it is set.
    bool pageOpen = false;
    // Pages started in the current document. The first StartPage begins the painter, later ones
    // ask the writer for a new page, and EndDoc prints only when this is above zero.
    int pages = 0;

    // The selected bitmap, looked up afresh on each call. Other surfaces report none even though
    // state.bitmap exists there.
    BitmapObject* Bitmap() const {
        return surface == Surface::Memory ? LookupAs<BitmapObject>(state.bitmap.get(), Kind::Bitmap)
                                          : nullptr;
    }
    bool Mono() const {
        BitmapObject* bitmap = Bitmap();
        return bitmap && bitmap->mono;
    }
    PaletteObject* Palette() const { return LookupAs<PaletteObject>(state.palette.get(), Kind::Palette); }
    FontObject* Font() const { return LookupAs<FontObject>(state.font.get(), Kind::Font); }
    PenObject* Pen() const { return LookupAs<PenObject>(state.pen.get(), Kind::Pen); }
    BrushObject* Brush() const { return LookupAs<BrushObject>(state.brush.get(), Kind::Brush); }

    // The colour is resolved with the selected palette. On a monochrome bitmap the result is then
    // forced to black or white, so every drawing colour there is one of the two.
    COLORREF Rgb(COLORREF colour) const {
        COLORREF rgb = ResolveColor(colour, Palette());
        return Mono() ? Quantize(rgb) : rgb;
    }
    QColor Colour(COLORREF colour) const { return ToQColor(Rgb(colour)); }

    int Dpi() const { return surface == Surface::Printer ? kPrinterDpi : kScreenDpi; }

    // Size in device pixels: a window painter's device, the selected bitmap, the printable part of
    // a printer page (not the physical page), or the primary screen for an information context.
    // Without a screen, an information context reports 1024 x 768.
    QSize DeviceSize() const {
        switch (surface) {
        case Surface::Window:
            if (external && external->device())
                return QSize(external->device()->width(), external->device()->height());
            return {};
        case Surface::Memory:
            if (BitmapObject* bitmap = Bitmap())
                return bitmap->image.size();
            return {};
        case Surface::Printer:
            return printable;
        case Surface::Info:
            if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
                app && app->primaryScreen())
                return app->primaryScreen()->size();
            return QSize(1024, 768);
        case Surface::None:
            return {};
        }
        return {};
    }

    // Logical-to-device transform: device = viewportOrg + (logical - windowOrg) * viewportExt /
    // windowExt. MM_TEXT keeps the scale at 1 but still applies both origins. Example: window
    // origin (100, 0), window extent (1000, 1000) and viewport extent (500, -500) map logical
    // (300, 200) to device (100, -100).
    QTransform Mapping() const {
        const DcState& s = state;
        double sx = 1;
        double sy = 1;
        if (s.mapMode != MM_TEXT && s.windowExt.width() && s.windowExt.height()) {
            sx = static_cast<double>(s.viewportExt.width()) / s.windowExt.width();
            sy = static_cast<double>(s.viewportExt.height()) / s.windowExt.height();
        }
        return QTransform(sx, 0, 0, sy, s.viewportOrg.x() - s.windowOrg.x() * sx,
                          s.viewportOrg.y() - s.windowOrg.y() * sy);
    }
    // Rounds to the nearest device pixel with lround, so an exact half rounds away from zero.
    QPoint ToDevice(int x, int y) const {
        QPointF p = Mapping().map(QPointF(x, y));
        return QPoint(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
    }
    // Normalises the mapped corners, so the result has a non-negative size even when the mapping
    // flips an axis or the caller gives right < left. The right and bottom edges stay excluded.
    // Under MM_TEXT, logical (10, 10, 20, 5) gives a 10 x 5 rectangle at (10, 5).
    QRect ToDevice(int left, int top, int right, int bottom) const {
        QPoint a = ToDevice(left, top);
        QPoint b = ToDevice(right, bottom);
        return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                     QSize(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
    }
    QRect ToDevice(const RECT& r) const { return ToDevice(r.left, r.top, r.right, r.bottom); }

    bool CanPaint() const {
        switch (surface) {
        case Surface::Window:
            return external && external->isActive();
        case Surface::Memory:
            return Bitmap() != nullptr;
        case Surface::Printer:
            return pageOpen && pagePainter && pagePainter->isActive();
        default:
            return false;
        }
    }

    // Direct pixel access to the surface, for raster operations and pixel reads: the image, where device
    // pixel (0, 0) lies in it, and the visible part in image pixels.
    struct Target {
        QImage* image = nullptr;
        QPoint origin;
        QRegion visible;
    };
    // Direct pixel access exists for a memory bitmap, and for a window painter drawing into a
    // 32-bit QImage with at most a translation. Rotated or scaled painters, other devices and
    // printers return false, and callers then use a painter instead.
    bool DirectTarget(Target& target) const {
        if (surface == Surface::Memory) {
            BitmapObject* bitmap = Bitmap();
            if (!bitmap)
                return false;
            target.image = &bitmap->image;
            target.origin = QPoint();
        } else if (surface == Surface::Window && external && external->isActive() && external->device() &&
                   external->device()->devType() == QInternal::Image) {
            QTransform base = external->worldTransform();
            if (base.type() > QTransform::TxTranslate)
                return false;
            target.image = static_cast<QImage*>(external->device());
            // The painter's translation, in whole pixels, is where device (0, 0) lies in the
            // image.
            target.origin = QPoint(static_cast<int>(base.dx()), static_cast<int>(base.dy()));
            if (!Is32Bit(*target.image))
                return false;
        } else {
            return false;
        }
        // The visible part in image pixels: the whole image, cut down to the window painter's own
        // clip (shifted by the same translation) and to the context's clip region.
        QRegion visible(target.image->rect());
        if (surface == Surface::Window && external->hasClipping())
            visible &= external->clipRegion().translated(target.origin);
        if (state.clipped)
            visible &= state.clip.translated(target.origin);
        target.visible = visible;
        return true;
    }

    // Reads device pixels (for a bit-block source); a null image when the surface cannot be read.
    QImage Read(const QRect& rect) const {
        Target target;
        if (!DirectTarget(target))
            return {};
        // The rectangle is shifted into image pixels. The copy is converted to RGB32 so that
        // callers can read it as QRgb scanlines.
        return target.image->copy(rect.translated(target.origin)).convertToFormat(QImage::Format_RGB32);
    }
};

namespace {

// A painter set up for one call: the context's clip applied, device pixels as coordinates (callers that
// draw in logical units set the mapping). Restores the window painter's own state afterwards.
class PaintScope {
public:
    // Chooses the painter: the caller's for a window, a new one begun on the selected bitmap for a
    // memory context, and the page painter while a printer page is open. Without an active painter
    // the scope converts to false, and every use of it must be skipped.
    explicit PaintScope(const CDC::Impl& dc) : m_dc(dc) {
        switch (dc.surface) {
        case Surface::Window:
            m_painter = dc.external;
            break;
        case Surface::Memory:
            if (BitmapObject* bitmap = dc.Bitmap()) {
                m_own.emplace(&bitmap->image);
                m_painter = &*m_own;
                m_mono = bitmap->mono;
                m_image = &bitmap->image;
            }
            break;
        case Surface::Printer:
            m_painter = dc.pageOpen ? dc.pagePainter.get() : nullptr;
            break;
        default:
            break;
        }
        if (!m_painter || !m_painter->isActive()) {
            m_painter = nullptr;
            return;
        }
        // Saved before any change, so the destructor's restore undoes the clip, pen, brush,
        // transform and composition mode set during the call. The caller's painter is left as it
        // was.
        m_painter->save();
        m_base = m_painter->worldTransform();
        // The context's clip is kept in device pixels, and the world transform here is still the
        // caller's base, so the intersection happens in matching coordinates.
        if (dc.state.clipped)
            m_painter->setClipRegion(dc.state.clip, Qt::IntersectClip);
        // Antialiasing is turned off so that fills and lines land on whole pixels.
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setPen(Qt::NoPen);
        m_painter->setBrush(Qt::NoBrush);
    }
    // Order matters: the scope's own painter must end before Threshold rewrites the image it was
    // painting into.
    ~PaintScope() {
        if (!m_painter)
            return;
        m_painter->restore();
        if (m_own) {
            m_own->end();
            if (m_mono && m_image)
                Threshold(*m_image);
        }
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    explicit operator bool() const { return m_painter != nullptr; }
    QPainter* operator->() const { return m_painter; }
    QPainter& painter() const { return *m_painter; }
    // Qt applies the left-hand transform first, so logical coordinates pass through the context
    // mapping and then through the painter's original transform.
    void UseLogical() { m_painter->setWorldTransform(m_dc.Mapping() * m_base); }
    void UseDevice() { m_painter->setWorldTransform(m_base); }
    // Whether the engine can carry out Qt's raster-op composition modes. Engines without the
    // feature draw plain colours instead.
    bool RasterOps() const {
        return m_painter->paintEngine() && m_painter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    }
    // Sets the composition for a pen or brush drawing under the context's binary raster operation; the
    // colour to draw with, or none when nothing is to be drawn.
    std::optional<QColor> Rop2(const QColor& colour) {
        // A composition mode set here lasts until the scope ends, because the destructor restores
        // the state saved at construction. Without raster-op support, R2_NOT draws nothing while
        // R2_XORPEN draws its colour plainly. Any other mode draws the pen colour as is.
        switch (m_dc.state.rop2) {
        case R2_NOP:
            return std::nullopt;
        case R2_BLACK:
            return QColor(Qt::black);
        case R2_WHITE:
            return QColor(Qt::white);
        case R2_NOT:
            if (!RasterOps())
                return std::nullopt;
            m_painter->setCompositionMode(QPainter::RasterOp_NotDestination);
            return colour;
        case R2_XORPEN:
            if (RasterOps())
                m_painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            return colour;
        default:
            return colour;
        }
    }

private:
    const CDC::Impl& m_dc;
    QPainter* m_painter = nullptr;
    std::optional<QPainter> m_own;
    QTransform m_base;
    bool m_mono = false;
    QImage* m_image = nullptr;
};

// Fills device rectangles with a brush (solid or hatched) and no raster operation.
void FillDevice(PaintScope& scope, const CDC::Impl& dc, const QRect& rect, const BrushObject* brush) {
    // A BS_NULL or absent brush, or an empty rectangle, draws nothing. A hatched brush paints the
    // hatch in the brush colour, over the background colour in OPAQUE mode. lbHatch values above 5
    // use the last of the six patterns.
    if (!brush || brush->brush.lbStyle == BS_NULL || rect.isEmpty())
        return;
    QColor colour = dc.Colour(brush->brush.lbColor);
    if (brush->brush.lbStyle == BS_HATCHED) {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        if (dc.state.bkMode == OPAQUE)
            scope->fillRect(rect, dc.Colour(dc.state.bkColour));
        scope->fillRect(rect, QBrush(colour, hatches[std::min<UINT_PTR>(brush->brush.lbHatch, 5)]));
        return;
    }
    scope->fillRect(rect, colour);
}

} // namespace

// ---- construction ----

IMPLEMENT_DYNAMIC(CDC, CObject)

CDC::CDC() : m_impl(std::make_unique<Impl>()) {}

CDC::CDC(QPainter* painter) : CDC() {
    // Wraps a painter that someone else began and owns. A null painter leaves the context without
    // a handle, so every later call fails or does nothing.
    if (!painter)
        return;
    Reset();
    m_impl->surface = Surface::Window;
    m_impl->external = painter;
    std::lock_guard lock(DcTableLock());
    DcTable().insert(this);
    m_hDC = m_hAttribDC = HandleOf(this);
}

CDC::~CDC() {
    DeleteDC();
}

// Starts from default attributes with the stock black pen, white brush, system font and default
// palette selected, and discards any saved states.
void CDC::Reset() {
    EnsureGui();
    m_impl->state = DcState{};
    m_impl->saved.clear();
    m_impl->state.pen = ObjectRef(Stock(BLACK_PEN));
    m_impl->state.brush = ObjectRef(Stock(WHITE_BRUSH));
    m_impl->state.font = ObjectRef(Stock(SYSTEM_FONT));
    m_impl->state.palette = ObjectRef(Stock(DEFAULT_PALETTE));
}

// Checks the address against DcTable under its lock before handing it back, so only a context
// still in the table is returned.
CDC* CDC::FromHandle(HDC dc) {
    std::lock_guard lock(DcTableLock());
    auto* context = reinterpret_cast<const CDC*>(dc);
    return DcTable().count(context) ? const_cast<CDC*>(context) : nullptr;
}

// Refuses a context that already has a handle. The argument is not used: the new memory context
// starts with the shared 1 x 1 monochrome bitmap.
BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_hDC)
        return FALSE;
    Reset();
    m_impl->surface = Surface::Memory;
    m_impl->state.bitmap = ObjectRef(DefaultBitmap());
    std::lock_guard lock(DcTableLock());
    DcTable().insert(this);
    m_hDC = m_hAttribDC = HandleOf(this);
    return TRUE;
}

BOOL CDC::CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* init) {
    if (m_hDC)
        return FALSE;
    // The display is requested by a null or empty device name, or by DISPLAY (compared
    // case-insensitively) as the device or the driver name. Any other device must be a known
    // printer.
    const bool display = (!device || !*device) || strcasecmp(device, "DISPLAY") == 0 ||
                         (driver && strcasecmp(driver, "DISPLAY") == 0);
    PrinterEntry printer;
    if (!display && !qrt::printing::FindPrinter(device, &printer)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    Reset();
    if (display) {
        m_impl->surface = Surface::Info;
    } else {
        m_impl->surface = Surface::Printer;
        m_impl->printer = printer;
        // Landscape applies only when the DEVMODE marks its orientation field as set and that
        // field says landscape. The page size is then swapped before being turned into pixels.
        m_impl->landscape =
            init && (init->dmFields & DM_ORIENTATION) && init->dmOrientation == DMORIENT_LANDSCAPE;
        QSizeF inches = PageSizeForMedia(printer.media).size(QPageSize::Inch);
        if (m_impl->landscape)
            inches.transpose();
        // Page size in 300 dpi pixels. A4 (about 8.27 x 11.69 inches) becomes 2480 x 3508. With 75
        // pixels of margin on each side the printable area is 2330 x 3358, which is the size
        // HORZRES, VERTRES and drawing use.
        m_impl->physical = QSize(static_cast<int>(std::lround(inches.width() * kPrinterDpi)),
                                 static_cast<int>(std::lround(inches.height() * kPrinterDpi)));
        const int margin = static_cast<int>(std::lround(kPrinterMarginInches * kPrinterDpi));
        m_impl->offset = QPoint(margin, margin);
        m_impl->printable = m_impl->physical - QSize(2 * margin, 2 * margin);
        m_bPrinting = TRUE;
        // A printer's own font: 10-point fixed pitch.
        auto font = std::make_unique<FontObject>();
        // A negative height requests a character height in pixels. 10 points at 300 dpi is 3000 /
        // 72, which integer division makes 41.
        font->logFont.lfHeight = -(10 * kPrinterDpi / 72);
        font->logFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        SetLogFontFace(font->logFont, "Courier New");
        HGDIOBJ handle = Register(std::move(font));
        m_impl->defaultFont = ObjectRef(handle);
        {
            // Flagged as pending deletion under the object table's lock. The references in
            // defaultFont and state.font are what keep it.
            std::lock_guard lock(TableLock());
            Lookup(handle)->deletePending = true;
        }
        m_impl->state.font = m_impl->defaultFont;
    }
    std::lock_guard lock(DcTableLock());
    DcTable().insert(this);
    m_hDC = m_hAttribDC = HandleOf(this);
    return TRUE;
}

BOOL CDC::CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
    // An information context is a full CreateDC whose StartDoc is later refused.
    if (!CreateDC(driver, device, output, init))
        return FALSE;
    m_impl->informationOnly = true;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    // An unfinished print job is aborted first. Replacing the whole Impl drops the selected
    // objects, saved states and printer data. Clearing the handle stops FromHandle from finding
    // this context, and a second call returns FALSE.
    if (!m_hDC)
        return FALSE;
    if (m_impl->job)
        AbortDoc();
    {
        std::lock_guard lock(DcTableLock());
        DcTable().erase(this);
    }
    m_impl = std::make_unique<Impl>();
    m_hDC = m_hAttribDC = nullptr;
    m_bPrinting = FALSE;
    return TRUE;
}

int CDC::GetDeviceCaps(int index) const {
    // Sizes come from DeviceSize, so a printer reports its printable area in HORZRES and VERTRES,
    // and the whole page only through the PHYSICAL values. Millimetres are computed as pixels *
    // 25.4 / dpi: 2400 pixels at 300 dpi give 203 mm.
    const Impl& dc = *m_impl;
    const QSize size = dc.DeviceSize();
    const bool printer = dc.surface == Surface::Printer;
    const int dpi = dc.Dpi();
    switch (index) {
    case DRIVERVERSION:
        return 0x400;
    case TECHNOLOGY:
        return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE:
        return static_cast<int>(std::lround(size.width() * 25.4 / dpi));
    case VERTSIZE:
        return static_cast<int>(std::lround(size.height() * 25.4 / dpi));
    case HORZRES:
        return size.width();
    case VERTRES:
        return size.height();
    case BITSPIXEL:
        // A memory context answers for its selected bitmap, so one holding the default monochrome
        // bitmap reports 1 bit. CreateCompatibleBitmap relies on this value to choose the depth of
        // new bitmaps.
        return dc.Mono() ? 1 : (printer ? 24 : 32);
    case PLANES:
        return 1;
    case NUMCOLORS:
        return dc.Mono() ? 2 : -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi;
    case SIZEPALETTE:
        return 0;
    case NUMRESERVED:
        return 20;
    case COLORRES:
        return 24;
    case PHYSICALWIDTH:
        return printer ? dc.physical.width() : 0;
    case PHYSICALHEIGHT:
        return printer ? dc.physical.height() : 0;
    case PHYSICALOFFSETX:
        return printer ? dc.offset.x() : 0;
    case PHYSICALOFFSETY:
        return printer ? dc.offset.y() : 0;
    default:
        return 0;
    }
}

// ---- objects ----

HGDIOBJ CDC::SelectObject(HGDIOBJ handle) {
    // The object lock is held for the whole swap, and each kind goes to its own slot. A bitmap can
    // be selected only into a memory context. A region becomes the clip, and its type, not a
    // handle, is returned cast to a handle. Palettes are refused here; SelectPalette handles them.
    if (!m_hDC)
        return nullptr;
    std::lock_guard lock(TableLock());
    Object* object = Lookup(handle);
    if (!object)
        return nullptr;
    DcState& s = m_impl->state;
    ObjectRef* slot = nullptr;
    switch (object->kind) {
    case Kind::Pen:
        slot = &s.pen;
        break;
    case Kind::Brush:
        slot = &s.brush;
        break;
    case Kind::Font:
        slot = &s.font;
        break;
    case Kind::Bitmap:
        if (m_impl->surface != Surface::Memory)
            return nullptr;
        slot = &s.bitmap;
        break;
    case Kind::Region: {
        int type = SelectClipRgn(CRgn::FromHandle(static_cast<HRGN>(handle)));
        return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(type));
    }
    case Kind::Palette:
        return nullptr;
    }
    // The previous object may be freed by the swap (its wrapper let it go while selected); its handle
    // is still what the caller gets back, as the desktop platform does.
    HGDIOBJ previous = slot->get();
    *slot = ObjectRef(handle);
    return previous;
}

CPen* CDC::SelectObject(CPen* pen) {
    // Each wrapper overload returns the wrapper for the previously selected handle, or nullptr
    // when the argument was null or selection failed.
    return pen ? CPen::FromHandle(static_cast<HPEN>(SelectObject(pen->m_hObject))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(brush->m_hObject))) : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(SelectObject(font->m_hObject))) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(bitmap->m_hObject))) : nullptr;
}

int CDC::SelectObject(CRgn* region) {
    return SelectClipRgn(region);
}

CGdiObject* CDC::SelectStockObject(int index) {
    // Stock palettes go to SelectPalette, because the generic SelectObject refuses palettes. Every
    // other stock object goes through the generic swap.
    HGDIOBJ stock = Stock(index);
    if (!stock)
        return nullptr;
    if (GetObjectType(stock) == OBJ_PAL) {
        CPalette* previous = SelectPalette(CPalette::FromHandle(static_cast<HPALETTE>(stock)), FALSE);
        return previous;
    }
    return CGdiObject::FromHandle(SelectObject(stock));
}

CPen* CDC::GetCurrentPen() const {
    return CPen::FromHandle(static_cast<HPEN>(m_impl->state.pen.get()));
}

CBrush* CDC::GetCurrentBrush() const {
    return CBrush::FromHandle(static_cast<HBRUSH>(m_impl->state.brush.get()));
}

CFont* CDC::GetCurrentFont() const {
    return CFont::FromHandle(static_cast<HFONT>(m_impl->state.font.get()));
}

CBitmap* CDC::GetCurrentBitmap() const {
    return CBitmap::FromHandle(static_cast<HBITMAP>(m_impl->state.bitmap.get()));
}

CPalette* CDC::GetCurrentPalette() const {
    return CPalette::FromHandle(static_cast<HPALETTE>(m_impl->state.palette.get()));
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL) {
    // The palette is only referenced, not realised. The second argument is ignored.
    if (!m_hDC || !palette || GetObjectType(palette->m_hObject) != OBJ_PAL)
        return nullptr;
    HGDIOBJ previous = m_impl->state.palette.get();
    m_impl->state.palette = ObjectRef(palette->m_hObject);
    return CPalette::FromHandle(static_cast<HPALETTE>(previous));
}

UINT CDC::RealizePalette() {
    // Maps no colours; it only reports how many entries the selected palette has, or 0 when none
    // is selected.
    PaletteObject* palette = m_impl->Palette();
    return palette ? static_cast<UINT>(palette->entries.size()) : 0;
}

// ---- attributes ----

COLORREF CDC::SetTextColor(COLORREF colour) {
    // Attribute setters return the previous value through std::exchange. The new value takes
    // effect on the next drawing call.
    return std::exchange(m_impl->state.textColour, colour);
}
COLORREF CDC::GetTextColor() const {
    return m_impl->state.textColour;
}
COLORREF CDC::SetBkColor(COLORREF colour) {
    return std::exchange(m_impl->state.bkColour, colour);
}
COLORREF CDC::GetBkColor() const {
    return m_impl->state.bkColour;
}
int CDC::SetBkMode(int mode) {
    // An unknown mode is refused with 0, and the current mode is kept.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(m_impl->state.bkMode, mode);
}
int CDC::GetBkMode() const {
    return m_impl->state.bkMode;
}
int CDC::SetROP2(int mode) {
    // Only modes from R2_BLACK to R2_WHITE are stored. PaintScope::Rop2 treats R2_NOP, R2_BLACK,
    // R2_WHITE, R2_NOT and R2_XORPEN specially and draws every other mode as a plain pen colour.
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(m_impl->state.rop2, mode);
}
int CDC::GetROP2() const {
    return m_impl->state.rop2;
}
int CDC::SetStretchBltMode(int mode) {
    // In the shown drawing code HALFTONE is the only mode that changes anything: stretched bit
    // blocks are then scaled smoothly.
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(m_impl->state.stretchMode, mode);
}
int CDC::GetStretchBltMode() const {
    return m_impl->state.stretchMode;
}
UINT CDC::SetTextAlign(UINT align) {
    // Stored as given. ExtTextOutW reads the alignment and TA_UPDATECP bits on each call.
    return std::exchange(m_impl->state.textAlign, align);
}
UINT CDC::GetTextAlign() const {
    return m_impl->state.textAlign;
}

// ---- mapping ----

int CDC::SetMapMode(int mode) {
    // Only MM_TEXT and the two scalable modes are accepted. Both extents reset to 1 x 1 when
    // entering or leaving MM_TEXT; switching between MM_ISOTROPIC and MM_ANISOTROPIC keeps the
    // extents set earlier. Origins are never reset here.
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
        return 0;
    DcState& s = m_impl->state;
    int previous = s.mapMode;
    s.mapMode = mode;
    if (mode == MM_TEXT) {
        s.windowExt = s.viewportExt = QSize(1, 1);
    } else if (previous == MM_TEXT) {
        s.windowExt = s.viewportExt = QSize(1, 1);
    }
    return previous;
}
int CDC::GetMapMode() const {
    return m_impl->state.mapMode;
}
POINT CDC::SetWindowOrg(int x, int y) {
    QPoint previous = std::exchange(m_impl->state.windowOrg, QPoint(x, y));
    return POINT{previous.x(), previous.y()};
}
POINT CDC::GetWindowOrg() const {
    return POINT{m_impl->state.windowOrg.x(), m_impl->state.windowOrg.y()};
}
POINT CDC::SetViewportOrg(int x, int y) {
    QPoint previous = std::exchange(m_impl->state.viewportOrg, QPoint(x, y));
    return POINT{previous.x(), previous.y()};
}
POINT CDC::GetViewportOrg() const {
    return POINT{m_impl->state.viewportOrg.x(), m_impl->state.viewportOrg.y()};
}

namespace {
// The isotropic mode keeps one unit the same size both ways: the viewport extent shrinks to fit.
void Isotropic(DcState& s) {
    // Shrinks the viewport extent so that both axes use the smaller scale magnitude, keeping each
    // axis's sign. Window extent (100, 100) with viewport extent (400, -200) gives scales 4 and
    // -2; the common scale 2 turns the viewport extent into (200, -200).
    if (s.mapMode != MM_ISOTROPIC || !s.windowExt.width() || !s.windowExt.height())
        return;
    double sx = static_cast<double>(s.viewportExt.width()) / s.windowExt.width();
    double sy = static_cast<double>(s.viewportExt.height()) / s.windowExt.height();
    double scale = std::min(std::abs(sx), std::abs(sy));
    s.viewportExt = QSize(static_cast<int>(std::lround(std::copysign(scale, sx) * s.windowExt.width())),
                          static_cast<int>(std::lround(std::copysign(scale, sy) * s.windowExt.height())));
}
} // namespace

SIZE CDC::SetWindowExt(int cx, int cy) {
    DcState& s = m_impl->state;
    SIZE previous{s.windowExt.width(), s.windowExt.height()};
    // Ignored in MM_TEXT and for a zero extent, which would make Mapping divide by zero; the
    // previous extent is still returned. Both extent setters re-run the isotropic fit, so in
    // MM_ISOTROPIC the order of the two calls changes the result.
    if (s.mapMode == MM_TEXT || cx == 0 || cy == 0)
        return previous;
    s.windowExt = QSize(cx, cy);
    Isotropic(s);
    return previous;
}
SIZE CDC::GetWindowExt() const {
    return SIZE{m_impl->state.windowExt.width(), m_impl->state.windowExt.height()};
}
SIZE CDC::SetViewportExt(int cx, int cy) {
    DcState& s = m_impl->state;
    SIZE previous{s.viewportExt.width(), s.viewportExt.height()};
    if (s.mapMode == MM_TEXT || cx == 0 || cy == 0)
        return previous;
    s.viewportExt = QSize(cx, cy);
    Isotropic(s);
    return previous;
}
SIZE CDC::GetViewportExt() const {
    return SIZE{m_impl->state.viewportExt.width(), m_impl->state.viewportExt.height()};
}

void CDC::LPtoDP(LPPOINT points, int count) const {
    // Each point is rounded to whole device pixels by ToDevice. A null array or a count of 0 or
    // less changes nothing.
    for (int i = 0; points && i < count; ++i) {
        QPoint p = m_impl->ToDevice(points[i].x, points[i].y);
        points[i] = POINT{p.x(), p.y()};
    }
}

void CDC::DPtoLP(LPPOINT points, int count) const {
    // Results are rounded back to whole logical units, so a round trip can move a point. When one
    // logical unit spans 3 pixels, device 4 maps to logical 1, which maps back to device 3.
    QTransform inverse = m_impl->Mapping().inverted();
    for (int i = 0; points && i < count; ++i) {
        QPointF p = inverse.map(QPointF(points[i].x, points[i].y));
        points[i] = POINT{static_cast<LONG>(std::lround(p.x())), static_cast<LONG>(std::lround(p.y()))};
    }
}

void CDC::LPtoDP(LPRECT rect) const {
    // A RECT's left, top, right and bottom lie in memory like two POINTs, which is what lets the
    // rectangle be converted as two points.
    if (rect)
        LPtoDP(reinterpret_cast<LPPOINT>(rect), 2);
}

void CDC::DPtoLP(LPRECT rect) const {
    if (rect)
        DPtoLP(reinterpret_cast<LPPOINT>(rect), 2);
}

// ---- clipping ----

namespace {
// Returns the region kind that GDI calls report: empty, one rectangle, or more than one.
int RegionKind(const QRegion& region) {
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
} // namespace

int CDC::SelectClipRgn(CRgn* region) {
    DcState& s = m_impl->state;
    // A null region removes the clip and reports SIMPLEREGION. Otherwise the region is copied into
    // the state as device pixels, without the mapping, so later changes to the CRgn do not move
    // the clip.
    if (!region) {
        s.clipped = false;
        s.clip = QRegion();
        return SIMPLEREGION;
    }
    auto* object = LookupAs<RegionObject>(region->m_hObject, Kind::Region);
    if (!object)
        return RGN_ERROR;
    s.clipped = true;
    s.clip = object->region;
    return RegionKind(s.clip);
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    DcState& s = m_impl->state;
    // Unlike SelectClipRgn, the rectangle is in logical units and is mapped to device pixels
    // first. Without an existing clip, the rectangle itself becomes the clip.
    QRegion area(m_impl->ToDevice(left, top, right, bottom));
    s.clip = s.clipped ? s.clip.intersected(area) : area;
    s.clipped = true;
    return RegionKind(s.clip);
}

int CDC::IntersectClipRect(LPCRECT rect) {
    return rect ? IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
    DcState& s = m_impl->state;
    // Without a clip, the starting area is the whole device surface, so excluding works on an
    // unclipped context. A surface with no size stays empty whatever is excluded.
    QRegion all = s.clipped ? s.clip : QRegion(QRect(QPoint(0, 0), m_impl->DeviceSize()));
    s.clip = all.subtracted(QRegion(m_impl->ToDevice(left, top, right, bottom)));
    s.clipped = true;
    return RegionKind(s.clip);
}

int CDC::ExcludeClipRect(LPCRECT rect) {
    return rect ? ExcludeClipRect(rect->left, rect->top, rect->right, rect->bottom) : RGN_ERROR;
}

int CDC::GetClipBox(LPRECT rect) const {
    if (!rect)
        return RGN_ERROR;
    const Impl& dc = *m_impl;
    // Combines the surface size, the window painter's own clip and the context's clip. The
    // bounding box is then mapped back to logical units with its corners ordered, so a flipped
    // mapping still gives left < right.
    QRegion visible(QRect(QPoint(0, 0), dc.DeviceSize()));
    if (dc.surface == Surface::Window && dc.external && dc.external->isActive() && dc.external->hasClipping())
        visible &= dc.external->clipRegion();
    if (dc.state.clipped)
        visible &= dc.state.clip;
    QRect box = visible.boundingRect();
    QTransform inverse = dc.Mapping().inverted();
    QPointF a = inverse.map(QPointF(box.left(), box.top()));
    QPointF b = inverse.map(QPointF(box.left() + box.width(), box.top() + box.height()));
    *rect = RECT{static_cast<LONG>(std::lround(std::min(a.x(), b.x()))),
                 static_cast<LONG>(std::lround(std::min(a.y(), b.y()))),
                 static_cast<LONG>(std::lround(std::max(a.x(), b.x()))),
                 static_cast<LONG>(std::lround(std::max(a.y(), b.y())))};
    return RegionKind(visible);
}

BOOL CDC::RectVisible(LPCRECT rect) const {
    if (!rect)
        return FALSE;
    RECT box;
    // Overlap test on half-open rectangles: a rectangle that only touches the clip box edge is not
    // visible.
    if (GetClipBox(&box) == NULLREGION)
        return FALSE;
    return rect->left < box.right && box.left < rect->right && rect->top < box.bottom &&
           box.top < rect->bottom;
}

int CDC::SaveDC() {
    if (!m_hDC)
        return 0;
    // Pushes a copy of the whole state. The returned level is the stack depth, so the first SaveDC
    // returns 1.
    m_impl->saved.push_back(m_impl->state);
    return static_cast<int>(m_impl->saved.size());
}

BOOL CDC::RestoreDC(int saved) {
    auto& stack = m_impl->saved;
    // A negative argument counts back from the top: with three saved states, -1 means level 3. The
    // chosen level is restored, and it and every level above it are dropped, so after restoring
    // level 2 of three only level 1 remains.
    int level = saved < 0 ? static_cast<int>(stack.size()) + 1 + saved : saved;
    if (level < 1 || level > static_cast<int>(stack.size()))
        return FALSE;
    m_impl->state = stack[static_cast<size_t>(level - 1)];
    stack.resize(static_cast<size_t>(level - 1));
    return TRUE;
}

// ---- lines and shapes ----

namespace {

// Draws the pixels of a line from a to b, b left out, with the pen's width and dash pattern.
void DrawLineDevice(PaintScope& scope, const CDC::Impl& dc, QPoint a, QPoint b, int& patternIndex) {
    // The pen width is scaled by the mapping's horizontal factor and is at least one pixel. Wide
    // lines are always drawn solid; only a one-pixel line follows the dash pattern.
    PenObject* pen = dc.Pen();
    if (!pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL || a == b)
        return;
    auto colour = scope.Rop2(dc.Colour(pen->pen.lopnColor));
    if (!colour)
        return;
    const int width =
        std::max(1, static_cast<int>(std::lround(pen->pen.lopnWidth.x * std::abs(dc.Mapping().m11()))));
    // Centres the band on the line: width 3 gives half 1, covering the line and one pixel on each
    // side. With an even width the extra pixel goes after the line.
    const int half = (width - 1) / 2;
    const UINT style = pen->pen.lopnStyle;
    const bool solid =
        (style & PS_STYLE_MASK) == PS_SOLID || (style & PS_STYLE_MASK) == PS_INSIDEFRAME || width > 1;
    // Solid horizontal and vertical lines are filled as one band, covering a and stopping short of
    // b in either direction. From (10, 5) to (4, 5) the band starts at x = 5 and is 6 pixels wide,
    // covering 5 to 10.
    if (solid && (a.y() == b.y() || a.x() == b.x())) {
        QRect band;
        if (a.y() == b.y()) {
            int left = a.x() < b.x() ? a.x() : b.x() + 1;
            band = QRect(left, a.y() - half, std::abs(b.x() - a.x()), width);
        } else {
            int top = a.y() < b.y() ? a.y() : b.y() + 1;
            band = QRect(a.x() - half, top, width, std::abs(b.y() - a.y()));
        }
        scope->fillRect(band, *colour);
        return;
    }
    // Bresenham, the end point excluded.
    int dx = std::abs(b.x() - a.x());
    // dy is kept negative, so error = dx + dy balances the two axes and one loop handles every
    // octant.
    int dy = -std::abs(b.y() - a.y());
    int sx = a.x() < b.x() ? 1 : -1;
    int sy = a.y() < b.y() ? 1 : -1;
    int error = dx + dy;
    QPoint p = a;
    while (p != b) {
        if (solid || PenPixelOn(style, patternIndex))
            scope->fillRect(QRect(p.x() - half, p.y() - half, width, width), *colour);
        // The index is passed by reference and keeps counting across calls, so Polyline and
        // Polygon continue one dash pattern over all their segments.
        ++patternIndex;
        int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            error += dx;
            p.ry() += sy;
        }
    }
}

} // namespace

POINT CDC::MoveTo(int x, int y) {
    // Only moves the position; nothing is drawn.
    return std::exchange(m_impl->state.position, POINT{x, y});
}

POINT CDC::GetCurrentPosition() const {
    return m_impl->state.position;
}

BOOL CDC::LineTo(int x, int y) {
    // The position moves to the end point even when nothing can be painted. Without a painter the
    // call still reports success for a created context.
    POINT from = std::exchange(m_impl->state.position, POINT{x, y});
    PaintScope scope(*m_impl);
    if (!scope)
        return m_hDC != nullptr;
    int pattern = 0;
    DrawLineDevice(scope, *m_impl, m_impl->ToDevice(from.x, from.y), m_impl->ToDevice(x, y), pattern);
    return TRUE;
}

BOOL CDC::Polyline(const POINT* points, int count) {
    // Fewer than two points is an error. Each segment leaves out its end point, which the next
    // segment starts with, so the polyline's final point is not drawn.
    if (!points || count < 2)
        return FALSE;
    PaintScope scope(*m_impl);
    if (!scope)
        return TRUE;
    int pattern = 0;
    for (int i = 1; i < count; ++i) {
        DrawLineDevice(scope, *m_impl, m_impl->ToDevice(points[i - 1].x, points[i - 1].y),
                       m_impl->ToDevice(points[i].x, points[i].y), pattern);
    }
    return TRUE;
}

BOOL CDC::Polygon(const POINT* points, int count) {
    // The outline is closed from the last point back to the first. The odd-even fill clips a
    // bounding-box fill to the polygon, so hatched brushes behave as in FillDevice, and it comes
    // before the outline so the pen lies on top.
    if (!points || count < 2)
        return FALSE;
    PaintScope scope(*m_impl);
    if (!scope)
        return TRUE;
    QPolygon polygon;
    for (int i = 0; i < count; ++i)
        polygon << m_impl->ToDevice(points[i].x, points[i].y);
    BrushObject* brush = m_impl->Brush();
    if (brush && brush->brush.lbStyle != BS_NULL) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(QPolygonF(polygon));
        QRect bounds = polygon.boundingRect();
        scope->save();
        scope->setClipPath(path, Qt::IntersectClip);
        FillDevice(scope, *m_impl, bounds, brush);
        scope->restore();
    }
    int pattern = 0;
    for (int i = 0; i < count; ++i)
        DrawLineDevice(scope, *m_impl, polygon[i], polygon[(i + 1) % count], pattern);
    return TRUE;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
    PaintScope scope(*m_impl);
    if (!scope)
        return m_hDC != nullptr;
    QRect r = m_impl->ToDevice(left, top, right, bottom);
    PenObject* pen = m_impl->Pen();
    const bool noPen = !pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL;
    if (noPen) {
        // Without a pen the filled area is one pixel smaller each way, as on the desktop platform.
        FillDevice(scope, *m_impl, r.adjusted(0, 0, -1, -1), m_impl->Brush());
        return TRUE;
    }
    // The fill is inset by the full pen width and the outline corners by (width - 1) / 2. For a
    // 10-pixel square with width 3, the fill covers pixels 3 to 6 and the outline runs along
    // pixels 1 and 8, its bands reaching out to 0 and 9.
    const int width = std::max(1, static_cast<int>(pen->pen.lopnWidth.x));
    FillDevice(scope, *m_impl, r.adjusted(width, width, -width, -width), m_impl->Brush());
    int pattern = 0;
    QPoint corners[] = {r.topLeft(), QPoint(r.left() + r.width() - 1, r.top()),
                        QPoint(r.left() + r.width() - 1, r.top() + r.height() - 1),
                        QPoint(r.left(), r.top() + r.height() - 1)};
    const int inset = (width - 1) / 2;
    for (QPoint& corner : corners)
        corner += QPoint(corner.x() == r.left() ? inset : -inset, corner.y() == r.top() ? inset : -inset);
    for (int i = 0; i < 4; ++i)
        DrawLineDevice(scope, *m_impl, corners[i], corners[(i + 1) % 4], pattern);
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT rect) {
    return rect ? Rectangle(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

namespace {
BOOL DrawRounded(CDC::Impl& dc, const QRect& r, double rx, double ry, bool ellipse) {
    PaintScope scope(dc);
    if (!scope)
        return TRUE;
    // The shape's edges run through pixel centres and the shape is one pixel smaller than r, so a
    // one-pixel outline stays inside the device rectangle.
    QRectF shape(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1);
    BrushObject* brush = dc.Brush();
    PenObject* pen = dc.Pen();
    // The fill is a brush fill of the whole rectangle clipped to the shape, so hatches and the
    // background mode work as they do for polygons. It is drawn before Rop2 sets the composition
    // mode, so only the outline uses the raster operation.
    if (brush && brush->brush.lbStyle != BS_NULL) {
        QPainterPath path;
        if (ellipse)
            path.addEllipse(shape);
        else
            path.addRoundedRect(shape, rx, ry);
        scope->save();
        scope->setClipPath(path, Qt::IntersectClip);
        FillDevice(scope, dc, r, brush);
        scope->restore();
    }
    if (pen && (pen->pen.lopnStyle & PS_STYLE_MASK) != PS_NULL) {
        auto colour = scope.Rop2(dc.Colour(pen->pen.lopnColor));
        if (!colour)
            return TRUE;
        QPen qpen(*colour, std::max<LONG>(1, pen->pen.lopnWidth.x));
        // Pens of width 1 or less are cosmetic: one device pixel wide whatever the transform.
        qpen.setCosmetic(pen->pen.lopnWidth.x <= 1);
        scope->setPen(qpen);
        scope->setBrush(Qt::NoBrush);
        if (ellipse)
            scope->drawEllipse(shape);
        else
            scope->drawRoundedRect(shape, rx, ry);
    }
    return TRUE;
}
} // namespace

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    QRect r = m_impl->ToDevice(left, top, right, bottom);
    // Only the size of the mapped corner rectangle is used, so the origin offsets cancel. Qt
    // expects radii, hence the halves.
    QRect corner = m_impl->ToDevice(0, 0, ellipseWidth, ellipseHeight);
    return DrawRounded(*m_impl, r, corner.width() / 2.0, corner.height() / 2.0, false);
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
    return DrawRounded(*m_impl, m_impl->ToDevice(left, top, right, bottom), 0, 0, true);
}

BOOL CDC::Ellipse(LPCRECT rect) {
    return rect ? Ellipse(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (!rect || !brush)
        return;
    PaintScope scope(*m_impl);
    if (!scope)
        return;
    // The brush is looked up from the wrapper's handle. A handle that is not a brush gives no
    // object, and FillDevice then draws nothing.
    FillDevice(scope, *m_impl, m_impl->ToDevice(*rect), LookupAs<BrushObject>(brush->m_hObject, Kind::Brush));
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
    if (!rect)
        return;
    // The framework fills through the background colour and leaves it set.
    SetBkColor(colour);
    PaintScope scope(*m_impl);
    if (scope)
        scope->fillRect(m_impl->ToDevice(*rect), m_impl->Colour(colour));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    RECT rect{x, y, x + cx, y + cy};
    FillSolidRect(&rect, colour);
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
    if (!rect || !brush)
        return;
    PaintScope scope(*m_impl);
    if (!scope)
        return;
    auto* object = LookupAs<BrushObject>(brush->m_hObject, Kind::Brush);
    QRect r = m_impl->ToDevice(*rect);
    if (r.isEmpty())
        return;
    // Draws four one-pixel strips of the brush. The side strips skip the top and bottom rows, so
    // no corner is painted twice. QRect's right() and bottom() are the last pixels inside.
    FillDevice(scope, *m_impl, QRect(r.left(), r.top(), r.width(), 1), object);
    FillDevice(scope, *m_impl, QRect(r.left(), r.bottom(), r.width(), 1), object);
    FillDevice(scope, *m_impl, QRect(r.left(), r.top() + 1, 1, r.height() - 2), object);
    FillDevice(scope, *m_impl, QRect(r.right(), r.top() + 1, 1, r.height() - 2), object);
}

void CDC::InvertRect(LPCRECT rect) {
    // PatBlt with DSTINVERT. Its code byte, 0x55, is ~d in Ternary, so Blit inverts the
    // destination where it can. Without direct pixel access or raster-op support the area is left
    // unchanged.
    if (rect)
        PatBlt(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

void CDC::DrawFocusRect(LPCRECT rect) {
    if (!rect)
        return;
    // Works only with direct pixel access. On printers, and on window painters that do not draw
    // into a 32-bit image, nothing is drawn.
    QRect r = m_impl->ToDevice(*rect);
    Impl::Target target;
    if (r.isEmpty() || !m_impl->DirectTarget(target))
        return;
    // Every other pixel of the frame is inverted, so drawing it twice removes it.
    auto invert = [&](int x, int y) {
        QPoint p = QPoint(x, y) + target.origin;
        if (target.visible.contains(p)) {
            auto* line = reinterpret_cast<QRgb*>(target.image->scanLine(p.y()));
            line[p.x()] = Opaque(~line[p.x()]);
        }
    };
    const int right = r.left() + r.width() - 1;
    const int bottom = r.top() + r.height() - 1;
    // Top and bottom rows invert every second pixel from the left. A one-row rectangle is not
    // inverted twice, which would cancel itself out.
    for (int x = r.left(); x <= right; x += 2) {
        invert(x, r.top());
        if (bottom != r.top())
            invert(x, bottom);
    }
    // The sides start two rows down, continuing the top row's rhythm, and stop above the bottom
    // row, which is already done.
    for (int y = r.top() + 2; y < bottom; y += 2) {
        invert(r.left(), y);
        if (right != r.left())
            invert(right, y);
    }
}

void CDC::Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight) {
    if (!rect)
        return;
    const int x = rect->left;
    const int y = rect->top;
    const int cx = rect->right - rect->left;
    const int cy = rect->bottom - rect->top;
    // The top and left edges stop one pixel short, so the bottom-right colour owns the top-right
    // and bottom-left corners. Each edge goes through FillSolidRect, which leaves the background
    // colour set to bottomRight.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    PaintScope scope(*m_impl);
    if (!scope)
        return CLR_INVALID;
    QPoint p = m_impl->ToDevice(x, y);
    // The pixel is painted at the mapped point without the raster operation. The returned colour
    // is the one actually used, after palette resolution and, on a monochrome bitmap, quantising.
    scope->fillRect(QRect(p, QSize(1, 1)), m_impl->Colour(colour));
    return m_impl->Rgb(colour);
}

COLORREF CDC::GetPixel(int x, int y) const {
    Impl::Target target;
    // Pixels can be read only with direct access; elsewhere, and outside the image, the result is
    // CLR_INVALID. The context's clip does not limit reads.
    if (!m_impl->DirectTarget(target))
        return CLR_INVALID;
    QPoint p = m_impl->ToDevice(x, y) + target.origin;
    if (!target.image->rect().contains(p))
        return CLR_INVALID;
    return FromQRgb(target.image->pixel(p));
}

// ---- bit blocks ----

namespace {

// Combines source, pattern and destination into the device rectangle dest. source, when given, is
// already in destination colours and of dest's size.
BOOL Blit(CDC::Impl& dc, const QRect& dest, const QImage* source, DWORD rop) {
    // The operation code is bits 16 to 23 of rop. pattern stays 0 unless the code uses the
    // pattern, and only a brush that is not BS_NULL supplies it.
    const BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    if (dest.isEmpty())
        return TRUE;
    uint32_t pattern = 0;
    if (RopUsesPattern(code)) {
        BrushObject* brush = dc.Brush();
        if (brush && brush->brush.lbStyle != BS_NULL) {
            COLORREF rgb = dc.Rgb(brush->brush.lbColor);
            pattern = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
        }
    }
    // Source coordinates are relative to dest's corner. Without a source, every s is 0.
    auto sourceAt = [&](int x, int y) -> uint32_t {
        return source ? source->pixel(x - dest.left(), y - dest.top()) : 0;
    };
    CDC::Impl::Target target;
    // Direct path: each visible pixel of dest is computed exactly with Ternary, in image pixels
    // offset by the target's origin.
    if (dc.DirectTarget(target)) {
        const QRegion area = target.visible & QRegion(dest.translated(target.origin));
        for (const QRect& r : area) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(target.image->scanLine(y));
                // For a plain copy (0xCC is s in Ternary), rows are copied straight across with
                // alpha forced.
                if (code == 0xCC && source) {
                    // Plain copies are the common case (double-size rows, soft characters).
                    const auto* from = reinterpret_cast<const QRgb*>(
                        source->constScanLine(y - target.origin.y() - dest.top()));
                    for (int x = r.left(); x <= r.right(); ++x)
                        line[x] = Opaque(from[x - target.origin.x() - dest.left()]);
                    continue;
                }
                for (int x = r.left(); x <= r.right(); ++x) {
                    uint32_t s = sourceAt(x - target.origin.x(), y - target.origin.y());
                    line[x] = Opaque(Ternary(code, pattern, s, line[x]));
                }
            }
        }
        // A monochrome bitmap is thresholded as a whole afterwards, so results of colour
        // operations stay black or white.
        if (dc.Mono())
            Threshold(*target.image);
        return TRUE;
    }
    PaintScope scope(dc);
    // Without a painter, only an information context counts the call as done.
    if (!scope)
        return dc.surface == Surface::Info;
    // The result as far as it does not depend on the destination.
    auto composed = [&](bool invertDestinationTerm) {
        QImage image(dest.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                uint32_t s = sourceAt(x + dest.left(), y + dest.top());
                line[x] = Opaque(invertDestinationTerm ? (s | pattern) : Ternary(code, pattern, s, 0));
            }
        }
        return image;
    };
    // Codes that ignore the destination, and any code on an engine without raster ops, draw the
    // destination-free result. Without raster ops, inversion (0x55, which composed(false) would
    // turn into solid white) is skipped instead.
    if (!RopUsesDestination(code) || !scope.RasterOps()) {
        if (code == 0x55)
            return TRUE; // inverting a page cannot be expressed; leave it
        scope->drawImage(dest.topLeft(), composed(false));
        return TRUE;
    }
    QPainter::CompositionMode mode;
    // Codes with a matching Qt raster composition are 0x66 and 0x5A (source or pattern XOR
    // destination), 0x88 (AND), 0xEE (OR) and 0x55 (invert). Other codes that read the destination
    // are drawn from composed(false).
    switch (code) {
    case 0x66:
    case 0x5A:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    case 0x88:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case 0xEE:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case 0x55:
        scope->setCompositionMode(QPainter::RasterOp_NotDestination);
        scope->fillRect(dest, Qt::black);
        return TRUE;
    default:
        scope->drawImage(dest.topLeft(), composed(false));
        return TRUE;
    }
    scope->setCompositionMode(mode);
    scope->drawImage(dest.topLeft(), composed(true));
    return TRUE;
}

// The source rectangle's pixels in the destination's colours, scaled to size.
QImage PrepareSource(const CDC::Impl& source, const QRect& from, const CDC::Impl& dest, const QSize& size,
                     bool flipX, bool flipY) {
    // Reads from the source context through direct access. A null image means the source could not
    // be read, and the caller then fails the blit.
    QImage image = source.Read(from);
    if (image.isNull())
        return image;
    // Monochrome to colour: white source pixels (grey of 128 or more) take the destination's
    // background colour, and black ones take its text colour.
    if (source.Mono() && !dest.Mono()) {
        const QRgb zero =
            qRgb(GetRValue(dest.Rgb(dest.state.textColour)), GetGValue(dest.Rgb(dest.state.textColour)),
                 GetBValue(dest.Rgb(dest.state.textColour)));
        const COLORREF bk = dest.Rgb(dest.state.bkColour);
        const QRgb one = qRgb(GetRValue(bk), GetGValue(bk), GetBValue(bk));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qGray(line[x]) >= 128 ? one : zero;
        }
    } else if (!source.Mono() && dest.Mono()) {
        // Colour to monochrome: pixels exactly equal to the source's background colour become
        // white, and all others become black.
        const COLORREF bk = source.Rgb(source.state.bkColour);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = FromQRgb(line[x]) == bk ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        }
    }
    // Mirroring comes before scaling. A size change uses smooth scaling only in HALFTONE mode.
    if (flipX || flipY)
        image = image.mirrored(flipX, flipY);
    if (image.size() != size) {
        Qt::TransformationMode mode =
            dest.state.stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation;
        image = image.scaled(size, Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_RGB32);
    }
    return image;
}

} // namespace

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop) {
    // A bit-block copy is a stretch with equal source and destination sizes.
    return StretchBlt(x, y, width, height, source, xSource, ySource, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                     int sourceWidth, int sourceHeight, DWORD rop) {
    if (!m_hDC)
        return FALSE;
    const BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    // A negative width or height is allowed: ToDevice normalises the rectangle, and the flip is
    // applied to the source picture instead.
    QRect dest = m_impl->ToDevice(x, y, x + width, y + height);
    // Codes that do not read the source ignore the source context, which may then be null.
    if (!RopUsesSource(code))
        return Blit(*m_impl, dest, nullptr, rop);
    if (!source || !source->m_hDC)
        return FALSE;
    QRect from = source->m_impl->ToDevice(xSource, ySource, xSource + sourceWidth, ySource + sourceHeight);
    // The picture is mirrored when exactly one of the two widths (or heights) is negative; two
    // negatives cancel.
    const bool flipX = (width < 0) != (sourceWidth < 0);
    const bool flipY = (height < 0) != (sourceHeight < 0);
    QImage image = PrepareSource(*source->m_impl, from, *m_impl, dest.size(), flipX, flipY);
    // An unreadable source fails the call unless the destination is empty anyway.
    if (image.isNull() && !dest.isEmpty())
        return FALSE;
    return Blit(*m_impl, dest, &image, rop);
}

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    const BYTE code = static_cast<BYTE>((rop >> 16) & 0xFF);
    // A pattern blit is refused when its code needs a source.
    if (!m_hDC || RopUsesSource(code))
        return FALSE;
    return Blit(*m_impl, m_impl->ToDevice(x, y, x + width, y + height), nullptr, rop);
}

namespace {

struct DibSize {
    int width = 0;
    int height = 0;
    bool topDown = false;
};

// The first four bytes give the header size. A core header has its own layout with 16-bit sizes
// and is treated as bottom-up. For the other headers a negative height means top-down. INT32_MIN
// is refused because its absolute value does not fit an int.
bool ReadDibSize(const BITMAPINFO* info, DibSize& size) {
    if (!info)
        return false;
    DWORD headerSize;
    std::memcpy(&headerSize, info, 4);
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(static_cast<void*>(&core), static_cast<const void*>(info), sizeof core);
        size = DibSize{core.bcWidth, core.bcHeight, false};
        return true;
    }
    if (info->bmiHeader.biHeight == INT32_MIN)
        return false;
    size = DibSize{info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight), info->bmiHeader.biHeight < 0};
    // For the other headers, a width of zero or less and a zero height are refused.
    return size.width > 0 && size.height > 0;
}

// The source rectangle of a DIB call in the decoded (top row first) image: for bottom-up pictures the
// source y counts from the bottom row.
QRect DibSourceRect(const DibSize& size, int x, int y, int width, int height) {
    // Bottom-up pictures count ySource from the bottom row. With height 100, ySource 10 and a
    // 20-row request, the rows copied are 70 to 89 of the top-first image.
    int top = size.topDown ? y : size.height - y - std::abs(height);
    return QRect(x, top, std::abs(width), std::abs(height));
}

} // namespace

int CDC::SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT startScan,
                           UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    DibSize size;
    if (!m_hDC || !ReadDibSize(info, size))
        return 0;
    // Bands of a picture are not offered: the whole picture comes in one call.
    if (startScan != 0 || scanLines < static_cast<UINT>(size.height)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    QImage image = DecodeDib(info, bits, usage, m_impl->Palette());
    if (image.isNull())
        return 0;
    // Widths and heights above INT32_MAX are clamped before being used as ints.
    const int w = static_cast<int>(std::min<DWORD>(width, INT32_MAX));
    const int h = static_cast<int>(std::min<DWORD>(height, INT32_MAX));
    QImage part = image.copy(DibSourceRect(size, xSource, ySource, w, h));
    QRect dest = m_impl->ToDevice(x, y, x + w, y + h);
    if (part.size() != dest.size())
        part = part.scaled(dest.size());
    Blit(*m_impl, dest, &part, SRCCOPY);
    // Reports every scan line of the picture as set.
    return static_cast<int>(scanLines);
}

int CDC::StretchDIBits(int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                       int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    DibSize size;
    if (!m_hDC || !ReadDibSize(info, size))
        return 0;
    QImage image = DecodeDib(info, bits, usage, m_impl->Palette());
    if (image.isNull())
        return 0;
    // The copy uses source sizes without sign. The signs only decide the mirroring below, as in
    // StretchBlt.
    QImage part = image.copy(DibSourceRect(size, xSource, ySource, sourceWidth, sourceHeight));
    const bool flipX = (width < 0) != (sourceWidth < 0);
    const bool flipY = (height < 0) != (sourceHeight < 0);
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    QRect dest = m_impl->ToDevice(x, y, x + width, y + height);
    if (part.size() != dest.size()) {
        Qt::TransformationMode mode =
            m_impl->state.stretchMode == HALFTONE ? Qt::SmoothTransformation : Qt::FastTransformation;
        part = part.scaled(dest.size(), Qt::IgnoreAspectRatio, mode).convertToFormat(QImage::Format_RGB32);
    }
    Blit(*m_impl, dest, &part, rop);
    // Returns the number of source rows used.
    return std::abs(sourceHeight);
}

BOOL CDC::DrawTransparentImage(LPCRECT rect, const QImage& image) {
    if (!m_hDC || !rect || image.isNull())
        return FALSE;
    QRect dest = m_impl->ToDevice(*rect);
    if (dest.isEmpty())
        return TRUE;
    // Icons are small pictures: scaling them smoothly keeps their edges and their alpha readable.
    QImage part = image.size() == dest.size()
                      ? image
                      : image.scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A rectangle given right-to-left or bottom-to-top mirrors the image; dest was already
    // normalised by ToDevice.
    const bool flipX = rect->right < rect->left;
    const bool flipY = rect->bottom < rect->top;
    if (flipX || flipY)
        part = part.mirrored(flipX, flipY);
    PaintScope scope(*m_impl);
    if (!scope)
        return m_impl->surface == Surface::Info;
    // SourceOver blends the image's alpha over the existing pixels, unlike the bit-block paths,
    // which force every pixel opaque.
    scope->setCompositionMode(QPainter::CompositionMode_SourceOver);
    scope->drawImage(dest.topLeft(), part);
    return TRUE;
}

// ---- text ----

namespace {

// One character of a text output: its glyph (0 when the font lacks it), the code point, and where it
// starts relative to the text's origin.
struct PlacedChar {
    // 0 when the font has no glyph for the character; such characters are drawn later through a
    // fallback.
    quint32 glyph;
    char32_t codePoint;
    // Start of this character, measured from the text's left edge in the same units as the
    // advances.
    double x;
};

struct TextLayout {
    std::vector<PlacedChar> chars;
    // Sum of all advances: the width used for alignment, the background box and the underline.
    int total = 0;
};

// Places characters one after another. With glyphIndexes the text units are glyph numbers taken as
// they are. Otherwise a surrogate pair becomes one code point, and its glyph is looked up in the
// raw font.
TextLayout LayOut(const ResolvedFont& font, const WCHAR* text, UINT count, const int* advances,
                  bool glyphIndexes) {
    TextLayout layout;
    int pen = 0;
    for (UINT i = 0; i < count;) {
        char32_t codePoint = text[i];
        UINT units = 1;
        if (!glyphIndexes && QChar::isHighSurrogate(text[i]) && i + 1 < count &&
            QChar::isLowSurrogate(text[i + 1])) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        quint32 glyph = codePoint;
        int advance = 0;
        if (!glyphIndexes) {
            QChar chars[2];
            int n = 0;
            if (units == 2) {
                chars[0] = QChar(text[i]);
                chars[1] = QChar(text[i + 1]);
                n = 2;
            } else {
                chars[0] = QChar(text[i]);
                n = 1;
            }
            int glyphCount = 2;
            quint32 glyphs[2] = {0, 0};
            if (!font.raw.glyphIndexesForChars(chars, n, glyphs, &glyphCount))
                glyphs[0] = 0;
            glyph = glyphs[0];
        }
        // Caller advances are per UTF-16 unit, so a surrogate pair advances by the sum of its two
        // entries. Without them, the glyph's own advance is scaled by xScale, and a character
        // without a glyph is measured with Qt's fallback through QFontMetricsF.
        if (advances) {
            for (UINT u = 0; u < units; ++u)
                advance += advances[i + u];
        } else {
            QPointF natural =
                glyph ? font.raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0) : QPointF();
            if (!glyph && !glyphIndexes)
                natural =
                    QPointF(QFontMetricsF(font.font).horizontalAdvance(QString::fromUcs4(&codePoint, 1)), 0);
            // Rounded per character, so a run's width is a sum of whole units, the same total
            // GetTextExtentW reports.
            advance = static_cast<int>(std::lround(natural.x() * font.xScale));
        }
        layout.chars.push_back(PlacedChar{glyph, codePoint, static_cast<double>(pen)});
        pen += advance;
        i += units;
    }
    layout.total = pen;
    return layout;
}

} // namespace

// Lays the text out first, then applies alignment and the current-position update. It then paints
// through a PaintScope in logical units: opaque rectangle, background box, glyph run, fallback
// characters, and finally underline and strike-out.
BOOL CDC::ExtTextOutW(int x, int y, UINT options, LPCRECT rect, const WCHAR* text, UINT count,
                      const int* advances) {
    if (!m_hDC)
        return FALSE;
    FontObject* fontObject = m_impl->Font();
    if (!fontObject)
        return FALSE;
    const ResolvedFont& font = Resolve(fontObject);
    const TEXTMETRICA& tm = font.metrics;
    DcState& s = m_impl->state;
    // With TA_UPDATECP, text is drawn at the current position, and x and y are ignored.
    if (s.textAlign & TA_UPDATECP) {
        x = s.position.x;
        y = s.position.y;
    }
    TextLayout layout =
        LayOut(font, text ? text : u"", text ? count : 0, advances, options & ETO_GLYPH_INDEX);
    int left = x;
    // TA_CENTER shares a bit with TA_RIGHT, so it is tested first; likewise TA_BASELINE contains
    // TA_BOTTOM's bit. Baseline alignment lifts the text by the font's ascent, and bottom
    // alignment by its full height.
    if ((s.textAlign & TA_CENTER) == TA_CENTER)
        left = x - layout.total / 2;
    else if (s.textAlign & TA_RIGHT)
        left = x - layout.total;
    int top = y;
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
        top = y - font.ascent;
    else if (s.textAlign & TA_BOTTOM)
        top = y - tm.tmHeight;
    // The current position moves even when nothing can be painted. It goes to the right end after
    // left-aligned text and to the left end after right-aligned text, and does not move for
    // centred text.
    if (s.textAlign & TA_UPDATECP) {
        if ((s.textAlign & TA_CENTER) != TA_CENTER)
            s.position.x = (s.textAlign & TA_RIGHT) ? left : left + layout.total;
    }
    PaintScope scope(*m_impl);
    if (!scope)
        return TRUE;
    // From here on, coordinates are logical, and the painter's transform turns them into device
    // pixels.
    scope.UseLogical();
    const bool clipped = (options & ETO_CLIPPED) && rect;
    // The opaque rectangle is filled before the clip is set, so it is filled in full even when
    // ETO_CLIPPED is also given.
    if ((options & ETO_OPAQUE) && rect) {
        scope->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                        m_impl->Colour(s.bkColour));
    }
    if (clipped)
        scope->setClipRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
                           Qt::IntersectClip);
    // In OPAQUE mode the text's own cell box is filled with the background colour, whether or not
    // ETO_OPAQUE is given.
    if (s.bkMode == OPAQUE && layout.total > 0)
        scope->fillRect(QRect(left, top, layout.total, tm.tmHeight), m_impl->Colour(s.bkColour));
    if (layout.chars.empty())
        return TRUE;
    const QColor colour = m_impl->Colour(s.textColour);
    const double baseline = top + font.ascent;
    // Antialiasing is turned off on monochrome bitmaps, where grey edges would be thresholded
    // anyway.
    scope->setRenderHint(QPainter::TextAntialiasing, font.antialiased && !m_impl->Mono());
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const PlacedChar& c : layout.chars) {
        if (c.glyph) {
            glyphs.push_back(c.glyph);
            // The run below is drawn under a horizontal scale of xScale, so positions are divided
            // by it to land on the laid-out offsets.
            positions.push_back(QPointF(c.x / font.xScale, 0));
        }
    }
    scope->setPen(colour);
    // A proportional font placed in the cells of a grid (a terminal screen) keeps its glyphs' own shapes:
    // each is centred in its cell and clipped to it, instead of being squeezed to the font's width.
    if (advances && (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) && !(options & ETO_GLYPH_INDEX)) {
        for (std::size_t i = 0; i < layout.chars.size(); ++i) {
            const PlacedChar& c = layout.chars[i];
            const double next = i + 1 < layout.chars.size() ? layout.chars[i + 1].x : layout.total;
            const double cellLeft = left + c.x;
            const double cellWidth = next - c.x;
            if (cellWidth <= 0 || c.codePoint < 0x20 || c.codePoint == 0x7F)
                continue;
            QFont unstretched = font.font;
            unstretched.setStretch(QFont::Unstretched);
            const QString fallback = c.glyph ? QString() : QString::fromUcs4(&c.codePoint, 1);
            const double natural =
                c.glyph ? font.raw.advancesForGlyphIndexes(QList<quint32>{c.glyph}).value(0).x()
                        : QFontMetricsF(unstretched).horizontalAdvance(fallback);
            scope->save();
            scope->setClipRect(QRectF(cellLeft, top, cellWidth, tm.tmHeight), Qt::IntersectClip);
            const QPointF origin(cellLeft + (cellWidth - natural) / 2, baseline);
            if (c.glyph) {
                QGlyphRun run;
                run.setRawFont(font.raw);
                run.setGlyphIndexes(QList<quint32>{c.glyph});
                run.setPositions(QList<QPointF>{QPointF(0, 0)});
                scope->drawGlyphRun(origin, run);
            } else {
                scope->setFont(unstretched);
                scope->drawText(origin, fallback);
            }
            scope->restore();
        }
        glyphs.clear();
        layout.chars.clear();
    }
    if (!glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(font.raw);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        scope->save();
        scope->translate(left, baseline);
        scope->scale(font.xScale, 1);
        scope->drawGlyphRun(QPointF(0, 0), run);
        scope->restore();
    }
    // Characters the font lacks are drawn by Qt's fallback fonts on the same cell positions; control
    // characters draw nothing.
    if (!(options & ETO_GLYPH_INDEX)) {
        scope->setFont(font.font);
        for (const PlacedChar& c : layout.chars) {
            if (c.glyph || c.codePoint < 0x20 || c.codePoint == 0x7F)
                continue;
            scope->drawText(QPointF(left + c.x, baseline), QString::fromUcs4(&c.codePoint, 1));
        }
    }
    // Underline and strike-out are filled in the text colour across the full laid-out width, with
    // a thickness taken from the raw font and at least one pixel. The underline is raised if
    // needed to stay inside the character cell; the strike-out sits half the x-height above the
    // baseline.
    if (fontObject->logFont.lfUnderline || fontObject->logFont.lfStrikeOut) {
        const int thickness = std::max(1, static_cast<int>(std::lround(font.raw.lineThickness())));
        if (fontObject->logFont.lfUnderline) {
            int underline = static_cast<int>(std::lround(baseline + font.raw.underlinePosition()));
            scope->fillRect(
                QRect(left, std::min(underline, top + tm.tmHeight - thickness), layout.total, thickness),
                colour);
        }
        if (fontObject->logFont.lfStrikeOut) {
            int strike = static_cast<int>(std::lround(baseline - font.raw.xHeight() / 2));
            scope->fillRect(QRect(left, strike, layout.total, thickness), colour);
        }
    }
    return TRUE;
}

BOOL CDC::TextOutW(int x, int y, const WCHAR* text, int count) {
    // A negative count draws nothing.
    return ExtTextOutW(x, y, 0, nullptr, text, count > 0 ? static_cast<UINT>(count) : 0, nullptr);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* advances) {
    // Advances given here index UTF-16 units of the converted text, not bytes of the UTF-8 string.
    std::u16string wide = Utf16(text);
    return ExtTextOutW(x, y, options, rect, wide.c_str(), static_cast<UINT>(wide.size()), advances);
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
    return ExtTextOut(x, y, 0, nullptr, text, nullptr);
}

SIZE CDC::GetTextExtentW(const WCHAR* text, int count) const {
    FontObject* fontObject = m_impl->Font();
    if (!fontObject)
        return {};
    const ResolvedFont& font = Resolve(fontObject);
    TextLayout layout =
        LayOut(font, text ? text : u"", text && count > 0 ? static_cast<UINT>(count) : 0, nullptr, false);
    return SIZE{layout.total, font.metrics.tmHeight};
}

SIZE CDC::GetTextExtent(const CString& text) const {
    std::u16string wide = Utf16(text);
    return GetTextExtentW(wide.c_str(), static_cast<int>(wide.size()));
}

BOOL CDC::GetTextMetrics(TEXTMETRICA* metrics) const {
    FontObject* fontObject = m_impl->Font();
    if (!fontObject || !metrics)
        return FALSE;
    *metrics = Resolve(fontObject).metrics;
    return TRUE;
}

BOOL CDC::GetCharWidth(UINT first, UINT last, int* widths) const {
    // widths must hold last - first + 1 entries. Each code point is measured on its own through
    // GetTextExtentW; values beyond the Unicode range are refused.
    if (!widths || last < first || last > 0x10FFFF)
        return FALSE;
    for (UINT c = first; c <= last; ++c) {
        char32_t code = c;
        std::u16string text = QString::fromUcs4(&code, 1).toStdU16String();
        widths[c - first] = GetTextExtentW(text.c_str(), static_cast<int>(text.size())).cx;
    }
    return TRUE;
}

int CDC::GetTextFace(int count, LPSTR face) const {
    CString name;
    int length = GetTextFace(name);
    // Without a buffer, returns the size needed, terminator included. Otherwise the name is cut to
    // count - 1 bytes and terminated, and the number of bytes copied, without the terminator, is
    // returned.
    if (!face || count <= 0)
        return length + 1;
    size_t copied = std::min<size_t>(name.size(), static_cast<size_t>(count - 1));
    std::memcpy(face, name.data(), copied);
    face[copied] = '\0';
    return static_cast<int>(copied);
}

int CDC::GetTextFace(CString& face) const {
    FontObject* font = m_impl->Font();
    // The face name is read up to the first NUL within LF_FACESIZE, so a name that fills the whole
    // field is still taken.
    face =
        font ? CString(font->logFont.lfFaceName, strnlen(font->logFont.lfFaceName, LF_FACESIZE)) : CString();
    return static_cast<int>(face.size());
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    if (!rect)
        return 0;
    // Text is measured with GetTextExtentW in the selected font and drawn line by line through
    // ExtTextOutW.
    TEXTMETRICA tm;
    if (!GetTextMetrics(&tm))
        return 0;
    // Mnemonic marks: "&x" underlines x, "&&" is one '&'.
    std::u16string source = Utf16(text);
    std::u16string plain;
    int mnemonic = -1;
    for (size_t i = 0; i < source.size(); ++i) {
        // Only the first mnemonic is remembered, as an index into the plain text. "Save &As"
        // becomes "Save As" with index 5; "R&&D" becomes "R&D" with none. A lone '&' at the very
        // end stays in the text.
        if (!(format & DT_NOPREFIX) && source[i] == u'&' && i + 1 < source.size()) {
            ++i;
            if (source[i] != u'&' && mnemonic < 0)
                mnemonic = static_cast<int>(plain.size());
        }
        plain.push_back(source[i]);
    }
    // Each tab becomes eight spaces, not a move to the next tab stop.
    if (format & DT_EXPANDTABS) {
        std::u16string expanded;
        for (char16_t c : plain)
            expanded.append(c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c));
        plain = expanded;
    }
    auto width = [&](const std::u16string& s) {
        return GetTextExtentW(s.c_str(), static_cast<int>(s.size())).cx;
    };
    const int available = rect->right - rect->left;
    // Lines with their start offsets in plain (for the mnemonic underline).
    std::vector<std::pair<std::u16string, size_t>> lines;
    // A line is kept whole without word breaking, in single-line mode, or when it fits. Otherwise
    // each piece grows one character at a time until it no longer fits, then breaks at the last
    // space after the piece's start. A word wider than the rectangle is cut between characters,
    // because each piece takes at least one character. Spaces at a break are dropped.
    auto addLine = [&](size_t start, size_t end) {
        std::u16string line = plain.substr(start, end - start);
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || width(line) <= available) {
            lines.emplace_back(line, start);
            return;
        }
        size_t lineStart = 0;
        while (lineStart < line.size()) {
            size_t end = lineStart;
            size_t lastBreak = std::u16string::npos;
            while (end < line.size()) {
                if (line[end] == u' ')
                    lastBreak = end;
                if (width(line.substr(lineStart, end - lineStart + 1)) > available && end > lineStart)
                    break;
                ++end;
            }
            if (end < line.size() && lastBreak != std::u16string::npos && lastBreak > lineStart)
                end = lastBreak;
            // Offsets stay relative to plain, so the mnemonic can be found in whichever piece
            // holds it.
            lines.emplace_back(line.substr(lineStart, end - lineStart), start + lineStart);
            lineStart = end;
            while (lineStart < line.size() && line[lineStart] == u' ')
                ++lineStart;
        }
    };
    if (format & DT_SINGLELINE) {
        addLine(0, plain.size());
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= plain.size(); ++i) {
            if (i == plain.size() || plain[i] == u'\n' || plain[i] == u'\r') {
                addLine(start, i);
                // A CR followed by LF ends a single line.
                if (i + 1 < plain.size() && plain[i] == u'\r' && plain[i + 1] == u'\n')
                    ++i;
                start = i + 1;
            }
        }
    }
    const int lineHeight = tm.tmHeight;
    const int height = static_cast<int>(lines.size()) * lineHeight;
    // DT_CALCRECT only measures: the right and bottom edges are set from the widest line and the
    // line count, nothing is drawn, and the height is returned.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines)
            widest = std::max(widest, width(line.first));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    // Vertical centring and bottom alignment apply only to single-line text; multi-line text
    // always starts at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    const UINT align = GetTextAlign();
    // Alignment is forced to top-left while drawing, so ExtTextOutW places each line at its
    // computed x and y. The caller's alignment is put back afterwards.
    SetTextAlign(TA_TOP | TA_LEFT);
    for (const auto& [line, start] : lines) {
        const int lineWidth = width(line);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (available - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - lineWidth;
        // Each line is clipped to the rectangle unless DT_NOCLIP is set.
        ExtTextOutW(x, y, (format & DT_NOCLIP) ? UINT{0} : UINT{ETO_CLIPPED}, rect, line.c_str(),
                    static_cast<UINT>(line.size()), nullptr);
        if (mnemonic >= 0 && static_cast<size_t>(mnemonic) >= start &&
            static_cast<size_t>(mnemonic) < start + line.size()) {
            const size_t at = static_cast<size_t>(mnemonic) - start;
            const int from = x + width(line.substr(0, at));
            const int to = x + width(line.substr(0, at + 1));
            PaintScope scope(*m_impl);
            if (scope) {
                scope.UseLogical();
                // The mnemonic is underlined one unit below the baseline (top plus ascent). Its
                // width is the difference between two prefix widths.
                scope->fillRect(QRect(from, y + tm.tmAscent + 1, to - from, 1),
                                m_impl->Colour(m_impl->state.textColour));
            }
        }
        y += lineHeight;
    }
    SetTextAlign(align);
    // Returns the text height: the line count times tmHeight.
    return height;
}

// ---- printer documents ----

int CDC::StartDoc(const DOCINFOA* document) {
    // Only a printer context that is not an information context and has no job running can start a
    // document. A DOCINFOA without a name or output gets empty strings.
    Impl& dc = *m_impl;
    if (dc.surface != Surface::Printer || dc.informationOnly || dc.job) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    CString title = document && document->lpszDocName ? document->lpszDocName : "";
    CString output = document && document->lpszOutput ? document->lpszOutput : "";
    dc.job = SpoolJob::Start(dc.printer, title, output, false);
    if (!dc.job)
        return SP_ERROR;
    // The file the job opened, never its name again: a print to a file writes aside until the job ends.
    dc.spoolFile = std::make_unique<QFile>();
    // The spool file is opened on the job's descriptor without taking ownership of it. On failure
    // the job is aborted and dropped, so the context can start again.
    if (!dc.spoolFile->open(dc.job->Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        dc.job->Abort();
        dc.job.reset();
        SetLastError(ERROR_CANTWRITE);
        return SP_ERROR;
    }
    dc.writer = std::make_unique<QPdfWriter>(dc.spoolFile.get());
    dc.writer->setResolution(kPrinterDpi);
    dc.writer->setTitle(QString::fromStdString(title));
    dc.writer->setCreator("Quorbis");
    // The PDF page layout takes its margins in points: a quarter inch is 18 points, matching the
    // 75-pixel offset the context reports.
    const double margin = kPrinterMarginInches * 72.0;
    QPageLayout layout(PageSizeForMedia(dc.printer.media),
                       dc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
    dc.writer->setPageLayout(layout);
    dc.pages = 0;
    dc.pageOpen = false;
    // Returns the job's identifier as the document number.
    return static_cast<int>(dc.job->Id());
}

int CDC::StartDoc(LPCSTR documentName) {
    DOCINFOA document;
    document.lpszDocName = documentName;
    return StartDoc(&document);
}

int CDC::StartPage() {
    Impl& dc = *m_impl;
    // The painter is begun on the writer with the first page; each later page asks the writer for
    // a new one. StartPage is refused while a page is still open.
    if (!dc.job || dc.pageOpen)
        return SP_ERROR;
    if (dc.pages == 0) {
        dc.pagePainter = std::make_unique<QPainter>();
        if (!dc.pagePainter->begin(dc.writer.get()))
            return SP_ERROR;
    } else if (!dc.writer->newPage()) {
        return SP_ERROR;
    }
    ++dc.pages;
    dc.pageOpen = true;
    return 1;
}

int CDC::EndPage() {
    Impl& dc = *m_impl;
    if (!dc.job || !dc.pageOpen)
        return SP_ERROR;
    // Only closes the page for drawing; the painter stays active for the next StartPage.
    dc.pageOpen = false;
    return 1;
}

int CDC::EndDoc() {
    Impl& dc = *m_impl;
    if (!dc.job)
        return SP_ERROR;
    dc.pageOpen = false;
    // Everything is torn down before the job is finished or aborted, so the PDF is complete and
    // the file released first.
    const bool printed = dc.pages > 0;
    if (dc.pagePainter)
        dc.pagePainter->end();
    dc.pagePainter.reset();
    dc.writer.reset();
    dc.spoolFile.reset();
    bool ok = true;
    // A document without pages returns 1 rather than a job identifier.
    int id = 1;
    // A document without pages prints nothing.
    if (printed) {
        ok = dc.job->Finish();
        id = static_cast<int>(dc.job->Id());
    } else {
        dc.job->Abort();
    }
    dc.job.reset();
    return ok ? id : SP_ERROR;
}

int CDC::AbortDoc() {
    // Drops the painter, writer and file in the same order as EndDoc and cancels the job. DeleteDC
    // also calls it while a job is open.
    Impl& dc = *m_impl;
    if (!dc.job)
        return SP_ERROR;
    dc.pageOpen = false;
    if (dc.pagePainter)
        dc.pagePainter->end();
    dc.pagePainter.reset();
    dc.writer.reset();
    dc.spoolFile.reset();
    dc.job->Abort();
    dc.job.reset();
    return 1;
}

int CDC::StartPreviewPage(QImage* page) {
    Impl& dc = *m_impl;
    // A preview needs a printer context with no job and no open page. The page is drawn into the
    // caller's image instead of the PDF.
    if (!page || dc.surface != Surface::Printer || dc.job || dc.pageOpen) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    *page = QImage(dc.printable, QImage::Format_RGB32);
    page->fill(Qt::white);
    // Fonts and pens measure in device pixels; the picture has the printer's resolution, so that text
    // sized in points comes out as on paper.
    const int dotsPerMeter = static_cast<int>(std::lround(kPrinterDpi / 0.0254));
    page->setDotsPerMeterX(dotsPerMeter);
    page->setDotsPerMeterY(dotsPerMeter);
    dc.pagePainter = std::make_unique<QPainter>();
    if (!dc.pagePainter->begin(page)) {
        dc.pagePainter.reset();
        return SP_ERROR;
    }
    dc.pageOpen = true;
    return 1;
}

int CDC::EndPreviewPage() {
    Impl& dc = *m_impl;
    if (dc.job || !dc.pageOpen)
        return SP_ERROR;
    dc.pageOpen = false;
    if (dc.pagePainter)
        dc.pagePainter->end();
    dc.pagePainter.reset();
    return 1;
}

// ---- plain calls ----

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
    // A context at 1 bit per pixel, such as a fresh memory context holding the default bitmap,
    // gets a monochrome bitmap. Any other context, or an unknown handle, gets a 32-bit one.
    CDC* dc = CDC::FromHandle(handle);
    const bool mono = dc && dc->GetDeviceCaps(BITSPIXEL) == 1;
    return CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
}

namespace {

// Contexts made by the plain calls; DeleteDC frees them.
std::set<CDC*>& OwnedDcs() {
    // Contexts allocated by the plain functions, guarded by the same lock as DcTable. The plain
    // DeleteDC deletes only these.
    static std::set<CDC*> owned;
    return owned;
}

HDC Own(std::unique_ptr<CDC> dc) {
    // The handle is read before release hands ownership to the set.
    HDC handle = dc->GetSafeHdc();
    std::lock_guard lock(DcTableLock());
    OwnedDcs().insert(dc.release());
    return handle;
}

// Resolves a handle and runs the call on its context. An unknown handle sets ERROR_INVALID_HANDLE
// and returns the given failure value.
template <class Result, class Call> Result OnDc(HDC handle, Result failure, Call call) {
    CDC* dc = CDC::FromHandle(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failure;
    }
    return call(*dc);
}

} // namespace

HDC CreateCompatibleDC(HDC handle) {
    auto dc = std::make_unique<CDC>();
    // The source handle may be unknown or null, since the member CreateCompatibleDC ignores it.
    if (!dc->CreateCompatibleDC(CDC::FromHandle(handle)))
        return nullptr;
    return Own(std::move(dc));
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
    auto dc = std::make_unique<CDC>();
    if (!dc->CreateDC(driver, device, output, init))
        return nullptr;
    return Own(std::move(dc));
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
    auto dc = std::make_unique<CDC>();
    if (!dc->CreateIC(driver, device, output, init))
        return nullptr;
    return Own(std::move(dc));
}

BOOL DeleteDC(HDC handle) {
    // A context made by the plain calls is deleted, and its destructor releases the handle. One
    // that wraps a CDC owned elsewhere is only released through CDC::DeleteDC, and the object
    // lives on.
    CDC* dc = CDC::FromHandle(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool owned;
    {
        std::lock_guard lock(DcTableLock());
        owned = OwnedDcs().erase(dc) > 0;
    }
    if (owned) {
        delete dc;
        return TRUE;
    }
    return dc->DeleteDC();
}

int GetDeviceCaps(HDC dc, int index) {
    return OnDc(dc, 0, [&](CDC& c) { return c.GetDeviceCaps(index); });
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    return OnDc(dc, HGDIOBJ{}, [&](CDC& c) {
        // Palettes are refused here, as in CDC::SelectObject, before the context sees them.
        if (GetObjectType(object) == OBJ_PAL)
            return HGDIOBJ{};
        return c.SelectObject(object);
    });
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    // Returns the handle of the object the context has selected of that kind; any other kind gives
    // nullptr.
    return OnDc(dc, HGDIOBJ{}, [&](CDC& c) -> HGDIOBJ {
        switch (type) {
        case OBJ_PEN:
            return c.GetCurrentPen() ? c.GetCurrentPen()->m_hObject : nullptr;
        case OBJ_BRUSH:
            return c.GetCurrentBrush() ? c.GetCurrentBrush()->m_hObject : nullptr;
        case OBJ_FONT:
            return c.GetCurrentFont() ? c.GetCurrentFont()->m_hObject : nullptr;
        case OBJ_BITMAP:
            return c.GetCurrentBitmap() ? c.GetCurrentBitmap()->m_hObject : nullptr;
        case OBJ_PAL:
            return c.GetCurrentPalette() ? c.GetCurrentPalette()->m_hObject : nullptr;
        default:
            return nullptr;
        }
    });
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    return OnDc(dc, CLR_INVALID, [&](CDC& c) { return c.SetTextColor(colour); });
}
COLORREF GetTextColor(HDC dc) {
    return OnDc(dc, CLR_INVALID, [&](CDC& c) { return c.GetTextColor(); });
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
    return OnDc(dc, CLR_INVALID, [&](CDC& c) { return c.SetBkColor(colour); });
}
COLORREF GetBkColor(HDC dc) {
    return OnDc(dc, CLR_INVALID, [&](CDC& c) { return c.GetBkColor(); });
}
int SetBkMode(HDC dc, int mode) {
    return OnDc(dc, 0, [&](CDC& c) { return c.SetBkMode(mode); });
}
int GetBkMode(HDC dc) {
    return OnDc(dc, 0, [&](CDC& c) { return c.GetBkMode(); });
}
int SetStretchBltMode(HDC dc, int mode) {
    return OnDc(dc, 0, [&](CDC& c) { return c.SetStretchBltMode(mode); });
}
int SaveDC(HDC dc) {
    return OnDc(dc, 0, [&](CDC& c) { return c.SaveDC(); });
}
BOOL RestoreDC(HDC dc, int saved) {
    return OnDc(dc, FALSE, [&](CDC& c) { return c.RestoreDC(saved); });
}
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    return OnDc(dc, 0, [&](CDC& c) {
        CBrush* wrapper = CBrush::FromHandle(brush);
        // A brush handle without a wrapper, or a null rectangle, fails with 0.
        if (!wrapper || !rect)
            return 0;
        c.FillRect(rect, wrapper);
        return 1;
    });
}
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        // An unknown source handle becomes a null source, which fails only for operations that
        // read the source.
        return c.BitBlt(x, y, width, height, CDC::FromHandle(source), xSource, ySource, rop);
    });
}
BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource,
                int sourceWidth, int sourceHeight, DWORD rop) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        return c.StretchBlt(x, y, width, height, CDC::FromHandle(source), xSource, ySource, sourceWidth,
                            sourceHeight, rop);
    });
}
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
    return OnDc(dc, FALSE, [&](CDC& c) { return c.PatBlt(x, y, width, height, rop); });
}
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
    return OnDc(dc, 0, [&](CDC& c) {
        return c.SetDIBitsToDevice(x, y, width, height, xSource, ySource, startScan, scanLines, bits, info,
                                   usage);
    });
}
int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    return OnDc(dc, 0, [&](CDC& c) {
        return c.StretchDIBits(x, y, width, height, xSource, ySource, sourceWidth, sourceHeight, bits, info,
                               usage, rop);
    });
}
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        // The count becomes a CString of exactly that many bytes, decoded as UTF-8 later. A null
        // text or a count of 0 or less draws nothing.
        return c.TextOut(x, y, text && count > 0 ? CString(text, static_cast<size_t>(count)) : CString());
    });
}
BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count) {
    return OnDc(dc, FALSE, [&](CDC& c) { return c.TextOutW(x, y, text, count); });
}
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* advances) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        // Advances then index UTF-16 units of the converted text, which match the bytes only for
        // ASCII text.
        return c.ExtTextOut(x, y, options, rect, text ? CString(text, count) : CString(), advances);
    });
}
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const INT* advances) {
    return OnDc(dc, FALSE, [&](CDC& c) { return c.ExtTextOutW(x, y, options, rect, text, count, advances); });
}
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        // A null size pointer fails before anything is measured.
        if (!size)
            return FALSE;
        *size = c.GetTextExtent(text && count > 0 ? CString(text, static_cast<size_t>(count)) : CString());
        return TRUE;
    });
}
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, LPSIZE size) {
    return OnDc(dc, FALSE, [&](CDC& c) {
        if (!size)
            return FALSE;
        *size = c.GetTextExtentW(text, count);
        return TRUE;
    });
}
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    return OnDc(dc, FALSE, [&](CDC& c) { return c.GetTextMetrics(metrics); });
}
int StartDocA(HDC dc, const DOCINFOA* document) {
    return OnDc(dc, SP_ERROR, [&](CDC& c) { return c.StartDoc(document); });
}
int StartPage(HDC dc) {
    return OnDc(dc, SP_ERROR, [&](CDC& c) { return c.StartPage(); });
}
int EndPage(HDC dc) {
    return OnDc(dc, SP_ERROR, [&](CDC& c) { return c.EndPage(); });
}
int EndDoc(HDC dc) {
    return OnDc(dc, SP_ERROR, [&](CDC& c) { return c.EndDoc(); });
}
int AbortDoc(HDC dc) {
    return OnDc(dc, SP_ERROR, [&](CDC& c) { return c.AbortDoc(); });
}
