// Library loading on dlopen, with module records keyed by the shared object's load address so that
// libraries linked at start and libraries loaded later have one handle each.
#include "platform/Module.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

struct HINSTANCE__ {
    CString path;
    const void* base = nullptr;
    void* dl = nullptr; // dlopen handle while loaded through LoadLibrary
    int loadCount = 0;
};

namespace {

std::mutex g_modulesGuard; // guards g_modules
// Never destroyed: a library's own destructors run at exit after this file's statics may have gone, and
// they still free the handles they hold (a utility library its resource library).
std::map<const void*, std::unique_ptr<HINSTANCE__>>& Modules() {
    static auto* modules = new std::map<const void*, std::unique_ptr<HINSTANCE__>>;
    return *modules;
}

CString Lower(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

CString ProgramPath() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? CString(buffer, static_cast<size_t>(n)) : CString();
}

const void* ProgramBase() {
    const void* base = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<const void**>(data) = reinterpret_cast<const void*>(info->dlpi_addr);
            return 1; // the first object is the program
        },
        &base);
    return base;
}

// Caller holds g_modulesGuard.
HINSTANCE__* RecordFor(const void* base, const CString& path) {
    auto& modules = Modules();
    auto it = modules.find(base);
    if (it != modules.end())
        return it->second.get();
    auto record = std::make_unique<HINSTANCE__>();
    record->base = base;
    std::error_code ignored;
    auto canonical = std::filesystem::weakly_canonical(path, ignored);
    record->path = canonical.empty() ? path : canonical.string();
    auto* raw = record.get();
    modules.emplace(base, std::move(record));
    return raw;
}

const void* BaseOf(void* dl) {
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    return reinterpret_cast<const void*>(map->l_addr);
}

// Finds the file of the library folder whose name equals the mapped name ignoring case.
CString FindInLibraryFolder(const CString& fileName) {
    CString folder = GetLibraryFolder();
    CString exact = folder + "/" + fileName;
    if (access(exact.c_str(), R_OK) == 0)
        return exact;
    std::error_code error;
    for (auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (Lower(entry.path().filename().string()) == fileName)
            return entry.path().string();
    }
    return {};
}

} // namespace

CString MapLibraryName(LPCSTR name) {
    CString text = name ? name : "";
    auto slash = text.find_last_of("\\/:");
    if (slash != CString::npos)
        text = text.substr(slash + 1);
    text = Lower(text);
    auto dot = text.rfind('.');
    if (dot != CString::npos && (text.substr(dot) == ".dll" || text.substr(dot) == ".so"))
        text.resize(dot);
    return text.empty() ? text : text + ".so";
}

CString GetLibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&GetLibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ignored;
    auto path = std::filesystem::weakly_canonical(info.dli_fname, ignored);
    return path.parent_path().string();
}

CString GetProgramFolder() {
    return std::filesystem::path(GetLibraryFolder()).parent_path().parent_path().string() + "/bin";
}

HMODULE LoadLibrary(LPCSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    CString path;
    if (name[0] == '/') {
        path = name;
    } else {
        CString fileName = MapLibraryName(name);
        path = fileName.empty() ? CString() : FindInLibraryFolder(fileName);
    }
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    std::lock_guard lock(g_modulesGuard);
    HINSTANCE__* record = RecordFor(BaseOf(dl), path);
    if (record->dl)
        dlclose(dl); // one dlopen reference per record; the count is ours
    else
        record->dl = dl;
    ++record->loadCount;
    return record;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    void* unload = nullptr;
    {
        std::lock_guard lock(g_modulesGuard);
        if (module->loadCount > 0 && --module->loadCount == 0 && module->dl) {
            // The record stays: its address may still be held as a handle by resources or callers.
            unload = module->dl;
            module->dl = nullptr;
        }
    }
    // The module's static destructors run here and may call back into the loader. A LoadLibrary of the
    // same file meanwhile takes a reference of its own, which keeps it loaded.
    if (unload)
        dlclose(unload);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    CString symbol = IS_INTRESOURCE(name) ? "qrt_ordinal_" + std::to_string(reinterpret_cast<UINT_PTR>(name))
                                          : CString(name);
    void* dl = module->dl;
    bool opened = false;
    if (!dl) {
        dl = dlopen(module->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        opened = dl != nullptr;
    }
    void* address = dl ? dlsym(dl, symbol.c_str()) : nullptr;
    if (opened)
        dlclose(dl);
    if (!address) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleFromAddress(const void* address) {
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname)
        return nullptr;
    std::lock_guard lock(g_modulesGuard);
    const void* base = info.dli_fbase;
    bool isProgram = base == ProgramBase();
    return RecordFor(base, isProgram ? ProgramPath() : CString(info.dli_fname));
}

HMODULE GetModuleHandle(LPCSTR name) {
    if (!name) {
        std::lock_guard lock(g_modulesGuard);
        return RecordFor(ProgramBase(), ProgramPath());
    }
    CString path = name[0] == '/' ? CString(name) : FindInLibraryFolder(MapLibraryName(name));
    void* dl = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const void* base = BaseOf(dl);
    dlclose(dl);
    std::lock_guard lock(g_modulesGuard);
    return RecordFor(base, path);
}

CString GetModuleFilePath(HMODULE module) {
    if (!module)
        return ProgramPath();
    std::lock_guard lock(g_modulesGuard);
    return module->path;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    CString path = GetModuleFilePath(module);
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD copied = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    if (copied < path.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    SetLastError(ERROR_SUCCESS);
    return copied;
}
