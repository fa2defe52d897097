// The Application Appearance sheet and the commands that open it.
#include "terminal/appearance/CAppearanceOptionsSheet.h"

#include "engine/CTeData.h"
#include "engine/TeDefs.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DialogGallery.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/CTeFontPropertyPage.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/view/CZnltermView.h"

namespace qrt::term::appearance {
namespace {

// The palette entry that holds the session's explicit background colour.
constexpr DWORD kExplicitBackgroundEntry = 0x0100001B;

// The hooks live in a function-local static that is created on first use. SetAppearanceHooks and
// every reader share this one instance. Each hook may be empty, and every caller tests a hook
// before calling it.
AppearanceHooks& Hooks() {
    static AppearanceHooks hooks;
    return hooks;
}

// The frame is there for a person: the program runs under the user's control with its main window.
bool UserSeesTheFrame() {
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && AfxOleGetUserCtrl();
}

// The first view that is a CZnltermView supplies the palette, and views of other kinds are
// skipped. A document with no such view yields nullptr, and that null is passed on to
// LoadMappings.
CPalette* ViewPalette(CZnltermDoc& document) {
    POSITION position = document.GetFirstViewPosition();
    while (position)
        if (auto* view = dynamic_cast<CZnltermView*>(document.GetNextView(position)))
            return view->GetTerminalPalette();
    return nullptr;
}

CString EmulatorName(const CZnltermDoc& document) {
    CTerminalSettings settings;
    document.GetTerminalSettings(settings);
    return settings.GetEmulatorName();
}

// For the gallery: the sheet of a new session with the font page that the command adds.
const qrt::ui::GallerySample kAppearanceSample({options::IDD_LINE_DRAWING_PAGE, IDD_PATTERNED_BORDER,
                                                options::IDD_COLOUR_INTENSITY, "attribute-mapping",
                                                IDD_ICON_TITLE, options::IDD_FONT_PAGE},
                                               [] {
                                                   // The sample builds a fresh document on the stack
                                                   // and opens the sheet only if OnNewDocument
                                                   // succeeds. It passes no parent and page 0.
                                                   CZnltermDoc document;
                                                   if (document.OnNewDocument())
                                                       ConfigureAppearance(&document, nullptr, 0);
                                               });

} // namespace

void SetAppearanceHooks(AppearanceHooks hooks) {
    // Moving in a whole AppearanceHooks replaces every hook at once, so any hook left empty in the
    // argument clears the earlier one.
    Hooks() = std::move(hooks);
}

// Every page is filled from the session before AddPage. The order of the AddPage calls fixes the
// page positions that firstPage and the k...Page constants select. ConfigureAppearance adds the
// font page after these, as the last page.
CAppearanceOptionsSheet::CAppearanceOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT firstPage)
    : CHelpPropertySheet(AppearanceText(IDS_APPEARANCE_CAPTION).c_str(), parent, firstPage),
      m_pDocument(document), m_pData(document->GetTeData()),
      m_lineDrawing(std::make_unique<options::CAlternativeLineDrawing>(document->GetTeData())) {
    m_border.SetTeData(m_pData);
    m_colourIntensity.m_dBrightness = document->m_Session.brightness;
    m_colourIntensity.m_dContrast = document->m_Session.contrast;
    m_colourIntensity.m_bRestricted = document->m_Session.colourRestricted ? 1 : 0;
    m_attributeMapping.LoadMappings(m_pData, EmulatorName(*document), ViewPalette(*document));
    m_iconTitle.m_strIconFile = document->m_Session.iconFile;
    m_iconTitle.m_strCustomCaption = document->m_Session.customCaption;
    m_iconTitle.SetTitleFlags(document->m_Session.titleOptions);
    AddPage(m_lineDrawing.get());
    AddPage(&m_border);
    AddPage(&m_colourIntensity);
    AddPage(&m_attributeMapping);
    AddPage(&m_iconTitle);
}

CAppearanceOptionsSheet::~CAppearanceOptionsSheet() = default;

// On an OK click the active page validates first. If its OnKillActive refuses, returning TRUE
// consumes the click, so the sheet stays open and nothing is applied. Apply runs before the base
// class handles OK and closes the sheet, so the document is already updated when DoModal returns.
// Cancel never reaches Apply.
BOOL CAppearanceOptionsSheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(static_cast<DWORD>(wParam)) == IDOK && HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED) {
        CPropertyPage* active = GetActivePage();
        if (active && active->m_hWnd && !active->OnKillActive())
            return TRUE;
        Apply();
    }
    return CHelpPropertySheet::OnCommand(wParam, lParam);
}

// The session fields are written first so that the colour-intensity hook receives the new values.
// The attribute colours are set before the default foreground and background are applied again.
// UpdateViewPalette comes last, after all colour changes.
void CAppearanceOptionsSheet::Apply() {
    auto& session = m_pDocument->m_Session;
    session.brightness = m_colourIntensity.m_dBrightness;
    session.contrast = m_colourIntensity.m_dContrast;
    session.colourRestricted = static_cast<DWORD>(m_colourIntensity.m_bRestricted);
    // The screen and the bar change now: the bar's sliders start from the new values.
    if (Hooks().applyColourIntensity && UserSeesTheFrame())
        Hooks().applyColourIntensity(session.brightness, session.contrast,
                                     m_colourIntensity.m_bRestricted ? TRUE : FALSE);

    m_pData->SetAttributeColours(m_attributeMapping.Mappings().data());
    m_pData->SetForegroundColour(m_pData->m_dwDefaultForeground);
    m_pData->SetBackgroundColour(m_pData->m_dwDefaultBackground);
    // When attribute 0 has a custom background style, the border uses the explicit background
    // palette entry; otherwise it uses the default background.
    m_pData->m_dwBorderBackground = m_pData->GetAttributeMap(0)->BackgroundStyle == COLOUR_STYLE_CUSTOM
                                        ? kExplicitBackgroundEntry
                                        : m_pData->m_dwDefaultBackground;
    m_pDocument->UpdateViewPalette();

    session.iconFile = m_iconTitle.m_strIconFile;
    session.customCaption = m_iconTitle.m_strCustomCaption;
    session.titleOptions = m_iconTitle.GetTitleFlags();
}

// The function returns FALSE for a null document, for a document without TeData, or when the sheet
// does not end with OK. It returns TRUE only after the settings have been applied.
BOOL ConfigureAppearance(CZnltermDoc* document, CWnd* parent, UINT firstPage) {
    CTeData* data = document ? document->GetTeData() : nullptr;
    if (!data)
        return FALSE;
    CAppearanceOptionsSheet sheet(document, parent, firstPage);
    CWnd* main = AfxGetMainWnd();
    // A maximised window, or a window that a container or a client sizes, keeps its font size.
    const BOOL sizeFixed =
        (main && main->m_hWnd && main->IsZoomed()) || (Hooks().runsAsServer && Hooks().runsAsServer());
    options::CTeFontPropertyPage font(&data->m_TerminalFont, sizeFixed);
    font.SetTerminalFontFlag(data->IsQrtFont());
    font.SetBitmapFontFlag(data->IsQrtBitmapFont());
    font.m_bPreserveAspect = document->m_Session.fontFitting[0] ? 1 : 0;
    font.m_bDefaultWidthOnly = document->m_Session.fontFitting[1] ? 1 : 0;
    sheet.AddPage(&font);
    if (sheet.DoModal() != IDOK)
        return FALSE;

    document->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
    document->UpdateAllViews(nullptr, 6, nullptr);
    data->SetQrtFont(font.GetTerminalFontFlag());
    data->SetQrtBitmapFont(font.GetBitmapFontFlag());
    // This comparison has to come before the assignment below, which overwrites the old fitting
    // values it compares against.
    const bool fittingChanged =
        document->m_Session.fontFitting[0] != static_cast<DWORD>(font.m_bPreserveAspect) ||
        document->m_Session.fontFitting[1] != static_cast<DWORD>(font.m_bDefaultWidthOnly);
    document->m_Session.fontFitting = {static_cast<DWORD>(font.m_bPreserveAspect),
                                       static_cast<DWORD>(font.m_bDefaultWidthOnly)};
    // A font or fitting change gets the extra TE_HINT_FONT_CHANGED update; otherwise only the
    // repaint hints sent above apply.
    if (font.IsFontChanged() || fittingChanged)
        document->UpdateAllViews(nullptr, TE_HINT_FONT_CHANGED, nullptr);
    document->RefreshTitleAndIcon(FALSE);
    document->SetModifiedFlag(TRUE);
    document->RestartRules();
    return TRUE;
}

// A null document or an unknown command returns FALSE. Each appearance command opens the same
// sheet at a different first page. The brightness button first calls releaseBarButton, but only
// when that hook is set and the program is under the user's control.
BOOL RunAppearanceCommand(CZnltermDoc* document, CWnd* parent, UINT command) {
    if (!document)
        return FALSE;
    switch (command) {
    case ID_APPEARANCE:
        return ConfigureAppearance(document, parent, CAppearanceOptionsSheet::kLineDrawingPage);
    case ID_ATTRIBUTE_MAPPING:
        return ConfigureAppearance(document, parent, CAppearanceOptionsSheet::kAttributeMappingPage);
    case ID_BRIGHTNESS_BUTTON:
        if (Hooks().releaseBarButton && AfxOleGetUserCtrl())
            Hooks().releaseBarButton();
        return ConfigureAppearance(document, parent, CAppearanceOptionsSheet::kColourIntensityPage);
    case ID_FACE_LIFTING_WIZARD:
        return RunFaceLiftingWizard(document, parent);
    default:
        return FALSE;
    }
}

} // namespace qrt::term::appearance
