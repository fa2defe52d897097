// The learner: what it writes for the host's prompts and the user's sends, how it keeps passwords out
// of the file, and how the recording is saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/Automation.h"
#include "platform/ui/TerminationRequest.h"
#include "support/TestSupport.h"
#include "terminal/scripts/tests/ScriptTestSession.h"
#include "utils/DataFolders.h"

using namespace qrt::term::testing;

namespace {

// Each test starts with a new engine that is already learning. The engine reads time from a manual
// clock set to 5000 ms, so the waits it records follow the Advance calls and not wall time. UI
// automation is reset first, so boxes a test queues are the only ones expected.
class ScriptLearner : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        // SetClock returns the clock it replaces; that clock is kept so TearDown can put it back.
        m_previous = qrt::SetClock(&clock);
        // The engine and the session point at each other, and both links are in place before
        // learning starts.
        engine = std::make_unique<CScriptEngine>(&session);
        session.engine = engine.get();
        // A fatal failure here skips the test body, so no test runs against an engine that is not
        // learning.
        ASSERT_TRUE(engine->StartLearning());
    }
    void TearDown() override {
        // The engine is destroyed before the clock is restored, so anything it does while ending
        // still runs under the manual clock.
        engine.reset();
        qrt::SetClock(m_previous);
        // Whatever the automation layer collected during the test is reported as a failure of this
        // test.
        for (const auto& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
    }
    // The clock moves by after milliseconds, then the bytes reach the engine as if the host had
    // sent them.
    void Host(const std::string& bytes, ULONGLONG after = 0) {
        clock.Advance(after);
        engine->ProcessReceived(bytes.data(), static_cast<UINT>(bytes.size()));
    }
    // kind says what the send stands for: 0 is plain typed text, and SessionValuesAndTheirEchoes
    // shows 1 to 4 recorded as $LOGIN, $PASSWORD, $TERM and $APPLICATION, while 5 is refused.
    void Type(const std::string& bytes, ULONGLONG after = 0, int kind = 0) {
        clock.Advance(after);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(engine->RecordSend(bytes.data(), static_cast<UINT>(bytes.size()), kind));
    }
    // Typed key by key, each echoed by the host when it echoes.
    void TypeKeys(const std::string& keys, bool echo) {
        // Each key is typed 150 ms after the step before it, and its echo, if any, arrives 10 ms
        // after the key.
        for (char c : keys) {
            Type(std::string(1, c), 150);
            if (echo)
                Host(std::string(1, c), 10);
        }
    }
    // Reads the file at the learner's name as it stands; after StopLearning(TRUE) the tests still
    // read it here, so that stop leaves the recording in place.
    std::string Recorded() { return qrt::test::ReadFile(engine->GetLearnerFileName()); }

    ScriptTestSession session;
    std::unique_ptr<CScriptEngine> engine;
    qrt::ManualClock clock{5000};

private:
    qrt::Clock* m_previous = nullptr;
};

// The expectation shows that a block of only digits and spaces gives no receive before "y\r", and
// that a pause of 790000 ms is written as wait=3600.
TEST_F(ScriptLearner, RecordsAPromptBeforeEachSend) {
    ASSERT_TRUE(engine->RecordConnect());
    Host("Welcome to host\r\nlogin: ", 2200);
    Type("alice\r", 1300);
    Host("alice\r\n", 10);
    Host("Last login: 12:00\r\n$ ", 100);
    TypeKeys("ls\r", true);
    Host("4567  89", 100); // only digits and spaces: no prompt
    Type("y\r", 100);
    Host("y\r\n", 10);
    Host("\r\n$ ", 790000);
    Type("x\r", 10000);
    Host("x\r\n", 10);
    // No file dialog is queued here; with TRUE the recording stays under the learner's name.
    ASSERT_TRUE(engine->StopLearning(TRUE));
    EXPECT_EQ(Recorded(), "connect\r\n"
                          "receive=\"host\\r\", wait=15\r\n"
                          "send=\"alice\\r\"\r\n"
                          "receive=\"\\r\\n$\", wait=5\r\n"
                          // Key by key: each block sent, after the host's echo of the one before.
                          "send=\"l\"\r\n"
                          "receive=\"l\", wait=5\r\n"
                          "send=\"s\"\r\n"
                          "receive=\"s\", wait=5\r\n"
                          "send=\"\\r\"\r\n"
                          "send=\"y\\r\"\r\n"
                          "receive=\"\\r\\n$\", wait=3600\r\n"
                          "send=\"x\\r\"\r\n");
}

// Keys typed without echo collapse into one $PASSWORD send, with the Enter kept as its own send.
// After "Password: " this follows from the prompt; after "PIN code> " it follows from the missing
// echo alone.
TEST_F(ScriptLearner, PasswordsBecomeTheToken) {
    Host("login: ");
    Type("alice\r");
    Host("alice\r\n");
    Host("Password: ");
    TypeKeys("s3cret-pw\r", false); // at a password prompt
    Host("\r\nPIN code> ");
    TypeKeys("8642\r", false); // echo off, whatever the prompt says
    Host("\r\nMenu> ");
    TypeKeys("q\r", true);
    Host("\r\nbye\r\n");
    ASSERT_TRUE(engine->StopLearning(TRUE));
    const std::string recorded = Recorded();
    EXPECT_EQ(recorded, "receive=\"login\", wait=5\r\n"
                        "send=\"alice\\r\"\r\n"
                        "receive=\"Passw\", wait=5\r\n"
                        "send=\"$PASSWORD\"\r\n"
                        "send=\"\\r\"\r\n"
                        "receive=\"code>\", wait=5\r\n"
                        "send=\"$PASSWORD\"\r\n"
                        "send=\"\\r\"\r\n"
                        "receive=\"\\r\\nMen\", wait=5\r\n"
                        "send=\"q\"\r\n"
                        "receive=\"q\", wait=5\r\n"
                        "send=\"\\r\"\r\n")
        << recorded;
    // The secret must appear nowhere in the file, not only in the send lines.
    EXPECT_EQ(recorded.find("s3cret"), std::string::npos);
    EXPECT_EQ(recorded.find("8642"), std::string::npos);
}

// Single keys sent with no echo after a prompt that asks for no password are kept as typed, not
// replaced by $PASSWORD.
TEST_F(ScriptLearner, KeysARawProgramAnswersAreNoSecrets) {
    Host("Delete all? ");
    Type("y");
    Host("\r\nDeleted.\r\nMenu> ");
    Type("q");
    Host("\r\n");
    ASSERT_TRUE(engine->StopLearning(TRUE));
    EXPECT_EQ(Recorded(), "receive=\"all?\", wait=5\r\n"
                          "send=\"y\"\r\n"
                          "receive=\"\\r\\nDel\", wait=5\r\n"
                          "send=\"q\"\r\n");
}

// The 1000 ms before the login prompt is recorded as wait=10, against wait=5 for the prompts with
// no pause before them.
TEST_F(ScriptLearner, SessionValuesAndTheirEchoes) {
    Host("login: ", 1000);
    Type("alice", 0, 1);
    Host("alice"); // the echo of the value is not a prompt
    Type("\r");
    Host("\r\nPassword: ");
    Type("pw", 0, 2);
    Type("\r");
    Host("\r\n$ ");
    Type("vt100", 0, 3);
    Type("app", 0, 4);
    // Kind 5 is refused, and nothing of it reaches the file.
    EXPECT_FALSE(engine->RecordSend("x", 1, 5));
    ASSERT_TRUE(engine->StopLearning(TRUE));
    EXPECT_EQ(Recorded(), "receive=\"login\", wait=10\r\n"
                          "send=\"$LOGIN\"\r\n"
                          "send=\"\\r\"\r\n"
                          "receive=\"\\r\\nPas\", wait=5\r\n"
                          "send=\"$PASSWORD\"\r\n"
                          "send=\"\\r\"\r\n"
                          "send=\"$TERM\"\r\n"
                          "send=\"$APPLICATION\"\r\n");
}

// With the protocol named RS232, a delay=1 goes between each prompt's receive and the send after
// it. The file holds a single delay=1 after the break, and start_hss is followed by its LABEL
// line.
TEST_F(ScriptLearner, SerialLinesPauseAfterPromptsAndBreaks) {
    session.info.SetProtocolName("RS232");
    Host("Name: ");
    Type("a\r");
    Host("a\r\n> ");
    Type("b\r");
    Host("b\r\n");
    ASSERT_TRUE(engine->RecordSerialBreak());
    ASSERT_TRUE(engine->RecordDelay(1));
    ASSERT_TRUE(engine->RecordStartHss());
    ASSERT_TRUE(engine->StopLearning(TRUE));
    EXPECT_EQ(Recorded(), "receive=\"Name:\", wait=5\r\n"
                          "delay=1\r\n"
                          "send=\"a\\r\"\r\n"
                          "receive=\"a\\r\\n>\", wait=5\r\n"
                          "delay=1\r\n"
                          "send=\"b\\r\"\r\n"
                          "serialbreak\r\n"
                          "delay=1\r\n"
                          "start_hss\r\n"
                          "LABEL qrt_hss_started\r\n");
}

// While learning, the temporary file is mode 0600. The saved script keeps that mode, becomes the
// engine's script name, and the temporary file is removed.
TEST_F(ScriptLearner, SavedWhereTheUserChoosesAsAPrivateFile) {
    Host("login: ");
    Type("alice\r");
    Host("alice\r\n");
    const CString temporary = engine->GetLearnerFileName();
    struct stat info {};
    ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string target = qrt::test::TestHome() + "/login.zzs";
    // The dialog opens inside StopLearning, so its answer must be queued before the call.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({target}); });
    ASSERT_TRUE(engine->StopLearning(FALSE));
    EXPECT_FALSE(engine->IsLearning());
    EXPECT_EQ(engine->GetScriptName(), target);
    EXPECT_EQ(qrt::test::ReadFile(target), "receive=\"login\", wait=5\r\nsend=\"alice\\r\"\r\n");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(GetFileAttributes(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A name that cannot take the script (a named pipe) is said with its reason and the box comes back; a
// script saved through a link goes where the link points, keeping the file's mode.
TEST_F(ScriptLearner, AFailedSaveSaysWhyAndALinkedScriptStaysLinked) {
    Host("login: ");
    Type("alice\r");
    Host("alice\r\n");
    const std::string folder = qrt::test::TestHome() + "/learned";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // There are three targets: a FIFO that cannot take the script, a regular file with mode 0640,
    // and a relative symlink to that file.
    const std::string pipe = folder + "/pipe.zzs", real = folder + "/real.zzs", link = folder + "/link.zzs";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    qrt::test::WriteFile(real, "old\n");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink("real.zzs", link);
    // Queued expectations are used in order: the first dialog picks the pipe, the message box
    // answered with IDOK captures its text into told, and the second dialog picks the link.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({pipe}); });
    CString told;
    qrt::ui::ExpectMessageBox(IDOK, &told);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [&](qrt::ui::ModalWindow& w) { w.ChooseFiles({link}); });
    ASSERT_TRUE(engine->StopLearning(FALSE));
    EXPECT_NE(told.find(pipe), CString::npos) << told;
    EXPECT_NE(told.find("not a file but a device, a pipe or a socket"), CString::npos) << told;
    struct stat info {};
    // lstat looks at the name itself; it must still be a FIFO, so the failed save replaced
    // nothing.
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(qrt::test::ReadFile(real), "receive=\"login\", wait=5\r\nsend=\"alice\\r\"\r\n");
    // The content is written through the link into real.zzs, and that file keeps its 0640 rather
    // than the 0600 of a new file.
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Cancelling the dialog still counts as a stop: no script name is set, and the temporary recording
// is deleted.
TEST_F(ScriptLearner, CancelledSaveKeepsNothing) {
    const CString temporary = engine->GetLearnerFileName();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    ASSERT_TRUE(engine->StopLearning(FALSE));
    EXPECT_EQ(engine->GetScriptName(), "");
    EXPECT_EQ(GetFileAttributes(temporary.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The program is asked to end (SIGTERM) while the box asks where to save the recording: nobody answers
// it, and the recording is kept under the name the box offered, beside a script of that name, not
// dropped; standard error says where.
QRT_TEST_CHILD(LearnedScriptKeptWhenTheProgramEnds) {
    (void)args;
    // Runs in a child process, because the SIGTERM raised below ends the program.
    qrt::ui::ResetAutomation();
    ScriptTestSession session;
    // The title ending.zzt makes the dialog offer ending.zzs in the personal folder. A file of
    // that name already exists there, so the kept copy must take the name "ending (1).zzs".
    session.title = "ending.zzt";
    const CString folder = GetPersonalFolder();
    CreateDirectoryPath(folder);
    qrt::test::WriteFile(folder + "/ending.zzs", "the user's own script\n");
    CScriptEngine engine(&session);
    session.engine = &engine;
    if (!engine.StartLearning())
        return 2;
    engine.ProcessReceived("login: ", 7);
    engine.RecordSend("alice\r", 6, 0);
    const CString learned = engine.GetLearnerFileName();
    qrt::ui::CloseMainWindowOnTerminate();
    // The handler never answers the dialog. It raises SIGTERM and pumps events for up to 10 s
    // until the program is marked as ending.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog), [](qrt::ui::ModalWindow&) {
        raise(SIGTERM);
        const auto deadline = qrt::test::Deadline(10000);
        while (!qrt::ui::IsProgramEnding() && std::chrono::steady_clock::now() < deadline)
            qrt::ui::ProcessPendingEvents();
    });
    const std::string told = qrt::test::TestHome() + "/ending.err";
    // stderr is pointed at a file for the length of StopLearning, so the message saying where the
    // recording went can be read back. The saved descriptor restores it afterwards.
    const int saved = dup(STDERR_FILENO);
    const int file = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDERR_FILENO);
    close(file);
    engine.StopLearning(FALSE);
    // The flush comes before stderr is restored, so buffered text lands in the file.
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    const CString kept = folder + "/ending (1).zzs";
    // Each failed check returns its own code, so the parent's result tells which one failed.
    if (!qrt::ui::IsProgramEnding())
        return 3;
    if (qrt::test::ReadFile(folder + "/ending.zzs") != "the user's own script\n")
        return 4;
    if (GetFileAttributes(kept.c_str()) == INVALID_FILE_ATTRIBUTES ||
        qrt::test::ReadFile(kept).find("receive=\"login\"") == std::string::npos)
        return 5;
    if (qrt::test::ReadFile(told).find("\"" + kept + "\"") == std::string::npos)
        return 6;
    // After the recording is kept, the temporary learner file must be gone.
    return GetFileAttributes(learned.c_str()) == INVALID_FILE_ATTRIBUTES ? 0 : 7;
}

TEST(ScriptLearnerEnding, ARecordingWhoseSaveBoxTheProgramsEndCancelsIsKept) {
    // The child runs as a separate process; only an exit code of 0 means every check in it passed.
    EXPECT_EQ(qrt::test::RunChild("LearnedScriptKeptWhenTheProgramEnds"), 0);
}

} // namespace
