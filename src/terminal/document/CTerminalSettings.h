// The storage wrapper of a session's terminal data: it names the emulation and keeps the terminal data
// either inside the session file or in a terminal settings file of its own (".zze").
//
// Usage rules:
// - A record read from an archive makes its own terminal data (GetReadData); whoever reads it takes that
//   object (TakeReadData) or lets the record delete it.
// - The terminal data pointer of the session's record is the session's live terminal data, not owned.
#pragma once

#include <memory>

#include "platform/CObject.h"

class CArchive;
class CTeData;

class CTerminalSettings : public CObject {
    DECLARE_SERIAL(CTerminalSettings)
public:
    CTerminalSettings();
    ~CTerminalSettings() override;
    CTerminalSettings(const CTerminalSettings&) = delete;
    CTerminalSettings& operator=(const CTerminalSettings&) = delete;

    // The terminal data pointer, emulator name, embedded and modified flags and file name (not the
    // loaded flag, not an owned read copy).
    void Copy(const CTerminalSettings& other);

    CTeData* GetTeData() const { return m_pTeData; }
    void SetTeData(CTeData* data) { m_pTeData = data; }
    // The terminal data the last load made, still owned by the record; NULL when none.
    CTeData* GetReadData() const { return m_pReadData.get(); }
    std::unique_ptr<CTeData> TakeReadData();
    const CString& GetEmulatorName() const { return m_strEmulatorName; }
    void SetEmulatorName(LPCSTR name) { m_strEmulatorName = name ? name : ""; }
    const CString& GetFileName() const { return m_strFileName; }
    void SetFileName(LPCSTR name) { m_strFileName = name ? name : ""; }
    BOOL GetIfFileEmbedded() const { return m_bEmbedded; }
    void SetIfFileEmbedded(BOOL embedded) { m_bEmbedded = embedded; }
    BOOL IsLoaded() const { return m_bLoaded; }
    void SetModified(BOOL modified) { m_bModified = modified; }
    BOOL GetModified() const { return m_bModified; }

    void Serialize(CArchive& ar) override;
    // The whole record with its terminal data; FALSE (no message) when the file cannot be created.
    BOOL SaveToFile(LPCSTR path);
    // FALSE after message 221 when the file cannot be opened; a damaged file raises the archive
    // exception to the caller.
    BOOL LoadFromFile(LPCSTR path);

private:
    void SerializeBody(CArchive& ar, BOOL embedded);

    CTeData* m_pTeData = nullptr;
    std::unique_ptr<CTeData> m_pReadData; // made by a load; m_pTeData points at it while it is kept
    CString m_strEmulatorName;
    CString m_strFileName;
    BOOL m_bLoaded = TRUE;
    BOOL m_bEmbedded = TRUE;
    BOOL m_bReadingFile = FALSE; // a ".zze" file is being read
    BOOL m_bModified = TRUE;
};
