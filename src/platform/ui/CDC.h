// CDC, the device context through which the suite paints: onto a window (a QPainter handed over by the
// windowing code while it paints), onto an off-screen bitmap (a memory context, for double-size rows,
// soft characters and screenshots), onto printer pages (a printer context whose pages become a PDF
// document sent to the printer) or nowhere (an information context that only measures). It keeps the
// state the drawing calls depend on (selected objects, colours, modes, mapping, clipping, current
// position) and offers the drawing calls the suite makes, in their framework shape, plus the plain calls
// on HDC handles. One context is used by one thread at a time.
#pragma once

#include "platform/ui/Fonts.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Palette.h"

#include <memory>

class QImage;
class QPainter;
struct DEVMODEA;
struct DOCINFOA;

// Background modes.
enum : int {
    TRANSPARENT = 1,
    OPAQUE = 2,
};

// Binary raster operations of pens and fills (SetROP2).
enum : int {
    R2_BLACK = 1,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOP = 11,
    R2_COPYPEN = 13,
    R2_WHITE = 16,
};

// Ternary raster operations of BitBlt, StretchBlt and PatBlt. Any of the 256 operations works on a
// bitmap; on a window, the ones listed here.
enum : DWORD {
    SRCCOPY = 0x00CC0020,
    SRCPAINT = 0x00EE0086,
    SRCAND = 0x008800C6,
    SRCINVERT = 0x00660046,
    SRCERASE = 0x00440328,
    NOTSRCCOPY = 0x00330008,
    NOTSRCERASE = 0x001100A6,
    MERGECOPY = 0x00C000CA,
    MERGEPAINT = 0x00BB0226,
    PATCOPY = 0x00F00021,
    PATPAINT = 0x00FB0A09,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
};

// Stretch modes.
enum : int {
    BLACKONWHITE = 1,
    WHITEONBLACK = 2,
    COLORONCOLOR = 3,
    HALFTONE = 4,
};

// Text alignment (SetTextAlign).
enum : UINT {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};

// ExtTextOut options.
enum : UINT {
    ETO_OPAQUE = 0x0002,
    ETO_CLIPPED = 0x0004,
    ETO_GLYPH_INDEX = 0x0010,
};

// DrawText formats.
enum : UINT {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    DT_VCENTER = 0x0004,
    DT_BOTTOM = 0x0008,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_EXPANDTABS = 0x0040,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
};

// Mapping modes. The fixed metric modes are not offered.
enum : int {
    MM_TEXT = 1,
    MM_ISOTROPIC = 7,
    MM_ANISOTROPIC = 8,
};

// GetDeviceCaps indexes.
enum : int {
    DRIVERVERSION = 0,
    TECHNOLOGY = 2,
    HORZSIZE = 4,
    VERTSIZE = 6,
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMCOLORS = 24,
    RASTERCAPS = 38,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    SIZEPALETTE = 104,
    NUMRESERVED = 106,
    COLORRES = 108,
    PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111,
    PHYSICALOFFSETX = 112,
    PHYSICALOFFSETY = 113,
};
enum : int {
    DT_RASDISPLAY = 1,
    DT_RASPRINTER = 2,
};
enum : int {
    RC_BITBLT = 0x0001,
    RC_BITMAP64 = 0x0008,
    RC_DI_BITMAP = 0x0080,
    RC_PALETTE = 0x0100,
    RC_DIBTODEV = 0x0200,
    RC_STRETCHBLT = 0x0800,
    RC_STRETCHDIB = 0x2000,
};

// Results of the document calls.
constexpr int SP_ERROR = -1;

class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)

public:
    CDC();
    // A window's context while it paints: every call draws through painter, which the caller owns and
    // keeps active for the context's life. The painter's own transform and clip still apply.
    explicit CDC(QPainter* painter);
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    ~CDC() override;

    static CDC* FromHandle(HDC dc);
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // A memory context whose default bitmap is 1 x 1 monochrome, as a compatible bitmap must be
    // selected before it draws anything visible. dc may be null (compatible with the screen).
    BOOL CreateCompatibleDC(CDC* dc);
    // device "DISPLAY" (or null device) gives a screen information context; any other device is a
    // printer name (Printing.h), whose pages are drawn between StartDoc and EndDoc. init may set the
    // orientation. FALSE when the printer is unknown.
    BOOL CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
    BOOL CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
    BOOL DeleteDC();
    BOOL IsPrinting() const { return m_bPrinting; }
    int GetDeviceCaps(int index) const;

    // Objects. The previous object comes back (its wrapper, see CGdiObject::FromHandle); null on failure.
    HGDIOBJ SelectObject(HGDIOBJ object);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    int SelectObject(CRgn* region);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;
    CPalette* GetCurrentPalette() const;
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();

    // Attributes.
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    int GetROP2() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;

    // Mapping between logical units and device pixels.
    int SetMapMode(int mode);
    int GetMapMode() const;
    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const;
    SIZE SetWindowExt(int cx, int cy);
    SIZE GetWindowExt() const;
    POINT SetViewportOrg(int x, int y);
    POINT GetViewportOrg() const;
    SIZE SetViewportExt(int cx, int cy);
    SIZE GetViewportExt() const;
    void LPtoDP(LPPOINT points, int count = 1) const;
    void DPtoLP(LPPOINT points, int count = 1) const;
    void LPtoDP(LPRECT rect) const;
    void DPtoLP(LPRECT rect) const;

    // Clipping. Regions are in device pixels, rectangles in logical units.
    int SelectClipRgn(CRgn* region);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rect);
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(LPCRECT rect);
    int GetClipBox(LPRECT rect) const;
    BOOL RectVisible(LPCRECT rect) const;

    int SaveDC();
    // A positive level goes back to that SaveDC; a negative one that many saves back.
    BOOL RestoreDC(int saved);

    // Lines and shapes. Lines leave out their last point; shapes are outlined with the pen and filled
    // with the brush.
    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    POINT GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    BOOL RoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rect);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void InvertRect(LPCRECT rect);
    void DrawFocusRect(LPCRECT rect);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    COLORREF SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    // Bitmaps. Monochrome sources take the destination's text colour for 0 bits and its background
    // colour for 1 bits; colour sources copied to monochrome give 1 where they match the source's
    // background colour.
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSource, int ySource,
                    int sourceWidth, int sourceHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    // Device-independent bitmaps (rows bottom-up unless the height is negative). The results are the
    // number of scan lines drawn, 0 on failure.
    int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSource, int ySource, UINT startScan,
                          UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
    int StretchDIBits(int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                      int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
    // Icons (Icons.h) at the system icon size, with their transparency.
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT point, HICON icon) { return DrawIcon(point.x, point.y, icon); }
    // Composes a picture with an alpha channel over the rectangle (logical units), scaled to it.
    BOOL DrawTransparentImage(LPCRECT rect, const QImage& image);

    // Text. 8-bit text is UTF-8; its advance table has one entry per UTF-16 code unit of the text, as
    // the wide forms have. With ETO_GLYPH_INDEX the wide text holds glyph indexes of the selected font.
    BOOL TextOut(int x, int y, const CString& text);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* advances);
    BOOL TextOutW(int x, int y, const WCHAR* text, int count);
    BOOL ExtTextOutW(int x, int y, UINT options, LPCRECT rect, const WCHAR* text, UINT count,
                     const int* advances);
    SIZE GetTextExtent(const CString& text) const;
    SIZE GetTextExtentW(const WCHAR* text, int count) const;
    SIZE GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(TEXTMETRICA* metrics) const;
    BOOL GetOutputTextMetrics(TEXTMETRICA* metrics) const { return GetTextMetrics(metrics); }
    BOOL GetCharWidth(UINT first, UINT last, int* widths) const;
    int GetTextFace(int count, LPSTR face) const;
    int GetTextFace(CString& face) const;
    // Lines of text in a rectangle; '&' marks a mnemonic unless DT_NOPREFIX. Returns the text's height;
    // with DT_CALCRECT only measures, setting the rectangle's right and bottom.
    int DrawText(const CString& text, LPRECT rect, UINT format);

    // Printer documents: StartDoc returns the spooler job identifier (above 0) or SP_ERROR; EndDoc returns
    // the identifier the job has once handed over (a CUPS job is made then), or SP_ERROR.
    int StartDoc(const DOCINFOA* document);
    int StartDoc(LPCSTR documentName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();
    // Print preview: a printer context outside a document draws one page into a picture of its printable
    // area (white at the start) between these two calls, as it would print it.
    int StartPreviewPage(QImage* page);
    int EndPreviewPage();

    HDC m_hDC = nullptr;
    HDC m_hAttribDC = nullptr;
    BOOL m_bPrinting = FALSE;

    struct Impl;

private:
    friend struct Impl;
    std::unique_ptr<Impl> m_impl;
    void Reset();
};

// The plain calls on device-context handles.
HDC CreateCompatibleDC(HDC dc);
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource, DWORD rop);
BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int xSource, int ySource,
                int sourceWidth, int sourceHeight, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int xSource, int ySource,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC dc, int x, int y, int width, int height, int xSource, int ySource, int sourceWidth,
                  int sourceHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count);
BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count);
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count,
                 const INT* advances);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, const WCHAR* text, UINT count,
                 const INT* advances);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, LPSIZE size);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
int StartDocA(HDC dc, const DOCINFOA* document);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
