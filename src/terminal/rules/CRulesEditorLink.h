// The hand-off of a session's rules to the rules editor: the rules written to a private temporary rules
// file (".ZZR", created exclusively, mode 0600), watched for the editor's saves, and deleted when the link
// ends.
//
// Usage rules: one link per session document, on the user-interface thread. Create writes the file;
// HasChanged tells (once per save) that the editor wrote it since it was last looked at; the destructor
// deletes the file.
#pragma once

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
    const CString& GetFileName() const { return m_strFile; }
    // TRUE once for every change of the file since Create or the last TRUE.
    BOOL HasChanged();

private:
    BOOL Stamp(FILETIME& written, DWORD& size) const;

    CString m_strFile;
    FILETIME m_written;
    DWORD m_size = 0;
};

} // namespace qrt::term
