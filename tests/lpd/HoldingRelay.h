// A relay on a free loopback port between a program and its cupsd that can hold back cupsd's answers to
// print requests, or the print requests themselves. While holding answers, a connection that has carried
// a request to a printer ("POST /printers/...") gets nothing more of what cupsd sends (an interim "100
// Continue" still goes through, so that the request's body follows): cupsd has taken the job, the program
// has not heard so. While holding requests, a print request reaches cupsd only when released, whether or
// not the program is still there to hear the answer: the program has sent the whole request, cupsd has
// not yet taken it (a slow link to a cupsd on another host). A test stops the program at exactly that
// moment, then lets what was held go on or drops it. While trickling, a print request reaches cupsd a
// few bytes at a time, however long that takes and whether or not the program is still there: cupsd
// keeps taking a request whose bytes keep coming. Requests are told apart by their Content-Length. The
// holds apply to print requests, to requests that let a held job print (IPP Release-Job, told apart by
// the operation at the start of their body), or, for answers, to requests that make a witness of cupsd's
// restarts (IPP Create-Printer-Subscriptions) or drop one (IPP Cancel-Subscription).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qrt::test {

class HoldingRelay {
public:
    explicit HoldingRelay(unsigned short cupsdPort);
    ~HoldingRelay();
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    enum class Kind { kPrint, kRelease, kWitness, kDropWitness };

    // 0 when the relay could not listen.
    unsigned short Port() const { return m_port; }
    // Holds the answers on connections that carry requests of the kind.
    void Hold(bool on, Kind kind = Kind::kPrint);
    // Holds the requests of the kind that begin from now on (not answers).
    void HoldRequests(bool on, Kind kind = Kind::kPrint);
    // Connections whose answer from cupsd is being held.
    int Held() const;
    // Requests that came whole and are being held, and released ones whose program is gone, until cupsd
    // answers them.
    int HeldRequests() const;
    // Print requests that begin from now on go to cupsd at that many bytes a second (0: at once), in a
    // piece every 100 ms, after their first kilobyte (their heads: cupsd reads those in one go, and a
    // trickle there would hold up every other client of cupsd).
    void Trickle(size_t bytesPerSecond);
    // Held requests whose program still waits for their answer (its connection is open).
    int Waiting() const;
    // Print requests that came whole from the program and are on their way to cupsd at the trickle's pace.
    int Trickling() const;
    // Print requests begun (held, trickling or with cupsd) that cupsd has not answered yet.
    int AnswersDue() const;
    // Closes the program's side of the connections whose request trickles; the requests go on.
    void Cut();
    // Passes the rest of every trickling request on at once.
    void Hurry();
    // Passes on what was held and stops holding.
    void Release();
    // Passes on the held requests and stops holding requests; answers stay held as Hold says.
    void PassRequests();
    // Closes the connections whose answer or request is held, so that neither ever comes; stops holding.
    void Drop();

private:
    struct Pair {
        int client = -1;
        int server = -1;
        std::string head;         // the header of the client's current request, until it is whole
        size_t bodyLeft = 0;      // bytes of the current request's body still to come
        bool framed = true;       // the requests' lengths are known (else everything passes)
        bool print = false;       // a print request was seen
        bool release = false;     // a release request was seen
        bool witness = false;     // a request for a witness was seen
        bool dropWitness = false; // a request to drop a witness was seen
        std::string deciding;     // a request whose operation is not known yet: its head and body so far
        size_t decidingHead = 0;
        std::string held; // cupsd's answer, held
        bool holdingRequest = false;
        std::string heldRequest;     // the print request, held
        size_t rate = 0;             // bytes a second while the request trickles (0: passed at once)
        std::string trickle;         // what the client sent that is still to go to cupsd at that rate
        size_t headsLeft = 0;        // bytes of the trickled request that still go at once
        bool printAnswerDue = false; // a print request went, and cupsd has not answered it
    };
    void Run();
    void Wake();
    void Close(Pair& pair);
    // What the client sent: passed on to cupsd, or held.
    void FromClient(Pair& pair, const char* data, size_t size, bool holdPrints, bool holdReleases,
                    size_t trickleRate);
    // Bytes for cupsd: sent, or queued behind the trickle.
    static void Pass(Pair& pair, const char* data, size_t size);
    // What cupsd sent: notes the answer to a print request.
    static void FromServer(Pair& pair, const char* data, size_t size);

    unsigned short m_port = 0;
    unsigned short m_target = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock; // guards the fields below, which the relay's thread and the test share
    bool m_holding = false;
    bool m_holdingRequests = false;
    Kind m_holdKind = Kind::kPrint;
    Kind m_holdRequestKind = Kind::kPrint;
    bool m_release = false;
    bool m_passRequests = false;
    bool m_drop = false;
    bool m_cut = false;
    bool m_hurry = false;
    size_t m_trickleRate = 0;
    int m_held = 0;
    int m_heldRequests = 0;
    int m_waiting = 0;
    int m_trickling = 0;
    int m_answersDue = 0;
    std::thread m_thread;
};

// A print server that takes every connection and reads what comes, and never answers: a hung cupsd, or one
// behind a link that stalled. Its connections end with it.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when it could not listen.
    unsigned short Port() const { return m_port; }
    // Connections it took so far.
    int Taken() const { return m_taken; }

private:
    void Run();

    unsigned short m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_taken{0};
    std::thread m_thread;
};

} // namespace qrt::test
