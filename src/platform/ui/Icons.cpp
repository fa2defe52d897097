// Icon handles on Qt images: making them (by hand, from icon files and icon resources, from the style's
// standard icons), drawing them through device contexts, and showing them in statics and title bars.
#include "platform/ui/Icons.h"

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QVariant>

#include "platform/ui/Controls.h"
#include "platform/ui/WindowSystem.h"

// An icon handle is the address of one of these, owned by the icon table; a shared icon outlives
// DestroyIcon.
struct HICON__ {
    QImage image; // ARGB32; alpha 0 where the mask is set
    bool shared = false;
};

namespace {

constexpr DWORD kErrorResourceNameNotFound = 1814;

std::mutex g_iconsGuard; // guards g_icons and g_shared
// Every icon that is alive is in this table, and each handle passed in is looked up here, so an
// unknown or destroyed handle reads as no icon rather than being dereferenced.
std::unordered_map<HICON, std::unique_ptr<HICON__>> g_icons;
// Shared icons by resource entry and its data, or by system icon number.
std::map<std::pair<const void*, const void*>, HICON> g_shared;

// The image is converted before the lock is taken; the handle is returned only after it is in the
// table, so any lookup of it finds it.
HICON Register(const QImage& image, bool shared) {
    auto icon = std::make_unique<HICON__>();
    icon->image = image.convertToFormat(QImage::Format_ARGB32);
    icon->shared = shared;
    HICON handle = icon.get();
    std::lock_guard lock(g_iconsGuard);
    g_icons.emplace(handle, std::move(icon));
    return handle;
}

// Little-endian: the bytes 01 02 03 04 give 0x04030201. The top byte is widened first so that
// shifting it by 24 cannot overflow a signed int.
DWORD Dword(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD Word(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

constexpr BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kInfoHeaderSize = 40;

// depth is the bits per pixel, used to choose between images of equal size; a PNG image counts as
// 32.
struct DecodedImage {
    QImage image;
    int depth = 0;
};

// One image of an icon file or resource: a PNG image, or an information header whose height counts the
// colour and the mask rows, then the colour table, the colour bits and the mask bits, all inside size.
// Pixels under the mask become transparent; a 32-bit image with any alpha uses its alpha instead.
std::optional<DecodedImage> DecodeIconImage(const BYTE* data, std::size_t size) {
    if (!data)
        return std::nullopt;
    if (size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        QImage png;
        // loadFromData takes an int length, so data longer than INT_MAX is refused rather than
        // truncated.
        if (size > static_cast<std::size_t>(INT_MAX) ||
            !png.loadFromData(data, static_cast<int>(size), "PNG"))
            return std::nullopt;
        return DecodedImage{png.convertToFormat(QImage::Format_ARGB32), 32};
    }
    if (size < kInfoHeaderSize)
        return std::nullopt;
    const DWORD headerSize = Dword(data);
    const auto width = static_cast<LONG>(Dword(data + 4));
    const auto fullHeight = static_cast<LONG>(Dword(data + 8));
    const WORD planes = Word(data + 12);
    const WORD bitCount = Word(data + 14);
    const DWORD compression = Dword(data + 16);
    const DWORD coloursUsed = Dword(data + 32);
    // Only uncompressed images with one plane are read; the header must fit within the data.
    if (headerSize < kInfoHeaderSize || headerSize > size || planes != 1 || compression != BI_RGB)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    // A negative height, which would mean top-down rows, is refused; at least one colour row and
    // one mask row are needed.
    if (width <= 0 || fullHeight < 2)
        return std::nullopt;
    // 64-bit sums of 32-bit fields cannot overflow; the end check then bounds every row read below.
    const ULONGLONG w = static_cast<ULONGLONG>(width);
    // The stored height covers the colour rows and then the mask rows: a 32x32 icon stores 64.
    const ULONGLONG height = static_cast<ULONGLONG>(fullHeight / 2);
    // With no count given, a palette image has 2^bitCount entries (256 at 8 bits) and deeper
    // images have none.
    const ULONGLONG colours = coloursUsed ? coloursUsed : (bitCount <= 8 ? (1u << bitCount) : 0);
    // Rows are padded to whole 32-bit words: a width of 20 at 4 bits is 80 bits, giving 12 bytes;
    // its 1-bit mask rows take 4 bytes.
    const ULONGLONG stride = (w * bitCount + 31) / 32 * 4;
    const ULONGLONG maskStride = (w + 31) / 32 * 4;
    const ULONGLONG colourBits = headerSize + colours * 4;
    const ULONGLONG maskBits = colourBits + stride * height;
    // The mask rows end the image, so this single check keeps every colour and mask read inside
    // size.
    if (maskBits + maskStride * height > size)
        return std::nullopt;

    // A null image means Qt could not allocate it, for example for a huge width.
    QImage image(static_cast<int>(w), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    const BYTE* table = data + headerSize;
    // Table entries are stored blue, green, red, then one unused byte; an index past the table
    // gives black instead of reading beyond it.
    auto tableColour = [&](ULONGLONG index) {
        if (index >= colours)
            return qRgb(0, 0, 0);
        const BYTE* entry = table + index * 4;
        return qRgb(entry[2], entry[1], entry[0]);
    };
    bool anyAlpha = false;
    for (ULONGLONG y = 0; y < height; ++y) {
        const BYTE* row = data + colourBits + stride * (height - 1 - y); // rows are stored bottom-up
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (ULONGLONG x = 0; x < w; ++x) {
            switch (bitCount) {
            case 1:
                // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
                line[x] = tableColour((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                // The high nibble is the left pixel of each pair.
                line[x] = tableColour((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
                break;
            case 8:
                line[x] = tableColour(row[x]);
                break;
            case 16: {
                const WORD v = Word(row + 2 * x);
                // Five bits per channel, red highest, each scaled to 0..255: 31 gives 255 and 16
                // gives 131.
                line[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default:
                // 32-bit pixels are stored blue, green, red, alpha.
                line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
                anyAlpha = anyAlpha || row[4 * x + 3] != 0;
                break;
            }
        }
    }
    // A 32-bit image whose alpha bytes are all zero relies on its mask like the shallower depths.
    const bool useMask = !(bitCount == 32 && anyAlpha);
    for (ULONGLONG y = 0; y < height; ++y) {
        const BYTE* mask = data + maskBits + maskStride * (height - 1 - y);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (ULONGLONG x = 0; x < w; ++x) {
            // Without the mask, a pixel with alpha 0 is cleared entirely; with it, a set mask bit
            // clears the pixel and a clear bit forces it opaque, since the colour rows carry no
            // alpha.
            if (!useMask)
                line[x] = qAlpha(line[x]) ? line[x] : 0;
            else if ((mask[x / 8] >> (7 - x % 8)) & 1)
                line[x] = 0;
            else
                line[x] |= 0xFF000000u;
        }
    }
    return DecodedImage{image, bitCount};
}

// The images of an icon file (or icon resource). Nothing when the header is not that of an icon file
// (reserved 0, type 1: cursors are refused), a directory entry or an image lies beyond the data, or no
// image can be read.
std::optional<std::vector<DecodedImage>> ReadIconFile(const BYTE* data, std::size_t size) {
    // Six bytes of header: reserved, type and image count; each directory entry then takes 16
    // bytes.
    if (!data || size < 6 || Word(data) != 0 || Word(data + 2) != 1)
        return std::nullopt;
    const std::size_t count = Word(data + 4);
    // The count must let every entry fit after the header: 38 bytes allow at most 2 entries.
    if (count == 0 || count > (size - 6) / 16)
        return std::nullopt;
    std::vector<DecodedImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* entry = data + 6 + 16 * i;
        const DWORD bytes = Dword(entry + 8);
        const DWORD offset = Dword(entry + 12);
        // Written as a subtraction so that offset plus bytes cannot overflow.
        if (offset > size || bytes > size - offset)
            return std::nullopt;
        // An image that cannot be decoded is skipped; the file fails only when none can be
        // decoded.
        if (auto image = DecodeIconImage(data + offset, bytes))
            images.push_back(std::move(*image));
    }
    if (images.empty())
        return std::nullopt;
    return images;
}

// A zero size asks for the system size with LR_DEFAULTSIZE, else for the picture's own.
QSize SizeAsked(int cx, int cy, bool defaultSize, QSize own) {
    // Each side is settled on its own, so cx 48 with cy 0 and no default size gives 48 by the
    // picture's own height.
    if (cx == 0)
        cx = defaultSize ? GetSystemMetrics(SM_CXICON) : own.width();
    if (cy == 0)
        cy = defaultSize ? GetSystemMetrics(SM_CYICON) : own.height();
    return QSize(cx, cy);
}

QImage Fitted(const QImage& image, QSize size) {
    // An empty size, such as a negative side, leaves the image as it is; otherwise it is stretched
    // without keeping the aspect ratio.
    if (image.size() == size || size.isEmpty())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The image that fits cx x cy best: the closest in size, the deepest of those, the earlier of equals;
// scaled to that size. A zero size takes the first image at its own size.
QImage ChooseImage(const std::vector<DecodedImage>& images, int cx, int cy, bool defaultSize) {
    // The vector is never empty here, since ReadIconFile refuses files with no image.
    const QSize size = SizeAsked(cx, cy, defaultSize, images.front().image.size());
    const DecodedImage* best = nullptr;
    int bestDistance = 0;
    for (const DecodedImage& candidate : images) {
        // Asking for 32x32 from a 16x16 8-bit image and a 48x48 32-bit image gives a distance of
        // 32 for each; the tie goes to the deeper image, which is then scaled down to 32x32.
        int distance = std::abs(candidate.image.width() - size.width()) +
                       std::abs(candidate.image.height() - size.height());
        if (!best || distance < bestDistance || (distance == bestDistance && candidate.depth > best->depth)) {
            best = &candidate;
            bestDistance = distance;
        }
    }
    return Fitted(best->image, size);
}

HICON IconOfFileBytes(const BYTE* data, std::size_t size, int cx, int cy, bool defaultSize, bool shared) {
    auto images = ReadIconFile(data, size);
    if (!images) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return Register(ChooseImage(*images, cx, cy, defaultSize), shared);
}

HICON LoadResourceIcon(HINSTANCE module, LPCSTR name, int cx, int cy, bool defaultSize, bool shared) {
    HRSRC found = FindResource(module, name, RT_GROUP_ICON);
    if (!found) {
        SetLastError(kErrorResourceNameNotFound);
        return nullptr;
    }
    const auto* data = static_cast<const BYTE*>(LockResource(found));
    // A shared icon is keyed by the resource entry and its data, so the same group icon loaded
    // again returns the same handle.
    const std::pair<const void*, const void*> key{found, data};
    if (shared) {
        std::lock_guard lock(g_iconsGuard);
        if (auto it = g_shared.find(key); it != g_shared.end())
            return it->second;
    }
    // Decoding runs outside the lock; only the table lookups hold it.
    HICON icon = IconOfFileBytes(data, SizeofResource(module, found), cx, cy, defaultSize, shared);
    if (icon && shared) {
        std::lock_guard lock(g_iconsGuard);
        g_shared.emplace(key, icon);
    }
    return icon;
}

// Only these four identifiers map to style icons; any other name goes on to the module's
// resources.
std::optional<QStyle::StandardPixmap> SystemIcon(LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return std::nullopt;
    if (name == IDI_HAND)
        return QStyle::SP_MessageBoxCritical;
    if (name == IDI_QUESTION)
        return QStyle::SP_MessageBoxQuestion;
    if (name == IDI_EXCLAMATION)
        return QStyle::SP_MessageBoxWarning;
    if (name == IDI_ASTERISK)
        return QStyle::SP_MessageBoxInformation;
    return std::nullopt;
}

HICON LoadSystemIcon(LPCSTR name, QStyle::StandardPixmap pixmap) {
    // A null first member keeps system keys apart from resource keys, whose entry is never null.
    const std::pair<const void*, const void*> key{nullptr, name};
    {
        std::lock_guard lock(g_iconsGuard);
        if (auto it = g_shared.find(key); it != g_shared.end())
            return it->second;
    }
    // The style exists only once there is an application object.
    qrt::ui::EnsureApplication();
    const QSize size(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    QImage image = Fitted(QApplication::style()->standardIcon(pixmap).pixmap(size).toImage(), size);
    if (image.isNull()) {
        SetLastError(kErrorResourceNameNotFound);
        return nullptr;
    }
    HICON icon = Register(image, true);
    std::lock_guard lock(g_iconsGuard);
    auto [it, added] = g_shared.emplace(key, icon);
    if (!added) { // another thread was first; keep one icon per name
        g_icons.erase(icon);
        return it->second;
    }
    return icon;
}

// Any failure to open is reported as a missing file.
std::optional<QByteArray> ReadWholeFile(LPCSTR path) {
    QFile file(qrt::ui::ToQt(path));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return file.readAll();
}

// A widget keeps its icon handles as integer properties under these names; a missing property
// reads as 0, that is, no icon.
const char* const kIconProperty = "qrtIcon";
const char* const kBigIconProperty = "qrtBigIcon";
const char* const kSmallIconProperty = "qrtSmallIcon";

HICON IconProperty(const QWidget* widget, const char* name) {
    return widget ? reinterpret_cast<HICON>(widget->property(name).value<quintptr>()) : nullptr;
}

void SetIconProperty(QWidget* widget, const char* name, HICON icon) {
    widget->setProperty(name, QVariant::fromValue(reinterpret_cast<quintptr>(icon)));
}

} // namespace

QImage IconToQImage(HICON icon) {
    std::lock_guard lock(g_iconsGuard);
    auto it = g_icons.find(icon);
    // The copy is made under the lock, so the caller's image stays valid after DestroyIcon frees
    // the icon.
    return it != g_icons.end() ? it->second->image.copy() : QImage();
}

HICON IconFromQImage(const QImage& image) {
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Register(image, false);
}

// The mask must be at least as large as the colour bitmap; mask pixels of grey 128 or more become
// transparent, and the rest take the colour, opaque.
HICON CreateIconIndirect(const ICONINFO* info) {
    QImage colour = info ? BitmapToQImage(info->hbmColor) : QImage();
    QImage mask = info ? BitmapToQImage(info->hbmMask) : QImage();
    if (colour.isNull() || mask.width() < colour.width() || mask.height() < colour.height()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    QImage image(colour.size(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qGray(mask.pixel(x, y)) >= 128 ? 0 : colour.pixel(x, y) | 0xFF000000u);
    return Register(image, false);
}

// The bits are one image, not an icon file with a directory; the BOOL and DWORD arguments are not
// used.
HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL, DWORD, int cx, int cy, UINT flags) {
    auto decoded = DecodeIconImage(bits, size);
    if (!decoded) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const QSize wanted = SizeAsked(cx, cy, flags & LR_DEFAULTSIZE, decoded->image.size());
    return Register(Fitted(decoded->image, wanted), false);
}

BOOL DestroyIcon(HICON icon) {
    // Declared before the lock, it is destroyed after the lock is released, so the image is freed
    // without holding the lock.
    std::unique_ptr<HICON__> freed; // freed outside the lock
    std::lock_guard lock(g_iconsGuard);
    auto it = g_icons.find(icon);
    if (it == g_icons.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A shared icon stays in the table and the call still succeeds, so every holder of its handle
    // can keep using it.
    if (!it->second->shared) {
        freed = std::move(it->second);
        g_icons.erase(it);
    }
    return TRUE;
}

// The copy is never shared, so DestroyIcon frees it even when the source is shared.
HICON CopyIcon(HICON icon) {
    QImage image = IconToQImage(icon);
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return Register(image, false);
}

HICON LoadIcon(HINSTANCE module, LPCSTR name) {
    // A system icon needs a null module and one of the four names; anything else is loaded from
    // resources at the system size and shared.
    if (!module)
        if (auto system = SystemIcon(name))
            return LoadSystemIcon(name, *system);
    return LoadResourceIcon(module, name, 0, 0, true, true);
}

HANDLE LoadImage(HINSTANCE module, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    // Only icons are loaded; with LR_LOADFROMFILE the name is a path, and such icons are never
    // shared.
    if (type != IMAGE_ICON || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const bool defaultSize = flags & LR_DEFAULTSIZE;
    if (flags & LR_LOADFROMFILE) {
        auto bytes = ReadWholeFile(name);
        if (!bytes)
            return nullptr;
        return IconOfFileBytes(reinterpret_cast<const BYTE*>(bytes->constData()),
                               static_cast<std::size_t>(bytes->size()), cx, cy, defaultSize, false);
    }
    return LoadResourceIcon(module, name, cx, cy, defaultSize, flags & LR_SHARED);
}

HICON ExtractIcon(HINSTANCE, LPCSTR file, UINT index) {
    // Only the first icon of a file can be extracted.
    if (index != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bytes = ReadWholeFile(file);
    if (!bytes)
        return nullptr;
    return IconOfFileBytes(reinterpret_cast<const BYTE*>(bytes->constData()),
                           static_cast<std::size_t>(bytes->size()), 0, 0, true, false);
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH background, UINT flags) {
    CDC* target = CDC::FromHandle(dc);
    QImage image = IconToQImage(icon);
    if (!target || image.isNull()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // At least one of the image and mask bits must be set; DI_NORMAL is both.
    if (!(flags & DI_NORMAL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const QSize size = SizeAsked(cx, cy, flags & DI_DEFAULTSIZE, image.size());
    const RECT rect{x, y, x + size.width(), y + size.height()};
    // The background is filled first, so the icon's transparent pixels show the brush.
    if (background)
        target->FillRect(&rect, CBrush::FromHandle(background));
    // Both bits set draw the icon with its transparency; either bit alone falls through to a plain
    // copy.
    if ((flags & DI_NORMAL) == DI_NORMAL)
        return target->DrawTransparentImage(&rect, image);

    // The mask alone (white where transparent) or the colour alone (black there), copied as a bitmap.
    const bool maskOnly = flags & DI_MASK;
    QImage part(image.size(), QImage::Format_RGB32);
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            const QRgb pixel = image.pixel(px, py);
            const bool clear = qAlpha(pixel) == 0;
            part.setPixel(px, py,
                          maskOnly ? (clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0))
                                   : (clear ? qRgb(0, 0, 0) : pixel | 0xFF000000u));
        }
    CBitmap bitmap;
    bitmap.Attach(BitmapFromQImage(part));
    CDC memory;
    memory.CreateCompatibleDC(target);
    CBitmap* old = memory.SelectObject(&bitmap);
    // The part is stretched to the asked size when that differs from the icon's own.
    BOOL drawn = target->StretchBlt(x, y, size.width(), size.height(), &memory, 0, 0, part.width(),
                                    part.height(), SRCCOPY);
    memory.SelectObject(old);
    return drawn;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    return ::DrawIcon(m_hDC, x, y, icon);
}

// ---- statics and window icons ----

namespace qrt::ui {

LRESULT StaticIconMessage(HWND control, UINT message, WPARAM wParam) {
    QWidget* widget = WidgetOf(control);
    if (!widget)
        return 0;
    HICON previous = IconProperty(widget, kIconProperty);
    // Only STM_GETICON reads; every other message this function receives is handled as a set.
    if (message == STM_GETICON)
        return reinterpret_cast<LRESULT>(previous);
    auto icon = reinterpret_cast<HICON>(wParam);
    QImage image = IconToQImage(icon);
    // A null handle clears the static, whereas a handle not in the icon table leaves the static as
    // it is and returns 0.
    if (icon && image.isNull())
        return 0; // no icon: the static keeps what it shows
    SetIconProperty(widget, kIconProperty, icon);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (image.isNull()) {
            label->clear();
        } else {
            label->setPixmap(QPixmap::fromImage(image));
            // The static grows to the icon, as the window system's icon statics do.
            const WindowRecord* record = FindRecord(control);
            // The static only grows, never shrinks, and a centred-image static keeps its size.
            if (record && !(record->style & SS_CENTERIMAGE))
                label->resize(label->size().expandedTo(image.size()));
        }
    }
    return reinterpret_cast<LRESULT>(previous);
}

LRESULT ButtonIconMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetOf(control);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button || wParam != IMAGE_ICON)
        return 0;
    HICON previous = IconProperty(widget, kIconProperty);
    if (message == BM_GETIMAGE)
        return reinterpret_cast<LRESULT>(previous);
    auto icon = reinterpret_cast<HICON>(lParam);
    const QImage image = IconToQImage(icon);
    // A handle not in the icon table is stored as null and clears the button's picture.
    SetIconProperty(widget, kIconProperty, image.isNull() ? nullptr : icon);
    // The picture fits the button, as the window system draws it (centred, at its own size at most).
    button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    if (!image.isNull())
        button->setIconSize(image.size().boundedTo(button->size() - QSize(4, 4)).expandedTo(QSize(8, 8)));
    return reinterpret_cast<LRESULT>(previous);
}

} // namespace qrt::ui

HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}

HICON CButton::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}

HICON CStatic::GetIcon() const {
    return reinterpret_cast<HICON>(::SendMessage(m_hWnd, STM_GETICON, 0, 0));
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    QWidget* widget = qrt::ui::WidgetOf(m_hWnd);
    if (!widget)
        return nullptr;
    const char* name = bigIcon ? kBigIconProperty : kSmallIconProperty;
    HICON previous = IconProperty(widget, name);
    SetIconProperty(widget, name, icon);
    QIcon windowIcon;
    // The window icon is rebuilt from both sizes, so setting one keeps the other; a destroyed
    // handle adds nothing.
    for (const char* size : {kBigIconProperty, kSmallIconProperty}) {
        QImage image = IconToQImage(IconProperty(widget, size));
        if (!image.isNull())
            windowIcon.addPixmap(QPixmap::fromImage(image));
    }
    widget->setWindowIcon(windowIcon);
    return previous;
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
    // Returns the stored handle even if that icon has since been destroyed; a window without a
    // widget gives null.
    return IconProperty(qrt::ui::WidgetOf(m_hWnd), bigIcon ? kBigIconProperty : kSmallIconProperty);
}
