// A system library opened at its first use, for facilities that most processes of the suite never touch
// (sound, speech): linked normally, it and everything it pulls in would be loaded and relocated at every
// start. Opened once and never closed.
#pragma once

#include <dlfcn.h>

namespace qrt {

class SystemLibrary {
public:
    explicit SystemLibrary(const char* soname) : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Points function at the library's function of that name; false (function null) when the library or
    // the name is missing.
    template <class Function>
    bool Bind(Function*& function, const char* name) const {
        function = m_handle ? reinterpret_cast<Function*>(dlsym(m_handle, name)) : nullptr;
        return function != nullptr;
    }

private:
    void* m_handle;
};

} // namespace qrt
