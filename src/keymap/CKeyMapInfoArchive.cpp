// The key-map archive (session component, ".zzk" file, hand-off file and the layouts' default maps), the
// file operations around it, the binding of the three plug-ins it names and the loading of a keyboard
// type's defaults.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyMapResources.h"
#include "keymap/KeyboardLayoutExports.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/TempFiles.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr DWORD kArchiveVersion = 3;
constexpr int kArchiveBufferSize = 4096;

// The files being read on this thread, outermost first: a file that refers back to one of them would
// be read for ever.
thread_local std::vector<CString> t_filesBeingRead;

CString CanonicalPath(LPCSTR path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? CString(resolved) : CString(path);
}

class FileBeingRead {
public:
    explicit FileBeingRead(LPCSTR path) {
        CString canonical = CanonicalPath(path);
        if (std::find(t_filesBeingRead.begin(), t_filesBeingRead.end(), canonical) != t_filesBeingRead.end())
            AfxThrowArchiveException(CArchiveException::badIndex, path);
        t_filesBeingRead.push_back(std::move(canonical));
    }
    ~FileBeingRead() { t_filesBeingRead.pop_back(); }
    FileBeingRead(const FileBeingRead&) = delete;
    FileBeingRead& operator=(const FileBeingRead&) = delete;
};

// A library named by a file binds only a plug-in of the installation's folder: any folder part of the
// stored name (a Windows path, an absolute Linux path) is dropped.
CString LibraryFileName(const CString& stored) {
    const size_t slash = stored.find_last_of("/\\:");
    return slash == CString::npos ? stored : stored.substr(slash + 1);
}

HMODULE LoadNamedLibrary(const CString& stored) {
    const CString name = LibraryFileName(stored);
    return name.empty() ? nullptr : LoadLibrary(name.c_str());
}

CString KeyboardKey(const CString& typeName) {
    return "Common\\Keyboards\\" + typeName;
}

CString ReadMachineText(const CString& key, LPCSTR value) {
    CString text;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

CString Trimmed(const CString& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == CString::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Restores the user's own sequences for the time a map is stored and the host's afterwards.
class UserValuesWhileStoring {
public:
    template <class Map> explicit UserValuesWhileStoring(const Map& programmed) {
        for (const auto& [item, user] : programmed) {
            auto* changed = const_cast<CMapItem*>(item);
            m_host.push_back({changed, changed->GetReadableSequence(), changed->GetDirection()});
            changed->SetSequence(user.readable.c_str(), TRUE);
            changed->SetDirection(user.direction);
        }
    }
    ~UserValuesWhileStoring() {
        for (const Saved& saved : m_host) {
            saved.item->SetSequence(saved.readable.c_str(), TRUE);
            saved.item->SetDirection(saved.direction);
        }
    }
    UserValuesWhileStoring(const UserValuesWhileStoring&) = delete;
    UserValuesWhileStoring& operator=(const UserValuesWhileStoring&) = delete;

private:
    struct Saved {
        CMapItem* item;
        CString readable;
        DWORD direction;
    };
    std::vector<Saved> m_host;
};

} // namespace

CString KeyMapString(UINT id) {
    return LoadResourceString(GetModuleHandleFromAddress(&CKeyMapInfo::classCKeyMapInfo), id);
}

void ShowKeyMapMessage(UINT id, const CString& name) {
    CString text = KeyMapString(id);
    const size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, name);
    MessageBox(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONSTOP);
}

void CKeyMapInfo::ReportOpenSessionFail(LPCSTR name) {
    ShowKeyMapMessage(IDS_KEYMAP_LOAD_FAILED, name ? name : "");
}

// ---- Archive ----

void CKeyMapInfo::StoreRecords(CArchive& ar) {
    UserValuesWhileStoring userValues(m_hostProgrammed);
    ar << m_strTermDLLName << m_strPCDLLName << static_cast<DWORD>(m_mapData.size());
    for (const auto& record : m_mapData)
        ar << static_cast<const CObject*>(record.get());
}

void CKeyMapInfo::LoadSerializedRecords(CArchive& ar) {
    ar >> m_strTermDLLName;
    ClearArray();
    DWORD count = 0;
    ar >> m_strPCDLLName >> count;
    for (DWORD i = 0; i < count; ++i) {
        // A record is at least its two counts: a count beyond the data is a damaged file.
        if (ar.GetBytesLeft() < 2 * sizeof(DWORD))
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName.c_str());
        CObject* object = ar.ReadNewObject(RUNTIME_CLASS(CMapData));
        if (!object)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName.c_str());
        AddRecord(std::unique_ptr<CMapData>(static_cast<CMapData*>(object)));
    }
    BindModules();
}

void CKeyMapInfo::BindModules() {
    // Modules are shared with copies of this map, so a handle is dropped rather than freed.
    m_hPCDLL = LoadNamedLibrary(m_strPCDLLName);
    if (!m_hTermDLL)
        m_hTermDLL = LoadNamedLibrary(m_strTermDLLName);
    m_hTermKeyboardDLL = nullptr;
    if (m_strTermKeyboardTypeName.empty()) {
        CString terminalName;
        GetTerminalNameFromDLLName(m_strTermDLLName.c_str(), &terminalName);
        if (!terminalName.empty()) {
            const CString keyboards =
                ReadMachineText("Common\\Emulators\\" + terminalName, "supported keyboards");
            m_strTermKeyboardTypeName = Trimmed(keyboards.substr(0, keyboards.find(',')));
        }
    }
    LoadTermKeyboardLibrary();
}

void CKeyMapInfo::LoadTermKeyboardLibrary() {
    m_hTermKeyboardDLL = nullptr;
    if (m_strTermKeyboardTypeName.empty())
        return;
    const CString library = ReadMachineText(KeyboardKey(m_strTermKeyboardTypeName), "dll name");
    if (!library.empty())
        m_hTermKeyboardDLL = LoadNamedLibrary(library);
}

void CKeyMapInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kArchiveVersion << m_strTermKeyboardTypeName << static_cast<DWORD>(m_bProcessTerminalAltKey)
           << static_cast<DWORD>(m_bEmbedded);
        if (!m_bEmbedded) {
            ar << m_strFileName;
            // The map itself goes to its own file; the session keeps only the reference, so a failure
            // here is told to the user but does not stop the session from being saved.
            BOOL saved = FALSE;
            try {
                saved = SaveToFile(m_strFileName.c_str());
            } catch (const CException&) {
                saved = FALSE;
            }
            if (!saved)
                ShowKeyMapMessage(IDS_KEYMAP_SAVE_FAILED, m_strFileName);
            return;
        }
        StoreRecords(ar);
        return;
    }

    DWORD version = 0;
    ar >> version;
    if (version > 2) {
        DWORD altKey = 0;
        ar >> m_strTermKeyboardTypeName >> altKey;
        m_bProcessTerminalAltKey = altKey ? 1 : 0;
    }
    if (version >= 2) {
        DWORD embedded = 0;
        ar >> embedded;
        m_bEmbedded = embedded ? 1 : 0;
    }
    if (version == 1 || m_bEmbedded) {
        LoadSerializedRecords(ar);
    } else {
        CString fileName;
        ar >> fileName;
        // A missing own file leaves the session usable with an empty map that is saved back to it.
        if (!LoadFromFile(fileName.c_str())) {
            m_strFileName = fileName;
            ShowKeyMapMessage(IDS_KEYMAP_LOAD_FAILED, fileName);
        }
    }
    LoadDefaultKeyMap();
    ConfigureMapItems();
}

// ---- Files ----

BOOL CKeyMapInfo::SaveToFile(LPCSTR path) {
    if (!path || !*path)
        return FALSE;
    m_bLastSavedEmbedded = m_bEmbedded;
    FileReplacement replacement;
    CFile file;
    if (!file.OpenReplacement(path, replacement))
        return FALSE;
    const int embedded = m_bEmbedded;
    m_bEmbedded = 1;
    try {
        CArchive ar(&file, CArchive::store, kArchiveBufferSize);
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (...) {
        m_bEmbedded = embedded;
        file.Abort();
        throw;
    }
    m_bEmbedded = embedded;
    if (!replacement.Commit())
        return FALSE;
    m_bModified = 0;
    m_strFileName = path;
    return TRUE;
}

BOOL CKeyMapInfo::LoadFromFile(LPCSTR path) {
    if (!path || !*path)
        return FALSE;
    FileBeingRead guard(path);
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    const int embedded = m_bEmbedded;
    try {
        CArchive ar(&file, CArchive::load, kArchiveBufferSize);
        ar.m_strFileName = path;
        Serialize(ar);
        ar.Close();
    } catch (...) {
        m_bEmbedded = embedded;
        file.Abort();
        throw;
    }
    m_bEmbedded = embedded;
    m_bModified = 0;
    m_strFileName = path;
    return TRUE;
}

BOOL CKeyMapInfo::RunReportedFile(LPCSTR path, bool storing) {
    const CString name = path ? path : "";
    const UINT failure = storing ? IDS_KEYMAP_SAVE_FAILED : IDS_KEYMAP_LOAD_FAILED;
    FileReplacement replacement;
    CFile file;
    try {
        std::unique_ptr<FileBeingRead> guard;
        if (!storing)
            guard = std::make_unique<FileBeingRead>(name.c_str());
        if (name.empty() || !(storing ? file.OpenReplacement(name.c_str(), replacement)
                                      : file.Open(name.c_str(), CFile::modeRead | CFile::shareDenyWrite))) {
            ShowKeyMapMessage(failure, name);
            return FALSE;
        }
        CArchive ar(&file, storing ? CArchive::store : CArchive::load, kArchiveBufferSize);
        ar.m_strFileName = name;
        Serialize(ar);
        ar.Close();
        file.Close();
        if (storing && !replacement.Commit()) {
            ShowKeyMapMessage(failure, name);
            return FALSE;
        }
    } catch (const std::exception&) {
        file.Abort();
        ShowKeyMapMessage(failure, name);
        return FALSE;
    }
    return TRUE;
}

BOOL CKeyMapInfo::SaveContents(LPCSTR path) {
    return RunReportedFile(path, true);
}

BOOL CKeyMapInfo::OpenKeyMap(LPCSTR path) {
    return RunReportedFile(path, false);
}

BOOL CKeyMapInfo::GenerateTempFile(LPCSTR folder, CString* path) {
    // A new name made exclusively in the private folder: another user cannot plant or read the file.
    char name[MAX_PATH] = {};
    if (!folder || GetTempFileName(folder, "kmp", 0, name) == 0) {
        ShowKeyMapMessage(IDS_KEYMAP_SAVE_FAILED, KeyMapString(IDS_KEYMAP_TEMPFILE));
        return FALSE;
    }
    if (path)
        *path = name;
    if (!SaveContents(name)) {
        DeleteFile(name);
        return FALSE;
    }
    return TRUE;
}

// ---- Defaults ----

BOOL CKeyMapInfo::OpenDefaults(LPCSTR termDLLName, LPCSTR keyboardTypeName) {
    InitData();
    m_strTermDLLName = termDLLName ? termDLLName : "";
    m_hTermDLL = LoadNamedLibrary(m_strTermDLLName);
    m_strTermKeyboardTypeName = keyboardTypeName ? keyboardTypeName : "";

    auto fail = [this](UINT id, const CString& name) {
        ShowKeyMapMessage(id, name);
        ClearArray();
        return FALSE;
    };
    const CString library = ReadMachineText(KeyboardKey(m_strTermKeyboardTypeName), "dll name");
    if (library.empty())
        return fail(IDS_KEYMAP_DEFAULTS_FAILED, {});
    HMODULE layout = LoadNamedLibrary(library);
    HRSRC resource = layout ? FindResource(layout, kDefaultKeymapResource, kKeymapResourceType) : nullptr;
    const void* bytes = resource ? LockResource(resource) : nullptr;
    if (!bytes)
        return fail(IDS_KEYMAP_DEFAULTS_FAILED, {});

    CMemFile file(1024);
    file.Write(bytes, SizeofResource(layout, resource));
    file.SeekToBegin();
    try {
        CArchive ar(&file, CArchive::load, kArchiveBufferSize);
        ar.m_strFileName = KeyMapString(IDS_KEYMAP_DEFAULTS_NAME);
        Serialize(ar);
        ar.Close();
    } catch (const std::exception&) {
        return fail(IDS_KEYMAP_LOAD_FAILED, KeyMapString(IDS_KEYMAP_DEFAULTS_NAME));
    }
    LoadDefaultKeyMap();
    ConfigureMapItems();
    return TRUE;
}
