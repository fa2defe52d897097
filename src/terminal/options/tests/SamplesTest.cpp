// The samples of the option pages: the Display page's blinking cursor and the Font page's text drawn
// in the chosen font, each looked at in a picture of the control.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "OptionsTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/WindowTypes.h"
#include "support/TestSupport.h"
#include "terminal/options/CScreenSettingsPage.h"
#include "terminal/options/CTeFontPropertyPage.h"
#include "terminal/options/OptionsResources.h"

namespace qrt::term::options::testing {
namespace {

// Saves only the one control to a PNG in the test home and reads it back with Qt. The pixels
// checked are therefore those of the file as written.
QImage ControlPicture(const qrt::ui::ModalWindow& w, int id, const std::string& name) {
    const std::string path = qrt::test::TestHome() + "/" + name + ".png";
    EXPECT_TRUE(qrt::ui::SaveWindowImage(w.Item(id), path.c_str()));
    return QImage(QString::fromStdString(path));
}

// The rows of a picture that hold any pixel unlike its top left corner.
int InkRows(const QImage& image) {
    // The top-left pixel is taken as the background. A picture of a single colour gives 0 rows.
    const QRgb background = image.pixel(0, 0);
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                ++rows;
                // Leaving the row at its first differing pixel counts each row at most once.
                break;
            }
    return rows;
}

TEST_F(OptionsTest, TheCursorSampleBlinksAtTheChosenRateInTheChosenStyle) {
    CTeData* data = m_document.GetTeData();
    data->m_nCursorBlinkInterval = 500;
    data->SetBlockCursor(TRUE);
    CScreenSettingsPage page;
    page.Load(data);
    CHelpPropertySheet sheet("Terminal Settings", nullptr, 0);
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& w) {
        // The stored interval of 500 must show up as entry 12 of the blink-rate list, and the
        // sample must run at that interval.
        EXPECT_EQ(w.Selection(IDC_BLINK_RATE), 12);
        EXPECT_EQ(page.m_blinkSample.GetInterval(), 500);
        auto centre = [&](const char* name) {
            const QImage picture = ControlPicture(w, IDC_BLINK_SAMPLE, name);
            // The mask drops the alpha byte, so only RGB is compared. The centre is white while
            // the block cursor is shown.
            return picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFFu;
        };
        EXPECT_EQ(centre("blink-on"), 0xFFFFFFu);
        // Each timer message flips the cursor's visibility. The second flip below brings it back
        // before the style changes.
        w.SendToItem(IDC_BLINK_SAMPLE, WM_TIMER, CBlinkArea::kTimer);
        EXPECT_FALSE(page.m_blinkSample.IsCursorVisible());
        EXPECT_EQ(centre("blink-off"), 0u);
        // The line cursor sits at the foot of the sample.
        w.SendToItem(IDC_BLINK_SAMPLE, WM_TIMER, CBlinkArea::kTimer);
        ASSERT_TRUE(w.SetCheck(IDC_LINE_CURSOR, 1));
        const QImage line = ControlPicture(w, IDC_BLINK_SAMPLE, "blink-line");
        EXPECT_EQ(line.pixel(line.width() / 2, line.height() / 2) & 0xFFFFFFu, 0u);
        // The line cursor leaves the centre dark but lights the row just above three quarters of
        // the height.
        EXPECT_EQ(line.pixel(line.width() / 2, line.height() * 3 / 4 - 1) & 0xFFFFFFu, 0xFFFFFFu);
        // The rightmost position is steady: the cursor stays visible.
        w.SendToItem(IDC_BLINK_SAMPLE, WM_TIMER, CBlinkArea::kTimer);
        // Entry 16 sets the interval to 0. The cursor then stays visible whatever phase it was in.
        ASSERT_TRUE(w.Select(IDC_BLINK_RATE, 16));
        EXPECT_EQ(page.m_blinkSample.GetInterval(), 0);
        EXPECT_TRUE(page.m_blinkSample.IsCursorVisible());
        KeepPicture(w, "display-blink-sample");
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Store writes the page's values back into the terminal data, so the steady choice becomes
    // interval 0.
    page.Store(data);
    EXPECT_EQ(data->m_nCursorBlinkInterval, 0);
}

TEST_F(OptionsTest, TheFontSampleIsDrawnInTheChosenFont) {
    TeFontDescription font;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_FONT_ALL, 1);
        ASSERT_TRUE(w.SelectText(IDC_FONT_FACE, "DejaVu Sans Mono"));
        ASSERT_TRUE(w.SelectText(IDC_FONT_SIZE, "8"));
        // The same face is drawn at 8 and then at 12 points. The larger size must cover more rows
        // of ink than the smaller, and the smaller must draw something at all.
        const int small = InkRows(ControlPicture(w, IDC_FONT_SAMPLE, "font-sample-8"));
        ASSERT_TRUE(w.SelectText(IDC_FONT_SIZE, "12"));
        const int large = InkRows(ControlPicture(w, IDC_FONT_SAMPLE, "font-sample-12"));
        EXPECT_GT(small, 0);
        EXPECT_GT(large, small);
        KeepPicture(w, "font-sample");
        w.Press(IDCANCEL);
    });
    // The sheet is built only after the script is registered. DoModal then runs the script and
    // ends with Cancel.
    CTeFontPropertyPage page(&font, FALSE);
    CHelpPropertySheet sheet("Font", nullptr, 0);
    sheet.AddPage(&page);
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

} // namespace
} // namespace qrt::term::options::testing
