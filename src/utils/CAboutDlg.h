// The About box and the start-up splash window every program of the suite shows: an animation or a
// picture on the left ("About.avi", else "About.bmp" of the installation folder, else a built-in
// picture), the program's name and version, the maker's copyright line and the installation's OEM
// copyright line when it has one. "NoAboutAvi" and "NoSplashScreen" of the local machine's "Common"
// switch the animation and the splash window off.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CommonControls.h"
#include "utils/CDib.h"

class CAboutDlg : public CDialog {
public:
    enum { IDD = 20111 };
    CAboutDlg(CWnd* parent, const CString& name, const CString& version, int unused1, int unused2,
              UINT otherCopyrights);

    CString m_strName;
    CString m_strVersion;
    UINT m_nOtherCopyrights;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnOtherCopyrights();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    void StopAnimation();

    CAnimateCtrl m_animation;
    BOOL m_bAnimationOpen = FALSE;
    CDib m_picture;

    DECLARE_MESSAGE_MAP()
};

// The splash window: modeless, without caption, on top; with a display time it closes itself and
// deletes its object, otherwise its owner destroys it.
class CInitDlg : public CDialog {
public:
    enum { IDD = 20112 };
    CInitDlg(CWnd* parent, const CString& name, const CString& version, UINT seconds);

    CString m_strName;
    CString m_strVersion;
    UINT m_nSeconds;

protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

    CAnimateCtrl m_animation;
    BOOL m_bAnimationOpen = FALSE;
    CDib m_picture;

    DECLARE_MESSAGE_MAP()
};

extern "C" {
// Shows the About box of the program named, with the version of versionFile; nothing for a null name.
// otherCopyrights is a dialog of the resource library that button "Other Copyrights..." opens (0: none).
void AboutBox(HWND parent, LPCSTR name, int unused1, int unused2, LPCSTR versionFile, void* reserved,
              UINT otherCopyrights);
// Creates the splash window and returns it (the caller destroys it unless seconds is not 0); null for a
// null name or when the splash screen is switched off.
CInitDlg* InitialDialog(HWND parent, LPCSTR name, LPCSTR versionFile, int unused, UINT seconds);
}

// The version text of a file as both windows show it ("7.0.0"), or the resource library's default.
CString AboutVersionText(LPCSTR versionFile);
