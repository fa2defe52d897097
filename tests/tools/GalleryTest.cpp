// qrtgallery over every module of the build: every dialog and property sheet comes up, is saved as a
// picture listed in the index page, and its checks report nothing. A program shows its own dialogs for
// the gallery instead of starting. Over a module of faulty windows it reports each fault, and nothing
// else, and ends with status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// How far from where an error arose the suite's code is looked for.
constexpr int kNearestFrames = 8;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct GalleryRun {
    int status;
    std::string out;
    fs::path folder;
};

GalleryRun Gallery(const std::string& name, const std::string& modules = std::string()) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / name;
    fs::create_directories(folder.parent_path());
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtgallery";
    const fs::path out = folder.string() + ".out";
    std::string line =
        "'" + tool.string() + "' '" + folder.string() + "' " + modules + " > '" + out.string() + "' 2>&1";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), folder};
}

TEST(Gallery, EveryDialogOfTheSuiteComesUpWithoutAProblem) {
    const GalleryRun run = Gallery("all");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(", 0 problems"), std::string::npos) << run.out;
    const std::string index = ReadFile(run.folder / "index.html");
    // Dialogs of the shared resources, of a plug-in and of the layer itself, a page in its sheet, the
    // terminal's option page, button dialog and wizard page kept in further tables of the program, a page
    // that the program builds in code, the programs' main windows and the sample message box.
    for (const char* picture :
         {"qrtres-20106.png", "qrttlnet-22000.png", "qrtplatformui-57760.png", "qrtres-22399.png",
          "qrtterm-2111.png", "qrtterm-103.png", "qrtterm-2129.png", "qrtterm-attribute-mapping.png",
          "qrtterm-main.png", "qrtruled-main.png", "qrtkmap-main.png", "qrtkmap-main-map.png",
          "qrtwizte-main.png", "qrtwizte-main-2.png", "layer-messagebox.png"}) {
        EXPECT_NE(index.find(picture), std::string::npos) << picture;
        EXPECT_EQ(ReadFile(run.folder / picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
    }
    // The wizard's pages are pictured in the wizard, not alone in sheets of their own from its resource
    // library.
    EXPECT_EQ(index.find("qrttwizr-107.png"), std::string::npos);
}

TEST(Gallery, AProgramShowsItsOwnDialogsAndMainWindowsWithoutStarting) {
    const GalleryRun run = Gallery("program", std::string("'") + QRT_GALLERY_PROGRAM + "'");
    // The one problem: the main window that asks on its way up.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("asking \"Program's Asking\": no script for"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("5 windows"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 1 problems"), std::string::npos) << run.out;
    for (const char* picture :
         {"qrtgalleryprogram-320.png", "qrtgalleryprogram-main.png", "qrtgalleryprogram-dialog.png"})
        EXPECT_EQ(ReadFile(run.folder / picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
    const std::string index = ReadFile(run.folder / "index.html");
    EXPECT_NE(index.find("Program's Own"), std::string::npos);
    EXPECT_NE(index.find("Program's Main"), std::string::npos);
}

TEST(Gallery, ReportsEveryFaultThatAPersonSees) {
    const GalleryRun run = Gallery("faults", std::string("'") + QRT_GALLERY_FAULTS + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    for (const char* report :
         {"control 301 \"First\": overlaps control 302 \"Second\"",
          "control 303 \"A check box whose text is far too long for it\": clipped",
          "control 304 \"Beyond\": lies partly outside its window", "330 \"\": tab 1 has no label",
          "control 345: its list has no column headings", "control 346: a button without a text",
          "control 344: out of line with control 342 by", "350 \"Empty\": mostly empty",
          "control 362: an empty text", "Alt+N is given to control 371 \"&Name:\" and control 373 \"&New\""})
        EXPECT_NE(run.out.find(report), std::string::npos) << report << "\n" << run.out;
    // Only the faulty dialog has problems; the sound one is shown too.
    EXPECT_EQ(run.out.find("310 \"Sound\""), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(run.folder / "qrtgalleryfaults-310.png"));
    EXPECT_NE(run.out.find("8 windows in"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(", 10 problems"), std::string::npos) << run.out;

    EXPECT_EQ(Gallery("missing", "/nonexistent/module.so").status, 1);
    const std::string bare = "'" +
                             (fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtgallery").string() +
                             "' > /dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(bare.c_str())), 2);
}

// The text of the first element so named in a piece of valgrind's XML report, "" when there is none.
std::string Element(const std::string& xml, const std::string& name) {
    const size_t start = xml.find("<" + name + ">");
    if (start == std::string::npos)
        return "";
    const size_t from = start + name.size() + 2;
    return xml.substr(from, xml.find("</" + name + ">", from) - from);
}

// The errors of valgrind's XML report whose stack, near where the error arose, runs in the suite's own
// code (an object of the build: a frame's source path names whichever tree compiled it first); each with
// its stack. Errors within the system's libraries alone are theirs to mend.
std::vector<std::string> OwnErrors(const std::string& xml, const std::string& build) {
    std::vector<std::string> errors;
    for (size_t at = xml.find("<error>"); at != std::string::npos; at = xml.find("<error>", at + 1)) {
        const std::string error = xml.substr(at, xml.find("</error>", at) - at);
        // What is left allocated at the end is another matter: Qt keeps much of it on purpose.
        if (Element(error, "kind").rfind("Leak_", 0) == 0)
            continue;
        // Only the error's own stack, not the one that made or freed its block.
        const std::string stack = Element(error, "stack");
        std::string text =
            Element(error, "kind") + ": " + Element(error, "what") + Element(error, "text") + "\n";
        bool own = false;
        int depth = 0;
        for (size_t frame = stack.find("<frame>"); frame != std::string::npos;
             frame = stack.find("<frame>", frame + 1), ++depth) {
            const std::string piece = stack.substr(frame, stack.find("</frame>", frame) - frame);
            const std::string object = Element(piece, "obj");
            // Every stack ends in the program's own main: only the frames nearest to the error count.
            own = own || (depth < kNearestFrames && object.rfind(build, 0) == 0);
            text += "    " + Element(piece, "fn") + " (" + object + " " + Element(piece, "file") + ":" +
                    Element(piece, "line") + ")\n";
        }
        if (own)
            errors.push_back(text);
    }
    return errors;
}

} // namespace

// The programs show their dialogs (a grid of label and field rows among them) under valgrind, which sees
// what AddressSanitizer cannot: a read, by the suite's code or on its behalf inside Qt, of memory that
// was never written or is not the reader's.
TEST(Gallery, ProgramsShowTheirDialogsWithoutReadingMemoryTheyMayNot) {
    if (qrt::test::kAddressSanitizer)
        GTEST_SKIP() << "valgrind cannot run programs built with AddressSanitizer: this check belongs to the "
                        "build without it (scripts/test)";
    if (std::system("command -v valgrind > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "valgrind is not installed (scripts/setup installs it): the check did not run";
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "valgrind";
    fs::create_directories(folder);
    const fs::path programs = fs::path(GetModuleFilePath(nullptr)).parent_path();
    const fs::path modules = std::string(GetLibraryFolder());
    struct Run {
        std::string name;
        std::string environment;
        std::string command;
        fs::path done; // left by the run once it has shown every dialog
    };
    const Run runs[] = {
        {"qrtping", "QRT_GALLERY='" + folder.string() + "'", "'" + (programs / "qrtping").string() + "'",
         folder / "qrtping.gallery"},
        {"qrtlpd", "QRT_GALLERY='" + folder.string() + "'", "'" + (programs / "qrtlpd").string() + "'",
         folder / "qrtlpd.gallery"},
        // The terminal's Kermit settings and the rules editor's page name, from the modules that hold them:
        // the two programs shown whole would take minutes under valgrind.
        {"modules", "",
         "'" + (programs / "qrtgallery").string() + "' '" + (folder / "modules").string() + "' '" +
             (modules / "qrtkerm.so").string() + "' '" + (modules / "qrtres.so").string() + "'",
         folder / "modules" / "index.html"},
    };
    // Side by side, each bounded: under valgrind a program takes some ten seconds or more, and on a busy
    // machine several times that, as every other limit of the tests allows.
    const std::string limit = std::to_string(qrt::test::Scaled(90'000) / 1000);
    std::string line = "cd '" + folder.string() + "' || exit; export QT_QPA_PLATFORM=offscreen;";
    for (const Run& run : runs) {
        fs::remove(run.done);
        line += " " + run.environment + " timeout -k 10 " + limit + " valgrind --num-callers=20 --xml=yes --xml-file='" +
                (folder / run.name).string() + ".xml' " + run.command + " < /dev/null > /dev/null 2>&1 &";
    }
    line += " wait";
    std::system(line.c_str());
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        const std::string report = ReadFile(folder / (run.name + ".xml"));
        ASSERT_TRUE(fs::exists(run.done)) << "the program did not show its dialogs to the end:\n" << report;
        ASSERT_NE(report.find("</valgrindoutput>"), std::string::npos) << report;
        for (const std::string& error : OwnErrors(report, programs.parent_path().string() + "/"))
            ADD_FAILURE() << error;
    }
}
