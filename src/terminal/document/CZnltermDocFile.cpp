// The session file: the document's own values with the component objects between them, every field
// behind the version that brought it. Loading reads the whole file into a staging record first; only a
// file read to its end replaces the open session.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTEPrinter.h"
#include "engine/CTeData.h"
#include "engine/EngineResources.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TerminationRequest.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/document/ISessionFrameHost.h"
#include "utils/CMenuCustomData.h"
#include "utils/CRemoteSequence.h"
#include "utils/DataFolders.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term;

namespace {

// The versions at which fields joined the file.
enum : DWORD {
    // Each constant is the first file version that carries its field, and ReadSession tests it
    // with >=: a version 12 file, for example, holds the font fitting pair but none of the capture
    // fields, which start at 14. The key map constant alone is tested with ==, so only a version 1
    // file holds its key map as a self-describing object.
    kVersionKeyMapObject = 1,
    kVersionRules = 2,
    kVersionPopupMenu = 7,
    kVersionXClient = 8,
    kVersionXClientCommand = 9,
    kVersionColours = 10,
    kVersionFontFitting = 12,
    kVersionCapture = 14,
    kVersionCaptureOption3 = 15,
    kVersionToolbar = 16,
    kVersionRelativeScript = 35010,
    kVersionWindowTitle = 35020,
    kVersionInitialWindow = 40010,
    kVersionImageSupport = 40020,
    kVersionTitleAndIcon = 42010,
    kVersionMergeBorders = 60100,
};

// Byte count of the capture printer's font block. StoreSession writes this count before the block,
// or 0 when there is no block, and ReadSession reads the block only when the stored count equals
// this value.
constexpr DWORD kCaptureFontSize = 60;
// Marks this program's values after the framework's list of embedded items ("QRTH").
constexpr DWORD kExtensionTag = 0x48545251;
// ReadSessionExtension accepts any extension version at or above this one and reads only this
// version's fields, so a later version can add fields after them.
constexpr DWORD kExtensionVersion = 1;

// The value starts at zero, so the helper never hands back an uninitialised value.
DWORD ReadDword(CArchive& ar) {
    DWORD value = 0;
    ar >> value;
    return value;
}

CString ReadString(CArchive& ar) {
    CString value;
    ar >> value;
    return value;
}

double ReadDouble(CArchive& ar) {
    double value = 0;
    ar >> value;
    return value;
}

// Raw fields of a fixed size: a file cut short inside one is rejected as a whole.
void ReadRaw(CArchive& ar, void* data, UINT size) {
    // The length is checked before anything is read, so a short file never fills part of the
    // buffer. The endOfFile exception ends the whole read in OnOpenDocument, and the open session
    // stays as it was.
    if (ar.GetBytesLeft() < size)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    ar.EnsureRead(data, size);
}

// Turns a name stored relative to the session file's path back into a full name. ReadSession uses
// it for the startup script and the icon file.
CString AbsoluteName(const CString& name, const CString& sessionPath) {
    CString out;
    RelToAbsPath(&out, name, sessionPath);
    return out;
}

// The inverse of AbsoluteName, used by StoreSession. A session moved together with its script or
// icon still finds them.
CString RelativeName(const CString& name, const CString& sessionPath) {
    CString out;
    AbsToRelPath(&out, name, sessionPath);
    return out;
}

// writeFile FALSE: the menu's own file is left as it is.
void StoreMenu(CArchive& ar, CMenuCustomData& menu, BOOL writeFile) {
    // Layout: a DWORD flag, 1 or 0. With 1 the menu's own data follows; with 0 only its file name
    // follows. LoadMenu reads the same layout.
    const DWORD embedded = menu.GetIfFileEmbedded() ? 1 : 0;
    ar << embedded;
    if (embedded) {
        menu.Serialize(ar);
        return;
    }
    ar << CString(menu.GetFileName());
    // The menu's file is rewritten only for a normal save. StoreSession passes FALSE while a kept
    // copy is being stored.
    if (writeFile)
        menu.WriteToFile();
}

std::unique_ptr<CMenuCustomData> LoadMenu(CArchive& ar, const CMenuCustomData& current) {
    // Starts from a copy of the caller's default, so the base command ID and entry limit set on it
    // survive whatever the file holds.
    auto menu = std::make_unique<CMenuCustomData>(current);
    const DWORD embedded = ReadDword(ar);
    if (embedded) {
        menu->SetIfFileEmbedded(TRUE);
        menu->Serialize(ar);
        return menu;
    }
    menu->SetIfFileEmbedded(FALSE);
    menu->SetFileName(ReadString(ar).c_str());
    // A menu that is not embedded gets its entries from its own file, not from the session.
    menu->ReadFromFile();
    return menu;
}

} // namespace

// Everything a load produces, kept apart from the document until AdoptSession moves it in. If a
// read throws midway, the unique_ptrs free the objects built so far, and none of the document's
// members has changed.
struct CZnltermDoc::LoadedSession {
    DWORD version = 0;
    SessionValues values;
    std::unique_ptr<CConnectInfo> connect;
    std::unique_ptr<CTerminalSettings> settings;
    std::unique_ptr<ISessionKeyMap> keyMap;
    std::unique_ptr<CClosureInfo> closure;
    CString helpSequence;
    std::unique_ptr<CParseDetails> rules;
    std::unique_ptr<CMenuCustomData> popupMenu;
    std::unique_ptr<CMenuCustomData> toolbar;
    BOOL allEmbedded = TRUE;
    std::vector<std::unique_ptr<CZnltermCntrItem>> items;
    bool itemsDamaged = false;
};

BOOL CZnltermDoc::OnOpenDocument(LPCSTR path) {
    m_bFaceLiftOffer = FALSE;
    if (!CheckCanReplaceSession())
        return FALSE;
    // Both values are saved because reading changes them: m_strSessionPath below, and the global
    // document version in ReadSession. Both are restored if the read fails.
    const CString previousSessionPath = m_strSessionPath;
    const DWORD previousVersion = CTeData::m_dwDocVersion;
    LoadedSession loaded;
    bool read = false;
    CString reason; // why it could not be read, for the message
    CFile file;
    CFileException openError;
    if (path && file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        // Set before reading, because ReadSession resolves the relative script and icon names
        // against this path.
        m_strSessionPath = file.GetFilePath();
        try {
            CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
            ReadSession(ar, loaded);
            // The extension is read after the main record. Damaged embedded objects inside it do
            // not fail the load.
            ReadSessionExtension(ar, loaded);
            ar.Close();
            read = true;
        } catch (const CException& error) {
            read = false;
            reason = error.GetReason();
        }
        file.Close();
    } else {
        reason = openError.GetReason();
    }
    if (!read) {
        // Nothing of the open session has changed.
        m_strSessionPath = previousSessionPath;
        CTeData::SetDocumentVersion(previousVersion);
        CString text = CString(path ? path : "") + "\n\r" + DocumentText(IDS_ERROR_LOADING_FILE);
        if (!reason.empty())
            text += ": " + reason + ".";
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    // The old contents are dropped only once the whole file has been read.
    DeleteContents();
    AdoptSession(loaded);
    ShowSessionColours();
    SetModifiedFlag(FALSE);
    SetPathName(path);
    // The session is read-only whenever the file is not writable.
    m_bReadOnly = access(path, W_OK) != 0;
    RefreshTitleAndIcon(TRUE);
    CreateSessionObjects();
    // Runs after the path is known, so the border picture can be looked for beside the session
    // file.
    ResolveBorderPicture(path);
    // A host given on the command line overrides the session's host once. It is then cleared, so a
    // later open does not reuse it.
    if (!m_strCommandLineHost.empty()) {
        SetHostAndRemember(m_strCommandLineHost);
        m_strCommandLineHost.clear();
    }
    // However the session was opened (automation too), the frame follows it and the user level is new.
    if (auto* host = dynamic_cast<ISessionFrameHost*>(AfxGetMainWnd()))
        host->OnSessionOpened(*this);
    ApplyInitialWindow();
    PostStartupCommand();
    RestartRules();
    if (auto* host = GetConfigToolbarHost())
        host->RecreateConfigToolBar(this, TRUE);
    return TRUE;
}

void CZnltermDoc::ResolveBorderPicture(const CString& sessionPath) {
    if (!m_pTeData)
        return;
    CString& name = m_pTeData->m_strAltLineDrawingName;
    const CString none = LoadEngineString(IDS_TE_NO_ALT_LINE_DRAWING);
    // An empty name, the engine's "none" text, or a file that exists is kept as it is.
    if (name.empty() || name == none || IsRegularFile(name.c_str()))
        return;
    // A session moved with its picture finds it beside itself, else in the installation.
    CString installation;
    GetInstallationDirectory(&installation);
    // The session's own folder is searched first, then the installation folder. The first
    // candidate that exists replaces the stored name.
    for (const CString& folder : {sessionPath, installation + "/"}) {
        CString candidate;
        PathChange(&candidate, name, folder);
        if (IsRegularFile(candidate.c_str())) {
            name = candidate;
            return;
        }
    }
    // If neither folder holds the picture, the name falls back to "none" and the user is told.
    name = none;
    AfxMessageBox(DocumentText(IDS_BORDER_STYLE_FAILED), MB_OK);
}

BOOL CZnltermDoc::OnSaveDocument(LPCSTR path) {
    // Once the program is ending no box is answered: the save that follows the question to save changes
    // (it gives its default, Yes) is nobody's word. The user's file stays as it was; the changes are kept
    // beside it as the program ends.
    if (m_bAskingToSave && qrt::ui::IsProgramEnding())
        return FALSE;
    // While the rules editor is open, the save is refused and the user is told why.
    if (m_pRulesEditor) {
        TellRulesEditorOpen();
        return FALSE;
    }
    return CDocument::OnSaveDocument(path);
}

void CZnltermDoc::KeepChangedSessionCopy() {
    // Nothing is kept when nothing has changed, or when the closure settings say not to ask about
    // saving.
    if (!IsModified() || (m_pClosureInfo && !m_pClosureInfo->GetPromptToSave()))
        return;
    CString folder;
    InitPersonalFolder(&folder);
    // The stem comes from the path, or from the title for a session never saved; "session" is used
    // when both give nothing.
    CString stem = std::filesystem::path(GetPathName().empty() ? GetTitle() : GetPathName()).stem().string();
    if (stem.empty())
        stem = "session";
    // Written whole under a hidden name in the same folder first (so that the component names stored
    // relative to the session fit the copy), then copied to the first free number, never over a file.
    CString written;
    bool stored = false;
    if (!folder.empty()) {
        const CString sessionPath = m_strSessionPath;
        // While this flag is set, StoreSession leaves the menu and toolbar files alone, so exiting
        // does not overwrite them.
        m_bStoringKeptCopy = TRUE;
        try {
            CFile file;
            if (file.OpenNewBeside((folder + "/" + stem + ".zzt").c_str())) {
                written = file.GetFilePath();
                CArchive ar(&file, CArchive::store | CArchive::bNoFlushOnDelete);
                Serialize(ar);
                ar.Close();
                file.Close();
                stored = true;
            }
        } catch (const CException&) {
            stored = false;
        }
        m_bStoringKeptCopy = FALSE;
        // Serialize replaced m_strSessionPath with the hidden file's path. It is restored so that
        // later relative names refer to the user's file.
        m_strSessionPath = sessionPath;
    }
    // Numbered from 1 even where the name is free: the copy is never taken for the user's own file.
    const CString kept = stored ? qrt::ui::CopyToFreeName(written, folder, stem, ".zzt", 1) : CString();
    // The hidden file is removed whether the copy succeeded or not.
    if (!written.empty())
        DeleteFile(written.c_str());
    if (!kept.empty())
        std::fprintf(stderr,
                     "The program ended before the session's changes were saved: they have been kept as "
                     "\"%s\"\n",
                     kept.c_str());
    else
        std::fprintf(stderr,
                     "The program ended before the session's changes were saved, and they could not be kept "
                     "in \"%s\"\n",
                     folder.c_str());
}

BOOL CZnltermDoc::CanCloseFrame(CFrameWnd* frame) {
    // An open rules editor blocks closing the frame, as it blocks saving.
    if (m_pRulesEditor) {
        TellRulesEditorOpen();
        return FALSE;
    }
    return CDocument::CanCloseFrame(frame);
}

CZnltermDoc::CloseHold CZnltermDoc::GetCloseHold() {
    // Order matters: the rules editor is checked first. Then any in-place item is deactivated
    // before the host-transfer and unsaved-change checks are made.
    if (m_pRulesEditor)
        return CloseHold::RulesEditor;
    BringInActiveItem();
    if (IsHostTransferRunning())
        return CloseHold::HostTransfer;
    // With nobody at the window the terminal answers its own question (No).
    const bool asks = !m_pClosureInfo || m_pClosureInfo->GetPromptToSave();
    return IsModified() && asks && AfxOleGetUserCtrl() ? CloseHold::UnsavedChanges : CloseHold::None;
}

BOOL CZnltermDoc::IsHostTransferRunning() const {
    // A transfer counts only when connected, with bit 0x08 set in the transfer value, and with the
    // emulator named "THEOS", read from a settings copy.
    if (!m_pTeData || !IsConnected() || !(m_pTeData->m_HostFileTransfer.m_nValue1 & 0x08))
        return FALSE;
    CTerminalSettings settings;
    GetTerminalSettings(settings);
    return settings.GetEmulatorName() == "THEOS";
}

void CZnltermDoc::BringInActiveItem() {
    if (CZnltermCntrItem* item = GetActiveItem()) {
        item->DeactivateUI(true);
        CheckEmbeddedItems();
    }
}

BOOL CZnltermDoc::SaveModified() {
    // When the closure settings say not to ask, the modified flag is cleared, so the framework
    // asks nothing.
    if (m_pClosureInfo && !m_pClosureInfo->GetPromptToSave())
        SetModifiedFlag(FALSE);
    // The flag tells OnSaveDocument that the save comes from the framework's question. The flag is
    // cleared again after the call.
    m_bAskingToSave = TRUE;
    const BOOL result = CDocument::SaveModified();
    m_bAskingToSave = FALSE;
    return result;
}

void CZnltermDoc::ApplyInitialWindow() {
    CWnd* main = AfxGetMainWnd();
    CWinApp* app = AfxGetApp();
    // Nothing happens without a main window, an application object, or a user in control.
    if (!main || !app || !AfxOleGetUserCtrl())
        return;
    const QuietStart& quiet = GetQuietStart();
    if (m_Session.initialWindow == kWindowLastSaved &&
        (IsProgramEmbedded() || quiet.silent || quiet.stealth)) {
        // A window that is not to be seen stays as it is: no placement flashes it up.
        app->m_nCmdShow = main->IsWindowVisible() ? SW_SHOW : SW_HIDE;
        return;
    }
    // A minimised or maximised start is skipped when embedded or silent. A stealth start still
    // applies it.
    if ((m_Session.initialWindow == kWindowMinimized || m_Session.initialWindow == kWindowMaximized) &&
        (IsProgramEmbedded() || quiet.silent))
        return;
    switch (m_Session.initialWindow) {
    case kWindowLastSaved: {
        WINDOWPLACEMENT placement;
        std::memcpy(&placement, m_Session.placement.data(), sizeof placement);
        // A placement that does not describe itself (a new session's zeros) is not applied.
        if (placement.length == sizeof placement && main->SetWindowPlacement(&placement))
            app->m_nCmdShow = static_cast<int>(placement.showCmd);
        break;
    }
    case kWindowMinimized:
        app->m_nCmdShow = SW_SHOWMINIMIZED;
        break;
    case kWindowMaximized:
        app->m_nCmdShow = SW_SHOWMAXIMIZED;
        break;
    default:
        break;
    }
}

void CZnltermDoc::Serialize(CArchive& ar) {
    // The archive's file path becomes the session path. Relative names written or read below
    // depend on it.
    if (CFile* file = ar.GetFile())
        if (!file->GetFilePath().empty())
            m_strSessionPath = file->GetFilePath();
    if (ar.IsStoring())
        StoreSession(ar);
    else
        LoadSession(ar);
    // The framework's list of embedded items closes the file; this program's own values follow it.
    if (ar.IsStoring()) {
        // The embedded items are written after the session values, then the tag, the extension
        // version and the extension values. ReadSessionExtension expects this same order.
        StoreEmbeddedItems(ar);
        ar << kExtensionTag << kExtensionVersion << m_Session.hostUrlSchemes << m_Session.hostMayAskAddress;
    }
}

void CZnltermDoc::ReadSessionExtension(CArchive& ar, LoadedSession& loaded) {
    SessionValues& values = loaded.values;
    const SessionValues fresh;
    // Fresh defaults are set first, so a file without the extension, or with damaged items, gets
    // them.
    values.hostUrlSchemes = fresh.hostUrlSchemes;
    values.hostMayAskAddress = fresh.hostMayAskAddress;
    // Files written before objects could be embedded end here.
    if (ar.GetBytesLeft() < sizeof(WORD))
        return;
    // Damaged objects cost the objects, never the session read before them.
    try {
        const DWORD_PTR count = ar.ReadCount();
        for (DWORD_PTR i = 0; i < count; ++i) {
            CObject* object = ar.ReadNewObject(RUNTIME_CLASS(CZnltermCntrItem));
            if (!object)
                AfxThrowArchiveException(CArchiveException::badIndex);
            loaded.items.emplace_back(static_cast<CZnltermCntrItem*>(object));
        }
    } catch (const CException&) {
        // When the items are damaged, they are dropped and the damage is flagged. The extension
        // values after them are not read and keep their defaults.
        loaded.items.clear();
        loaded.itemsDamaged = true;
        return;
    }
    if (ar.GetBytesLeft() < 2 * sizeof(DWORD))
        return;
    // The version is read only after the tag matches. An unknown tag or an older version leaves
    // the defaults in place.
    if (ReadDword(ar) != kExtensionTag || ReadDword(ar) < kExtensionVersion)
        return;
    values.hostUrlSchemes = ReadString(ar);
    values.hostMayAskAddress = ReadDword(ar) ? 1 : 0;
}

void CZnltermDoc::StoreWindowPlacement(CArchive& ar) const {
    std::array<BYTE, 44> placement = m_Session.placement;
    // The live window placement is stored only when the session opens at its last saved position.
    // Otherwise the bytes read from the file are written back unchanged.
    if (m_Session.initialWindow == kWindowLastSaved)
        if (CWnd* main = AfxGetMainWnd()) {
            WINDOWPLACEMENT now;
            if (main->GetWindowPlacement(&now))
                std::memcpy(placement.data(), &now, sizeof now);
        }
    ar.Write(placement.data(), static_cast<UINT>(placement.size()));
}

void CZnltermDoc::LoadWindowPlacement(CArchive& ar, SessionValues& values) {
    // The placement is a fixed-size raw block, written with ar.Write by StoreWindowPlacement. A
    // short file throws here.
    ReadRaw(ar, values.placement.data(), static_cast<UINT>(values.placement.size()));
}

void CZnltermDoc::StoreSession(CArchive& ar) {
    if (auto* host = GetConfigToolbarHost())
        host->SaveConfigToolBarPlacement();
    const SessionValues& v = m_Session;
    // The current file version is always written, so every version-gated field below is present,
    // and ReadSession reads them all in this same order.
    ar << kFileVersion << v.initialWindow;
    StoreWindowPlacement(ar);
    ar << v.startupOption << v.ddeReportWhenIdle << v.ddeSuspendUpdates << v.readBufferSize
       << v.immediateUpdate << v.suspendWhenInactive << v.remoteCommand;
    // WriteObject records the class, so ReadSession can rebuild the object with ReadNewObject.
    ar.WriteObject(m_pConnectInfo.get());
    if (m_pTeData)
        m_pTerminalSettings->SetTeData(m_pTeData.get());
    m_pTerminalSettings->Serialize(ar);
    m_pKeyMap->Serialize(ar);
    m_pClosureInfo->Serialize(ar);
    // The help sequence is written as an object. ReadSession accepts it only as a CRemoteSequence
    // and takes its readable text.
    CRemoteSequence help(m_strHelpSequence.c_str(), TRUE, FALSE);
    ar.WriteObject(&help);
    ar << RelativeName(v.startupScript, m_strSessionPath) << v.statusBarShown << v.toolbarShown;
    m_pSessionRules->SerializeForSession(ar);
    StoreMenu(ar, *m_pPopupMenu, !m_bStoringKeptCopy);
    ar << v.runAsXClient;
    // The prefix and suffix are written only when the X client flag is set. ReadSession reads them
    // under the same condition.
    if (v.runAsXClient)
        ar << v.xClientPrefix << v.xClientSuffix;
    ar << v.brightness << v.contrast << v.colourRestricted << v.fontFitting[0] << v.fontFitting[1];
    ar << v.captureFileName << v.captureOutput << v.captureToNamedFile << v.capturePrinterNoDialog
       << m_pCapturePrinter->m_strPrinterName << static_cast<DWORD>(m_pCapturePrinter->m_bRawMode ? 1 : 0);
    if (const CTEPrinter::FontBlock* font = m_pCapturePrinter->GetFontBlock()) {
        ar << kCaptureFontSize;
        ar.Write(font->data(), kCaptureFontSize);
    } else {
        ar << static_cast<DWORD>(0);
    }
    ar << v.capturePrinterOptions[0] << v.capturePrinterOptions[1] << v.capturePrinterOptions[2];
    StoreMenu(ar, *m_pToolbar, !m_bStoringKeptCopy);
    ar << v.configToolbarShown << v.configToolbarDocked;
    ar << static_cast<int>(v.configToolbarRect.left) << static_cast<int>(v.configToolbarRect.top)
       << static_cast<int>(v.configToolbarRect.right) << static_cast<int>(v.configToolbarRect.bottom);
    ar << static_cast<int>(v.configToolbarFloat.x) << static_cast<int>(v.configToolbarFloat.y);
    ar << v.configToolbarDockBar << v.configToolbarReserved << v.imageSupport << v.showWindowTitle
       << v.titleOptions << RelativeName(v.iconFile, m_strSessionPath) << v.customCaption << v.mergeBorders;
}

void CZnltermDoc::LoadSession(CArchive& ar) {
    // This is the framework's Serialize path: it reads and adopts in one step. OnOpenDocument
    // instead stages the read and adopts only after a complete read.
    LoadedSession loaded;
    ReadSession(ar, loaded);
    ReadSessionExtension(ar, loaded);
    AdoptSession(loaded);
    ShowSessionColours();
}

void CZnltermDoc::ReadSession(CArchive& ar, LoadedSession& loaded) {
    // Fields an older file lacks keep the open session's values unless they have defaults of their own.
    SessionValues& v = loaded.values;
    // Older files lack some fields. Those fields keep the open session's values because of this
    // copy.
    v = m_Session;
    // The X client defaults replace the copied values. The file's strings then override them only
    // when they are not empty.
    ReadXClientDefaults(v.xClientPrefix, v.xClientSuffix);

    const DWORD version = ReadDword(ar);
    loaded.version = version;
    // The version is set globally before the components are read. OnOpenDocument restores the
    // previous value if the read fails.
    CTeData::SetDocumentVersion(version);
    // Files before 40010 have no initial-window field and open at the last saved placement. The
    // placement block itself is present in every version.
    v.initialWindow = version >= kVersionInitialWindow ? ReadDword(ar) : kWindowLastSaved;
    LoadWindowPlacement(ar, v);
    v.startupOption = ReadDword(ar);
    v.ddeReportWhenIdle = ReadDword(ar);
    v.ddeSuspendUpdates = ReadDword(ar);
    v.readBufferSize = ReadDword(ar);
    v.immediateUpdate = ReadDword(ar);
    v.suspendWhenInactive = ReadDword(ar);
    v.remoteCommand = ReadString(ar);

    loaded.connect.reset(static_cast<CConnectInfo*>(ar.ReadNewObject(RUNTIME_CLASS(CConnectInfo))));
    // A missing connection object stops the load, because everything after it needs it.
    if (!loaded.connect)
        AfxThrowArchiveException(CArchiveException::genericException);
    if (loaded.connect->IsHostSupportEnabled() && !IsHostSupportLibraryPresent()) {
        AfxMessageBox(DocumentText(IDS_HSS_NOT_INSTALLED),
                      MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND);
        // The settings are passed with a first field of 0. The other values are taken from the
        // object, with null strings made empty.
        str_host_support_settings off{0,
                                      loaded.connect->GetHSSCmd() ? loaded.connect->GetHSSCmd() : "",
                                      static_cast<DWORD>(loaded.connect->IsAutoDisconnectSet()),
                                      static_cast<DWORD>(loaded.connect->IsUpdateUtmpFileSet()),
                                      static_cast<DWORD>(loaded.connect->IsPrinterToBeCreated()),
                                      loaded.connect->GetPrinterName() ? loaded.connect->GetPrinterName()
                                                                       : ""};
        loaded.connect->AdjustForHostSupport(off);
    }
    // A protocol type of 0 is read as 1.
    if (loaded.connect->GetProtocolType() == 0)
        loaded.connect->SetProtocolType(1);

    loaded.settings = std::make_unique<CTerminalSettings>();
    loaded.settings->Serialize(ar);
    // The session counts as wholly embedded only if both the connection and the terminal settings
    // are embedded.
    loaded.allEmbedded = loaded.connect->GetIfFileEmbedded() && loaded.settings->GetIfFileEmbedded();

    const SessionKeyMapFactory& keyMaps = GetSessionKeyMapFactory();
    if (version == kVersionKeyMapObject) {
        // A key map factory function that is missing makes the file unreadable, whichever form the
        // file uses.
        if (!keyMaps.readObject)
            AfxThrowArchiveException(CArchiveException::badClass);
        loaded.keyMap = keyMaps.readObject(ar);
    } else {
        if (!keyMaps.create)
            AfxThrowArchiveException(CArchiveException::badClass);
        loaded.keyMap = keyMaps.create();
        loaded.keyMap->Serialize(ar);
    }

    loaded.closure = std::make_unique<CClosureInfo>();
    loaded.closure->Serialize(ar);

    // The help object is read as any class. Anything but a CRemoteSequence leaves the help
    // sequence empty, and unique_ptr frees it.
    std::unique_ptr<CObject> help(ar.ReadNewObject(nullptr));
    loaded.helpSequence.clear();
    if (help && help->IsKindOf(RUNTIME_CLASS(CRemoteSequence)))
        loaded.helpSequence = static_cast<CRemoteSequence*>(help.get())->GetReadable();

    const CString script = ReadString(ar);
    // From 35010 on, the stored script name is relative and is resolved against the session path;
    // older names are used as stored.
    v.startupScript = version >= kVersionRelativeScript ? AbsoluteName(script, m_strSessionPath) : script;
    v.statusBarShown = ReadDword(ar);
    v.toolbarShown = ReadDword(ar);

    // A file from before session rules has none of its own; the system-wide rules apply to it all the same.
    loaded.rules = NewSessionRules();
    if (version >= kVersionRules)
        loaded.rules->SerializeForSession(ar);
    loaded.rules->CombineSystemWideRules(m_pSystemRules.get());

    // The default menus carry the live menus' base command ID and entry limit. This applies both
    // to files without menus and, through LoadMenu, to files that have them.
    CMenuCustomData defaultPopup;
    defaultPopup.SetBaseCommandID(m_pPopupMenu->GetBaseCommandID());
    defaultPopup.SetEntryLimit(m_pPopupMenu->GetEntryLimit());
    loaded.popupMenu = version >= kVersionPopupMenu ? LoadMenu(ar, defaultPopup)
                                                    : std::make_unique<CMenuCustomData>(defaultPopup);

    v.runAsXClient = version >= kVersionXClient ? ReadDword(ar) : 0;
    // Empty strings in the file keep the X client defaults read above.
    if (version >= kVersionXClientCommand && v.runAsXClient) {
        const CString prefix = ReadString(ar);
        const CString suffix = ReadString(ar);
        if (!prefix.empty())
            v.xClientPrefix = prefix;
        if (!suffix.empty())
            v.xClientSuffix = suffix;
    }
    if (version >= kVersionColours) {
        v.brightness = ReadDouble(ar);
        v.contrast = ReadDouble(ar);
        v.colourRestricted = ReadDword(ar);
    }
    // Files older than 12 get a font fitting pair of zeros, not the open session's values.
    if (version >= kVersionFontFitting) {
        v.fontFitting[0] = ReadDword(ar);
        v.fontFitting[1] = ReadDword(ar);
    } else {
        v.fontFitting = {0, 0};
    }
    if (version >= kVersionCapture) {
        v.captureFileName = ReadString(ar);
        v.captureOutput = ReadDword(ar);
        v.captureToNamedFile = ReadDword(ar);
        v.capturePrinterNoDialog = ReadDword(ar);
        v.capturePrinterName = ReadString(ar);
        v.capturePrinterRaw = ReadDword(ar);
        const DWORD fontSize = ReadDword(ar);
        // Any count other than 60 skips the block. A stored 0, for example, means no font was
        // saved.
        if (fontSize == kCaptureFontSize) {
            ReadRaw(ar, v.captureFont.data(), kCaptureFontSize);
            v.captureFontSet = true;
        }
        v.capturePrinterOptions[0] = ReadDword(ar);
        v.capturePrinterOptions[1] = ReadDword(ar);
    }
    // Files older than 15 get 1 for the third printer option. Versions 14 and up read the first
    // two options inside the capture block above.
    v.capturePrinterOptions[2] = version >= kVersionCaptureOption3 ? ReadDword(ar) : 1;

    CMenuCustomData defaultToolbar;
    defaultToolbar.SetKind(CMenuCustomData::kindToolbar);
    defaultToolbar.SetBaseCommandID(m_pToolbar->GetBaseCommandID());
    defaultToolbar.SetEntryLimit(m_pToolbar->GetEntryLimit());
    if (version >= kVersionToolbar) {
        loaded.toolbar = LoadMenu(ar, defaultToolbar);
        v.configToolbarShown = ReadDword(ar);
        v.configToolbarDocked = ReadDword(ar);
        int rect[4];
        // StoreSession writes these as ints with <<. They are read back as one raw block, with a
        // length check first.
        ReadRaw(ar, rect, sizeof rect);
        v.configToolbarRect = RECT{rect[0], rect[1], rect[2], rect[3]};
        int point[2];
        ReadRaw(ar, point, sizeof point);
        v.configToolbarFloat = POINT{point[0], point[1]};
        v.configToolbarDockBar = ReadDword(ar);
        v.configToolbarReserved = ReadDword(ar);
    } else {
        loaded.toolbar = std::make_unique<CMenuCustomData>(defaultToolbar);
    }
    // File order differs from version order. Image support, which came at 40020, comes before the
    // window title flag from 35020, matching the order StoreSession writes. Older files get 1 for
    // both.
    v.imageSupport = version >= kVersionImageSupport ? ReadDword(ar) : 1;
    v.showWindowTitle = version >= kVersionWindowTitle ? ReadDword(ar) : 1;
    if (version >= kVersionTitleAndIcon) {
        v.titleOptions = ReadDword(ar);
        const CString icon = ReadString(ar);
        // An empty icon name stays empty rather than being resolved to the session folder.
        v.iconFile = icon.empty() ? CString() : AbsoluteName(icon, m_strSessionPath);
        v.customCaption = ReadString(ar);
    } else {
        // Files older than 42010 get title options of 0xC000 and no icon or custom caption.
        v.titleOptions = 0xC000;
        v.iconFile.clear();
        v.customCaption.clear();
    }
    // Files older than 60100 get 1 for merging borders.
    v.mergeBorders = version >= kVersionMergeBorders ? ReadDword(ar) : 1;
}

void CZnltermDoc::AdoptSession(LoadedSession& loaded) {
    m_dwFileVersion = loaded.version;
    m_Session = loaded.values;
    m_pConnectInfo = std::move(loaded.connect);
    // The loaded settings are kept as read and also copied into the live terminal settings.
    m_pLoadedSettings = std::move(loaded.settings);
    m_pTerminalSettings->Copy(*m_pLoadedSettings);
    m_bAllEmbedded = loaded.allEmbedded;
    m_pKeyMap = std::move(loaded.keyMap);
    // The key map comes from the file, so it is marked as not new. Host support is marked as not
    // started for the new connection.
    m_bNewKeyMap = FALSE;
    m_pClosureInfo = std::move(loaded.closure);
    m_strHelpSequence = loaded.helpSequence;
    m_pSessionRules = std::move(loaded.rules);
    m_pPopupMenu = std::move(loaded.popupMenu);
    m_pToolbar = std::move(loaded.toolbar);
    m_bHostSupportStarted = FALSE;
    m_pCapturePrinter->m_strPrinterName = m_Session.capturePrinterName;
    m_pCapturePrinter->m_bRawMode = m_Session.capturePrinterRaw ? 1 : 0;
    // The printer's font block is replaced only when the file held one.
    if (m_Session.captureFontSet)
        m_pCapturePrinter->SetFontBlock(m_Session.captureFont.data());
    // The items are passed on with the damage flag, so the document can respond when the file's
    // objects were lost.
    AdoptEmbeddedItems(std::move(loaded.items), loaded.itemsDamaged);
}
