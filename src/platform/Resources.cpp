// The registry of module resource tables and the lookups over it.
#include "platform/Resources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One entry per registered table. module is the module holding the anchor address given at
// registration; further marks a table added by AddModuleResources rather than the module's own.
struct ChainEntry {
    HMODULE module;
    const ModuleResources* resources;
    bool further; // added beside the module's own table
};

// A function-local static, so the mutex is constructed on the first call, even when registration
// happens during another file's static initialization.
std::mutex& ChainGuard() {
    static std::mutex guard;
    return guard;
}
// Guarded by ChainGuard(); the program's tables first, each module's own table before its further ones.
std::vector<ChainEntry>& Chain() {
    static std::vector<ChainEntry> chain;
    return chain;
}

// Integer ids (IS_INTRESOURCE) match only the same id, by pointer value, so an id never equals a
// string name. Two strings compare case-insensitively.
bool SameName(LPCSTR a, LPCSTR b) {
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return strcasecmp(a, b) == 0;
}

// Copies the module's tables under the lock so that lookups run without holding it. Chain order
// gives the module's own table first, then its further tables in the order they were added.
std::vector<const ModuleResources*> TablesOf(HMODULE module) {
    std::lock_guard lock(ChainGuard());
    std::vector<const ModuleResources*> tables;
    for (auto& entry : Chain())
        if (entry.module == module)
            tables.push_back(entry.resources);
    return tables;
}

// The chain in the order of lookups without a module: every module's own table, then the further
// tables, so that adding a further table never changes what such a lookup found before.
std::vector<ChainEntry> Snapshot() {
    std::lock_guard lock(ChainGuard());
    std::vector<ChainEntry> ordered = Chain();
    // For example, the chain [program own, program further, M own] becomes [program own, M own,
    // program further]. The relative order within each group is kept.
    std::stable_partition(ordered.begin(), ordered.end(), [](const ChainEntry& e) { return !e.further; });
    return ordered;
}

// Binary search by id. This relies on strings being in strictly ascending id order, which Register
// checks before accepting a table.
const ResourceString* FindStringIn(const ModuleResources* table, UINT id) {
    if (!table || table->stringCount == 0)
        return nullptr;
    auto end = table->strings + table->stringCount;
    auto it = std::lower_bound(table->strings, end, id,
                               [](const ResourceString& s, UINT value) { return s.id < value; });
    return it != end && it->id == id ? it : nullptr;
}

// A table that supplies entriesOnDemand is asked for its entries on every lookup, and its static
// entries and entryCount are not used.
const ResourceEntry* EntriesOf(const ModuleResources* table, std::size_t* count) {
    if (table->entriesOnDemand)
        return table->entriesOnDemand(count);
    *count = table->entryCount;
    return table->entries;
}

// Linear scan where the first entry matching both type and name wins. The result points into the
// table itself, so it stays usable only while the table does.
HRSRC FindEntryIn(const ModuleResources* table, LPCSTR name, LPCSTR type) {
    if (!table)
        return nullptr;
    std::size_t count = 0;
    const ResourceEntry* entries = EntriesOf(table, &count);
    for (std::size_t i = 0; i < count; ++i) {
        const ResourceEntry& entry = entries[i];
        if (SameName(entry.type, type) && SameName(entry.name, name))
            return &entry;
    }
    return nullptr;
}

} // namespace

namespace {

// A module's entries are contiguous in the chain, and first..end bounds them (empty when the
// module is new). A table whose string ids are not strictly ascending is refused before anything
// changes.
bool Register(const void* anchor, const ModuleResources* resources, bool further) {
    for (std::size_t i = 1; i < resources->stringCount; ++i)
        if (resources->strings[i - 1].id >= resources->strings[i].id)
            return false;
    HMODULE module = GetModuleHandleFromAddress(anchor);
    HMODULE program = GetModuleHandle(nullptr);
    std::lock_guard lock(ChainGuard());
    auto& chain = Chain();
    auto first = std::find_if(chain.begin(), chain.end(), [&](auto& e) { return e.module == module; });
    auto end = std::find_if(first, chain.end(), [&](auto& e) { return e.module != module; });
    if (!further) {
        // Registering an own table again replaces the existing one in place, keeping its position
        // ahead of the module's further tables.
        if (first != end && !first->further) {
            first->resources = resources;
            return true;
        }
    } else if (std::any_of(first, end, [&](auto& e) { return e.resources == resources; })) {
        return true;
    }
    // The module's own table goes before its further ones; a module new to the chain goes after the
    // others, the program before them.
    auto place = further ? end : first;
    if (first == end)
        place = module == program ? chain.begin() : chain.end();
    chain.insert(place, {module, resources, further});
    return true;
}

} // namespace

bool RegisterModuleResources(const void* anchor, const ModuleResources* resources) {
    return Register(anchor, resources, false);
}

bool AddModuleResources(const void* anchor, const ModuleResources* resources) {
    return Register(anchor, resources, true);
}

// Every entry naming this table is removed, whichever module it was registered for.
void UnregisterModuleResources(const ModuleResources* resources) {
    std::lock_guard lock(ChainGuard());
    auto& chain = Chain();
    chain.erase(std::remove_if(chain.begin(), chain.end(), [&](auto& e) { return e.resources == resources; }),
                chain.end());
}

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
    // With a module given, only that module's tables are searched, with no fallback to other
    // modules.
    if (module) {
        for (const ModuleResources* table : TablesOf(module))
            if (HRSRC found = FindEntryIn(table, name, type))
                return found;
        return nullptr;
    }
    for (auto& entry : Snapshot())
        if (HRSRC found = FindEntryIn(entry.resources, name, type))
            return found;
    return nullptr;
}

BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC proc, LONG_PTR param) {
    bool any = false;
    // A name that an earlier table of the module holds is listed once: lookups find that one.
    std::vector<LPCSTR> listed;
    for (const ModuleResources* table : TablesOf(module)) {
        std::size_t count = 0;
        const ResourceEntry* entries = EntriesOf(table, &count);
        // With proc NULL nothing is listed, so the call fails with error 1813.
        for (std::size_t i = 0; proc && i < count; ++i) {
            const ResourceEntry& entry = entries[i];
            if (!SameName(entry.type, type) ||
                std::any_of(listed.begin(), listed.end(), [&](LPCSTR n) { return SameName(n, entry.name); }))
                continue;
            any = true;
            listed.push_back(entry.name);
            // A callback returning FALSE stops the listing, and the call still reports success.
            if (!proc(module, type, const_cast<LPSTR>(entry.name), param))
                return TRUE;
        }
    }
    if (!any)
        SetLastError(1813); // ERROR_RESOURCE_TYPE_NOT_FOUND
    return any ? TRUE : FALSE;
}

const void* LockResource(HRSRC resource) {
    return resource ? resource->data : nullptr;
}

// The module is not used; the size comes from the entry alone.
DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(resource->size) : 0;
}

CString LoadResourceString(HMODULE module, UINT id, bool* ok) {
    const ResourceString* found = nullptr;
    if (module) {
        for (const ModuleResources* table : TablesOf(module))
            if ((found = FindStringIn(table, id)))
                break;
    } else {
        for (auto& entry : Snapshot())
            if ((found = FindStringIn(entry.resources, id)))
                break;
    }
    if (ok)
        *ok = found != nullptr;
    return found ? CString(found->text) : CString();
}

int LoadString(HMODULE module, UINT id, LPSTR buffer, int bufferSize) {
    bool ok = false;
    CString text = LoadResourceString(module, id, &ok);
    // The lookup happens first, but a missing or empty buffer gets nothing written and 0 returned.
    if (!buffer || bufferSize <= 0)
        return 0;
    // Text is truncated to fit with its terminator. For example, 10 bytes into bufferSize 5 copies
    // 4 bytes and returns 4. A missing string writes "" and returns 0.
    int length =
        static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(bufferSize - 1)));
    std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return ok ? length : 0;
}

// Searches in Snapshot order and returns the module owning the first table that holds the
// resource.
HMODULE FindResourceModule(LPCSTR name, LPCSTR type) {
    for (auto& entry : Snapshot())
        if (FindEntryIn(entry.resources, name, type))
            return entry.module;
    return nullptr;
}

// Uses the same order as lookups without a module, so the module returned is the one
// LoadResourceString(nullptr, id) reads from.
HMODULE FindStringModule(UINT id) {
    for (auto& entry : Snapshot())
        if (FindStringIn(entry.resources, id))
            return entry.module;
    return nullptr;
}
