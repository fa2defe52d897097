// The ping program's resources: the main dialog and the run dialog, their strings, and the pictures and
// sound the program draws itself (icon, the waiting and success clips, the success chime).
#include "ping/PingResources.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "utils/FileVersion.h"

namespace {

// The service box is sorted, so AddString returns each item's sorted index, which CZNpingDlg
// passes to SetItemData; the remote system box is unsorted, so the recent systems keep their
// listed order.
const DialogItem kMainItems[] = {
    {DialogControl::Static, IDC_REMOTE_SYSTEM_LABEL, "Remote &System:"},
    {DialogControl::ComboBox, IDC_REMOTE_SYSTEM, nullptr, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::Static, IDC_SERVICE_LABEL, "Ping S&ervice:"},
    {DialogControl::ComboBox, IDC_SERVICE, nullptr, CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_VSCROLL},
    {DialogControl::PushButton, IDC_PING, "&Ping...", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDOK, "E&xit"},
    {DialogControl::PushButton, IDC_HELP_BUTTON, "&Help"},
};
// CZNpingDlg::OnInitDialog replaces this caption with the product name or IDS_TITLE, and replaces
// the labels with the string table's texts.
const DialogTemplate kMainDialog = MakeDialogTemplate("Quorbis 2007 Tervix", 0, 0, 0, kMainItems);

// Placed: each value stands beside its label, the clip at their left.
const DialogItem kPerformItems[] = {
    {DialogControl::Animation, IDC_PERFORM_ANIMATION, nullptr, 0, 7, 7, 46, 42},
    {DialogControl::Static, IDC_ADDRESS_LABEL, "IP Address:", 0, 60, 8, 62, 9},
    {DialogControl::Static, IDC_ADDRESS, "Not known.", SS_LEFTNOWORDWRAP, 124, 8, 112, 9},
    {DialogControl::Static, IDC_PORT_LABEL, "Port Number:", 0, 60, 20, 62, 9},
    {DialogControl::Static, IDC_PORT, "N/A", SS_LEFTNOWORDWRAP, 124, 20, 112, 9},
    {DialogControl::Static, IDC_RESPONSE_TIME_LABEL, "Response Time:", 0, 60, 32, 62, 9},
    {DialogControl::Static, IDC_RESPONSE_TIME, " ", SS_LEFTNOWORDWRAP, 124, 32, 112, 9},
    {DialogControl::Static, IDC_SUCCESSES_LABEL, "Successes:", 0, 60, 44, 62, 9},
    {DialogControl::Static, IDC_SUCCESSES, "0 out of 0,  0 %", SS_LEFTNOWORDWRAP, 124, 44, 112, 9},
    {DialogControl::Static, IDC_STATUS, "Failed to resolve remote system address.", SS_LEFTNOWORDWRAP, 7, 62,
     229, 9},
    {DialogControl::PushButton, IDC_CLOSE, "&Close", BS_DEFPUSHBUTTON, 96, 82, 50, 14},
};
// Of the items, the value fields and status line all end at x 236 (124 + 112, 7 + 229) and the
// Close button at y 96 (82 + 14).
const DialogTemplate kPerformDialog = MakeDialogTemplate("Pinging %s", 0, 243, 103, kPerformItems);

// Sorted by id.
const ResourceString kStrings[] = {
    {IDS_ABOUTBOX, "&About Quorbis 2007 Tervix..."},
    {IDS_SUCCESS, "Operation Successful."},
    {IDS_SOCKETS_FAILED, "Windows Sockets initialization failed."},
    {IDS_ICMP_SERVICE, "ICMP - Hardware Ping"},
    {IDS_PINGING, "Pinging, awaiting reply..."},
    {IDS_PINGING_PORT, "Pinging port,  awaiting reply..."},
    {IDS_REMOTE_SYSTEM, "Remote &System:"},
    {IDS_PING_SERVICE, "Ping S&ervice:"},
    {IDS_PING_BUTTON, "&Ping..."},
    {IDS_EXIT, "E&xit"},
    {IDS_HELP, "&Help"},
    {IDS_TITLE, "Quorbis 2007 Tervix"},
    {IDS_PINGING_TITLE, "Pinging %s"},
    {IDS_CLOSE, "&Close"},
    {IDS_NO_PORT, "Cannot find port number for required service."},
    {IDS_NO_ICMP_MODULE, "Cannot find required module ICMP.DLL"},
    {IDS_ADDRESS, "IP Address:"},
    {IDS_NOT_KNOWN, "Not known."},
    {IDS_PORT_NUMBER, "Port Number:"},
    {IDS_NOT_APPLICABLE, "N/A"},
    {IDS_BLANK, " "},
    {IDS_RESOLVING, "Resolving address..."},
    {IDS_SUCCESSES, "Successes:"},
    {IDS_SUCCESSES_FORMAT, "%d out of %d,  %d %%"},
    {IDS_RESPONSE_TIME, "Response Time:"},
    {IDS_MILLISECONDS, "%d ms."},
    {IDS_FAILED, "Operation Failed."},
    {IDS_RESOLVE_FAILED, "Failed to resolve remote system address."},
    {IDS_REQUEST_FAILED, "Ping request failed."},
    {IDS_ABOUT_TITLE, "Quorbis 2007 Tervix"},
    {IDS_PRODUCT_SUFFIX, "Tervix"},
    {IDS_ABOUT, "About"},
    {IDS_ICMP_NOT_PERMITTED,
     "This user may not send ICMP echo requests.\n\nAn administrator can allow them for the user's group "
     "with the setting net.ipv4.ping_group_range (for example: sysctl -w "
     "net.ipv4.ping_group_range=\"0 2147483647\"), or give the program the capability CAP_NET_RAW."},
    // Why a TCP probe failed, shown after "Operation Failed.".
    {IDS_FAILED_REFUSED, "Port %d refused the connection."},
    {IDS_FAILED_NO_ANSWER, "No answer within %d seconds."},
    {IDS_FAILED_UNREACHABLE, "The remote system cannot be reached."},
    {IDS_FAILED_ERROR, "Network error %d."},
};

// Little-endian RIFF writing for the generated pictures and sound.
class Bytes {
public:
    // Copies exactly four characters and no terminator, since a RIFF chunk id is four bytes.
    void Tag(const char* fourcc) { m_data.insert(m_data.end(), fourcc, fourcc + 4); }
    // Least significant byte first: U16(0x1234) appends 0x34, then 0x12.
    void U16(unsigned value) {
        for (int i = 0; i < 2; ++i)
            m_data.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    // Keeps only the low eight bits of value.
    void Byte(unsigned value) { m_data.push_back(static_cast<unsigned char>(value)); }
    // Starts a chunk whose size is filled in by End.
    std::size_t Begin(const char* fourcc) {
        Tag(fourcc);
        U32(0);
        // The returned offset is just past the size placeholder, where the chunk's data starts;
        // End writes the size into the four bytes before it.
        return m_data.size();
    }
    void End(std::size_t start) {
        // Counts the data only, not the id and size field: a chunk begun at offset 20 and ended at
        // 30 records 10.
        const auto size = static_cast<std::uint32_t>(m_data.size() - start);
        for (int i = 0; i < 4; ++i)
            m_data[start - 4 + i] = static_cast<unsigned char>(size >> (8 * i));
        // RIFF chunks start on even offsets, so an odd size gets one zero pad byte that the
        // recorded size leaves out.
        if (size & 1)
            m_data.push_back(0);
    }
    std::size_t Size() const { return m_data.size(); }
    // Moves the buffer out; no function here writes to the same writer afterwards.
    std::vector<unsigned char> Take() { return std::move(m_data); }

private:
    std::vector<unsigned char> m_data;
};

constexpr int kSide = 32; // pixels of the icon and of a clip's frame

// Rings around the centre: `phase` moves them outwards; colour by kind (0 waiting, 1 success).
void Pixel(int x, int y, int phase, int kind, unsigned char bgr[3], bool& inside) {
    // Measures from each pixel's centre: the square's centre is 16, so pixel (15, 15) lies about
    // 0.71 from it.
    const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
    const double distance = std::sqrt(dx * dx + dy * dy);
    // The disc has radius 15.5; corner pixel (0, 0) is about 21.9 away and falls outside.
    inside = distance < kSide / 2.0 - 0.5;
    // Rings repeat every 8 units of distance and are 2.5 wide; each phase step moves them 2
    // outwards, and the +16 keeps the argument positive for phases 0 to 7. At distance 5: phase 0
    // gives 5 (no ring), phase 2 gives 1 (ring).
    const bool ring = std::fmod(distance + 16 - phase * 2, 8.0) < 2.5;
    const bool dot = distance < 3;
    // Bytes in blue, green, red order, the order the icon and clip bitmaps store.
    unsigned char light[3] = {0xF0, 0xE8, 0xE0};
    unsigned char dark[3] = {0xB0, 0x60, 0x10}; // blue while waiting
    if (kind == 1) {
        dark[0] = 0x30, dark[1] = 0xA0, dark[2] = 0x20; // green after a success
    }
    // Outside the disc everything is light, so rings and dot never reach the corners.
    const unsigned char* colour = (ring || dot) && inside ? dark : light;
    for (int i = 0; i < 3; ++i)
        bgr[i] = colour[i];
}

// An icon file: one 32-bit image with its mask.
std::vector<unsigned char> MakeIcon() {
    Bytes out;
    // Icon directory: reserved 0, type 1 for an icon, one image.
    out.U16(0), out.U16(1), out.U16(1);
    out.Byte(kSide), out.Byte(kSide), out.Byte(0), out.Byte(0);
    // One plane, 32 bits per pixel.
    out.U16(1), out.U16(32);
    const std::uint32_t maskRow = 4; // 32 bits, already a multiple of 4 bytes
    // Image size: 40-byte header, 32 × 32 × 4 = 4096 colour bytes and 32 × 4 = 128 mask bytes,
    // 4264 in all.
    out.U32(40 + kSide * kSide * 4 + kSide * maskRow);
    // The image starts after the 6-byte directory header and its single 16-byte entry.
    out.U32(6 + 16);
    // Height is doubled to 64 because an icon bitmap counts its colour rows and mask rows
    // together.
    out.U32(40), out.U32(kSide), out.U32(kSide * 2), out.U16(1), out.U16(32);
    out.U32(0), out.U32(0), out.U32(0), out.U32(0), out.U32(0), out.U32(0);
    // Rows go bottom-up, as a positive bitmap height requires; alpha is opaque inside the disc and
    // clear outside.
    for (int y = kSide - 1; y >= 0; --y)
        for (int x = 0; x < kSide; ++x) {
            unsigned char bgr[3];
            bool inside = false;
            Pixel(x, y, 0, 0, bgr, inside);
            out.Byte(bgr[0]), out.Byte(bgr[1]), out.Byte(bgr[2]), out.Byte(inside ? 0xFF : 0);
        }
    // The AND mask: a 1 bit marks a pixel outside the disc, and each byte's first pixel is its
    // highest bit.
    for (int y = kSide - 1; y >= 0; --y)
        for (std::uint32_t b = 0; b < maskRow; ++b) {
            unsigned bits = 0;
            for (int i = 0; i < 8; ++i) {
                unsigned char bgr[3];
                bool inside = false;
                Pixel(static_cast<int>(b * 8) + i, y, 0, 0, bgr, inside);
                bits |= (inside ? 0u : 1u) << (7 - i);
            }
            out.Byte(bits);
        }
    return out.Take();
}

// An uncompressed AVI clip of rings that move outwards, lasting kClipMilliseconds.
std::vector<unsigned char> MakeClip(int kind) {
    // Eight frames over 1000 ms give 125000 microseconds each; phases 0 to 7 move the rings 16,
    // two whole periods of 8, so the clip loops without a jump.
    constexpr int kFrames = 8;
    // 32 × 32 × 3 = 3072 bytes; a row of 96 bytes is already a multiple of 4, so rows need no
    // padding.
    constexpr std::uint32_t kFrameBytes = kSide * kSide * 3;
    constexpr std::uint32_t kMicroseconds = kClipMilliseconds * 1000 / kFrames;
    Bytes out;
    out.Tag("RIFF");
    // Left zero and patched once the whole file is written; riff marks where the counted bytes
    // begin.
    out.U32(0);
    const std::size_t riff = out.Size();
    out.Tag("AVI ");
    const std::size_t hdrl = out.Begin("LIST");
    out.Tag("hdrl");
    const std::size_t avih = out.Begin("avih");
    // Microseconds per frame, bytes per second (3072 × 1000000 / 125000 = 24576), padding
    // granularity 0, and flag 0x10 for an idx1 index.
    out.U32(kMicroseconds), out.U32(kFrameBytes * 1000000 / kMicroseconds), out.U32(0), out.U32(0x10);
    // Eight frames, no initial frames, one stream, a 3072-byte buffer, 32 by 32; four reserved
    // zeros follow.
    out.U32(kFrames), out.U32(0), out.U32(1), out.U32(kFrameBytes), out.U32(kSide), out.U32(kSide);
    for (int i = 0; i < 4; ++i)
        out.U32(0);
    out.End(avih);
    const std::size_t strl = out.Begin("LIST");
    out.Tag("strl");
    const std::size_t strh = out.Begin("strh");
    // A video stream with the uncompressed DIB handler.
    out.Tag("vids"), out.Tag("DIB "), out.U32(0), out.U16(0), out.U16(0), out.U32(0);
    // Rate 1000000 over scale 125000 gives 8 frames per second; length 8 frames.
    out.U32(kMicroseconds), out.U32(1000000), out.U32(0), out.U32(kFrames), out.U32(kFrameBytes);
    // Quality 0xFFFFFFFF asks for the default; the frame rectangle is 0, 0, 32, 32.
    out.U32(0xFFFFFFFF), out.U32(0), out.U16(0), out.U16(0), out.U16(kSide), out.U16(kSide);
    out.End(strh);
    const std::size_t strf = out.Begin("strf");
    // A 40-byte bitmap header, 32 by 32, 24 bits; the positive height makes the rows bottom-up, as
    // the frame loop writes them.
    out.U32(40), out.U32(kSide), out.U32(kSide), out.U16(1), out.U16(24);
    // Compression 0 is uncompressed RGB; image size 3072.
    out.U32(0), out.U32(kFrameBytes), out.U32(0), out.U32(0), out.U32(0), out.U32(0);
    out.End(strf);
    out.End(strl);
    out.End(hdrl);
    const std::size_t movi = out.Begin("LIST");
    out.Tag("movi");
    std::vector<std::uint32_t> offsets;
    for (int frame = 0; frame < kFrames; ++frame) {
        // Index offsets count from the 'movi' tag, where movi points, so the first frame's offset
        // is 4.
        offsets.push_back(static_cast<std::uint32_t>(out.Size() - movi));
        // Chunk 00db is stream 0's uncompressed frame; 3072 is even, so End adds no pad.
        const std::size_t chunk = out.Begin("00db");
        for (int y = kSide - 1; y >= 0; --y)
            for (int x = 0; x < kSide; ++x) {
                unsigned char bgr[3];
                bool inside = false;
                Pixel(x, y, frame, kind, bgr, inside);
                out.Byte(bgr[0]), out.Byte(bgr[1]), out.Byte(bgr[2]);
            }
        out.End(chunk);
    }
    out.End(movi);
    const std::size_t idx1 = out.Begin("idx1");
    for (std::uint32_t offset : offsets) {
        // Flag 0x10 marks every frame as a key frame.
        out.Tag("00db"), out.U32(0x10), out.U32(offset), out.U32(kFrameBytes);
    }
    out.End(idx1);
    std::vector<unsigned char> data = out.Take();
    // Counts from just after the size field, the AVI form type included.
    const auto size = static_cast<std::uint32_t>(data.size() - riff);
    for (int i = 0; i < 4; ++i)
        data[riff - 4 + i] = static_cast<unsigned char>(size >> (8 * i));
    return data;
}

// A short chime: two rising notes, 16-bit mono PCM.
std::vector<unsigned char> MakeChime() {
    // Each note lasts kRate / 8 = 1378 samples, 125 ms at 11025 samples per second.
    constexpr unsigned kRate = 11025;
    constexpr double kPi = 3.14159265358979323846;
    Bytes out;
    out.Tag("RIFF");
    out.U32(0);
    out.Tag("WAVE");
    const std::size_t fmt = out.Begin("fmt ");
    // PCM format 1, mono, 22050 bytes per second, 2-byte blocks, 16 bits per sample.
    out.U16(1), out.U16(1), out.U32(kRate), out.U32(kRate * 2), out.U16(2), out.U16(16);
    out.End(fmt);
    const std::size_t data = out.Begin("data");
    const double notes[] = {880.0, 1318.5};
    for (double frequency : notes) {
        const unsigned samples = kRate / 8;
        for (unsigned i = 0; i < samples; ++i) {
            // The half-sine envelope starts each note at zero amplitude and brings it back close
            // to zero at its end.
            const double envelope = std::sin(kPi * i / samples);
            // Peaks at 9000, well inside the 16-bit range of ±32767.
            const auto value = static_cast<int>(9000 * envelope * std::sin(2 * kPi * frequency * i / kRate));
            // A negative sample keeps its two's-complement low 16 bits: -1 is written 0xFFFF.
            out.U16(static_cast<unsigned>(value) & 0xFFFF);
        }
    }
    // Two notes of 1378 two-byte samples make 5512 data bytes, even, so no pad.
    out.End(data);
    std::vector<unsigned char> bytes = out.Take();
    // Counts all but the first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 5520 for the data
    // chunk, 5548 in all.
    const auto size = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    return bytes;
}

// Built at start-up in declaration order, before kEntries, which points into their data; they live
// as long as the program.
const std::vector<unsigned char> kIcon = MakeIcon();
const std::vector<unsigned char> kWaitingClip = MakeClip(0);
const std::vector<unsigned char> kSuccessClip = MakeClip(1);
const std::vector<unsigned char> kChime = MakeChime();

const ResourceEntry kEntries[] = {
    // The program's version, which its About box shows.
    {MAKEINTRESOURCE(16), MAKEINTRESOURCE(1), kSuiteVersionInfo, sizeof kSuiteVersionInfo},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_ZNPING_DIALOG), &kMainDialog, sizeof kMainDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PERFORM), &kPerformDialog, sizeof kPerformDialog},
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDR_MAINFRAME), kIcon.data(), kIcon.size()},
    {kAviResourceType, MAKEINTRESOURCE(IDR_AVI_WAITING), kWaitingClip.data(), kWaitingClip.size()},
    {kAviResourceType, MAKEINTRESOURCE(IDR_AVI_SUCCESS), kSuccessClip.data(), kSuccessClip.size()},
    {kWaveResourceType, MAKEINTRESOURCE(IDR_WAVE_SUCCESS), kChime.data(), kChime.size()},
};
// std::size gives the counts, so adding a string or entry needs no other change here.
const ModuleResources kResources = {kStrings, std::size(kStrings), kEntries, std::size(kEntries)};

} // namespace

QRT_MODULE_RESOURCES(kResources)
