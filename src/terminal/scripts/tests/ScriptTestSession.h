// A session for the script engine's tests: it records what the script sends and does, feeds the
// script timer's ticks back to the engine, and holds a real connection-settings record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "engine/ITeViewUpdates.h"
#include "platform/Variant.h"
#include "terminal/scripts/CScriptEngine.h"
#include "terminal/scripts/IScriptSession.h"

namespace qrt::term::testing {

// Stands in for a live session in engine tests, with counters and captured text that a test reads
// afterwards. The test sets `engine` after making both objects; SendText and OnScriptTimer skip
// the engine while it is null.
class ScriptTestSession final : public IScriptSession, private ITeViewUpdates {
public:
    ScriptTestSession() : info(1, FALSE) {}

    // Keeps the text twice: as UTF-16 in `typed` and as UTF-8 in `sent`. While the engine is
    // learning, the same UTF-8 bytes go to RecordSend, so a recorded script holds what `sent`
    // shows.
    void SendText(std::u16string_view text) override {
        typed += text;
        const CString bytes = Utf16ToUtf8(std::u16string(text));
        sent += bytes;
        if (engine && engine->IsLearning())
            engine->RecordSend(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    }
    // Every attempt counts, failed ones too. `connected` follows `connectSucceeds`, so a test
    // clears that flag before the script connects to drive the failure path.
    BOOL Connect() override {
        ++connects;
        connected = connectSucceeds;
        return connectSucceeds;
    }
    BOOL IsConnected() override { return connected; }
    BOOL StartHostSupport() override { return TRUE; }
    void SendBreak() override { ++breaks; }
    CConnectInfo* GetConnectInfo() override { return &info; }
    CTeData* GetTeData() override { return &data; }
    CString GetApplicationCommand() override { return "app -x"; }
    CString GetPrintCommand() override { return "lp -d q"; }
    CString GetTitle() override { return title; }
    HWND GetMainWindow() override { return nullptr; }
    // Suspend and resume move one counter in opposite directions, so zero after a run means every
    // suspend was matched by a resume.
    void SuspendReader() override { ++suspended; }
    void ResumeReader() override { --suspended; }
    // A tick is a ProcessReceived call with no bytes; a FALSE result marks the script ended, the
    // same way Host does.
    void OnScriptTimer() override {
        ++ticks;
        if (engine && !engine->ProcessReceived(nullptr, 0))
            ended = true;
    }
    BOOL IsHostSupportLibraryPresent() override { return FALSE; }
    BOOL IsHostSupportStarted() override { return FALSE; }
    BOOL IsHostSupportMessageHidden() override { return FALSE; }
    BOOL IsInvokedThroughHostSupport() override { return FALSE; }
    BOOL IsLearningFromWizard() override { return FALSE; }
    BOOL IsThinClientAttached() override { return FALSE; }
    BOOL IsStealthMode() override { return FALSE; }
    BOOL IsClosePending() override { return FALSE; }

    void OnTeUpdate(int, const RECT*) override {}

    // The host sends a block: FALSE once the script has ended.
    bool Host(const std::string& bytes) {
        // Needs `engine` set: Host calls it without a null check.
        const bool running = engine->ProcessReceived(bytes.data(), static_cast<UINT>(bytes.size()));
        if (!running)
            ended = true;
        return running;
    }

    CConnectInfo info;
    CTeData data{this, nullptr, 60100, 1};
    // Not owned; the test keeps the engine alive for as long as the session uses it.
    CScriptEngine* engine = nullptr;
    std::u16string typed;
    std::string sent; // what was typed, in UTF-8
    CString title = "session.zzt";
    bool connected = false;
    bool connectSucceeds = true;
    bool ended = false;
    int connects = 0;
    int breaks = 0;
    int suspended = 0;
    int ticks = 0;
};

} // namespace qrt::term::testing
