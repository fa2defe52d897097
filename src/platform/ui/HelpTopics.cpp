// Listing a program's dialogs and menus for its help page (HelpTopics.h).
#include "platform/ui/HelpTopics.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/DialogTemplate.h"

namespace qrt::ui {

namespace {

// The module's file name without its folder and its last extension, so a library at
// "plugins/libterm.so" is listed as "libterm".
CString ModuleName(HMODULE module) {
    return std::filesystem::path(GetModuleFilePath(module)).stem().string();
}

// Drops each single '&' and stops at the first tab, so "&File\tCtrl+F" gives "File"; in "Save &&
// Quit" the first '&' is kept because the next character is '&', and the second is dropped because
// a space follows, giving "Save & Quit". A null text gives an empty title.
CString Title(const char* text) {
    CString title;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '&' && c[1] != '&')
            continue;
        if (*c == '\t')
            break;
        title += *c;
    }
    return title;
}

// Only resources named by number are collected; names given as strings are skipped. The callback
// cannot capture, so the vector travels through the integer parameter, and returning TRUE keeps
// the enumeration going.
std::vector<LPCSTR> NumberedNames(HMODULE module, LPCSTR type) {
    std::vector<LPCSTR> names;
    EnumResourceNames(
        module, type,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<LPCSTR>*>(param)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    return names;
}

// The integer a numbered resource name carries, as written in the topic lines.
UINT Number(LPCSTR name) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
}

void WriteDialogs(std::ostream& out, HMODULE module, const CString& name) {
    for (LPCSTR id : NumberedNames(module, RT_DIALOG)) {
        const DialogTemplate* dialog = FindDialogTemplate(module, id);
        if (!dialog)
            continue;
        // A null caption gives an empty caption field; the line then lists the template's control
        // identifiers.
        out << "dialog\t" << name << '\t' << Number(id) << '\t' << Title(dialog->caption) << '\t';
        const char* separator = "";
        for (std::size_t i = 0; i < dialog->itemCount; ++i) {
            const int control = dialog->items[i].id;
            // Only identifiers from 1 to 0xFFFE are listed, and group-end entries are skipped; the
            // separator stays empty until the first identifier is written, so the list has no
            // leading space.
            if (dialog->items[i].kind == DialogControl::GroupEnd || control <= 0 || control >= 0xFFFF)
                continue;
            out << separator << control;
            separator = " ";
        }
        out << '\n';
    }
}

void WriteMenus(std::ostream& out, HMODULE module, const CString& name) {
    for (LPCSTR id : NumberedNames(module, RT_MENU)) {
        // Menus are read as a flat list of items in which popups open and close, so a stack of
        // open popups rebuilds the tree.
        const auto* menu = static_cast<const MenuTemplate*>(LockResource(FindResource(module, id, RT_MENU)));
        if (!menu)
            continue;
        struct Popup {
            CString path;
            std::vector<UINT> commands;
        };
        std::vector<Popup> done;
        // The bottom of the stack is the bar itself, with an empty path, so commands placed
        // directly on the bar are collected too.
        std::vector<Popup> open{Popup{}};
        auto close = [&] {
            done.push_back(std::move(open.back()));
            open.pop_back();
        };
        for (std::size_t i = 0; i < menu->count; ++i) {
            const MenuItemTemplate& line = menu->items[i];
            // An item with MF_END and neither text nor identifier only closes the popup that is
            // open; the bar at the bottom is never closed here.
            if (line.flags == MF_END && !line.text && !line.id) {
                if (open.size() > 1)
                    close();
                continue;
            }
            if (line.flags & MF_POPUP) {
                const CString& parent = open.back().path;
                // Nested titles are joined by ">": "&File" then "Recent &Files" inside it gives
                // "File>Recent Files".
                open.push_back(
                    Popup{parent.empty() ? Title(line.text) : parent + ">" + Title(line.text), {}});
                continue;
            }
            if (!(line.flags & MF_SEPARATOR) && line.id)
                open.back().commands.push_back(line.id);
            // An item flagged MF_END is the last of its popup, so the popup closes after the
            // item's command is recorded.
            if ((line.flags & MF_END) && open.size() > 1)
                close();
        }
        // Whatever is still open, the bar included, is closed, so every popup reaches the output.
        while (!open.empty())
            close();
        // Popups come out in the order they closed, inner ones before their parent, and a popup
        // that holds only sub-popups writes no line.
        for (const Popup& popup : done) {
            if (popup.commands.empty())
                continue;
            out << "menu\t" << name << '\t' << Number(id) << '\t' << popup.path << '\t';
            for (std::size_t i = 0; i < popup.commands.size(); ++i)
                out << (i ? " " : "") << popup.commands[i];
            out << '\n';
        }
    }
}

} // namespace

int WriteHelpTopics(const CString& file) {
    // The program, its libraries and the plug-ins too: a program shows their dialogs (a connection's
    // settings) under its own help.
    std::vector<std::filesystem::path> libraries;
    std::error_code error;
    // When the folder cannot be read, the error is set and the list stays empty, so only the
    // program itself is listed.
    for (const auto& entry : std::filesystem::directory_iterator(GetLibraryFolder().c_str(), error))
        if (entry.path().extension() == ".so")
            libraries.push_back(entry.path());
    // Sorting keeps the output in the same order whatever order the folder lists its files in.
    std::sort(libraries.begin(), libraries.end());
    std::vector<HMODULE> modules{GetModuleHandle(nullptr)};
    // A library that fails to load is skipped, and a handle already in the list is not added a
    // second time.
    for (const auto& library : libraries)
        if (HMODULE module = LoadLibrary(library.c_str());
            module && std::find(modules.begin(), modules.end(), module) == modules.end())
            modules.push_back(module);
    std::ostringstream out;
    for (HMODULE module : modules) {
        const CString name = ModuleName(module);
        WriteDialogs(out, module, name);
        WriteMenus(out, module, name);
    }
    return WriteFileReplacing(file.c_str(), out.str()) ? 0 : 1;
}

} // namespace qrt::ui
