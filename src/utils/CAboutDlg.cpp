// The About box and the splash window.
#include "utils/CAboutDlg.h"

#include <cstring>
#include <initializer_list>

#include "platform/Resources.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowApi.h"
#include "utils/FileVersion.h"
#include "utils/LibraryStartup.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"
#include "utils/ResourceBitmaps.h"

namespace {

enum : int {
    IDC_ABOUT_ANIMATION = 20113,
    IDC_ABOUT_NAME = 20114,
    IDC_ABOUT_VERSION = 20115,
    IDC_ABOUT_OEM = 20117,
    IDC_ABOUT_OTHER = 20126,
    IDC_ABOUT_FALLBACK = 20159,
    IDC_ABOUT_ZNL_PICTURE = 20160,
    IDC_ABOUT_PICTURE = 22132,
    IDC_SPLASH_ANIMATION = 20102,
    IDC_SPLASH_NAME = 20103,
    IDC_SPLASH_VERSION = 20104,
    IDC_SPLASH_OEM = 20106,
    IDC_SPLASH_PICTURE = 22127,
    IDC_SPLASH_FALLBACK = 22131,
    IDS_DEFAULT_VERSION = 20100,
};
constexpr UINT_PTR kCloseTimer = 1;
// The built-in pictures of the resource library.
constexpr UINT kFallbackPicture = 20137;
constexpr UINT kOtherBuildsPicture = 20138;

CString CommonKey() {
    return GetRegistryRoot() + "Common";
}

bool AnimationSwitchedOff() {
    return IsOptionDisabled(HKEY_LOCAL_MACHINE, CommonKey(), "NoAboutAvi");
}

CString InstalledFile(const char* name) {
    CString folder;
    GetInstallationDirectory(&folder);
    return folder + name;
}

// Opens and plays the installation's animation endlessly; FALSE when there is none to play.
BOOL PlayAnimation(CAnimateCtrl& animation) {
    if (AnimationSwitchedOff() || !animation.Open(InstalledFile("About.avi").c_str()))
        return FALSE;
    animation.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
    return TRUE;
}

void ShowOemCopyright(CWnd* dialog, int id) {
    CString oem;
    if (GetOEMCopyright(&oem) && !oem.empty()) {
        dialog->SetDlgItemText(id, oem);
        dialog->GetDlgItem(id)->ShowWindow(SW_SHOW);
    }
}

// The optional parts show only once the dialog knows which of them it has.
void HideAll(CWnd* dialog, std::initializer_list<int> ids) {
    for (int id : ids)
        dialog->GetDlgItem(id)->ShowWindow(SW_HIDE);
}

void AppendText(CWnd* dialog, int id, const CString& text) {
    dialog->SetDlgItemText(id, dialog->GetDlgItemTextString(id) + text);
}

// The installation's picture into the owner-drawn control, else the fallback picture.
void ShowPicture(CWnd* dialog, CDib& picture, int pictureId, int fallbackId) {
    if (picture.ReadAndHoldDIBFilename(InstalledFile("About.bmp").c_str()))
        dialog->GetDlgItem(pictureId)->ShowWindow(SW_SHOW);
    else
        dialog->GetDlgItem(fallbackId)->ShowWindow(SW_SHOW);
}

void DrawPicture(CDib& picture, LPDRAWITEMSTRUCT item) {
    if (CDC* dc = CDC::FromHandle(item->hDC))
        picture.PaintLoadedDIB(dc, TRUE, &item->rcItem);
}

// A built-in picture of the resource library, stretched into the item.
void DrawBuiltInPicture(UINT bitmapId, LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    HPALETTE palette = nullptr;
    HBITMAP bitmap = LoadResourceBitmap(GetResourceLibrary(), MAKEINTRESOURCE(bitmapId), &palette);
    if (!dc || !bitmap) {
        if (palette)
            DeleteObject(palette);
        return;
    }
    BITMAP size{};
    ::GetObject(bitmap, sizeof size, &size);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    HGDIOBJ previous = memory.SelectObject(bitmap);
    dc->StretchBlt(item->rcItem.left, item->rcItem.top, item->rcItem.right - item->rcItem.left,
                   item->rcItem.bottom - item->rcItem.top, &memory, 0, 0, size.bmWidth, size.bmHeight,
                   SRCCOPY);
    memory.SelectObject(previous);
    DeleteObject(bitmap);
    if (palette)
        DeleteObject(palette);
}

} // namespace

CString AboutVersionText(LPCSTR versionFile) {
    char version[32] = {};
    if (versionFile && GetIJSFileVersion(versionFile, version))
        return version;
    return LoadResourceString(nullptr, IDS_DEFAULT_VERSION);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_BN_CLICKED(IDC_ABOUT_OTHER, OnOtherCopyrights)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent, const CString& name, const CString& version, int, int,
                     UINT otherCopyrights)
    : CDialog(static_cast<UINT>(IDD), parent), m_strName(name), m_strVersion(version),
      m_nOtherCopyrights(otherCopyrights) {}

void CAboutDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ABOUT_ANIMATION, m_animation);
    DDX_Text(dx, IDC_ABOUT_NAME, m_strName);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HideAll(this, {IDC_ABOUT_OEM, IDC_ABOUT_FALLBACK, IDC_ABOUT_ZNL_PICTURE, IDC_ABOUT_PICTURE});
    ShowOemCopyright(this, IDC_ABOUT_OEM);
    SetWindowText(GetWindowTextString() + m_strName);
    AppendText(this, IDC_ABOUT_VERSION, m_strVersion);
    m_bAnimationOpen = PlayAnimation(m_animation);
    if (!m_bAnimationOpen) {
        m_animation.ShowWindow(SW_HIDE);
        if (std::strcmp(GetModulePrefix(nullptr), "ZNL") == 0)
            GetDlgItem(IDC_ABOUT_ZNL_PICTURE)->ShowWindow(SW_SHOW);
        else
            ShowPicture(this, m_picture, IDC_ABOUT_PICTURE, IDC_ABOUT_FALLBACK);
    }
    if (m_nOtherCopyrights == 0)
        GetDlgItem(IDC_ABOUT_OTHER)->ShowWindow(SW_HIDE);
    CenterWindow();
    return TRUE;
}

void CAboutDlg::StopAnimation() {
    if (m_bAnimationOpen) {
        m_animation.Stop();
        m_animation.Close();
        m_bAnimationOpen = FALSE;
    }
}

void CAboutDlg::OnOK() {
    StopAnimation();
    CDialog::OnOK();
}

void CAboutDlg::OnCancel() {
    StopAnimation();
    CDialog::OnCancel();
}

void CAboutDlg::OnOtherCopyrights() {
    CDialog other(m_nOtherCopyrights, this);
    other.DoModal();
}

void CAboutDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id == IDC_ABOUT_PICTURE)
        DrawPicture(m_picture, item);
    else if (id == IDC_ABOUT_FALLBACK)
        DrawBuiltInPicture(kFallbackPicture, item);
    else if (id == IDC_ABOUT_ZNL_PICTURE)
        DrawBuiltInPicture(kOtherBuildsPicture, item);
    else
        CDialog::OnDrawItem(id, item);
}

// ---------------------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInitDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CInitDlg::CInitDlg(CWnd* parent, const CString& name, const CString& version, UINT seconds)
    : CDialog(static_cast<UINT>(IDD), parent), m_strName(name), m_strVersion(version), m_nSeconds(seconds) {
    Create(static_cast<UINT>(IDD), nullptr);
}

BOOL CInitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_animation.SubclassDlgItem(IDC_SPLASH_ANIMATION, this);
    HideAll(this, {IDC_SPLASH_OEM, IDC_SPLASH_FALLBACK, IDC_SPLASH_PICTURE});
    ShowOemCopyright(this, IDC_SPLASH_OEM);
    AppendText(this, IDC_SPLASH_VERSION, m_strVersion);
    m_bAnimationOpen = PlayAnimation(m_animation);
    if (!m_bAnimationOpen) {
        m_animation.ShowWindow(SW_HIDE);
        ShowPicture(this, m_picture, IDC_SPLASH_PICTURE, IDC_SPLASH_FALLBACK);
    }
    CenterWindow();
    if (m_nSeconds != 0)
        SetTimer(kCloseTimer, m_nSeconds * 1000, nullptr);
    SetWindowPos(CWnd::FromHandle(HWND_TOPMOST), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetDlgItemText(IDC_SPLASH_NAME, m_strName);
    return TRUE;
}

void CInitDlg::OnTimer(UINT_PTR id) {
    if (id == kCloseTimer) {
        KillTimer(kCloseTimer);
        DestroyWindow();
        return;
    }
    CDialog::OnTimer(id);
}

void CInitDlg::OnDestroy() {
    if (m_bAnimationOpen) {
        m_animation.Stop();
        m_animation.Close();
        m_bAnimationOpen = FALSE;
    }
    CDialog::OnDestroy();
}

void CInitDlg::PostNcDestroy() {
    // With a display time the window ends itself, and with it the object.
    if (m_nSeconds != 0)
        delete this;
}

void CInitDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id == IDC_SPLASH_PICTURE)
        DrawPicture(m_picture, item);
    else if (id == IDC_SPLASH_FALLBACK)
        DrawBuiltInPicture(kFallbackPicture, item);
    else
        CDialog::OnDrawItem(id, item);
}

// ---------------------------------------------------------------------------------------------------

void AboutBox(HWND parent, LPCSTR name, int unused1, int unused2, LPCSTR versionFile, void*,
              UINT otherCopyrights) {
    if (!name)
        return;
    CAboutDlg dialog(CWnd::FromHandle(parent), name, AboutVersionText(versionFile), unused1, unused2,
                     otherCopyrights);
    dialog.DoModal();
}

CInitDlg* InitialDialog(HWND parent, LPCSTR name, LPCSTR versionFile, int, UINT seconds) {
    if (!name || IsOptionDisabled(HKEY_LOCAL_MACHINE, CommonKey(), "NoSplashScreen"))
        return nullptr;
    return new CInitDlg(CWnd::FromHandle(parent), name, AboutVersionText(versionFile), seconds);
}
