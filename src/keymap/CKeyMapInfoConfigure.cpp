// The key map's side of the options sheet: adding and removing the keyboard page, and the hand-off of
// the map to the keyboard mapping program, which edits a private temporary copy of it in a process of
// its own while a worker waits for the program to end.
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "keymap/CKeyMapInfo.h"
#include "keymap/CKeyboardSettingsPage.h"
#include "keymap/KeyMapResources.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Handles.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/TempFiles.h"
#include "platform/Threads.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "utils/DataFolders.h"

namespace {

// The one hand-off of the process: the sheet stays disabled while it runs, so no second one can start.
struct HandOff {
    CKeyMapInfo* keyMap = nullptr;
    CString path;
    // Set when the program ends; closed with the hand-off, never by the worker, so that the terminal's
    // end can still ask the program to end.
    HANDLE ended = nullptr;
    // The file as it was handed out: what the program hands back differs from it when the map changed.
    std::vector<BYTE> handedOut;
};
// The program holds the file's lock only while it writes the file whole; this bounds the wait for it.
constexpr DWORD kHandOffLockMilliseconds = 3000;
std::mutex g_handOffGuard;
HandOff g_handOff; // guarded by g_handOffGuard

// A changed map the program handed back, read into the sheet's working copy, which the sheet has not
// taken yet: its file stays until the sheet ends, so that an end of the terminal with the sheet still up
// (the display gone just after the program saw it go, a stop) keeps the map. Touched on the
// user-interface thread only.
struct ReadBack {
    CKeyMapInfo* keyMap = nullptr;
    CString path;
    // Keeps the file in the user's documents if the terminal ends first.
    std::unique_ptr<qrt::ui::StopKeeper> keeper;
};
ReadBack g_readBack;

// The whole file, read from its start; FALSE when it cannot be read.
BOOL ReadWhole(CFile& file, std::vector<BYTE>& bytes) {
    bytes.clear();
    try {
        file.SeekToBegin();
        BYTE buffer[4096];
        while (const UINT count = file.Read(buffer, sizeof buffer))
            bytes.insert(bytes.end(), buffer, buffer + count);
    } catch (const CException&) {
        return FALSE;
    }
    return TRUE;
}

// The program's map that nobody will take any more, kept in the user's documents under the name the
// program itself keeps one by, with a line on standard error.
void KeepHandedBackMap(const CString& path, bool readBack) {
    CString folder;
    InitPersonalFolder(&folder);
    const CString kept = qrt::ui::CopyToFreeName(path, folder, "keymap", ".zzk", 1);
    const char* what = readBack ? "The terminal ended before the key map read back from the keyboard mapping "
                                  "program was taken into the session"
                                : "The terminal ended before it read back the key map it was handed";
    if (!kept.empty())
        std::fprintf(stderr, "%s: it has been kept as \"%s\"\n", what, kept.c_str());
    else
        std::fprintf(stderr, "%s, and it could not be kept in \"%s\"\n", what, folder.c_str());
}

struct WaitForProgram {
    HANDLE ended;
    HWND window;
};

// The worker: waits for the program and tells the page, which reads the map back on its own thread.
DWORD KeyMapConfigureThread(LPVOID parameter) {
    if (!parameter)
        return static_cast<DWORD>(-1);
    std::unique_ptr<WaitForProgram> wait(static_cast<WaitForProgram*>(parameter));
    WaitForSingleObject(wait->ended, INFINITE);
    PostMessage(wait->window, WM_KEYMAPTHREAD, 0, 0);
    return 0;
}

} // namespace

CStringArray CKeyMapInfo::BuildConfigureCommandLine(const CString& path, BOOL numLockOn) {
    CStringArray argv{"qrtkmap", path};
    if (numLockOn)
        argv.push_back("LockOn");
    argv.push_back("te");
    return argv;
}

BOOL CKeyMapInfo::BeginConfig(CPropertySheet* sheet, CKeyMapInfo* workingCopy, CString* terminalTypeName) {
    if (!sheet || !workingCopy || m_pSettingsPage)
        return FALSE;
    m_pSettingsPage = new CKeyboardSettingsPage(workingCopy, terminalTypeName, m_strTermKeyboardTypeName);
    sheet->AddPage(m_pSettingsPage);
    return TRUE;
}

BOOL CKeyMapInfo::EndConfig(CPropertySheet* sheet, CKeyMapInfo* workingCopy, BOOL accepted) {
    if (!sheet || !m_pSettingsPage)
        return FALSE;
    // Taken out of the sheet's list even after its window has gone, since the page is deleted below.
    if (sheet->GetPageIndex(m_pSettingsPage) >= 0)
        sheet->RemovePage(m_pSettingsPage);
    if (workingCopy) {
        if (accepted) {
            LoadContents(*workingCopy);
            m_bEmbedded = workingCopy->m_bEmbedded;
            m_strFileName = workingCopy->m_strFileName;
        } else {
            workingCopy->m_hTermKeyboardDLL = nullptr;
            LoadTermKeyboardLibrary();
        }
        workingCopy->SetPage(nullptr);
    }
    if (g_readBack.keyMap && g_readBack.keyMap == workingCopy) {
        // A sheet that a stop ended came back cancelled with nobody asked: the map it held is kept.
        if (!accepted && qrt::ui::IsProgramEnding() && g_readBack.keeper)
            g_readBack.keeper->KeepNow();
        if (!g_readBack.path.empty())
            DeleteFile(g_readBack.path.c_str());
        g_readBack = {};
    }
    ConfigureMapItems();
    delete m_pSettingsPage;
    m_pSettingsPage = nullptr;
    return TRUE;
}

BOOL CKeyMapInfo::Configure(LPCSTR, LPCSTR) {
    char folder[MAX_PATH] = {};
    const DWORD length = GetTempPath(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        ShowKeyMapMessage(IDS_KEYMAP_SAVE_FAILED, KeyMapString(IDS_KEYMAP_TEMPFILE));
        return FALSE;
    }
    CString path;
    if (!GenerateTempFile(folder, &path))
        return FALSE;
    std::vector<BYTE> handedOut;
    {
        CFile written;
        if (written.Open(path.c_str(), CFile::modeRead))
            ReadWhole(written, handedOut);
    }

    HANDLE ended = nullptr;
    const int started =
        LaunchWatchedProgram(BuildConfigureCommandLine(path, (GetKeyState(VK_NUMLOCK) & 1) != 0), &ended);
    if (started <= 32 || !ended) {
        DeleteFile(path.c_str());
        if (started == SE_ERR_FNF)
            MessageBox(nullptr, KeyMapString(IDS_KEYMAP_NO_PROGRAM).c_str(), nullptr,
                       MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }

    CWnd* sheet = m_pSettingsPage ? m_pSettingsPage->GetParent() : nullptr;
    if (sheet)
        sheet->EnableWindow(FALSE);
    m_hConfigureProcess = ended;
    m_pConfigureParent = sheet;
    {
        std::lock_guard lock(g_handOffGuard);
        g_handOff = {this, path, ended, std::move(handedOut)};
    }
    HWND told = m_pSettingsPage ? m_pSettingsPage->GetSafeHwnd() : nullptr;
    auto* wait = new WaitForProgram{ended, told};
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, KeyMapConfigureThread, wait, 0, &threadId);
    if (!thread) {
        delete wait;
        {
            std::lock_guard lock(g_handOffGuard);
            g_handOff = {};
        }
        CloseHandle(ended);
        m_hConfigureProcess = nullptr;
        if (sheet)
            sheet->EnableWindow(TRUE);
        return FALSE;
    }
    SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
    CloseHandle(thread);
    return TRUE;
}

void CKeyMapInfo::FinishConfigure() {
    HandOff handOff;
    {
        std::lock_guard lock(g_handOffGuard);
        if (g_handOff.keyMap != this)
            return;
        handOff = g_handOff;
        g_handOff = {};
    }
    // A program that ended without saving leaves the file as it was written.
    std::vector<BYTE> handedBack;
    {
        CFile file;
        if (file.Open(handOff.path.c_str(), CFile::modeRead))
            ReadWhole(file, handedBack);
    }
    OpenKeyMap(handOff.path.c_str());
    m_bEmbedded = m_bLastSavedEmbedded;
    if (!handedBack.empty() && handedBack != handOff.handedOut) {
        // The working copy holds this map and any read back before it: the newest file stands for both.
        if (!g_readBack.path.empty())
            DeleteFile(g_readBack.path.c_str());
        g_readBack.keyMap = this;
        g_readBack.path = handOff.path;
        if (!g_readBack.keeper)
            g_readBack.keeper = std::make_unique<qrt::ui::StopKeeper>([] { EndConfigureAtStop(); });
    } else {
        DeleteFile(handOff.path.c_str());
    }
    CloseHandle(handOff.ended);
    m_hConfigureProcess = nullptr;
    m_pConfigureParent = nullptr;
}

void CKeyMapInfo::EndConfigureAtStop() {
    HandOff handOff;
    {
        std::lock_guard lock(g_handOffGuard);
        handOff = std::exchange(g_handOff, HandOff{});
    }
    // The keeper stays: this may run inside it.
    const CString readBack = std::exchange(g_readBack.path, CString());
    if (!handOff.keyMap) {
        if (!readBack.empty()) {
            KeepHandedBackMap(readBack, true);
            DeleteFile(readBack.c_str());
        }
        return;
    }
    // Nobody reads the map back: the file goes, and the program, finding it gone, keeps its changes where
    // its user finds them. A map it has handed back already (it saw the end first) is kept from here. The
    // program writes the file whole under the file's lock, and the file goes under it: whichever sees the
    // end first, the map is kept once.
    CFile file;
    CFileException error;
    BOOL locked = FALSE;
    for (const ULONGLONG until = GetTickCount64() + kHandOffLockMilliseconds;;) {
        locked = file.Open(handOff.path.c_str(), CFile::modeRead | CFile::shareExclusive, &error);
        if (locked || error.m_cause != CFileException::sharingViolation || GetTickCount64() >= until)
            break;
        Sleep(20);
    }
    std::vector<BYTE> handedBack;
    const bool changed = locked && ReadWhole(file, handedBack) && handedBack != handOff.handedOut;
    if (changed)
        KeepHandedBackMap(handOff.path, false);
    DeleteFile(handOff.path.c_str());
    if (locked)
        file.Abort();
    // A map read back earlier is in what the program handed back now, if that changed; else it is kept
    // from here (changes the program has not handed back, it keeps itself).
    if (!readBack.empty()) {
        if (!changed)
            KeepHandedBackMap(readBack, true);
        DeleteFile(readBack.c_str());
    }
    // Asked to end, it is not waited for: it keeps what it holds on its own. The event stays open for the
    // worker, which may still wait on it.
    EndWatchedProgram(handOff.ended, 0);
}
