#include "utils/LibraryStartup.h"

#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "support/TestSupport.h"
#include "utils/AccessControl.h"

namespace {

struct Shown {
    CString text, caption;
    UINT type = 0;
    int count = 0;
};

// Captures the message boxes shown while it lives.
class CaptureMessageBoxes {
public:
    CaptureMessageBoxes() {
        m_previous =
            SetMessageBoxHandler([this](HWND, const CString& text, const CString& caption, UINT type) {
                shown = {text, caption, type, shown.count + 1};
                return IDOK;
            });
    }
    ~CaptureMessageBoxes() { SetMessageBoxHandler(m_previous); }
    Shown shown;

private:
    MessageBoxHandler m_previous;
};

} // namespace

TEST(LibraryStartup, PrefixFromFileNameAndRootFromPrefix) {
    struct Case {
        const char* path;
        const char* prefix;
        const char* root;
    } cases[] = {
        {"/opt/quorbis/lib/quorbis/qrtutils.so", "QRT", "Software\\Corvane\\Quorbis 2007\\"},
        {"/x/ZNLUTILS.SO", "ZNL", "Software\\Corvane\\Quorbis Harlow\\"},
        {"/x/znlutils.so", "ZNL", "Software\\Corvane\\Quorbis Harlow\\"},
        {"/lib/abcutils.so", "ABC", "Software\\Corvane\\ABC\\"},
        {"/lib.d/zn.so", "ZN", "Software\\Corvane\\ZN\\"},
        {"C:\\Program Files\\Quorbis\\QRTUTILS.DLL", "QRT", "Software\\Corvane\\Quorbis 2007\\"},
        {"qr", "QR", "Software\\Corvane\\QR\\"},
    };
    for (const auto& c : cases) {
        CString prefix = ModulePrefixFromPath(c.path);
        EXPECT_EQ(prefix, c.prefix) << c.path;
        EXPECT_STREQ(BuildRegistryRoot(prefix.c_str()), c.root) << c.path;
    }
    // The special roots match the exact upper-case letters only.
    EXPECT_STREQ(BuildRegistryRoot("qrt"), "Software\\Corvane\\qrt\\");
    EXPECT_STREQ(BuildRegistryRoot("QRTX"), "Software\\Corvane\\QRTX\\");
}

TEST(LibraryStartup, LoadedLibraryHasItsPrefixRootAndResources) {
    EXPECT_STREQ(GetModulePrefix(nullptr), "QRT"); // fixed at load, whatever module is named now
    EXPECT_EQ(GetRegistryRoot(), "Software\\Corvane\\Quorbis 2007\\");
    HMODULE resources = GetResourceLibrary();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(std::filesystem::path(GetModuleFilePath(resources)).filename(), "qrtres.so");
    EXPECT_EQ(GetModuleHandle("QRTRES.DLL"), resources);
}

TEST(LibraryStartup, ResolveLibraryProcsReportsWhatFailed) {
    CaptureMessageBoxes boxes;
    // Each failing case frees the library once, so it is loaded once more for each.
    HMODULE self = LoadLibrary("QRTUTILS.DLL");
    ASSERT_NE(self, nullptr);
    const LPCSTR twoNames[] = {"GetModulePrefix", "NoSuchProc", nullptr};
    const LPCSTR firstNull[] = {nullptr};
    struct Case {
        const LPCSTR* names;
        HMODULE library;
        LPCSTR libraryName;
        BOOL result;
        const char* text; // nullptr: no message
    } cases[] = {
        {twoNames, nullptr, "QRTXYZ.DLL", FALSE, "Library \"QRTXYZ.DLL\" Failed to Load"},
        {twoNames, nullptr, nullptr, FALSE, "Library Failed to Load"},
        {nullptr, self, "QRTUTILS.DLL", TRUE, nullptr},
        {firstNull, self, "QRTUTILS.DLL", TRUE, nullptr},
        {twoNames, LoadLibrary("QRTUTILS.DLL"), "QRTUTILS.DLL", FALSE,
         "Unable to Load \"NoSuchProc\" from library \"QRTUTILS.DLL\" (127)"},
        {twoNames, LoadLibrary("QRTUTILS.DLL"), nullptr, FALSE,
         "Unable to Load \"NoSuchProc\" from library (127)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no message");
        boxes.shown = {};
        FARPROC table[2] = {reinterpret_cast<FARPROC>(1), reinterpret_cast<FARPROC>(1)};
        EXPECT_EQ(ResolveLibraryProcs(c.names ? table : nullptr, c.names, c.library, c.libraryName),
                  c.result);
        if (!c.text) {
            EXPECT_EQ(boxes.shown.count, 0);
            EXPECT_EQ(table[0], reinterpret_cast<FARPROC>(1));
            continue;
        }
        EXPECT_EQ(boxes.shown.count, 1);
        EXPECT_EQ(boxes.shown.text, c.text);
        EXPECT_EQ(boxes.shown.caption, "Quorbis Load Failure");
        EXPECT_EQ(boxes.shown.type, MB_ICONERROR | MB_OK);
        if (c.library) {
            EXPECT_EQ(table[0], GetProcAddress(self, "GetModulePrefix"));
            EXPECT_EQ(table[1], nullptr);
        }
    }
    // Binding by name works for the exported helpers.
    FARPROC one[1] = {};
    const LPCSTR names[] = {"GetRegValue", nullptr};
    EXPECT_TRUE(ResolveLibraryProcs(one, names, self, "QRTUTILS.DLL"));
    EXPECT_NE(one[0], nullptr);
    FreeLibrary(self);
}

TEST(LibraryStartup, MissingResourceLibraryIsReported) {
    CaptureMessageBoxes boxes;
    EXPECT_EQ(LoadResourceLibraryOf("ABC"), nullptr);
    EXPECT_EQ(boxes.shown.text, "Library \"ABCRES.DLL\" Failed to Load");
    EXPECT_EQ(boxes.shown.caption, "Quorbis Load Failure");
}

QRT_TEST_CHILD(LoadRenamedCopy) {
    const std::string report = args.at(1);
    SetMessageBoxHandler([report](HWND, const CString& text, const CString& caption, UINT) {
        qrt::test::WriteFile(report, caption + "|" + text);
        return IDOK;
    });
    LoadLibrary(args.at(0).c_str());
    return 0; // not reached when the copy refuses to start
}

TEST(LibraryStartup, RenamedCopyLooksForItsOwnResourceLibraryAndEndsTheProcess) {
    std::string copy = qrt::test::TestHome() + "/abcutils.so";
    std::string report = qrt::test::TestHome() + "/report.txt";
    std::filesystem::copy_file(GetModuleFilePath(GetModuleHandle("QRTUTILS.DLL")), copy);
    // The child loads a second copy of the library on purpose; under the address sanitizer its
    // duplicated globals must not count as a fault of the program.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string saved = sanitizer ? sanitizer : "";
    setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "detect_odr_violation=0").c_str(), 1);
    EXPECT_EQ(qrt::test::RunChild("LoadRenamedCopy", {copy, report}), 127);
    if (sanitizer)
        setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(qrt::test::ReadFile(report), "Quorbis Load Failure|Library \"ABCRES.DLL\" Failed to Load");
}

namespace {

// The texts each loaded object holds under a dynamic tag (DT_NEEDED: the libraries it needs), by file name.
std::map<std::string, std::vector<std::string>> LoadedObjectsTexts(ElfW(Sxword) tag) {
    struct Search {
        ElfW(Sxword) tag;
        std::map<std::string, std::vector<std::string>> texts;
    } search{tag, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto& found = *static_cast<Search*>(data);
            auto& map = found.texts;
            const std::string name = std::filesystem::path(info->dlpi_name ? info->dlpi_name : "").filename();
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                const auto* dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                const char* strings = nullptr;
                for (const auto* d = dynamic; d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_STRTAB)
                        // The loader relocates the address in place, except in objects it only maps
                        // (the kernel's vDSO), where it is still relative.
                        strings = reinterpret_cast<const char*>(
                            d->d_un.d_ptr < info->dlpi_addr ? info->dlpi_addr + d->d_un.d_ptr : d->d_un.d_ptr);
                for (const auto* d = dynamic; strings && d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == found.tag)
                        map[name].push_back(strings + d->d_un.d_val);
            }
            return 0;
        },
        &search);
    return search.texts;
}

std::map<std::string, std::vector<std::string>> NeededByLoadedObject() {
    return LoadedObjectsTexts(DT_NEEDED);
}

} // namespace

// Window-less programs and plug-ins (the engine, the emulations) link the utility library: loading it
// must not bring in the windowing layer or Qt.
TEST(LibraryStartup, TheUtilityLibraryNeedsNoWindowingLayer) {
    const auto needed = NeededByLoadedObject();
    ASSERT_TRUE(needed.count("qrtutils.so"));
    std::set<std::string> reached{"qrtutils.so"};
    std::vector<std::string> pending{"qrtutils.so"};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        auto found = needed.find(name);
        if (found == needed.end())
            continue;
        for (const std::string& library : found->second)
            if (reached.insert(library).second)
                pending.push_back(library);
    }
    for (const std::string& library : reached) {
        EXPECT_NE(library.rfind("qrtplatformui", 0), 0u) << library;
        EXPECT_NE(library.rfind("qrtutilsui", 0), 0u) << library;
        EXPECT_NE(library.rfind("libQt", 0), 0u) << library;
    }
    EXPECT_TRUE(reached.count("qrtplatform.so"));
}

// The loader reads an empty entry of a library's search path as the working directory: the suite's
// libraries must name none, or a library of the same name there would be loaded instead.
TEST(LibraryStartup, TheSuitesLibrariesSearchNoWorkingDirectory) {
    int checked = 0;
    for (ElfW(Sxword) tag : {DT_RUNPATH, DT_RPATH})
        for (const auto& [name, paths] : LoadedObjectsTexts(tag)) {
            if (name.rfind("qrt", 0) != 0)
                continue;
            for (const std::string& path : paths) {
                ++checked;
                const std::string padded = ":" + path + ":";
                EXPECT_EQ(padded.find("::"), std::string::npos) << name << ": " << path;
            }
        }
    EXPECT_GT(checked, 0);
}

TEST(AccessControl, NothingIsGrantedAndDefaultsStayPrivate) {
    EXPECT_EQ(GetAcl("Everyone"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(SetDefaultAcl());
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}
