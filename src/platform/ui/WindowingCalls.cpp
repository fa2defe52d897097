// The windowing layer's calls for the core's table (platform/WindowingCalls.h), installed when the layer
// loads. Each is the framework call the code without windows would make on the same objects.
#include "platform/WindowingCalls.h"

#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowApi.h"

namespace {

// The braces fill the table's slots in declaration order, so the order here must match
// WindowingCalls exactly; two slots of the same signature that are swapped would still compile.
// The device-context lambdas forward to CDC members, and the GDI object, timing and printer
// spooler entries are plain function addresses.
const WindowingCalls kCalls = {
    [] { return new CDC; },
    [](CDC* dc) { delete dc; },
    [](CDC* dc, CDC* like) { return dc->CreateCompatibleDC(like); },
    [](CDC* dc, LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
        return dc->CreateDC(driver, device, output, init);
    },
    [](CDC* dc, LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
        return dc->CreateIC(driver, device, output, init);
    },
    [](CDC* dc, int index) { return dc->GetDeviceCaps(index); },
    [](CDC* dc, HGDIOBJ object) { return dc->SelectObject(object); },
    [](CDC* dc) -> HFONT {
        // GetCurrentFont can give no wrapper, and the core then gets a null handle instead of a
        // dereferenced null pointer.
        CFont* font = dc->GetCurrentFont();
        return font != nullptr ? static_cast<HFONT>(font->m_hObject) : nullptr;
    },
    [](CDC* dc) { return dc->GetTextColor(); },
    [](CDC* dc) { return dc->GetBkColor(); },
    [](CDC* dc) { return dc->GetBkMode(); },
    [](CDC* dc, TEXTMETRICA* metrics) { return dc->GetTextMetrics(metrics); },
    [](CDC* dc, const RECT* rect, HBRUSH brush) { dc->FillRect(rect, CBrush::FromHandle(brush)); },
    [](CDC* dc, int x, int y) { dc->MoveTo(x, y); },
    [](CDC* dc, int x, int y) { return dc->LineTo(x, y); },
    [](CDC* dc, int x, int y, const CString& text) { return dc->TextOut(x, y, text); },
    [](CDC* dc, int x, int y, const WCHAR* text, int count) { return dc->TextOutW(x, y, text, count); },
    [](CDC* dc, const CString& text) { return dc->GetTextExtent(text); },
    [](CDC* dc, int x, int y, int width, int height, CDC* source, int xSource, int ySource, int sourceWidth,
       int sourceHeight, DWORD rop) {
        return dc->StretchBlt(x, y, width, height, source, xSource, ySource, sourceWidth, sourceHeight, rop);
    },
    [](CDC* dc, const DOCINFOA* document) { return dc->StartDoc(document); },
    [](CDC* dc) { return dc->StartPage(); },
    [](CDC* dc) { return dc->EndPage(); },
    [](CDC* dc) { return dc->EndDoc(); },

    &CreatePen,
    &CreateSolidBrush,
    &CreateFontIndirect,
    &CreateBitmap,
    [](HFONT font, LOGFONTA* description) { return CFont::FromHandle(font)->GetLogFont(description); },
    &DeleteObject,

    [](LPCSTR family, FONTENUMPROCA callback, LPARAM data) {
        // The core's call has no context parameter, so the enumeration is made with a null one.
        return EnumFontFamilies(nullptr, family, callback, data);
    },
    &GetDoubleClickTime,
    [](const CString& text, UINT type, UINT helpId) { return AfxMessageBox(text, type, helpId); },

    &GetDefaultPrinterA,
    &OpenPrinterA,
    &ClosePrinter,
    &StartDocPrinterA,
    &StartPagePrinter,
    &WritePrinter,
    &EndPagePrinter,
    &EndDocPrinter,
};

// The comma expression runs SetWindowingCalls during this file's static initialisation, so loading
// the layer is enough to install the table without an explicit call. kCalls has static storage, so
// the pointer stays valid. The flag exists only to force that evaluation, and nothing reads it.
[[maybe_unused]] const bool g_installed = (SetWindowingCalls(&kCalls), true);

} // namespace
