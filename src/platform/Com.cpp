// The process's class table, COM initialisation per thread, creation of objects through class
// factories, and the registration of a server module's classes under HKEY_CLASSES_ROOT.
#include "platform/Com.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

#include "platform/Registry.h"

namespace {

struct ClassEntry {
    const ComClassInfo* info;
    HMODULE module; // the module that registered the class
};

std::mutex g_classesGuard; // guards Classes() and LoadedServers()
std::vector<ClassEntry>& Classes() {
    static std::vector<ClassEntry> classes;
    return classes;
}
// Server modules loaded through the registry; each keeps the one reference taken when it was loaded.
std::set<HMODULE>& LoadedServers() {
    static std::set<HMODULE> modules;
    return modules;
}

std::atomic<ULONG> g_moduleLocks{0};
thread_local ULONG t_initialised = 0;

bool SameText(LPCSTR a, LPCSTR b) {
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

// The newest registration wins, so that a module loaded later can stand in for an earlier one.
const ComClassInfo* FindClass(REFCLSID clsid) {
    std::lock_guard lock(g_classesGuard);
    auto& classes = Classes();
    auto it = std::find_if(classes.rbegin(), classes.rend(),
                           [&](const ClassEntry& entry) { return entry.info->clsid == clsid; });
    return it == classes.rend() ? nullptr : it->info;
}

class ClassFactory final : public CComObjectImpl<ClassFactory, IClassFactory> {
public:
    explicit ClassFactory(const ComClassInfo& info) : m_info(info) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        try {
            return m_info.createInstance(outer, riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            // No exception crosses into the caller's module.
            return E_UNEXPECTED;
        }
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            ComLockModule();
        else
            ComUnlockModule();
        return S_OK;
    }

private:
    const ComClassInfo& m_info;
};

HRESULT FactoryFor(const ComClassInfo& info, REFIID riid, void** object) {
    auto* factory = new (std::nothrow) ClassFactory(info);
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    HRESULT result = factory->QueryInterface(riid, object);
    factory->Release();
    return result;
}

// The default value of a HKEY_CLASSES_ROOT key as text; false when the key or value is missing.
bool ReadClassesText(const CString& path, CString& text) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    if (RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<BYTE> data(size);
        if (RegQueryValueEx(key, nullptr, nullptr, &type, data.data(), &size) == ERROR_SUCCESS) {
            text.assign(reinterpret_cast<const char*>(data.data()), std::min<size_t>(size, data.size()));
            text.resize(text.find('\0') == CString::npos ? text.size() : text.find('\0'));
            found = true;
        }
    }
    RegCloseKey(key);
    return found;
}

LONG WriteClassesText(const CString& path, LPCSTR valueName, LPCSTR text) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_WRITE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    if (text) {
        // Stored with its terminator, as Windows programs write REG_SZ values.
        result = RegSetValueEx(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(CString(text).size() + 1));
    }
    RegCloseKey(key);
    return result;
}

LONG DeleteClassesTree(const CString& path) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
    if (opened == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (opened != ERROR_SUCCESS)
        return opened;
    RegCloseKey(key);
    for (const CString& child : RegSubKeyNames(HKEY_CLASSES_ROOT, path.c_str())) {
        const LONG result = DeleteClassesTree(path + "\\" + child);
        if (result != ERROR_SUCCESS)
            return result;
    }
    return RegDeleteKey(HKEY_CLASSES_ROOT, path.c_str());
}

std::vector<const ComClassInfo*> ClassesOf(HMODULE module) {
    std::lock_guard lock(g_classesGuard);
    std::vector<const ComClassInfo*> result;
    for (const ClassEntry& entry : Classes()) {
        if (entry.module == module)
            result.push_back(entry.info);
    }
    return result;
}

HRESULT ResultOf(LONG error) {
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

} // namespace

HRESULT CLSIDFromString(LPCSTR text, CLSID* clsid) {
    if (!text || !clsid)
        return E_INVALIDARG;
    GUID parsed{};
    if (!qrt::com_detail::ParseGuid(text, CString(text).size(), parsed))
        return CO_E_CLASSSTRING;
    *clsid = parsed;
    return S_OK;
}

CString StringFromGUID(REFGUID guid) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

void ComLockModule() {
    ++g_moduleLocks;
}
void ComUnlockModule() {
    --g_moduleLocks;
}
ULONG ComModuleLockCount() {
    return g_moduleLocks;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void*, DWORD) {
    return t_initialised++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initialised > 0)
        --t_initialised;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (t_initialised == 0)
        return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (const ComClassInfo* info = FindClass(clsid))
        return FactoryFor(*info, riid, object);

    CString server;
    if (!ReadClassesText("CLSID\\" + StringFromGUID(clsid) + "\\InprocServer32", server) || server.empty())
        return REGDB_E_CLASSNOTREG;
    // Only the file name counts: a registered path never reaches outside the library folder.
    CString fileName = MapLibraryName(server.c_str());
    HMODULE module = fileName.empty() ? nullptr : LoadLibrary(fileName.c_str());
    if (!module)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!getClassObject) {
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    {
        std::lock_guard lock(g_classesGuard);
        if (!LoadedServers().insert(module).second)
            FreeLibrary(module); // one reference per server is enough
    }
    return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CComPtr<IClassFactory> factory;
    HRESULT result =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    return factory->CreateInstance(outer, riid, object);
}

HRESULT CLSIDFromProgID(LPCSTR progId, CLSID* clsid) {
    if (!progId || !clsid)
        return E_INVALIDARG;
    CString name = progId;
    if (name.empty() || name.find('\\') != CString::npos)
        return CO_E_CLASSSTRING;
    {
        std::lock_guard lock(g_classesGuard);
        auto& classes = Classes();
        for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
            if (SameText(it->info->progId, progId) || SameText(it->info->versionIndependentProgId, progId)) {
                *clsid = it->info->clsid;
                return S_OK;
            }
        }
    }
    CString text;
    if (!ReadClassesText(name + "\\CLSID", text))
        return CO_E_CLASSSTRING;
    return CLSIDFromString(text.c_str(), clsid);
}

ComClassRegistration::ComClassRegistration(const ComClassInfo& info) : m_info(info) {
    HMODULE module = GetModuleHandleFromAddress(&info);
    std::lock_guard lock(g_classesGuard);
    Classes().push_back({&info, module});
}

ComClassRegistration::~ComClassRegistration() {
    std::lock_guard lock(g_classesGuard);
    auto& classes = Classes();
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const ClassEntry& entry) { return entry.info == &m_info; }),
                  classes.end());
}

HRESULT ComServerGetClassObject(HMODULE module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (const ComClassInfo* info : ClassesOf(module)) {
        if (info->clsid == clsid)
            return FactoryFor(*info, riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServerCanUnloadNow() {
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ComServerRegister(HMODULE module) {
    CString path = GetModuleFilePath(module);
    CString fileName = path.substr(path.find_last_of('/') + 1);
    for (const ComClassInfo* info : ClassesOf(module)) {
        CString clsid = StringFromGUID(info->clsid);
        CString classKey = "CLSID\\" + clsid;
        LONG result = WriteClassesText(classKey, nullptr, info->description);
        for (LPCSTR progId : {info->progId, info->versionIndependentProgId}) {
            if (progId && result == ERROR_SUCCESS)
                result = WriteClassesText(progId, nullptr, info->description);
            if (progId && result == ERROR_SUCCESS)
                result = WriteClassesText(CString(progId) + "\\CLSID", nullptr, clsid.c_str());
        }
        if (info->progId && result == ERROR_SUCCESS)
            result = WriteClassesText(classKey + "\\ProgID", nullptr, info->progId);
        if (info->versionIndependentProgId && result == ERROR_SUCCESS)
            result = WriteClassesText(classKey + "\\VersionIndependentProgID", nullptr,
                                      info->versionIndependentProgId);
        if (result == ERROR_SUCCESS)
            result = WriteClassesText(classKey + "\\InprocServer32", nullptr, fileName.c_str());
        if (info->threadingModel && result == ERROR_SUCCESS)
            result = WriteClassesText(classKey + "\\InprocServer32", "ThreadingModel", info->threadingModel);
        if (result != ERROR_SUCCESS)
            return ResultOf(result);
    }
    return S_OK;
}

HRESULT ComServerUnregister(HMODULE module) {
    for (const ComClassInfo* info : ClassesOf(module)) {
        LONG result = DeleteClassesTree("CLSID\\" + StringFromGUID(info->clsid));
        for (LPCSTR progId : {info->progId, info->versionIndependentProgId}) {
            if (progId && result == ERROR_SUCCESS)
                result = DeleteClassesTree(progId);
        }
        if (result != ERROR_SUCCESS)
            return ResultOf(result);
    }
    return S_OK;
}
