// The Face-Lifting Wizard: gives a host application a graphical look in three steps (an appearance
// scheme, sample toolbar and popup-menu entries, sample screen rules). Every choice takes effect at once
// on the open session; Finish keeps it, Cancel puts back what each visited step changed.
//
// The configurable toolbar's bar belongs to the main frame; the toolbar step reaches it only through
// FaceLiftingToolbarHooks, which the program sets where it creates the bar. Without them the step
// still edits the session's toolbar entries, and the bar shows them when it is next loaded.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "rules/CAttributeMap.h"
#include "rules/CParseDetails.h"
#include "utils/CHelpDialog.h"
#include "utils/CMenuCustomData.h"

class CTeData;
class CZnltermDoc;

namespace qrt::term::appearance {

struct FaceLiftingToolbarHooks {
    // Relays out, reloads and shows or hides the configurable toolbar after its data changed.
    std::function<void(CZnltermDoc*, BOOL show)> applyToolbar;
};
void SetFaceLiftingToolbarHooks(FaceLiftingToolbarHooks hooks);

// Whether the "Rules Agent - Further Options" window is open (the main frame's Help does nothing then),
// and its window.
BOOL IsFurtherOptionsOpen();
HWND FurtherOptionsWindow();

// The wizard's pages share the session, their picture and the buttons they offer.
class CFLWizPage : public CHelpPropertyPage {
public:
    CFLWizPage(UINT templateId, CZnltermDoc* document, int pictureId, DWORD buttons);
    BOOL OnSetActive() override;
    void SetFromPrompt(BOOL fromPrompt) { m_bFromPrompt = fromPrompt; }

protected:
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()
    // The session is marked modified and all views show the change.
    void Refresh();

    CZnltermDoc* m_pDocument;
    BOOL m_bFromPrompt = FALSE;

private:
    int m_nPictureId;
    DWORD m_dwButtons;
};

class CppFLWIZIntro : public CFLWizPage {
public:
    explicit CppFLWIZIntro(CZnltermDoc* document);
};

class CppFLWIZFinish : public CFLWizPage {
public:
    explicit CppFLWIZFinish(CZnltermDoc* document);
};

class CppFLWIZAppearance : public CFLWizPage {
public:
    enum Scheme { kOriginal = 0, kDefault, kWindows, kRed, kGreen, kBlue, kGray, kGreenOnBlack, kSchemes };

    explicit CppFLWIZAppearance(CZnltermDoc* document);
    void SaveCurrentSettings();
    void ApplyScheme(int scheme);
    int GetScheme() const { return m_nScheme; }

    BOOL OnInitDialog() override;
    LRESULT OnWizardNext() override;
    void OnCancel() override;

protected:
    afx_msg void OnSchemeChosen();
    DECLARE_MESSAGE_MAP()

private:
    CTeData* m_pData;
    std::array<CAttributeMap, 80> m_saved;
    std::array<CAttributeMap, 80> m_working;
    DWORD m_dwSavedBorder = 0;
    int m_nSavedLineAlternatives = 0, m_nSavedLineStyle = 0, m_nSavedLineSize = 0;
    int m_nScheme = kOriginal;
};

class CppFLWIZToolbar : public CFLWizPage {
public:
    explicit CppFLWIZToolbar(CZnltermDoc* document);
    void PrepareMenus();
    // Adds the sample entries of a kind (1 .. 5) to a menu, or takes them out again.
    void AddKind(CMenuCustomData& menu, int kind);
    static void RemoveKind(CMenuCustomData& menu, int kind);
    static BOOL HoldsKind(const CMenuCustomData& menu, int kind);

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnCancel() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    void ApplyToolbar(BOOL show);
    void ApplyPopup();
    void CheckOfficeApplications();

    CMenuCustomData* m_pToolbar = nullptr;
    std::unique_ptr<CMenuCustomData> m_savedToolbar;
    CMenuCustomData* m_pPopup = nullptr;
    std::unique_ptr<CMenuCustomData> m_savedPopup;
    DWORD m_dwToolbarShown = 0;
};

class CppFLWIZRulesAgent;

class DlgFLWizAdvancedRules : public CHelpDialog {
public:
    explicit DlgFLWizAdvancedRules(CppFLWIZRulesAgent* rulesPage);
    ~DlgFLWizAdvancedRules() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    int m_bWebAddress = 0;
    int m_bMailAddress = 0;
    int m_bSystemWide = 0;

protected:
    afx_msg void OnWebAddress();
    afx_msg void OnMailAddress();
    afx_msg void OnSystemWide();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CppFLWIZRulesAgent* m_pRulesPage;
};

class CppFLWIZRulesAgent : public CFLWizPage {
public:
    explicit CppFLWIZRulesAgent(CZnltermDoc* document);
    ~CppFLWIZRulesAgent() override;
    void PrepareRules();

    // Line ranges as the step shows and reads them ("*", "3", "- 5", "2 -", "1 - 3").
    static CString FormatLines(int first, int last);
    static void ParseLines(const CString& text, int* first, int* last);

    void AddRule(int kind);
    void RemoveRule(int kind);
    void SetSystemWideRules(BOOL on);
    void RefreshSession() { Refresh(); }
    DlgFLWizAdvancedRules& FurtherOptions() { return *m_pFurther; }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void OnCancel() override;

protected:
    afx_msg void OnMenuRule();
    afx_msg void OnFunctionKeyRule();
    afx_msg void OnEditFieldRules();
    afx_msg void OnMenuLines();
    afx_msg void OnFunctionKeyLines();
    afx_msg void OnFurtherOptions();
    DECLARE_MESSAGE_MAP()

private:
    BOOL HasWizardRule() const;
    void CloseFurtherOptions();
    void LinesEdited(int kind, int editId, int boxId, int* first, int* last);

    std::unique_ptr<CParseDetails> m_saved;
    BOOL m_bSystemWideAtStart = FALSE;
    int m_nMenuFirst = 1, m_nMenuLast = 1;
    int m_nKeysFirst = -1, m_nKeysLast = -1;
    BOOL m_bShowingLines = FALSE;
    std::unique_ptr<DlgFLWizAdvancedRules> m_pFurther;
};

// Runs the wizard on the session (fromPrompt: started from the new-session question, which fills every
// step with samples); TRUE on Finish.
BOOL RunFaceLiftingWizard(CZnltermDoc* document, CWnd* parent, BOOL fromPrompt = FALSE);
// For a session the session wizard made: asks whether to start the wizard and, on Yes, runs it filling
// every step with samples. TRUE on Finish.
BOOL OfferFaceLiftingWizard(CZnltermDoc* document, CWnd* parent);

} // namespace qrt::term::appearance
