// The "Appearance" property page: edits one appearance (colours, effects, text style, border, image,
// substitute text and the advanced settings) with a live sample. Every change of a control goes into
// the sample's copy of the appearance at once; after the sheet closes with OK the caller reads that
// copy back (GetAppearance). Used by the default-appearance dialog, the rules editor, the terminal's
// attribute mapping and its session document.
#pragma once

#include "rules/CSampleText.h"
#include "utils/CHelpDialog.h"

class CPPCharacterEffects : public CHelpPropertyPage {
public:
    // showTextSubstitution offers the substitute text; parametersAllowed lets the image and substitute
    // dialogs insert parameter tokens.
    CPPCharacterEffects(BOOL showTextSubstitution, BOOL parametersAllowed);
    ~CPPCharacterEffects() override;

    void SetFontHandles(const HFONT* fonts);
    // Loads an appearance into the page (also while it is shown).
    void SetFromClass(const CAttributeMap& appearance);
    const CAttributeMap& GetAppearance() const { return m_sample.m_appearance; }
    // Makes the effect check boxes three-state: the third state leaves an effect as the screen has it.
    void SetTriStateAttrs(BOOL triState);
    // Offer the bases "Attribute Mapped Appearance" and "Default Text mapping" in the advanced dialog.
    void SetBasedOnAttributeMapping(BOOL offer) { m_bBasedOnAttributeMapping = offer; }
    void SetBasedOnAttributeMappingDefault(BOOL offer) { m_bBasedOnAttributeMappingDefault = offer; }
    // Enables or disables every editing control.
    void EnableAll(BOOL enable);
    // Resets the appearance to its defaults.
    virtual void DoDefault();
    void ActionEnables();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // The live sample, for pages that set what it is drawn on.
    CSampleText& Sample() { return m_sample; }
    afx_msg void OnAu2ceInvisible();
    afx_msg void OnAu2ceReverse();
    afx_msg void OnAu2ceBlink();
    afx_msg void OnAu2ceUnderline();
    afx_msg void OnAu2ceBrighter();
    afx_msg void OnAu2ceDimmer();
    afx_msg void OnAu2ceBold();
    afx_msg void OnAu2ceItalic();
    afx_msg void OnSelchangeTextStyle();
    afx_msg void OnSelchangeFGStyle();
    afx_msg void OnSelchangeBGStyle();
    afx_msg void OnSelchangeBorderStyle();
    afx_msg void OnAu2ceColourforeset();
    afx_msg void OnAu2ceColourbackset();
    afx_msg void OnAu2ceDefault();
    afx_msg void OnAu2ceAdvanced();
    afx_msg void OnAu2ceCheckImage();
    afx_msg void OnAu2ceImageConfigure();
    afx_msg void OnAu2ceCheckTextSubstitute();
    afx_msg void OnAu2ceTextSubstituteConfigure();

    DECLARE_MESSAGE_MAP()

private:
    // The check box's next state on a click (its buttons are not automatic: the page decides whether
    // they have a third state), then the page values read from the controls.
    void Clicked(int id, bool threeState);
    void ReadControls();
    void Redraw();
    void ApplyTriState();

    CSampleText m_sample;
    const HFONT* m_fonts = nullptr;
    BOOL m_bShowTextSubstitution;
    BOOL m_bParametersAllowed;
    BOOL m_bTriState = FALSE;
    BOOL m_bEnable = TRUE;
    BOOL m_bBasedOnAttributeMapping = FALSE;
    BOOL m_bBasedOnAttributeMappingDefault = FALSE;
    // Restored when "Custom" is chosen again.
    COLORREF m_lastCustomForeground = 0x00FFFF;
    COLORREF m_lastCustomBackground = 0x800000;

    // Values bound to the controls: check states and list positions.
    int m_nReverse = 0;
    int m_nBlink = 0;
    int m_nBrighter = 0;
    int m_nUnderline = 0;
    int m_nInvisible = 0;
    int m_nDimmer = 0;
    int m_nBold = 0;
    int m_nItalic = 0;
    int m_nForegroundList = 0;
    int m_nBackgroundList = 0;
    int m_nTextStyleList = 0;
    int m_nBorderStyleList = 0;
    int m_nImage = 0;
    int m_nTextSubstitute = 0;
};
