// The terminal program's main window: a single-document frame around the terminal view. It makes the
// program's bars, keeps their layout between runs, sets the window title, switches full-screen mode and
// the title bar, answers the registered messages of the status bar and the rules editor, and guards
// closing: while connected it sends the session's closure sequence instead of closing.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CFrameWnd.h"
#include "terminal/app/CDialogbarBrightness.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/document/ILearnBarHost.h"
#include "terminal/document/IRulesBarsHost.h"
#include "terminal/document/ISessionFrameHost.h"

class CZnltermDoc;
class CConfigToolBar;
class CToolbarCellProperties;
class CToolbarRulesEditor;

class CMainFrame : public CFrameWnd,
                   public IConfigToolbarHost,
                   public IRulesBarsHost,
                   public ILearnBarHost,
                   public ISessionFrameHost {
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    // The initial window rectangle for a screen: centred, with a margin that grows with the screen.
    static RECT InitialRect(int screenWidth, int screenHeight);
    // The product's display name and " Terminal Emulator", else the first line of string 128.
    static CString GetDefaultTitle();

    void ShowLearnBar() override;
    void HideLearnBar() override;
    // The status bar and main toolbar as the session's two flags say.
    void ShowStandardBars();
    void HideMainToolBar();
    void SetTitleBarShown(BOOL shown);
    void ApplyTitleBarStyle();
    void ReloadToolBarAndMenu();
    BOOL IsFullScreen() const;
    BOOL AcceptsDroppedFiles() const { return m_bAcceptFiles; }
    void DragAcceptFiles(BOOL accept) { m_bAcceptFiles = accept; }
    CControlBar* GetBar(UINT id) const { return GetControlBar(id); }
    // All of the frame's bars as they stand (the session's configurable bar among them while it has one).
    std::vector<CControlBar*> GetAllBars() const { return m_bars; }
    // Brightness and contrast (and, when given, the restricted effect on the base colours) for the active
    // view's palette and the session; the view gets the focus and all views are repainted.
    void SetColourIntensity(double brightness, double contrast, const BOOL* restricted);
    CDialogbarBrightness& GetBrightnessBar() { return m_wndBrightnessBar; }
    void ShowSessionColours(CZnltermDoc& document) override;
    void OnSessionOpened(CZnltermDoc& document) override;

    // The configurable toolbar (bar 59404), made with the frame and anew for every session.
    int CreateConfigToolBar();
    void DestroyConfigToolBar();
    BOOL ShowConfigToolBar(BOOL show) override;
    // Lets the appearance pages and wizard reach the toolbar module and the bar.
    static void InstallAppearanceHooks();
    void UpdateConfigToolBar(BOOL recalculate, BOOL recreate) override;
    void RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) override;
    void SaveConfigToolBarPlacement() override;
    void RecalcConfigToolBar();
    void SetConfigToolBarLayout(int width, int rows);
    CConfigToolBar* GetConfigToolBar() const { return m_pConfigToolBar.get(); }
    // The status-line prompt of a configurable toolbar button: its entry's message-line text.
    CString GetToolbarMessageString(UINT id);
    CToolbarCellProperties* GetCellPropertiesBar() const { return m_pCellPropertiesBar.get(); }
    CToolbarRulesEditor* GetRulesEditorBar() const { return m_pRulesEditorBar.get(); }
    // Rule mark-up mode's bars.
    void ShowRulesBar(BOOL show) override;
    void ShowRulesMarkupBar(BOOL show) override;
    void FillRulesBar(const std::vector<CString>* titles, BOOL keepSelection) override;
    BOOL GetRulesBarPage(CString& title) override;
    void SetRulesBarSwitches(BOOL on) override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnToggleBar(UINT id);
    afx_msg void OnUpdateToggleBar(CCmdUI* ui);
    afx_msg void OnToggleOptionalBar(UINT id);
    afx_msg void OnUpdateOptionalBar(CCmdUI* ui);
    afx_msg void OnFullScreen();
    afx_msg void OnUpdateFullScreen(CCmdUI* ui);
    afx_msg void OnShowWindowTitle();
    afx_msg void OnUpdateShowWindowTitle(CCmdUI* ui);
    afx_msg void OnUpdateTerminalPane(CCmdUI* ui);
    afx_msg void OnUpdateFileNew(CCmdUI* ui);
    afx_msg void OnUpdateFileOpen(CCmdUI* ui);
    afx_msg LRESULT OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    afx_msg void OnStartupCommand();
    afx_msg void OnConnect();
    afx_msg void OnUpdateConnect(CCmdUI* ui);
    afx_msg void OnDisconnect();
    afx_msg void OnUpdateDisconnect(CCmdUI* ui);
    afx_msg void OnUpdateKeyboardProperties(CCmdUI* ui);
    afx_msg LRESULT OnWindowPosChangedMessage(WPARAM, LPARAM);
    afx_msg void OnOptionsCommand(UINT id);
    afx_msg void OnAppearanceCommand(UINT id);
    afx_msg void OnUpdateFaceLiftingWizard(CCmdUI* ui);
    afx_msg LRESULT OnIconStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnParseDetails(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIconDragDrop(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRulesAgentParent(WPARAM wParam, LPARAM lParam);
    afx_msg void OnToggleConfigToolBar();
    afx_msg void OnUpdateConfigToolBar(CCmdUI* ui);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    // Help (CMainFrameHelp.cpp). F1 reaches the frame only in help mode or while a modal window holds
    // it; F1 otherwise belongs to the terminal's key map.
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpUsing();
    afx_msg void OnHelp();
    afx_msg void OnContextHelp();
    afx_msg void OnHelpIndex() {}

    DECLARE_MESSAGE_MAP()

private:
    CZnltermDoc* GetSessionDocument();
    // The rules editor in place in the view has the first say on commands (CMainFrameInPlace.cpp).
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL ClosureBlocksFileCommands();
    void SetMainToolBarButtons();

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CToolBar m_wndLearnBar;
    CToolBar m_wndCaptureBar;
    CToolBar m_wndRulesMarkupBar;
    CDialogbarBrightness m_wndBrightnessBar;
    BOOL m_bTitleBarShown = TRUE;
    DWORD m_dwUserLevel = 0;
    BOOL m_bAcceptFiles = TRUE;
    BOOL m_bOwnMenu = FALSE;
    std::unique_ptr<CConfigToolBar> m_pConfigToolBar;
    std::unique_ptr<CToolbarCellProperties> m_pCellPropertiesBar;
    std::unique_ptr<CToolbarRulesEditor> m_pRulesEditorBar;
    // Marks the stored bar layout so that the configurable toolbar's visibility comes from the session.
    void HideConfigToolBarInStoredLayout() const;
};
