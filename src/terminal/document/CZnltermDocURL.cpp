// The session document: opening a text that names a connection file, a terminal settings file, a
// "telnet://" URL or a host. A log-in given in a URL is not typed at the host blindly: a small script
// answers the host's log-in and password prompts with the session's values, and asks the user when a
// prompt does not come.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "platform/CException.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"

namespace {

constexpr const char* kRemoteSystemList = "Software\\Corvane\\Quorbis 2007\\Common\\Remote System MRU";
constexpr DWORD kRemoteSystemLimit = 20;

} // namespace

CZnltermDoc::UrlParts CZnltermDoc::ParseURL(const CString& text, const CString& protocol) {
    UrlParts parts;
    if (text.size() < 7 || strncasecmp(text.c_str(), "telnet:", 7) != 0) {
        const auto blank = text.find(' ');
        parts.host = blank == CString::npos || blank == 0 ? text : text.substr(0, blank);
        // Judged as the session's connection takes it: a modem's number or a serial line's label is no
        // name to look up.
        parts.refusal = HostNameRefusal(parts.host, protocol);
        if (!parts.refusal.empty())
            parts.host.clear();
        return parts;
    }
    std::size_t at = 7;
    while (at < text.size() && text[at] == '/')
        ++at;
    const std::size_t slash = text.find('/', at);
    const CString authority = text.substr(at, slash == CString::npos ? CString::npos : slash - at);
    // The log-in ends at the last "@" (a password may hold one); the user name at its first ":".
    const std::size_t sign = authority.rfind('@');
    if (sign != CString::npos) {
        const CString login = authority.substr(0, sign);
        const std::size_t colon = login.find(':');
        parts.user = login.substr(0, colon);
        if (colon != CString::npos)
            parts.password = login.substr(colon + 1);
    }
    const CString hostPart = sign == CString::npos ? authority : authority.substr(sign + 1);
    parts.refusal = HostAndPortRefusal(hostPart, parts.host, parts.port);
    parts.telnet = parts.refusal.empty();
    return parts;
}

BOOL CZnltermDoc::SetHostAndRemember(const CString& host) {
    if (!m_pConnectInfo)
        return FALSE;
    // A name from outside (the command line, a link, a description file) that no host can have is neither
    // used nor kept among the recent hosts, where every list of them would show it.
    const char* protocol = m_pConnectInfo->GetProtocolName();
    if (const CString refusal = HostNameRefusal(host, protocol ? protocol : ""); !refusal.empty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pConnectInfo->SetHostName(host.c_str());
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemList, "MRU List", host.c_str(), kRemoteSystemLimit,
                    FALSE);
    return TRUE;
}

BOOL CZnltermDoc::StartLoginScript(BOOL withPassword) {
    // The values travel as the script's $LOGIN and $PASSWORD tokens: the file never holds them. Each
    // waits for the host's prompt (a password typed blind could land anywhere); hosts word their prompts
    // differently (login, user, user name; password, passphrase; any letter case), so the common tails
    // are all awaited.
    CString script = "WAITFOR=30\n";
    for (const char* prompt : {"ogin:", "OGIN:", "ser:", "SER:", "name:", "Name:", "NAME:"})
        script += CString("\"") + prompt + "\" GOTO user\n";
    script += "ENDWAITFOR\nLABEL user\nSEND \"$LOGIN\"\nSEND \"\\n\"\n";
    if (withPassword) {
        script += "WAITFOR=30\n";
        for (const char* prompt : {"assword:", "ASSWORD:", "assphrase:", "ASSPHRASE:"})
            script += CString("\"") + prompt + "\" GOTO password\n";
        script += "ENDWAITFOR\nLABEL password\nSEND \"$PASSWORD\"\nSEND \"\\n\"\n";
    }
    const CString path = CreatePrivateTempFile("qrtlogin");
    if (path.empty())
        return FALSE;
    BOOL played = FALSE;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
        if (std::fclose(file) == 0 && written) {
            // The player starts from an empty password; this script's $PASSWORD is the URL's.
            const CString password =
                m_pConnectInfo && m_pConnectInfo->GetPassword() ? m_pConnectInfo->GetPassword() : "";
            played = PlayScript(path.c_str());
            if (played && m_pConnectInfo)
                m_pConnectInfo->SetPassword(password.c_str());
        }
    }
    std::remove(path.c_str()); // the engine has read it
    return played;
}

int CZnltermDoc::OpenURL(const char* text) {
    if (!text || !*text)
        return 0;
    const CString name = text;
    const auto dot = name.rfind('.');
    const CString extension = dot == CString::npos ? CString() : name.substr(dot);
    int loaded = 0;
    if (strcasecmp(extension.c_str(), ".ZZC") == 0) {
        if (ConfirmTerminateSession()) {
            // The session keeps the file it was given: saved, it names the file (and the file takes any
            // changes) rather than taking a copy in.
            auto settings = std::make_unique<CConnectInfo>(IsHostSupportLibraryPresent());
            settings->SetIfFileEmbedded(FALSE);
            if (settings->LoadFromFile(text)) {
                m_pConnectInfo = std::move(settings);
                loaded = 1;
            }
        }
    } else if (strcasecmp(extension.c_str(), ".ZZK") == 0) {
        AfxMessageBox("Functionality Under Construction", MB_OK);
    } else if (strcasecmp(extension.c_str(), ".ZZE") == 0) {
        CTerminalSettings settings;
        try {
            if (settings.LoadFromFile(text)) {
                ApplyTerminalSettings(&settings);
                loaded = 1;
            }
        } catch (const CException&) {
            // A damaged file changes nothing of the session.
            AfxMessageBox(name + "\n\r" + qrt::term::DocumentText(qrt::term::IDS_ERROR_LOADING_FILE), MB_OK);
            return 0;
        }
    }
    if (loaded)
        return loaded;

    const char* protocol = m_pConnectInfo ? m_pConnectInfo->GetProtocolName() : nullptr;
    const UrlParts parts = ParseURL(name, protocol ? protocol : "");
    // A refused name changes nothing of the session.
    if (!parts.refusal.empty()) {
        AfxMessageBox(parts.refusal, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    if (parts.host.empty() || !m_pConnectInfo)
        return 0;
    if (parts.telnet)
        m_pConnectInfo->SetProtocolName("telnet");
    if (parts.telnet && parts.port != 0) {
        // The URL's port replaces the Telnet port and keeps the rest of the Telnet settings.
        str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, 0, {0, 0}, 0};
        const str_protocol_data* current = m_pConnectInfo->GetProtocolData();
        if (current && current->kind == PROTOCOL_DATA_TELNET && current->length == sizeof telnet)
            std::memcpy(&telnet, current, sizeof telnet);
        telnet.port = parts.port;
        m_pConnectInfo->SetProtocolData(&telnet.head);
    }
    if (!parts.user.empty())
        m_pConnectInfo->SetUserName(parts.user.c_str());
    if (!parts.password.empty())
        m_pConnectInfo->SetPassword(parts.password.c_str());
    if (!SetHostAndRemember(parts.host))
        return 0;
    protocol = m_pConnectInfo->GetProtocolName();
    if ((!protocol || !*protocol) && !PromptMissingDetails())
        return 0;
    if (ConnectSession() && !parts.user.empty())
        StartLoginScript(!parts.password.empty());
    return 0;
}
