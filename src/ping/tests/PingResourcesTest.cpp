// The program's own pictures and sound as the run dialog reads them: both clips give their frames and
// pace, and a clip cut short anywhere is refused rather than read past its end.
#include <gtest/gtest.h>

#include <vector>

#include "ping/CClipFrames.h"
#include "ping/PingResources.h"
#include "platform/Resources.h"

namespace {

// Gives an empty vector when the resource is missing, and the callers' size checks then fail on
// it.
std::vector<BYTE> ResourceBytes(UINT id, const char* type) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), type);
    if (!found)
        return {};
    const auto* data = static_cast<const BYTE*>(LockResource(found));
    return std::vector<BYTE>(data, data + SizeofResource(nullptr, found));
}

} // namespace

TEST(PingResources, ClipsGiveTheirFramesAndPace) {
    for (UINT id : {IDR_AVI_WAITING, IDR_AVI_SUCCESS}) {
        CClipFrames clip;
        ASSERT_TRUE(clip.Load(id)) << id;
        EXPECT_EQ(clip.FrameCount(), 8);
        // The frame count times the frame length must equal kClipMilliseconds, so both clips last
        // equally long.
        EXPECT_EQ(clip.FrameCount() * clip.FrameMilliseconds(), kClipMilliseconds);
        EXPECT_EQ(clip.Info().bmiHeader.biBitCount, 24);
    }
    // The wave resource is not a clip, so loading its id has to fail.
    EXPECT_FALSE(CClipFrames().Load(IDR_WAVE_SUCCESS));
}

TEST(PingResources, AClipCutShortIsRefused) {
    const std::vector<BYTE> whole = ResourceBytes(IDR_AVI_WAITING, kAviResourceType);
    ASSERT_GT(whole.size(), 1000u);
    CClipFrames clip;
    // The whole resource must read first, so the failures below can only come from cutting it.
    ASSERT_TRUE(clip.Read(whole.data(), whole.size()));
    for (std::size_t size :
         {std::size_t{0}, std::size_t{11}, std::size_t{100}, whole.size() / 2, whole.size() - 1}) {
        std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(clip.Read(cut.data(), cut.size())) << size;
        // A refused read must leave no frames behind from the earlier successful read.
        EXPECT_EQ(clip.FrameCount(), 0);
    }
}

TEST(PingResources, TheChimeIsAWaveFile) {
    const std::vector<BYTE> chime = ResourceBytes(IDR_WAVE_SUCCESS, kWaveResourceType);
    // More than 44 bytes means there is sound data beyond a bare canonical wave header. Bytes 4 to
    // 8 hold the RIFF size and are skipped.
    ASSERT_GT(chime.size(), 44u);
    EXPECT_EQ(std::string(chime.begin(), chime.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(chime.begin() + 8, chime.begin() + 12), "WAVE");
}
