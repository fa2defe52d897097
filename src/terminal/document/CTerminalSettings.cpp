// The terminal settings record: its archive form and its ".zze" file.
#include "terminal/document/CTerminalSettings.h"

#include "charsets/CharacterSets.h"
#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/ui/AfxMessageBox.h"
#include "terminal/document/DocumentStrings.h"

IMPLEMENT_SERIAL(CTerminalSettings, CObject, 1)

namespace {

constexpr int kArchiveBuffer = 4096;
// Terminal data stored by this version or earlier named the SCO console's character set the old way.
constexpr DWORD kLastOldCodePageVersion = 10;

} // namespace

CTerminalSettings::CTerminalSettings() = default;
CTerminalSettings::~CTerminalSettings() = default;

void CTerminalSettings::Copy(const CTerminalSettings& other) {
    m_pTeData = other.m_pTeData;
    m_strEmulatorName = other.m_strEmulatorName;
    m_bEmbedded = other.m_bEmbedded;
    m_bModified = other.m_bModified;
    m_strFileName = other.m_strFileName;
}

// When the record's own pointer refers to the read copy, it is cleared first, so after the
// handover the record keeps no pointer to an object it no longer owns and GetReadData returns
// null.
std::unique_ptr<CTeData> CTerminalSettings::TakeReadData() {
    if (m_pTeData == m_pReadData.get())
        m_pTeData = nullptr;
    return std::move(m_pReadData);
}

void CTerminalSettings::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The archive starts with a DWORD flag, 1 when the terminal data follows inline and 0 when
        // only a file name follows.
        ar << static_cast<DWORD>(m_bEmbedded ? 1 : 0);
        if (m_bEmbedded) {
            SerializeBody(ar, TRUE);
        } else {
            ar << m_strFileName;
            // The file is written with every save; a file that cannot be written is skipped quietly.
            SaveToFile(m_strFileName.c_str());
        }
        return;
    }
    DWORD embedded = 0;
    ar >> embedded;
    m_bEmbedded = embedded != 0;
    if (m_bEmbedded) {
        SerializeBody(ar, TRUE);
        return;
    }
    // A settings file holds the settings themselves: one that names a file again (itself, or another
    // that may name it back) is damaged.
    if (m_bReadingFile)
        AfxThrowArchiveException(CArchiveException::badSchema);
    CString name;
    ar >> name;
    m_strFileName = name;
    // Loading a non-embedded record reads the named file through LoadFromFile, and m_bLoaded keeps
    // whether that file could be opened.
    m_bLoaded = LoadFromFile(name.c_str());
    m_bEmbedded = FALSE;
}

void CTerminalSettings::SerializeBody(CArchive& ar, BOOL) {
    if (ar.IsStoring()) {
        ar << m_strEmulatorName;
        ar.WriteObject(m_pTeData);
        return;
    }
    CString name;
    ar >> name;
    std::unique_ptr<CTeData> data(static_cast<CTeData*>(ar.ReadNewObject(RUNTIME_CLASS(CTeData))));
    if (!data)
        AfxThrowArchiveException(CArchiveException::genericException);
    // CTeData::m_dwDocVersion is the static version of the data being read: a body of version 10
    // whose emulator is "SCO" has its character set text converted, while one of version 11 does
    // not.
    if (CTeData::m_dwDocVersion <= kLastOldCodePageVersion && name == "SCO")
        ConvertOldCodePage(data->m_strCharacterSetText);
    m_strEmulatorName = name;
    // Any earlier read copy is deleted here, and the record's pointer now refers to the new one.
    m_pReadData = std::move(data);
    m_pTeData = m_pReadData.get();
}

BOOL CTerminalSettings::SaveToFile(LPCSTR path) {
    FileReplacement replacement;
    CFile file;
    if (!path || !file.OpenReplacement(path, replacement))
        return FALSE;
    const BOOL embedded = m_bEmbedded;
    // With the flag forced on, the nested Serialize writes flag 1 and the body instead of a file
    // name, which would otherwise save to the file again.
    m_bEmbedded = TRUE;
    try {
        CArchive ar(&file, CArchive::store, kArchiveBuffer);
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (...) {
        // The caller's flag comes back before the exception goes on; Commit is never reached.
        m_bEmbedded = embedded;
        throw;
    }
    m_bEmbedded = embedded;
    // The modified flag and file name change only after a successful commit.
    if (!replacement.Commit())
        return FALSE;
    m_bModified = FALSE;
    m_strFileName = path;
    return TRUE;
}

BOOL CTerminalSettings::LoadFromFile(LPCSTR path) {
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead)) {
        CString text = qrt::term::DocumentText(qrt::term::IDS_TERMINAL_SETTINGS_NOT_OPENED);
        const std::size_t at = text.find("%1");
        if (at != CString::npos)
            text.replace(at, 2, path ? path : "");
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
        return FALSE;
    }
    const BOOL embedded = m_bEmbedded;
    m_bEmbedded = TRUE;
    // While this flag is set, a file whose own flag is 0, naming yet another file, raises
    // badSchema instead of loading files in a loop.
    m_bReadingFile = TRUE;
    try {
        CArchive ar(&file, CArchive::load, kArchiveBuffer);
        Serialize(ar);
        ar.Close();
    } catch (...) {
        m_bEmbedded = embedded;
        // Both flags are restored, so a later session load is not rejected as a nested one.
        m_bReadingFile = FALSE;
        throw;
    }
    m_bReadingFile = FALSE;
    m_bEmbedded = embedded;
    m_bModified = FALSE;
    m_strFileName = path;
    return TRUE;
}
