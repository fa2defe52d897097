// The key map's side of the options sheet: adding and removing the keyboard page, and the hand-off of
// the map to the keyboard mapping program, which edits a private temporary copy of it in a process of
// its own while a worker waits for the program to end.
#include <mutex>
#include <utility>

#include "keymap/CKeyMapInfo.h"
#include "keymap/CKeyboardSettingsPage.h"
#include "keymap/KeyMapResources.h"
#include "platform/FileSystem.h"
#include "platform/Handles.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/TempFiles.h"
#include "platform/Threads.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowApi.h"

namespace {

// The one hand-off of the process: the sheet stays disabled while it runs, so no second one can start.
struct HandOff {
    CKeyMapInfo* keyMap = nullptr;
    CString path;
    // Set when the program ends; closed with the hand-off, never by the worker, so that the terminal's
    // end can still ask the program to end.
    HANDLE ended = nullptr;
};
// The program saves on its way out when asked to end; this bounds the wait should it not.
constexpr DWORD kKeyMapEndMilliseconds = 5000;
std::mutex g_handOffGuard;
HandOff g_handOff; // guarded by g_handOffGuard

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
        g_handOff = {this, path, ended};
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
    OpenKeyMap(handOff.path.c_str());
    m_bEmbedded = m_bLastSavedEmbedded;
    DeleteFile(handOff.path.c_str());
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
    if (!handOff.keyMap)
        return;
    // Nobody reads the map back: the file goes first, so that the program, finding it gone, keeps the
    // changes where its user finds them. The event stays open for the worker, which may still wait on it.
    DeleteFile(handOff.path.c_str());
    EndWatchedProgram(handOff.ended, kKeyMapEndMilliseconds);
}
