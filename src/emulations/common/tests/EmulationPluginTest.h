// A test of an emulation plug-in as the engine and the keyboard mapping find it: the plug-in loaded by
// its Windows name for each test, and its exports fetched by name or ordinal.
#pragma once

#include <gtest/gtest.h>

#include "engine/CGenTerminal.h"
#include "platform/Module.h"

namespace qrt::test {

class EmulationPluginTest : public ::testing::Test {
protected:
    using Construct = CGenTerminal* (*)(CTeData*);
    using EscapeCode = void (*)(int, bool, bool, bool, CString&);
    using ProgramKey = int (*)(CString&);

    explicit EmulationPluginTest(LPCSTR library) : m_library(library) {}

    void SetUp() override {
        module = LoadLibrary(m_library);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    template <typename F> F Export(LPCSTR name) { return reinterpret_cast<F>(GetProcAddress(module, name)); }

    // The process's one emulator that ordinal 1 gives, which the named constructor must give too; null,
    // with the test failed, when either export is missing.
    CGenTerminal* SharedEmulator(LPCSTR constructName) {
        const auto construct = Export<Construct>(MAKEINTRESOURCE(1));
        const auto named = Export<Construct>(constructName);
        EXPECT_NE(construct, nullptr);
        EXPECT_NE(named, nullptr) << constructName;
        if (construct == nullptr || named == nullptr)
            return nullptr;
        CGenTerminal* emulator = construct(nullptr);
        EXPECT_EQ(named(nullptr), emulator) << constructName;
        return emulator;
    }

    HMODULE module = nullptr;

private:
    LPCSTR m_library;
};

} // namespace qrt::test
