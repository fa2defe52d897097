// The help-enabled bases of every dialog, property page, property sheet and form view of the suite. A
// right click on a control asks the program's help file for that control's topic (help identifier:
// control identifier + 0x20000); with the registry switch "Help Logging" on, each help identifier is
// first shown in a message box, for the writers of the help file. F1 and help mode ask for the window's
// own topic (its template's number + 0x20000), as a Help button does.
#pragma once

#include "platform/ui/CPropertySheet.h"
#include "platform/ui/CView.h"

// The offset of a control's help identifier from its control identifier.
inline constexpr DWORD HID_CONTROL_BASE = 0x20000;

class CHelpDialog : public CDialog {
    DECLARE_DYNAMIC(CHelpDialog)

public:
    CHelpDialog(UINT templateId, CWnd* parent);
    CHelpDialog(LPCSTR templateName, CWnd* parent);
    CHelpDialog();
    ~CHelpDialog() override;
    INT_PTR DoModal() override;

protected:
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpContextMenu(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CHelpPropertyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CHelpPropertyPage)

public:
    // A page from a resource number shows no Help button.
    CHelpPropertyPage(UINT templateId, UINT captionId);
    CHelpPropertyPage(LPCSTR templateName, UINT captionId);
    ~CHelpPropertyPage() override;
    // IDCANCEL at once when no person controls the program.
    INT_PTR DoModal() override;

protected:
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpContextMenu(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CHelpPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(CHelpPropertySheet)

public:
    CHelpPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    CHelpPropertySheet(LPCSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CHelpPropertySheet() override;

protected:
    // Context-menu and F1 requests go to the active page.
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpContextMenu(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

class CHelpFormView : public CFormView {
    DECLARE_DYNAMIC(CHelpFormView)

public:
    explicit CHelpFormView(LPCSTR templateName);
    explicit CHelpFormView(UINT templateId);
    ~CHelpFormView() override;

protected:
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpContextMenu(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// Takes the Help and Apply buttons off a sheet (context help in the caption stays) and gives it a
// callback that changes nothing; returns the sheet.
CPropertySheet* InitContextHelpSheet(CPropertySheet* sheet);
