// Sound output through ALSA and libsndfile (see Sound.h), both opened at the first sound.
#include "platform/Sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SystemLibrary.h"

namespace {

// The call lists are X-macros: each list is expanded once with QRT_DECLARE_CALL for the fields and
// once with QRT_BIND_CALL for the binding chain, so the two can never disagree.
#define QRT_ALSA_CALLS(X)                                                                                  \
    X(snd_card_next) X(snd_lib_error_set_handler) X(snd_pcm_open) X(snd_pcm_set_params) X(snd_pcm_writei) \
    X(snd_pcm_recover) X(snd_pcm_drop) X(snd_pcm_drain) X(snd_pcm_close)
#define QRT_SNDFILE_CALLS(X) X(sf_open) X(sf_close) X(sf_readf_short) X(sf_writef_short)
// Each field takes the exact pointer type of the header's function, so calls through it are
// type-checked like direct calls.
#define QRT_DECLARE_CALL(name) decltype(&::name) name = nullptr;
// Expands to "&& library.Bind(...)" after a leading true, so binding stops at the first missing
// symbol and the whole test turns false.
#define QRT_BIND_CALL(name) &&library.Bind(calls.name, #name)

struct AlsaCalls {
    QRT_ALSA_CALLS(QRT_DECLARE_CALL)
};
struct SndfileCalls {
    QRT_SNDFILE_CALLS(QRT_DECLARE_CALL)
};

// ALSA prints every failed open to standard error; here a missing card is an ordinary answer.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA's calls, or null when the library cannot be loaded (no sound devices then).
const AlsaCalls* Alsa() {
    // The lambda runs once, thread-safely, and its answer is cached, a null one included, so a
    // missing library is not loaded again on each call.
    static const AlsaCalls* const alsa = []() -> const AlsaCalls* {
        // Static so the library stays loaded for the process's life; the bound pointers point into
        // it.
        static const qrt::SystemLibrary library("libasound.so.2");
        static AlsaCalls calls;
        if (!(true QRT_ALSA_CALLS(QRT_BIND_CALL)))
            return nullptr;
        // Set before any card probe or open, so that asking about devices on a machine without a
        // card prints nothing.
        calls.snd_lib_error_set_handler(IgnoreAlsaError);
        return &calls;
    }();
    return alsa;
}

// libsndfile's calls, or null when the library cannot be loaded (no wave files read or written then).
const SndfileCalls* Sndfile() {
    static const SndfileCalls* const sndfile = []() -> const SndfileCalls* {
        static const qrt::SystemLibrary library("libsndfile.so.1");
        static SndfileCalls calls;
        return (true QRT_SNDFILE_CALLS(QRT_BIND_CALL)) ? &calls : nullptr;
    }();
    return sndfile;
}

std::mutex g_captureGuard; // guards g_capturePath and g_captureCount
CString g_capturePath;
int g_captureCount = 0;
// Atomic and read without the guard; it hides the capture file as well as the cards.
std::atomic<bool> g_devicesHidden{false};

// SFM_WRITE replaces the file each time, so it holds only the latest sound while the count grows.
// The lock spans the write so SetWaveOutCapture cannot change the path midway. A short write is a
// failure and is not counted.
bool WriteCapture(const std::int16_t* samples, std::size_t frameCount, int sampleRate, int channels) {
    std::lock_guard lock(g_captureGuard);
    const SndfileCalls* sndfile = Sndfile();
    if (!sndfile)
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sndfile->sf_open(g_capturePath.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sndfile->sf_writef_short(file, samples, static_cast<sf_count_t>(frameCount));
    sndfile->sf_close(file);
    if (written != static_cast<sf_count_t>(frameCount))
        return false;
    ++g_captureCount;
    return true;
}

bool CaptureActive() {
    std::lock_guard lock(g_captureGuard);
    return !g_devicesHidden && !g_capturePath.empty();
}

struct DecodedSound {
    std::vector<std::int16_t> samples;
    int sampleRate = 0;
    int channels = 0;
};

bool DecodeFile(LPCSTR path, DecodedSound& sound) {
    const SndfileCalls* sndfile = Sndfile();
    if (!sndfile)
        return false;
    SF_INFO info{};
    SNDFILE* file = sndfile->sf_open(path, SFM_READ, &info);
    if (!file)
        return false;
    // Wave files of rule actions are short cues; refuse anything absurd rather than allocate it.
    constexpr sf_count_t kMaximumFrames = 48000LL * 60 * 10;
    // Ten minutes at 48 kHz is 28,800,000 frames. Only mono and stereo pass, and channels is never
    // 0, since callers divide the sample count by it.
    bool ok = info.channels >= 1 && info.channels <= 2 && info.samplerate > 0 && info.frames >= 0 &&
              info.frames <= kMaximumFrames;
    if (ok) {
        sound.sampleRate = info.samplerate;
        sound.channels = info.channels;
        sound.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
        const sf_count_t read = sndfile->sf_readf_short(file, sound.samples.data(), info.frames);
        // Trims to the frames really read, when the file holds fewer than its header claims.
        sound.samples.resize(static_cast<std::size_t>(read) * static_cast<std::size_t>(info.channels));
    }
    sndfile->sf_close(file);
    return ok;
}

// The background sound of the process: one at a time, as the platform plays them.
class BackgroundSound {
public:
    // Joins the thread before destruction, since destroying a joinable std::thread terminates the
    // process.
    ~BackgroundSound() { Stop(); }
    // Stop joins any earlier thread first, so at most one plays; the sound is moved into the
    // lambda so its samples outlive this call.
    void Start(DecodedSound sound) {
        Stop();
        std::lock_guard lock(m_guard);
        m_stop = false;
        m_playing = true;
        m_thread = std::thread([this, sound = std::move(sound)] {
            qrt::PlayPcm(sound.samples.data(),
                         sound.samples.size() / static_cast<std::size_t>(sound.channels), sound.sampleRate,
                         sound.channels, &m_stop);
            // Cleared whether PlayPcm finished or was stopped; Beep reads it to skip new tones.
            m_playing = false;
        });
    }
    bool Playing() const { return m_playing; }
    // m_stop is set before the join so PlayPcm leaves its loop within one piece and drops what is
    // queued.
    void Stop() {
        std::lock_guard lock(m_guard);
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_guard; // guards m_thread
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_playing{false};
};

BackgroundSound& Background() {
    static BackgroundSound background;
    return background;
}

} // namespace

namespace qrt {

bool IsWaveOutCaptured() {
    return CaptureActive();
}

BOOL PlayPcm(const std::int16_t* samples, std::size_t frameCount, int sampleRate, int channels,
             const std::atomic<bool>* stop) {
    // A capture file takes precedence: the samples are written whole and stop is ignored.
    if (CaptureActive())
        return WriteCapture(samples, frameCount, sampleRate, channels) ? TRUE : FALSE;
    if (waveOutGetNumDevs() == 0)
        return FALSE;
    const AlsaCalls* alsa = Alsa(); // present: there are devices
    snd_pcm_t* pcm = nullptr;
    if (alsa->snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return FALSE;
    // Interleaved signed 16-bit matches the sample layout; 1 allows ALSA to resample, and 100000
    // is the latency in microseconds (0.1 s).
    if (alsa->snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(channels), static_cast<unsigned>(sampleRate), 1,
                           100000) < 0) {
        alsa->snd_pcm_close(pcm);
        return FALSE;
    }
    // Short pieces, so that a stop request is seen within a fraction of a second.
    const std::size_t piece = static_cast<std::size_t>(sampleRate) / 20 + 1;
    std::size_t done = 0;
    bool stopped = false;
    while (done < frameCount) {
        if (stop && stop->load()) {
            stopped = true;
            break;
        }
        const std::size_t count = std::min(piece, frameCount - done);
        snd_pcm_sframes_t written =
            alsa->snd_pcm_writei(pcm, samples + done * static_cast<std::size_t>(channels), count);
        if (written < 0)
            written = alsa->snd_pcm_recover(pcm, static_cast<int>(written), 1);
        if (written < 0)
            break;
        done += static_cast<std::size_t>(written);
    }
    // Drop throws away what is queued for a quick stop; drain returns only after the buffered
    // sound has been heard.
    if (stopped)
        alsa->snd_pcm_drop(pcm);
    else
        alsa->snd_pcm_drain(pcm);
    alsa->snd_pcm_close(pcm);
    return TRUE;
}

} // namespace qrt

BOOL PlaySound(LPCSTR sound, HMODULE, DWORD flags) {
    // A null sound only stops the background sound and always succeeds.
    if (!sound) {
        Background().Stop();
        return TRUE;
    }
    if (!(flags & SND_FILENAME) || waveOutGetNumDevs() == 0)
        return FALSE;
    DecodedSound decoded;
    if (!DecodeFile(sound, decoded))
        return FALSE;
    const std::size_t frames = decoded.samples.size() / static_cast<std::size_t>(decoded.channels);
    // With a capture file even an asynchronous sound is written before returning, so a test can
    // read the file at once.
    if ((flags & SND_ASYNC) && !CaptureActive()) {
        Background().Start(std::move(decoded));
        return TRUE;
    }
    // A synchronous sound stops the background one first so the two do not overlap on the device.
    Background().Stop();
    return qrt::PlayPcm(decoded.samples.data(), frames, decoded.sampleRate, decoded.channels, nullptr);
}

BOOL Beep(DWORD frequency, DWORD duration) {
    if (frequency < 37 || frequency > 32767 || duration == 0 || duration > 5000 || waveOutGetNumDevs() == 0)
        return FALSE;
    constexpr int kRate = 22050;
    DecodedSound tone;
    tone.sampleRate = kRate;
    tone.channels = 1;
    // At least 1 ms gives 22050 * 1 / 1000 = 22 frames, so frames - 1 below cannot wrap.
    const std::size_t frames = static_cast<std::size_t>(kRate) * duration / 1000;
    tone.samples.resize(frames);
    // A square wave at a third of full scale, its ends faded over 5 ms against clicks.
    const std::size_t half = std::max<std::size_t>(static_cast<std::size_t>(kRate) / (2 * frequency), 1);
    // 110 frames, the 5 ms fade; gain rises linearly from 0 at each end.
    const std::size_t fade = static_cast<std::size_t>(kRate) / 200;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t edge = std::min(i, frames - 1 - i);
        const double gain = edge < fade ? static_cast<double>(edge) / static_cast<double>(fade) : 1.0;
        // 10000 is about a third of the 16-bit maximum 32767.
        const double level = (i / half) % 2 == 0 ? 10000.0 : -10000.0;
        tone.samples[i] = static_cast<std::int16_t>(level * gain);
    }
    if (CaptureActive()) {
        Background().Stop();
        return qrt::PlayPcm(tone.samples.data(), frames, kRate, 1, nullptr);
    }
    // A flood of bells (binary output) sounds as one tone instead of restarting the device each time.
    if (Background().Playing())
        return TRUE;
    Background().Start(std::move(tone));
    return TRUE;
}

// Hidden beats capture, which counts as one device; otherwise cards are counted.
UINT waveOutGetNumDevs() {
    if (g_devicesHidden)
        return 0;
    if (CaptureActive())
        return 1;
    const AlsaCalls* alsa = Alsa();
    if (!alsa)
        return 0;
    UINT count = 0;
    int card = -1;
    // snd_card_next turns -1 into the first card's index and gives -1 after the last.
    while (alsa->snd_card_next(&card) == 0 && card >= 0)
        ++count;
    return count;
}

void SetWaveOutCapture(LPCSTR path) {
    std::lock_guard lock(g_captureGuard);
    // An empty path ends capture, since CaptureActive tests for it; the count restarts either way.
    g_capturePath = path ? path : "";
    g_captureCount = 0;
}

void SetWaveOutDevicesHidden(bool hidden) {
    g_devicesHidden = hidden;
}

int GetWaveOutCaptureCount() {
    std::lock_guard lock(g_captureGuard);
    return g_captureCount;
}
