// Dialog boxes built from templates (see DialogTemplate.h). DoModal runs the dialog in its own loop
// and returns the value given to EndDialog (IDOK, IDCANCEL ...) or -1 when the template is missing;
// Create makes a modeless dialog. The plain calls DialogBoxParam and CreateDialogParam run a dialog
// procedure over the same templates.
#pragma once

#include "platform/ui/CWnd.h"
#include "platform/ui/DialogTemplate.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)

public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    ~CDialog() override;

    virtual INT_PTR DoModal();
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL CreateIndirect(const DialogTemplate* dialog, CWnd* parent = nullptr);
    // Makes DoModal use this template instead of a resource.
    BOOL InitModalIndirect(const DialogTemplate* dialog, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    // Converts a rectangle in this dialog's units to pixels.
    void MapDialogRect(RECT* rect) const;

    LPCSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0; // the template number (help and automation identify the dialog by it)
    CWnd* m_pParentWnd = nullptr;
    const DialogTemplate* m_lpDialogTemplate = nullptr;

    // Help on the dialog, for its Help button (ID_HELP) and for F1 (WM_HELP, which sends ID_HELP): the
    // template's topic, HID_BASE_RESOURCE + its number, through the application's help.
    afx_msg void OnDialogHelp();

    // Whether DoModal's loop is running.
    BOOL IsModalRunning() const { return m_modalRunning; }

protected:
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDialogHelpRequest(WPARAM wParam, LPARAM lParam);
    // Finds the template named by this object (the resource or the indirect one); NULL when missing.
    const DialogTemplate* ResolveTemplate() const;
    // Builds the window from the template as a popup (or a child when `child`).
    BOOL CreateFromTemplate(const DialogTemplate* dialog, CWnd* parent, bool child);

    int m_nModalResult = -1;
    bool m_modalRunning = false;
    bool m_endRequested = false;

    DECLARE_MESSAGE_MAP()
};

// Plain dialog procedures: return TRUE when the message was handled (set DWL_MSGRESULT for a result).
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
INT_PTR DialogBoxParam(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
BOOL MapDialogRect(HWND dialog, RECT* rect);

inline constexpr UINT DC_HASDEFID = 0x534B;
