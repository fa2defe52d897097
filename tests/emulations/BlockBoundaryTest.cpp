// The screen never depends on how the host's output was cut into reads. Recorded streams (vttest's
// menus, a curses dialog, and one made to hold the sequences that are easiest to get wrong when cut:
// insert mode at the margin, double-width rows, the host's private packets, 8-bit controls, character
// sets, reports) are fed at every block size from 1 to 64 bytes; at every checkpoint the page (characters,
// attributes, colours, line sizes, cursor) and the replies so far must be those of the stream fed whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "emulations/vt100/tests/VT100TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qrt::test::PageSnapshot;
using qrt::test::Snapshot;
using qrt::test::VT100Terminal;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const std::string ESC = "\033";
const std::string CSI = "\033[";

// Pieces of a stream made to hold what is easiest to get wrong when cut; the screen is compared after each.
std::vector<std::string> MadePieces() {
    return {
        CSI + "2J" + CSI + "H" + "wide" + ESC + "#6" + "\b\b" + CSI + "2@" + "\t!" + CSI + "1D" + CSI + "P",
        CSI + "3;1H" + CSI + "4h" + std::string(78, '-') + "ab" + "cd" + CSI + "4l",
        CSI + "0~Zl2;1" + ESC + "\\" + "\x9b" + "0~Z=Sprefix" + "\x9c" + CSI + "0~Z=S" + ESC + "\\",
        ESC + "(0" + "lqqk" + ESC + "(B" + ESC + ")0" + "\x0e" + "x" + "\x0f" + ESC + ".A" + ESC + "/B",
        CSI + "0x" + CSI + "6n" + CSI + "c" + "\x9b" + "5n" + CSI + "5;20r" + CSI + "22;1H" + "\n\nbelow",
        CSI + "?3h" + std::string(17, '\t') + "far" + ESC + "7" + CSI + "1;1H" + ESC + "#3" + ESC + "8" + "x",
        CSI + "1;31;4;7m" + "attr" + CSI + "0m" + ESC + "#8" + CSI + "?3l" + CSI + "12;40H" + ESC + "#6" +
            "dw",
        CSI + "1;2;3;4;5;6;7;8;9;10;11;12m" + "many" + CSI + "m" + ESC + "c" + "reset",
    };
}

struct Stream {
    std::string name;
    std::string bytes;
    std::vector<std::size_t> checkpoints; // where the screen is compared, the end included
};

// vttest's streams are compared at its prompts, the others every 997 bytes.
std::vector<std::size_t> Checkpoints(const std::string& bytes) {
    std::vector<std::size_t> points;
    const std::string prompt = "Push <RETURN>";
    for (std::size_t at = bytes.find(prompt); at != std::string::npos; at = bytes.find(prompt, at + 1))
        points.push_back(at + prompt.size());
    if (points.empty()) {
        for (std::size_t at = 997; at < bytes.size(); at += 997)
            points.push_back(at);
    }
    points.push_back(bytes.size());
    return points;
}

std::vector<Stream> Streams() {
    const fs::path data(QRT_EMULATION_STREAMS);
    std::vector<Stream> streams;
    for (const char* name :
         {"vttest-menu1-80.bin", "vttest-menu2-80.bin", "vttest-menu4-80.bin", "vttest-menu8-80.bin"}) {
        const std::string bytes = ReadBytes(data / name);
        streams.push_back({name, bytes, Checkpoints(bytes)});
    }
    const std::string dialog = ReadBytes(data / "dialog-infobox.bin");
    streams.push_back({"dialog", dialog, Checkpoints(dialog)});
    Stream made{"made", "", {}};
    for (const std::string& piece : MadePieces()) {
        made.bytes += piece;
        made.checkpoints.push_back(made.bytes.size());
    }
    streams.push_back(made);
    return streams;
}

struct Observation {
    PageSnapshot page;
    std::string replies;
};

// Feeds the stream in blocks of the given size (0: whole between checkpoints), cut at the checkpoints too.
std::vector<Observation> Observe(const std::string& bytes, const std::vector<std::size_t>& points,
                                 std::size_t size) {
    VT100Terminal t;
    std::vector<Observation> seen;
    std::size_t at = 0;
    for (std::size_t point : points) {
        while (at < point) {
            const std::size_t end = size == 0 ? point : std::min(point, at + size);
            t.Feed(bytes.substr(at, end - at));
            at = end;
        }
        seen.push_back({Snapshot(t.Page()), t.Replies()});
    }
    return seen;
}

TEST(BlockBoundaries, EveryBlockSizeFromOneTo64GivesTheScreenOfTheWholeStream) {
    for (const Stream& stream : Streams()) {
        ASSERT_FALSE(stream.bytes.empty()) << stream.name;
        const std::vector<std::size_t>& points = stream.checkpoints;
        const std::vector<Observation> whole = Observe(stream.bytes, points, 0);
        for (std::size_t size = 1; size <= 64; ++size) {
            const std::vector<Observation> cut = Observe(stream.bytes, points, size);
            for (std::size_t i = 0; i < points.size(); ++i) {
                ASSERT_EQ(cut[i].page, whole[i].page)
                    << stream.name << ": blocks of " << size << ", checkpoint at byte " << points[i];
                ASSERT_EQ(cut[i].replies, whole[i].replies)
                    << stream.name << ": blocks of " << size << ", checkpoint at byte " << points[i];
            }
        }
    }
}

} // namespace
