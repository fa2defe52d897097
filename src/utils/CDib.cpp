// Bitmap files held as packed DIBs: reading and measuring. Palettes and painting are in CDibPaint.cpp.
#include "utils/CDib.h"

#include <cstdlib>
#include <vector>

#include "platform/CException.h"
#include "platform/CFile.h"
#include "utils/PackedDib.h"

IMPLEMENT_DYNCREATE(CDib, CObject)

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr WORD kBitmapFileType = 0x4D42; // "BM"

DWORD ReadDword(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}
WORD ReadWord(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

// Later headers begin with the Windows 3 fields; only the old core header is smaller.
bool IsCoreHeader(LPCSTR dib) {
    return ReadDword(reinterpret_cast<const BYTE*>(dib)) < kInfoHeaderSize;
}

} // namespace

CDib::CDib() = default;

CDib::~CDib() {
    Free();
}

void CDib::Free() {
    if (m_hDIB)
        GlobalFree(m_hDIB);
    m_hDIB = nullptr;
}

HDIB CDib::ReadDIBFile(CFile& file) {
    try {
        ULONGLONG length = file.GetLength();
        BYTE header[kFileHeaderSize];
        if (file.Read(header, sizeof header) != sizeof header || ReadWord(header) != kBitmapFileType)
            return nullptr;
        if (length <= kFileHeaderSize || length - kFileHeaderSize > 0xFFFFFFFFu)
            return nullptr;
        auto size = static_cast<std::size_t>(length - kFileHeaderSize);
        HDIB dib = GlobalAlloc(GHND, size);
        if (!dib)
            return nullptr;
        auto* bytes = static_cast<BYTE*>(GlobalLock(dib));
        bool complete = file.Read(bytes, static_cast<UINT>(size)) == size && MeasurePackedDib(bytes, size);
        GlobalUnlock(dib);
        if (!complete) {
            GlobalFree(dib);
            return nullptr;
        }
        return dib;
    } catch (const CException&) {
        return nullptr;
    }
}

BOOL CDib::ReadAndHoldDIBFilename(LPCSTR path) {
    Free();
    m_nWidth = m_nHeight = 0;
    m_rect = RECT{};
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    m_hDIB = ReadDIBFile(file);
    file.Abort();
    if (!m_hDIB)
        return FALSE;
    auto* dib = static_cast<LPCSTR>(GlobalLock(m_hDIB));
    m_nWidth = static_cast<LONG>(DIBWidth(dib));
    // A top-down picture has the same size as the bottom-up one.
    m_nHeight = std::abs(static_cast<LONG>(DIBHeight(dib)));
    GlobalUnlock(m_hDIB);
    m_rect = RECT{0, 0, m_nWidth, m_nHeight};
    // The palette is built when the picture is first painted or asked for (CDibPaint.cpp).
    m_bPaletteDue = TRUE;
    return TRUE;
}

DWORD CDib::DIBWidth(LPCSTR dib) {
    const auto* p = reinterpret_cast<const BYTE*>(dib);
    return IsCoreHeader(dib) ? ReadWord(p + 4) : ReadDword(p + 4);
}

DWORD CDib::DIBHeight(LPCSTR dib) {
    const auto* p = reinterpret_cast<const BYTE*>(dib);
    return IsCoreHeader(dib) ? ReadWord(p + 6) : ReadDword(p + 8);
}

WORD CDib::DIBNumColors(LPCSTR dib) {
    const auto* p = reinterpret_cast<const BYTE*>(dib);
    if (!IsCoreHeader(dib)) {
        DWORD used = ReadDword(p + 32);
        if (used)
            return static_cast<WORD>(used);
    }
    switch (ReadWord(p + (IsCoreHeader(dib) ? 10 : 14))) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

WORD CDib::PaletteSize(LPCSTR dib) {
    return static_cast<WORD>(DIBNumColors(dib) * (IsCoreHeader(dib) ? 3 : 4));
}

LPSTR CDib::FindDIBBits(LPSTR dib) {
    // The block's size is not known here; the measurement reads only the header, and the masks of bit
    // fields after a Windows 3 header count as well.
    auto layout = MeasurePackedDib(dib, 0xFFFFFFFFu);
    if (layout)
        return dib + layout->bitsOffset;
    return dib + ReadDword(reinterpret_cast<const BYTE*>(dib)) + PaletteSize(dib);
}
