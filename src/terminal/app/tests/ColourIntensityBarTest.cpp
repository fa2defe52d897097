// The colour intensity bar: shown from the View menu, its sliders change the screen's palette while they
// move and the session keeps the values; a session's values reach the bar and the screen at start-up.
#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/view/CZnltermView.h"

namespace {

COLORREF ScreenEntry(CZnltermView* view, int index) {
    PALETTEENTRY entry{};
    view->GetTerminalPalette()->GetPaletteEntries(static_cast<UINT>(index), 1, &entry);
    return RGB(entry.peRed, entry.peGreen, entry.peBlue);
}

TEST(ColourIntensityBar, SlidersChangeTheScreenAsTheyMoveAndTheSessionKeepsTheValues) {
    qrt::ui::ResetAutomation();
    CZnltermApp app;
    app.m_strCommandText = "-name=host.example";
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CZnltermView*>(frame->GetActiveView());
    CZnltermDoc* document = app.GetActiveSessionDocument();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(document, nullptr);
    CDialogbarBrightness& bar = frame->GetBrightnessBar();
    auto* brightness = static_cast<CSliderCtrl*>(bar.GetDlgItem(IDC_BAR_BRIGHTNESS));
    auto* contrast = static_cast<CSliderCtrl*>(bar.GetDlgItem(IDC_BAR_CONTRAST));
    ASSERT_NE(brightness, nullptr);
    ASSERT_NE(contrast, nullptr);
    // The new session's defaults.
    EXPECT_EQ(brightness->GetPos(), 50);
    EXPECT_EQ(contrast->GetPos(), 80);
    EXPECT_EQ(ScreenEntry(view, 4), RGB(176, 0, 0));

    EXPECT_FALSE(bar.IsVisible());
    frame->SendMessage(WM_COMMAND, ID_VIEW_COLOUR_INTENSITY_BAR, 0);
    EXPECT_TRUE(bar.IsVisible());
    frame->ShowWindow(SW_SHOW);
    qrt::ui::ProcessPendingEvents();

    // A drag in progress already changes the screen; the end of the drag changes nothing more.
    bar.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 26),
                    reinterpret_cast<LPARAM>(brightness->GetSafeHwnd()));
    EXPECT_DOUBLE_EQ(document->m_Session.brightness, 0.26);
    EXPECT_LT(GetRValue(ScreenEntry(view, 4)), 176);
    bar.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0),
                    reinterpret_cast<LPARAM>(brightness->GetSafeHwnd()));
    EXPECT_DOUBLE_EQ(document->m_Session.brightness, 0.26);
    contrast->SetPos(30);
    bar.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0),
                    reinterpret_cast<LPARAM>(contrast->GetSafeHwnd()));
    EXPECT_DOUBLE_EQ(document->m_Session.contrast, 0.3);
    EXPECT_DOUBLE_EQ(view->GetHelperPalette().m_dContrast, 0.3);

    // A value shows cut to whole per cent.
    bar.SetBrightness(0.559);
    EXPECT_EQ(brightness->GetPos(), 55);

    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-colour-intensity-bar.png";
    EXPECT_TRUE(qrt::ui::SaveWindowImage(frame->GetSafeHwnd(), png.c_str()));
    frame->SendMessage(WM_COMMAND, ID_VIEW_COLOUR_INTENSITY_BAR, 0);
    EXPECT_FALSE(bar.IsVisible());

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

// The bar's button opens the Color Intensity page, having first put off its default look; the page's OK
// reaches the screen and the bar at once, the restricted effect included.
TEST(ColourIntensityBar, TheBarsButtonOpensThePageWhoseOkReachesTheScreenAtOnce) {
    qrt::ui::ResetAutomation();
    CZnltermApp app;
    app.m_strCommandText = "-name=host.example";
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CZnltermView*>(frame->GetActiveView());
    CZnltermDoc* document = app.GetActiveSessionDocument();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(document, nullptr);
    auto* button = static_cast<CButton*>(frame->GetBrightnessBar().GetDlgItem(IDC_BAR_APPEARANCE));
    ASSERT_NE(button, nullptr);
    button->SetButtonStyle(BS_DEFPUSHBUTTON);
    ASSERT_TRUE(view->GetHelperPalette().m_bRestricted);

    // The pictures: the button's own and one at each end of both sliders, on the bar and the page.
    EXPECT_NE(button->SendMessage(BM_GETIMAGE, IMAGE_ICON, 0), 0);
    for (int id : {IDC_BAR_BRIGHTNESS_LOW_ICON, IDC_BAR_BRIGHTNESS_HIGH_ICON, IDC_BAR_CONTRAST_LOW_ICON,
                   IDC_BAR_CONTRAST_HIGH_ICON})
        EXPECT_NE(frame->GetBrightnessBar().SendDlgItemMessage(id, STM_GETICON, 0, 0), 0) << id;

    UINT styleMeanwhile = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& sheet) {
        styleMeanwhile = button->GetButtonStyle();
        for (int id :
             {qrt::term::options::IDC_BRIGHTNESS_LOW_ICON, qrt::term::options::IDC_BRIGHTNESS_HIGH_ICON,
              qrt::term::options::IDC_CONTRAST_LOW_ICON, qrt::term::options::IDC_CONTRAST_HIGH_ICON})
            EXPECT_NE(::SendMessage(sheet.Item(id), STM_GETICON, 0, 0), 0) << id;
        sheet.SetCheck(qrt::term::options::IDC_RESTRICTED, 0);
        sheet.Press(IDOK);
    });
    frame->SendMessage(WM_COMMAND, qrt::term::appearance::ID_BRIGHTNESS_BUTTON, 0);
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    EXPECT_EQ(styleMeanwhile & BS_TYPEMASK, static_cast<UINT>(BS_PUSHBUTTON));
    EXPECT_EQ(document->m_Session.colourRestricted, 0u);
    EXPECT_FALSE(view->GetHelperPalette().m_bRestricted);

    document->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

// A program that a container or an automation client runs keeps the font size it is given: the
// Appearance sheet's Font page offers no sizes then.
TEST(ColourIntensityBar, AProgramRunAsAServerOffersNoFontSizes) {
    qrt::ui::ResetAutomation();
    CZnltermApp app;
    app.m_strCommandText = "-name=host.example";
    ASSERT_TRUE(app.InitInstance());
    auto* frame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    for (const BOOL server : {FALSE, TRUE}) {
        app.m_bEmbedded = server;
        BOOL sizes = !server;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& sheet) {
            EXPECT_TRUE(sheet.SelectPage(5));
            sizes = sheet.IsEnabled(qrt::term::options::IDC_FONT_SIZE) ? TRUE : FALSE;
            sheet.Press(IDCANCEL);
        });
        frame->SendMessage(WM_COMMAND, qrt::term::appearance::ID_APPEARANCE, 0);
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        EXPECT_EQ(sizes, !server) << server;
    }
    app.m_bEmbedded = FALSE;

    app.GetActiveSessionDocument()->SetModifiedFlag(FALSE);
    frame->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    app.ExitInstance();
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
}

} // namespace
