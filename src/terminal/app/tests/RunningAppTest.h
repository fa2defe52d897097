// What the main frame's tests share: the terminal's application object started in this process on a
// new session to host.example, with its main frame, and everything it made taken down afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term::testing {

class RunningAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_app.m_strCommandText = "-name=host.example";
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = dynamic_cast<CMainFrame*>(m_app.m_pMainWnd);
        ASSERT_NE(m_frame, nullptr);
    }
    // The session unmodified, so that closing asks nothing; every scripted window was met as expected.
    void TearDown() override {
        if (CZnltermDoc* document = m_app.GetActiveSessionDocument())
            document->SetModifiedFlag(FALSE);
        if (m_frame && m_frame->GetSafeHwnd())
            m_frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        m_app.ExitInstance();
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }

    CZnltermApp m_app;
    CMainFrame* m_frame = nullptr;
};

} // namespace qrt::term::testing
