// The "Application Appearance" sheet: line drawing alternatives, the patterned border, colour
// intensity, attribute mapping and the window's icon and title, with the terminal Font page added by the
// Appearance command. Every page edits its own copy; only OK hands the values to the session.
#pragma once

#include <functional>
#include <memory>

#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/CPPAttributeMapping.h"
#include "terminal/appearance/CPatternedBorder.h"
#include "terminal/appearance/CppIconTitle.h"
#include "terminal/options/CAlternativeLineDrawing.h"
#include "terminal/options/CColourIntensity.h"
#include "utils/CHelpDialog.h"

class CTeData;
class CZnltermDoc;

namespace qrt::term::appearance {

// What the sheet asks of the main frame, which installs these: after OK the brightness bar shows the new
// brightness and contrast and the screen takes them with the restricted flag; before the sheet opens
// from the bar's button, that button loses its default look and the main window takes the focus; and
// whether the program runs as an embedded or automation server (the font size is then fixed).
struct AppearanceHooks {
    std::function<void(double brightness, double contrast, BOOL restricted)> applyColourIntensity;
    std::function<void()> releaseBarButton;
    std::function<BOOL()> runsAsServer;
};
void SetAppearanceHooks(AppearanceHooks hooks);

class CAppearanceOptionsSheet : public CHelpPropertySheet {
public:
    enum Page {
        kLineDrawingPage = 0,
        kBorderPage = 1,
        kColourIntensityPage = 2,
        kAttributeMappingPage = 3,
        kIconTitlePage = 4,
        kFontPage = 5
    };

    CAppearanceOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT firstPage);
    ~CAppearanceOptionsSheet() override;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Hands every page's values to the session (the sheet's OK, once the active page let go).
    void Apply();

    CPPAttributeMapping& AttributeMappingPage() { return m_attributeMapping; }

private:
    CZnltermDoc* m_pDocument;
    CTeData* m_pData;
    std::unique_ptr<options::CAlternativeLineDrawing> m_lineDrawing;
    CPatternedBorder m_border;
    options::CColourIntensity m_colourIntensity;
    CPPAttributeMapping m_attributeMapping;
    CppIconTitle m_iconTitle;
};

// The Appearance commands: "A&ppearance..." at the first page, the attribute mapping command at
// Attribute Mapping, the brightness bar's button at Color Intensity; the face-lifting wizard command.
// FALSE when the command is none of these, there is no session or the sheet was not accepted.
BOOL RunAppearanceCommand(CZnltermDoc* document, CWnd* parent, UINT command);
// Runs the Appearance sheet on the session at a page; TRUE when accepted.
BOOL ConfigureAppearance(CZnltermDoc* document, CWnd* parent, UINT firstPage);

} // namespace qrt::term::appearance
