// What the tests of the terminal view and of what works through it share: a new session document shown
// by its view in a frame window of its own, as the program opens a session, and its orderly closing.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

namespace qrt::term::testing {

// The document is not deleted with its frame: the caller deletes it after the frame. A failed step
// fails the test fatally (wrap the call in ASSERT_NO_FATAL_FAILURE).
inline void OpenViewInFrame(const char* title, CZnltermDoc*& document, CFrameWnd*& frame,
                            CZnltermView*& view) {
    document = new CZnltermDoc;
    document->m_bAutoDelete = FALSE;
    ASSERT_TRUE(document->OnNewDocument());
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CZnltermView);
    context.m_pCurrentDoc = document;
    frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, title, WS_OVERLAPPEDWINDOW, RECT{0, 0, 700, 500}, nullptr, nullptr, 0,
                              &context));
    frame->InitialUpdateFrame(document, TRUE);
    view = dynamic_cast<CZnltermView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
}

// A fixture with the view in its frame: OpenView in SetUp, CloseView in TearDown.
class ViewInFrameTest : public ::testing::Test {
protected:
    // fit: the view sized for 80 by 24 cells of at most 8 by 16 pixels.
    void OpenView(const char* title, bool fit = true) {
        ASSERT_NO_FATAL_FAILURE(OpenViewInFrame(title, m_document, m_frame, m_view));
        qrt::ui::ProcessPendingEvents();
        if (fit) {
            ASSERT_TRUE(m_view->FitToWindow(645, 390));
        }
    }
    // Unmodified, so that nothing asks to save; a test may have destroyed the frame itself (m_frame null).
    void CloseView() {
        m_document->SetModifiedFlag(FALSE);
        if (m_frame)
            m_frame->DestroyWindow();
        qrt::ui::ProcessPendingEvents();
        delete m_document;
    }
    // Every scripted window was met and met as expected.
    static void ExpectAutomationDone() {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    }

    CZnltermDoc* m_document = nullptr;
    CFrameWnd* m_frame = nullptr;
    CZnltermView* m_view = nullptr;
};

} // namespace qrt::term::testing
