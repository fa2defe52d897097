// The right-hand pane of the editor: holds the rules list and the page details form over the same area
// and shows the one the document's selection asks for (hint 12 the rules, hint 13 the page details).
#pragma once

#include "platform/ui/CView.h"

class CRulesEditorView;
class CformPageDetails;

class CPaneSwitcher : public CView {
    DECLARE_DYNCREATE(CPaneSwitcher)

public:
    CPaneSwitcher();
    ~CPaneSwitcher() override;

    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                void* context = nullptr) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnDraw(CDC* dc) override;
    // Commands reach the shown child first (the rules list's editing commands).
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Made the active view, it hands the keyboard to the child it shows.
    void OnActivateView(BOOL activate, CView* activated, CView* deactivated) override;

    CRulesEditorView* m_pRulesList = nullptr;   // owned by its window
    CformPageDetails* m_pPageDetails = nullptr; // owned by its window
    BOOL m_bPanesCreated = FALSE;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd();
    afx_msg void OnSetFocus(CWnd* old);
    void FocusShownPane();

    DECLARE_MESSAGE_MAP()
};
