// The Telnet session over an in-memory link: the answer table, TERMINAL-TYPE, the receive filters with
// every input cut at every block boundary, output escaping with a link that takes little or refuses,
// binary mode, and a reader and a writer at once.
#include "connections/telnet/TelnetSession.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace telnet;
using Bytes = std::vector<BYTE>;

namespace {

// Records what the session sends. It takes at most `chunk` bytes a send and, once `budget` bytes have
// been taken, answers `refusal` until the budget is raised again.
class MemoryLink : public ITelnetLink {
public:
    // Each send takes at most `chunk` bytes and at most what is left of `budget`; an empty budget
    // refuses with `refusal` and takes nothing.
    LinkStatus Send(const BYTE* data, size_t length, size_t& taken) override {
        taken = 0;
        if (budget == 0)
            return refusal;
        // Example: chunk 2, budget 3, a 5-byte send takes 2 and leaves budget 1; the next takes 1
        // and leaves 0; the one after that is refused.
        taken = std::min({length, chunk, budget});
        budget -= taken;
        wire.insert(wire.end(), data, data + taken);
        // `sends` counts only sends that took bytes, so a refused call does not raise it.
        ++sends;
        return LinkStatus::Ok;
    }
    Bytes wire;
    int sends = 0;
    // SIZE_MAX for both chunk and budget means the link takes every send whole and never refuses.
    size_t chunk = SIZE_MAX;
    size_t budget = SIZE_MAX;
    LinkStatus refusal = LinkStatus::Retry;
};

// Ints are narrowed to BYTE so telnet command constants and plain values such as 255 can be mixed
// in one list.
Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values)
        bytes.push_back(static_cast<BYTE>(v));
    return bytes;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The session's reply to a terminal type request: IAC SB TERMINAL-TYPE IS, the name's bytes, then
// IAC SE.
Bytes TerminalTypeAnswer(const std::string& name) {
    return Cat({B({IAC, SB, OPT_TERMINAL_TYPE, TERMINAL_TYPE_IS}), Text(name), B({IAC, SE})});
}

const Bytes kTerminalTypeRequest = B({IAC, SB, OPT_TERMINAL_TYPE, TERMINAL_TYPE_SEND, IAC, SE});

struct Received {
    Bytes data;    // what reached the terminal
    Bytes answers; // what the session sent back
};

// A started session fed with the input cut before each of the given offsets.
Received Feed(const Bytes& input, const std::vector<size_t>& cuts, bool binary, const char* types) {
    // Start sends the session's own offers; clearing the wire afterwards leaves only the answers
    // to the input for the comparison.
    MemoryLink link;
    CTelnetSession session(link);
    session.Start(binary, types);
    link.wire.clear();
    Received result;
    size_t from = 0;
    // FilterReceived filters the block in place and returns how many leading bytes are data, so
    // only that prefix is kept as terminal data.
    auto feed = [&](size_t to) {
        Bytes block(input.begin() + static_cast<std::ptrdiff_t>(from),
                    input.begin() + static_cast<std::ptrdiff_t>(to));
        size_t kept = session.FilterReceived(block.data(), block.size());
        result.data.insert(result.data.end(), block.begin(),
                           block.begin() + static_cast<std::ptrdiff_t>(kept));
        from = to;
    };
    // Cuts must ascend and not pass the input's size; a cut equal to the previous one feeds an
    // empty block, and the final call feeds whatever is left.
    for (size_t cut : cuts)
        feed(cut);
    feed(input.size());
    result.answers = link.wire;
    return result;
}

struct FilterCase {
    const char* name;
    bool binary;
    const char* types;
    Bytes input;
    Bytes data;
    Bytes answers;
};

std::vector<FilterCase> FilterCases() {
    return {
        {"plain data", false, "vt100", Text("hello"), Text("hello"), {}},
        {"doubled IAC is one 255", false, "vt100", B({'a', 'b', IAC, IAC, 'c'}), B({'a', 'b', 255, 'c'}), {}},
        {"DO TERMINAL-TYPE after our WILL is silent",
         false,
         "vt100",
         Cat({Text("x"), B({IAC, DO, OPT_TERMINAL_TYPE}), Text("y")}),
         Text("xy"),
         {}},
        {"DO SUPPRESS-GO-AHEAD and WILL SUPPRESS-GO-AHEAD are silent",
         false,
         "vt100",
         B({IAC, DO, OPT_SUPPRESS_GO_AHEAD, IAC, WILL, OPT_SUPPRESS_GO_AHEAD}),
         {},
         {}},
        {"unoffered DO is refused", false, "vt100", B({IAC, DO, 31}), {}, B({IAC, WONT, 31})},
        {"unasked WILL is refused", false, "vt100", B({IAC, WILL, 5}), {}, B({IAC, DONT, 5})},
        {"WILL ECHO is accepted once",
         false,
         "vt100",
         B({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_ECHO}),
         {},
         B({IAC, DO, OPT_ECHO})},
        {"WONT and DONT need no answer",
         false,
         "vt100",
         B({IAC, WONT, OPT_SUPPRESS_GO_AHEAD, IAC, DONT, OPT_TERMINAL_TYPE, IAC, WONT, 7, IAC, DONT, 7}),
         {},
         {}},
        {"terminal type list is walked and its last name repeated",
         false,
         "vt320;vt100",
         Cat({kTerminalTypeRequest, kTerminalTypeRequest, kTerminalTypeRequest}),
         {},
         Cat({TerminalTypeAnswer("vt320"), TerminalTypeAnswer("vt100"), TerminalTypeAnswer("vt100")})},
        {"trailing separator repeats the only name",
         false,
         "vt220;",
         Cat({kTerminalTypeRequest, kTerminalTypeRequest}),
         {},
         Cat({TerminalTypeAnswer("vt220"), TerminalTypeAnswer("vt220")})},
        {"no terminal type answers unknown",
         false,
         "",
         kTerminalTypeRequest,
         {},
         TerminalTypeAnswer("unknown")},
        {"IAC inside a sub-negotiation does not end it", false, "vt100",
         Cat({B({IAC, SB, OPT_TERMINAL_TYPE, TERMINAL_TYPE_SEND, IAC, IAC, IAC, NOP, 'q', IAC, SE}),
              Text("z")}),
         Text("z"), TerminalTypeAnswer("vt100")},
        {"other sub-negotiations are dropped unanswered",
         false,
         "vt100",
         Cat({Text("a"), B({IAC, SB, 31, 0, 80, 0, 24, IAC, SE}), Text("b")}),
         Text("ab"),
         {}},
        {"a sub-negotiation never ended is not answered",
         false,
         "vt100",
         Cat({Text("a"), B({IAC, SB, OPT_TERMINAL_TYPE, TERMINAL_TYPE_SEND}), Text("bc")}),
         Text("a"),
         {}},
        {"DM is removed", false, "vt100", B({'a', IAC, DM, 'b', IAC, DM}), Text("ab"), {}},
        {"two-byte commands keep the byte after them",
         false,
         "vt100",
         B({'a', IAC, NOP, 'b', IAC, 249, 'c'}),
         Text("abc"),
         {}},
        {"CR NUL is CR in text mode", false, "vt100", B({'A', '\r', 0, 'B'}), B({'A', '\r', 'B'}), {}},
        {"only the NUL right after CR goes",
         false,
         "vt100",
         B({'\r', 0, 0, 'x', 0, '\r', '\n'}),
         B({'\r', 0, 'x', 0, '\r', '\n'}),
         {}},
        {"CR NUL is kept in binary mode", true, "vt100", B({'A', '\r', 0, 'B'}), B({'A', '\r', 0, 'B'}), {}},
        {"binary acceptance is silent",
         true,
         "vt100",
         B({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, IAC}),
         B({255}),
         {}},
        {"every byte value but IAC passes in binary mode",
         true,
         "vt100",
         [] {
             // The input doubles the byte equal to IAC, so the expected output below holds each of
             // the 256 values exactly once.
             Bytes all;
             for (int v = 0; v < 256; ++v) {
                 all.push_back(static_cast<BYTE>(v));
                 if (v == IAC)
                     all.push_back(IAC);
             }
             return all;
         }(),
         [] {
             Bytes all;
             for (int v = 0; v < 256; ++v)
                 all.push_back(static_cast<BYTE>(v));
             return all;
         }(),
         {}},
    };
}

} // namespace

TEST(TelnetSession, StartOffersOptionsInOrder) {
    for (bool binary : {false, true}) {
        MemoryLink link;
        CTelnetSession session(link);
        EXPECT_EQ(session.Start(binary, "vt100"), LinkStatus::Ok);
        // Without binary mode Start offers WILL and DO SUPPRESS-GO-AHEAD, then WILL TERMINAL-TYPE,
        // nine bytes in all.
        Bytes expected = B(
            {IAC, WILL, OPT_SUPPRESS_GO_AHEAD, IAC, DO, OPT_SUPPRESS_GO_AHEAD, IAC, WILL, OPT_TERMINAL_TYPE});
        if (binary)
            expected = Cat({B({IAC, WILL, OPT_BINARY, IAC, NOP, IAC, DO, OPT_BINARY, IAC, NOP}), expected});
        EXPECT_EQ(link.wire, expected);
        EXPECT_EQ(session.BinaryNow(), binary);
        // Right after Start only our own offers are recorded; no host flags are set yet.
        EXPECT_EQ(session.OptionState(OPT_TERMINAL_TYPE), STATE_SENT_WILL);
        EXPECT_EQ(session.OptionState(OPT_SUPPRESS_GO_AHEAD), STATE_SENT_WILL | STATE_SENT_DO);
    }
}

// Each case is fed whole, then cut once at every offset, then split into one-byte blocks; data and
// answers must match each time, so no filter state may depend on where a block ends.
TEST(TelnetSession, FiltersGiveTheSameResultWhereverTheBlocksAreCut) {
    for (const auto& c : FilterCases()) {
        SCOPED_TRACE(c.name);
        Received whole = Feed(c.input, {}, c.binary, c.types);
        EXPECT_EQ(whole.data, c.data);
        EXPECT_EQ(whole.answers, c.answers);
        // Cut 0 feeds an empty first block and cut equal to the size an empty last block, so both
        // ends also get an empty call.
        for (size_t cut = 0; cut <= c.input.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Received split = Feed(c.input, {cut}, c.binary, c.types);
            EXPECT_EQ(split.data, c.data);
            EXPECT_EQ(split.answers, c.answers);
        }
        std::vector<size_t> everyByte;
        for (size_t cut = 1; cut < c.input.size(); ++cut)
            everyByte.push_back(cut);
        Received bytewise = Feed(c.input, everyByte, c.binary, c.types);
        EXPECT_EQ(bytewise.data, c.data);
        EXPECT_EQ(bytewise.answers, c.answers);
    }
}

TEST(TelnetSession, OptionStatesFollowTheAnswerTable) {
    MemoryLink link;
    CTelnetSession session(link);
    session.Start(false, "vt100");
    Bytes in =
        B({IAC, DO, OPT_TERMINAL_TYPE, IAC, WILL, OPT_SUPPRESS_GO_AHEAD, IAC, WILL, OPT_ECHO, IAC, DO, 31});
    session.FilterReceived(in.data(), in.size());
    // DO TERMINAL-TYPE answers our earlier WILL, so HOST_DOES is added to SENT_WILL; WILL ECHO is
    // accepted, which sets SENT_DO and HOST_WILL; option 31 is refused and its state stays 0.
    EXPECT_EQ(session.OptionState(OPT_TERMINAL_TYPE), STATE_SENT_WILL | STATE_HOST_DOES);
    EXPECT_EQ(session.OptionState(OPT_SUPPRESS_GO_AHEAD), STATE_SENT_WILL | STATE_SENT_DO | STATE_HOST_WILL);
    EXPECT_EQ(session.OptionState(OPT_ECHO), STATE_SENT_DO | STATE_HOST_WILL);
    EXPECT_EQ(session.OptionState(31), 0);

    in = B({IAC, DONT, OPT_TERMINAL_TYPE, IAC, WONT, OPT_ECHO});
    session.FilterReceived(in.data(), in.size());
    // DONT and WONT clear every flag of their option, our offer included, which is why the later
    // DO gets WONT.
    EXPECT_EQ(session.OptionState(OPT_TERMINAL_TYPE), 0);
    EXPECT_EQ(session.OptionState(OPT_ECHO), 0);
    // Once DONT withdrew our WILL, a later DO is refused.
    link.wire.clear();
    in = B({IAC, DO, OPT_TERMINAL_TYPE});
    session.FilterReceived(in.data(), in.size());
    EXPECT_EQ(link.wire, B({IAC, WONT, OPT_TERMINAL_TYPE}));
}

namespace {

struct WriteCase {
    const char* name;
    bool binary;
    Bytes data;
    Bytes wire;
};

std::vector<WriteCase> WriteCases() {
    return {
        {"single IAC is doubled", false, B({255}), B({255, 255})},
        {"single CR gets a NUL", false, B({'\r'}), B({'\r', 0})},
        {"single byte as it is", false, B({'q'}), B({'q'})},
        {"bare CR inside text", false, B({'x', '\r', 'y'}), B({'x', '\r', 0, 'y'})},
        {"CR LF unchanged", false, B({'x', '\r', '\n'}), B({'x', '\r', '\n'})},
        {"CR last is bare", false, B({'x', '\r'}), B({'x', '\r', 0})},
        {"IACs and CRs mixed", false, B({255, '\r', 255, 255, 'a', '\r', '\r', '\n'}),
         B({255, 255, '\r', 0, 255, 255, 255, 255, 'a', '\r', 0, '\r', '\n'})},
        {"binary leaves CR alone but doubles IAC", true, B({'x', '\r', 0, 255, '\r'}),
         B({'x', '\r', 0, 255, 255, '\r'})},
    };
}

// A fresh session is started on the given link and its offers cleared, so the returned bytes are
// only what Write produced.
Bytes Written(const WriteCase& c, MemoryLink& link, size_t* consumedOut = nullptr) {
    CTelnetSession session(link);
    session.Start(c.binary, "vt100");
    link.wire.clear();
    size_t consumed = 0;
    EXPECT_EQ(session.Write(c.data.data(), c.data.size(), consumed), LinkStatus::Ok);
    if (consumedOut)
        *consumedOut = consumed;
    return link.wire;
}

} // namespace

TEST(TelnetSession, WriteEscapesWhateverTheLinkTakesAtOnce) {
    for (const auto& c : WriteCases()) {
        SCOPED_TRACE(c.name);
        // Chunks of 1, 2 and 3 bytes cut every escape at every point, for example IAC IAC arriving
        // in two sends; the wire must still equal the expected bytes and all input must be
        // consumed.
        for (size_t chunk : {SIZE_MAX, size_t{1}, size_t{2}, size_t{3}}) {
            MemoryLink link;
            link.chunk = chunk;
            size_t consumed = 0;
            EXPECT_EQ(Written(c, link, &consumed), c.wire);
            EXPECT_EQ(consumed, c.data.size());
        }
    }
}

// A Kermit server reads a packet by its length and may leave at once: the CR that ends the packet
// (CR NUL in text) must reach it in the same segment, or the host's shell reads it next.
TEST(TelnetSession, WriteHandsTheLinkTheWholeBlockAtOnce) {
    for (const bool binary : {false, true}) {
        MemoryLink link;
        CTelnetSession session(link);
        session.Start(binary, "vt100");
        link.wire.clear();
        link.sends = 0;
        // The packet ends in a bare CR, so in text mode the wire gets an extra NUL after it and in
        // binary mode the packet goes out unchanged.
        const Bytes packet = Text("\x01$ GF4\r");
        size_t consumed = 0;
        ASSERT_EQ(session.Write(packet.data(), packet.size(), consumed), LinkStatus::Ok);
        EXPECT_EQ(consumed, packet.size());
        // A single send means the escaped block, NUL included, went to the link in one Send call.
        EXPECT_EQ(link.sends, 1) << (binary ? "binary" : "text");
        EXPECT_EQ(link.wire, binary ? packet : Cat({packet, B({0})}));
    }
}

TEST(TelnetSession, WriteRefusedPartWayNeverRepeatsOrLosesBytes) {
    for (const auto& c : WriteCases()) {
        for (LinkStatus refusal : {LinkStatus::Retry, LinkStatus::Lost}) {
            for (size_t stop = 0; stop <= c.wire.size(); ++stop) {
                SCOPED_TRACE(std::string(c.name) + " stopped after " + std::to_string(stop));
                MemoryLink link;
                CTelnetSession session(link);
                session.Start(c.binary, "vt100");
                link.wire.clear();
                // The link takes `stop` bytes of the escaped output and then refuses, with Retry
                // or with Lost, so every prefix of the wire is tried.
                link.budget = stop;
                link.refusal = refusal;
                size_t done = 0;
                size_t consumed = 0;
                LinkStatus status = session.Write(c.data.data(), c.data.size(), consumed);
                // Refusal is reported only when the link took nothing; once some bytes went out
                // Write returns Ok with a partial count. For the single IAC with stop 1 the link
                // takes one 255, and the wire can end as 255 255 only if that IAC counts as
                // consumed and the second 255 is sent later, since sending the IAC again would
                // give three.
                if (consumed == 0 && !c.data.empty() && stop == 0)
                    EXPECT_EQ(status, refusal);
                else
                    EXPECT_EQ(status, LinkStatus::Ok);
                done += consumed;
                // The caller sends the rest once the link takes again.
                link.budget = SIZE_MAX;
                while (done < c.data.size()) {
                    ASSERT_EQ(session.Write(c.data.data() + done, c.data.size() - done, consumed),
                              LinkStatus::Ok);
                    // Each retry must consume something, or this loop would never end.
                    ASSERT_GT(consumed, 0u);
                    done += consumed;
                }
                // FlushPending sends whatever part of an escape the session still holds, such as
                // the second byte of a doubled IAC.
                EXPECT_EQ(session.FlushPending(), LinkStatus::Ok);
                EXPECT_EQ(link.wire, c.wire);
            }
        }
    }
}

TEST(TelnetSession, BinaryModeSwitchesOnlyWhenItMay) {
    MemoryLink link;
    CTelnetSession session(link);
    session.Start(false, "vt100");
    link.wire.clear();
    // Asking for the mode already in force sends nothing, whichever way it is asked.
    session.SetBinaryMode(false);
    EXPECT_TRUE(link.wire.empty());
    session.SetBinaryMode(true);
    EXPECT_EQ(link.wire, B({IAC, WILL, OPT_BINARY, IAC, NOP, IAC, DO, OPT_BINARY, IAC, NOP}));
    EXPECT_TRUE(session.BinaryNow());
    link.wire.clear();
    session.SetBinaryMode(true);
    EXPECT_TRUE(link.wire.empty());
    session.SetBinaryMode(false);
    // Switching off sends WONT and DONT BINARY, each followed by IAC NOP as when switching on.
    EXPECT_EQ(link.wire, B({IAC, WONT, OPT_BINARY, IAC, NOP, IAC, DONT, OPT_BINARY, IAC, NOP}));
    EXPECT_FALSE(session.BinaryNow());

    MemoryLink fixedLink;
    CTelnetSession fixed(fixedLink);
    // A session started in binary mode ignores a request to leave it: nothing is sent and it stays
    // binary.
    fixed.Start(true, "vt100");
    fixedLink.wire.clear();
    fixed.SetBinaryMode(false);
    EXPECT_TRUE(fixedLink.wire.empty());
    EXPECT_TRUE(fixed.BinaryNow());
}

namespace {

// Keeps each send apart, as a host reads it when the sends come slower than it reads.
class SegmentLink : public ITelnetLink {
public:
    // Every send is kept as its own segment and taken whole, so the test can see where each Send
    // call ended.
    LinkStatus Send(const BYTE* data, size_t length, size_t& taken) override {
        segments.emplace_back(data, data + length);
        taken = length;
        return LinkStatus::Ok;
    }
    std::vector<Bytes> segments;
};

// What a host that drops a NUL ending a read (taking it for the rest of a CR NUL) makes of the sends:
// the commands it parses and the data left.
struct HostView {
    std::vector<std::pair<BYTE, BYTE>> commands; // verb and option
    Bytes data;
};

// A trailing NUL is dropped from each segment before the segments are joined, then the stream is
// parsed: IAC IAC is one 255, IAC with a verb from WILL upward takes the next byte as its option,
// and any other IAC skips two bytes.
HostView ReadLikeAHostDroppingATrailingNul(const std::vector<Bytes>& segments) {
    Bytes stream;
    for (const Bytes& segment : segments)
        stream.insert(stream.end(), segment.begin(),
                      segment.end() - (!segment.empty() && segment.back() == 0 ? 1 : 0));
    HostView view;
    for (size_t k = 0; k < stream.size();) {
        if (stream[k] != IAC) {
            view.data.push_back(stream[k++]);
        } else if (k + 1 < stream.size() && stream[k + 1] == IAC) {
            view.data.push_back(IAC);
            k += 2;
        } else if (k + 2 < stream.size() && stream[k + 1] >= WILL) {
            view.commands.emplace_back(stream[k + 1], stream[k + 2]);
            k += 3;
        } else {
            k += 2;
        }
    }
    return view;
}

} // namespace

// BINARY's option code is 0: a command for it that ended a send lost its option to such a host, which
// took the first byte of the next send for it.
TEST(TelnetSession, BinaryCommandsStayWholeForAHostDroppingANulThatEndsARead) {
    struct Case {
        const char* name;
        std::function<void(CTelnetSession&)> act;
        std::vector<std::pair<BYTE, BYTE>> commands;
    };
    const Case cases[] = {
        {"switched on",
         [](CTelnetSession& s) { s.SetBinaryMode(true); },
         {{WILL, OPT_BINARY}, {DO, OPT_BINARY}}},
        {"switched off",
         [](CTelnetSession& s) {
             s.SetBinaryMode(true);
             s.SetBinaryMode(false);
         },
         {{WILL, OPT_BINARY}, {DO, OPT_BINARY}, {WONT, OPT_BINARY}, {DONT, OPT_BINARY}}},
        {"host's requests refused",
         [](CTelnetSession& s) {
             Bytes in = B({IAC, DO, OPT_BINARY});
             s.FilterReceived(in.data(), in.size());
             in = B({IAC, WILL, OPT_BINARY});
             s.FilterReceived(in.data(), in.size());
         },
         {{WONT, OPT_BINARY}, {DONT, OPT_BINARY}}},
    };
    // Were a binary command to end a segment, its option byte 0 would be dropped and the 's' of
    // the typed text read as its option, so both the command list and the data would come out
    // wrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentLink link;
        CTelnetSession session(link);
        session.Start(false, "vt100");
        link.segments.clear();
        c.act(session);
        const Bytes typed = Text("stty raw");
        size_t consumed = 0;
        ASSERT_EQ(session.Write(typed.data(), typed.size(), consumed), LinkStatus::Ok);
        const HostView host = ReadLikeAHostDroppingATrailingNul(link.segments);
        EXPECT_EQ(host.commands, c.commands);
        EXPECT_EQ(host.data, typed);
    }
}

TEST(TelnetSession, AnswerHeldByABusyLinkGoesOutBeforeTheNextData) {
    MemoryLink link;
    CTelnetSession session(link);
    session.Start(false, "vt100");
    link.wire.clear();
    // With a budget of 1 only the IAC of the IAC WONT 31 answer goes out; the session has to keep
    // the other two bytes.
    link.budget = 1;
    Bytes in = B({IAC, DO, 31});
    session.FilterReceived(in.data(), in.size());
    EXPECT_EQ(link.wire, B({IAC}));
    link.budget = SIZE_MAX;
    size_t consumed = 0;
    Bytes out = Text("ok");
    EXPECT_EQ(session.Write(out.data(), out.size(), consumed), LinkStatus::Ok);
    // The held WONT 31 reaches the wire before the written data, so the answer is not split by the
    // data.
    EXPECT_EQ(link.wire, B({IAC, WONT, 31, 'o', 'k'}));
}

// Every request of a flood within one block is answered when the link takes the answers; only a link
// that takes nothing makes the session keep a bounded queue.
TEST(TelnetSession, FloodOfRequestsInOneBlockLosesNoAnswer) {
    // Each request and each answer is 3 bytes, so 3000 requests give 9000 bytes of answers.
    constexpr int kRequests = 3000; // 9000 bytes of answers, far beyond what one queue holds
    Bytes in;
    Bytes expected;
    for (int i = 0; i < kRequests; ++i) {
        // Options 100 to 199 alternate between DO and WILL; none is offered or accepted, so every
        // one is refused with WONT or DONT.
        const BYTE option = static_cast<BYTE>(100 + i % 100);
        Bytes request = B({IAC, i % 2 ? WILL : DO, option});
        in.insert(in.end(), request.begin(), request.end());
        Bytes answer = B({IAC, i % 2 ? DONT : WONT, option});
        expected.insert(expected.end(), answer.begin(), answer.end());
    }
    MemoryLink link;
    link.chunk = 100;
    CTelnetSession session(link);
    session.Start(false, "vt100");
    link.wire.clear();
    // The block holds only commands, so nothing is left as terminal data.
    EXPECT_EQ(session.FilterReceived(in.data(), in.size()), 0u);
    // The 100-byte chunks force many sends, yet every answer arrives once and in order.
    EXPECT_EQ(link.wire, expected);

    MemoryLink blocked;
    // With the budget at 0 even Start's offers are refused, so answers pile up in the session
    // instead of going out.
    blocked.budget = 0;
    CTelnetSession held(blocked);
    held.Start(false, "vt100");
    Bytes again = in;
    held.FilterReceived(again.data(), again.size());
    blocked.budget = SIZE_MAX;
    EXPECT_EQ(held.FlushPending(), LinkStatus::Ok);
    EXPECT_GT(blocked.wire.size(), 0u);
    // When the link takes nothing the session keeps only part of the answers: some go out on the
    // flush, but no more than the bound checked here.
    EXPECT_LE(blocked.wire.size(), 4096u + 64u);
}

namespace {

// Takes bytes one at a time with a yield in between, so that the reader's answers and the writer's data
// get every chance to interleave; decodes the wire as the host would.
class SlowLink : public ITelnetLink {
public:
    // The mutex keeps the reader's and the writer's sends from mixing inside `wire`; at most two
    // bytes are taken per call and the yield invites a thread switch between calls.
    LinkStatus Send(const BYTE* data, size_t length, size_t& taken) override {
        std::lock_guard lock(guard);
        taken = std::min<size_t>(length, 2);
        wire.insert(wire.end(), data, data + taken);
        std::this_thread::yield();
        return LinkStatus::Ok;
    }
    std::mutex guard;
    Bytes wire;
};

} // namespace

TEST(TelnetSession, AnswersNeverSplitAnEscapeWhenReadingAndWritingAtOnce) {
    SlowLink link;
    CTelnetSession session(link);
    session.Start(false, "vt100");
    const int rounds = 500; // answers stay below what the session keeps while the writer holds the link
    // The reader keeps getting DO 31 and flushes the refusal it causes, while the main thread
    // writes at the same time through the same session.
    std::thread reader([&] {
        for (int i = 0; i < rounds; ++i) {
            Bytes in = B({IAC, DO, 31});
            session.FilterReceived(in.data(), in.size());
            session.FlushPending();
        }
    });
    Bytes sent;
    for (int i = 0; i < rounds; ++i) {
        // Each round's data escapes to 255 255 a CR NUL b on the wire, so a doubled IAC and a CR
        // NUL are both in play when answers are inserted.
        Bytes data = B({255, 'a', '\r', 'b'});
        size_t done = 0;
        // A Write may consume only part of the data, so the rest is sent in further calls until
        // all of it is taken.
        while (done < data.size()) {
            size_t consumed = 0;
            ASSERT_EQ(session.Write(data.data() + done, data.size() - done, consumed), LinkStatus::Ok);
            done += consumed;
        }
        sent.insert(sent.end(), data.begin(), data.end());
    }
    reader.join();
    // A refusal the reader queued after its last flush is sent here, so each request can be
    // counted.
    session.FlushPending(); // as the reader does every round

    // Decode: every IAC starts IAC IAC or IAC WONT 31, every CR is followed by NUL.
    Bytes data;
    int refusals = 0;
    const Bytes& w = link.wire;
    // Decoding starts at 9 to skip Start's text-mode offers: three commands of three bytes each.
    size_t k = 9; // the start's offers
    while (k < w.size()) {
        if (w[k] == IAC) {
            ASSERT_LT(k + 1, w.size());
            if (w[k + 1] == IAC) {
                data.push_back(IAC);
                k += 2;
            } else {
                // An IAC that is not doubled must open a complete WONT 31; an answer placed inside
                // an IAC IAC or between CR and NUL would fail here.
                ASSERT_EQ(w[k + 1], WONT);
                ASSERT_EQ(w[k + 2], 31);
                ++refusals;
                k += 3;
            }
        } else if (w[k] == '\r') {
            ASSERT_EQ(w[k + 1], 0);
            data.push_back('\r');
            k += 2;
        } else {
            data.push_back(w[k++]);
        }
    }
    EXPECT_EQ(data, sent);
    // Each of the reader's requests must be answered exactly once.
    EXPECT_EQ(refusals, rounds);
}
