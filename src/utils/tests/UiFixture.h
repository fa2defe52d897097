// Tests of the library's dialogs and pages: every test starts with an empty automation queue and fails
// when a window went unanswered or a script was left unused.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"

class UtilsUiTest : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override {
        CheckAutomation();
        qrt::ui::ProcessPendingEvents();
    }
    // Fails the test for each window that went unanswered and for scripts left unused; empties the queue.
    static void CheckAutomation() {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
    }
};
