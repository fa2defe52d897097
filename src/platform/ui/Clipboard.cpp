// The clipboard over QClipboard: formats as MIME types, blocks copied in and out of global memory.
#include "platform/ui/Clipboard.h"

#include <cstring>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/ui/WindowSystem.h"

namespace {

// The handle given to the OpenClipboard now in force. A second OpenClipboard with the same handle
// succeeds again; any other handle fails until CloseClipboard clears it.
HWND g_openBy = nullptr;
bool g_open = false;
// Set by EmptyClipboard to the window that had the clipboard open, so GetClipboardOwner names the
// last window that emptied it, not the last one that opened it. Nothing resets it.
HWND g_owner = nullptr;
// While this is set, every read (Current, Offers, EnumClipboardFormats) looks at it instead of the
// system clipboard, so a program sees what it has set before closing.
QMimeData* g_pending = nullptr; // what the open clipboard will hold when closed
// Blocks readers got; freed when the clipboard closes or changes, and at exit.
struct HandedOut {
    std::vector<HGLOBAL> blocks;
    // At program exit, frees any blocks still listed, such as those handed out while the clipboard
    // was left open.
    ~HandedOut() {
        for (HGLOBAL block : blocks)
            GlobalFree(block);
    }
};
HandedOut g_handedOut;

// Frees every block given to readers and empties the list. Close and empty both call it, so a
// handle from GetClipboardData stops being valid at either point.
void FreeHandedOut() {
    for (HGLOBAL block : g_handedOut.blocks)
        GlobalFree(block);
    g_handedOut.blocks.clear();
}

// Pending data comes first, so reading back a format just set in the same open session returns it
// before CloseClipboard publishes it.
const QMimeData* Current() {
    if (g_pending)
        return g_pending;
    qrt::ui::EnsureApplication();
    return QGuiApplication::clipboard()->mimeData();
}

// What the clipboard offers, kept between questions: on X each look at another program's clipboard is a
// round trip to the server, and the bars ask (Paste's state) after every message, a cursor blink's too.
// The toolkit says when the clipboard changes hands (the X server's selection notices, our own sets);
// becoming the active program again also forgets the list, for a server that sends no notices.
struct Offered {
    bool watching = false;
    bool known = false;
    QStringList formats;
};
Offered g_offered;

void ForgetOffered() {
    g_offered.known = false;
    g_offered.formats.clear();
}

// Builds the list lazily. The first call connects two handlers that mark the list stale. Later
// calls fetch formats only when it is stale. Example: three Paste-state checks with no clipboard
// change cost one mimeData fetch.
const QStringList& OfferedFormats() {
    qrt::ui::EnsureApplication();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!g_offered.watching) {
        g_offered.watching = true;
        // Only the Clipboard mode clears the list; changes to the selection or find buffer leave
        // it as it is.
        QObject::connect(clipboard, &QClipboard::changed, clipboard, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ForgetOffered();
        });
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, clipboard,
                         [](Qt::ApplicationState) { ForgetOffered(); });
    }
    // A null mimeData caches an empty list, and the list still counts as known.
    if (!g_offered.known) {
        const QMimeData* data = clipboard->mimeData();
        g_offered.formats = data ? data->formats() : QStringList();
        g_offered.known = true;
    }
    return g_offered.formats;
}

// Pending data is asked directly, because the cached list shows it only after CloseClipboard has
// published it.
bool Offers(const QString& mime) {
    if (g_pending)
        return g_pending->hasFormat(mime);
    return OfferedFormats().contains(mime);
}

// Copies the whole block as GlobalSize reports it, so text keeps any trailing zeros. A block that
// fails to lock gives an empty array.
QByteArray BytesOf(HANDLE data) {
    auto* block = static_cast<HGLOBAL>(data);
    SIZE_T size = GlobalSize(block);
    const char* bytes = static_cast<const char*>(GlobalLock(block));
    QByteArray copy = bytes ? QByteArray(bytes, static_cast<qsizetype>(size)) : QByteArray();
    GlobalUnlock(block);
    return copy;
}

// With terminate, one extra byte holds a closing zero. Returns null when allocation fails.
// Otherwise the block is listed so it is freed at the next close or empty.
HGLOBAL BlockOf(const QByteArray& bytes, bool terminate) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()) + (terminate ? 1 : 0));
    if (!block)
        return nullptr;
    char* data = static_cast<char*>(GlobalLock(block));
    std::memcpy(data, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (terminate)
        data[bytes.size()] = '\0';
    GlobalUnlock(block);
    g_handedOut.blocks.push_back(block);
    return block;
}

} // namespace

namespace qrt::ui {

// All three text formats share one MIME type, so setting any of them makes the others readable. A
// registered format carries its name in the type. An unknown format gives an empty string, which
// every caller treats as unsupported.
CString ClipboardMimeType(UINT format) {
    switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT:
    case CF_UNICODETEXT:
        return "text/plain";
    case CF_DIB:
        return "application/x-qrt-dib";
    default: {
        char name[256];
        if (GetClipboardFormatName(format, name, sizeof name) > 0)
            return CString("application/x-qrt-format;name=") + name;
        return CString();
    }
    }
}

// The reverse of ClipboardMimeType. Plain text always comes back as CF_TEXT, whichever text format
// set it. Types without the registered-name prefix give 0.
UINT ClipboardFormatOfMime(const CString& mime) {
    if (mime == "text/plain")
        return CF_TEXT;
    if (mime == "application/x-qrt-dib")
        return CF_DIB;
    const CString prefix = "application/x-qrt-format;name=";
    if (mime.rfind(prefix, 0) == 0)
        return RegisterClipboardFormat(mime.substr(prefix.size()).c_str());
    return 0;
}

} // namespace qrt::ui

// Opening neither reads nor empties anything; the clipboard's contents change only through
// EmptyClipboard, SetClipboardData and the close that follows.
BOOL OpenClipboard(HWND owner) {
    if (g_open && g_openBy != owner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    qrt::ui::EnsureApplication();
    g_open = true;
    g_openBy = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!g_open) {
        SetLastError(1418); // ERROR_CLIPBOARD_NOT_OPEN
        return FALSE;
    }
    // Publishes only when something was set or emptied, so closing after only reading leaves the
    // system clipboard as it was. The cached format list is dropped because it describes the old
    // contents.
    if (g_pending) {
        QGuiApplication::clipboard()->setMimeData(g_pending);
        g_pending = nullptr;
        ForgetOffered();
    }
    // As on the original platform, a reader's blocks are valid only while the clipboard is open.
    FreeHandedOut();
    g_open = false;
    g_openBy = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!g_open) {
        SetLastError(1418);
        return FALSE;
    }
    // Replaces any pending data with an empty set, so formats set earlier in this session are
    // dropped. The system clipboard changes only when the clipboard is closed.
    delete g_pending;
    g_pending = new QMimeData;
    FreeHandedOut();
    g_owner = g_openBy;
    return TRUE;
}

// Fails without taking the block when the clipboard is closed, when data is null, or when the
// format has no MIME type.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    if (!g_open || !data) {
        SetLastError(g_open ? static_cast<DWORD>(ERROR_INVALID_PARAMETER) : 1418u);
        return nullptr;
    }
    CString mime = qrt::ui::ClipboardMimeType(format);
    if (mime.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // When EmptyClipboard was not called, every format now on the clipboard is copied into the
    // pending set first, so the new format is added beside them.
    if (!g_pending) {
        // Adding to what is there, without emptying first.
        g_pending = new QMimeData;
        if (const QMimeData* now = QGuiApplication::clipboard()->mimeData())
            for (const QString& type : now->formats())
                g_pending->setData(type, now->data(type));
    }
    QByteArray bytes = BytesOf(data);
    // Unicode text is stored as UTF-8 cut at the first zero character. 8-bit text is cut at its
    // first zero byte, or kept whole when it has none. Example: a 12-byte CF_UNICODETEXT block
    // holding "abc" and zeros becomes the 3 bytes "abc".
    if (format == CF_UNICODETEXT) {
        QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        bytes = text.section(QChar(0), 0, 0).toUtf8();
    } else if (format == CF_TEXT || format == CF_OEMTEXT) {
        bytes.truncate(
            static_cast<qsizetype>(std::strlen(bytes.constData()) < static_cast<std::size_t>(bytes.size())
                                       ? std::strlen(bytes.constData())
                                       : static_cast<std::size_t>(bytes.size())));
    }
    g_pending->setData(qrt::ui::ToQt(mime), bytes);
    // The clipboard owns the block now.
    GlobalFree(static_cast<HGLOBAL>(data));
    return data;
}

HANDLE GetClipboardData(UINT format) {
    if (!g_open) {
        SetLastError(1418);
        return nullptr;
    }
    const QMimeData* current = Current();
    CString mime = qrt::ui::ClipboardMimeType(format);
    if (!current || mime.empty() || !current->hasFormat(qrt::ui::ToQt(mime)))
        return nullptr;
    QByteArray bytes = current->data(qrt::ui::ToQt(mime));
    // Converts the stored UTF-8 back to UTF-16 and appends one zero byte. BlockOf adds another, so
    // the block ends with a full two-byte zero character.
    if (format == CF_UNICODETEXT) {
        QString text = QString::fromUtf8(bytes);
        QByteArray wide(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        wide.append('\0');
        return BlockOf(wide, true);
    }
    // Text formats get a closing zero; other formats come back byte for byte.
    return BlockOf(bytes, format == CF_TEXT || format == CF_OEMTEXT);
}

// Unlike GetClipboardData, this works whether or not the clipboard is open.
BOOL IsClipboardFormatAvailable(UINT format) {
    CString mime = qrt::ui::ClipboardMimeType(format);
    return !mime.empty() && Offers(qrt::ui::ToQt(mime));
}

// Rebuilds the ordered list on each call and returns the entry after `format`. Types with no
// clipboard format are skipped, and text shows up only as CF_TEXT. A format that is absent, or is
// last, gives 0.
UINT EnumClipboardFormats(UINT format) {
    const QStringList offered = g_pending ? g_pending->formats() : OfferedFormats();
    std::vector<UINT> formats;
    for (const QString& type : offered)
        if (UINT f = qrt::ui::ClipboardFormatOfMime(qrt::ui::FromQt(type)))
            formats.push_back(f);
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    for (std::size_t i = 0; i + 1 < formats.size(); ++i)
        if (formats[i] == format)
            return formats[i + 1];
    return 0;
}

// With n formats, the enumeration rebuilds the format list n+1 times.
int CountClipboardFormats() {
    int count = 0;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
        ++count;
    return count;
}

HWND GetClipboardOwner() {
    return g_owner;
}

HWND GetOpenClipboardWindow() {
    return g_open ? g_openBy : nullptr;
}
