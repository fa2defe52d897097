// Property sheets and their pages, tabbed or as a wizard. A page is a child dialog made from its
// template the first time it becomes active; the sheet is as large as its largest page from the start
// (each page's template is measured when the sheet is made or the page added). The sheet asks the active
// page before it may be left (OnKillActive) and tells each page when it becomes active (OnSetActive,
// FALSE skips it in a wizard). OK asks the active page, then lets every page that has a window apply
// (OnApply, which calls OnOK); Apply does the same without closing; Cancel asks OnQueryCancel, then every
// page's OnCancel. In a wizard, Back and Next ask OnWizardBack/OnWizardNext, which answer 0 (the
// neighbour), -1 (stay) or the template number of the page to go to; Finish asks OnWizardFinish. DoModal
// returns IDOK, IDCANCEL or ID_WIZFINISH. The plain PropertySheet call runs pages with dialog procedures
// and PSN_ notifications.
#pragma once

#include <vector>

#include "platform/ui/CDialog.h"

class CPropertySheet;

using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);
using LPFNPSPCALLBACK = UINT (*)(HWND, UINT, struct PROPSHEETPAGE*);

struct PROPSHEETPAGE {
    DWORD dwSize = sizeof(PROPSHEETPAGE);
    DWORD dwFlags = 0;
    HINSTANCE hInstance = nullptr;
    LPCSTR pszTemplate = nullptr;
    HANDLE hIcon = nullptr;
    LPCSTR pszTitle = nullptr;
    DLGPROC pfnDlgProc = nullptr;
    LPARAM lParam = 0;
    LPFNPSPCALLBACK pfnCallback = nullptr;
    UINT* pcRefParent = nullptr;
};
using LPPROPSHEETPAGE = PROPSHEETPAGE*;

struct PROPSHEETHEADER {
    DWORD dwSize = sizeof(PROPSHEETHEADER);
    DWORD dwFlags = 0;
    HWND hwndParent = nullptr;
    HINSTANCE hInstance = nullptr;
    HANDLE hIcon = nullptr;
    LPCSTR pszCaption = nullptr;
    UINT nPages = 0;
    UINT nStartPage = 0;
    PROPSHEETPAGE* ppsp = nullptr;
    PFNPROPSHEETCALLBACK pfnCallback = nullptr;
};

inline constexpr DWORD PSH_DEFAULT = 0x0000;
inline constexpr DWORD PSH_PROPTITLE = 0x0001;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
inline constexpr DWORD PSH_WIZARDHASFINISH = 0x0010;
inline constexpr DWORD PSH_WIZARD = 0x0020;
inline constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_USECALLBACK = 0x0100;
inline constexpr DWORD PSH_HASHELP = 0x0200;
inline constexpr DWORD PSH_MODELESS = 0x0400;
inline constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;
inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_HASHELP = 0x0020;
inline constexpr DWORD PSP_USECALLBACK = 0x0080;
inline constexpr DWORD PSCB_INITIALIZED = 1;
inline constexpr DWORD PSCB_PRECREATE = 2;
inline constexpr DWORD PSWIZB_BACK = 0x1;
inline constexpr DWORD PSWIZB_NEXT = 0x2;
inline constexpr DWORD PSWIZB_FINISH = 0x4;
inline constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;
inline constexpr DWORD PSBTN_BACK = 0;
inline constexpr DWORD PSBTN_NEXT = 1;
inline constexpr DWORD PSBTN_FINISH = 2;
inline constexpr DWORD PSBTN_OK = 3;
inline constexpr DWORD PSBTN_APPLYNOW = 4;
inline constexpr DWORD PSBTN_CANCEL = 5;
inline constexpr DWORD PSBTN_HELP = 6;
inline constexpr DWORD PSNRET_NOERROR = 0;
inline constexpr DWORD PSNRET_INVALID = 1;
inline constexpr DWORD PSNRET_INVALID_NOCHANGEPAGE = 2;

// The header of property-sheet notifications (WM_NOTIFY with PSN_ codes to plain pages).
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam = 0;
};

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)

public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    explicit CPropertyPage(LPCSTR templateName, UINT captionId = 0);
    ~CPropertyPage() override;

    PROPSHEETPAGE m_psp;
    CString m_strCaption; // the tab's text (the caption string, else the template's caption)

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual void OnOK();
    virtual void OnCancel();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    virtual BOOL OnWizardFinish();
    BOOL OnInitDialog() override;

    // Marks the page changed (enables the sheet's Apply button).
    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return m_bModified; }
    CPropertySheet* GetSheet() const { return m_sheet; }
    // Runs the page on its own as a modal dialog.
    INT_PTR DoModal() override;

protected:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    BOOL m_bModified = FALSE;
    BOOL m_bFirstSetActive = TRUE;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)

public:
    CPropertySheet();
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADER m_psh;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    CString GetPageCaption(int index) const;
    // Activates a page as a tab click would (the active page may refuse to be left).
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetTitle(LPCSTR title, UINT style = 0);
    void SetWizardMode();
    BOOL IsWizard() const;
    void SetWizardButtons(DWORD flags);
    void SetFinishText(LPCSTR text);
    // Presses one of the sheet's buttons (PSBTN_ codes).
    BOOL PressButton(int button);
    void EndDialog(int result);

    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The plain call's run (PropertySheet) keeps its header here.
    BOOL IsModalRunning() const { return m_modalRunning; }

protected:
    afx_msg LRESULT OnSetWizButtonsMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPressButtonMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetCurSelMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnChangedMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUnchangedMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCurrentPageMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSetFinishTextMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpRequestMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    friend class CPropertyPage;
    struct Ui;
    BOOL CreateSheetWindow(CWnd* owner);
    BOOL ChangePage(int index, int direction);
    BOOL CreatePageWindow(CPropertyPage* page);
    void MakeRoomForPage(CPropertyPage* page);
    void FitTabsToPages();
    void UpdateButtons();
    void OnButtonOK();
    void OnButtonCancel();
    void OnButtonApply();
    void OnButtonBack();
    void OnButtonNext();
    void OnButtonFinish();
    void OnButtonHelp();
    void PageChanged(CPropertyPage* page, BOOL changed);
    void ApplyTitle();

    std::vector<CPropertyPage*> m_pages;
    int m_active = -1;
    CString m_caption;
    CString m_finishText;
    CWnd* m_pParentWnd = nullptr;
    DWORD m_wizardButtons = PSWIZB_BACK | PSWIZB_NEXT;
    int m_nModalResult = IDCANCEL;
    bool m_modalRunning = false;
    bool m_endRequested = false;
    bool m_applyEnabled = false;
    Ui* m_ui = nullptr;
};

// Runs a sheet of plain pages; returns 1 after OK or Finish, 0 after Cancel, -1 on failure.
INT_PTR PropertySheet(const PROPSHEETHEADER* header);
