// The hand-off of a session's rules (or of an embedded object's bytes) to the server that edits them: a
// private temporary file (".ZZR" for rules; created exclusively, mode 0600), watched for the server's
// saves, and deleted when the link ends.
//
// Usage rules: one link per session document, on the user-interface thread. Create writes the file;
// HasChanged tells (once per save) that the editor wrote it since it was last looked at; the destructor
// deletes the file.
#pragma once

#include <vector>

#include "platform/FileSystem.h"
#include "platform/Types.h"

class CParseDetails;

namespace qrt::term {

class CRulesEditorLink {
public:
    CRulesEditorLink() = default;
    ~CRulesEditorLink();
    CRulesEditorLink(const CRulesEditorLink&) = delete;
    CRulesEditorLink& operator=(const CRulesEditorLink&) = delete;

    // Writes the rules to a new temporary rules file. FALSE when no file could be made (folder gives
    // out the folder tried, for the message) or written.
    BOOL Create(CParseDetails& rules, CString& folder);
    // Writes an embedded object's bytes to a new temporary file with the server's ending (".zzr"), as
    // Create does.
    BOOL CreateWithData(const std::vector<BYTE>& data, const CString& extension, CString& folder);
    // The file's bytes as they are now; FALSE when it cannot be read.
    BOOL ReadData(std::vector<BYTE>& data) const;
    const CString& GetFileName() const { return m_strFile; }
    // TRUE once for every change of the file since Create or the last TRUE.
    BOOL HasChanged();
    // The link ends without deleting the file (an editor still running may yet save into it).
    void KeepFile() { m_strFile.clear(); }

private:
    BOOL MakeFile(const CString& extension, CString& folder);
    BOOL Stamp(FILETIME& written, DWORD& size) const;

    CString m_strFile;
    FILETIME m_written;
    DWORD m_size = 0;
};

} // namespace qrt::term
