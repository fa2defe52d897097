// The connection settings of one session: protocol, host, user, the password as far as it is kept,
// connect timeout, user-name option, the host-support settings and the protocol plug-in's own data,
// held in one packed block (str_connect_info, Transport.h) that the engine hands to the comms library at
// connect time. Stored inside the session file or in a connection file of its own (".zzc").
//
// Usage rules:
// - Every setter rebuilds the whole block; pointers from the getters are valid only until the next
//   change of the object.
// - The password never reaches a file: every character of it is written as NUL (the password in memory
//   stays). Read back, it is an empty text at its offset.
// - A block read from an archive is checked before use: every offset and length must lie inside it, a
//   string must end inside the string area and the protocol data inside the block. A block that does not
//   raises CArchiveException::genericException and leaves the object as it was. Blocks of the older
//   layouts are brought to the current one as they are read.
#pragma once

#include <memory>
#include <vector>

#include "platform/CObject.h"
#include "platform/Transport.h"

class CArchive;
class CConnectivityPage;
class CppHostSupport;
class CPropertySheet;

// The host-support settings handed to AdjustForHostSupport (the Host Support page's values).
struct str_host_support_settings {
    DWORD enabled;
    const char* serverCommand;
    DWORD autoDisconnect;
    DWORD updateUtmp;
    DWORD createPrinter;
    const char* printerName;
};

class CConnectInfo : public CObject {
    DECLARE_SERIAL(CConnectInfo)
public:
    static constexpr DWORD kArchiveMarker = 0xFFFFFFFFu;
    static constexpr DWORD kArchiveVersion = 51000;
    static constexpr DWORD kDefaultConnectTimeout = 10;

    // A new block: embedded, version 51000; "Password Required" and "UserNameOption" of the user's
    // "Common" key (0 and 1 when absent), timeout 10, host support off with auto disconnect and utmp
    // update on.
    CConnectInfo();
    explicit CConnectInfo(int hostSupportPage);
    CConnectInfo(DWORD protocolType, int hostSupportPage);
    explicit CConnectInfo(const CConnectInfo* other);
    // Reads itself from the loading archive.
    explicit CConnectInfo(CArchive& ar);
    ~CConnectInfo() override;
    CConnectInfo(const CConnectInfo&) = delete;
    CConnectInfo& operator=(const CConnectInfo&) = delete;

    // Takes the other's block (with its file name and embedded flag) when it has one; the
    // host-support-page flag, archive version and use-setup-defaults flag in any case.
    void Copy(const CConnectInfo* other);

    str_connect_info* GetConnectionInfo();
    const str_connect_info* GetConnectionInfo() const;
    // Texts of the block, NULL when the block has none.
    const char* GetHostName() const;
    const char* GetUserNameA() const;
    const char* GetPassword() const;
    const char* GetProtocolName() const;
    const char* GetHSSCmd() const;
    const char* GetPrinterName() const;
    DWORD GetProtocolType() const;
    BOOL IsPasswordRequired() const;
    str_protocol_data* GetProtocolData();
    const str_protocol_data* GetProtocolData() const;
    DWORD GetConnectTimeout() const;
    DWORD GetUserNameOption() const;
    BOOL IsHostSupportEnabled() const;
    BOOL IsAutoDisconnectSet() const;
    BOOL IsUpdateUtmpFileSet() const;
    BOOL IsPrinterToBeCreated() const;

    CString GetFileName() const { return m_fileName; }
    int GetIfFileEmbedded() const { return m_embedded; }
    void SetIfFileEmbedded(int embedded) { m_embedded = embedded; }
    void SetUseSetupDefaults(int use) { m_useSetupDefaults = use; }
    int GetUseSetupDefaults() const { return m_useSetupDefaults; }
    void ForceHSSSelection(int force) { m_forceHostSupportSelection = force; }
    int GetHostSupportPage() const { return m_hostSupportPageWanted; }
    DWORD GetArchiveVersion() const { return m_archiveVersion; }
    // FALSE after a failed attempt to read the external connection file.
    int IsFileRead() const { return m_fileRead; }
    // String 20061, "exec znl_ixsrv"; 1.
    int GetDefaultHssCmd(CString& text) const;
    // While a configuration runs, the Connection page's current flags; else those of the last one.
    int ConfigChanged() const;
    int ReconnectRequired() const;

    // Each rebuilds the block with one value replaced; 1, or 0 with the old block kept.
    int SetHostName(const char* host);
    int SetUserName(const char* user);
    int SetPassword(const char* password);
    int SetProtocolName(const char* protocolName);
    int SetProtocolType(DWORD protocolType);
    int SetPasswordRequired(DWORD required);
    int SetProtocolData(const str_protocol_data* data); // copied into the block
    int SetConnectTimeout(DWORD seconds);
    int SetUserNameOption(DWORD option);

    // Builds a new block from the values; 1, or 0 with the old block kept when memory runs out.
    int UpdateInfo(const char* host, const char* user, const char* password, const char* protocolName,
                   DWORD protocolType, DWORD passwordRequired, const str_protocol_data* protocolData,
                   DWORD connectTimeout, DWORD userNameOption, DWORD hostSupportEnabled,
                   const char* serverCommand, DWORD autoDisconnect, DWORD updateUtmp, DWORD createPrinter,
                   const char* printerName);
    // Replaces the host-support fields and texts; 1, or 0 with the old block kept.
    int AdjustForHostSupport(const str_host_support_settings& settings);

    // The export of the same name of the block's protocol plug-in, called with the block's protocol
    // data; its result, or 0 with TRANSPORT_ERROR_NOT_REGISTERED, _NO_LIBRARY or _NO_EXPORT stored.
    int GetProtocolSpecific(int id, void* value);
    int SetProtocolSpecific(int id, void* value);

    // Adds the Connection page (editing a working copy) and, when this object was made with the
    // host-support-page flag, the Host Support page to the sheet. 1; 0 when a configuration already runs
    // or a page could not be made.
    int BeginConfig(CPropertySheet* sheet);
    // Ends the configuration that BeginConfig started: when accepted and something changed this object
    // takes the working copy and the remote-system lists and registry defaults are stored; the Host
    // Support page's values are applied when accepted. The pages are removed and destroyed. 1; 0 without
    // a running configuration.
    int EndConfig(CPropertySheet* sheet, BOOL accepted);

    void Serialize(CArchive& ar) override;
    // Writes the embedded form to the file and remembers the name; the open's result.
    BOOL SaveToFile(const char* fileName);
    // Reads the file's archive form, keeping the object's embedded flag; FALSE when the file cannot be
    // opened or does not hold valid settings (the object is then unchanged).
    BOOL LoadFromFile(const char* fileName);

private:
    void InitNewBlock(DWORD protocolType);
    void Store(CArchive& ar, bool embeddedForm) const;
    void Load(CArchive& ar, bool fromConnectionFile);
    // Checks a block read from an archive and brings it to the current layout.
    static std::vector<BYTE> UpgradeBlock(const std::vector<BYTE>& raw, const CString& archiveName);
    void AdoptReadBlock(std::vector<BYTE> block);
    void ApplySetupDefaults();
    void UpdateProtocolData();
    BOOL ReadConnectionFile(const CString& fileName);
    BOOL WriteConnectionFile(const CString& fileName) const;
    const char* Text(DWORD offset) const;

    std::vector<BYTE> m_block; // header, strings, protocol data in one piece
    CString m_fileName;
    int m_embedded = 1;
    int m_changed = 0;
    int m_reconnectRequired = 0;
    int m_useSetupDefaults = 0;
    DWORD m_archiveVersion = kArchiveVersion;
    int m_hostSupportPageWanted = 0;
    int m_fileRead = 1;
    int m_forceHostSupportSelection = 0;
    std::unique_ptr<CConnectivityPage> m_connectionPage;
    std::unique_ptr<CppHostSupport> m_hostSupportPage;
};
