// The session wizard's defaults file (see WizardDefaults.h).
#include "utils/WizardDefaults.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Module.h"
#include "platform/ProfileFile.h"
#include "utils/DataFolders.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kDefaultsSection = "Wizard";
// A value is read into 128 characters, as administrators' files were written for.
constexpr DWORD kDefaultsValueSize = 128;

CString Upper(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool Readable(const CString& path) {
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

} // namespace

CString FindWizardDefaultsFile() {
    CString name;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "Wizard Defaults File", REG_SZ + REG_CSTRING, &name,
                0, 1);
    if (name.empty()) {
        char program[MAX_PATH] = {};
        GetModuleFileName(nullptr, program, sizeof program);
        name = program;
        const auto slash = name.find_last_of("/\\");
        name = (slash == CString::npos ? CString() : name.substr(0, slash + 1)) + "Qrttwiz.zzd";
    }
    return Readable(name) ? name : CString();
}

CString ReadWizardDefaultsValue(const CString& file, LPCSTR key) {
    if (file.empty())
        return {};
    char buffer[kDefaultsValueSize] = {};
    GetPrivateProfileString(kDefaultsSection, key, "", buffer, kDefaultsValueSize, file.c_str());
    return buffer;
}

BOOL GetWizardDefaultValue(const CString& file, LPCSTR key, CString& value) {
    CString text = ReadWizardDefaultsValue(file, key);
    const auto marker = Upper(text).find("/SKIP");
    if (marker != CString::npos)
        text.erase(marker);
    const auto last = text.find_last_not_of(" \t\r\n");
    if (last == CString::npos)
        return FALSE;
    text.erase(last + 1);
    value = text;
    return TRUE;
}

CString WizardSessionFolder(const CString& defaultsFile) {
    CString folder;
    if (!GetWizardDefaultValue(defaultsFile, "PersonalFolder", folder))
        InitPersonalFolder(&folder);
    if (folder.empty() || (folder.back() != '/' && folder.back() != '\\'))
        folder += '/';
    return folder;
}
