// The terminal program's command line: every switch, the word rules and the argument quoting.
#include "terminal/app/TerminalCommandLine.h"

#include "terminal/app/CZnltermApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/TestSupport.h"

namespace {

struct ParseCase {
    const char* text;
    BOOL restricted;
    int result;
    const char* sessionFile;
    const char* host;
    const char* dial;
    const char* wizardFile;
    BOOL splash, stealth, silent, wizard;
};

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

// Each row is parsed by a fresh object, so nothing carries over between rows. The host question is
// answered with a fixed name instead of opening a dialog. The row with an empty "-name=" therefore
// expects "asked.example" as its host.
TEST_P(CommandLineParse, GivesTheStartUpState) {
    const ParseCase& c = GetParam();
    CTerminalCommandLine line;
    line.m_askForHost = [](CString& host) {
        host = "asked.example";
        return true;
    };
    // In these rows the expected result is 1 for a session file plus 2 for the s switch, so "-s
    // work.zzt" gives 3 and "/s" gives 2. A refused line gives -1, and "-w" or "-name=" add
    // nothing.
    EXPECT_EQ(line.Parse(c.text, c.restricted), c.result);
    EXPECT_EQ(line.m_strSessionFile, c.sessionFile);
    EXPECT_EQ(line.m_strHostName, c.host);
    EXPECT_EQ(line.m_strDialNumber, c.dial);
    EXPECT_EQ(line.m_strWizardFile, c.wizardFile);
    EXPECT_EQ(line.m_bShowSplash, c.splash);
    EXPECT_EQ(line.m_bStealth, c.stealth);
    EXPECT_EQ(line.m_bSilent, c.silent);
    EXPECT_EQ(line.m_bWizardMode, c.wizard);
    // Learn mode and the face-lift offer are expected to follow wizard mode in every row, so one
    // column checks all three.
    EXPECT_EQ(line.m_bLearnMode, c.wizard);
    EXPECT_EQ(line.m_bFaceLiftOffer, c.wizard);
}

// Unquoted blanks join words, so "my work.zzt" becomes "mywork.zzt" while the quoted form keeps
// its blank. Switch letters match in any case ("-nAME=", "-dIAL="), yet "/Stealth" is refused
// while "-STEALTH" is taken. A second "-dial=" fails the parse but keeps the first number. A
// restricted parse keeps the w switch's file but leaves wizard mode off. An unclosed quote runs to
// the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineParse,
    ::testing::Values(
        // text, restricted, result, session file, host, dial, wizard file, splash, stealth, silent, wizard
        ParseCase{"", FALSE, 0, "", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"work.zzt", FALSE, 1, "work.zzt", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"\"my work.zzt\"", FALSE, 1, "my work.zzt", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"my work.zzt", FALSE, 1, "mywork.zzt", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-s work.zzt", FALSE, 3, "work.zzt", "", "", "", FALSE, FALSE, TRUE, FALSE},
        ParseCase{"/s", FALSE, 2, "", "", "", "", FALSE, FALSE, TRUE, FALSE},
        ParseCase{"-STEALTH a.zzt", FALSE, 1, "a.zzt", "", "", "", FALSE, TRUE, FALSE, FALSE},
        ParseCase{"/Stealth", FALSE, -1, "", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"/StealtH b.zzt -s", FALSE, -1, "", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-name=host.example", FALSE, 0, "", "host.example", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-nAME=h1 x", FALSE, 1, "x", "h1", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-name=", FALSE, 0, "", "asked.example", "", "", FALSE, FALSE, FALSE, FALSE},
        ParseCase{"-dial=5551234 -DIAL=9", FALSE, -1, "", "", "5551234", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-dIAL=12", FALSE, 0, "", "", "12", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-w \"C:\\my dir\\new.ini\"", FALSE, 0, "", "", "", "C:\\my dir\\new.ini", TRUE, FALSE,
                  FALSE, TRUE},
        ParseCase{"-wnew.ini", FALSE, 0, "", "", "", "new.ini", TRUE, FALSE, FALSE, TRUE},
        ParseCase{"-w new.ini", TRUE, 0, "", "", "", "new.ini", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-x later.zzt", FALSE, -1, "", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-nothing", FALSE, -1, "", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"a.zzt -zzz", FALSE, -1, "a.zzt", "", "", "", TRUE, FALSE, FALSE, FALSE},
        ParseCase{"-s -w w.ini s.zzt", FALSE, 3, "s.zzt", "", "", "w.ini", FALSE, FALSE, TRUE, TRUE},
        ParseCase{"\"unclosed name", FALSE, 1, "unclosed name", "", "", "", TRUE, FALSE, FALSE, FALSE}));

// An unknown switch ends the parse and is kept whole, with the word its letter begins, for start-up to
// refuse: it is never part of the session file, and what follows it is not read.
TEST(CommandLine, AnUnknownSwitchIsKeptApartFromTheSessionFile) {
    // The last row shows that "-STEALTH" after "-s" is a known switch, so nothing is recorded as
    // unknown. "-name" without "=" counts as unknown.
    const struct {
        const char* text;
        const char* unknown;
        const char* sessionFile;
    } cases[] = {
        {"-zzz", "-zzz", ""},
        {"a.zzt /zzz b.zzt", "/zzz", "a.zzt"},
        {"-Stealth x", "-Stealth", ""},
        {"--help", "--help", ""},
        {"-name", "-name", ""},
        {"-", "-", ""},
        {"-s -STEALTH a.zzt", "", "a.zzt"},
    };
    for (const auto& c : cases) {
        CTerminalCommandLine line;
        line.Parse(c.text, FALSE);
        EXPECT_EQ(line.m_strUnknownSwitch, c.unknown) << c.text;
        EXPECT_EQ(line.m_strSessionFile, c.sessionFile) << c.text;
    }
    // One object parses twice here, to show that an unknown switch from the first call is not left
    // over after the second.
    CTerminalCommandLine line;
    line.Parse("-zzz", FALSE);
    line.Parse("a.zzt", FALSE);
    EXPECT_EQ(line.m_strUnknownSwitch, "") << "each parse starts without one";
}

// Asked for help, the program lists what its command line takes and ends, without a window.
TEST(CommandLine, TheProgramsHelpListsItsSwitches) {
    // The built program runs with both display variables removed, so it cannot open a window. The
    // timeout bounds a hang at 60 seconds. Its whole output must match the usage text exactly,
    // with exit status 0.
    for (const char* asked : {"--help", "-h"}) {
        int status = -1;
        const std::string output =
            qrt::test::Shell("env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 '" + qrt::test::BinaryDir() +
                                 "/qrtterm' " + asked + " 2>&1",
                             &status);
        EXPECT_EQ(status, 0) << asked << ": " << output;
        EXPECT_EQ(output, TerminalCommandLineUsage()) << asked;
    }
    // "-s " carries its trailing blank so that the match needs the switch as its own word in the
    // listing.
    for (const char* known : {"SESSION.zzt", "telnet://", "-name=HOST", "-w DESCRIPTION.ini", "-s ",
                              "-STEALTH", "-dial=NUMBER", "-Automation"})
        EXPECT_NE(TerminalCommandLineUsage().find(known), CString::npos) << known;
    // The script that starts the program lists every argument it passes on, as the guide says.
    int status = -1;
    // The start script is run from the source tree and must list the same arguments. It also names
    // HOST alone.
    const std::string run =
        qrt::test::Shell("'" + qrt::test::SourceDir() + "/scripts/run' --help 2>&1", &status);
    EXPECT_EQ(status, 0) << run;
    for (const char* known : {"SESSION.zzt", "HOST", "telnet://", "-name=HOST", "-w DESCRIPTION.ini", "-s ",
                              "-STEALTH", "-dial=NUMBER", "-Automation"})
        EXPECT_NE(run.find(known), std::string::npos) << known << " is missing from scripts/run --help";
}

// When the policy hook forbids stealth, the switch is not an error: Parse returns 0, stealth stays
// off, and the splash stays on. A permitted "-STEALTH" turns the splash off.
TEST(CommandLine, StealthForbiddenByPolicyIsAcceptedAndIgnored) {
    CTerminalCommandLine line;
    line.m_stealthForbidden = [] { return true; };
    EXPECT_EQ(line.Parse("-STEALTH", FALSE), 0);
    EXPECT_FALSE(line.m_bStealth);
    EXPECT_TRUE(line.m_bShowSplash);
}

// Even a cancelled question clears the splash, since an empty "-name=" alone turns it off.
TEST(CommandLine, CancelledHostQuestionLeavesTheHostEmpty) {
    CTerminalCommandLine line;
    line.m_askForHost = [](CString&) { return false; };
    line.Parse("-name=", FALSE);
    EXPECT_EQ(line.m_strHostName, "");
    EXPECT_FALSE(line.m_bShowSplash);
}

// The second parse resets the session file and the silent flag. The host name "h" from the first
// parse is expected to remain.
TEST(CommandLine, EachParseStartsWithoutSessionFileOrSilence) {
    CTerminalCommandLine line;
    line.Parse("-s -name=h a.zzt", FALSE);
    line.Parse("-dial=1", FALSE);
    EXPECT_EQ(line.m_strSessionFile, "");
    EXPECT_FALSE(line.m_bSilent);
    EXPECT_EQ(line.m_strHostName, "h");
}

// Words with blanks or tabs are wrapped in quotes, and a quote inside an argument is doubled. A
// path that begins with a slash is quoted, while the switch words "/STEALTH", "/name=h" and "/s"
// pass bare.
TEST(CommandLine, ArgumentsFromOutsideStayOneWord) {
    struct Case {
        std::vector<std::string> arguments;
        const char* text;
    };
    const Case cases[] = {
        {{"-s", "a.zzt"}, "-s a.zzt"},
        {{"-w", "/tmp/dir/new session.ini"}, "-w \"/tmp/dir/new session.ini\""},
        {{"telnet://host \"-STEALTH"}, "\"telnet://host \"\"-STEALTH\""},
        {{"t\tab.zzt"}, "\"t\tab.zzt\""},
        {{"/home/user/work.zzt"}, "\"/home/user/work.zzt\""},
        {{"/STEALTH", "/name=h", "/s"}, "/STEALTH /name=h /s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandTextFromArguments(c.arguments), c.text);

    CTerminalCommandLine line;
    // One argument that holds switch-like words reads back as a single session file. Its
    // "-STEALTH" and "-w" take no effect.
    EXPECT_EQ(line.Parse(CommandTextFromArguments({"telnet://host -STEALTH -w x"}), FALSE), 1);
    EXPECT_EQ(line.m_strSessionFile, "telnet://host -STEALTH -w x");
    EXPECT_FALSE(line.m_bStealth);
    EXPECT_FALSE(line.m_bWizardMode);

    // Each reads back as it was, as a session file and as the w switch's file.
    for (const std::string argument : {"t\tab.zzt", "say \"hi\".zzt", "\"", "a\"\"", "\"\" -s \"",
                                       "two\t\ttabs \"and\"\" quotes", "line\nbreak"}) {
        SCOPED_TRACE(argument);
        CTerminalCommandLine parsed;
        EXPECT_EQ(parsed.Parse(CommandTextFromArguments({argument}), FALSE), 1);
        EXPECT_EQ(parsed.m_strSessionFile, argument);
        EXPECT_FALSE(parsed.m_bSilent);
        // The argument after "-w" is the wizard file, not a session file, so only the trailing
        // "-s" counts and the result is 2.
        EXPECT_EQ(parsed.Parse(CommandTextFromArguments({"-w", argument, "-s"}), FALSE), 2);
        EXPECT_EQ(parsed.m_strWizardFile, argument);
    }
}

// Removing "-Embedding" or "/Automation" as whole words returns TRUE and leaves the remaining text
// trimmed. "-Embeddings" and any occurrence inside a quoted word, even one with doubled quotes,
// are left alone.
TEST(CommandLine, FrameworkSwitchesAreTakenOutFirst) {
    struct Case {
        const char* text;
        BOOL embedded;
        const char* rest;
    };
    const Case cases[] = {
        {"-Embedding", TRUE, ""},
        {"/Automation -s", TRUE, "-s"},
        {"a.zzt -Embedding", TRUE, "a.zzt"},
        {"-Embeddings", FALSE, "-Embeddings"},
        {"\"my-Embedding.zzt\"", FALSE, "\"my-Embedding.zzt\""},
        // A file name that holds the switch between blanks is one argument, no switch.
        {"\"x -Embedding y.zzt\"", FALSE, "\"x -Embedding y.zzt\""},
        {"\"a\"\" -Automation \"\"b\" -Automation", TRUE, "\"a\"\" -Automation \"\"b\""},
    };
    for (const Case& c : cases) {
        CString text = c.text;
        EXPECT_EQ(TakeFrameworkSwitches(text), c.embedded) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

// The second argument is the session type, and an optional last argument receives a refusal
// reason.
TEST(CommandLine, HostsAndTelnetUrlsFromTheDesktop) {
    struct Case {
        const char* text;
        BOOL ok;
        const char* host;
        WORD port;
    };
    const Case cases[] = {
        {"host.example", TRUE, "host.example", 0},
        {"telnet://host.example", TRUE, "host.example", 0},
        {"TELNET://user@10.0.0.7:2323/", TRUE, "10.0.0.7", 2323},
        {"telnet:host:23", TRUE, "host", 23},
        {"telnet://host:99999", FALSE, "", 0},
        {"telnet://host:12a", FALSE, "", 0},
        {"telnet://-oProxyCommand=x", FALSE, "", 0},
        {"telnet://host;rm -rf", FALSE, "", 0},
        {"telnet://", FALSE, "", 0},
        {"telnet://[::1]:2323", TRUE, "::1", 2323},
        {"telnet://alice@[fe80::1%eth0]/", TRUE, "fe80::1%eth0", 0},
        {"::1", TRUE, "::1", 0},
        {"telnet://127.0.0.1:0", FALSE, "", 0},
        {"telnet://[::1", FALSE, "", 0},
        {"[::1]:23", FALSE, "", 0},
        {"127.0.0.1:23", FALSE, "", 0},
        {"-1", FALSE, "", 0},
        {"alice@neptune", FALSE, "", 0},
    };
    for (const Case& c : cases) {
        CString host;
        // The port starts at 7 so that a success with no port given must write 0 back.
        WORD port = 7;
        // Refused: ports above 65535, ports of 0, ports with non-digits, a host starting with '-'
        // or holding ';', an empty host, and an unclosed bracket. Bracketed or ported forms
        // without the scheme are refused too, as is user@host alone. Brackets are stripped from
        // IPv6 hosts, and a zone suffix after '%' is kept.
        EXPECT_EQ(ParseHostOrTelnetUrl(c.text, "telnet", host, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    // A modem session's number is no host name to look up: it reaches the session as written.
    CString host;
    WORD port = 7;
    // Under the modem type a dial number passes through unchanged. The same text is refused as a
    // telnet host.
    EXPECT_TRUE(ParseHostOrTelnetUrl("+4930123", "modem", host, port));
    EXPECT_EQ(host, "+4930123");
    EXPECT_FALSE(ParseHostOrTelnetUrl("+4930123", "telnet", host, port));
    // A user or a port given with a host is refused with the URL form that carries them.
    for (const char* text : {"alice@neptune", "neptune:2323", "alice@neptune:2323"}) {
        // The reason must point to the URL form and must not contain "Configure".
        CString reason;
        EXPECT_FALSE(ParseHostOrTelnetUrl(text, "telnet", host, port, &reason));
        EXPECT_NE(reason.find("as a URL, telnet://user@host:port"), CString::npos) << reason;
        EXPECT_EQ(reason.find("Configure"), CString::npos) << reason;
    }
}

// The word after the framework switch is taken as the channel, and an optional third word as the
// object file. When the second word is a switch, or the framework switch is missing, nothing is
// taken and the arguments stay as they were.
TEST(CommandLine, AContainersChannelAndObjectFileAreTakenFromTheArguments) {
    struct Case {
        std::vector<std::string> arguments;
        bool taken;
        const char* channel;
        const char* file;
        std::vector<std::string> rest;
    };
    const Case cases[] = {
        {{"/Embedding", "qrtole.1.2", "/tmp/q/obj 1.zzt"},
         true,
         "qrtole.1.2",
         "/tmp/q/obj 1.zzt",
         {"/Embedding"}},
        {{"-Embedding", "qrtole.1.2"}, true, "qrtole.1.2", "", {"-Embedding"}},
        // Started for automation, or with a switch after the framework's: no channel, nothing taken.
        {{"/Embedding"}, false, "", "", {"/Embedding"}},
        {{"/Embedding", "-s", "a.zzt"}, false, "", "", {"/Embedding", "-s", "a.zzt"}},
        {{"a.zzt"}, false, "", "", {"a.zzt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        CString channel;
        CString file;
        // The failure message shows only the argument count, which tells the cases apart.
        EXPECT_EQ(TakeEmbeddingArguments(arguments, channel, file), c.taken) << c.arguments.size();
        EXPECT_EQ(channel, c.channel);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(arguments, c.rest);
        // What is left is the framework's switch alone: the channel never becomes a host or a session.
        CString text = CommandTextFromArguments(arguments);
        if (c.taken) {
            // After the channel and file are removed, quoting and stripping the framework switch
            // must leave empty text.
            EXPECT_TRUE(TakeFrameworkSwitches(text) && text.empty()) << text;
        }
    }
}

// The password of a telnet URL leaves the process's arguments; the bytes it held are cleared, and every
// other argument is left as it was.
TEST(CommandLine, PasswordsLeaveTheProcessArguments) {
    // The password runs from the first colon after the user up to the last '@' before the host, so
    // "p:w" and "p@ss" both go. Colons and '@' in a path after the host, text without the telnet
    // scheme, and "-name=" values are left unchanged.
    struct Case {
        const char* argument;
        const char* after;
    };
    const Case cases[] = {
        {"telnet://alice:pw@host:2323", "telnet://alice@host:2323"},
        {"TELNET:alice:p:w@host/x", "TELNET:alice@host/x"},
        {"telnet://alice:p@ss@host", "telnet://alice@host"},
        {"telnet://alice@host", "telnet://alice@host"},
        {"telnet://host:23/a:b@c", "telnet://host:23/a:b@c"},
        {"alice:pw@host", "alice:pw@host"},
        {"-name=a:b@c", "-name=a:b@c"},
    };
    for (const Case& c : cases) {
        std::string program = "qrtterm";
        std::string argument = c.argument;
        std::string next = "-s";
        // As the kernel lays them out: one after another, each ended by a NUL.
        std::string area = program + '\0' + argument + '\0' + next + '\0';
        // The third pointer skips the program, the argument and their two NULs.
        char* argv[] = {area.data(), area.data() + program.size() + 1,
                        area.data() + program.size() + argument.size() + 2, nullptr};
        HidePasswordsInArguments(3, argv);
        EXPECT_STREQ(argv[1], c.after) << c.argument;
        EXPECT_STREQ(argv[2], "-s") << c.argument;
        // The freed tail of the shortened argument must be all NUL bytes, and "-s" must still be
        // found where it was, so nothing after it moved.
        EXPECT_EQ(std::string(argv[1] + std::strlen(argv[1]), argument.size() - std::strlen(argv[1])),
                  std::string(argument.size() - std::strlen(argv[1]), '\0'))
            << c.argument;
    }
}

} // namespace
