// The host's private configuration packets and the replies to them: reply framing, appearances and the
// attribute mapping, the screen font, line drawing, mouse programming and messaging, thin-client printing
// and the address request. Every packet text is read within its length; a malformed item ends the
// packet and leaves what was applied before it.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/HostNames.h"
#include "platform/Sockets.h"
#include "platform/WindowingCalls.h"
#include "platform/ui/CDC.h"
#include "utils/TextColours.h"

namespace {

// Restored when an 'S' configure packet carries nothing after its letter; every reply is framed as
// prefix, type letter, text, terminator.
constexpr const char* kDefaultReplyPrefix = "\033[0~z";
// Restored when an 'E' configure packet carries nothing after its letter.
constexpr const char* kDefaultReplyTerminator = "\033\\";
// Numbers in packets are read up to this value; longer digit strings stay at it.
constexpr long kMaxPacketNumber = 99999;
// The largest font size and width (points) a host may ask for.
constexpr long kMaxFontPoints = 1000;
// The desktop's double-click time (ms) where no windowing layer can answer.
constexpr long kDefaultDoubleClickTime = 500;

// A reader over a packet text that never goes past its end.
class TextReader {
public:
    // Only a view is held, so the text passed in must outlive the reader; every caller here reads
    // a local or an argument.
    explicit TextReader(std::string_view text) : m_text(text) {}
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }
    // At the end Peek answers '\0', so the AtEnd test keeps Take('\0') from stepping past the
    // text.
    bool Take(char c) {
        if (Peek() != c || AtEnd())
            return false;
        ++m_pos;
        return true;
    }
    bool TakeWord(std::string_view word) {
        // substr stops at the text's end, so a word longer than what remains compares unequal and
        // nothing is consumed.
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }
    // A decimal number (0 when no digit follows).
    long Number() {
        long value = 0;
        while (!AtEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            // Every digit is consumed even past the cap: "123456" reaches 12345, then min(123456,
            // 99999) gives 99999, and each further digit leaves it there.
            value = std::min(value * 10 + (m_text[m_pos] - '0'), kMaxPacketNumber);
            ++m_pos;
        }
        return value;
    }
    bool HasDigit() const { return !AtEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9'; }
    // Six hex digits RRGGBB as a colour.
    bool Colour(COLORREF* colour) {
        // m_pos never passes the size, so the subtraction cannot wrap; with fewer than six
        // characters left the reader does not move.
        if (m_text.size() - m_pos < 6)
            return false;
        unsigned value = 0;
        for (int i = 0; i < 6; ++i) {
            const char c = m_text[m_pos + static_cast<std::size_t>(i)];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // A non-hex character fails before m_pos moves, so the caller sees the reader where it
            // was.
            if (digit < 0)
                return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        // Consumed only once all six are hex digits: "FF8000" builds 0xFF8000, giving red 255,
        // green 128 and blue 0.
        m_pos += 6;
        *colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
        return true;
    }
    // A text in double quotes.
    bool Quoted(CString* text) {
        if (Peek() != '"')
            return false;
        // There are no escapes: the first quote after the opening one closes the text, so a quoted
        // text cannot hold a double quote.
        const std::size_t close = m_text.find('"', m_pos + 1);
        // An unclosed quote fails and leaves the reader at the opening quote.
        if (close == std::string_view::npos)
            return false;
        *text = CString(m_text.substr(m_pos + 1, close - m_pos - 1));
        m_pos = close + 1;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Colour modes of the packet: 0 the terminal's default, 1 the system's 3-D colour, 2 its window colour.
bool ColourMode(long value, int* mode) {
    // Packet value 2 is stored as style 3, so style 2, which an explicit FG= or BG= colour sets,
    // cannot be chosen by number.
    static constexpr int kModes[] = {0, 1, 3};
    if (value < 0 || value > 2)
        return false;
    *mode = kModes[value];
    return true;
}

} // namespace

int CTeData::SendServerInformationPacket(char type, const CString& text) {
    // With no connection nothing is written and 0 is answered; otherwise the answer is
    // WriteConnection's.
    if (m_dwConnection == 0)
        return 0;
    // For type 'w' and text "D500" this writes the prefix, then "wD500", then the terminator.
    const CString reply = m_strReplyPrefix + type + text + m_strReplyTerminator;
    return WriteConnection(reply.c_str());
}

// 'S' replaces the reply prefix and 'E' the terminator with the rest of the text, or with the
// default when the letter stands alone; any other first letter is ignored.
void CTeData::ProcessConfigureSequence(const CString& text) {
    if (text.empty())
        return;
    if (text[0] == 'S')
        m_strReplyPrefix = text.size() == 1 ? CString(kDefaultReplyPrefix) : text.substr(1);
    else if (text[0] == 'E')
        m_strReplyTerminator = text.size() == 1 ? CString(kDefaultReplyTerminator) : text.substr(1);
}

void CTeData::ProcessAttributeMappingPacket(const CString& text) {
    if (text.size() < 2)
        return;
    const char first = text[0];
    const bool all = first == '+';
    // ';' belongs to this set, so ";FG=FF0000" selects by attributes with an empty selector: key
    // 0, the map for no attributes.
    const bool attributes = std::strchr(";BDIKRU", first) != nullptr;
    const bool colour = first == '<' || first == '>';
    if (!all && !attributes && !colour)
        return;
    const std::size_t semicolon = text.find(';');
    // Without a ';' no appearance follows, and the packet is dropped.
    if (semicolon == CString::npos)
        return;
    const CString appearance = text.substr(semicolon + 1);
    // '+' gives every map the same appearance, then updates the view once.
    if (all) {
        for (CAttributeMap& map : m_AttributeMaps)
            ProcessAppearancePacket(appearance, &map);
        UpdateView();
        return;
    }
    DWORD key = 0;
    if (attributes) {
        // Letters before the ';' are ORed together and unknown ones are skipped: "RB;..." makes
        // the key TE_ATTR_REVERSED | TE_ATTR_BOLD.
        for (std::size_t i = 0; i < semicolon; ++i) {
            switch (text[i]) {
            case 'R':
                key |= TE_ATTR_REVERSED;
                break;
            case 'K':
                key |= TE_ATTR_BLINKING;
                break;
            case 'U':
                key |= TE_ATTR_UNDERLINED;
                break;
            case 'I':
                key |= TE_ATTR_INVISIBLE;
                break;
            case 'B':
                key |= TE_ATTR_BOLD;
                break;
            case 'D':
                key |= TE_ATTR_DIM;
                break;
            default:
                break;
            }
        }
    } else {
        // A decimal number of any length (leading zeros included); only 0 to 15 name a host colour.
        const CString digits = text.substr(1, semicolon - 1);
        // For ">3;..." digits is "3"; an empty or non-decimal index drops the packet.
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        TextReader reader(digits);
        // Number caps at 99999, so an overlong index still reads above 15 and is rejected; "007"
        // reads 7.
        const long index = reader.Number();
        if (index > 15)
            return;
        // The host colour is turned into a palette index, then '>' adds 0x4000 and '<' adds 0x8000
        // to make the key.
        key = ColourIndex2Palette(static_cast<int>(index)) | (first == '>' ? 0x4000u : 0x8000u);
    }
    // Only the first map whose key equals this one is changed; when none matches nothing changes,
    // but the view is still updated.
    for (CAttributeMap& map : m_AttributeMaps) {
        if (static_cast<DWORD>(map.AttributeKey) == key) {
            ProcessAppearancePacket(appearance, &map);
            break;
        }
    }
    UpdateView();
}

void CTeData::ProcessAppearancePacket(const CString& text, CAttributeMap* map) {
    // The text is a list of ';'-separated items with an optional "=m" head, where m picks the
    // starting state; without a head the map is re-initialised.
    if (map == nullptr)
        return;
    TextReader reader(text);
    char mode = '0';
    // A lone "=" returns before any reset.
    if (reader.Take('=')) {
        if (reader.AtEnd())
            return;
        mode = reader.Peek();
        reader.Take(mode);
        // The mode letter must end the text or be followed by ';': "=12" leaves the map untouched.
        if (!reader.AtEnd() && !reader.Take(';'))
            return;
    }
    switch (mode) {
    case '0':
        map->ReInitialise();
        break;
    case '1':
        map->SetToDefault();
        break;
    case '2':
    case '3':
    case '4':
    case '5':
        // Modes '2' to '5' pass 0 to 3; any other mode letter leaves the map as it is, and the
        // items still apply.
        map->SetDefaultToDefault(mode - '2');
        break;
    default:
        break;
    }

    // Values outside 0 to 2 are consumed but ignored.
    auto setting = [](long value, int* field) {
        if (value >= 0 && value <= 2)
            *field = static_cast<int>(value);
    };
    // Packet style k is stored as kTextStyles[k]: TS1 stores 6, TS6 stores 1.
    static constexpr int kTextStyles[] = {0, 6, 2, 3, 4, 5, 1};
    // BS1 stores 5 and BS3 stores 1.
    static constexpr int kBorderStyles[] = {0, 5, 6, 1, 2, 3, 4, 7};
    // Items apply one by one; an unknown item or a missing ';' ends the packet and keeps what came
    // before: "FG=00FF00;XX;U1" sets the colour but never reaches U1.
    while (!reader.AtEnd()) {
        COLORREF colour = 0;
        // Longer words are tried first: were "FG" tried before "FG=", it would read mode 0 and
        // then stop at the '='. For the same reason "BG" and "BS" come before "B".
        if (reader.TakeWord("FG=")) {
            if (!reader.Colour(&colour))
                return;
            map->ForegroundStyle = 2;
            map->ForegroundColour = colour;
        } else if (reader.TakeWord("BG=")) {
            if (!reader.Colour(&colour))
                return;
            map->BackgroundStyle = 2;
            map->BackgroundColour = colour;
        } else if (reader.TakeWord("FG")) {
            int mode = 0;
            // "FG" with no digits reads 0 and returns the foreground to the terminal's default.
            if (ColourMode(reader.Number(), &mode))
                map->ForegroundStyle = mode;
        } else if (reader.TakeWord("BG")) {
            int mode = 0;
            if (ColourMode(reader.Number(), &mode))
                map->BackgroundStyle = mode;
        } else if (reader.TakeWord("TS")) {
            const long value = reader.Number();
            if (value >= 0 && value <= 6)
                map->TextStyle = kTextStyles[value];
        } else if (reader.TakeWord("BS")) {
            const long value = reader.Number();
            if (value >= 0 && value <= 7)
                map->BorderStyle = kBorderStyles[value];
        } else if (reader.TakeWord("IM")) {
            // The whole item is read before any of it applies.
            const long value = reader.Number();
            CString file;
            int textOff = map->ImagePlacement;
            int placement = map->ImageStyle;
            // Only mode 1 carries a quoted file and options; any other number sets ImageMode
            // alone.
            if (value == 1) {
                if (!reader.Quoted(&file))
                    return;
                // The options ",P<d>" and ",S<d>" may repeat, and the last one wins; P accepts 0
                // or 1, S accepts 0 to 2, and anything else drops the whole item.
                while (reader.Take(',')) {
                    const char option = reader.Peek();
                    if (option != 'P' && option != 'S')
                        return;
                    reader.Take(option);
                    if (!reader.HasDigit())
                        return;
                    // Exactly one digit is read: in ",P10" the '0' is left, so the item applies
                    // but the separator test after it ends the packet.
                    const long digit = reader.Peek() - '0';
                    reader.Take(reader.Peek());
                    if (option == 'P' && digit <= 1)
                        textOff = static_cast<int>(digit);
                    else if (option == 'S' && digit <= 2)
                        placement = static_cast<int>(digit);
                    else
                        return;
                }
            }
            // ImageMode takes the number as read; the file, placement and style change only for
            // mode 1.
            map->ImageMode = static_cast<int>(value);
            if (value == 1) {
                map->SetImageFilename(file.c_str());
                map->ImagePlacement = textOff;
                map->ImageStyle = placement;
            }
        } else if (reader.TakeWord("B")) {
            setting(reader.Number(), &map->Brighter);
        } else if (reader.TakeWord("D")) {
            setting(reader.Number(), &map->Dimmer);
        } else if (reader.TakeWord("I")) {
            setting(reader.Number(), &map->Invisible);
        } else if (reader.TakeWord("K")) {
            setting(reader.Number(), &map->Blink);
        } else if (reader.TakeWord("R")) {
            setting(reader.Number(), &map->Reverse);
        } else if (reader.TakeWord("U")) {
            setting(reader.Number(), &map->Underline);
        } else if (reader.TakeWord("+CFP")) {
            // Any non-zero number turns the flag on; a missing number reads 0 and turns it off.
            map->ForegroundPermanent = reader.Number() != 0;
        } else if (reader.TakeWord("+CBP")) {
            map->BackgroundPermanent = reader.Number() != 0;
        } else if (reader.TakeWord("+BHS")) {
            map->MergeHorizontalSame = reader.Number() != 0;
        } else if (reader.TakeWord("+BHD")) {
            map->MergeHorizontalDifferent = reader.Number() != 0;
        } else if (reader.TakeWord("+BVS")) {
            map->MergeVerticalSame = reader.Number() != 0;
        } else if (reader.TakeWord("+BVD")) {
            map->MergeVerticalDifferent = reader.Number() != 0;
        } else if (reader.TakeWord("+BCO")) {
            map->BorderBehindText = reader.Number() != 0;
        } else {
            // An unknown item ends the packet.
            return;
        }
        if (!reader.AtEnd() && !reader.Take(';'))
            return;
    }
}

int CTeData::ProcessVendrelLP(const CString& text) {
    // The text is "command[;orientation]".
    TextReader reader(text);
    const long command = reader.Number();
    const bool hasOrientation = reader.Take(';');
    const long orientation = hasOrientation ? reader.Number() : 0;
    // A non-zero command disables the timeout override before a pass-through job starts; 0 stops
    // the job and re-enables it.
    if (command != 0) {
        m_Printer.OverrideTimeoutDisabled(1);
    } else {
        m_Printer.StopPrintJob();
        m_Printer.OverrideTimeoutDisabled(0);
    }
    // The orientation is set only when given and valid, and before the job starts, so the new job
    // uses it.
    if (hasOrientation && (orientation == TE_ORIENTATION_PORTRAIT || orientation == TE_ORIENTATION_LANDSCAPE))
        m_Printer.SetPaperOrientation(static_cast<int>(orientation));
    if (command != 0)
        m_Printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    // Malformed text still answers done.
    return TE_ESC_DONE;
}

void CTeData::ProcessAppearanceFontPacket(const CString& text) {
    // `"";""` is the shortest text with two quoted parts, five characters long.
    if (text.size() <= 4 || text[0] != '"')
        return;
    TextReader reader(text);
    CString face;
    CString style;
    if (!reader.Quoted(&face) || !reader.Take(';') || !reader.Quoted(&style))
        return;
    // A size of 0 keeps the height PrepareFontInfo left; the width is written even when absent, as
    // 0.
    long size = 0;
    long width = 0;
    if (reader.Take(';')) {
        size = std::min(reader.Number(), kMaxFontPoints);
        if (reader.Take(';'))
            width = std::min(reader.Number(), kMaxFontPoints);
    }
    m_TerminalFont.SetFaceName(face);
    m_TerminalFont.SetFullName(face);
    m_TerminalFont.SetStyle(style);
    PrepareFontInfo();
    LONG height = 0;
    // The first LONG of the font bytes holds the height and the next holds the width; memcpy reads
    // them without any alignment need.
    std::memcpy(&height, m_TerminalFont.bytes.data(), sizeof height);
    if (size != 0) {
        // 96 dpi is used when there is no windowing layer, no DC, or the display IC fails.
        unsigned dpi = 96;
        const WindowingCalls* windowing = Windowing();
        if (CDC* screen = windowing != nullptr ? windowing->NewDC() : nullptr) {
            if (windowing->CreateIC(screen, "DISPLAY", nullptr, nullptr, nullptr))
                dpi = static_cast<unsigned>(windowing->GetDeviceCaps(screen, LOGPIXELSY));
            // The DC is freed whether or not CreateIC succeeded.
            windowing->FreeDC(screen);
        }
        // Points become pixels: 12 points at 96 dpi give 96 × 12 / 72 = 16, and at 120 dpi give
        // 20. The cap of 1000 points keeps the product small.
        height = static_cast<LONG>(dpi * static_cast<unsigned>(size) / 72u);
    }
    const auto fontWidth = static_cast<LONG>(width);
    std::memcpy(m_TerminalFont.bytes.data(), &height, sizeof height);
    std::memcpy(m_TerminalFont.bytes.data() + sizeof height, &fontWidth, sizeof fontWidth);
    // The hint follows the byte writes, so listeners see the new size.
    SendHint(TE_HINT_FONT_CHANGED);
}

void CTeData::ProcessIPAddressRequest(CTeData* data, const CString& text) {
    // Otherwise a reply of type 'i' is always sent, empty when the request is refused or fails.
    if (data == nullptr || text.empty())
        return;
    CString reply;
    WSADATA winsock;
    if (WSAStartup(MAKEWORD(1, 1), &winsock) == 0) {
        // The PC's addresses are the user's to give: only a session that allows it answers with them.
        if (text.find('0') != CString::npos) {
            char name[256] = {};
            // The first address the name lookup yields is sent.
            if (data->m_bHostMayAskAddress && gethostname(name, static_cast<int>(sizeof name)) == 0)
                if (HostNameEntry entry; LookUpHostName(name, &entry) && !entry.addresses.empty())
                    reply = entry.addresses.front();
        } else if (text.find('1') != CString::npos) {
            // The client the user works from: a thin client's; this platform has no remote desktop
            // sessions whose client could be asked.
            if (data->m_bHostMayAskAddress && data->m_pThinClient != nullptr) {
                BSTR address = nullptr;
                // The call's result is not checked; address may stay null, and SysFreeString
                // accepts null.
                data->m_pThinClient->GetIPAddress(&address);
                reply = BstrToText(address);
                SysFreeString(address);
            }
        }
        // Cleanup runs only after a successful WSAStartup, pairing the two.
        WSACleanup();
    }
    data->SendServerInformationPacket('i', reply);
}

void CTeData::ProcessAppearanceAlternativeLineDrawPacket(const CString& text) {
    if (text.empty())
        return;
    TextReader reader(text);
    // "3;1" turns alternatives on with style 2 and size 1; 0 turns them off; numbers above 4 turn
    // them on and keep the style.
    const long style = reader.Number();
    m_bLineDrawingAlternatives = 1;
    // An empty text was already dropped, so a text without digits reads 0 here and turns
    // alternatives off.
    if (style == 0)
        m_bLineDrawingAlternatives = 0;
    else if (style >= 1 && style <= 4)
        m_nLineDrawingStyle = static_cast<int>(style - 1);
    if (reader.Take(';')) {
        const long size = reader.Number();
        if (size >= 0 && size <= 2)
            m_nLineDrawingSize = static_cast<int>(size);
    }
    UpdateView();
}

// The first selector letter picks the mapping: L, M and R pick 1, 4 and 7, while l, m and r pick
// 2, 5 and 8 and need a second letter from "lrud" for slot 0 to 3.
void CTeData::ProgramMouse(const CString& selector, const BYTE* data, unsigned length) {
    if (selector.empty())
        return;
    int mapping = -1;
    bool drag = false;
    switch (selector[0]) {
    case 'L':
        mapping = 1;
        break;
    case 'M':
        mapping = 4;
        break;
    case 'R':
        mapping = 7;
        break;
    case 'l':
        mapping = 2;
        drag = true;
        break;
    case 'm':
        mapping = 5;
        drag = true;
        break;
    case 'r':
        mapping = 8;
        drag = true;
        break;
    default:
        return;
    }
    int slot = 0;
    if (drag) {
        if (selector.size() < 2)
            return;
        const char* slots = "lrud";
        const char* found = std::strchr(slots, selector[1]);
        // strchr also finds the string's terminator, so '\0' is excluded by the second test.
        if (found == nullptr || selector[1] == '\0')
            return;
        slot = static_cast<int>(found - slots);
    }
    CMouseMappingInfo& info = m_MouseMappings[static_cast<std::size_t>(mapping)];
    CString& host = info.m_strHost[static_cast<std::size_t>(slot)];
    if (data != nullptr && length > 0) {
        const auto* bytes = reinterpret_cast<const char*>(data);
        // The text stops at the first NUL within length.
        host.assign(bytes, strnlen(bytes, length));
        info.m_bHostProgrammed = 1;
        return;
    }
    // Empty data clears the slot. A non-drag mapping then drops its flag; a drag mapping keeps it
    // only while another slot still holds text, so clearing "lu" while "ll" is set keeps 1.
    host.clear();
    if (info.m_bHostProgrammed) {
        const bool anyLeft = drag && std::any_of(info.m_strHost.begin(), info.m_strHost.end(),
                                                 [](const CString& s) { return !s.empty(); });
        info.m_bHostProgrammed = anyLeft ? 1 : 0;
    }
}

void CTeData::ProcessMouseMessagingPacket(const CString& text) {
    // These three are reset on every packet, so each packet states the whole setting.
    m_nMouseMessaging[MouseButtons] = 0;
    m_nMouseMessaging[MouseReportButtons] = 0;
    m_nMouseMessaging[MouseReportMotion] = 0;
    // A thin client receives the raw text before it is parsed here.
    if (m_pThinClient != nullptr)
        m_pThinClient->SendMouseMessagingPacket(text.c_str());
    bool quiet = false;
    if (!text.empty()) {
        auto has = [&text](char c) { return text.find(c) != CString::npos; };
        // Buttons form a mask: "LR" gives 1 + 4 = 5.
        m_nMouseMessaging[MouseButtons] = (has('L') ? 1 : 0) + (has('M') ? 2 : 0) + (has('R') ? 4 : 0);
        m_nMouseMessaging[MouseReportKeys] = has('K') ? 1 : 0;
        // '+' reports motion and buttons; 'D' reports buttons only.
        if (has('+')) {
            m_nMouseMessaging[MouseReportMotion] = 1;
            m_nMouseMessaging[MouseReportButtons] = 1;
        }
        if (has('D'))
            m_nMouseMessaging[MouseReportButtons] = 1;
        quiet = has('Q');
    }
    // The first digit from 0 to 5 anywhere in the text picks the pointer: "L3" gives 3, and digits
    // 6 to 9 are passed over.
    const auto digit = std::find_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '5'; });
    m_nMouseMessaging[MousePointer] = digit != text.end() ? *digit - '0' : 0;
    // Unless 'Q' is given, enabling any button answers with a 'w' reply of "D" and the
    // double-click time: a thin client's 400 ms gives "D400".
    if (m_nMouseMessaging[MouseButtons] != 0 && !quiet) {
        // A thin client's time is preferred, then the windowing layer's, then 500 ms.
        const WindowingCalls* windowing = m_pThinClient != nullptr ? nullptr : Windowing();
        const long time = m_pThinClient != nullptr ? m_pThinClient->GetDoubleClickTime()
                          : windowing != nullptr   ? static_cast<long>(windowing->GetDoubleClickTime())
                                                   : kDefaultDoubleClickTime;
        SendServerInformationPacket('w', "D" + std::to_string(time));
    }
    // The local hint is sent only without a thin client, which was handed the packet above.
    if (m_pThinClient == nullptr)
        SendHint(TE_HINT_MOUSE_MESSAGING);
}
