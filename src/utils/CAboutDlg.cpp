// The About box, the splash window and their picture (see CAboutDlg.h).
#include "utils/CAboutDlg.h"

#include <climits>
#include <cstring>

#include "platform/CFile.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/DataExchange.h"
#include "utils/FileVersion.h"
#include "utils/LibraryStartup.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr int IDC_ABOUT_ANIMATION = 20113;
constexpr int IDC_ABOUT_NAME = 20114;
constexpr int IDC_ABOUT_VERSION = 20115;
constexpr int IDC_ABOUT_OEM = 20117;
constexpr int IDC_ABOUT_OTHER = 20126;
constexpr int IDC_ABOUT_FALLBACK = 20159;
constexpr int IDC_ABOUT_HARLOW = 20160;
constexpr int IDC_ABOUT_PICTURE = 22132;
constexpr int IDC_SPLASH_ANIMATION = 20102;
constexpr int IDC_SPLASH_NAME = 20103;
constexpr int IDC_SPLASH_VERSION = 20104;
constexpr int IDC_SPLASH_OEM = 20106;
constexpr int IDC_SPLASH_FALLBACK = 22131;
constexpr int IDC_SPLASH_PICTURE = 22127;

constexpr UINT IDB_ABOUT_FALLBACK = 20137;
constexpr UINT IDB_ABOUT_HARLOW = 20138;
constexpr UINT IDS_UNKNOWN_VERSION = 20100;

constexpr const char* kCommonKey = "Software\\Corvane\\Quorbis 2007\\Common";

CString InstallationFile(const char* name) {
    CString folder;
    GetInstallationDirectory(&folder);
    return folder + name;
}

BOOL AnimationSwitchedOff() {
    return IsOptionDisabled(HKEY_LOCAL_MACHINE, kCommonKey, "NoAboutAvi");
}

// The version text of a file: its product version, nothing for a file without one, string 20100 for
// a file that cannot be opened.
CString VersionText(LPCSTR path) {
    CFile file;
    if (!path || !file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return LoadResourceString(nullptr, IDS_UNKNOWN_VERSION);
    file.Abort();
    char version[24] = {};
    return GetIJSFileVersion(path, version) ? CString(version) : CString();
}

void ShowOEMCopyright(CWnd* dialog, int id) {
    CString copyright;
    if (GetOEMCopyright(&copyright) && !copyright.empty()) {
        dialog->GetDlgItem(id)->ShowWindow(SW_SHOW);
        dialog->SetDlgItemText(id, copyright);
    }
}

// Plays "About.avi" endlessly unless switched off; TRUE when it was opened.
BOOL StartAnimation(CAnimateCtrl& animation) {
    if (AnimationSwitchedOff() || !animation.Open(InstallationFile("About.avi").c_str()))
        return FALSE;
    animation.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
    return TRUE;
}

// The fallback pictures are bitmap resources of the resource library, drawn stretched into the control.
void PaintResourcePicture(CDC* dc, const RECT& rect, UINT bitmapId) {
    HRSRC resource = FindResource(nullptr, MAKEINTRESOURCE(bitmapId), RT_BITMAP);
    if (!resource)
        resource = FindResource(nullptr, MAKEINTRESOURCE(IDB_ABOUT_FALLBACK), RT_BITMAP);
    if (!resource)
        return;
    const DWORD size = SizeofResource(nullptr, resource);
    HDIB dib = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!dib)
        return;
    std::memcpy(GlobalLock(dib), LockResource(resource), size);
    auto* header = static_cast<const BYTE*>(GlobalLock(dib));
    LONG width = 0;
    LONG height = 0;
    std::memcpy(&width, header + 4, 4);
    std::memcpy(&height, header + 8, 4);
    GlobalUnlock(dib);
    GlobalUnlock(dib);
    const RECT source{0, 0, width, height < 0 ? -height : height};
    CDib::PaintDIB(dc, &rect, dib, &source, nullptr, TRUE);
    GlobalFree(dib);
}

} // namespace

// ---------------------------------------------------------------- the picture

CAboutPicture::~CAboutPicture() {
    Free();
}

void CAboutPicture::Free() {
    if (m_hDIB)
        GlobalFree(m_hDIB);
    m_hDIB = nullptr;
    m_pPalette.reset();
}

CAboutPicture::Load CAboutPicture::ReadFile(const CString& path) {
    Free();
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite))
        return Load::NotOpened;
    try {
        m_hDIB = CDib::ReadDIBFile(file);
    } catch (const CException&) {
        m_hDIB = nullptr;
        return Load::NotRead;
    }
    PreparePalette();
    return Load::Read;
}

void CAboutPicture::PreparePalette() {
    m_pPalette.reset();
    if (!m_hDIB)
        return;
    auto* dib = static_cast<LPCSTR>(GlobalLock(m_hDIB));
    const DWORD width = CDib::DIBWidth(dib);
    const DWORD height = CDib::DIBHeight(dib);
    GlobalUnlock(m_hDIB);
    if (width > static_cast<DWORD>(INT_MAX) || height > static_cast<DWORD>(INT_MAX)) {
        GlobalFree(m_hDIB);
        m_hDIB = nullptr;
        AfxMessageBox("DIB too big", MB_OK);
        return;
    }
    m_nWidth = static_cast<LONG>(width);
    m_nHeight = static_cast<LONG>(height);
    m_pPalette = std::make_unique<CPalette>();
    if (!CDib::CreateDIBPalette(m_hDIB, m_pPalette.get()))
        m_pPalette.reset();
}

void CAboutPicture::Paint(CDC* dc, const RECT& rect) {
    if (!m_hDIB)
        return;
    CPalette* old = nullptr;
    if (m_pPalette) {
        old = dc->SelectPalette(m_pPalette.get(), FALSE);
        dc->RealizePalette();
    }
    const RECT source{0, 0, m_nWidth, m_nHeight};
    CDib::PaintDIB(dc, &rect, m_hDIB, &source, m_pPalette.get(), TRUE);
    if (old)
        dc->SelectPalette(old, TRUE);
}

// ---------------------------------------------------------------- About box

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_BN_CLICKED(IDC_ABOUT_OTHER, OnOtherCopyrights)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent, LPCSTR name, LPCSTR version, int, int, UINT otherCopyrights)
    : CDialog(static_cast<UINT>(IDD), parent), m_strName(name ? name : ""),
      m_strVersion(version ? version : ""), m_nOtherCopyrights(otherCopyrights) {}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_animation.SubclassDlgItem(IDC_ABOUT_ANIMATION, this);
    ShowOEMCopyright(this, IDC_ABOUT_OEM);
    SetWindowText((GetWindowTextString() + m_strName).c_str());
    SetDlgItemText(IDC_ABOUT_VERSION, GetDlgItemTextString(IDC_ABOUT_VERSION) + m_strVersion);
    SetDlgItemText(IDC_ABOUT_NAME, m_strName);

    m_bAnimationOpened = StartAnimation(m_animation);
    if (!m_bAnimationOpened) {
        m_animation.ShowWindow(SW_HIDE);
        if (CString(GetModulePrefix(nullptr)) == "ZNL") {
            GetDlgItem(IDC_ABOUT_HARLOW)->ShowWindow(SW_SHOW);
        } else {
            switch (m_picture.ReadFile(InstallationFile("About.bmp"))) {
            case CAboutPicture::Load::NotOpened:
            case CAboutPicture::Load::NotRead:
                GetDlgItem(IDC_ABOUT_FALLBACK)->ShowWindow(SW_SHOW);
                break;
            case CAboutPicture::Load::Read:
                GetDlgItem(IDC_ABOUT_PICTURE)->ShowWindow(SW_SHOW);
                break;
            }
        }
    }
    if (m_nOtherCopyrights == 0)
        GetDlgItem(IDC_ABOUT_OTHER)->ShowWindow(SW_HIDE);
    CenterWindow();
    return TRUE;
}

void CAboutDlg::StopAnimation() {
    if (m_bAnimationOpened) {
        m_animation.Stop();
        m_animation.Close();
        m_bAnimationOpened = FALSE;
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
    CDialog notices(m_nOtherCopyrights, this);
    notices.DoModal();
}

void CAboutDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    if (id == IDC_ABOUT_PICTURE)
        m_picture.Paint(dc, item->rcItem);
    else if (id == IDC_ABOUT_FALLBACK)
        PaintResourcePicture(dc, item->rcItem, IDB_ABOUT_FALLBACK);
    else if (id == IDC_ABOUT_HARLOW)
        PaintResourcePicture(dc, item->rcItem, IDB_ABOUT_HARLOW);
    else
        CDialog::OnDrawItem(id, item);
}

// ---------------------------------------------------------------- splash window

BEGIN_MESSAGE_MAP(CInitDlg, CDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CInitDlg::CInitDlg(CWnd*, LPCSTR name, LPCSTR version, UINT seconds)
    : m_strName(name ? name : ""), m_strVersion(version ? version : ""), m_nSeconds(seconds) {
    // The window is made at once, owned by no window, so that it shows before the main window exists.
    Create(static_cast<UINT>(IDD), nullptr);
}

BOOL CInitDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_animation.SubclassDlgItem(IDC_SPLASH_ANIMATION, this);
    ShowOEMCopyright(this, IDC_SPLASH_OEM);
    SetDlgItemText(IDC_SPLASH_VERSION, GetDlgItemTextString(IDC_SPLASH_VERSION) + m_strVersion);
    m_bAnimationOpened = StartAnimation(m_animation);
    if (!m_bAnimationOpened) {
        m_animation.ShowWindow(SW_HIDE);
        const bool read = m_picture.ReadFile(InstallationFile("About.bmp")) == CAboutPicture::Load::Read;
        GetDlgItem(read ? IDC_SPLASH_PICTURE : IDC_SPLASH_FALLBACK)->ShowWindow(SW_SHOW);
    }
    CenterWindow();
    if (m_nSeconds)
        SetTimer(kDisplayTimer, m_nSeconds * 1000, nullptr);
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    SetDlgItemText(IDC_SPLASH_NAME, m_strName);
    // Shown and drawn at once: the program's start-up goes on without a message loop behind it.
    ShowWindow(SW_SHOWNOACTIVATE);
    UpdateWindow();
    return TRUE;
}

void CInitDlg::OnTimer(UINT_PTR id) {
    if (id != kDisplayTimer) {
        CDialog::OnTimer(id);
        return;
    }
    KillTimer(kDisplayTimer);
    DestroyWindow();
}

void CInitDlg::OnDestroy() {
    if (m_bAnimationOpened) {
        m_animation.Stop();
        m_animation.Close();
        m_bAnimationOpened = FALSE;
    }
    CDialog::OnDestroy();
}

void CInitDlg::PostNcDestroy() {
    delete this;
}

void CInitDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    if (id == IDC_SPLASH_PICTURE)
        m_picture.Paint(dc, item->rcItem);
    else if (id == IDC_SPLASH_FALLBACK)
        PaintResourcePicture(dc, item->rcItem, IDB_ABOUT_FALLBACK);
    else
        CDialog::OnDrawItem(id, item);
}

// ---------------------------------------------------------------- exports

void AboutBox(HWND parent, LPCSTR name, int first, int second, LPCSTR versionFile, LONG_PTR,
              UINT otherCopyrights) {
    if (!name)
        return;
    const CString version = VersionText(versionFile);
    CAboutDlg dialog(CWnd::FromHandle(parent), name, version.c_str(), first, second, otherCopyrights);
    dialog.DoModal();
}

CInitDlg* InitialDialog(HWND parent, LPCSTR name, LPCSTR versionFile, int, UINT seconds) {
    if (!name || IsOptionDisabled(HKEY_LOCAL_MACHINE, kCommonKey, "NoSplashScreen"))
        return nullptr;
    const CString version = VersionText(versionFile);
    return new CInitDlg(CWnd::FromHandle(parent), name, version.c_str(), seconds);
}
