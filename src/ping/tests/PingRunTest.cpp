// Ping runs driven through the automation hook: TCP probes of an open and a closed port on loopback
// (IPv4 and IPv6), and ICMP runs in network namespaces that child processes make for themselves:
// answering addresses, an address that does not answer, a name that cannot be resolved, echo sockets
// refused to the user, and the success chime with and without "NoPingWav".
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "LoopbackListener.h"
#include "NetworkNamespace.h"
#include "PingTestSupport.h"
#include "ping/CZNPerformDlg.h"
#include "ping/PingResources.h"
#include "platform/IcmpEcho.h"
#include "platform/Sound.h"
#include "platform/ui/Automation.h"
#include "utils/RegistryHelpers.h"

using qrt::ui::ModalWindow;

namespace {

// A failure appends its reason to kFailed, so the checks below test it as a prefix.
constexpr const char* kSuccess = "Operation Successful.";
constexpr const char* kFailed = "Operation Failed.";

// Matches the whole text, as in "12 ms.".
bool IsResponseTime(const CString& text) {
    return std::regex_match(text, std::regex("[0-9]+ ms\\."));
}

// Runs a ping run of the host and port; the script watches it and closes it.
void RunPing(const CString& host, int port, qrt::ui::ModalScript script) {
    // The script has to be registered before DoModal, because DoModal only returns once the script
    // closes the dialog.
    qrt::ui::ExpectDialog(IDD_PERFORM, std::move(script));
    CZNPerformDlg run(host, port);
    run.DoModal();
}

class PingRun : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    // Reports hook failures and unused scripts, then resets and drains events so nothing left over
    // reaches the next test.
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "scripts left unused";
        qrt::ui::ResetAutomation();
        qrt::ui::ProcessPendingEvents();
    }
};

// One TCP probe to the port: waits for its result and checks that no second probe follows.
void ProbeTcp(const CString& host, unsigned short port, const char* status, const char* successes,
              const CString& picture = {}) {
    RunPing(host, port, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Pinging " + host);
        EXPECT_EQ(w.GetText(IDC_PORT), std::to_string(port));
        // rfind(kFailed, 0) == 0 tests whether the status starts with the failure text.
        ASSERT_TRUE(qrt::test::RunEventsUntil([&] {
            return w.GetText(IDC_STATUS) == kSuccess || w.GetText(IDC_STATUS).rfind(kFailed, 0) == 0;
        }));
        EXPECT_EQ(w.GetText(IDC_STATUS), status);
        EXPECT_EQ(w.GetText(IDC_SUCCESSES), successes);
        EXPECT_EQ(w.GetText(IDC_ADDRESS), host);
        if (CString(status) == kSuccess) {
            EXPECT_TRUE(IsResponseTime(w.GetText(IDC_RESPONSE_TIME))) << w.GetText(IDC_RESPONSE_TIME);
        } else {
            // A failed probe leaves a single space as its response time.
            EXPECT_EQ(w.GetText(IDC_RESPONSE_TIME), " ");
        }
        if (!picture.empty()) {
            EXPECT_TRUE(w.SaveImage(qrt::test::PicturePath(picture)));
        }
        // Waits one probe interval plus a 300 ms margin. A second probe would change the count,
        // for example to "2 out of 2".
        qrt::test::RunEventsFor(CZNPerformDlg::kProbeIntervalMs + 300);
        EXPECT_EQ(w.GetText(IDC_SUCCESSES), successes) << "a TCP run makes one probe";
        EXPECT_TRUE(w.Press(IDC_CLOSE));
    });
}

} // namespace

TEST_F(PingRun, ATcpProbeOfAnOpenPortSucceedsOnce) {
    LoopbackListener listener;
    // The successes text has two spaces after the comma, as the dialog writes it.
    ProbeTcp("127.0.0.1", listener.Port(), kSuccess, "1 out of 1,  100 %", "ping-run-tcp.png");
}

// The failure says why: a closed port is not a host that is down.
TEST_F(PingRun, ATcpProbeOfAClosedPortFailsSayingTheConnectionWasRefused) {
    const unsigned short port = LoopbackListener::ClosedPort();
    // For example, port 5000 gives "Operation Failed.  Port 5000 refused the connection.".
    const CString refused = CString(kFailed) + "  Port " + std::to_string(port) + " refused the connection.";
    ProbeTcp("127.0.0.1", port, refused.c_str(), "0 out of 1,  0 %", "ping-run-refused.png");
}

TEST_F(PingRun, ATcpProbeReachesIpv6Addresses) {
    const unsigned short port = LoopbackListener::ClosedPort();
    const CString refused = CString(kFailed) + "  Port " + std::to_string(port) + " refused the connection.";
    // The same refusal, reached through the IPv6 loopback address.
    ProbeTcp("::1", port, refused.c_str(), "0 out of 1,  0 %");
}

// ---------------------------------------------------------------- ICMP runs in namespaces of their own

namespace {

using qrt::test::kChildSkipped;

// Counts failures inside the child process, where the CHILD_EXPECT checks replace gtest
// assertions. The total decides the child's exit status.
int g_childFailures = 0;
// The do/while(0) makes the macro a single statement that fits under an unbraced if. It prints the
// file, the line and the condition, and lets the child carry on.
#define CHILD_EXPECT(condition)                                                                              \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);                     \
            ++g_childFailures;                                                                               \
        }                                                                                                    \
    } while (0)

// Adds automation failures and unused scripts to the count, and gives 0 only when nothing failed
// at all.
int ChildResult() {
    for (const CString& failure : qrt::ui::AutomationFailures()) {
        std::fprintf(stderr, "automation: %s\n", failure.c_str());
        ++g_childFailures;
    }
    if (qrt::ui::PendingScripts() != 0) {
        std::fprintf(stderr, "scripts left unused\n");
        ++g_childFailures;
    }
    return g_childFailures == 0 ? 0 : 1;
}

// args: the skip-reason file, the mode, the host.
int RunIcmpChild(const std::vector<std::string>& args, const std::function<void(ModalWindow&)>& watch) {
    const std::string& mode = args.at(1);
    std::string reason;
    const bool denied = mode == "denied";
    // The setup runs in order: the private network, then the echo permission (refused to everyone
    // in denied mode, otherwise allowed for the own group), then, in silent mode only, ignoring
    // echo requests. Any failing step writes its reason and returns kChildSkipped, so the parent
    // skips the test rather than failing it.
    if (!qrt::test::EnterPrivateNetwork(reason) ||
        !(denied ? qrt::test::RefusePingToEveryone(reason) : qrt::test::AllowPingForOwnGroup(reason)) ||
        (mode == "silent" && !qrt::test::IgnoreEchoRequests(reason))) {
        qrt::test::WriteFile(args.at(0), reason);
        return kChildSkipped;
    }
    // Only in denied mode is the raw fallback turned off, so the run meets the refused echo
    // socket.
    if (denied)
        qrt::SetIcmpRawFallback(false);
    // The setting is written on every run: 1 in quiet mode, 0 otherwise, so no earlier value
    // carries over.
    const DWORD quiet = mode == "quiet" ? 1 : 0;
    SetRegValue(HKEY_LOCAL_MACHINE, "Common", "NoPingWav", REG_DWORD, &quiet, 0, 1);
    // Each mode captures to its own file, so the chime count belongs to this run alone.
    SetWaveOutCapture((qrt::test::TestHome() + "/chime-" + mode + ".wav").c_str());
    // Port -1 makes an ICMP run, which the dialog shows as "N/A".
    RunPing(args.at(2), -1, [&](ModalWindow& w) { watch(w); });
    SetWaveOutCapture(nullptr);
    return ChildResult();
}

void RunChildRun(const std::string& mode, const std::string& host) {
    const std::string reasonFile = qrt::test::TestHome() + "/skip-" + mode + ".txt";
    const int status = qrt::test::RunChild("IcmpRun", {reasonFile, mode, host}, 90000);
    // The reason the child wrote becomes the skip message.
    if (status == kChildSkipped)
        GTEST_SKIP() << qrt::test::ReadFile(reasonFile);
    EXPECT_EQ(status, 0) << "the run in " << mode << " mode failed (its output above)";
}

// Runs in the child process with the reason file, the mode and the host.
QRT_TEST_CHILD(IcmpRun) {
    const std::string mode = args.at(1);
    const CString host = args.at(2);
    return RunIcmpChild(args, [&](ModalWindow& w) {
        CHILD_EXPECT(w.GetText(IDC_PORT) == "N/A");
        if (mode == "answer" || mode == "quiet") {
            // A probe every half second after the previous reply.
            CHILD_EXPECT(
                qrt::test::RunEventsUntil([&] { return w.GetText(IDC_SUCCESSES) == "3 out of 3,  100 %"; }));
            CHILD_EXPECT(w.GetText(IDC_STATUS) == kSuccess);
            CHILD_EXPECT(w.GetText(IDC_ADDRESS) == host);
            CHILD_EXPECT(IsResponseTime(w.GetText(IDC_RESPONSE_TIME)));
            if (mode == "answer") {
                CHILD_EXPECT(w.SaveImage(
                    qrt::test::PicturePath(host == "::1" ? "ping-run-icmp6.png" : "ping-run-icmp.png")));
                // The success clip comes with the chime once the clip under way has ended.
                CHILD_EXPECT(qrt::test::RunEventsUntil([] { return GetWaveOutCaptureCount() > 0; }));
            } else {
                // Waits two clip lengths plus 200 ms, long enough for the clip under way and the
                // success clip to end, and checks that no chime was captured.
                qrt::test::RunEventsFor(2 * kClipMilliseconds + 200);
                CHILD_EXPECT(GetWaveOutCaptureCount() == 0);
            }
        } else if (mode == "silent") {
            // No reply within 2 s: the status says so and the attempts go on.
            CHILD_EXPECT(qrt::test::RunEventsUntil([&] {
                // Two attempts have each gone unanswered within the 2 s wait.
                return w.GetText(IDC_SUCCESSES) == "0 out of 2,  0 %" &&
                       w.GetText(IDC_STATUS) == "Ping request failed.";
            }));
            CHILD_EXPECT(w.GetText(IDC_RESPONSE_TIME) == " ");
        } else if (mode == "denied") {
            CString text;
            // The box is expected before the run shows it. Once no scripts are pending, the box
            // has come and been answered.
            qrt::ui::ExpectMessageBox(IDOK, &text);
            CHILD_EXPECT(qrt::test::RunEventsUntil([] { return qrt::ui::PendingScripts() == 0; }));
            CHILD_EXPECT(text.find("net.ipv4.ping_group_range") != CString::npos);
            qrt::test::RunEventsFor(CZNPerformDlg::kProbeIntervalMs + 300);
            // After the message the count stays at one attempt, so no further probe follows.
            CHILD_EXPECT(w.GetText(IDC_SUCCESSES) == "0 out of 1,  0 %");
        } else if (mode == "unresolvable") {
            CHILD_EXPECT(qrt::test::RunEventsUntil(
                [&] { return w.GetText(IDC_STATUS) == "Failed to resolve remote system address."; }));
            qrt::test::RunEventsFor(CZNPerformDlg::kProbeIntervalMs + 300);
            CHILD_EXPECT(w.GetText(IDC_SUCCESSES) == "0 out of 1,  0 %");
            // When resolution fails, the address field says "Not known.".
            CHILD_EXPECT(w.GetText(IDC_ADDRESS) == "Not known.");
        }
        // Every mode ends here, and closing the dialog lets DoModal in RunPing return.
        CHILD_EXPECT(w.Press(IDC_CLOSE));
    });
}

} // namespace

TEST(PingIcmpRun, AnAnsweringAddressCountsEverySuccessAndChimes) {
    RunChildRun("answer", "127.0.0.1");
}

TEST(PingIcmpRun, IPv6AddressesAreEchoedToo) {
    RunChildRun("answer", "::1");
}

TEST(PingIcmpRun, NoPingWavSilencesTheChime) {
    RunChildRun("quiet", "127.0.0.1");
}

TEST(PingIcmpRun, AnAddressThatDoesNotAnswerKeepsCountingAttempts) {
    RunChildRun("silent", "127.0.0.1");
}

TEST(PingIcmpRun, EchoSocketsRefusedToTheUserNameTheSetting) {
    RunChildRun("denied", "127.0.0.1");
}

TEST(PingIcmpRun, AnUnresolvableNameStopsTheRun) {
    // Names under .invalid never resolve, so the failure is certain.
    RunChildRun("unresolvable", "no-such-host.invalid");
}
