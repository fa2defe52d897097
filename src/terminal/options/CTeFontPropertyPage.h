// The Font page: the face, style and point size in which the terminal screen is drawn, listing either
// the faces the installation declares supported for terminal use or every TrueType face (the product's
// bitmap terminal font is one entry). OK writes the chosen font into the target record (the session's
// terminal data) and remembers its face and style as the default of new sessions.
#pragma once

#include <vector>

#include "engine/CTeData.h"
#include "platform/ui/Controls.h"
#include "utils/CHelpDialog.h"

class CZnltermDoc;

namespace qrt::term::options {

// Whether a face is one the installation supports for terminal use (exact name, or the bitmap family).
BOOL IsSupportedTerminalFont(const CString& face);

class CTeFontPropertyPage : public CHelpPropertyPage {
    DECLARE_DYNAMIC(CTeFontPropertyPage)
public:
    static constexpr int kMinPointSize = 6;

    // No target: OK stores nothing.
    CTeFontPropertyPage(TeFontDescription* target, BOOL sizeFixed);
    explicit CTeFontPropertyPage(BOOL sizeFixed);

    BOOL OnInitDialog() override;
    // Refuses to leave the page while the size box holds no size the list could hold.
    BOOL OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* dx) override;

    BOOL IsFontChanged() const { return m_bFontChanged; }
    BOOL GetTerminalFontFlag() const { return m_bTerminalFont; }
    BOOL GetBitmapFontFlag() const { return m_bBitmapFont; }
    void SetTerminalFontFlag(BOOL on) { m_bTerminalFont = on; }
    void SetBitmapFontFlag(BOOL on) { m_bBitmapFont = on; }
    // The sizes offered for a maximised height and a resolution: 6 up to one below the bound.
    static int SizeBound(int maximisedHeight, int pixelsPerInch);
    // A size typed by hand, in points: digits with at most one decimal point or comma, blanks around
    // them allowed; from kMinPointSize up to below the bound. 0 for empty text, -1 for anything else.
    static double ParseTypedSize(const CString& text, int bound);

    int m_bPreserveAspect = 0;
    int m_bDefaultWidthOnly = 0;

protected:
    afx_msg void OnFaceChosen();
    afx_msg void OnStyleChosen();
    afx_msg void OnSizeChosen();
    // A name typed into a list that matches one of its entries chooses that entry.
    afx_msg void OnFaceTyped();
    afx_msg void OnStyleTyped();
    afx_msg void OnSizeTyped();
    afx_msg void OnShowSupported();
    afx_msg void OnShowAll();
    afx_msg void OnPreserveAspect();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    DECLARE_MESSAGE_MAP()

private:
    void FillFaces();
    void SelectFace();
    void ApplyHeight();
    void RepaintSample();
    CString SelectedText(int id) const;
    // Selects the entry that the typed text names exactly; FALSE when none does.
    BOOL SelectTyped(int id);

    TeFontDescription m_Working;
    TeFontDescription* m_pTarget = nullptr;
    BOOL m_bSizeFixed = FALSE;
    int m_nPixelsPerInch = 96;
    int m_nSizeBound = 0;
    BOOL m_bFontChanged = FALSE;
    BOOL m_bTerminalFont = FALSE;
    BOOL m_bBitmapFont = FALSE;
    BOOL m_bShowAll = FALSE;
    int m_bRememberedPreserve = 0;
    std::vector<TeFontDescription> m_Faces;  // by face name, what the enumeration gave
    std::vector<TeFontDescription> m_Styles; // of the chosen face
};

// Shows the Font page on its own for the session (the main window's size fixes the size when it is
// maximised), applies an accepted font and tells the views; TRUE when accepted.
BOOL ConfigureFont(CZnltermDoc* document, CWnd* parent, BOOL sizeFixed);

} // namespace qrt::term::options
