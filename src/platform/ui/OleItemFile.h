// An object's data handed to its server (OleClientItem.h): a private temporary file with the server's
// ending (created exclusively, mode 0600), watched for the server's saves and deleted when the file
// object goes.
#pragma once

#include <vector>

#include "platform/FileSystem.h"
#include "platform/Types.h"

namespace qrt::ui {

// What a reader that ends with nobody left to ask adds to its hand-off file's name as it puts the file
// out of the server's reach: a server that finds the file so named has nobody to ask either, and keeps
// its work unasked (removing the file).
inline constexpr char kEndedUnaskedEnding[] = ".ended";

class ItemFile {
public:
    ItemFile() = default;
    virtual ~ItemFile();
    ItemFile(const ItemFile&) = delete;
    ItemFile& operator=(const ItemFile&) = delete;

    // Writes the bytes to a new temporary file with the ending given (".zzr"). FALSE when no file could
    // be made (folder gives out the folder tried, for a message) or written.
    BOOL CreateWithData(const std::vector<BYTE>& data, const CString& extension, CString& folder);
    // The file's bytes as they are now; FALSE when it cannot be read.
    BOOL ReadData(std::vector<BYTE>& data) const;
    const CString& GetFileName() const { return m_strFile; }
    // TRUE once for every change of the file since it was made or the last TRUE.
    BOOL HasChanged();
    // The file object ends without deleting the file (a server still running may yet save into it).
    void KeepFile() { m_strFile.clear(); }

protected:
    // A new empty temporary file of that ending becomes the file.
    BOOL MakeFile(const CString& extension, CString& folder);
    // The file as written now is the one HasChanged compares with; FALSE when it cannot be read.
    BOOL TakeStamp() { return Stamp(m_written, m_size); }
    // Forgets the file after a failed write, deleting it.
    void Discard();

private:
    BOOL Stamp(FILETIME& written, DWORD& size) const;

    CString m_strFile;
    FILETIME m_written{};
    DWORD m_size = 0;
};

} // namespace qrt::ui
