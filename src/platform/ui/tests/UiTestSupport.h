// Shared pieces of the windowing layer's tests: a fixture that starts every test with an empty
// automation queue and fails it when a window went unanswered or a script was left unused.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "platform/Resources.h"
#include "platform/ui/Automation.h"

// A module has one resource table; the test files of this executable each add their entries to it.
bool AddTestResources(const ResourceEntry* entries, std::size_t entryCount,
                      const ResourceString* strings = nullptr, std::size_t stringCount = 0);
// Each use names its own flag, so that test files compiled together in one unit do not meet.
#define QRT_TEST_RESOURCES_JOIN_(a, b) a##b
#define QRT_TEST_RESOURCES_JOIN(a, b) QRT_TEST_RESOURCES_JOIN_(a, b)
#define QRT_TEST_RESOURCES(entries)                                                                          \
    namespace {                                                                                              \
    [[maybe_unused]] const bool QRT_TEST_RESOURCES_JOIN(qrtTestResourcesAdded,                               \
                                                        __COUNTER__) = AddTestResources(entries,             \
                                                                                        std::size(entries)); \
    }
#define QRT_TEST_RESOURCES_WITH_STRINGS(entries, strings)                                                    \
    namespace {                                                                                              \
    [[maybe_unused]] const bool QRT_TEST_RESOURCES_JOIN(qrtTestResourcesAdded, __COUNTER__) =                \
        AddTestResources(entries, std::size(entries), strings, std::size(strings));                          \
    }

// Runs the event loop until done() holds or the test's time for it (10 s, scaled) is over; whether it holds.
bool PumpUntil(const std::function<bool()>& done);

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
        qrt::ui::ProcessPendingEvents();
    }
};
