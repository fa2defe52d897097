#include "platform/Module.h"
#include "platform/Resources.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {
const ResourceString kProgramStrings[] = {{100, "Program hundred"}, {101, "Program only"}};
const ModuleResources kProgramResources{kProgramStrings, 2, nullptr, 0};
} // namespace
QRT_MODULE_RESOURCES(kProgramResources)

TEST(Module, WindowsNamesMapToSharedObjects) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"QRTVT100.DLL", "qrtvt100.so"}, {"qrtres.dll", "qrtres.so"},
        {"QRTSSH", "qrtssh.so"},         {"C:\\Program Files\\Quorbis\\QRTTLNET.DLL", "qrttlnet.so"},
        {"..\\..\\evil.dll", "evil.so"}, {"qrtfont.so", "qrtfont.so"},
    };
    for (auto& c : cases)
        EXPECT_EQ(MapLibraryName(c.name), c.file) << c.name;
}

TEST(Module, LoadsFromLibraryFolderByCaseInsensitiveName) {
    HMODULE module = LoadLibrary("QRTTESTPLUGIN.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadLibrary("qrttestplugin"), module);

    auto byOrdinal = reinterpret_cast<int (*)()>(GetProcAddress(module, MAKEINTRESOURCE(1)));
    auto byName = reinterpret_cast<int (*)()>(GetProcAddress(module, "NamedExport"));
    ASSERT_NE(byOrdinal, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byOrdinal(), 101);
    EXPECT_EQ(byName(), 7);
    EXPECT_EQ(GetProcAddress(module, "Missing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

    char path[MAX_PATH];
    DWORD n = GetModuleFileName(module, path, sizeof path);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(std::filesystem::path(path).filename(), "QrtTestPlugin.so");
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(GetLibraryFolder()));

    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_TRUE(FreeLibrary(module));
}

// Static destructors run while a library is unloaded may use the loader.
TEST(Module, DestructorsOfAnUnloadedLibraryMayCallTheLoader) {
    HMODULE module = LoadLibrary("QrtTestUnloading.dll");
    ASSERT_NE(module, nullptr);
    auto watch = reinterpret_cast<void (*)(HMODULE*)>(GetProcAddress(module, "WatchUnload"));
    ASSERT_NE(watch, nullptr);
    HMODULE seen[3] = {};
    watch(seen);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(seen[0], GetModuleHandle(nullptr)) << "the destructor ran and found the program";
    EXPECT_NE(seen[1], nullptr);
    EXPECT_EQ(seen[2], seen[0]) << "the library it loaded was freed";
    EXPECT_EQ(GetProcAddress(module, "WatchUnload"), nullptr) << "the library is unloaded";
}

TEST(Module, RefusesWhatIsNotInTheLibraryFolder) {
    // A library beside the working directory is never picked up by a bare name.
    std::filesystem::current_path(qrt::test::TestHome());
    std::filesystem::copy_file(GetLibraryFolder() + "/QrtTestPlugin.so", "localonly.so");
    EXPECT_EQ(LoadLibrary("localonly.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(LoadLibrary(""), nullptr);
    // An absolute path is explicit and loads that file.
    HMODULE copy = LoadLibrary((qrt::test::TestHome() + "/localonly.so").c_str());
    EXPECT_NE(copy, nullptr);
    EXPECT_TRUE(FreeLibrary(copy));
}

TEST(Module, ProgramAndLinkedLibrariesHaveHandles) {
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleFromAddress(&kProgramResources), program);
    HMODULE platform = GetModuleHandle("QRTPLATFORM.DLL");
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(GetModuleHandleFromAddress(reinterpret_cast<const void*>(&LoadLibrary)), platform);
    EXPECT_EQ(GetModuleHandle("notloaded.dll"), nullptr);
}

TEST(Resources, StringsResolveInModuleAndThroughTheChainProgramFirst) {
    HMODULE plugin = LoadLibrary("QrtTestPlugin.dll");
    ASSERT_NE(plugin, nullptr);
    HMODULE program = GetModuleHandle(nullptr);

    bool ok = false;
    EXPECT_EQ(LoadResourceString(plugin, 100, &ok), "Plug-in hundred");
    EXPECT_TRUE(ok);
    EXPECT_EQ(LoadResourceString(program, 22000, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(LoadResourceString(nullptr, 100), "Program hundred");
    EXPECT_EQ(LoadResourceString(nullptr, 22000), "Plug-in only");
    EXPECT_EQ(FindStringModule(22000), plugin);

    char small[5];
    EXPECT_EQ(LoadString(plugin, 100, small, sizeof small), 4);
    EXPECT_STREQ(small, "Plug");
    EXPECT_EQ(LoadString(plugin, 999, small, sizeof small), 0);

    HRSRC blob = FindResource(nullptr, "dec_dutch", "UNIKEY");
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(SizeofResource(plugin, blob), 4u);
    EXPECT_EQ(static_cast<const char*>(LockResource(blob))[3], 4);
    EXPECT_EQ(FindResourceModule("DEC_DUTCH", "UniKey"), plugin);
    EXPECT_EQ(FindResource(program, "DEC_DUTCH", "UniKey"), nullptr);
    EXPECT_TRUE(FreeLibrary(plugin));
}

TEST(Resources, UnsortedTablesAreRefused) {
    static const ResourceString unsorted[] = {{5, "b"}, {4, "a"}};
    static const ModuleResources table{unsorted, 2, nullptr, 0};
    EXPECT_FALSE(RegisterModuleResources(&table, &table));
}

// A module's further tables answer after its own table (even one registered after them), in the order
// they were added, and after every module's own table in lookups without a module; a name an earlier
// table holds is listed once; a table taken off leaves the others.
TEST(Resources, FurtherTablesOfAModuleAnswerAfterItsOwn) {
    static const ResourceString kFirstStrings[] = {{100, "First hundred"}, {300, "First only"}};
    static const ResourceEntry kFirstEntries[] = {{RT_RCDATA, "SHARED", "1", 1},
                                                  {RT_RCDATA, "FIRST", "f", 1}};
    static const ModuleResources first{kFirstStrings, 2, kFirstEntries, 2};
    static const ResourceString kSecondStrings[] = {
        {300, "Second three hundred"}, {301, "Second only"}, {22000, "Second's own"}};
    static const ResourceEntry kSecondEntries[] = {{RT_RCDATA, "shared", "2", 1},
                                                   {RT_RCDATA, "SECOND", "s", 1}};
    static const ModuleResources second{kSecondStrings, 3, kSecondEntries, 2};
    HMODULE program = GetModuleHandle(nullptr);
    UnregisterModuleResources(&kProgramResources);
    ASSERT_TRUE(AddModuleResources(&first, &first));
    ASSERT_TRUE(AddModuleResources(&second, &second));
    ASSERT_TRUE(AddModuleResources(&first, &first));
    ASSERT_TRUE(RegisterModuleResources(&kProgramResources, &kProgramResources));

    const struct {
        UINT id;
        const char* text;
    } strings[] = {
        {100, "Program hundred"}, {101, "Program only"}, {300, "First only"}, {301, "Second only"}};
    for (const auto& c : strings) {
        EXPECT_EQ(LoadResourceString(program, c.id), c.text) << c.id;
        EXPECT_EQ(LoadResourceString(nullptr, c.id), c.text) << c.id;
    }
    EXPECT_EQ(FindStringModule(301), program);
    EXPECT_EQ(FindResource(program, "shared", RT_RCDATA), &kFirstEntries[0]);
    EXPECT_EQ(FindResource(nullptr, "SECOND", RT_RCDATA), &kSecondEntries[1]);
    EXPECT_EQ(FindResourceModule("SECOND", RT_RCDATA), program);
    std::vector<std::string> names;
    EXPECT_TRUE(EnumResourceNames(
        program, RT_RCDATA,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
            reinterpret_cast<std::vector<std::string>*>(param)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"SHARED", "FIRST", "SECOND"}));
    // Without a module, every module's own table answers before the further ones.
    HMODULE plugin = LoadLibrary("QrtTestPlugin.dll");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(LoadResourceString(nullptr, 22000), "Plug-in only");
    EXPECT_EQ(LoadResourceString(program, 22000), "Second's own");
    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(LoadResourceString(nullptr, 22000), "Second's own");

    UnregisterModuleResources(&first);
    EXPECT_EQ(LoadResourceString(program, 300), "Second three hundred");
    EXPECT_EQ(FindResource(program, "SHARED", RT_RCDATA), &kSecondEntries[0]);
    UnregisterModuleResources(&second);
    EXPECT_EQ(FindResource(program, "SECOND", RT_RCDATA), nullptr);
    EXPECT_EQ(LoadResourceString(program, 100), "Program hundred");
}

TEST(Resources, UnloadedModuleLeavesTheChain) {
    HMODULE plugin = LoadLibrary("QrtTestPlugin.dll");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(LoadResourceString(nullptr, 22000), "Plug-in only");
    ASSERT_TRUE(FreeLibrary(plugin));
    bool ok = true;
    EXPECT_EQ(LoadResourceString(nullptr, 22000, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(FindResource(nullptr, "DEC_DUTCH", "UniKey"), nullptr);
}

// A table made on demand is built by the first lookup that reaches it, never at registration, and then
// answers lookups and enumeration as a table given whole does.
TEST(Resources, OnDemandTablesAreBuiltByTheFirstLookup) {
    static int builds = 0;
    static const ResourceEntry kMade[] = {{RT_RCDATA, "FIRST", "ab", 2}, {RT_RCDATA, "SECOND", "xyz", 3}};
    static const ModuleResources table{kProgramStrings, 2, nullptr, 0, [](std::size_t* count) {
                                           ++builds;
                                           *count = std::size(kMade);
                                           return static_cast<const ResourceEntry*>(kMade);
                                       }};
    HMODULE program = GetModuleHandle(nullptr);
    ASSERT_TRUE(RegisterModuleResources(&table, &table));
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(LoadResourceString(program, 101), "Program only");
    EXPECT_EQ(builds, 0);

    HRSRC second = FindResource(program, "SECOND", RT_RCDATA);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SizeofResource(program, second), 3u);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(second)), 3), "xyz");
    EXPECT_EQ(FindResource(nullptr, "FIRST", RT_RCDATA), &kMade[0]);
    EXPECT_EQ(FindResource(program, "THIRD", RT_RCDATA), nullptr);
    std::vector<std::string> names;
    EXPECT_TRUE(EnumResourceNames(
        program, RT_RCDATA,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
            reinterpret_cast<std::vector<std::string>*>(param)->push_back(name);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names)));
    EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_GT(builds, 0);

    ASSERT_TRUE(RegisterModuleResources(&kProgramResources, &kProgramResources));
}
