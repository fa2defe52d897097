// What the terminal's subsystems that keep dialog templates and strings of their own (appearance,
// options, toolbars) share: the table of templates by number, its entries in the program's resources
// (where the dialog gallery lists them), and lookups in the templates and the sorted strings.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/Resources.h"
#include "platform/Types.h"
#include "platform/ui/DialogTemplate.h"

namespace qrt::term {

struct DialogTemplateEntry {
    UINT id;
    const DialogTemplate* dialog;
};

// The templates as dialog resources, made on the first lookup that reaches them; for
// ModuleResources::entriesOnDemand. One table per templates object, living as long as the module.
template <const auto& templates> const ResourceEntry* DialogResourceEntries(std::size_t* count) {
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> made;
        for (const DialogTemplateEntry& entry : templates)
            made.push_back({RT_DIALOG, MAKEINTRESOURCE(entry.id), entry.dialog, sizeof *entry.dialog});
        return made;
    }();
    *count = entries.size();
    return entries.data();
}

// The template by its number; NULL when there is none.
inline const DialogTemplate* DialogTemplateById(std::span<const DialogTemplateEntry> templates, UINT id) {
    for (const DialogTemplateEntry& entry : templates)
        if (entry.id == id)
            return entry.dialog;
    return nullptr;
}

// A text of a table sorted by number; empty when missing.
inline CString FindResourceText(std::span<const ResourceString> strings, UINT id) {
    const auto it = std::lower_bound(strings.begin(), strings.end(), id,
                                     [](const ResourceString& s, UINT wanted) { return s.id < wanted; });
    return it != strings.end() && it->id == id ? CString(it->text) : CString();
}

// Whether the strings are sorted by number without repeats.
inline bool ResourceTextsSorted(std::span<const ResourceString> strings) {
    return std::adjacent_find(strings.begin(), strings.end(),
                              [](const ResourceString& a, const ResourceString& b) {
                                  return a.id >= b.id;
                              }) == strings.end();
}

} // namespace qrt::term
