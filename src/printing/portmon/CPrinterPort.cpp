// Port settings in the registry.
#include "printing/portmon/CPrinterPort.h"

#include <cctype>
#include <string>

#include "platform/Registry.h"

namespace {

// Each value is read into a buffer of 100 bytes, as ports were always stored.
constexpr DWORD kValueBuffer = kPortValueBytes + 1;

// Why a value that is there cannot be read as a port's text.
enum class ValueProblem { None, TooLong, NotText };

// The value, empty when it is missing or has a problem, which *problem then says.
CString ReadValue(HKEY key, LPCSTR name, ValueProblem* problem) {
    char buffer[kValueBuffer] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
    if (rc == ERROR_MORE_DATA)
        *problem = type == REG_SZ ? ValueProblem::TooLong : ValueProblem::NotText;
    else if (rc == ERROR_SUCCESS && type != REG_SZ)
        *problem = ValueProblem::NotText;
    if (rc != ERROR_SUCCESS || type != REG_SZ)
        return {};
    buffer[kValueBuffer - 1] = '\0';
    return buffer;
}

bool BeyondAscii(const CString& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

} // namespace

CString TooLongForPort(const char* what, const CString& text, size_t limit) {
    if (text.size() <= limit)
        return {};
    return CString("The ") + what + " is " + std::to_string(text.size()) + " bytes long; a " + what +
           " may have at most " + std::to_string(limit) + " bytes" +
           (BeyondAscii(text) ? " (a letter beyond ASCII takes two to four)." : ".");
}

CString PortNameProblem(const CString& name) {
    // A backslash would store the port as a key below another one.
    if (name.find('\\') != CString::npos)
        return "A port name may not hold a backslash (\\).";
    return TooLongForPort("port name", name, kPortNameBytes);
}

namespace {

LONG WriteValue(HKEY key, LPCSTR name, const CString& value) {
    return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
}

} // namespace

void CPrinterPort::CopyFrom(const CPrinterPort& other) {
    m_name = other.m_name;
    m_description = other.m_description;
    m_host = other.m_host;
    m_type = other.m_type;
    m_handle = other.m_handle;
    if (IsLpr()) {
        m_user = other.m_user;
        m_queue = other.m_queue;
        m_hssCommand.clear();
        m_hssConnectionFile.clear();
    } else {
        m_hssCommand = other.m_hssCommand;
        m_hssConnectionFile = other.m_hssConnectionFile;
        m_user.clear();
        m_queue.clear();
    }
    m_channel = -1;
    m_spoolFile.reset();
}

void CPrinterPort::Load(const CString& monitorKey) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (monitorKey + "\\" + m_name).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    const struct {
        LPCSTR name;
        CString* text;
        const char* what;
    } texts[] = {
        {"Description", &m_description, "description"},
        {"Host", &m_host, "host"},
        {"User", &m_user, "user"},
        {"Queue", &m_queue, "queue"},
        {"HSSCommand", &m_hssCommand, "command"},
        {"HSSZZC", &m_hssConnectionFile, "host-support connection file"},
    };
    for (const auto& value : texts) {
        ValueProblem problem = ValueProblem::None;
        *value.text = ReadValue(key, value.name, &problem);
        if (m_unreadable.empty() && problem == ValueProblem::TooLong)
            m_unreadable = CString("its ") + value.what + " is longer than the " +
                           std::to_string(kPortValueBytes) + " bytes a port can hold";
        else if (m_unreadable.empty() && problem == ValueProblem::NotText)
            // A host read as empty would keep the job retrying for ever.
            m_unreadable = CString("its ") + value.what + " is not stored as text";
    }
    ValueProblem ignored = ValueProblem::None; // only its first letter counts
    const CString type = ReadValue(key, "HostType", &ignored);
    m_type = !type.empty() && std::toupper(static_cast<unsigned char>(type[0])) == 'H' ? HSS : LPR;
    // A port named with a backslash, before the wizard refused one, was stored as a key inside this one.
    if (const CStringArray inner = RegSubKeyNames(key, ""); m_unreadable.empty() && !inner.empty())
        m_unreadable = "it holds the port '" + m_name + "\\" + inner.front() + "', whose name has a backslash";
    RegCloseKey(key);
}

LONG CPrinterPort::Store(const CString& monitorKey) const {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, (monitorKey + "\\" + m_name).c_str(), 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::pair<LPCSTR, CString> values[] = {
        {"Description", m_description},
        {"Host", m_host},
        {"HostType", IsLpr() ? "LPR" : "HSS"},
        {"User", m_user},
        {"Queue", m_queue},
        {"HSSCommand", m_hssCommand},
        {"HSSZZC", m_hssConnectionFile},
    };
    for (const auto& [name, value] : values)
        if (rc == ERROR_SUCCESS)
            rc = WriteValue(key, name, value);
    RegCloseKey(key);
    return rc;
}
