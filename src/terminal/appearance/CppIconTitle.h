// The Window Title and Icon page: the icon of the session's terminal window and how its title is made
// (an optional custom caption, and the session file's name after the title, before it or not at all),
// with previews of both. The appearance sheet fills it from the session and reads it back after OK.
#pragma once

#include <map>
#include <vector>

#include "utils/CHelpDialog.h"

namespace qrt::term::appearance {

class CppIconTitle : public CHelpPropertyPage {
public:
    enum TitleMode { kAfterTitle = 0, kBeforeTitle = 1, kTitleOnly = 2 };

    CppIconTitle();
    ~CppIconTitle() override;

    // The session's title flags: 0x8000 after the title, 0xC000 before it, 0 the title alone.
    void SetTitleFlags(DWORD flags);
    DWORD GetTitleFlags() const;
    static int ModeOfFlags(DWORD flags);
    static DWORD FlagsOfMode(int mode);
    // The title the preview shows for a caption and a mode.
    static CString PreviewTitle(const CString& caption, int mode);

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    CString m_strIconFile; // empty: the program's own icon
    HICON m_hIcon = nullptr;
    CString m_strCustomCaption;
    int m_bCustomCaption = 0;
    int m_nTitleMode = kBeforeTitle;

protected:
    afx_msg void OnIconChosen();
    afx_msg void OnBrowse();
    afx_msg void OnCustomCaption();
    afx_msg void OnTitleChanged();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    void ShowIcon(HICON icon);
    void ReadControls();
    CString SelectedPath() const;
    static HICON ProgramIcon();

    CString m_strDefaultTitle;
    CString m_strLastBrowsed;
    std::vector<CString> m_iconPaths;     // entry 0 is the program's own icon
    std::map<std::size_t, HICON> m_icons; // icons read for the listed paths, by path index; owned
    BOOL m_bInitialised = FALSE;
};

} // namespace qrt::term::appearance
