// The key-map document: binding the keyboards, reading and writing key-map files, the key texts, and the
// document-wide commands. The editing of one entry is in CKeyMapDocEditing.cpp.
#include "kmap/CKeyMapDoc.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyboardLayoutExports.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyboardSelection.h"
#include "kmap/CMainFrame.h"
#include "kmap/CMapBar.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/KeyboardLayout.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TerminationRequest.h"
#include "utils/CHintsDlg.h"
#include "utils/DataFolders.h"
#include "utils/RegistryHelpers.h"

IMPLEMENT_DYNCREATE(CKeyMapDoc, CDocument)

BEGIN_MESSAGE_MAP(CKeyMapDoc, CDocument)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_OPTIONS_STICKY_KEYS, OnStickyKeys)
ON_UPDATE_COMMAND_UI(ID_OPTIONS_STICKY_KEYS, OnUpdateStickyKeys)
ON_COMMAND(ID_OPTIONS_DEFAULT_MAPS, OnDefaultMaps)
ON_UPDATE_COMMAND_UI(ID_VIEW_LIST_MAPPINGS, OnUpdateListMappings)
ON_COMMAND(ID_OPTIONS_TERMINAL_ALT, OnTerminalAlt)
ON_UPDATE_COMMAND_UI(ID_OPTIONS_TERMINAL_ALT, OnUpdateTerminalAlt)
END_MESSAGE_MAP()

namespace {

constexpr DWORD kFileVersion = 3;
constexpr int kArchiveBufferSize = 4096;
// The terminal holds the hand-off file's lock only while it reads or removes the file.
constexpr DWORD kHandOffLockMilliseconds = 3000;
// The longest stem of a kept copy's name: " (N).zzk" still fits into a name.
constexpr size_t kKeptStemBytes = 255 - std::char_traits<char>::length(" (999).zzk");
// A hot-spot set names at most this many keys; a larger count is a damaged resource.
constexpr DWORD kMaxHotSpots = 1024;

CString LibraryFileName(const CString& stored) {
    const size_t slash = stored.find_last_of("/\\:");
    return slash == CString::npos ? stored : stored.substr(slash + 1);
}

// The PC layouts number their picture's keys by scan code; entries and this program tell keys by their
// virtual-key codes (16 Shift, 17 Ctrl, 18 Alt, 501 AltGr, 27 Escape, 13 Enter, 144 Num Lock). Other keys
// get a code of their own above every virtual key this program tests, so that no letter passes for a
// modifier.
void NormalisePCKey(CHotSpot& key) {
    DWORD scan = key.GetScanCode();
    if (scan == 0 && (key.GetKeyCode() == 500 || key.GetKeyCode() == kKeyAltGr)) {
        scan = key.GetKeyCode();
        key.SetFlags((key.GetFlags() & ~CHotSpot::kScanCodeMask) | scan);
    }
    static const std::pair<DWORD, DWORD> kVirtualKeys[] = {
        {1, 27},  {28, 13}, {284, 13},  {29, 17},  {285, 17},        {42, 16},
        {54, 16}, {56, 18}, {325, 144}, {500, 44}, {501, kKeyAltGr},
    };
    for (const auto& [scanCode, virtualKey] : kVirtualKeys) {
        if (scan == scanCode) {
            key.SetKeyCode(virtualKey);
            return;
        }
    }
    key.SetKeyCode(0x400 + scan);
}

bool IsModifierKey(DWORD keyCode) {
    return keyCode == kKeyShift || keyCode == kKeyCtrl || keyCode == kKeyAlt || keyCode == kKeyAltGr;
}

// A program text with %1 replaced.
CString FormatText(UINT id, const CString& value) {
    CString text = KeyMapProgramString(id);
    if (const size_t at = text.find("%1"); at != CString::npos)
        text.replace(at, 2, value);
    return text;
}

// Why the file is no key map this program can open; "" when it is one. It is read as loading reads it
// (the header, then the entries or the name of the file that holds them), and nothing may follow.
CString KeyMapFileProblem(LPCSTR path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error))
        return error.what();
    try {
        CArchive ar(&file, CArchive::load, kArchiveBufferSize);
        ar.m_strFileName = path;
        DWORD version = 0;
        ar >> version;
        if (version < 1 || version > kFileVersion)
            return FormatText(IDS_NOT_A_KEY_MAP, std::to_string(version));
        CString keyboard;
        DWORD altKey = 0, entriesFollow = 0;
        if (version > 2)
            ar >> keyboard >> altKey;
        if (version > 1)
            ar >> entriesFollow;
        if (version == 1 || entriesFollow != 0) {
            CString terminal, pc;
            DWORD count = 0;
            ar >> terminal >> pc >> count;
            // Kept to the end: a later entry may refer to an earlier one.
            std::vector<std::unique_ptr<CObject>> maps;
            for (DWORD i = 0; i < count; ++i) {
                // An entry is at least its two counts: a count beyond the data is damage.
                if (ar.GetBytesLeft() < 2 * sizeof(DWORD))
                    AfxThrowArchiveException(CArchiveException::endOfFile, path);
                maps.emplace_back(ar.ReadNewObject(RUNTIME_CLASS(CMapData)));
                if (!maps.back())
                    AfxThrowArchiveException(CArchiveException::badIndex, path);
            }
        } else {
            CString other;
            ar >> other;
            if (!IsRegularFile(other.c_str()))
                return FormatText(IDS_REFERENCE_UNREADABLE, other);
        }
        if (ar.GetBytesLeft() != 0)
            return KeyMapProgramString(IDS_DATA_AFTER_KEY_MAP);
        ar.Close();
    } catch (const std::exception& damage) {
        return FormatText(IDS_KEY_MAP_DAMAGED, damage.what());
    }
    return {};
}

CString KeyboardLibraryName(const CString& keyboardType) {
    CString text;
    GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\Keyboards\\" + keyboardType).c_str(), "dll name",
                REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

} // namespace

CKeyMapDoc::CKeyMapDoc() = default;

CKeyMapDoc::~CKeyMapDoc() {
    DeleteContents();
}

HMODULE CKeyMapDoc::LoadPlugIn(const CString& name) {
    // Only plug-ins of the installation's folder: a file cannot point the program at another library.
    const CString file = LibraryFileName(name);
    return file.empty() ? nullptr : LoadLibrary(file.c_str());
}

CMapBar* CKeyMapDoc::MapBar() const {
    // The bar shows the entry of the active key map only: another one edits its entry without it.
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame && frame->GetKeyMapDocument() == this ? &frame->m_wndMapBar : nullptr;
}

void CKeyMapDoc::RepaintStatusBar() const {
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        frame->RefreshStatusIcons();
}

CString CKeyMapDoc::ChoosePCLibrary() const {
    // The layout name is eight hexadecimal digits: the low 10 bits are the language, the next 6 its
    // variant. Only the English US and UK keyboards have pictures of their own; any other gets the US
    // one, and the user is told (once, unless the hint is kept). (PC keyboards here are the enhanced
    // 101/102-key kind.)
    const DWORD layout = std::strtoul(GetKeyboardLayoutNameString().c_str(), nullptr, 16);
    const DWORD language = layout & 0x3FF;
    const DWORD sublanguage = (layout >> 10) & 0x3F;
    if (language == 9 && sublanguage == 1)
        return "qrtkeyus.dll";
    if (language == 9 && sublanguage == 2)
        return "qrtkeyuk.dll";
    HintUser(IDS_LAYOUT_NOT_SUPPORTED);
    return "qrtkeyus.dll";
}

BOOL CKeyMapDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    m_strPCLibrary = ChoosePCLibrary();
    CKeyboardSelection selection;
    if (selection.DoModal() != IDOK)
        return FALSE;
    m_hTerminalLibrary = LoadPlugIn(selection.GetTerminalLibrary());
    if (!m_hTerminalLibrary)
        return FALSE;
    m_hKeyboardLibrary = LoadPlugIn(selection.GetKeyboardLibrary());
    if (!m_hKeyboardLibrary)
        return FALSE;
    m_strKeyboardType = selection.GetKeyboardType();
    m_strTerminalLibrary = LibraryFileName(selection.GetTerminalLibrary());
    m_hPCLibrary = LoadPlugIn(m_strPCLibrary);
    if (!m_hPCLibrary || !BindPictures())
        return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CKeyMapDoc::RefuseFile(LPCSTR path, const CString& why) {
    AfxMessageBox(LoadResourceString(nullptr, AFX_IDP_FAILED_TO_OPEN_DOC) + "\n\n" + path + "\n\n" + why,
                  MB_ICONEXCLAMATION, AFX_IDP_FAILED_TO_OPEN_DOC);
}

void CKeyMapDoc::ReportBindFailure(UINT message) const {
    if (m_strOpening.empty())
        AfxMessageBox(KeyMapProgramString(message), MB_ICONSTOP);
    else
        RefuseFile(m_strOpening.c_str(), KeyMapProgramString(message));
}

BOOL CKeyMapDoc::OnOpenDocument(LPCSTR path) {
    DeleteContents();
    // A damaged or foreign file is refused before the key-map library reads it, with the reason: the
    // library would take what it could and leave a key map that binds nothing.
    if (const CString problem = KeyMapFileProblem(path); !problem.empty()) {
        RefuseFile(path, problem);
        return FALSE;
    }
    // The key-map library reads every version, follows references to other files (refusing one that
    // leads back to itself) and binds only plug-ins of the installation.
    CKeyMapInfo file;
    BOOL loaded = FALSE;
    CString damage;
    {
        // The busy pointer is over the reading only: it would stay over the boxes that report a failure.
        CWaitCursor busy;
        try {
            loaded = file.LoadFromFile(path);
        } catch (const std::exception& error) {
            damage = error.what();
        }
    }
    if (!damage.empty()) {
        RefuseFile(path, FormatText(IDS_KEY_MAP_DAMAGED, damage));
        return FALSE;
    }
    if (!loaded) {
        ReportSaveLoadException(path, nullptr, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    m_strKeyboardType = file.GetTermKeyboardTypeName();
    m_bProcessTermAlt = file.GetProcessTerminalAltKey();
    m_strTerminalLibrary = LibraryFileName(file.GetTermDLLName());
    for (int i = 0; i < file.GetNumberOfMapItems(); ++i) {
        auto map = std::make_unique<CMapData>(*file.GetMapData(i));
        for (int k = 0; k < map->GetPCHotSpotArraySize(); ++k)
            if (map->GetPCHotSpot(k)->GetKeyCode() == kKeyNumLock)
                m_bNumLockProgrammed = TRUE;
        m_pMaps.push_back(std::move(map));
    }
    LoadKeyboardLibrary();
    m_hTerminalLibrary = LoadPlugIn(m_strTerminalLibrary);
    if (!m_hTerminalLibrary) {
        RefuseFile(path, FormatText(IDS_TERMINAL_LIBRARY_MISSING, file.GetTermDLLName()));
        return FALSE;
    }
    if (!m_hKeyboardLibrary) {
        RefuseFile(path, KeyMapProgramString(IDS_TERMINAL_BITMAP_FAILED) + "\n" +
                             FormatText(IDS_KEYBOARD_MISSING, m_strKeyboardType));
        return FALSE;
    }
    m_strPCLibrary = ChoosePCLibrary();
    m_hPCLibrary = LoadPlugIn(m_strPCLibrary);
    m_strOpening = path;
    const BOOL bound = m_hPCLibrary && BindPictures();
    m_strOpening.clear();
    if (!bound)
        return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CKeyMapDoc::LoadKeyboardLibrary() {
    if (m_hKeyboardLibrary)
        FreeLibrary(m_hKeyboardLibrary);
    m_hKeyboardLibrary = nullptr;
    if (!m_strKeyboardType.empty())
        m_hKeyboardLibrary = LoadPlugIn(KeyboardLibraryName(m_strKeyboardType));
}

BOOL CKeyMapDoc::BindPictures() {
    m_hTermPicture = m_hKeyboardLibrary ? LoadBitmap(m_hKeyboardLibrary, "IDB_TERMINAL_GRAPHIC") : nullptr;
    if (!m_hTermPicture) {
        ReportBindFailure(IDS_TERMINAL_BITMAP_FAILED);
        return FALSE;
    }
    m_hPCPicture = LoadBitmap(m_hPCLibrary, "IDB_PC_GRAPHIC");
    if (!m_hPCPicture) {
        ReportBindFailure(IDS_PC_BITMAP_FAILED);
        return FALSE;
    }
    m_sizeTermPicture = CBitmap::FromHandle(m_hTermPicture)->GetSize();
    m_sizePCPicture = CBitmap::FromHandle(m_hPCPicture)->GetSize();
    if (!LoadPCHotSpots() || !LoadTermHotSpots() || !LoadDefaultMaps())
        return FALSE;
    for (auto* maps : {&m_pMaps, &m_pDefaultMaps})
        for (const auto& map : *maps)
            FitKeyRectangles(*map);
    return TRUE;
}

void CKeyMapDoc::FitKeyRectangles(CMapData& map) const {
    // Entries compare by their keys' rectangles on the PC picture; maps written without the picture (the
    // layouts' default maps) name their keys only by scan code and key code, so they take the picture's.
    for (int i = 0; i < map.GetPCHotSpotArraySize(); ++i) {
        CHotSpot* key = map.GetPCHotSpot(i);
        const RECT& rect = key->GetHotspotRect();
        if (rect.right > rect.left && rect.bottom > rect.top)
            continue;
        const CHotSpot* match = nullptr;
        for (const auto& spot : m_pPCHotSpots) {
            if (spot->GetKeyCode() != key->GetKeyCode())
                continue;
            const bool modifier = IsModifierKey(key->GetKeyCode());
            if (modifier || spot->GetScanCode() == key->GetScanCode()) {
                match = spot.get();
                break;
            }
        }
        if (!match)
            if (auto found = m_pScanCodeMap.find(static_cast<WORD>(key->GetScanCode()));
                found != m_pScanCodeMap.end())
                match = found->second;
        if (match)
            key->SetHotspotRect(match->GetHotspotRect());
    }
}

BOOL CKeyMapDoc::LoadPCHotSpots() {
    return LoadHotSpots(m_hPCLibrary, m_pPCHotSpots, m_rcPCLeds, IDS_PC_HOTSPOTS_FAILED, true);
}

BOOL CKeyMapDoc::LoadTermHotSpots() {
    return LoadHotSpots(m_hKeyboardLibrary, m_pTermHotSpots, m_rcTermLeds, IDS_TERMINAL_HOTSPOTS_FAILED,
                        false);
}

BOOL CKeyMapDoc::LoadHotSpots(HMODULE library, std::vector<std::unique_ptr<CHotSpot>>& spots, RECT* leds,
                              UINT missingMessage, bool pc) {
    HRSRC resource = FindResource(library, kHotspotResource, kHotspotResourceType);
    const void* bytes = resource ? LockResource(resource) : nullptr;
    if (!bytes) {
        ReportBindFailure(missingMessage);
        return FALSE;
    }
    CMemFile file(1024);
    file.Write(bytes, SizeofResource(library, resource));
    file.SeekToBegin();
    CString setName = "hotspot load failed";
    try {
        CArchive ar(&file, CArchive::load, kArchiveBufferSize);
        CString name;
        ar >> name;
        if (pc)
            setName = name;
        DWORD count = 0;
        ar >> count;
        if (count > kMaxHotSpots)
            AfxThrowArchiveException(CArchiveException::badIndex, setName.c_str());
        for (DWORD i = 0; i < count; ++i) {
            std::unique_ptr<CHotSpot> spot(static_cast<CHotSpot*>(ar.ReadNewObject(RUNTIME_CLASS(CHotSpot))));
            if (!spot)
                AfxThrowArchiveException(CArchiveException::badIndex, setName.c_str());
            if (pc) {
                NormalisePCKey(*spot);
                m_pScanCodeMap[static_cast<WORD>(spot->GetScanCode())] = spot.get();
            }
            spots.push_back(std::move(spot));
        }
        for (int i = 0; i < 3; ++i) {
            int left = 0, top = 0, right = 0, bottom = 0;
            ar >> left >> top >> right >> bottom;
            leds[i] = RECT{left, top, right, bottom};
        }
        ar.Close();
    } catch (const std::exception& error) {
        ReportSaveLoadException(setName.c_str(), &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    return TRUE;
}

BOOL CKeyMapDoc::LoadDefaultMaps() {
    if (!FindResource(m_hKeyboardLibrary, kDefaultKeymapResource, kKeymapResourceType)) {
        ReportBindFailure(IDS_DEFAULT_MAP_FAILED);
        return FALSE;
    }
    // The library reads the default map exactly as a file; a newer default map names its keyboard type.
    CKeyMapInfo defaults;
    if (!defaults.OpenDefaults(m_strTerminalLibrary.c_str(), m_strKeyboardType.c_str()))
        return FALSE;
    if (!defaults.GetTermKeyboardTypeName().empty() &&
        defaults.GetTermKeyboardTypeName() != m_strKeyboardType) {
        m_strKeyboardType = defaults.GetTermKeyboardTypeName();
        LoadKeyboardLibrary();
    }
    for (int i = 0; i < defaults.GetNumberOfMapItems(); ++i)
        m_pDefaultMaps.push_back(std::make_unique<CMapData>(*defaults.GetMapData(i)));
    return TRUE;
}

void CKeyMapDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kFileVersion << m_strKeyboardType << static_cast<DWORD>(m_bProcessTermAlt) << DWORD{1}
           << m_strTerminalLibrary << m_strPCLibrary << static_cast<DWORD>(m_pMaps.size());
        for (const auto& map : m_pMaps)
            ar.WriteObject(map.get());
    }
    // Loading goes through the key-map library (OnOpenDocument).
}

BOOL CKeyMapDoc::OnSaveDocument(LPCSTR path) {
    // A hand-off document is written only when it closes (SaveModified).
    if (CKeyMapApp::FromTerminal())
        return TRUE;
    // Once the program is ending no box is answered: a save that follows one (the question to save
    // changes gives its default, Yes) is nobody's word. The changes are kept beside the user's file.
    if (qrt::ui::IsProgramEnding())
        return FALSE;
    // The file holds what the map bar shows, the entry still being mapped included.
    if (m_nMode == 1 && m_bEntryChanged)
        AcceptMapping();
    return CDocument::OnSaveDocument(path);
}

BOOL CKeyMapDoc::SaveModified() {
    if (!CKeyMapApp::FromTerminal()) {
        // An entry still being mapped is a change: stored, it makes the question about saving be asked.
        if (m_nMode == 1 && m_bEntryChanged)
            AcceptMapping();
        return CDocument::SaveModified();
    }
    if (m_nMode == 1 && m_bEntryChanged)
        AcceptMapping();
    // The terminal waits for this file: it is written on every close, changed or not. Nobody reads the
    // map back any more once the terminal has gone with its file: the changes are kept where the user
    // finds them, unasked as at every close of a hand-off.
    switch (SaveHandOffFile()) {
    case HandOff::Failed:
        return FALSE;
    case HandOff::Gone:
        KeepCopyInDocuments();
        break;
    case HandOff::Written:
        break;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CKeyMapDoc::KeepChangesAtStop() {
    // The entry still being mapped counts, as when the document closes.
    if (m_nMode == 1 && m_bEntryChanged)
        AcceptMapping();
    if (!IsModified())
        return;
    // A hand-off's map goes back to the terminal, unless the terminal has gone with its file; kept once,
    // so the close that may follow finds nothing left to keep.
    if (CKeyMapApp::FromTerminal() && SaveHandOffFile() == HandOff::Written) {
        SetModifiedFlag(FALSE);
        return;
    }
    KeepCopyInDocuments();
}

BOOL CKeyMapDoc::HandOffFileGone() const {
    return CKeyMapApp::FromTerminal() && GetFileAttributes(GetPathName().c_str()) == INVALID_FILE_ATTRIBUTES;
}

void CKeyMapDoc::KeepCopyInDocuments() {
    if (!IsModified())
        return;
    CString folder;
    InitPersonalFolder(&folder);
    // The name of a hand-off's file is the terminal's private one, which tells its user nothing.
    CString stem =
        CKeyMapApp::FromTerminal()
            ? CString()
            : std::filesystem::path(GetPathName().empty() ? GetTitle() : GetPathName()).stem().string();
    if (stem.empty())
        stem = "keymap";
    // A map whose name is as long as a name may be is kept under its name cut short (on a character).
    if (stem.size() > kKeptStemBytes) {
        size_t cut = kKeptStemBytes;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
            --cut;
        stem.resize(cut);
    }
    // Written whole under a short hidden name first (a map's name may be as long as a name may be), then
    // copied to the first free number.
    CString written;
    bool stored = false;
    if (!folder.empty()) {
        CFile file;
        try {
            if (file.OpenNewBeside((folder + "/" + stem + ".zzk").c_str())) {
                written = file.GetFilePath();
                CArchive ar(&file, CArchive::store, kArchiveBufferSize);
                Serialize(ar);
                ar.Close();
                file.Close();
                stored = true;
            }
        } catch (const CException&) {
            file.Abort();
            stored = false;
        }
    }
    const CString kept = stored ? qrt::ui::CopyToFreeName(written, folder, stem, ".zzk", 1) : CString();
    if (!written.empty())
        DeleteFile(written.c_str());
    if (!kept.empty()) {
        // Kept once: a later close or stop finds nothing more to keep.
        SetModifiedFlag(FALSE);
        std::fprintf(stderr,
                     "The keyboard mapping program ended before the key map was saved: it has been kept as "
                     "\"%s\"\n",
                     kept.c_str());
    } else {
        std::fprintf(stderr,
                     "The keyboard mapping program ended before the key map was saved, and it could not be "
                     "kept in \"%s\"\n",
                     folder.c_str());
    }
}

CKeyMapDoc::HandOff CKeyMapDoc::SaveHandOffFile() {
    // Written in place: the terminal made the file private, and a file written beside it and moved over
    // it would neither keep that nor be safe from others in a shared folder. The terminal reads it, or
    // removes it as it ends, under the file's lock, which this holds from before it looks whether the file
    // is still there until the map is written whole: whichever of the two sees the end first, the map
    // goes back or is kept here, once.
    const CString& path = GetPathName();
    CFile file;
    CFileException error;
    for (const ULONGLONG until = GetTickCount64() + kHandOffLockMilliseconds;;) {
        if (file.Open(path.c_str(), CFile::modeWrite | CFile::modeNoTruncate | CFile::shareExclusive, &error))
            break;
        if (HandOffFileGone())
            return HandOff::Gone;
        if (error.m_cause != CFileException::sharingViolation || GetTickCount64() >= until) {
            ReportSaveLoadException(path.c_str(), &error, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
            return HandOff::Failed;
        }
        Sleep(20);
    }
    if (HandOffFileGone()) {
        file.Abort();
        return HandOff::Gone;
    }
    try {
        CArchive ar(&file, CArchive::store, kArchiveBufferSize);
        Serialize(ar);
        ar.Close();
        file.SetLength(file.GetPosition());
        file.Flush();
    } catch (const CException& failure) {
        file.Abort();
        ReportSaveLoadException(path.c_str(), &failure, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return HandOff::Failed;
    }
    // Removed meanwhile by a terminal that could not wait for the lock: nobody reads what was written.
    const BOOL gone = HandOffFileGone();
    try {
        file.Close();
    } catch (const CException& failure) {
        file.Abort();
        ReportSaveLoadException(path.c_str(), &failure, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        return HandOff::Failed;
    }
    return gone ? HandOff::Gone : HandOff::Written;
}

void CKeyMapDoc::OnCloseDocument() {
    if (CKeyMapApp::FromTerminal() && !SaveModified())
        return;
    CDocument::OnCloseDocument();
}

void CKeyMapDoc::OnFileClose() {
    // Its windows go with it; the main window stays, with the other key maps or none.
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CKeyMapDoc::DeleteContents() {
    m_pMaps.clear();
    m_pDefaultMaps.clear();
    m_pPCHotSpots.clear();
    m_pTermHotSpots.clear();
    m_pCurrentItems.clear();
    m_pScanCodeMap.clear();
    m_pEditedMap = nullptr;
    if (m_hTermPicture)
        DeleteObject(m_hTermPicture);
    if (m_hPCPicture)
        DeleteObject(m_hPCPicture);
    m_hTermPicture = m_hPCPicture = nullptr;
    if (CMapBar* bar = MapBar(); bar && bar->m_hWnd)
        bar->ConfirmClear(TRUE);
    for (HMODULE* library : {&m_hKeyboardLibrary, &m_hTerminalLibrary, &m_hPCLibrary}) {
        if (*library)
            FreeLibrary(*library);
        *library = nullptr;
    }
    m_nMode = 0;
    m_bNumLockProgrammed = m_bNumLockPending = m_bEntryChanged = m_bHasScript = FALSE;
    m_bPCShift = m_bPCCtrl = m_bPCAlt = m_bPCAltGr = FALSE;
    m_bTermShift = m_bTermCtrl = m_bTermAlt = m_bTermAltGr = FALSE;
    CDocument::DeleteContents();
}

// ---- Key texts ----

CString CKeyMapDoc::GetPCKeyText(DWORD scanCode, BOOL forList) const {
    CString text;
    auto get = reinterpret_cast<PFN_GetKeyTextString>(GetProcAddress(m_hPCLibrary, "GetKeyTextString"));
    if (!get)
        return text;
    const int numLock = forList                ? IsPCKeypadKey(scanCode)
                        : m_bNumLockProgrammed ? FALSE
                                               : CKeyMapApp::ToggleState(VK_NUMLOCK);
    get(static_cast<int>(scanCode), text, numLock);
    return text;
}

CString CKeyMapDoc::GetTermKeyText(DWORD keyCode) const {
    int code = static_cast<int>(keyCode);
    if (auto adjust = reinterpret_cast<PFN_GetNumlockAdjustedScanCode>(
            GetProcAddress(m_hKeyboardLibrary, "GetNumlockAdjustedScanCode")))
        adjust(&code, m_bNumLockProgrammed ? FALSE : CKeyMapApp::ToggleState(VK_NUMLOCK));
    CString text = LoadResourceString(m_hKeyboardLibrary, static_cast<UINT>(code)).substr(0, 50);
    return text == "None" ? CString() : text;
}

CString CKeyMapDoc::SelectKeyLegend(const CString& text) {
    const size_t newline = text.find('\n');
    if (newline == CString::npos)
        return text;
    const size_t end = text.find('\n', newline + 1);
    const CString second = text.substr(newline + 1, end == CString::npos ? CString::npos : end - newline - 1);
    return second.empty() ? text.substr(0, newline) : second;
}

CString CKeyMapDoc::GetTermKeySequence(DWORD keyCode) const {
    if (m_bTermAltGr)
        return "None";
    CString result;
    if (auto escape = reinterpret_cast<PFN_GetTerminalEscapeCode>(
            GetProcAddress(m_hKeyboardLibrary, "GetTerminalEscapeCode")))
        escape(static_cast<int>(keyCode), m_bTermShift != 0, m_bTermCtrl != 0, m_bTermAlt != 0, result);
    return result;
}

BOOL CKeyMapDoc::IsPCKeypadKey(DWORD scanCode) const {
    auto keypad = reinterpret_cast<PFN_IsKeypadKey>(GetProcAddress(m_hPCLibrary, "IsKeypadKey"));
    return keypad && keypad(static_cast<int>(scanCode)) ? TRUE : FALSE;
}

BOOL CKeyMapDoc::IsTermKeypadKey(DWORD scanCode) const {
    auto keypad = reinterpret_cast<PFN_IsKeypadKey>(GetProcAddress(m_hKeyboardLibrary, "IsKeypadKey"));
    return keypad && keypad(static_cast<int>(scanCode)) ? TRUE : FALSE;
}

BOOL CKeyMapDoc::IsTermPCStyle() const {
    auto style =
        reinterpret_cast<PFN_IsPCKeyboardStyle>(GetProcAddress(m_hKeyboardLibrary, "IsPCKeyboardStyle"));
    return style && style() == 1;
}

CString CKeyMapDoc::GetTermModifierText() const {
    CString text;
    const std::pair<BOOL, DWORD> held[] = {
        {m_bTermCtrl, kKeyCtrl}, {m_bTermAlt, kKeyAlt}, {m_bTermShift, kKeyShift}};
    for (const auto& [on, code] : held) {
        if (!on)
            continue;
        if (!text.empty())
            text += "-";
        text += SelectKeyLegend(GetTermKeyText(code));
    }
    return text.empty() ? text : text + "-";
}

DWORD CKeyMapDoc::ModifierScanCode(DWORD keyCode) const {
    // The left-hand key of the modifier, as the PC set-1 scan codes number them.
    switch (keyCode) {
    case kKeyCtrl:
        return 29;
    case kKeyAlt:
        return 56;
    case kKeyShift:
        return 42;
    default:
        return kKeyAltGr;
    }
}

// ---- Document commands ----

void CKeyMapDoc::ResetToDefaultMaps() {
    if (AfxMessageBox(KeyMapProgramString(IDS_RESET_TO_DEFAULTS), MB_YESNO) != IDYES)
        return;
    m_bEntryChanged = FALSE;
    CancelMapping();
    m_pEditedMap = nullptr;
    m_pMaps.clear();
    for (const auto& map : m_pDefaultMaps)
        m_pMaps.push_back(std::make_unique<CMapData>(*map));
    UpdateAllViews(nullptr, HINT_REDRAW_ALL);
    SetModifiedFlag(TRUE);
}

void CKeyMapDoc::ToggleProcessTermAlt() {
    m_bProcessTermAlt = !m_bProcessTermAlt;
    if (!m_bProcessTermAlt) {
        for (const auto& spot : m_pPCHotSpots)
            if (spot->GetKeyCode() == kKeyAlt)
                spot->SetState(FALSE);
        m_bPCAlt = FALSE;
    }
}

void CKeyMapDoc::ToggleStickyKeys() {
    m_bStickyKeys = !m_bStickyKeys;
    RepaintStatusBar();
}

void CKeyMapDoc::OnUpdateStickyKeys(CCmdUI* ui) {
    ui->SetCheck(m_bStickyKeys ? 1 : 0);
}

void CKeyMapDoc::OnUpdateListMappings(CCmdUI* ui) {
    ui->Enable(!m_pMaps.empty() || !m_pCurrentItems.empty());
}

void CKeyMapDoc::OnUpdateTerminalAlt(CCmdUI* ui) {
    ui->SetCheck(m_bProcessTermAlt ? 1 : 0);
    UpdateAllViews(nullptr, HINT_ALT_KEYS);
}
