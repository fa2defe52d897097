// Image lists as lists of Qt images, and bitmap resources.
#include "platform/ui/CImageList.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include <QIcon>
#include <QPixmap>

#include "platform/Resources.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowSystem.h"

// The object behind an HIMAGELIST. Every image is cx by cy. `owner` is the CImageList that frees
// the object in DeleteImageList.
struct IMAGELIST__ {
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    std::vector<QImage> images; // ARGB32, transparent where masked
    CImageList* owner = nullptr;
};

namespace {

// Only lists in this set count as live. Every lookup by handle goes through Live, so a stale or
// foreign handle resolves to nothing.
std::mutex g_listsGuard; // guards g_lists
std::set<IMAGELIST__*> g_lists;

// The lock covers only the membership test. The returned pointer is used afterwards without it.
IMAGELIST__* Live(HIMAGELIST list) {
    std::lock_guard lock(g_listsGuard);
    return g_lists.count(list) ? list : nullptr;
}

// Returns an ARGB32 copy of the bitmap's image, taken under the GDI table lock. It is null for no
// bitmap or for a handle that is not a bitmap.
QImage ImageOfBitmap(CBitmap* bitmap) {
    if (!bitmap)
        return QImage();
    std::lock_guard lock(qrt::gdi::TableLock());
    auto* object = qrt::gdi::LookupAs<qrt::gdi::BitmapObject>(bitmap->m_hObject, qrt::gdi::Kind::Bitmap);
    return object ? object->image.convertToFormat(QImage::Format_ARGB32) : QImage();
}

// Registers a new GDI bitmap in RGB32, which drops alpha, and returns its handle.
HBITMAP RegisterImage(const QImage& image, bool mono) {
    auto object = std::make_unique<qrt::gdi::BitmapObject>();
    object->image = image.convertToFormat(QImage::Format_RGB32);
    object->mono = mono;
    return static_cast<HBITMAP>(qrt::gdi::Register(std::move(object)));
}

// Cuts a strip into images of the list's size; `transparent` says which pixels show the background.
std::vector<QImage> Cut(const IMAGELIST__& list, const QImage& strip,
                        const std::function<bool(int, int)>& transparent) {
    std::vector<QImage> images;
    if (strip.isNull() || list.cx <= 0)
        return images;
    // For example, a 100-pixel-wide strip with cx 16 gives 6 images and its last 4 columns go
    // unused. A strip 10 pixels wide still gives one image, whose columns 10 to 15 stay
    // transparent.
    int count = std::max(1, strip.width() / list.cx);
    for (int n = 0; n < count; ++n) {
        QImage image(list.cx, list.cy, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < list.cy && y < strip.height(); ++y)
            for (int x = 0; x < list.cx && n * list.cx + x < strip.width(); ++x) {
                int sx = n * list.cx + x;
                // Kept pixels get full alpha. Skipped ones keep the transparent fill.
                if (!transparent(sx, y))
                    image.setPixel(x, y, strip.pixel(sx, y) | 0xFF000000u);
            }
        images.push_back(image);
    }
    return images;
}

// A bitmap resource: a bitmap file, or a packed device-independent bitmap (header, colours, bits).
QImage DecodeBitmapResource(const BYTE* data, std::size_t size) {
    std::size_t offset = 0;
    std::size_t bitsOffset = 0;
    // A bitmap file begins with 'BM' and a 14-byte header. Bytes 10 to 13 hold the offset of the
    // pixel bits from the start of the data, and the info header follows at byte 14.
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        DWORD off = 0;
        std::memcpy(&off, data + 10, 4);
        offset = 14;
        bitsOffset = off;
    }
    if (size < offset + sizeof(BITMAPINFOHEADER))
        return QImage();
    BITMAPINFOHEADER header;
    std::memcpy(&header, data + offset, sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biSize > size - offset)
        return QImage();
    std::size_t colours = 0;
    // Images of 8 bits or fewer carry a palette of biClrUsed entries, or 2 to the bit count when
    // that is 0. For example, a 4-bit image has 16 entries, or 64 bytes.
    if (header.biBitCount <= 8)
        colours = header.biClrUsed ? header.biClrUsed : (std::size_t{1} << header.biBitCount);
    // Compression 3 adds three 4-byte colour masks after the header.
    std::size_t tableBytes = colours * sizeof(RGBQUAD) + (header.biCompression == 3 ? 12 : 0);
    if (header.biSize + tableBytes > size - offset)
        return QImage();
    // In a packed bitmap, the bits follow the header and colour table directly.
    if (!bitsOffset)
        bitsOffset = offset + header.biSize + tableBytes;
    if (bitsOffset >= size)
        return QImage();
    // The decoder reads the header and colour table together; keep them in one aligned block.
    std::vector<BYTE> info(data + offset, data + offset + header.biSize + tableBytes);
    // Rows are padded to whole 4-byte words. For example, width 10 at 24 bits gives (240 + 31) /
    // 32 = 8 words, so 32 bytes.
    std::size_t stride =
        ((static_cast<std::size_t>(std::abs(header.biWidth)) * header.biBitCount + 31) / 32) * 4;
    // The full-size check is made only for uncompressed data. The height is taken absolute because
    // a negative height marks a top-down image.
    if (header.biCompression == 0 &&
        stride * static_cast<std::size_t>(std::abs(header.biHeight)) > size - bitsOffset)
        return QImage();
    return qrt::gdi::DecodeDib(reinterpret_cast<const BITMAPINFO*>(info.data()), data + bitsOffset, 0,
                               nullptr);
}

} // namespace

namespace qrt::ui {

// These helpers resolve only live lists, and give a null icon, an empty size or 0 otherwise.
IMAGELIST__* ImageListOf(HANDLE handle) {
    return Live(static_cast<HIMAGELIST>(handle));
}

QIcon ImageListIcon(IMAGELIST__* list, int index) {
    if (!Live(list) || index < 0 || index >= static_cast<int>(list->images.size()))
        return QIcon();
    return QIcon(QPixmap::fromImage(list->images[static_cast<std::size_t>(index)]));
}

QSize ImageListImageSize(IMAGELIST__* list) {
    return Live(list) ? QSize(list->cx, list->cy) : QSize();
}

int ImageListCount(IMAGELIST__* list) {
    return Live(list) ? static_cast<int>(list->images.size()) : 0;
}

} // namespace qrt::ui

// Finds the RT_BITMAP resource, decodes it and registers the result. On failure it sets the last
// error and returns null.
HBITMAP LoadBitmap(HINSTANCE module, LPCSTR name) {
    HRSRC found = FindResource(module, name, RT_BITMAP);
    if (!found) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    QImage image =
        DecodeBitmapResource(static_cast<const BYTE*>(LockResource(found)), SizeofResource(module, found));
    if (image.isNull()) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return RegisterImage(image, false);
}

BOOL CBitmap::LoadBitmap(UINT id) {
    return LoadBitmap(MAKEINTRESOURCE(id));
}

// Refuses when this object already holds a bitmap.
BOOL CBitmap::LoadBitmap(LPCSTR name) {
    if (m_hObject)
        return FALSE;
    HBITMAP loaded = ::LoadBitmap(nullptr, name);
    return loaded && Attach(loaded);
}

BOOL CBitmap::LoadPackedBitmap(const BYTE* data, std::size_t size) {
    if (m_hObject || !data)
        return FALSE;
    QImage image = DecodeBitmapResource(data, size);
    return !image.isNull() && Attach(RegisterImage(image, false));
}

IMPLEMENT_DYNAMIC(CImageList, CObject)

CImageList::CImageList() = default;

CImageList::~CImageList() {
    DeleteImageList();
}

// The last two arguments are ignored. The new list is registered and owned by this object.
BOOL CImageList::Create(int cx, int cy, UINT flags, int, int) {
    if (m_hImageList || cx <= 0 || cy <= 0)
        return FALSE;
    auto* list = new IMAGELIST__;
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    list->owner = this;
    {
        std::lock_guard lock(g_listsGuard);
        g_lists.insert(list);
    }
    m_hImageList = list;
    return TRUE;
}

// Images are the bitmap's full height and cx wide. A mask colour other than CLR_NONE adds ILC_MASK
// and makes that colour transparent.
BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF mask) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId))
        return FALSE;
    SIZE size = bitmap.GetSize();
    if (!Create(cx, size.cy, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0), 0, grow))
        return FALSE;
    return Add(&bitmap, mask) >= 0;
}

// The list is unregistered first, so lookups stop finding it. It is freed only when this object is
// its recorded owner.
BOOL CImageList::DeleteImageList() {
    if (!m_hImageList)
        return FALSE;
    {
        std::lock_guard lock(g_listsGuard);
        g_lists.erase(m_hImageList);
    }
    if (m_hImageList->owner == this)
        delete m_hImageList;
    m_hImageList = nullptr;
    return TRUE;
}

// Returns the object recorded as owner, which the last Create or Attach set.
CImageList* CImageList::FromHandle(HIMAGELIST list) {
    IMAGELIST__* live = Live(list);
    return live ? live->owner : nullptr;
}

// Attaching makes this object the owner, so its DeleteImageList or destructor frees the list.
BOOL CImageList::Attach(HIMAGELIST list) {
    if (m_hImageList || !Live(list))
        return FALSE;
    m_hImageList = list;
    list->owner = this;
    return TRUE;
}

// The list stays registered and keeps its recorded owner.
HIMAGELIST CImageList::Detach() {
    HIMAGELIST list = m_hImageList;
    m_hImageList = nullptr;
    return list;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    IMAGELIST__* list = Live(m_hImageList);
    QImage strip = ImageOfBitmap(bitmap);
    if (!list || strip.isNull())
        return -1;
    // Only RGB is compared, so every pixel exactly equal to the mask colour becomes transparent.
    // CLR_NONE makes nothing transparent.
    QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    bool masked = mask != CLR_NONE;
    auto images = Cut(*list, strip, [&](int x, int y) {
        return masked && (strip.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF);
    });
    // Returns the index of the first new image. For example, a list of 3 images given a 4-image
    // strip returns 3, and the new images take indices 3 to 6.
    int first = static_cast<int>(list->images.size());
    list->images.insert(list->images.end(), images.begin(), images.end());
    return images.empty() ? -1 : first;
}

int CImageList::Add(CBitmap* bitmap, CBitmap* mask) {
    IMAGELIST__* list = Live(m_hImageList);
    QImage strip = ImageOfBitmap(bitmap);
    QImage maskImage = ImageOfBitmap(mask);
    if (!list || strip.isNull())
        return -1;
    // A mask's white pixels let the background show.
    auto images = Cut(*list, strip, [&](int x, int y) {
        return !maskImage.isNull() && x < maskImage.width() && y < maskImage.height() &&
               (maskImage.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
    });
    int first = static_cast<int>(list->images.size());
    list->images.insert(list->images.end(), images.begin(), images.end());
    return images.empty() ? -1 : first;
}

BOOL CImageList::Replace(int index, CBitmap* bitmap, CBitmap* mask) {
    IMAGELIST__* list = Live(m_hImageList);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    // A scratch list of the same size cuts the bitmap, and only its first image is used. The
    // scratch list frees itself on return.
    CImageList scratch;
    scratch.Create(list->cx, list->cy, list->flags, 1, 1);
    if (scratch.Add(bitmap, mask) < 0)
        return FALSE;
    list->images[static_cast<std::size_t>(index)] = scratch.m_hImageList->images.front();
    return TRUE;
}

// Replace treats index -1 as appending.
int CImageList::Add(HICON icon) {
    return Replace(-1, icon);
}

int CImageList::Replace(int index, HICON icon) {
    IMAGELIST__* list = Live(m_hImageList);
    QImage image = IconToQImage(icon);
    if (!list || image.isNull())
        return -1;
    const QSize size(list->cx, list->cy);
    // Icons of another size are stretched to the list's size, ignoring aspect ratio.
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (index == -1) {
        list->images.push_back(image);
        return static_cast<int>(list->images.size()) - 1;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return -1;
    list->images[static_cast<std::size_t>(index)] = image;
    return index;
}

HICON CImageList::ExtractIcon(int index) const {
    IMAGELIST__* list = Live(m_hImageList);
    if (!list || index < 0 || index >= static_cast<int>(list->images.size()))
        return nullptr;
    return IconFromQImage(list->images[static_cast<std::size_t>(index)]);
}

BOOL CImageList::Remove(int index) {
    IMAGELIST__* list = Live(m_hImageList);
    if (!list)
        return FALSE;
    // Index -1 removes every image.
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

int CImageList::GetImageCount() const {
    return qrt::ui::ImageListCount(m_hImageList);
}

SIZE CImageList::GetImageSize() const {
    IMAGELIST__* list = Live(m_hImageList);
    return list ? SIZE{list->cx, list->cy} : SIZE{};
}

COLORREF CImageList::SetBkColor(COLORREF colour) {
    IMAGELIST__* list = Live(m_hImageList);
    if (!list)
        return CLR_NONE;
    // The swap leaves the previous colour in `colour` to return.
    std::swap(list->background, colour);
    return colour;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT point, UINT) {
    IMAGELIST__* list = Live(m_hImageList);
    if (!list || !dc || index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    const QImage& image = list->images[static_cast<std::size_t>(index)];
    // The mask (white where transparent) is ANDed in, then the picture (black where transparent) ORed.
    QImage mask(image.size(), QImage::Format_RGB32);
    QImage colour(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Clear pixels let the destination show through, unless a background colour is set, in
            // which case they are painted in that colour.
            bool clear = qAlpha(image.pixel(x, y)) == 0;
            bool background = clear && list->background != CLR_NONE;
            mask.setPixel(x, y, clear && !background ? 0xFFFFFFFF : 0xFF000000);
            QRgb pixel = background ? qRgb(GetRValue(list->background), GetGValue(list->background),
                                           GetBValue(list->background))
                                    : (clear ? qRgb(0, 0, 0) : image.pixel(x, y));
            colour.setPixel(x, y, pixel | 0xFF000000u);
        }
    CBitmap maskBitmap;
    CBitmap colourBitmap;
    maskBitmap.Attach(RegisterImage(mask, false));
    colourBitmap.Attach(RegisterImage(colour, false));
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(&maskBitmap);
    // ANDing the mask blackens the destination where the image is opaque and leaves it alone where
    // it is clear. ORing the colour image, which is black where clear, then adds the pixels.
    dc->BitBlt(point.x, point.y, list->cx, list->cy, &memory, 0, 0, SRCAND);
    memory.SelectObject(&colourBitmap);
    dc->BitBlt(point.x, point.y, list->cx, list->cy, &memory, 0, 0, SRCPAINT);
    // The previous bitmap is put back before the memory DC and the two local bitmaps go out of
    // scope.
    memory.SelectObject(old);
    return TRUE;
}
