// The page details form: the settings of one rule page that take effect when the terminal switches to
// it (pop-up menu and toolbar, overwriting earlier face-lifting, the sound action and the message box).
// The "Common Rules" root stands for the document's first, untitled page. Changes reach the page at
// once.
#pragma once

#include "platform/ui/CView.h"

class CActiveRulePage;
class CRulesEditorDoc;

class CformPageDetails : public CFormView {
    DECLARE_DYNCREATE(CformPageDetails)

public:
    CformPageDetails();
    ~CformPageDetails() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    CRulesEditorDoc* GetDocument() const;

    CActiveRulePage* m_pPage = nullptr;
    int m_nPopupStyle = -1;
    int m_nToolbarStyle = -1;
    CString m_strPopupFile;
    CString m_strToolbarFile;
    int m_bOverride = FALSE;
    CString m_strSoundText;
    CString m_strSoundKind;
    int m_bMessageBox = FALSE;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void LoadPage();
    void ShowSoundAction();
    void UpdateFileControls();
    void FillStyleLists();
    // Reads the controls into the members; the document is then modified.
    void TakeControls();
    afx_msg void OnPopupStyle();
    afx_msg void OnToolbarStyle();
    afx_msg void OnPopupFile();
    afx_msg void OnToolbarFile();
    afx_msg void OnPopupBrowse();
    afx_msg void OnToolbarBrowse();
    afx_msg void OnOverride();
    afx_msg void OnSoundConfigure();
    afx_msg void OnMessageBox();
    afx_msg void OnMessageConfigure();

    BOOL m_bLoading = FALSE;

    DECLARE_MESSAGE_MAP()
};
