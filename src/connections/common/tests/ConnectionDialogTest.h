// Tests of a connection plug-in's configuration dialogs: the library's dialog fixture with a top-level
// window to parent the dialogs that ConfigureProtocol shows.
#pragma once

#include "platform/ui/WindowApi.h"
#include "utils/tests/UiFixture.h"

class ConnectionDialogTest : public UtilsUiTest {
protected:
    void SetUp() override {
        UtilsUiTest::SetUp();
        m_parent = CreateWindowEx(0, "Static", "Session", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0,
                                  nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
    }
    void TearDown() override {
        CheckAutomation();
        DestroyWindow(m_parent);
        qrt::ui::ProcessPendingEvents();
    }

    HWND m_parent = nullptr;
};
