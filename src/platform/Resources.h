// Resources of a module: string tables, dialog templates, menus, bitmaps and custom data are data
// compiled into each program, library and plug-in. A module declares its own table once with
// QRT_MODULE_RESOURCES; the table then belongs to the module that holds it (found by address), and the
// module joins the resource chain that lookups without a module search: the program first, then the
// libraries in the order their resources were registered. Parts of a module that keep resources of their
// own (a program's option sheets) add further tables with QRT_MODULE_MORE_RESOURCES: a lookup in the
// module searches its own table first, then the further ones in the order they were added; a lookup
// without a module searches the further tables of all modules after every module's own table.
#pragma once

#include <cstddef>

#include "platform/Module.h"

// Standard resource types; custom types are strings ("UniKey").
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_TOOLBAR MAKEINTRESOURCE(241)

struct ResourceString {
    UINT id;
    const char* text; // UTF-8
};

// One resource other than a string: type and name are each a string or MAKEINTRESOURCE(id); the data
// is raw bytes, or for types the windowing layer defines (dialogs, menus) a pointer to its structure.
struct ResourceEntry {
    LPCSTR type;
    LPCSTR name;
    const void* data;
    std::size_t size;
};

struct ModuleResources {
    const ResourceString* strings; // sorted by id (checked when registered)
    std::size_t stringCount;
    const ResourceEntry* entries;
    std::size_t entryCount;
    // Instead of entries: makes the table on the first lookup that reaches it. For tables that are
    // costly to build (drawn keyboard pictures), which every process loading the module would otherwise
    // pay for at load time. Returns the table (living as long as the module) and sets its size.
    const ResourceEntry* (*entriesOnDemand)(std::size_t* count) = nullptr;
};

using HRSRC = const ResourceEntry*;

// Registers a module's own table, in place of one it had; `anchor` is any address inside that module.
// Returns false (and the table is ignored) when the strings are not sorted by id or an id repeats.
bool RegisterModuleResources(const void* anchor, const ModuleResources* resources);
// Adds a further table to a module, searched after the module's own table and the further tables added
// before it; adding a table twice keeps its place. False as for RegisterModuleResources.
bool AddModuleResources(const void* anchor, const ModuleResources* resources);
// Takes a table off the chain (when its module is unloaded).
void UnregisterModuleResources(const ModuleResources* resources);

// Keeps a module's table on the chain exactly while the module is loaded.
class ModuleResourcesRegistration {
public:
    explicit ModuleResourcesRegistration(const ModuleResources* resources, bool further = false)
        : m_resources(resources), m_registered(further ? AddModuleResources(resources, resources)
                                                       : RegisterModuleResources(resources, resources)) {}
    ~ModuleResourcesRegistration() { UnregisterModuleResources(m_resources); }
    ModuleResourcesRegistration(const ModuleResourcesRegistration&) = delete;
    ModuleResourcesRegistration& operator=(const ModuleResourcesRegistration&) = delete;
    bool Registered() const { return m_registered; }

private:
    const ModuleResources* m_resources;
    bool m_registered;
};

#define QRT_MODULE_RESOURCES(table)                                                                          \
    namespace {                                                                                              \
    const ModuleResourcesRegistration qrtModuleResourcesRegistration(&(table));                              \
    }
#define QRT_MODULE_MORE_RESOURCES(table)                                                                     \
    namespace {                                                                                              \
    const ModuleResourcesRegistration qrtModuleMoreResourcesRegistration(&(table), true);                    \
    }

// Lookups in one module, Win32-shaped. A NULL module searches the chain.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
const void* LockResource(HRSRC resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Copies a string resource, truncated to the buffer; returns its length, 0 when missing.
int LoadString(HMODULE module, UINT id, LPSTR buffer, int bufferSize);
// The string, or empty when missing (ok reports which).
CString LoadResourceString(HMODULE module, UINT id, bool* ok = nullptr);

// Calls `proc` with each resource of `type` in `module`, in table order, until it returns FALSE. FALSE
// (ERROR_RESOURCE_TYPE_NOT_FOUND) when the module has no resource of that type.
using ENUMRESNAMEPROC = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);
BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC proc, LONG_PTR param);

// The module of the chain that holds a resource (the framework's resource-handle lookup), or NULL.
HMODULE FindResourceModule(LPCSTR name, LPCSTR type);
HMODULE FindStringModule(UINT id);
