// Host name judgement (HostNames.h).
#include "utils/HostNames.h"

#include <arpa/inet.h>
#include <strings.h>

#include <optional>
#include <string>

#include "platform/HostNames.h"

namespace {

// How much of a refused name the message repeats.
constexpr size_t kShownLength = 64;

CString Quoted(const CString& host) {
    if (host.size() <= kShownLength)
        return "\"" + host + "\"";
    // Cut between characters, never inside one.
    size_t length = kShownLength;
    while (length > 0 && (static_cast<unsigned char>(host[length]) & 0xC0) == 0x80)
        --length;
    return "\"" + host.substr(0, length) + "...\"";
}

// The name with each control character written as ^ and its letter (^A, ^?), as a message can show it.
CString ShownControls(const CString& host) {
    CString shown;
    for (const unsigned char c : host) {
        if (c < 0x20 || c == 0x7F)
            shown += CString("^") + static_cast<char>(c == 0x7F ? '?' : c + '@');
        else
            shown += static_cast<char>(c);
    }
    return shown;
}

// The end of a reason that names a character: the message then says which characters a name may hold.
constexpr const char kNoHostNameHasIt[] = ", which no host name has";

CString Refusal(const CString& text, const CString& why) {
    CString message = "The host name " + Quoted(text) + " " + why + ". It was not used.";
    if (why.ends_with(kNoHostNameHasIt))
        message += CString(" ") + kHostNameCharacters;
    return message;
}

bool HasControl(const CString& text) {
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Letters, digits, "-", "_" and "." in ASCII, as the name system writes every name: a name of another
// script travels in its ASCII form ("xn--..."), which is what a user types for it.
bool IsNameCharacter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The whole character that begins at the byte, as a message can show it: a UTF-8 sequence, or the byte
// in hex where none begins there.
CString CharacterAt(const CString& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead >= 0xC2 && lead < 0xE0   ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 1;
    bool whole = lead < 0x80 || (length > 1 && at + length <= text.size());
    for (size_t i = 1; whole && i < length; ++i)
        whole = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
    if (whole)
        return text.substr(at, length);
    static const char kDigits[] = "0123456789ABCDEF";
    return CString("\\x") + kDigits[lead >> 4] + kDigits[lead & 0xF];
}

// Whether a whole character beyond ASCII is one that names of other scripts are made of (a letter, a
// digit, a mark), which have an ASCII form, rather than a symbol, which no name has. A byte that begins no
// character (shown in hex) is none. Where the conversion is not known every character counts.
bool IsScriptCharacter(const CString& character) {
    if (static_cast<unsigned char>(character.front()) < 0x80)
        return false;
    // After a letter, as it stands in a name: a combining mark has no form on its own.
    const std::optional<CString> ascii = AsciiHostNameForm("a" + character);
    return !ascii || !ascii->empty();
}

// An IPv6 address as the name service reads it, with an optional zone ("%eth0").
bool IsIPv6Address(const CString& text) {
    const size_t percent = text.find('%');
    if (percent != CString::npos) {
        const CString zone = text.substr(percent + 1);
        if (zone.empty())
            return false;
        for (const unsigned char c : zone)
            if (!IsNameCharacter(c))
                return false;
    }
    in6_addr address{};
    return ::inet_pton(AF_INET6, text.substr(0, percent).c_str(), &address) == 1;
}

// Why a name (no brackets, no port, no colon) is no host name: "" when it is one.
CString NameFault(const CString& name) {
    if (name.empty())
        return "is empty";
    CString scriptCharacter; // the first character of another script
    for (size_t at = 0; at < name.size();) {
        if (IsNameCharacter(static_cast<unsigned char>(name[at]))) {
            ++at;
            continue;
        }
        const CString character = CharacterAt(name, at);
        at += character.front() == '\\' ? 1 : character.size();
        if (!IsScriptCharacter(character))
            return "holds \"" + character + "\"" + kNoHostNameHasIt;
        if (scriptCharacter.empty())
            scriptCharacter = character;
    }
    // A name of another script is a host name all the same: only its form is not the one a connection
    // looks up, and the user is told that form where it is known.
    if (!scriptCharacter.empty()) {
        const CString fault = "holds \"" + scriptCharacter +
                              "\", beyond ASCII: a name of another script is typed in its ASCII form";
        const std::optional<CString> ascii = AsciiHostNameForm(name);
        if (ascii && !ascii->empty() && NameFault(*ascii).empty())
            return fault + ", here \"" + *ascii + "\"";
        return fault + ", which begins with \"xn--\"";
    }
    // A program handed the name (a Secure Shell client) would take it for one of its options.
    if (name.front() == '-')
        return "begins with \"-\", as no host name does";
    const CString trimmed = name.back() == '.' ? name.substr(0, name.size() - 1) : name;
    if (trimmed.empty())
        return "names no host";
    if (trimmed.size() > kMaxHostNameLength)
        return "has " + std::to_string(trimmed.size()) + " characters; a host name has at most " +
               std::to_string(kMaxHostNameLength);
    for (size_t start = 0; start <= trimmed.size();) {
        size_t end = trimmed.find('.', start);
        if (end == CString::npos)
            end = trimmed.size();
        if (end == start)
            return "has an empty part between its dots";
        if (end - start > kMaxHostLabelLength)
            return "has a part of " + std::to_string(end - start) +
                   " characters between dots; a part has at most " + std::to_string(kMaxHostLabelLength);
        start = end + 1;
    }
    return {};
}

// The port after a host's colon: digits only, 1 to 65535.
bool ReadPort(const CString& digits, WORD& port) {
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != CString::npos)
        return false;
    const unsigned long value = std::stoul(digits);
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<WORD>(value);
    return true;
}

// The parts of a host as written: the address in brackets, or the text up to a single colon, and what
// follows the host (":PORT" or anything else); a bare IPv6 address has no port.
struct Written {
    CString host;
    CString after;
    bool bracketed = false;
};

// Splits the text, or says why it cannot be a host in any form ("" when it can).
CString Split(const CString& text, Written& written) {
    if (HasControl(text))
        return "holds a control character, which no host name has";
    if (text.find("://") != CString::npos)
        return "is a URL; a host name is the name alone";
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == CString::npos)
            return "opens a \"[\" that no \"]\" closes";
        written.host = text.substr(1, close - 1);
        written.after = text.substr(close + 1);
        written.bracketed = true;
        if (!IsIPv6Address(written.host))
            return "holds no IPv6 address in its brackets";
        if (!written.after.empty() && written.after.front() != ':')
            return "goes on after its brackets with " + Quoted(written.after.substr(0, kShownLength));
        return {};
    }
    const size_t colon = text.find(':');
    if (colon != CString::npos && text.find(':', colon + 1) != CString::npos) {
        if (!IsIPv6Address(text))
            return "is neither a host name nor an IPv6 address";
        written.host = text;
        return {};
    }
    written.host = text.substr(0, colon);
    written.after = colon == CString::npos ? CString() : text.substr(colon);
    return NameFault(written.host);
}

} // namespace

CString HostNameRefusal(const CString& host) {
    return HostNameRefusalFor(host, kSessionPortAdvice);
}

CString HostNameRefusalFor(const CString& host, const char* portAdvice) {
    if (HasControl(host))
        return "The host name " + Quoted(ShownControls(host)) +
               " holds a control character, which no host name has. It was not used. " + kHostNameCharacters;
    if (host.empty())
        return {};
    Written written;
    const CString fault = Split(host, written);
    // No connection reads a port in its host name, so the name would only fail to be found at every
    // connect: the port belongs in the connection's own settings.
    if (!written.after.empty() && written.after.front() == ':')
        return "The host name " + Quoted(host) + " ends in a port (\"" +
               written.after.substr(0, kShownLength) + "\"); a host name holds none: " + portAdvice +
               ". It was not used.";
    if (!fault.empty())
        return Refusal(host, fault);
    if (written.bracketed)
        return Refusal(host, "is an IPv6 address in brackets; a host name holds the address without them (" +
                                 Quoted(written.host) + ")");
    return {};
}

bool IsHostNameLookedUp(const CString& protocol) {
    for (const char* label : {"nvt2", "modem", "RS232"})
        if (strcasecmp(protocol.c_str(), label) == 0)
            return false;
    return true;
}

CString HostNameRefusal(const CString& host, const CString& protocol) {
    if (IsHostNameLookedUp(protocol))
        return HostNameRefusal(host);
    // A label is the user's own, but one with a control character would reach every box that lists the
    // recent hosts and every title that shows it.
    return HasControl(host) ? HostNameRefusal(host) : CString();
}

CString HostAndPortRefusal(const CString& text, CString& host, WORD& port) {
    if (HasControl(text))
        return HostNameRefusal(text);
    if (text.empty())
        return "No host name is given. It was not used.";
    Written written;
    if (const CString fault = Split(text, written); !fault.empty())
        return Refusal(text, fault);
    WORD read = 0;
    if (!written.after.empty() && !ReadPort(written.after.substr(1), read))
        return Refusal(text, "has no port after its colon (\"" + written.after.substr(0, kShownLength) +
                                 "\"); a port is a number from 1 to 65535");
    host = written.host;
    port = read;
    return {};
}
