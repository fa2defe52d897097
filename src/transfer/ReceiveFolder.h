// Where received files go. A received name comes from the other side and is never trusted as a path:
// it is reduced to its last component and the data always land inside the folder the user chose, or,
// when none was chosen, inside the user's private temporary folder (0700). Files are created new, with
// mode 0600, so nobody else reads them and nothing prepared in advance is written through.
#pragma once

#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace qrt::transfer {

// The last component of a name announced by a peer, with either separator; never empty, ".", ".."
// or containing a NUL or a separator.
inline CString SafeBaseName(const CString& announced) {
    CString name = announced.substr(0, announced.find('\0'));
    size_t slash = name.find_last_of("/\\");
    if (slash != CString::npos)
        name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return "unnamed";
    return name;
}

// The folder received files go into: the chosen one, else the private temporary folder; "" when there
// is none (the transfer then fails with the file it could not create).
inline CString ReceiveFolderOrPrivate(const CString& chosen) {
    return chosen.empty() ? GetPrivateTempFolder() : chosen;
}

// A fresh name "<prefix><random>.tmp" inside the folder (not yet created).
inline CString UniqueFileName(const CString& folder, const char* prefix) {
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    std::minstd_rand random(seed ^ (counter.fetch_add(1) * 2654435761u));
    random.discard(3);
    char name[64];
    std::snprintf(name, sizeof name, "%s%06x.tmp", prefix, static_cast<unsigned>(random() & 0xFFFFFF));
    return (std::filesystem::path(folder) / name).string();
}

// Names tried before a folder counts as full.
constexpr int kUniqueNameAttempts = 100;

// Creates a new empty file with a fresh name inside the folder, exclusively and with mode 0600. Returns
// the open file and its path, or null.
inline std::FILE* CreateUniqueFile(const CString& folder, const char* prefix, CString& path) {
    if (folder.empty())
        return nullptr;
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        CString candidate = UniqueFileName(folder, prefix);
        if (std::FILE* file = CreateExclusiveFile(candidate.c_str())) {
            path = candidate;
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    return nullptr;
}

} // namespace qrt::transfer
