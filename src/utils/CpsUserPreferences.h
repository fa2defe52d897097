// The user preferences sheet that every program of the suite offers: the speech settings of spoken
// screen rules ("Audio"), the remote system names and a tree of general switches ("Advanced"). Only one
// sheet is open at a time (a named mutex), and an administrator may take away each page.
#pragma once

#include <memory>

#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "rules/CSpeechEngine.h"
#include "utils/CAdvancedOptions.h"
#include "utils/CHelpDialog.h"
#include "utils/CppRemoteSystemName.h"

class CppTextToSpeech : public CHelpPropertyPage {
public:
    enum { IDD = 106 };
    // How long a change of the speech mode waits, under the busy pointer, before the new mode's ranges
    // are read.
    static constexpr DWORD kModeSettleMilliseconds = 1000;
    CppTextToSpeech();
    ~CppTextToSpeech() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

protected:
    BOOL EngineAvailable() const { return m_pEngine && m_pEngine->IsReady(); }
    void EnableControls();
    // The sliders' ranges and labels from the engine's limits, and the engine's reset values.
    void Default();
    // Sets a slider to show the value (larger values higher) and writes it into its edit.
    void ShowValue(CSliderCtrl& slider, int editId, long value);
    static long ValueOf(const CSliderCtrl& slider) { return -slider.GetPos(); }

    afx_msg void OnDisableAudio();
    afx_msg void OnDefault();
    afx_msg void OnSpeak();
    afx_msg void OnAbout();
    afx_msg void OnModeChange();
    afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);

    int m_bDisableAudio = FALSE;
    int m_bLockSpeech = FALSE;
    std::unique_ptr<CSpeechEngine> m_pEngine;
    CComboBox m_comboModes;
    CSliderCtrl m_sliderPitch;
    CSliderCtrl m_sliderSpeed;
    CSliderCtrl m_sliderVolume;

    DECLARE_MESSAGE_MAP()
};

class CppUserPrefAdvanced : public CHelpPropertyPage {
public:
    enum { IDD = 22423 };
    CppUserPrefAdvanced();

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

protected:
    void FillTree();
    void ClearTree();
    afx_msg void OnRestoreDefaults();
    afx_msg void OnClickTree(NMHDR* header, LRESULT* result);
    afx_msg void OnKeyDownTree(NMHDR* header, LRESULT* result);
    afx_msg LRESULT OnHelp(WPARAM wParam, LPARAM lParam);

    CAdvancedOptionsEngine m_engine;
    CTreeCtrl m_tree;
    DWORD m_bResetHints = 0;
    DWORD m_bFileTransferCheck = 1;
    DWORD m_bTerminalCheck = 1;
    DWORD m_bWizardQuestion = 1;
    DWORD m_bDitherScreen = 1;

    DECLARE_MESSAGE_MAP()
};

class CpsUserPreferences : public CHelpPropertySheet {
public:
    CpsUserPreferences(UINT captionId, CWnd* parent = nullptr, UINT firstPage = 0);
    CpsUserPreferences(LPCSTR caption, CWnd* parent = nullptr, UINT firstPage = 0);

protected:
    void AddAllowedPages();
    BOOL OnInitDialog() override;

    CppTextToSpeech m_pageAudio;
    CppRemoteSystemName m_pageRemoteSystemName;
    CppUserPrefAdvanced m_pageAdvanced;
    HICON m_hIcon = nullptr;
};

extern "C" {
// Shows the sheet modally, unless another one is open or policy leaves it no page (each said in a
// message box). The result carries no meaning.
int ConfigureUserPreferences(HWND parent);
}
