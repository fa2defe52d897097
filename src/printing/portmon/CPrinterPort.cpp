// Port settings in the registry.
#include "printing/portmon/CPrinterPort.h"

#include <cctype>

#include "platform/Registry.h"

namespace {

// Each value is read into a buffer of 100 bytes, as ports were always stored.
constexpr DWORD kValueBuffer = 100;

CString ReadValue(HKEY key, LPCSTR name) {
    char buffer[kValueBuffer] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buffer[kValueBuffer - 1] = '\0';
    return buffer;
}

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
    m_description = ReadValue(key, "Description");
    m_host = ReadValue(key, "Host");
    const CString type = ReadValue(key, "HostType");
    m_type = !type.empty() && std::toupper(static_cast<unsigned char>(type[0])) == 'H' ? HSS : LPR;
    m_user = ReadValue(key, "User");
    m_queue = ReadValue(key, "Queue");
    m_hssCommand = ReadValue(key, "HSSCommand");
    m_hssConnectionFile = ReadValue(key, "HSSZZC");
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
