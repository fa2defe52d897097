// What the option sheets' tests share: a session document on the real key map, automation checks
// around each test, and pictures of the windows kept as test artefacts.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term::options::testing {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(m_document.OnNewDocument());
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }

    CWinApp m_app{"Options"};
    CZnltermDoc m_document;
};

// Saves the window as a PNG (in QRT_KEEP_SCREENSHOTS when set, else the test's home) and checks its
// layout: no clipped, overlapping or outlying controls.
void KeepPicture(const qrt::ui::ModalWindow& window, const CString& name);

} // namespace qrt::term::options::testing
