// The sound action of a rule or rule page (see CSoundAction.h).
#include "rules/CSoundAction.h"

#include <memory>
#include <mutex>

#include "platform/CArchive.h"
#include "platform/Sound.h"
#include "rules/CSpeechEngine.h"
#include "rules/RulesSettings.h"

IMPLEMENT_SERIAL(CSoundAction, CObject, 0)

namespace {
constexpr int kStoreVersion = 1;

std::mutex g_speechGuard; // guards g_speechEngine
std::unique_ptr<CSpeechEngine> g_speechEngine;
} // namespace

CSoundAction::CSoundAction(const CSoundAction& other) : CObject() {
    *this = other;
}
CSoundAction::~CSoundAction() = default;

CSoundAction& CSoundAction::operator=(const CSoundAction& other) {
    SoundAction = other.SoundAction;
    WaveFile = other.WaveFile;
    TextToSpeech = other.TextToSpeech;
    return *this;
}

void CSoundAction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kStoreVersion << SoundAction << WaveFile << TextToSpeech;
        return;
    }
    int version = 0;
    ar >> version >> SoundAction >> WaveFile;
    TextToSpeech.clear();
    if (version != 0)
        ar >> TextToSpeech;
}

namespace {
// The process's engine, made on first use; call with g_speechGuard held.
CSpeechEngine& SpeechEngine() {
    if (!g_speechEngine)
        g_speechEngine = std::make_unique<CSpeechEngine>();
    return *g_speechEngine;
}
} // namespace

BOOL IsSpeechAvailable() {
    std::lock_guard lock(g_speechGuard);
    return SpeechEngine().IsReady();
}

void PlaySoundAction(const CSoundAction* action) {
    if (!action || qrt::rules::IsAudioDisabled())
        return;
    switch (action->GetSoundAction()) {
    case SOUND_ACTION_WAVE_FILE:
        PlaySound(action->GetWaveFile().c_str(), nullptr,
                  SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC);
        break;
    case SOUND_ACTION_SPEECH: {
        std::lock_guard lock(g_speechGuard);
        SpeechEngine().Speak(action->GetTextToSpeech().c_str());
        break;
    }
    default:
        break;
    }
}

void TerminateSoundActions() {
    PlaySound(nullptr, nullptr, 0);
    std::unique_ptr<CSpeechEngine> engine;
    {
        std::lock_guard lock(g_speechGuard);
        engine = std::move(g_speechEngine);
    }
}
