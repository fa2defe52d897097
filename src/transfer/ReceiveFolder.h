// Where received files go. A received name comes from the other side and is never trusted as a path:
// it is reduced to its last component and the data always land inside the folder the user chose, or,
// when none was chosen, inside the user's private temporary folder (0700). Files are created new, with
// mode 0600, so nobody else reads them and nothing prepared in advance is written through.
#pragma once

#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/Types.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>

namespace qrt::transfer {

// The longest file name the file systems take, in bytes.
constexpr size_t kMaxNameBytes = 255;

// A name no longer than a file system takes: a longer one loses the end of its stem, whole UTF-8
// characters at a time, and keeps its extension (up to 16 bytes of it), so that it can still be saved.
inline CString FitNameLength(const CString& name) {
    if (name.size() <= kMaxNameBytes)
        return name;
    const size_t dot = name.rfind('.');
    const CString extension =
        dot != CString::npos && dot > 0 && name.size() - dot <= 16 ? name.substr(dot) : CString();
    size_t keep = kMaxNameBytes - extension.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep; // name[keep] would begin the cut: it must not be the middle of a character
    return name.substr(0, keep) + extension;
}

// The last component of a name announced by a peer, with either separator; never empty, ".", ".."
// or containing a NUL or a separator. Control characters (C0, DEL and, in UTF-8, C1) become "_": a
// name is shown, listed and typed as it is stored, and a host must not put escape sequences or line
// ends into the user's file names.
inline CString SafeBaseName(const CString& announced) {
    CString name = announced.substr(0, announced.find('\0'));
    size_t slash = name.find_last_of("/\\");
    if (slash != CString::npos)
        name = name.substr(slash + 1);
    CString safe;
    safe.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        size_t length = byte < 0x80                    ? 1
                        : byte >= 0xC2 && byte <= 0xDF ? 2
                        : byte >= 0xE0 && byte <= 0xEF ? 3
                        : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                       : 0;
        for (size_t k = 1; k < length; ++k)
            if (i + k >= name.size() || (static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80)
                length = 0;
        if (length == 0) {
            // Not UTF-8: the byte stands alone, and 0x80-0x9F are the 8-bit controls (CSI among them).
            safe += byte >= 0x80 && byte <= 0x9F ? '_' : static_cast<char>(byte);
            ++i;
        } else if (byte < 0x20 || byte == 0x7F ||
                   (byte == 0xC2 && static_cast<unsigned char>(name[i + 1]) <= 0x9F)) {
            safe += '_';
            i += length;
        } else {
            safe.append(name, i, length);
            i += length;
        }
    }
    if (safe.empty() || safe == "." || safe == "..")
        return "unnamed";
    return FitNameLength(safe);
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

// Where a received file ended up.
struct PlacedFile {
    CString path;         // the file that holds the data now ("" when placing failed)
    bool renamed = false; // the destination existed and was kept: the data took a name beside it
    CString notice;       // what a file replaced could not keep of itself (its owner, group, set-ID bits)
    CString reason;       // why placing failed (the received file is then untouched)
};

// A name beside an existing file's: "name (1).ext", "name (2).ext" ... (".bashrc (1)" for a name that
// is all extension).
inline CString NumberedName(const std::filesystem::path& destination, int number) {
    const std::filesystem::path stem = destination.stem();
    const std::filesystem::path extension = destination.extension();
    return (destination.parent_path() /
            (stem.string() + " (" + std::to_string(number) + ")" + extension.string()))
        .string();
}

// Copies a received file (its temporary copy) to the destination the user chose, through the platform's
// file routine as every save: a new file gets the permissions a new file of the user's gets, and the
// received file's modification time. An existing file there is replaced only when `replace` says so, and
// then whole or not at all, as a save replaces it: through a link the file it leads to, with its mode,
// owner and group kept where they can be (notice says what could not); a link or file another user put
// in a shared folder is refused, with the reason. A name that is no file (a folder, a device) is never
// replaced. Otherwise, and whenever the destination's name is taken meanwhile, the data take the first
// free numbered name beside it. The received file itself is never changed.
inline PlacedFile PlaceReceivedFile(const CString& received, const CString& destination, bool replace) {
    constexpr DWORD kNewFileMode = 0666;
    PlacedFile placed;
    const auto failed = [&placed] {
        placed.reason = FileErrorReason();
        if (placed.reason.empty())
            placed.reason = "the file could not be written";
        return placed;
    };
    CString target;
    const bool intoFile = replace && (!FollowLinksForWriting(destination.c_str(), target) ||
                                      GetFileAttributes(target.c_str()) == INVALID_FILE_ATTRIBUTES ||
                                      IsRegularFile(target.c_str()));
    if (CopyFile(received.c_str(), destination.c_str(), intoFile ? FALSE : TRUE, kNewFileMode)) {
        placed.path = destination;
        placed.notice = TakeFileReplacementNotice();
        return placed;
    }
    if (GetLastError() != ERROR_FILE_EXISTS || intoFile)
        return failed();
    for (int number = 1; number <= 9999; ++number) {
        const CString candidate = NumberedName(std::filesystem::path(destination), number);
        if (CopyFile(received.c_str(), candidate.c_str(), TRUE, kNewFileMode)) {
            placed.path = candidate;
            placed.renamed = true;
            return placed;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return failed();
    }
    placed.reason = "no free name was found beside it";
    return placed;
}

} // namespace qrt::transfer
