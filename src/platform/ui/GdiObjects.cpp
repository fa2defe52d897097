// Drawing objects: the handle table, stock objects, pens, brushes, bitmaps (device-dependent and from
// device-independent bits), regions and the framework wrappers around them.
#include "platform/ui/GdiObjects.h"

#include "platform/ui/CDC.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/WindowSystem.h"

#include <QApplication>
#include <QBuffer>
#include <QImageWriter>

#include <array>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace qrt::gdi {

namespace {

// Never destroyed: plug-ins finalized after this library at exit still release their objects here.
std::unordered_set<Object*>& Table() {
    static auto* table = new std::unordered_set<Object*>;
    return *table;
}

void Destroy(Object* object) {
    Table().erase(object);
    delete object;
}

void ReleaseOwnership(CGdiObject* wrapper) {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(wrapper->m_hObject);
    if (!object || object->owner != wrapper)
        return;
    object->owner = nullptr;
    if (object->stock)
        return;
    if (object->selections > 0) {
        object->deletePending = true;
        return;
    }
    Destroy(object);
}

std::unique_ptr<Object> MakePen(int style, int width, COLORREF colour) {
    auto pen = std::make_unique<PenObject>();
    pen->pen.lopnStyle = static_cast<UINT>(style);
    pen->pen.lopnWidth.x = width;
    pen->pen.lopnColor = colour;
    return pen;
}

std::unique_ptr<Object> MakeBrush(UINT style, COLORREF colour, int hatch) {
    auto brush = std::make_unique<BrushObject>();
    brush->brush.lbStyle = style;
    brush->brush.lbColor = colour;
    brush->brush.lbHatch = static_cast<UINT_PTR>(hatch);
    return brush;
}

std::unique_ptr<Object> MakeFont(LONG height, LONG width, LONG weight, BYTE charSet, BYTE pitchAndFamily,
                                 const char* face) {
    auto font = std::make_unique<FontObject>();
    font->logFont.lfHeight = height;
    font->logFont.lfWidth = width;
    font->logFont.lfWeight = weight;
    font->logFont.lfCharSet = charSet;
    font->logFont.lfPitchAndFamily = pitchAndFamily;
    SetLogFontFace(font->logFont, face);
    return font;
}

// The twenty static colours of the desktop's default palette.
std::unique_ptr<Object> MakeDefaultPalette() {
    static const std::array<COLORREF, 20> colours = {
        RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128),
        RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
        RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),
        RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
    };
    auto palette = std::make_unique<PaletteObject>();
    for (COLORREF c : colours)
        palette->entries.push_back(PALETTEENTRY{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    return palette;
}

std::unique_ptr<Object> MakeStock(int index) {
    switch (index) {
    case WHITE_BRUSH:
        return MakeBrush(BS_SOLID, RGB(255, 255, 255), 0);
    case LTGRAY_BRUSH:
        return MakeBrush(BS_SOLID, RGB(192, 192, 192), 0);
    case GRAY_BRUSH:
        return MakeBrush(BS_SOLID, RGB(128, 128, 128), 0);
    case DKGRAY_BRUSH:
        return MakeBrush(BS_SOLID, RGB(64, 64, 64), 0);
    case BLACK_BRUSH:
        return MakeBrush(BS_SOLID, RGB(0, 0, 0), 0);
    case NULL_BRUSH:
        return MakeBrush(BS_NULL, 0, 0);
    case WHITE_PEN:
        return MakePen(PS_SOLID, 1, RGB(255, 255, 255));
    case BLACK_PEN:
        return MakePen(PS_SOLID, 1, RGB(0, 0, 0));
    case NULL_PEN:
        return MakePen(PS_NULL, 1, 0);
    case OEM_FIXED_FONT:
        return MakeFont(12, 8, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal");
    case ANSI_FIXED_FONT:
        return MakeFont(13, 0, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier");
    case ANSI_VAR_FONT:
        return MakeFont(13, 0, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        return MakeFont(16, 0, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "System");
    case DEFAULT_PALETTE:
        return MakeDefaultPalette();
    case SYSTEM_FIXED_FONT:
        return MakeFont(15, 0, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Fixedsys");
    case DEFAULT_GUI_FONT:
        return MakeFont(-11, 0, FW_NORMAL, DEFAULT_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
    default:
        return nullptr;
    }
}

// Rows of device-dependent bitmaps are padded to 16 bits.
int DdbStride(int width, int bitsPerPixel) {
    return ((width * bitsPerPixel + 15) / 16) * 2;
}

CGdiObject* MakeWrapper(Kind kind) {
    switch (kind) {
    case Kind::Pen:
        return new CPen;
    case Kind::Brush:
        return new CBrush;
    case Kind::Font:
        return new CFont;
    case Kind::Bitmap:
        return new CBitmap;
    case Kind::Palette:
        return new CPalette;
    case Kind::Region:
        return new CRgn;
    }
    return new CGdiObject;
}

int RegionType(const QRegion& region) {
    if (region.isEmpty())
        return NULLREGION;
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

QRect RectFromEdges(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

struct DibLayout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bitCount = 0;
    DWORD compression = BI_RGB;
    int colours = 0;
    bool core = false;
    const BYTE* colourTable = nullptr;
    DWORD masks[3] = {0, 0, 0};
};

bool ReadDibLayout(const BITMAPINFO* info, DibLayout& layout) {
    const auto* bytes = reinterpret_cast<const BYTE*>(info);
    DWORD headerSize;
    std::memcpy(&headerSize, bytes, 4);
    if (headerSize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, bytes, sizeof core);
        layout.core = true;
        layout.width = core.bcWidth;
        layout.height = core.bcHeight;
        layout.bitCount = core.bcBitCount;
        layout.colours = layout.bitCount <= 8 ? 1 << layout.bitCount : 0;
        layout.colourTable = bytes + headerSize;
        return layout.width > 0 && layout.height > 0;
    }
    if (headerSize < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    layout.width = header.biWidth;
    layout.topDown = header.biHeight < 0;
    // A height of INT_MIN has no positive form; such a picture is refused.
    if (header.biHeight == INT32_MIN || header.biWidth <= 0 || header.biHeight == 0)
        return false;
    layout.height = std::abs(header.biHeight);
    layout.bitCount = header.biBitCount;
    layout.compression = header.biCompression;
    layout.colours = header.biClrUsed ? static_cast<int>(header.biClrUsed)
                                      : (layout.bitCount <= 8 ? 1 << layout.bitCount : 0);
    if (layout.bitCount <= 8 && layout.colours > (1 << layout.bitCount))
        layout.colours = 1 << layout.bitCount;
    const BYTE* after = bytes + headerSize;
    if (layout.compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header; larger headers carry them inside.
        const BYTE* masks = headerSize == sizeof(BITMAPINFOHEADER) ? after : bytes + 40;
        std::memcpy(layout.masks, masks, sizeof layout.masks);
        if (headerSize == sizeof(BITMAPINFOHEADER))
            after += sizeof layout.masks;
    } else if (layout.bitCount == 16) {
        layout.masks[0] = 0x7C00;
        layout.masks[1] = 0x03E0;
        layout.masks[2] = 0x001F;
    } else if (layout.bitCount == 32) {
        layout.masks[0] = 0x00FF0000;
        layout.masks[1] = 0x0000FF00;
        layout.masks[2] = 0x000000FF;
    }
    layout.colourTable = after;
    if (layout.compression != BI_RGB && layout.compression != BI_BITFIELDS)
        return false;
    if (layout.compression == BI_BITFIELDS && layout.bitCount != 16 && layout.bitCount != 32)
        return false;
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

int MaskValue(DWORD pixel, DWORD mask) {
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        pixel >>= 1;
        ++shift;
    }
    DWORD value = pixel & mask;
    return mask == 0xFF ? static_cast<int>(value) : static_cast<int>(value * 255 / mask);
}

} // namespace

Object::~Object() = default;

std::recursive_mutex& TableLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

HGDIOBJ Register(std::unique_ptr<Object> object) {
    std::lock_guard lock(TableLock());
    Object* raw = object.release();
    Table().insert(raw);
    return raw;
}

Object* Lookup(HGDIOBJ handle) {
    if (!handle)
        return nullptr;
    std::lock_guard lock(TableLock());
    auto* object = static_cast<Object*>(handle);
    return Table().count(object) ? object : nullptr;
}

HGDIOBJ Stock(int index) {
    static std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> stock = [] {
        std::array<HGDIOBJ, DEFAULT_GUI_FONT + 1> made{};
        for (int i = 0; i <= DEFAULT_GUI_FONT; ++i) {
            if (auto object = MakeStock(i)) {
                object->stock = true;
                made[static_cast<size_t>(i)] = Register(std::move(object));
            }
        }
        return made;
    }();
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    return stock[static_cast<size_t>(index)];
}

ObjectRef::ObjectRef(HGDIOBJ handle) : m_handle(handle) {
    std::lock_guard lock(TableLock());
    if (Object* object = Lookup(m_handle))
        ++object->selections;
    else
        m_handle = nullptr;
}

ObjectRef::ObjectRef(const ObjectRef& other) : ObjectRef(other.m_handle) {}

ObjectRef& ObjectRef::operator=(const ObjectRef& other) {
    if (this != &other) {
        ObjectRef copy(other);
        std::swap(m_handle, copy.m_handle);
    }
    return *this;
}

ObjectRef::~ObjectRef() {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(m_handle);
    if (!object)
        return;
    if (--object->selections == 0 && object->deletePending)
        Destroy(object);
}

QImage DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage, const PaletteObject* palette) {
    DibLayout layout;
    if (!info || !bits || !ReadDibLayout(info, layout))
        return {};
    std::vector<QRgb> colours;
    for (int i = 0; i < layout.colours; ++i) {
        if (usage == DIB_PAL_COLORS) {
            WORD index;
            std::memcpy(&index, layout.colourTable + 2 * i, 2);
            COLORREF c = ResolveColor(PALETTEINDEX(index), palette);
            colours.push_back(qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        } else {
            const BYTE* entry = layout.colourTable + (layout.core ? 3 : 4) * i;
            colours.push_back(qRgb(entry[2], entry[1], entry[0]));
        }
    }
    QImage image(layout.width, layout.height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const auto* data = static_cast<const BYTE*>(bits);
    const size_t stride = ((static_cast<size_t>(layout.width) * layout.bitCount + 31) / 32) * 4;
    for (int row = 0; row < layout.height; ++row) {
        const BYTE* source =
            data + stride * static_cast<size_t>(layout.topDown ? row : layout.height - 1 - row);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int x = 0; x < layout.width; ++x) {
            QRgb pixel = qRgb(0, 0, 0);
            auto indexed = [&](int index) {
                if (index < static_cast<int>(colours.size()))
                    pixel = colours[static_cast<size_t>(index)];
            };
            switch (layout.bitCount) {
            case 1:
                indexed((source[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                indexed((source[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
                break;
            case 8:
                indexed(source[x]);
                break;
            case 16: {
                DWORD v = source[2 * x] | (source[2 * x + 1] << 8);
                pixel = qRgb(MaskValue(v, layout.masks[0]), MaskValue(v, layout.masks[1]),
                             MaskValue(v, layout.masks[2]));
                break;
            }
            case 24:
                pixel = qRgb(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
                break;
            case 32: {
                DWORD v;
                std::memcpy(&v, source + 4 * x, 4);
                pixel = qRgb(MaskValue(v, layout.masks[0]), MaskValue(v, layout.masks[1]),
                             MaskValue(v, layout.masks[2]));
                break;
            }
            }
            target[x] = pixel;
        }
    }
    return image;
}

void EnsureGui() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            return;
        static int argc = 1;
        static char name[] = "quorbis";
        static char* argv[] = {name, nullptr};
        qrt::ui::MakeToolkitApplication(argc, argv);
    });
}

} // namespace qrt::gdi

using namespace qrt::gdi;

HGDIOBJ GetStockObject(int index) {
    return Stock(index);
}

BOOL DeleteObject(HGDIOBJ handle) {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->stock)
        return TRUE;
    if (object->selections > 0)
        return FALSE;
    if (object->owner)
        object->owner->m_hObject = nullptr;
    Destroy(object);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
    Object* object = Lookup(handle);
    if (!object)
        return 0;
    switch (object->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Palette:
        return OBJ_PAL;
    case Kind::Region:
        return OBJ_REGION;
    }
    return 0;
}

int GetObject(HGDIOBJ handle, int size, LPVOID buffer) {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(handle);
    if (!object)
        return 0;
    auto copy = [&](const void* data, int needed) {
        if (!buffer)
            return needed;
        if (size < needed)
            return 0;
        std::memcpy(buffer, data, static_cast<size_t>(needed));
        return needed;
    };
    switch (object->kind) {
    case Kind::Pen:
        return copy(&static_cast<PenObject*>(object)->pen, sizeof(LOGPEN));
    case Kind::Brush:
        return copy(&static_cast<BrushObject*>(object)->brush, sizeof(LOGBRUSH));
    case Kind::Font:
        return copy(&static_cast<FontObject*>(object)->logFont, sizeof(LOGFONTA));
    case Kind::Bitmap: {
        auto* bitmap = static_cast<BitmapObject*>(object);
        BITMAP description;
        description.bmWidth = bitmap->image.width();
        description.bmHeight = bitmap->image.height();
        description.bmBitsPixel = bitmap->mono ? 1 : 32;
        description.bmWidthBytes = DdbStride(description.bmWidth, description.bmBitsPixel);
        return copy(&description, sizeof description);
    }
    case Kind::Palette: {
        WORD count = static_cast<WORD>(static_cast<PaletteObject*>(object)->entries.size());
        return copy(&count, sizeof count);
    }
    case Kind::Region:
        return 0;
    }
    return 0;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    return static_cast<HPEN>(Register(MakePen(style, width, colour)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return static_cast<HBRUSH>(Register(MakeBrush(BS_SOLID, colour, 0)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HBRUSH>(Register(MakeBrush(BS_HATCHED, colour, hatch)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    const int depth = static_cast<int>(planes * bitsPerPixel);
    if (width <= 0 || height <= 0 || (depth != 1 && depth != 24 && depth != 32)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->mono = depth == 1;
    bitmap->image = QImage(width, height, QImage::Format_RGB32);
    if (bitmap->image.isNull()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bitmap->image.fill(Qt::black);
    if (bits) {
        const auto* data = static_cast<const BYTE*>(bits);
        const int stride = DdbStride(width, depth);
        for (int y = 0; y < height; ++y) {
            const BYTE* row = data + static_cast<size_t>(stride) * y;
            auto* target = reinterpret_cast<QRgb*>(bitmap->image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (depth == 1) {
                    bool white = (row[x / 8] >> (7 - x % 8)) & 1;
                    target[x] = white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                } else {
                    const BYTE* p = row + x * (depth / 8);
                    target[x] = qRgb(p[2], p[1], p[0]);
                }
            }
        }
    }
    return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (!header) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int width;
    int height;
    if (header->biSize == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(static_cast<void*>(&core), static_cast<const void*>(header), sizeof core);
        width = core.bcWidth;
        height = core.bcHeight;
    } else {
        width = header->biWidth;
        height = header->biHeight == INT32_MIN ? 0 : std::abs(header->biHeight);
    }
    QImage image;
    if (init & CBM_INIT) {
        PaletteObject* palette = nullptr;
        if (dc)
            palette = LookupAs<PaletteObject>(GetCurrentObject(dc, OBJ_PAL), Kind::Palette);
        image = DecodeDib(info, bits, usage, palette);
        if (image.isNull()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else {
        if (width <= 0 || height <= 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        image = QImage(width, height, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->image = std::move(image);
    return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto region = std::make_unique<RegionObject>();
    region->region = QRegion(RectFromEdges(left, top, right, bottom));
    return static_cast<HRGN>(Register(std::move(region)));
}

HRGN CreateRectRgnIndirect(LPCRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
    std::lock_guard lock(TableLock());
    auto* target = LookupAs<RegionObject>(destination, Kind::Region);
    auto* first = LookupAs<RegionObject>(source1, Kind::Region);
    auto* second = LookupAs<RegionObject>(source2, Kind::Region);
    if (!target || !first || (mode != RGN_COPY && !second))
        return RGN_ERROR;
    switch (mode) {
    case RGN_AND:
        target->region = first->region.intersected(second->region);
        break;
    case RGN_OR:
        target->region = first->region.united(second->region);
        break;
    case RGN_XOR:
        target->region = first->region.xored(second->region);
        break;
    case RGN_DIFF:
        target->region = first->region.subtracted(second->region);
        break;
    case RGN_COPY:
        target->region = first->region;
        break;
    default:
        return RGN_ERROR;
    }
    return RegionType(target->region);
}

int GetRgnBox(HRGN handle, LPRECT rect) {
    auto* region = LookupAs<RegionObject>(handle, Kind::Region);
    if (!region || !rect)
        return RGN_ERROR;
    QRect box = region->region.boundingRect();
    *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    return RegionType(region->region);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
    auto* region = LookupAs<RegionObject>(handle, Kind::Region);
    return region && region->region.contains(QPoint(x, y));
}

QImage BitmapToQImage(HBITMAP handle) {
    std::lock_guard lock(TableLock());
    auto* bitmap = LookupAs<BitmapObject>(handle, Kind::Bitmap);
    return bitmap ? bitmap->image.copy() : QImage();
}

HBITMAP BitmapFromQImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->image = image.convertToFormat(QImage::Format_RGB32);
    return static_cast<HBITMAP>(Register(std::move(bitmap)));
}

BOOL SaveBitmapToPng(HBITMAP handle, const CString& path) {
    QImage image = BitmapToQImage(handle);
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    QImageWriter writer(QString::fromStdString(path), "png");
    if (!writer.write(image)) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

CString BitmapFileBytes(HBITMAP handle) {
    const QImage image = BitmapToQImage(handle);
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Without transparency: the bitmap file format holds what a packed bitmap resource holds.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
        return {};
    return CString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ---- wrappers ----

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject() {
    if (m_hObject)
        ReleaseOwnership(this);
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ handle) {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(handle);
    if (!object)
        return nullptr;
    if (object->owner)
        return object->owner;
    if (!object->wrapper) {
        object->wrapper.reset(MakeWrapper(object->kind));
        object->wrapper->m_hObject = handle;
    }
    return object->wrapper.get();
}

BOOL CGdiObject::Attach(HGDIOBJ handle) {
    std::lock_guard lock(TableLock());
    Object* object = Lookup(handle);
    if (!object || m_hObject)
        return FALSE;
    object->owner = this;
    m_hObject = handle;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    std::lock_guard lock(TableLock());
    HGDIOBJ handle = m_hObject;
    if (Object* object = Lookup(handle); object && object->owner == this)
        object->owner = nullptr;
    m_hObject = nullptr;
    return handle;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject)
        return FALSE;
    std::lock_guard lock(TableLock());
    Object* object = Lookup(m_hObject);
    if (!object) {
        m_hObject = nullptr;
        return FALSE;
    }
    if (object->wrapper.get() == this)
        return ::DeleteObject(m_hObject);
    if (object->selections > 0 && !object->stock)
        return FALSE;
    ReleaseOwnership(this);
    m_hObject = nullptr;
    return TRUE;
}

int CGdiObject::GetObject(int size, LPVOID buffer) const {
    return ::GetObject(m_hObject, size, buffer);
}

UINT CGdiObject::GetObjectType() const {
    return ::GetObjectType(m_hObject);
}

BOOL CGdiObject::CreateStockObject(int index) {
    HGDIOBJ stock = Stock(index);
    return stock && Attach(stock);
}

CPen::CPen(int style, int width, COLORREF colour) {
    CreatePen(style, width, colour);
}

CPen* CPen::FromHandle(HPEN handle) {
    return static_cast<CPen*>(CGdiObject::FromHandle(handle));
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    return Attach(::CreatePen(style, width, colour));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* pen) {
    return pen && CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

int CPen::GetLogPen(LOGPEN* pen) const {
    return GetObject(sizeof(LOGPEN), pen);
}

CBrush::CBrush(COLORREF colour) {
    CreateSolidBrush(colour);
}

CBrush::CBrush(int hatch, COLORREF colour) {
    CreateHatchBrush(hatch, colour);
}

CBrush* CBrush::FromHandle(HBRUSH handle) {
    return static_cast<CBrush*>(CGdiObject::FromHandle(handle));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    return Attach(::CreateSolidBrush(colour));
}

BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour) {
    HBRUSH brush = ::CreateHatchBrush(hatch, colour);
    return brush && Attach(brush);
}

int CBrush::GetLogBrush(LOGBRUSH* brush) const {
    return GetObject(sizeof(LOGBRUSH), brush);
}

CBitmap* CBitmap::FromHandle(HBITMAP handle) {
    return static_cast<CBitmap*>(CGdiObject::FromHandle(handle));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    HBITMAP bitmap = ::CreateBitmap(width, height, planes, bitsPerPixel, bits);
    return bitmap && Attach(bitmap);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height);
    return bitmap && Attach(bitmap);
}

int CBitmap::GetBitmap(BITMAP* bitmap) const {
    return GetObject(sizeof(BITMAP), bitmap);
}

SIZE CBitmap::GetSize() const {
    BITMAP description;
    if (!GetBitmap(&description))
        return {};
    return SIZE{description.bmWidth, description.bmHeight};
}

CRgn* CRgn::FromHandle(HRGN handle) {
    return static_cast<CRgn*>(CGdiObject::FromHandle(handle));
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    return Attach(::CreateRectRgn(left, top, right, bottom));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect) {
    HRGN region = ::CreateRectRgnIndirect(rect);
    return region && Attach(region);
}

int CRgn::CombineRgn(CRgn* source1, CRgn* source2, int mode) {
    return ::CombineRgn(*this, source1 ? static_cast<HRGN>(*source1) : nullptr,
                        source2 ? static_cast<HRGN>(*source2) : nullptr, mode);
}

int CRgn::GetRgnBox(LPRECT rect) const {
    return ::GetRgnBox(*this, rect);
}

BOOL CRgn::PtInRegion(int x, int y) const {
    return ::PtInRegion(*this, x, y);
}
