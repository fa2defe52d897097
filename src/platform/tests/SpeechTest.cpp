// Text-to-speech through espeak-ng, heard through the wave-out capture file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/Sound.h"
#include "platform/Speech.h"
#include "support/TestSupport.h"

namespace {

struct WaveInfo {
    int channels = 0;
    int rate = 0;
    std::size_t dataBytes = 0;
    int peak = 0;
};

// Walks the chunks of a PCM wave file.
WaveInfo ReadWave(const std::string& bytes) {
    WaveInfo info;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return info;
    auto le = [&](std::size_t at, int size) {
        std::uint32_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = le(at + 4, 4);
        if (id == "fmt " && at + 24 <= bytes.size()) {
            info.channels = static_cast<int>(le(at + 10, 2));
            info.rate = static_cast<int>(le(at + 12, 4));
        } else if (id == "data") {
            info.dataBytes = std::min(size, bytes.size() - at - 8);
            for (std::size_t i = 0; i + 1 < info.dataBytes; i += 2) {
                const auto sample = static_cast<std::int16_t>(le(at + 8 + i, 2));
                info.peak = std::max(info.peak, std::abs(static_cast<int>(sample)));
            }
        }
        at += 8 + size + (size & 1);
    }
    return info;
}

class SpeechCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // A file of its own: one left by an earlier test of the same process must not count as heard.
        capture = qrt::test::TestHome() + "/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        SetWaveOutCapture(capture.c_str());
    }
    void TearDown() override { SetWaveOutCapture(nullptr); }
    std::string capture;
};

} // namespace

TEST_F(SpeechCapture, SpeaksIntoTheCaptureFile) {
    const std::vector<SpeechVoice> voices = ListSpeechVoices();
    ASSERT_FALSE(voices.empty());
    CTextToSpeech speech;
    ASSERT_TRUE(speech.SelectVoice(voices.front().modeId));
    speech.Speak("Hello from the rules agent.");
    ASSERT_EQ(GetWaveOutCaptureCount(), 1);
    const WaveInfo spoken = ReadWave(qrt::test::ReadFile(capture));
    EXPECT_EQ(spoken.channels, 1);
    EXPECT_GT(spoken.rate, 8000);
    // Well over half a second of sound that is not silence.
    EXPECT_GT(spoken.dataBytes, static_cast<std::size_t>(spoken.rate));
    EXPECT_GT(spoken.peak, 1000);

    // A faster speaker says the same text in less time.
    speech.SetSpeed(CTextToSpeech::SPEED_MAXIMUM);
    speech.Speak("Hello from the rules agent.");
    EXPECT_LT(ReadWave(qrt::test::ReadFile(capture)).dataBytes, spoken.dataBytes);
}

TEST(Speech, VoicesHaveDistinctStableModeIdentifiers) {
    const std::vector<SpeechVoice> voices = ListSpeechVoices();
    ASSERT_GT(voices.size(), 1u);
    for (std::size_t i = 1; i < voices.size(); ++i)
        EXPECT_NE(std::memcmp(voices[0].modeId, voices[i].modeId, 16), 0) << voices[i].identifier;
    const std::vector<SpeechVoice> again = ListSpeechVoices();
    EXPECT_EQ(std::memcmp(voices.back().modeId, again.back().modeId, 16), 0);

    CTextToSpeech speech;
    const BYTE unknown[16] = {1, 2, 3};
    EXPECT_FALSE(speech.SelectVoice(unknown));
}

TEST(Speech, PitchAndSpeedStayInTheirRangesAndReset) {
    CTextToSpeech speech;
    const DWORD pitch = speech.GetPitch();
    const DWORD speed = speech.GetSpeed();
    speech.SetPitch(0xFFFF);
    speech.SetSpeed(0xFFFFFFFF);
    EXPECT_EQ(speech.GetPitch(), static_cast<DWORD>(CTextToSpeech::PITCH_MAXIMUM));
    EXPECT_EQ(speech.GetSpeed(), static_cast<DWORD>(CTextToSpeech::SPEED_MAXIMUM));
    speech.SetSpeed(0);
    EXPECT_EQ(speech.GetSpeed(), static_cast<DWORD>(CTextToSpeech::SPEED_MINIMUM));
    speech.InjectControl("\\rst\\");
    EXPECT_EQ(speech.GetPitch(), pitch);
    EXPECT_EQ(speech.GetSpeed(), speed);
    EXPECT_NE(CTextToSpeech::EngineDescription().find("eSpeak"), CString::npos);
}

TEST_F(SpeechCapture, WithoutASoundDeviceNothingIsSaidAndNothingWaits) {
    CTextToSpeech speech;
    SetWaveOutDevicesHidden(true);
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    speech.Speak("nobody hears this");
    speech.WaitUntilDone();
    SetWaveOutDevicesHidden(false);
    EXPECT_EQ(GetWaveOutCaptureCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(capture));

    // The same speaker is heard once a device is there.
    speech.Speak("somebody hears this");
    EXPECT_EQ(GetWaveOutCaptureCount(), 1);
    EXPECT_GT(ReadWave(qrt::test::ReadFile(capture)).peak, 1000);
}
