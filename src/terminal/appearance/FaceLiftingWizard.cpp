// The face-lifting wizard's frame, its first and last pages and the appearance step.
#include "terminal/appearance/FaceLiftingWizard.h"

#include <cstdlib>
#include <ctime>

#include "engine/CTeData.h"
#include "engine/TeDefs.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term::appearance {
namespace {

// Foreground and background for the default text (attribute map 0) of one colour scheme;
// ApplyScheme also gives the background to the border.
struct SchemeColours {
    COLORREF foreground, background;
};
// Default text of the colour schemes 3 .. 7.
constexpr SchemeColours kSchemeColours[] = {
    {RGB(255, 255, 255), RGB(192, 0, 128)}, {RGB(255, 255, 255), RGB(0, 128, 128)},
    {RGB(255, 255, 255), RGB(0, 128, 192)}, {RGB(0, 0, 0), RGB(192, 192, 192)},
    {RGB(0, 255, 0), RGB(0, 0, 0)},
};

} // namespace

// ---------------------------------------------------------------- common page

BEGIN_MESSAGE_MAP(CFLWizPage, CHelpPropertyPage)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CFLWizPage::CFLWizPage(UINT templateId, CZnltermDoc* document, int pictureId, DWORD buttons)
    : CHelpPropertyPage(templateId, 0), m_pDocument(document), m_nPictureId(pictureId), m_dwButtons(buttons) {
    // The page is built from the appearance module's own template, and that template's caption,
    // when set, becomes the page title below.
    m_lpDialogTemplate = AppearanceTemplate(templateId);
    // Each step has its Help (the terminal keeps these topics as context requests), unlike the option
    // pages on the same base.
    m_psp.dwFlags |= PSP_HASHELP;
    // The wizard shows each step's caption as its title.
    if (m_lpDialogTemplate && m_lpDialogTemplate->caption) {
        m_strCaption = m_lpDialogTemplate->caption;
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

// Each page sets the sheet's buttons as it becomes active, so Intro offers only Next and Finish
// offers Back and Finish; without a sheet the buttons are left as they are.
BOOL CFLWizPage::OnSetActive() {
    if (CPropertySheet* sheet = GetSheet())
        sheet->SetWizardButtons(m_dwButtons);
    return CHelpPropertyPage::OnSetActive();
}

// Only the control named by m_nPictureId is painted here; every other owner-drawn item goes to the
// base class.
void CFLWizPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != m_nPictureId) {
        CHelpPropertyPage::OnDrawItem(id, item);
        return;
    }
    // The step's picture: a deep-to-light gradient with the screen the wizard dresses up.
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT& area = item->rcItem;
    // At least 1, so the shade division below never divides by zero on an empty rectangle.
    const int height = std::max<int>(area.bottom - area.top, 1);
    for (int y = area.top; y < area.bottom; ++y) {
        // shade runs from 0 at the top to under 128 at the bottom; e.g. height 100 and row 50 give
        // 64, so RGB(0, 96, 160).
        const int shade = (y - area.top) * 128 / height;
        dc->FillSolidRect(area.left, y, area.right - area.left, 1, RGB(0, 64 + shade / 2, 96 + shade));
    }
    const int margin = (area.right - area.left) / 8;
    // The mock screen spans the middle third of the height and is inset by an eighth of the width
    // on each side.
    RECT screen{area.left + margin, area.top + height / 3, area.right - margin, area.top + height * 2 / 3};
    dc->FillSolidRect(&screen, RGB(0, 0, 0));
    for (int line = 0; line < 4; ++line) {
        const int y = screen.top + 6 + line * ((screen.bottom - screen.top - 8) / 4);
        dc->FillSolidRect(screen.left + 4, y, (screen.right - screen.left) * (3 + line % 3) / 6, 2,
                          line == 1 ? RGB(255, 255, 0) : RGB(0, 255, 0));
    }
}

// Restarts the session's rules before the full repaint, so the views show the edited data.
void CFLWizPage::Refresh() {
    m_pDocument->SetModifiedFlag(TRUE);
    m_pDocument->RestartRules();
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
}

CppFLWIZIntro::CppFLWIZIntro(CZnltermDoc* document)
    : CFLWizPage(IDD_FLWIZ_INTRO, document, IDC_FLWIZ_INTRO_PICTURE, PSWIZB_NEXT) {}

CppFLWIZFinish::CppFLWIZFinish(CZnltermDoc* document)
    : CFLWizPage(IDD_FLWIZ_FINISH, document, IDC_FLWIZ_FINISH_PICTURE, PSWIZB_BACK | PSWIZB_FINISH) {}

// ---------------------------------------------------------------- appearance step

BEGIN_MESSAGE_MAP(CppFLWIZAppearance, CFLWizPage)
ON_LBN_SELCHANGE(IDC_FLWIZ_SCHEMES, OnSchemeChosen)
END_MESSAGE_MAP()

CppFLWIZAppearance::CppFLWIZAppearance(CZnltermDoc* document)
    : CFLWizPage(IDD_FLWIZ_APPEARANCE, document, IDC_FLWIZ_APPEARANCE_PICTURE, PSWIZB_BACK | PSWIZB_NEXT),
      m_pData(document->GetTeData()) {}

// Copies all 80 attribute maps into both the restore copy and the working copy, plus the border
// and line-drawing settings. It must run before the dialog exists: OnInitDialog applies a scheme
// at once, and ApplyScheme(kOriginal) restores from these copies.
void CppFLWIZAppearance::SaveCurrentSettings() {
    for (int i = 0; i < static_cast<int>(m_saved.size()); ++i)
        m_saved[static_cast<std::size_t>(i)] = m_working[static_cast<std::size_t>(i)] =
            *m_pData->GetAttributeMap(i);
    m_dwSavedBorder = m_pData->m_dwBorderBackground;
    m_nSavedLineAlternatives = m_pData->m_bLineDrawingAlternatives;
    m_nSavedLineStyle = m_pData->m_nLineDrawingStyle;
    m_nSavedLineSize = m_pData->m_nLineDrawingSize;
}

BOOL CppFLWIZAppearance::OnInitDialog() {
    CFLWizPage::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FLWIZ_SCHEMES));
    for (int scheme = 0; scheme < kSchemes; ++scheme)
        list->AddString(AppearanceText(IDS_SCHEME_ORIGINAL + static_cast<UINT>(scheme)).c_str());
    if (m_bFromPrompt) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        // From the new-session question a scheme is picked at random: rand() % 6 + 2 gives 2 .. 7,
        // kWindows through kGreenOnBlack, so never Original or Default.
        m_nScheme = std::rand() % 6 + 2;
    }
    list->SetCurSel(m_nScheme);
    // Applied at once, so the open session previews the selection as soon as the step shows.
    ApplyScheme(m_nScheme);
    return TRUE;
}

void CppFLWIZAppearance::OnSchemeChosen() {
    const int selection = static_cast<CListBox*>(GetDlgItem(IDC_FLWIZ_SCHEMES))->GetCurSel();
    // GetCurSel is negative when nothing is selected; the session then keeps its current look.
    if (selection >= 0)
        ApplyScheme(selection);
}

LRESULT CppFLWIZAppearance::OnWizardNext() {
    const int selection = static_cast<CListBox*>(GetDlgItem(IDC_FLWIZ_SCHEMES))->GetCurSel();
    // Kept so GetScheme reports the scheme that was chosen when the user moved on.
    if (selection >= 0)
        m_nScheme = selection;
    return CFLWizPage::OnWizardNext();
}

void CppFLWIZAppearance::OnCancel() {
    // Puts back the look that SaveCurrentSettings found before the sheet closes.
    ApplyScheme(kOriginal);
    CFLWizPage::OnCancel();
}

void CppFLWIZAppearance::ApplyScheme(int scheme) {
    auto lineDrawing = [this](int on, int style, int size) {
        m_pData->m_bLineDrawingAlternatives = on;
        m_pData->m_nLineDrawingStyle = style;
        m_pData->m_nLineDrawingSize = size;
    };
    auto defaultText = [this](COLORREF foreground, COLORREF background) {
        // Only map 0 changes; the other maps keep whatever m_working holds, so after Default they
        // stay default and otherwise keep the saved values.
        CAttributeMap& text = m_working[0];
        text.ForegroundStyle = text.BackgroundStyle = COLOUR_STYLE_CUSTOM;
        text.ForegroundColour = foreground;
        text.BackgroundColour = background;
        m_pData->m_dwBorderBackground = background;
    };
    if (scheme == kOriginal) {
        // Writes the saved copies back but leaves m_working as edited, so a later scheme builds on
        // the earlier edits.
        m_pData->SetAttributeColours(m_saved.data());
        m_pData->m_dwBorderBackground = m_dwSavedBorder;
        lineDrawing(m_nSavedLineAlternatives, m_nSavedLineStyle, m_nSavedLineSize);
    } else {
        if (scheme == kDefault) {
            for (CAttributeMap& map : m_working)
                map.SetToDefault();
            // The border goes back to the terminal's default background, and line drawing is
            // switched off.
            m_pData->m_dwBorderBackground = m_pData->m_dwDefaultBackground;
            lineDrawing(0, 0, 0);
        } else if (scheme == kWindows) {
            defaultText(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_BTNFACE));
            lineDrawing(1, 2, 0);
        } else if (scheme > kWindows && scheme < kSchemes) {
            // kRed .. kGreenOnBlack index the table from 0; e.g. kBlue (5) reads entry 2, white on
            // RGB(0, 128, 192).
            const SchemeColours& colours = kSchemeColours[scheme - kRed];
            defaultText(colours.foreground, colours.background);
            lineDrawing(1, 2, 0);
        }
        m_pData->SetAttributeColours(m_working.data());
    }
    // The text area and the border are repainted by separate hints, so both are sent.
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REDRAW_BORDER, nullptr);
}

// ---------------------------------------------------------------- the wizard

BOOL RunFaceLiftingWizard(CZnltermDoc* document, CWnd* parent, BOOL fromPrompt) {
    // Without a document or its terminal data, no page is built and FALSE is returned.
    if (!document || !document->GetTeData())
        return FALSE;
    // The pages are locals that the sheet only points at; they live until DoModal returns.
    CPropertySheet sheet("", parent, 0);
    CppFLWIZIntro intro(document);
    CppFLWIZAppearance appearance(document);
    CppFLWIZToolbar toolbar(document);
    CppFLWIZRulesAgent rules(document);
    CppFLWIZFinish finish(document);
    // The flag reaches every page before any page's dialog exists, so each step's OnInitDialog
    // sees it.
    for (CFLWizPage* page :
         std::initializer_list<CFLWizPage*>{&intro, &appearance, &toolbar, &rules, &finish})
        page->SetFromPrompt(fromPrompt);
    sheet.AddPage(&intro);
    // The appearance snapshot is taken before the sheet runs, so the Original scheme and Cancel
    // restore the look from before the wizard.
    appearance.SaveCurrentSettings();
    sheet.AddPage(&appearance);
    toolbar.PrepareMenus();
    sheet.AddPage(&toolbar);
    rules.PrepareRules();
    sheet.AddPage(&rules);
    sheet.AddPage(&finish);
    sheet.SetWizardMode();
    const INT_PTR result = sheet.DoModal();
    // Only Finish marks the session modified; the repaint runs on every exit, because choices take
    // effect on the session while the wizard is open.
    if (result == ID_WIZFINISH)
        document->SetModifiedFlag(TRUE);
    document->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
    return result == ID_WIZFINISH;
}

BOOL OfferFaceLiftingWizard(CZnltermDoc* document, CWnd* parent) {
    // Any answer but Yes returns FALSE without running the wizard; Yes runs it in the mode that
    // fills every step with samples.
    if (AfxMessageBox(AppearanceText(IDS_ASK_FACE_LIFTING), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
    return RunFaceLiftingWizard(document, parent, TRUE);
}

} // namespace qrt::term::appearance
