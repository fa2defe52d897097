// An object's file for its server (OleItemFile.h).
#include "platform/ui/OleItemFile.h"

#include <cstdio>

#include "platform/TempFiles.h"

namespace qrt::ui {

// Deletes the file unless KeepFile cleared the name, so the file lives only as long as this object
// unless it was kept.
ItemFile::~ItemFile() {
    if (!m_strFile.empty())
        DeleteFile(m_strFile.c_str());
}

// GetTempFileName creates a unique empty ".TMP" file. Its last four characters are then swapped
// for the ending, so "QRT1A2.TMP" with ".zzr" becomes "QRT1A2.zzr". If that name already exists,
// the exclusive create fails and another name is tried, up to 16 times. Folder is set even on
// failure, so the caller can name it in a message.
BOOL ItemFile::MakeFile(const CString& extension, CString& folder) {
    char path[MAX_PATH] = {};
    if (GetTempPath(sizeof path, path) == 0)
        return FALSE;
    folder = path;
    // Servers know their files by their ending: the unique name's ".TMP" gets the server's. The new name
    // is created exclusively too, so a name someone made in advance is never written through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[MAX_PATH] = {};
        if (GetTempFileName(folder.c_str(), "QRT", 0, name) == 0)
            return FALSE;
        CString fileName(name);
        // The ".TMP" placeholder is only needed to pick a unique name, so it is removed.
        DeleteFile(name);
        fileName.replace(fileName.size() - 4, 4, extension);
        if (std::FILE* file = CreateExclusiveFile(fileName.c_str())) {
            std::fclose(file);
            m_strFile = fileName;
            return TRUE;
        }
    }
    return FALSE;
}

void ItemFile::Discard() {
    if (!m_strFile.empty())
        DeleteFile(m_strFile.c_str());
    m_strFile.clear();
}

BOOL ItemFile::CreateWithData(const std::vector<BYTE>& data, const CString& extension, CString& folder) {
    // "zzr" becomes ".zzr" and ".zzr" stays as it is; an empty extension becomes "." here but is
    // refused on the next line.
    const CString ending = extension.empty() || extension[0] != '.' ? "." + extension : extension;
    // A separator in the ending could put the file outside the temporary folder, so such an ending
    // is refused.
    if (extension.empty() || ending.find_first_of("/\\") != CString::npos || !MakeFile(ending, folder))
        return FALSE;
    std::FILE* file = std::fopen(m_strFile.c_str(), "wb");
    // Empty data counts as written without calling fwrite, which leaves an empty file.
    const bool written =
        file && (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size());
    // The close is checked too, because buffered bytes are written then; a failure at either step
    // deletes the file so no partial copy remains.
    const bool closed = !file || std::fclose(file) == 0;
    if (!written || !closed) {
        Discard();
        return FALSE;
    }
    // The stamp is taken after writing, so HasChanged does not report the file's own creation.
    TakeStamp();
    return TRUE;
}

BOOL ItemFile::ReadData(std::vector<BYTE>& data) const {
    // Reads in 64 KiB blocks until fread returns 0. The caller's vector is replaced only after a
    // read without error, so it stays as it was on failure.
    std::FILE* file = m_strFile.empty() ? nullptr : std::fopen(m_strFile.c_str(), "rb");
    if (!file)
        return FALSE;
    std::vector<BYTE> bytes;
    BYTE block[65536];
    size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + read);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        return FALSE;
    data = std::move(bytes);
    return TRUE;
}

BOOL ItemFile::Stamp(FILETIME& written, DWORD& size) const {
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(m_strFile.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(find);
    written = found.ftLastWriteTime;
    // Only the low 32 bits of the size go into the stamp.
    size = found.nFileSizeLow;
    return TRUE;
}

// A missing name or unreadable stamp gives FALSE and keeps the old stamp. A difference is stored,
// so the next call gives FALSE until the file changes again.
BOOL ItemFile::HasChanged() {
    FILETIME written;
    DWORD size = 0;
    if (m_strFile.empty() || !Stamp(written, size))
        return FALSE;
    if (written.dwLowDateTime == m_written.dwLowDateTime &&
        written.dwHighDateTime == m_written.dwHighDateTime && size == m_size)
        return FALSE;
    m_written = written;
    m_size = size;
    return TRUE;
}

} // namespace qrt::ui
