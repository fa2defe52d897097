// The windowing layer's drawing, font, printer and message-box calls for code that does not link the
// layer: the engine and the emulations, which a screen dump runs without windows. The layer fills the
// table when it loads. Device contexts are the layer's CDC objects (Windows' HDC-taking calls in their
// framework form); pens, brushes, fonts and bitmaps are handles, created and deleted here.
#pragma once

#include "platform/GdiHandles.h"
#include "platform/Types.h"

class CDC;
struct DEVMODEA;
struct DOCINFOA;
struct LOGFONTA;
struct TEXTMETRICA;
struct PRINTER_DEFAULTSA;

struct WindowingCalls {
    // Device contexts: NewDC gives an empty context to create (FreeDC takes it back, null or not).
    CDC* (*NewDC)();
    void (*FreeDC)(CDC* dc);
    BOOL (*CreateCompatibleDC)(CDC* dc, CDC* like);
    BOOL (*CreateDC)(CDC* dc, LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
    BOOL (*CreateIC)(CDC* dc, LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
    int (*GetDeviceCaps)(CDC* dc, int index);
    // The previous object of the same kind comes back.
    HGDIOBJ (*SelectObject)(CDC* dc, HGDIOBJ object);
    HFONT (*GetCurrentFont)(CDC* dc);
    COLORREF (*GetTextColor)(CDC* dc);
    COLORREF (*GetBkColor)(CDC* dc);
    int (*GetBkMode)(CDC* dc);
    BOOL (*GetTextMetrics)(CDC* dc, TEXTMETRICA* metrics);
    void (*FillRect)(CDC* dc, const RECT* rect, HBRUSH brush);
    void (*MoveTo)(CDC* dc, int x, int y);
    BOOL (*LineTo)(CDC* dc, int x, int y);
    BOOL (*TextOut)(CDC* dc, int x, int y, const CString& text);
    BOOL (*TextOutW)(CDC* dc, int x, int y, const WCHAR* text, int count);
    SIZE (*GetTextExtent)(CDC* dc, const CString& text);
    // The source's rectangle follows it (x, y, width, height).
    BOOL (*StretchBlt)(CDC* dc, int x, int y, int width, int height, CDC* source, int, int, int, int, DWORD);
    int (*StartDoc)(CDC* dc, const DOCINFOA* document);
    int (*StartPage)(CDC* dc);
    int (*EndPage)(CDC* dc);
    int (*EndDoc)(CDC* dc);

    // Drawing objects.
    HPEN (*CreatePen)(int style, int width, COLORREF colour);
    HBRUSH (*CreateSolidBrush)(COLORREF colour);
    HFONT (*CreateFontIndirect)(const LOGFONTA* font);
    HBITMAP (*CreateBitmap)(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    int (*GetLogFont)(HFONT font, LOGFONTA* description);
    BOOL (*DeleteObject)(HGDIOBJ object);

    // Fonts (the family's styles), the pointer's double-click time, the application's message box.
    int (*EnumFontFamilies)(LPCSTR family,
                            int (*callback)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM), LPARAM data);
    UINT (*GetDoubleClickTime)();
    int (*AfxMessageBox)(const CString& text, UINT type, UINT helpId);

    // Printers and raw spooler jobs.
    BOOL (*GetDefaultPrinter)(LPSTR buffer, DWORD* size);
    BOOL (*OpenPrinter)(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
    BOOL (*ClosePrinter)(HANDLE printer);
    DWORD (*StartDocPrinter)(HANDLE printer, DWORD level, LPBYTE documentInfo);
    BOOL (*StartPagePrinter)(HANDLE printer);
    BOOL (*WritePrinter)(HANDLE printer, LPVOID data, DWORD size, DWORD* written);
    BOOL (*EndPagePrinter)(HANDLE printer);
    BOOL (*EndDocPrinter)(HANDLE printer);
};

// The layer's calls, loading the layer first when the process has not; null when it cannot be loaded.
const WindowingCalls* Windowing();
// The calls of a layer already in the process (null without one), for answers that are empty without
// windows, such as the installed fonts.
const WindowingCalls* LoadedWindowing();
// Done by the windowing layer when it loads.
void SetWindowingCalls(const WindowingCalls* calls);
