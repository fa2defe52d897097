// Print jobs of the terminal printer: opening them on the named or default printer, raw spooling, the
// line and page layout of page jobs, the close delay and the routing to a thin-client session.
#include "engine/CTEPrinter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/EngineResources.h"
#include "engine/IThinClientSession.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProfileFile.h"
#include "platform/SafeArray.h"
#include "platform/Timers.h"
#include "platform/WindowingCalls.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Printing.h"

namespace {

// The printer whose job is open; the close timer works on it.
CTEPrinter* g_pCurrentPrinter = nullptr;

constexpr int kTabSpaces = 8;
constexpr UINT kFilePieceBytes = 2048;

// The length of the UTF-8 character that starts with byte b (1 for a byte that starts none).
int Utf8Length(BYTE b) {
    if (b >= 0xF0 && b < 0xF8)
        return 4;
    if (b >= 0xE0)
        return b < 0xF0 ? 3 : 1;
    if (b >= 0xC0)
        return 2;
    return 1;
}

// The windowing layer's calls on a job it opened (the layer is in the process while a job is open).
const WindowingCalls& Gdi() {
    return *LoadedWindowing();
}

} // namespace

CTEPrinter::CTEPrinter() : m_strDocumentName(LoadEngineString(IDS_TE_PRINT_JOB)) {}

CTEPrinter::~CTEPrinter() {
    if (m_nTimerId != 0) {
        KillTimer(m_hTimerWindow, m_nTimerId);
        m_nTimerId = 0;
    }
    // A destructor must not raise: the local job closes without telling a thin client, whose session
    // may already be gone.
    m_pThinClient = nullptr;
    if (IsJobOpen())
        ClosePrinter();
    if (g_pCurrentPrinter == this)
        g_pCurrentPrinter = nullptr;
}

bool CTEPrinter::IsJobOpen() const {
    return m_pDC != nullptr || m_hRawPrinter != nullptr;
}

void CTEPrinter::SetFontBlock(const BYTE* block) {
    if (block == nullptr) {
        m_pFont.reset();
        return;
    }
    auto font = std::make_unique<FontBlock>();
    std::copy(block, block + font->size(), font->begin());
    m_pFont = std::move(font);
}

void CTEPrinter::SetPaperOrientation(int orientation) {
    m_nPaperOrientation = orientation;
    if (m_pThinClient != nullptr) {
        CComVariant option(static_cast<BYTE>(orientation));
        m_pThinClient->SetPrintOption(PRINT_OPTION_ORIENTATION, &option);
    }
}

void CTEPrinter::Fail(UINT message) {
    m_bErrorState = 1;
    // A host asks again and again (a flood can hold thousands of requests): the same failure with the
    // same settings is told once. It is noted before the box opens, so requests handled while the box
    // is up are refused quietly too.
    if (m_nToldFailure == message && m_strToldPrinter == m_strPrinterName && m_nToldRawMode == m_bRawMode)
        return;
    m_nToldFailure = message;
    m_strToldPrinter = m_strPrinterName;
    m_nToldRawMode = m_bRawMode;
    // Only the user's own request gets a box; the host's would take the keyboard from the session.
    if (m_bUserAsked)
        ShowEngineMessage(LoadEngineString(message), MB_OK | MB_ICONEXCLAMATION);
    else
        ReportHostNotice(LoadEngineString(message));
}

CString CTEPrinter::PrinterName() const {
    if (!m_strPrinterName.empty())
        return m_strPrinterName;
    // The profile's "device" entry names the default printer before its first comma; without one the
    // machine's default printer is the default.
    char device[256] = {};
    GetProfileString("windows", "device", ",,,", device, sizeof device);
    CString name(device);
    name = name.substr(0, name.find(','));
    if (!name.empty())
        return name;
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    const WindowingCalls* windowing = Windowing();
    return windowing != nullptr && windowing->GetDefaultPrinter(buffer, &size) ? CString(buffer) : CString();
}

void CTEPrinter::StartPrintJob(TEPrintingMode mode) {
    // The user's request covers this start only.
    struct UserAskedOnce {
        BOOL& asked;
        ~UserAskedOnce() { asked = FALSE; }
    } once{m_bUserAsked};
    if (m_bPrintingDisabled)
        return;
    SetTEPrintingMode(mode);
    if (m_nTimerId != 0) {
        // A lingering job goes on.
        KillTimer(m_hTimerWindow, m_nTimerId);
        m_nTimerId = 0;
        return;
    }
    m_bErrorState = 0;
    if (g_pCurrentPrinter != nullptr && g_pCurrentPrinter != this && g_pCurrentPrinter->m_nTimerId != 0) {
        // Another printer's lingering job closes now: only one job is open at a time.
        CTEPrinter* other = g_pCurrentPrinter;
        KillTimer(other->m_hTimerWindow, other->m_nTimerId);
        other->m_nTimerId = 0;
        other->ClosePrinter();
    }
    g_pCurrentPrinter = this;
    if (m_pThinClient != nullptr) {
        SendVendrelPrintStart();
        return;
    }
    const CString printer = PrinterName();
    if (printer.empty())
        Fail(IDS_TE_NO_DEFAULT_PRINTER);
    else if (IsRawMode() ? OpenRawJob(printer) : OpenPageJob(printer))
        m_nToldFailure = 0;
}

bool CTEPrinter::OpenPageJob(const CString& printer) {
    if (m_pDC != nullptr)
        return true;
    DEVMODEA settings;
    DEVMODEA* init = nullptr;
    if (m_nPaperOrientation != TE_ORIENTATION_DEFAULT) {
        settings.dmFields = DM_ORIENTATION;
        settings.dmOrientation =
            m_nPaperOrientation == TE_ORIENTATION_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        init = &settings;
    }
    const WindowingCalls* windowing = Windowing();
    CDC* dc = windowing != nullptr ? windowing->NewDC() : nullptr;
    if (dc == nullptr || !windowing->CreateDC(dc, nullptr, printer.c_str(), nullptr, init)) {
        if (dc != nullptr)
            windowing->FreeDC(dc);
        Fail(IDS_TE_BAD_PRINTER);
        return false;
    }
    const WindowingCalls& gdi = *windowing;
    if (m_pFont != nullptr) {
        LOGFONTA font;
        static_assert(sizeof font == std::tuple_size_v<FontBlock>, "the stored LOGFONT");
        std::memcpy(&font, m_pFont->data(), sizeof font);
        font.lfHeight = -(gdi.GetDeviceCaps(dc, LOGPIXELSY) * font.lfWidth / 720);
        font.lfWidth = 0;
        m_hPrintFont = gdi.CreateFontIndirect(&font);
        if (m_hPrintFont != nullptr)
            m_hOldFont = gdi.SelectObject(dc, m_hPrintFont);
    }
    TEXTMETRICA metrics;
    gdi.GetTextMetrics(dc, &metrics);
    m_nLineHeight = std::max<int>(metrics.tmHeight + metrics.tmExternalLeading, 1);
    m_nCharWidth = std::max<int>(metrics.tmAveCharWidth, 1);
    const int width = gdi.GetDeviceCaps(dc, HORZRES);
    const int height = gdi.GetDeviceCaps(dc, VERTRES);
    m_nLinesPerPage = std::abs(height / m_nLineHeight);
    m_nCharsPerLine = std::abs(width / m_nCharWidth);
    m_nPageWidth = std::abs(width);
    m_nCurrentLine = 0;
    m_nLinePosition = 0;
    DOCINFOA document;
    document.lpszDocName = m_strDocumentName.c_str();
    if (gdi.StartDoc(dc, &document) <= 0) {
        Fail(IDS_TE_BAD_PRINTER);
        m_hOldFont = nullptr;
        if (m_hPrintFont != nullptr)
            gdi.DeleteObject(m_hPrintFont);
        m_hPrintFont = nullptr;
        gdi.FreeDC(dc);
        return false;
    }
    gdi.StartPage(dc);
    if (m_hPrintFont != nullptr)
        gdi.SelectObject(dc, m_hPrintFont);
    m_pDC = dc;
    return true;
}

bool CTEPrinter::OpenRawJob(const CString& printer) {
    if (m_hRawPrinter != nullptr)
        return true;
    const WindowingCalls* windowing = Windowing();
    CString name = printer;
    HANDLE handle = nullptr;
    if (windowing == nullptr || !windowing->OpenPrinter(name.data(), &handle, nullptr)) {
        Fail(IDS_TE_BAD_PRINTER);
        return false;
    }
    CString documentName = m_strDocumentName;
    char dataType[] = "RAW";
    DOC_INFO_1A document{documentName.data(), nullptr, dataType};
    if (windowing->StartDocPrinter(handle, 1, reinterpret_cast<LPBYTE>(&document)) == 0) {
        windowing->ClosePrinter(handle);
        Fail(IDS_TE_BAD_PRINTER);
        return false;
    }
    windowing->StartPagePrinter(handle);
    m_hRawPrinter = handle;
    return true;
}

void CTEPrinter::StopPrintJob() {
    if (m_nPrintingMode == TE_PRINTING_OFF)
        return;
    SetTEPrintingMode(TE_PRINTING_OFF);
    if (m_byCloseDelay != 0 && !m_bDelayOverridden) {
        m_nTimerId = SetTimer(m_hTimerWindow, kCloseTimerId, m_byCloseDelay * 1000u, &TimerProcPrinting);
        if (m_nTimerId != 0)
            return;
    }
    ClosePrinter();
}

void CTEPrinter::TimerProcPrinting(HWND window, UINT, UINT_PTR timerId, DWORD) {
    CTEPrinter* printer = g_pCurrentPrinter;
    if (printer == nullptr || printer->m_nTimerId != timerId) {
        KillTimer(window, timerId);
        return;
    }
    KillTimer(printer->m_hTimerWindow, printer->m_nTimerId);
    printer->m_nTimerId = 0;
    printer->ClosePrinter();
}

void CTEPrinter::ClosePrinter() {
    if (m_pThinClient != nullptr)
        SendVendrelPrintEnd();
    if (m_hRawPrinter != nullptr) {
        Gdi().EndPagePrinter(m_hRawPrinter);
        Gdi().EndDocPrinter(m_hRawPrinter);
        Gdi().ClosePrinter(m_hRawPrinter);
        m_hRawPrinter = nullptr;
    }
    if (m_pDC != nullptr) {
        const WindowingCalls& gdi = Gdi();
        if (!IsLineBufEmpty())
            PrintLine();
        gdi.EndPage(m_pDC);
        gdi.EndDoc(m_pDC);
        if (m_hOldFont != nullptr)
            gdi.SelectObject(m_pDC, m_hOldFont);
        m_hOldFont = nullptr;
        if (m_hPrintFont != nullptr)
            gdi.DeleteObject(m_hPrintFont);
        m_hPrintFont = nullptr;
        gdi.FreeDC(m_pDC);
        m_pDC = nullptr;
    }
    if (g_pCurrentPrinter == this)
        g_pCurrentPrinter = nullptr;
}

void CTEPrinter::SendDataToPrinter(const BYTE* data, int length) {
    if (data == nullptr)
        return;
    if (length < 0)
        length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(data)));
    if (length == 0)
        return;
    if (m_pThinClient != nullptr) {
        SendVendrelPrintData(data, length);
        return;
    }
    if (m_bErrorState == 1)
        return;
    if (m_hRawPrinter != nullptr) {
        DWORD written = 0;
        Gdi().WritePrinter(m_hRawPrinter, const_cast<BYTE*>(data), static_cast<DWORD>(length), &written);
        return;
    }
    if (m_pDC == nullptr)
        return;
    auto add = [this](BYTE b) {
        // A full buffer goes out as a line of its own rather than losing what follows.
        if (m_nLinePosition >= kLineBufferSize - 1)
            PrintLine();
        m_LineBuffer[static_cast<std::size_t>(m_nLinePosition++)] = b;
    };
    for (int i = 0; i < length; ++i) {
        const BYTE b = data[i];
        switch (b) {
        case 0x00:
        case 0x0D:
        case 0x11:
        case 0x13:
            break;
        case 0x09:
            for (int s = 0; s < kTabSpaces; ++s)
                add(' ');
            break;
        case 0x0A:
            PrintLine();
            break;
        case 0x0B:
        case 0x0C:
            m_nCurrentLine = m_nLinesPerPage;
            PrintLine();
            break;
        default:
            add(b);
            break;
        }
    }
}

void CTEPrinter::SendCharToPrinter(BYTE ch) {
    SendDataToPrinter(&ch, 1);
}

void CTEPrinter::PrintLine() {
    const CString text(reinterpret_cast<const char*>(m_LineBuffer.data()),
                       static_cast<std::size_t>(m_nLinePosition));
    m_nLinePosition = 0;
    if (m_pDC == nullptr)
        return;
    if (text.empty()) {
        ++m_nCurrentLine;
        CheckNewPage();
        return;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // The longest piece that fits the page width, at least one character; pieces end on whole
        // UTF-8 characters.
        std::size_t end = start + static_cast<std::size_t>(Utf8Length(static_cast<BYTE>(text[start])));
        end = std::min(end, text.size());
        for (;;) {
            if (end >= text.size())
                break;
            const std::size_t next = std::min(
                text.size(), end + static_cast<std::size_t>(Utf8Length(static_cast<BYTE>(text[end]))));
            if (Gdi().GetTextExtent(m_pDC, text.substr(start, next - start)).cx > m_nPageWidth)
                break;
            end = next;
        }
        Gdi().TextOut(m_pDC, 0, m_nCurrentLine * m_nLineHeight, text.substr(start, end - start));
        start = end;
        ++m_nCurrentLine;
        CheckNewPage();
    }
}

void CTEPrinter::CheckNewPage() {
    if (m_pDC == nullptr || m_nCurrentLine < m_nLinesPerPage)
        return;
    Gdi().EndPage(m_pDC);
    Gdi().StartPage(m_pDC);
    if (m_hPrintFont != nullptr)
        Gdi().SelectObject(m_pDC, m_hPrintFont);
    m_nCurrentLine = 0;
}

BOOL CTEPrinter::SendFileToPrinter(LPCSTR fileName) {
    if (m_bPrintingDisabled)
        return FALSE;
    CFile file;
    if (fileName == nullptr || !IsRegularFile(fileName) ||
        !file.Open(fileName, CFile::modeRead | CFile::shareDenyWrite)) {
        ShowEngineMessage(LoadEngineString(IDS_TE_BAD_PRINT_FILE), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    std::array<BYTE, kFilePieceBytes> piece{};
    try {
        for (;;) {
            const UINT got = file.Read(piece.data(), kFilePieceBytes);
            if (got == 0)
                break;
            SendDataToPrinter(piece.data(), static_cast<int>(got));
        }
    } catch (const CException&) {
        ShowEngineMessage(LoadEngineString(IDS_TE_BAD_PRINT_FILE), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CTEPrinter::SendVendrelPrintStart() {
    m_pThinClient->SendPrintStart(IsRawMode());
}

void CTEPrinter::SendVendrelPrintEnd() {
    m_pThinClient->SendPrintEnd();
}

void CTEPrinter::SendVendrelPrintData(const BYTE* data, int length) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(length));
    if (array == nullptr)
        return;
    void* bytes = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &bytes))) {
        std::memcpy(bytes, data, static_cast<std::size_t>(length));
        SafeArrayUnaccessData(array);
    }
    CComVariant variant;
    variant.vt = VT_ARRAY | VT_UI1;
    variant.parray = array; // the variant owns the array now
    m_pThinClient->SendPrintData(&variant);
}
