// Device-independent bitmaps read from bitmap files: the About picture, images of screen-rule
// appearances and custom toolbar pictures, which users or installations supply. A CDib holds one
// bitmap as a packed DIB in a global memory block (the file without its 14-byte file header) and paints
// it with its own palette. Blocks made here are measured before they are kept, so the static helpers
// that take a locked block may trust its header, colour table and bits. Reading and measuring are in
// qrtutils; the palette and the painting need windows and are in qrtutilsui.
#pragma once

#include <memory>

#include "platform/CObject.h"
#include "platform/GlobalMemory.h"
#include "platform/ui/CDC.h"

class CFile;

using HDIB = HGLOBAL;

class CDib : public CObject {
    DECLARE_DYNCREATE(CDib)
public:
    CDib();
    ~CDib() override;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // The bitmap file from the file's current position as a new block (unlocked, owned by the caller),
    // or null when it is no bitmap file ("BM"), is short, or its header, colour table or bits are not
    // all inside it.
    static HDIB ReadDIBFile(CFile& file);
    // Replaces the held bitmap by the file's, sets the size and rectangle and builds the palette. TRUE
    // when a bitmap was read; otherwise nothing is held.
    BOOL ReadAndHoldDIBFilename(LPCSTR path);

    // Fills the palette object from the bitmap's colour table. FALSE for a null or unmeasurable block
    // or one without colour table.
    static BOOL CreateDIBPalette(HDIB dib, CPalette* palette);
    // Copies the source rectangle unscaled to the destination's corner when both rectangles have the
    // same size or stretch is FALSE, else stretches it; with the palette selected as a background
    // palette. The number of scan lines drawn, 0 on failure.
    static int PaintDIB(CDC* dc, LPCRECT destination, HDIB dib, LPCRECT source, CPalette* palette,
                        BOOL stretch);
    // The held bitmap with its palette; a null source means the whole picture. 0 when nothing is held.
    int PaintLoadedDIB(CDC* dc, BOOL stretch, LPCRECT destination, LPCRECT source = nullptr);

    // Measurements of a locked, measured packed DIB (both header forms).
    static DWORD DIBWidth(LPCSTR dib);
    static DWORD DIBHeight(LPCSTR dib);
    static WORD DIBNumColors(LPCSTR dib);
    static WORD PaletteSize(LPCSTR dib);
    static LPSTR FindDIBBits(LPSTR dib);

    HDIB GetHDIB() const { return m_hDIB; }
    // The held bitmap's palette, built at the first call after each read; null before any read.
    CPalette* GetPalette() const;
    LONG GetWidth() const { return m_nWidth; }
    LONG GetHeight() const { return m_nHeight; }
    const RECT& GetRect() const { return m_rect; }

private:
    void Free();

    HDIB m_hDIB = nullptr;
    // Shared only so that releasing it needs nothing of the windowing layer, which makes it.
    mutable std::shared_ptr<CPalette> m_pPalette;
    // Set by a read until GetPalette builds the palette of the bitmap read.
    mutable BOOL m_bPaletteDue = FALSE;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    RECT m_rect;
};
