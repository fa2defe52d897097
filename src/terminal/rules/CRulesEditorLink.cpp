// The rules editor's hand-off file.
#include "terminal/rules/CRulesEditorLink.h"

#include <cstdio>

#include "platform/TempFiles.h"
#include "rules/CParseDetails.h"

namespace qrt::term {

CRulesEditorLink::~CRulesEditorLink() {
    if (!m_strFile.empty())
        DeleteFile(m_strFile.c_str());
}

BOOL CRulesEditorLink::Create(CParseDetails& rules, CString& folder) {
    char path[MAX_PATH] = {};
    if (GetTempPath(sizeof path, path) == 0)
        return FALSE;
    folder = path;
    // The editor knows rules files by their ".ZZR" ending: the unique name's ".TMP" becomes ".ZZR". The
    // new name is created exclusively too, so a name someone made in advance is never written through.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[MAX_PATH] = {};
        if (GetTempFileName(folder.c_str(), "QRT", 0, name) == 0)
            return FALSE;
        CString rulesName(name);
        DeleteFile(name);
        rulesName.replace(rulesName.size() - 3, 3, "ZZR");
        if (std::FILE* file = CreateExclusiveFile(rulesName.c_str())) {
            std::fclose(file);
            m_strFile = rulesName;
            break;
        }
    }
    if (m_strFile.empty())
        return FALSE;
    if (!rules.ArchiveToFile(m_strFile.c_str())) {
        DeleteFile(m_strFile.c_str());
        m_strFile.clear();
        return FALSE;
    }
    Stamp(m_written, m_size);
    return TRUE;
}

BOOL CRulesEditorLink::Stamp(FILETIME& written, DWORD& size) const {
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile(m_strFile.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(find);
    written = found.ftLastWriteTime;
    size = found.nFileSizeLow;
    return TRUE;
}

BOOL CRulesEditorLink::HasChanged() {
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

} // namespace qrt::term
