// Which emulation plug-in a session runs, with the VT100 plug-in as the fall-back, and applying an
// edited terminal settings record.
#include <strings.h>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/Registry.h"
#include "platform/ui/AfxMessageBox.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kVT100 = "VT100";
constexpr const char* kVT100Library = "qrtvt100.dll";
constexpr const char* kEmulatorsKey = "Common\\Emulators";

CString EmulatorValue(const CString& typeName, const char* value) {
    CString text;
    const CString key = CString(kEmulatorsKey) + "\\" + typeName;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

} // namespace

void CZnltermDoc::LoadEmulator(LPCSTR typeName, LPCSTR terminalType) {
    if (!m_pTeData)
        return;
    const CString name = typeName ? typeName : "";
    CString library = EmulatorValue(name, "dll name");
    if (library.empty() && name == kVT100)
        library = kVT100Library;
    m_pTerminalSettings->SetEmulatorName(name.c_str());
    if (!m_pTeData->OnNewTerminal(library.c_str())) {
        AfxMessageBox("Failed to load emulation DLL.", MB_OK);
        m_pTerminalSettings->SetEmulatorName(kVT100);
        m_pTeData->OnNewTerminal(kVT100Library);
    }
    // The terminal type of the type asked for, also after a fall-back.
    const CString type = terminalType ? CString(terminalType) : EmulatorValue(name, "terminal type");
    if (!type.empty())
        m_pTeData->SetTerminalType(type.c_str());
}

void CZnltermDoc::ChooseDefaultEmulator() {
    if (m_pTerminalSettings->GetEmulatorName().empty()) {
        CString name;
        GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "", REG_SZ + REG_CSTRING, &name, 0, 1);
        if (name.empty()) {
            const CString root = CString("Software\\Corvane\\Quorbis 2007\\") + kEmulatorsKey;
            HKEY key = nullptr;
            if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
                char first[256] = "";
                DWORD size = sizeof first;
                if (RegEnumKeyEx(key, 0, first, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                    name = first;
                RegCloseKey(key);
            }
        }
        m_pTerminalSettings->SetEmulatorName(name.empty() ? kVT100 : name.c_str());
    }
    LoadEmulator(m_pTerminalSettings->GetEmulatorName().c_str(), nullptr);
}

CString CZnltermDoc::GetEmulatorDllName(LPCSTR typeName) {
    const CString name = typeName ? typeName : "";
    CString library = EmulatorValue(name, "dll name");
    if (library.empty() && name != kVT100)
        library = kVT100Library;
    return library;
}

void CZnltermDoc::ApplyTerminalSettings(CTerminalSettings* edited) {
    if (!edited || !m_pTeData)
        return;
    CTeData* editedData = edited->GetTeData();
    // Another emulation is a type change whatever TERM name the host is told; a new TERM name alone
    // reloads the emulation as well.
    const CString& emulator = edited->GetEmulatorName();
    const bool emulationChanged =
        !emulator.empty() &&
        strcasecmp(emulator.c_str(), m_pTerminalSettings->GetEmulatorName().c_str()) != 0;
    const bool typeChanged =
        editedData && (emulationChanged || strcasecmp(editedData->GetTerminalType().c_str(),
                                                      m_pTeData->GetTerminalType().c_str()) != 0);
    if (typeChanged) {
        // A missing "dll name" for VT100 names no plug-in: the screen is then cleared as the VT100 does.
        CString library = GetEmulatorDllName(m_pTerminalSettings->GetEmulatorName().c_str());
        if (library.empty())
            library = kVT100Library;
        m_pTeData->ClearTEScreenAndStatusLines(library.c_str());
    }
    if (editedData && editedData != m_pTeData.get())
        m_pTeData->CopySettings(editedData);
    // The new emulation sets up its own screen (size, status lines). Settings edited with Configure...
    // (which started from the new type's defaults and left the keep-settings flag) win over it; without
    // them the edited record still holds the old type's sizes.
    const bool configured = editedData && editedData->m_bKeepSettings;
    if (typeChanged) {
        LoadEmulator(edited->GetEmulatorName().c_str(), m_pTeData->GetTerminalType().c_str());
        if (configured && editedData != m_pTeData.get())
            m_pTeData->CopySettings(editedData);
    }
    const CString loadedName = m_pTerminalSettings->GetEmulatorName();
    m_pTerminalSettings->Copy(*edited);
    if (typeChanged) // after a fall-back the session runs the VT100
        m_pTerminalSettings->SetEmulatorName(loadedName.c_str());
    m_pTerminalSettings->SetTeData(m_pTeData.get());
    if (CGenTerminal* emulator = m_pTeData->GetEmulator())
        emulator->UpdateCharacterSetInfo(m_pTeData.get());
    if (m_pTeData->NumberOfPages() > 1)
        m_pTeData->UpdateAllPageSettings();
}
