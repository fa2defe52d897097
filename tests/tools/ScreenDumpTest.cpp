// qrtscreendump on a small recorded VT100 stream (dialog drawing an info box for TERM=vt100): the screen
// and attribute grid match the golden dump in any block size, replies go to the file asked for (and take
// no memory), and bad arguments end with status 2.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/ProfileFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = QRT_TOOLS_TEST_DATA;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool (beside this test program) with the arguments, already quoted where needed.
ToolRun ScreenDump(const std::string& arguments, const std::string& input = std::string(),
                   const std::string& environment = std::string()) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "screendump";
    fs::create_directories(folder);
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtscreendump";
    std::string line = environment + " '" + tool.string() + "' " + arguments;
    if (!input.empty()) {
        std::ofstream(folder / "stdin", std::ios::binary) << input;
        line += " < '" + (folder / "stdin").string() + "'";
    }
    line += " > '" + (folder / "out").string() + "' 2> '" + (folder / "err").string() + "'";
    const int status = std::system(line.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(folder / "out"), ReadFile(folder / "err")};
}

TEST(ScreenDump, RecordedStreamGivesTheGoldenScreenInAnyBlockSize) {
    const std::string stream = "'" + (kData / "dialog-infobox.vt100").string() + "'";
    const std::string golden = ReadFile(kData / "dialog-infobox.screen");
    ASSERT_FALSE(golden.empty());
    for (const char* block : {"1", "5", "4096"}) {
        const ToolRun run = ScreenDump(std::string("--attrs --block ") + block + " " + stream);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, golden) << "blocks of " << block;
    }
    // Standard input and the type spelled as the registry has it do the same.
    const ToolRun piped = ScreenDump("--type VT100 --attrs", ReadFile(kData / "dialog-infobox.vt100"));
    EXPECT_EQ(piped.out, golden);
}

TEST(ScreenDump, SizeScrollbackAndReplies) {
    const fs::path replies = fs::path(std::getenv("QRT_HOME")) / "replies";
    const ToolRun run = ScreenDump("--size 20x3 --scrollback --replies '" + replies.string() + "'",
                                   "one\r\ntwo\r\nthree\r\nfour\033[5n\033[6n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "scrollback:\none\nscreen:\ntwo\nthree\nfour\ncursor: 2,4\n");
    EXPECT_EQ(ReadFile(replies), "\033[0n\033[3;5R");
}

// The environment of a run whose peak memory is measured. The address sanitizer holds freed blocks back
// (its quarantine) to catch their later use, so every reply made and freed would count as memory the tool
// keeps; without the quarantine freed blocks are reused as they are without the sanitizer, and the peak
// is again what the tool holds at once.
std::vector<std::string> MeasuredEnvironment() {
    std::vector<std::string> entries;
    for (char** each = environ; *each; ++each)
        entries.emplace_back(*each);
    if (qrt::test::kAddressSanitizer) {
        auto options = std::find_if(entries.begin(), entries.end(), [](const std::string& entry) {
            return entry.rfind("ASAN_OPTIONS=", 0) == 0;
        });
        if (options == entries.end())
            options = entries.insert(entries.end(), "ASAN_OPTIONS=");
        *options += (options->back() == '=' ? "" : ":") +
                    std::string("quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
    }
    return entries;
}

// The peak memory (KiB) of one run of the tool on the input file, its output dropped.
long PeakKilobytes(const std::vector<std::string>& arguments, const fs::path& input) {
    const fs::path tool = fs::path(GetModuleFilePath(nullptr)).parent_path() / "qrtscreendump";
    std::vector<std::string> words{tool.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back(input.string());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = MeasuredEnvironment();
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// Replies are kept only when asked for, and then written as they come: a host that asks for millions
// of reports leaves the tool's memory where a quiet one does.
TEST(ScreenDump, RepliesTakeNoMemory) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "screendump-replies";
    fs::create_directories(folder);
    constexpr int kRequests = 1 << 20;
    std::string requests;
    for (int i = 0; i < kRequests; ++i)
        requests += "\033[6n"; // each answered with the 6 bytes ESC [ 1 ; 1 R
    std::ofstream(folder / "requests", std::ios::binary) << requests;
    std::ofstream(folder / "quiet", std::ios::binary) << "quiet";

    const long quiet = PeakKilobytes({}, folder / "quiet");
    ASSERT_GT(quiet, 0);
    // A twelfth of the replies' size allows for noise between runs, not for the replies.
    constexpr long kRepliesKilobytes = 6L * kRequests / 1024;
    const long dropped = PeakKilobytes({}, folder / "requests");
    ASSERT_GT(dropped, 0);
    EXPECT_LT(dropped - quiet, kRepliesKilobytes / 12);
    const fs::path replies = folder / "replies";
    const long written = PeakKilobytes({"--replies", replies.string()}, folder / "requests");
    ASSERT_GT(written, 0);
    EXPECT_LT(written - quiet, kRepliesKilobytes / 12);
    EXPECT_EQ(fs::file_size(replies), 6u * kRequests);
    fs::remove_all(folder);
}

// A dump shows what a stream does to the screen and nothing else: what the host prints reaches no printer
// (printer controller mode still keeps the text off the screen), the bell is silent, and the host's
// request to run a program is refused without asking anyone.
TEST(ScreenDump, AStreamPrintsNothingRingsNothingAndRunsNothing) {
    const fs::path folder = fs::path(std::getenv("QRT_HOME")) / "screendump-quiet";
    fs::create_directories(folder);
    const fs::path printed = folder / "printed";
    const fs::path ran = folder / "ran";
    // The machine's default printer keeps what it is given.
    ASSERT_TRUE(WriteProfileString("windows", "device", "Spy,driver,port"));
    const ToolRun printing =
        ScreenDump("", "a\033[5ihello\033[4ib", "env QRT_FILE_PRINTERS='Spy=" + printed.string() + "'");
    WriteProfileString("windows", "device", nullptr);
    EXPECT_EQ(printing.status, 0) << printing.err;
    EXPECT_EQ(printing.out.substr(0, 3), "ab\n");
    EXPECT_FALSE(fs::exists(printed));

    const std::string request = "a\a\033[0~p/usr/bin/touch " + ran.string() + "\033\\b";
    const ToolRun quiet = ScreenDump("", request);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out.substr(0, 3), "ab\n");
    EXPECT_EQ(quiet.err, "");
    EXPECT_FALSE(fs::exists(ran));
    // Neither a print, a box nor a bell brought in the windowing layer or the sound library (a layer
    // brought in by a print job would have rung the bell after it).
    const ToolRun loaded = ScreenDump("", "\033[5ihello\033[4i" + request, "env LD_DEBUG=files");
    EXPECT_EQ(loaded.out.substr(0, 3), "ab\n");
    EXPECT_EQ(loaded.err.find("qrtplatformui"), std::string::npos);
    EXPECT_EQ(loaded.err.find("libasound"), std::string::npos);
    fs::remove_all(folder);
}

TEST(ScreenDump, PngPaintsTheFinalPage) {
    const fs::path png = fs::path(std::getenv("QRT_HOME")) / "page.png";
    const ToolRun run = ScreenDump("--size 40x6 --png '" + png.string() + "'", "\033[7mreverse\033[0m text");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 13), "reverse text\n");
    const std::string bytes = ReadFile(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The picture is a whole number of cells: 40 columns and 6 rows.
    auto bigEndian = [&bytes](std::size_t at) {
        return (static_cast<unsigned char>(bytes[at]) << 24) |
               (static_cast<unsigned char>(bytes[at + 1]) << 16) |
               (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
    };
    const unsigned width = bigEndian(16);
    const unsigned height = bigEndian(20);
    EXPECT_GT(width, 0u);
    EXPECT_EQ(width % 40, 0u);
    EXPECT_GT(height, 0u);
    EXPECT_EQ(height % 6, 0u);
}

TEST(ScreenDump, StandardErrorCarriesOnlyTheToolsOwnMessages) {
    // Without a runtime folder (as root, or outside a desktop session) the toolkit would complain.
    const fs::path png = fs::path(std::getenv("QRT_HOME")) / "quiet.png";
    const ToolRun run = ScreenDump("--png '" + png.string() + "'", "quiet",
                                   "env -u XDG_RUNTIME_DIR -u DISPLAY -u QT_QPA_PLATFORM");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(png));
}

// A text dump maps no windowing layer (its start-up is the tool's cost), whatever the emulation and even
// when the host loads a soft font and draws line graphics; a picture brings the layer in.
TEST(ScreenDump, OnlyAPictureLoadsTheWindowingLayer) {
    const std::string stream = "\033(0lqqk\033(B\r\n\033P1;1;1;0;0;2;0{ @??~~~~??"
                               "/??????????\033\\\033( @!\033(B\r\n";
    auto loadsWindowing = [](const std::string& err) {
        return err.find("qrtplatformui") != std::string::npos || err.find("libQt6") != std::string::npos;
    };
    for (const char* type :
         {"VT100", "VT220", "VT320", "VT420", "SCOANSI", "AT386", "TVI955", "TI928", "WY60"}) {
        const ToolRun run = ScreenDump(std::string("--type ") + type, stream, "env LD_DEBUG=files");
        EXPECT_EQ(run.status, 0) << type;
        EXPECT_FALSE(loadsWindowing(run.err)) << type;
    }
    const fs::path png = fs::path(std::getenv("QRT_HOME")) / "layer.png";
    const ToolRun picture =
        ScreenDump("--type VT220 --png '" + png.string() + "'", stream, "env LD_DEBUG=files");
    EXPECT_EQ(picture.status, 0);
    EXPECT_TRUE(loadsWindowing(picture.err));
}

TEST(ScreenDump, BadArgumentsEndWithStatusTwo) {
    struct Case {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--type nosuchterminal", "unknown terminal type \"nosuchterminal\""},
        {"--size 80", "bad size"},
        {"--size 0x24", "bad size"},
        {"--size 201x24", "bad size"},
        // No line left for the host beside the status line.
        {"--type vt420 --size 80x1", "keeps 1 line for its status and labels, so its page has 2 lines"},
        {"--block 0", "bad block size"},
        {"--frobnicate", "unknown option"},
        {"--png", "--png needs a file name"},
        {"--png '" + (kData / "no-such-folder" / "x.png").string() + "'", "cannot write"},
        {"--replies '" + (kData / "no-such-folder" / "replies").string() + "'", "cannot write"},
        {"'" + (kData / "no-such-file").string() + "'", "cannot read"},
    };
    for (const Case& c : cases) {
        const ToolRun run = ScreenDump(c.arguments, "x");
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.arguments;
    }
    // An unknown type is answered with the ones there are, so the next try can be right.
    const ToolRun unknown = ScreenDump("--type nosuchterminal", "x");
    for (const char* known : {"VT100", "VT420", "WY60", "SCOANSI", "TVI955"})
        EXPECT_NE(unknown.err.find(known), std::string::npos) << known << ": " << unknown.err;
}

} // namespace
