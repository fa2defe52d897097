// Every fuzz target runs with a private home, as the tests do: the registry, profile files and received
// files of a run go to a temporary folder, never into the user's settings. Qt runs headless.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace qrt::fuzz {

// Makes the private home once per process and returns it.
inline const std::string& PrivateHome() {
    static const std::string home = [] {
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/qrt-fuzz-XXXXXX";
        if (!mkdtemp(folder.data())) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        namespace fs = std::filesystem;
        for (const char* sub : {"/.config", "/.local/share/quorbis", "/.cache", "/run"})
            fs::create_directories(folder + sub);
        fs::permissions(folder + "/run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/.cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
        setenv("QRT_HOME", (folder + "/.local/share/quorbis").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Whatever a reader writes by a relative name (a rules file a session names, say) lands here.
        if (chdir(folder.c_str()) != 0) {
            std::perror("chdir");
            std::exit(2);
        }
        // The exit handler runs after this string is gone, so it keeps a copy of its own.
        static char removeAtExit[4096];
        std::snprintf(removeAtExit, sizeof removeAtExit, "%s", folder.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return folder;
    }();
    return home;
}

// A folder below the private home, emptied for every input.
inline std::string FreshFolder(const char* name) {
    namespace fs = std::filesystem;
    const std::string folder = PrivateHome() + "/" + name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder;
}

} // namespace qrt::fuzz
