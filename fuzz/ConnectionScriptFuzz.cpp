// libFuzzer target for the connection-script language: a script file of any content is played against a
// host in memory whose blocks come from the input too, with the script's waits running out on a manual
// clock between blocks. Statements, quoted texts, times, labels and jumps are read as the player reads
// them; whatever the script says, the player must read nothing outside its buffers and end once the
// host has nothing more to say and every wait has run out.
//
// The input is the script, then "\0\0" and the host's blocks, each ended by "\0\0".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "platform/Clock.h"
#include "platform/ui/Automation.h"
#include "terminal/scripts/ScriptLanguage.h"
#include "terminal/scripts/tests/ScriptTestSession.h"

namespace {

qrt::ManualClock* g_clock = nullptr;

void Advance(ULONGLONG ms) {
    g_clock->Advance(ms);
    qrt::ui::ProcessPendingEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    g_clock = new qrt::ManualClock(1000000);
    qrt::SetClock(g_clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string separator("\0\0", 2);
    size_t end = input.find(separator);
    const std::string script = input.substr(0, end);
    const std::string path = qrt::fuzz::PrivateHome() + "/fuzz.zzs";
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return 0;
        std::fwrite(script.data(), 1, script.size(), file);
        std::fclose(file);
    }

    qrt::ui::ResetAutomation();
    {
        qrt::term::testing::ScriptTestSession session;
        session.connected = true;
        CScriptEngine engine(&session);
        session.engine = &engine;
        bool running = engine.PlayScript(path.c_str());
        size_t at = end == std::string::npos ? input.size() : end + separator.size();
        while (running && at < input.size()) {
            end = input.find(separator, at);
            const std::string block = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? input.size() : end + separator.size();
            running = session.Host(block);
            Advance(1500);
            running = running && !session.ended;
        }
        // Every wait runs out: the longest a script may ask for, then once more.
        for (int i = 0; running && !session.ended && i < 4; ++i)
            Advance(ULONGLONG{qrt::term::script::kMaxTimeoutSeconds} * 1000 + 1000);
        engine.StopPlaying();
        session.engine = nullptr;
    }
    qrt::ui::ResetAutomation();
    return 0;
}
