// The About box and the start-up splash window that the library shows on behalf of every program: an
// animation or a picture on the left, the program's name, version, the maker's copyright line and an
// installation's own (OEM) copyright line. The animation "About.avi" and the picture "About.bmp" come
// from the installation folder, so that an installation can brand them; the machine switches
// "NoAboutAvi" and "NoSplashScreen" turn the animation and the splash window off.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Palette.h"
#include "utils/CDib.h"

// The picture of the About box and the splash window: "About.bmp" with its palette.
class CAboutPicture {
public:
    enum class Load { NotOpened, NotRead, Read };
    CAboutPicture() = default;
    ~CAboutPicture();
    CAboutPicture(const CAboutPicture&) = delete;
    CAboutPicture& operator=(const CAboutPicture&) = delete;

    // Reads the bitmap file (others may read it meanwhile) and prepares its palette.
    Load ReadFile(const CString& path);
    // Paints the whole picture into the rectangle, stretched when the sizes differ.
    void Paint(CDC* dc, const RECT& rect);
    BOOL HasPicture() const { return m_hDIB != nullptr; }

private:
    void Free();
    // Drops any palette; with a bitmap too large to measure, drops it too and says so.
    void PreparePalette();

    HDIB m_hDIB = nullptr;
    std::unique_ptr<CPalette> m_pPalette;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
};

class CAboutDlg : public CDialog {
public:
    enum { IDD = 20111 };
    CAboutDlg(CWnd* parent, LPCSTR name, LPCSTR version, int first, int second, UINT otherCopyrights);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void StopAnimation();
    afx_msg void OnOtherCopyrights();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

    CString m_strName;
    CString m_strVersion;
    UINT m_nOtherCopyrights;
    BOOL m_bAnimationOpened = FALSE;
    CAboutPicture m_picture;
    CAnimateCtrl m_animation;

    DECLARE_MESSAGE_MAP()
};

// Modeless; with a display time it closes and deletes itself when the time is up, otherwise its owner
// destroys the window (which deletes the object).
class CInitDlg : public CDialog {
public:
    enum { IDD = 20112 };
    static constexpr UINT_PTR kDisplayTimer = 1;
    CInitDlg(CWnd* parent, LPCSTR name, LPCSTR version, UINT seconds);

protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);

    CString m_strName;
    CString m_strVersion;
    UINT m_nSeconds;
    BOOL m_bAnimationOpened = FALSE;
    CAboutPicture m_picture;
    CAnimateCtrl m_animation;

    DECLARE_MESSAGE_MAP()
};

extern "C" {
// Shows the About box of a program modally; nothing with a null name. The version is the product
// version of the file (string 20100 when the file cannot be opened). The integers and the reserved
// value are not used; otherCopyrights names the dialog of other notices (0: none).
void AboutBox(HWND parent, LPCSTR name, int first, int second, LPCSTR versionFile, LONG_PTR reserved,
              UINT otherCopyrights);
// Shows the splash window of a program; null with a null name or when "NoSplashScreen" is 1.
CInitDlg* InitialDialog(HWND parent, LPCSTR name, LPCSTR versionFile, int unused, UINT seconds);
}
