// A test of an emulation plug-in as the engine and the keyboard mapping find it: the plug-in loaded by
// its Windows name for each test, and its exports fetched by name or ordinal.
#pragma once

#include <gtest/gtest.h>

#include "engine/CGenTerminal.h"
#include "platform/Module.h"

namespace qrt::test {

using Construct = CGenTerminal* (*)(CTeData*);
using EscapeCode = void (*)(int, bool, bool, bool, CString&);
using ProgramKey = int (*)(CString&);

class EmulationPluginTest : public ::testing::Test {
protected:
    explicit EmulationPluginTest(LPCSTR library) : m_library(library) {}

    void SetUp() override {
        module = LoadLibrary(m_library);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override { FreeLibrary(module); }
    template <typename F> F Export(LPCSTR name) { return reinterpret_cast<F>(GetProcAddress(module, name)); }

    HMODULE module = nullptr;

private:
    LPCSTR m_library;
};

} // namespace qrt::test
