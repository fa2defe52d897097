// The session's script object: it plays a connection script against the host's received data (the
// player) or records one while the user logs in by hand (the learner). A session holds at most one at a
// time, and while one plays no other engine of the program may start.
//
// Usage rules:
// - Everything runs on the user-interface thread. The session feeds every received block (and, for a
//   tick of the script timer, an empty one) to ProcessReceived before anything else sees it; FALSE
//   means the script has ended and the engine is to be deleted.
// - A step of the player runs lines until the script has to wait (RECEIVE, WAITFOR, DELAY) and returns;
//   a received block or a tick resumes it. Waits time out on the replaceable clock (platform/Clock.h).
// - The learner writes a private temporary file (0600) and copies it to its place when learning stops;
//   typed input that is a password (a password prompt before it, or no echo of it from the host) is
//   written as the $PASSWORD token, never as its text. Typed input is therefore written a line at a
//   time, once the host has answered it.
// - The engine is not deleted while one of its calls runs: its boxes and dialogs run modal loops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CObject.h"
#include "terminal/scripts/ScriptLanguage.h"

class CFile;
class CScriptSplash;
class CScriptingTimeoutDlg;
class IScriptSession;

// A label of the script being played.
class CScriptLabel : public CObject {
public:
    CString m_strName;      // as written in the file
    DWORD m_dwPosition = 0; // byte offset of the line after the label
};

// One alternative of a WAITFOR block.
class CScriptWaitfor : public CObject {
public:
    CString m_strText;  // the bytes awaited (converted, a session variable replaced)
    CString m_strLabel; // the target label, upper-case
};

class CScriptEngine {
public:
    // The fixed texts of the player.
    static constexpr const char* kWaitforMarker = "QRTTERM_WAITFOR_CLASS";
    // A DELAY waits for a text no host sends.
    static constexpr const char* kDelayLine = "RECEIVE=\"55935410-0ef9-11d4-9f6c-00201853190c\", wait=";
    static constexpr const char* kHssLabel = "qrt_hss_started";
    static constexpr UINT_PTR kScriptTimer = 5;
    // Message ids of the host-support offer.
    enum : UINT { kOfferStartHssMissing = 1465, kOfferStartHssQuit = 1469 };

    explicit CScriptEngine(IScriptSession* session);
    ~CScriptEngine();
    CScriptEngine(const CScriptEngine&) = delete;
    CScriptEngine& operator=(const CScriptEngine&) = delete;

    // ---- Player ----
    // Starts playing the file (NULL: the user chooses one). TRUE while the script waits for the host;
    // FALSE when it ended, failed or could not start.
    BOOL PlayScript(LPCSTR fileName);
    // One step; TRUE while the script waits, FALSE once it has ended.
    BOOL RunScript();
    // A received block (no bytes for a timer tick); FALSE once the script has ended.
    BOOL ProcessReceived(const char* data, UINT count);
    void StopPlaying();
    // The connection ended while one of the engine's calls runs: the script ends where it is, and its
    // time-out box, if up, closes unanswered.
    void OnConnectionEnded();
    BOOL IsLearning() const { return m_bLearning; }
    const CString& GetScriptName() const { return m_strScriptName; }
    BOOL IsTimerArmed() const { return m_bTimerArmed; }
    DWORD GetTimeout() const { return m_dwTimeout; }
    // The text the player waits for (the WAITFOR marker during a WAITFOR block); empty when none.
    const CString& GetAwaitedText() const { return m_strAwaited; }
    BOOL IsMessageShown() const { return m_pMessage != nullptr; }
    HWND GetMessageWindow() const;
    // Whether one of the engine's calls is running (a box or dialog of it may be open): the session
    // then deletes the engine only once the call has returned.
    BOOL IsInCall() const { return m_nCallDepth > 0; }
    // The number (from 1) of the script line read last, for the messages about it.
    int GetLineNumber() const { return m_script.LineNumber(); }

    // ---- Learner ----
    BOOL StartLearning();
    BOOL RecordSend(const char* data, UINT count, int kind);
    BOOL RecordConnect();
    BOOL RecordSerialBreak();
    BOOL RecordDelay(int seconds);
    BOOL RecordStartHss();
    // Ends learning: abandon closes the recording unsaved; otherwise the recording is saved where the
    // user chooses. FALSE when the user chose to go on learning.
    BOOL StopLearning(BOOL abandon);
    // The program ends with nobody left to ask where the recording goes: it is kept as the save box
    // would have offered it (KeepRecording) and learning ends; no box or dialog comes.
    void KeepRecordingAtStop();
    // The temporary file being written while learning.
    const CString& GetLearnerFileName() const { return m_strLearnerFile; }

private:
    enum class Step { Wait, End, Next };
    struct CallScope {
        explicit CallScope(CScriptEngine& engine) : m_engine(engine) { ++m_engine.m_nCallDepth; }
        ~CallScope() { --m_engine.m_nCallDepth; }
        CScriptEngine& m_engine;
    };
    Step ExecuteLine();
    BOOL ReadWaitforBlock(const CString& waitforLine);
    BOOL ReadMessageBlock();
    void ShowMessage(const CString& text);
    void CloseMessage();
    void StartWait(const qrt::term::script::ScriptTime& time);
    void ArmTimer();
    void KillScriptTimer();
    BOOL GotoLabel(const CString& upperName);
    CString ReplaceVariable(const CString& text);
    // What a SEND line's quoted text types: the text, or the session's value that it names.
    std::u16string TextToSend(const CString& quoted);
    // Matching of one block, after the time-out check.
    BOOL MatchBlock(const CString& data);
    BOOL CheckTimeout();
    int AskMessage(const CString& text, UINT type);
    void OfferStartHss(UINT messageId);
    BOOL EndScript();

    // Learner helpers.
    BOOL WriteLine(const CString& text);
    BOOL WriteReceiveLine(const CString& received, DWORD elapsedMs);
    BOOL WriteSendLine(const CString& readable);
    void LearnReceived(const CString& block, UINT count);
    // Writes the held typed line: as the password token when it is secret.
    BOOL WriteTypedLine(bool secret);
    // Writes the held line once it is known whether it was a password; `final` decides now.
    BOOL SettleTypedLine(bool final);
    void CloseLearnerFile();
    BOOL SaveRecording();
    // The save box was cancelled by the program's end: the recording is kept under the name offered.
    void KeepRecording(const CString& folder, const CString& name);
    // The name the save box offers: the session's title up to its first dot.
    CString OfferedScriptName() const;
    void SaveForHostSupport();

    static void ScriptTimerProc(HWND window, UINT message, UINT_PTR id, DWORD tick);

    // Fields.
    BOOL m_bLearnerStopping = FALSE;
    BOOL m_bConnectRecorded = FALSE;
    IScriptSession* m_pSession;
    DWORD m_dwWaitStart = 0;
    DWORD m_dwElapsed = 0;
    DWORD m_dwTimeout = 0;
    CString m_strScriptName;
    CString m_strLearnerFile;
    CString m_strLearnerReceived;
    CString m_strAwaited;
    CString m_strCurrentLine;
    BOOL m_bLearning = FALSE;
    BOOL m_bSkipNextBlock = FALSE;
    BOOL m_bSkipReceiveLine = FALSE;
    int m_nPreviousSendKind = 0;
    std::vector<std::unique_ptr<CScriptLabel>> m_Labels;
    std::vector<std::unique_ptr<CScriptWaitfor>> m_Alternatives;
    BOOL m_bTimerArmed = FALSE;
    BOOL m_bReaderSuspended = FALSE;
    std::unique_ptr<CScriptSplash> m_pMessage;
    CScriptingTimeoutDlg* m_pTimeoutDialog = nullptr; // while the time-out box runs
    BOOL m_bDelayPending = FALSE;
    BOOL m_bLineInjected = FALSE; // the next step executes the current line instead of reading one
    CString m_strPartial;         // the start of an awaited text at the end of the last block

    qrt::term::script::ScriptText m_script; // the script being played
    BOOL m_bPlaying = FALSE;
    int m_nCallDepth = 0;
    HWND m_hTimerWindow = nullptr; // where the script timer runs
    HWND m_hOwnTimerWindow = nullptr;
    std::unique_ptr<CFile> m_pLearnerFile;

    // Typed input of the learner, held back until it is known whether the host echoed it.
    // One typed block of a held line: its SEND and the RECEIVE written before it.
    struct TypedSend {
        CString bytes;
        CString prompt; // the host's text before the block (empty: no RECEIVE)
        DWORD elapsed = 0;
    };
    struct TypedLine {
        bool active = false;   // bytes of a line are held
        bool complete = false; // the line ended with a carriage return; waiting for the host's answer
        CString bytes;         // what was typed, carriage return included
        std::vector<TypedSend> sends;
        CString promptBlock; // the whole last block before the line, for the password-prompt test
        CString echo;        // the host's data since the line began
    } m_Typed;
    CString m_strLastBlock;
};

// TRUE when more than one engine is alive.
BOOL IsScriptEngineBusy();
