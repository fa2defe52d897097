// The common dialogs: file open and save (filters "Text (*.txt)|*.txt|All Files (*.*)|*.*||", several
// files at once), colour, font, folder browser and print setup. Each runs modally through the automation
// hook (ModalWindow::ChooseFiles, ChooseColor, ChooseFont, ChooseFolder, or controls of the print setup
// dialog), so tests answer them like any dialog.
#pragma once

#include <vector>

#include "platform/ui/CDialog.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Printing.h"

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    HINSTANCE hInstance = nullptr;
    LPCSTR lpstrFilter = nullptr; // pairs of NUL-terminated strings, ending with an empty one
    LPSTR lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 1;    // 1-based
    LPSTR lpstrFile = nullptr; // in: initial name; out: the path, or folder NUL names NUL NUL
    DWORD nMaxFile = 0;
    LPSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// Why the last common dialog of this thread ended without a choice: 0 (cancelled), or
// FNERR_INVALIDFILENAME when a file dialog refused its starting name (a part longer than a file name may
// be, or a path longer than the system takes) without opening.
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
DWORD CommDlgExtendedError();

class CFileDialog : public CObject {
    DECLARE_DYNAMIC(CFileDialog)

public:
    CFileDialog(BOOL open, LPCSTR defaultExtension = nullptr, LPCSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                CWnd* parent = nullptr);
    virtual INT_PTR DoModal();

    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& position) const;

    OPENFILENAME m_ofn;

private:
    BOOL m_open;
    CString m_filter; // in the NUL-separated form
    CString m_title;
    CString m_initialName;
    CString m_defaultExtension;
    CWnd* m_parent;
    CStringArray m_chosen;
};

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;

class CColorDialog : public CObject {
    DECLARE_DYNAMIC(CColorDialog)

public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    virtual INT_PTR DoModal();
    COLORREF GetColor() const { return m_color; }

private:
    COLORREF m_color;
    CWnd* m_parent;
};

inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
inline constexpr DWORD CF_NOVERTFONTS = 0x01000000;

class CFontDialog : public CObject {
    DECLARE_DYNAMIC(CFontDialog)

public:
    explicit CFontDialog(const LOGFONTA* initial = nullptr, DWORD flags = CF_SCREENFONTS,
                         CDC* printer = nullptr, CWnd* parent = nullptr);
    virtual INT_PTR DoModal();
    void GetCurrentFont(LOGFONTA* font) const { *font = m_font; }
    CString GetFaceName() const { return m_font.lfFaceName; }
    // The size in tenths of a point.
    int GetSize() const { return m_pointSize * 10; }
    BOOL IsBold() const { return m_font.lfWeight >= 700; }
    BOOL IsItalic() const { return m_font.lfItalic != 0; }

    LOGFONTA m_font;

private:
    int m_pointSize = 10;
    DWORD m_flags;
    CWnd* m_parent;
};

// The folder browser. The list returned must be given back with ILFree.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
struct BROWSEINFO {
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr;
    LPSTR pszDisplayName = nullptr; // receives the folder's name (MAX_PATH bytes)
    LPCSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    void* lpfn = nullptr;
    LPARAM lParam = 0;
    int iImage = 0;
};
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info);
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path);
void ILFree(LPITEMIDLIST list);

// Print setup: a dialog of the layer listing the machine's printers (Printing.h) with the orientation.
inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
class CPrintDialog : public CDialog {
    DECLARE_DYNAMIC(CPrintDialog)

public:
    enum { IDD = 0xE1A0 };
    explicit CPrintDialog(BOOL printSetupOnly, DWORD flags = PD_ALLPAGES, CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    // The default printer without asking (PD_RETURNDEFAULT).
    BOOL GetDefaults();
    // Without asking, the printer the dialog offers first: the default printer, else the first of its
    // list; FALSE when there is no printer at all.
    BOOL GetOfferedPrinter();
    CString GetDeviceName() const { return m_device; }
    CString GetDriverName() const { return m_driver; }
    CString GetPortName() const { return m_port; }
    const DEVMODEA* GetDevMode() const { return &m_devMode; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    // The printer the dialog selects when it opens; empty without printers.
    CString OfferedPrinter() const;
    void UseDevice(const CString& device);

    DWORD m_flags;
    BOOL m_printSetupOnly;
    CString m_device;
    CString m_driver;
    CString m_port;
    DEVMODEA m_devMode{};
};
