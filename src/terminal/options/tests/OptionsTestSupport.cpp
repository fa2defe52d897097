// Pictures and layout checks of the option sheets' windows.
#include "OptionsTestSupport.h"

#include <cstdlib>

#include "platform/ui/LayoutCheck.h"
#include "support/TestSupport.h"

namespace qrt::term::options::testing {

void KeepPicture(const qrt::ui::ModalWindow& window, const CString& name) {
    CString folder = qrt::test::TestHome();
    // When QRT_KEEP_SCREENSHOTS is set, it replaces the test home as the folder. The layout check
    // runs whether or not the save worked, and each problem it finds is reported as its own
    // failure.
    if (const char* keep = std::getenv("QRT_KEEP_SCREENSHOTS"))
        folder = keep;
    EXPECT_TRUE(window.SaveImage(folder + "/" + name + ".png")) << name;
    for (const CString& problem : qrt::ui::CheckWindowLayout(window.Handle()))
        ADD_FAILURE() << name << ": " << problem;
}

} // namespace qrt::term::options::testing
