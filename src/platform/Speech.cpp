// Text-to-speech through espeak-ng, opened at the first use (see Speech.h).
#include "platform/Speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/Sound.h"
#include "platform/SystemLibrary.h"

namespace {

#define QRT_ESPEAK_CALLS(X)                                                                                \
    X(espeak_Initialize) X(espeak_SetSynthCallback) X(espeak_ListVoices) X(espeak_GetParameter)          \
    X(espeak_SetParameter) X(espeak_SetVoiceByName) X(espeak_Synth) X(espeak_Info)
#define QRT_DECLARE_CALL(name) decltype(&::name) name = nullptr;
#define QRT_BIND_CALL(name) &&library.Bind(calls.name, #name)

struct EspeakCalls {
    QRT_ESPEAK_CALLS(QRT_DECLARE_CALL)
};

// espeak-ng's calls, or null when the library cannot be loaded (no speech then).
const EspeakCalls* Espeak() {
    static const EspeakCalls* const espeak = []() -> const EspeakCalls* {
        static const qrt::SystemLibrary library("libespeak-ng.so.1");
        static EspeakCalls calls;
        return (true QRT_ESPEAK_CALLS(QRT_BIND_CALL)) ? &calls : nullptr;
    }();
    return espeak;
}

std::mutex g_espeakGuard; // guards every espeak-ng call and g_samples, g_cut
int g_sampleRate = 0;     // 0 before the first start, -1 when espeak-ng cannot start
std::vector<std::int16_t> g_samples;
const std::atomic<bool>* g_cut = nullptr;

int CollectSamples(short* wave, int count, espeak_EVENT*) {
    if (wave && count > 0)
        g_samples.insert(g_samples.end(), wave, wave + count);
    return (g_cut && g_cut->load()) ? 1 : 0;
}

// Starts espeak-ng once; call with g_espeakGuard held. Speech is made synchronously on the caller's
// thread and played by the caller, so espeak-ng never opens the sound device itself.
bool StartEngine() {
    if (g_sampleRate == 0) {
        g_sampleRate = !Espeak() ? -1 : Espeak()->espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (g_sampleRate > 0)
            Espeak()->espeak_SetSynthCallback(CollectSamples);
        else
            g_sampleRate = -1;
    }
    return g_sampleRate > 0;
}

void ModeIdOf(const CString& identifier, BYTE modeId[16]) {
    // Two FNV-1a hashes with different bases; the value only has to be stable and distinct.
    std::uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (std::uint64_t& hash : halves) {
        for (unsigned char c : identifier) {
            hash ^= c;
            hash *= 0x100000001b3ull;
        }
    }
    std::memcpy(modeId, halves, 16);
}

} // namespace

std::vector<SpeechVoice> ListSpeechVoices() {
    std::lock_guard lock(g_espeakGuard);
    std::vector<SpeechVoice> voices;
    if (!StartEngine())
        return voices;
    const espeak_VOICE** list = Espeak()->espeak_ListVoices(nullptr);
    for (; list && *list; ++list) {
        SpeechVoice voice{};
        voice.name = (*list)->name ? (*list)->name : "";
        voice.identifier = (*list)->identifier ? (*list)->identifier : "";
        ModeIdOf(voice.identifier, voice.modeId);
        voice.anyWord = TRUE;
        voices.push_back(std::move(voice));
    }
    return voices;
}

CTextToSpeech::CTextToSpeech() {
    std::lock_guard lock(g_espeakGuard);
    if (StartEngine()) {
        m_settings.pitch = Espeak()->espeak_GetParameter(espeakPITCH, 0);
        m_settings.rate = Espeak()->espeak_GetParameter(espeakRATE, 0);
        m_settings.volume = Espeak()->espeak_GetParameter(espeakVOLUME, 0);
    }
}

CTextToSpeech::~CTextToSpeech() {
    {
        std::lock_guard lock(m_guard);
        m_quit = true;
        m_queue.clear();
        m_cut = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

BOOL CTextToSpeech::SelectVoice(const BYTE modeId[16]) {
    for (const SpeechVoice& voice : ListSpeechVoices()) {
        if (std::memcmp(voice.modeId, modeId, 16) == 0) {
            std::lock_guard lock(m_guard);
            m_settings.voice = voice.identifier;
            return TRUE;
        }
    }
    return FALSE;
}

void CTextToSpeech::Speak(const CString& text) {
    if (waveOutGetNumDevs() == 0)
        return;
    std::unique_lock lock(m_guard);
    if (qrt::IsWaveOutCaptured()) {
        const Settings settings = m_settings;
        m_cut = false;
        lock.unlock();
        SayNow(text, settings);
        return;
    }
    m_queue.push_back(text);
    if (!m_worker.joinable())
        m_worker = std::thread([this] { Run(); });
    lock.unlock();
    m_changed.notify_all();
}

void CTextToSpeech::Stop() {
    std::lock_guard lock(m_guard);
    m_queue.clear();
    if (m_busy)
        m_cut = true;
}

void CTextToSpeech::WaitUntilDone() {
    std::unique_lock lock(m_guard);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void CTextToSpeech::Run() {
    std::unique_lock lock(m_guard);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || !m_queue.empty(); });
        if (m_quit)
            return;
        const CString text = std::move(m_queue.front());
        m_queue.pop_front();
        const Settings settings = m_settings;
        m_busy = true;
        m_cut = false;
        lock.unlock();
        SayNow(text, settings);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

BOOL CTextToSpeech::SayNow(const CString& text, const Settings& settings) {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
    {
        std::lock_guard lock(g_espeakGuard);
        if (!StartEngine())
            return FALSE;
        if (!settings.voice.empty())
            Espeak()->espeak_SetVoiceByName(settings.voice.c_str());
        Espeak()->espeak_SetParameter(espeakPITCH, settings.pitch, 0);
        Espeak()->espeak_SetParameter(espeakRATE, settings.rate, 0);
        Espeak()->espeak_SetParameter(espeakVOLUME, settings.volume, 0);
        g_samples.clear();
        g_cut = &m_cut;
        Espeak()->espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
        g_cut = nullptr;
        samples.swap(g_samples);
        sampleRate = g_sampleRate;
    }
    if (samples.empty() || m_cut)
        return FALSE;
    return qrt::PlayPcm(samples.data(), samples.size(), sampleRate, 1, &m_cut);
}

DWORD CTextToSpeech::GetPitch() const {
    std::lock_guard lock(m_guard);
    return static_cast<DWORD>(m_settings.pitch);
}

void CTextToSpeech::SetPitch(DWORD pitch) {
    std::lock_guard lock(m_guard);
    m_settings.pitch = static_cast<int>(std::min<DWORD>(pitch, PITCH_MAXIMUM));
}

DWORD CTextToSpeech::GetSpeed() const {
    std::lock_guard lock(m_guard);
    return static_cast<DWORD>(m_settings.rate);
}

void CTextToSpeech::SetSpeed(DWORD wordsPerMinute) {
    std::lock_guard lock(m_guard);
    m_settings.rate = static_cast<int>(std::clamp<DWORD>(wordsPerMinute, SPEED_MINIMUM, SPEED_MAXIMUM));
}

void CTextToSpeech::SetVolume(DWORD volume) {
    // espeak-ng has one volume, 100 for full scale; the louder channel sets it.
    const DWORD loudest = std::max<DWORD>(volume & 0xFFFF, volume >> 16);
    std::lock_guard lock(m_guard);
    m_settings.volume = static_cast<int>(loudest * 100 / 0xFFFF);
}

void CTextToSpeech::InjectControl(const CString& text) {
    if (text.find("\\rst\\") == CString::npos)
        return;
    std::lock_guard espeakLock(g_espeakGuard);
    if (!StartEngine())
        return;
    std::lock_guard lock(m_guard);
    m_settings.pitch = Espeak()->espeak_GetParameter(espeakPITCH, 0);
    m_settings.rate = Espeak()->espeak_GetParameter(espeakRATE, 0);
    m_settings.volume = Espeak()->espeak_GetParameter(espeakVOLUME, 0);
}

CString CTextToSpeech::EngineDescription() {
    std::lock_guard lock(g_espeakGuard);
    const char* version = Espeak() ? Espeak()->espeak_Info(nullptr) : nullptr;
    return CString("eSpeak NG text-to-speech ") + (version ? version : "");
}
