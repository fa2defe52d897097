// The key map of one terminal session: what each mapped PC key combination does (CMapData records), the
// programmable terminal keys, and the three plug-ins that give keys their meaning: the emulation plug-in
// (the terminal library), the PC keyboard layout and the terminal keyboard layout. The session document
// owns one, stores it in the session file or a ".zzk" file of its own, and asks it for every keystroke;
// the terminal engine reaches it through ITeKeyMap to let the host program keys.
//
// Usage rules:
// - LookUpKey hands out a combination's items one call at a time and keeps its place between calls:
//   call it with the same arguments until it returns null, then read `more` (1: not mapped, 0: mapped
//   and finished). Finish one key before looking up another.
// - Sequences the host programs (ProgramKey) last for the session: every stored form (session, own
//   file, hand-off file) carries the user's own sequences, and a reload drops what the host programmed.
// - Library names read from a file are reduced to their file name, so a key map can only bind plug-ins
//   of the installation's plug-in folder. A file that refers to itself, directly or through other files,
//   is refused as a damaged archive.
// - Modules are loaded by the key map and never released by its destructor (copies share them).
// - Used on the user-interface thread; the hand-off worker reloads the map only while the sheet that
//   edits it is disabled.
#pragma once

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/ITeKeyMap.h"
#include "platform/CObject.h"
#include "platform/Module.h"
#include "platform/Types.h"
#include "utils/CMapData.h"
#include "utils/CTerminalKeyMappings.h"

class CArchive;
class CKeyboardSettingsPage;
class CPropertySheet;
class CWnd;

class CKeyMapInfo : public CObject, public ITeKeyMap {
    DECLARE_SERIAL(CKeyMapInfo)
public:
    CKeyMapInfo();
    CKeyMapInfo(const CKeyMapInfo&) = delete;
    CKeyMapInfo& operator=(const CKeyMapInfo&) = delete;
    ~CKeyMapInfo() override;

    // ---- Accessors ----
    CString GetFileName() const { return m_strFileName; }
    BOOL GetIfFileEmbedded() const { return m_bEmbedded; }
    void SetIfFileEmbedded(BOOL embedded) { m_bEmbedded = embedded ? 1 : 0; }
    CString GetPCDLLName() const { return m_strPCDLLName; }
    CString GetTermDLLName() const { return m_strTermDLLName; }
    HMODULE GetPCDLLInstance() const { return m_hPCDLL; }
    HMODULE GetTermDLLInstance() const { return m_hTermDLL; }
    HMODULE GetTermKeyboardDLLInstance() const { return m_hTermKeyboardDLL; }
    CString GetTermKeyboardTypeName() override { return m_strTermKeyboardTypeName; }
    CKeyboardSettingsPage* GetSettingsPage() const { return m_pSettingsPage; }
    void SetPage(CKeyboardSettingsPage* page) { m_pSettingsPage = page; }
    BOOL IsNumLockProgrammed() const { return m_bNumLockProgrammed; }
    BOOL IsModified() const { return m_bModified; }
    void SetModified(BOOL modified = TRUE) { m_bModified = modified ? 1 : 0; }
    BOOL GetProcessTerminalAltKey() const { return m_bProcessTerminalAltKey; }
    void SetProcessTerminalAltKey(BOOL on) { m_bProcessTerminalAltKey = on ? 1 : 0; }
    int GetNumberOfMapItems() const { return static_cast<int>(m_mapData.size()); }
    // An index outside the list raises CInvalidArgException.
    CMapData* GetMapData(int index) const;
    const CTerminalKeyMappings& GetTerminalKeyMappings() const { return m_terminalKeys; }
    // Clears the terminal keyboard module (without releasing it), the keyboard type and the Alt-key flag.
    void InitData();

    // ---- Look-up ----
    // The next item of the combination; see the usage rules above.
    CMapItem* LookUpKey(UINT code, int shift, int ctrl, int alt, int altGr, int numLock, int* more);
    // The first record for exactly this combination, or null.
    CMapData* LookUpMapData(UINT code, int shift, int ctrl, int alt, int altGr, int numLock) const;
    // The PC layout's IsKeypadKey; 0 without the layout or the export.
    int IsPCKeyPadKey(UINT code) const;
    // 1 when the terminal keyboard layout says it is a PC-style keyboard.
    int IsPCKeyboardStyle() override;

    // ---- Key texts ----
    // The PC layout's text of a key (label, long name, picture name on up to three lines).
    CString LoadPCDLLString(UINT code, int keypadMode) const;
    // The long name of a key, else its label.
    CString GetPCKeyDisplayText(UINT code) const;
    // The whole combination, such as "Ctrl-Alt-F1".
    CString GetPCKeyText(const CMapData* mapData) const;

    // ---- Copy, clear, configure ----
    // Makes this map a deep copy of other (not the embedded flags, page or hand-off state).
    void LoadContents(const CKeyMapInfo& other);
    void ClearArray();
    // Passes every item to the terminal keyboard layout's ConfigureMapItem, where it has one.
    void ConfigureMapItems();

    // ---- Storage (archive, files, defaults) ----
    void Serialize(CArchive& ar) override;
    // The whole map to / from a file of its own; 0 when the file does not open. Archive exceptions pass.
    BOOL SaveToFile(LPCSTR path);
    BOOL LoadFromFile(LPCSTR path);
    // As above with the map's own embedded flag, reporting every failure in a message box.
    BOOL SaveContents(LPCSTR path);
    BOOL OpenKeyMap(LPCSTR path);
    // Loads the default map of a keyboard type for a terminal library; 0 after a message.
    BOOL OpenDefaults(LPCSTR termDLLName, LPCSTR keyboardTypeName);
    // Writes the map to a new private file in the folder; 0 after a message.
    BOOL GenerateTempFile(LPCSTR folder, CString* path);
    static void ReportOpenSessionFail(LPCSTR name);

    // ---- Programmable terminal keys and send-string tokens ----
    void LoadDefaultKeyMap();
    int ProgramKey(LPCSTR keyString, unsigned long direction) override;
    CSingleTerminalKeyMapping* LookUpKeyByDescription(LPCSTR description) const;
    BOOL LookUpKeyMapDataEscSequenceByDescription(LPCSTR description, CString& out) const;
    void DeTokenizeSendKeys(CString& text) const;

    // ---- Settings page and hand-off to the keyboard mapping program ----
    // Adds the keyboard page for the working copy to the sheet; 0 without a sheet or with a page open.
    BOOL BeginConfig(CPropertySheet* sheet, CKeyMapInfo* workingCopy, CString* terminalTypeName);
    // Takes the working copy back when accepted and removes the page; 0 without a sheet or page.
    BOOL EndConfig(CPropertySheet* sheet, CKeyMapInfo* workingCopy, BOOL accepted);
    // Starts the keyboard mapping program on a private temporary copy of this map; 1 when it started. A
    // missing program is told to the user.
    BOOL Configure(LPCSTR unused1 = nullptr, LPCSTR unused2 = nullptr);
    // Reads the copy back once the program has ended (on the user-interface thread, told by the page)
    // and deletes it; a changed one only when the sheet ends (EndConfig), having kept it in the documents
    // folder if the terminal ended with the sheet still up.
    void FinishConfigure();
    // The terminal ends while the keyboard mapping program it started runs: its file is removed and the
    // program asked to end (not waited for), which keeps unsaved changes of the map in the documents
    // folder; a changed map it handed back before is kept there from here, whether it was read back into
    // a sheet that is still up or not.
    static void EndConfigureAtStop();
    // The keyboard mapping program's arguments for a hand-off file (argv[0] is the program).
    static CStringArray BuildConfigureCommandLine(const CString& path, BOOL numLockOn);
    // Loads the terminal keyboard layout registered for the current keyboard type.
    void LoadTermKeyboardLibrary();

private:
    void AddRecord(std::unique_ptr<CMapData> record);
    void BindModules();
    void LoadSerializedRecords(CArchive& ar);
    void StoreRecords(CArchive& ar);
    BOOL RunReportedFile(LPCSTR path, bool storing);
    FARPROC TermKeyboardProc(LPCSTR name) const;

    CString m_strFileName;
    int m_bProcessTerminalAltKey = 0;
    int m_bLastSavedEmbedded = 1;
    std::vector<std::unique_ptr<CMapData>> m_mapData;
    std::unordered_map<WORD, CMapData*> m_scanCodeIndex; // first hot spot's scan code; later wins
    CMapData* m_pLookUpRecord = nullptr;
    int m_nLookUpPosition = 0;
    CString m_strPCDLLName;
    CString m_strTermDLLName;
    CKeyboardSettingsPage* m_pSettingsPage = nullptr;
    HMODULE m_hTermDLL = nullptr;
    HMODULE m_hPCDLL = nullptr;
    HANDLE m_hConfigureProcess = nullptr;
    CWnd* m_pConfigureParent = nullptr;
    int m_bNumLockProgrammed = 0;
    int m_bModified = 1;
    CTerminalKeyMappings m_terminalKeys;
    int m_bEmbedded = 1;
    CString m_strTermKeyboardTypeName;
    HMODULE m_hTermKeyboardDLL = nullptr;
    // The user's own sequence and direction of every item the host has reprogrammed this session.
    struct UserValue {
        CString readable;
        DWORD direction;
    };
    std::map<const CMapItem*, UserValue> m_hostProgrammed;
};
