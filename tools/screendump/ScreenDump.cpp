// qrtscreendump: feeds a byte stream (a file or standard input) to an emulation plug-in, bound by its
// terminal type as the terminal program binds it, in blocks of a chosen size through the emulator's
// output entry, and prints the screen it made: the text of every line (trailing blanks trimmed) and the
// cursor; on request a grid of attribute letters, the colours cells are drawn in, and the scroll-back. What
// the emulator sends back to the host can be kept in a file, and the final page painted by the engine's
// painter into a PNG file. Bad arguments, unknown types and unreadable files end with status 2. The windowing
// layer (and the painter) come into the process only for the picture, from the module qrtscreendumppng.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CReplyRecorder.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

namespace {

// Takes what the stream prints and keeps none of it. The printer hands its jobs here as it would to a
// thin client, so that no job is opened: a local one would bring in the windowing layer (slow, noisy on
// standard error, and with it the desktop's bell, which would ring).
class DiscardedPrinting final : public CComObjectImpl<DiscardedPrinting, IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return S_OK;
    }
};

constexpr const char* kUsage =
    "usage: qrtscreendump [--type NAME] [--size COLSxLINES] [--block N] [--attrs] [--colours]\n"
    "                     [--scrollback] [--replies FILE] [--png FILE] [FILE]\n"
    "Feeds FILE (or standard input) to the emulation registered for terminal type NAME (default vt100)\n"
    "and prints the screen: one line per row, then \"cursor: ROW,COL\" (0-based). --png also paints the\n"
    "final page in the session's font into a PNG file.\n";

constexpr int kMaxLines = 500;
// Lines kept above the screen with --scrollback.
constexpr int kScrollbackLines = 10000;

struct Options {
    std::string type = "vt100";
    int columns = 0; // 0: the emulation's own size
    int lines = 0;
    int block = 4096;
    bool attrs = false;
    bool colours = false;
    bool scrollback = false;
    std::string replies;
    std::string png;
    std::string input; // empty: standard input
};

int Fail(const std::string& message) {
    std::cerr << "qrtscreendump: " << message << "\n";
    return 2;
}

bool ParseNumber(const std::string& text, int low, int high, int* value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int v = std::stoi(text);
    if (v < low || v > high)
        return false;
    *value = v;
    return true;
}

// Returns an error message, or empty when the arguments are good.
std::string ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--type") {
            if (!value(options.type) || options.type.empty())
                return "--type needs a terminal type";
        } else if (arg == "--size") {
            if (!value(text))
                return "--size needs COLSxLINES";
            const std::size_t x = text.find('x');
            if (x == std::string::npos ||
                !ParseNumber(text.substr(0, x), 1, TE_MAX_COLUMNS, &options.columns) ||
                !ParseNumber(text.substr(x + 1), 1, kMaxLines, &options.lines))
                return "bad size \"" + text + "\" (COLSxLINES, 1 to " + std::to_string(TE_MAX_COLUMNS) +
                       " columns and 1 to " + std::to_string(kMaxLines) + " lines)";
        } else if (arg == "--block") {
            if (!value(text) || !ParseNumber(text, 1, 1 << 24, &options.block))
                return "bad block size \"" + text + "\" (a number of bytes from 1)";
        } else if (arg == "--attrs") {
            options.attrs = true;
        } else if (arg == "--colours") {
            options.colours = true;
        } else if (arg == "--scrollback") {
            options.scrollback = true;
        } else if (arg == "--replies") {
            if (!value(options.replies) || options.replies.empty())
                return "--replies needs a file name";
        } else if (arg == "--png") {
            if (!value(options.png) || options.png.empty())
                return "--png needs a file name";
        } else if (arg == "--help" || arg == "-h") {
            return "help";
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            return "unknown option " + arg;
        } else if (options.input.empty()) {
            options.input = arg == "-" ? std::string() : arg;
        } else {
            return "more than one input file";
        }
    }
    return std::string();
}

// The plug-in file of a terminal type, from the installation's registry as the terminal program reads
// it; the VT100 plug-in stands in for an unregistered "VT100" only.
std::string EmulatorLibrary(const std::string& type) {
    std::string key = type;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    CString library;
    GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\Emulators\\" + key).c_str(), "dll name", REG_SZ + REG_CSTRING,
                &library, 0, 1);
    if (library.empty() && key == "VT100")
        library = "qrtvt100.dll";
    return library;
}

// The terminal types the installation registers, as the Terminal page lists them.
std::string KnownTypes() {
    std::string known;
    HKEY key = nullptr;
    const CString root = GetRegistryRoot() + "Common\\Emulators";
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return known;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        known += (known.empty() ? "" : ", ") + std::string(name, size);
    }
    RegCloseKey(key);
    return known;
}

void AppendUtf8(std::string& out, WORD c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string LineText(const CLineInfo& line) {
    std::string text;
    for (int c = 0; c < line.GetCount(); ++c)
        AppendUtf8(text, line.GetChar(c) == 0 ? ' ' : line.GetChar(c));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// One letter per cell: '.' none, B bold, D dim, U underline, K blink, R reverse, I invisible, '+' two
// or more of them.
std::string LineAttributes(const CLineInfo& line) {
    struct Letter {
        DWORD bit;
        char letter;
    };
    static const Letter kLetters[] = {{TE_ATTR_BOLD, 'B'},       {TE_ATTR_DIM, 'D'},
                                      {TE_ATTR_UNDERLINED, 'U'}, {TE_ATTR_BLINKING, 'K'},
                                      {TE_ATTR_REVERSED, 'R'},   {TE_ATTR_INVISIBLE, 'I'}};
    std::string text;
    for (int c = 0; c < line.GetCount(); ++c) {
        const DWORD attr = line.GetAttr(c);
        char shown = '.';
        for (const Letter& l : kLetters) {
            if (attr & l.bit)
                shown = shown == '.' ? l.letter : '+';
        }
        text += shown;
    }
    text.erase(text.find_last_not_of('.') + 1);
    return text;
}

// A colour value as a person can read it: "pN" palette entry N, "sN" system colour N, "#RRGGBB", "-"
// none.
std::string ColourName(DWORD colour) {
    char text[16];
    if (colour == TE_COLOUR_NONE)
        return "-";
    if (colour >= TE_COLOUR_SYSTEM)
        std::snprintf(text, sizeof text, "s%u", static_cast<unsigned>(colour - TE_COLOUR_SYSTEM));
    else if (colour >= TE_COLOUR_PALETTE)
        std::snprintf(text, sizeof text, "p%u", static_cast<unsigned>(colour - TE_COLOUR_PALETTE));
    else
        std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>(colour & 0xFF),
                      static_cast<unsigned>((colour >> 8) & 0xFF),
                      static_cast<unsigned>((colour >> 16) & 0xFF));
    return text;
}

// The colours each cell is drawn in, a reversed cell's exchanged, as runs "FORE/BACK" or "FORE/BACK*N".
std::string LineColours(const CLineInfo& line) {
    std::string text;
    int c = 0;
    while (c < line.GetCount()) {
        auto drawn = [&line](int i) {
            const bool reversed = (line.GetAttr(i) & TE_ATTR_REVERSED) != 0;
            const DWORD fore = line.GetForeColour(i);
            const DWORD back = line.GetBackColour(i);
            return reversed ? std::make_pair(back, fore) : std::make_pair(fore, back);
        };
        const auto colours = drawn(c);
        int end = c + 1;
        while (end < line.GetCount() && drawn(end) == colours)
            ++end;
        text += (text.empty() ? "" : " ") + ColourName(colours.first) + "/" + ColourName(colours.second);
        if (end - c > 1)
            text += "*" + std::to_string(end - c);
        c = end;
    }
    return text;
}

using WritePngProc = int (*)(CTeData* data, const char* path);

} // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string error = ParseArguments(argc, argv, options);
    if (error == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (!error.empty()) {
        std::cerr << kUsage;
        return Fail(error);
    }
    // Before the session is made, so that its font is looked up among the installed ones as the terminal
    // program does. Text alone needs no fonts: the windowing layer then stays out.
    WritePngProc writePng = nullptr;
    if (!options.png.empty()) {
        HMODULE painter = LoadLibrary("qrtscreendumppng");
        writePng = painter != nullptr
                       ? reinterpret_cast<WritePngProc>(GetProcAddress(painter, "QrtScreenDumpWritePng"))
                       : nullptr;
        if (writePng == nullptr)
            return Fail("cannot load the painter (qrtscreendumppng)");
    }

    // Read block by block as the emulation takes it: memory stays bounded by the page and its scroll-back
    // whatever the input's size.
    std::FILE* in = options.input.empty() ? stdin : std::fopen(options.input.c_str(), "rb");
    if (in == nullptr)
        return Fail("cannot read " + options.input);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in == stdin ? nullptr : in, &std::fclose);

    const std::string library = EmulatorLibrary(options.type);
    if (library.empty()) {
        const std::string known = KnownTypes();
        return Fail("unknown terminal type \"" + options.type + "\"" +
                    (known.empty() ? std::string() : " (known types: " + known + ")"));
    }
    // Replies are written as they come, and only when asked for: memory stays flat however many there are.
    std::ofstream repliesFile;
    if (!options.replies.empty()) {
        repliesFile.open(options.replies, std::ios::binary | std::ios::trunc);
        if (!repliesFile)
            return Fail("cannot write " + options.replies);
    }
    CReplyRecorder replies(repliesFile.is_open() ? &repliesFile : nullptr);
    // A dump shows what the stream does to the screen and nothing more: its bell is silent, what it
    // prints goes nowhere (the printer's modes still act on the screen), and what the engine would ask a
    // person, such as the host's request to open a program, is answered no, so nothing runs.
    SetDesktopBell([] { return true; });
    SetMessageBoxHandler([](HWND, const CString&, const CString&, UINT type) {
        switch (type & MB_TYPEMASK) {
        case MB_OK:
            return static_cast<int>(IDOK);
        case MB_YESNO:
            return static_cast<int>(IDNO);
        case MB_ABORTRETRYIGNORE:
            return static_cast<int>(IDABORT);
        default:
            return static_cast<int>(IDCANCEL);
        }
    });
    auto* discarded = new DiscardedPrinting;
    discarded->AddRef();
    IThinClientSession printing(discarded); // takes the reference; outlives the session below
    CTeData data;
    data.m_Printer.SetVendrelPrinting(&printing);
    data.SetComms(&replies);
    if (!data.OnNewTerminal(library.c_str()) || data.GetEmulator() == nullptr)
        return Fail("cannot load the emulation of \"" + options.type + "\" (" + library + ")");
    // The lines the emulation keeps for its status and labels come on top of one at least for the host.
    const int reserved = data.m_nTopReservedLines + data.m_nBottomReservedLines;
    if (options.columns > 0 && options.lines <= reserved)
        return Fail("bad size \"" + std::to_string(options.columns) + "x" + std::to_string(options.lines) +
                    "\": the terminal type \"" + options.type + "\" keeps " + std::to_string(reserved) +
                    (reserved == 1 ? " line" : " lines") + " for its status and labels, so its page has " +
                    std::to_string(reserved + 1) + " lines at least");
    if (options.columns > 0)
        data.SetDimensions(options.columns, options.lines);
    if (options.scrollback)
        data.SetScrollbackSize(kScrollbackLines);
    // Replies reach the recorder only while the session counts as connected.
    data.m_dwConnection = 1;

    CGenTerminal* emulator = data.GetEmulator();
    std::vector<BYTE> block(static_cast<std::size_t>(options.block));
    for (;;) {
        // A whole block when the input has it, even from a pipe that delivers less per read.
        const std::size_t length = std::fread(block.data(), 1, block.size(), in);
        if (length > 0)
            emulator->CheckOutput(&data, block.data(), static_cast<int>(length));
        if (length < block.size())
            break;
    }
    if (std::ferror(in))
        return Fail("cannot read " + (options.input.empty() ? std::string("standard input") : options.input));
    data.m_dwConnection = 0;
    data.SetComms(nullptr);

    if (writePng != nullptr && writePng(&data, options.png.c_str()) == 0)
        return Fail("cannot write " + options.png);

    CGenTePage* page = data.GetCurrentPage();
    std::ostringstream out;
    if (options.scrollback) {
        out << "scrollback:\n";
        for (int i = 0; i < page->m_nScrollbackLines; ++i)
            out << LineText(*page->GetStoreLine(i)) << "\n";
        out << "screen:\n";
    }
    for (int r = 0; r < page->m_nRows; ++r)
        out << LineText(*page->GetCurrentLineInfo(r)) << "\n";
    if (options.attrs) {
        out << "attributes:\n";
        for (int r = 0; r < page->m_nRows; ++r)
            out << LineAttributes(*page->GetCurrentLineInfo(r)) << "\n";
    }
    if (options.colours) {
        out << "colours:\n";
        for (int r = 0; r < page->m_nRows; ++r)
            out << LineColours(*page->GetCurrentLineInfo(r)) << "\n";
    }
    out << "cursor: " << page->m_nCursorRow << "," << page->m_nCursorCol << "\n";
    std::cout << out.str();

    if (repliesFile.is_open()) {
        repliesFile.close();
        if (!repliesFile)
            return Fail("cannot write " + options.replies);
    }
    return std::cout.good() ? 0 : 1;
}
