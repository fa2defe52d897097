// The terminal program's command line: the switches that say which session to open (a session file, a
// session description file from the session wizard, a host) and how to start (silent, stealth, a
// number to dial). Parsing only records what was asked; start-up and the first session carry it out.
//
// Switches begin with "/" or "-"; the letter after it selects the switch and its case matters:
//     -STEALTH        no splash, main window not shown (unless the policy "NoStealthMode" forbids it)
//     -dial=NUMBER    the number a modem connection dials ("dial=" compared without case)
//     -name=HOST      the host of the first session; empty asks for one ("name=" without case)
//     -s              silent: no splash
//     -w FILE         a session description file; FILE may be in double quotes
// A word in double quotes holds a double quote of its own as two. Every other word is part of the session
// file name; successive words are joined without a blank. An unknown switch (any other letter, or an "S" not
// followed by "TEALTH") ends the parse: it is kept, with the word that begins with its letter, as the unknown
// switch, for start-up to refuse.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"

class CTerminalCommandLine {
public:
    // Result bits of Parse; kUnknownSwitch replaces them all.
    static constexpr int kSessionFileWord = 0x1;
    static constexpr int kSilentSwitch = 0x2;
    static constexpr int kUnknownSwitch = -1;

    // Asks the user for a host when "name=" was given empty; false when the user cancelled.
    using AskForHost = std::function<bool(CString& host)>;
    // Whether the administrator forbids stealth mode.
    using StealthForbidden = std::function<bool()>;

    // Turns the text into the fields below; the session file and the silent flag are reset first, the
    // other fields keep what earlier parses gave them. restrictedUser is bit 0 of the user level: a
    // restricted user's w switch keeps only the file name.
    int Parse(const CString& text, BOOL restrictedUser);

    CString m_strSessionFile;
    CString m_strUnknownSwitch; // "" unless an unknown switch ended the last parse
    CString m_strHostName;
    CString m_strDialNumber;
    CString m_strWizardFile;
    BOOL m_bShowSplash = TRUE;
    BOOL m_bStealth = FALSE;
    BOOL m_bSilent = FALSE;
    BOOL m_bWizardMode = FALSE;
    BOOL m_bLearnMode = FALSE;
    BOOL m_bFaceLiftOffer = FALSE;

    AskForHost m_askForHost;
    StealthForbidden m_stealthForbidden;
};

// What the terminal program's command line takes, as its --help and its refusal of an unknown switch
// show it.
CString TerminalCommandLineUsage();

// The command text of a program's arguments: joined with blanks, each argument that could otherwise
// split into several words or switches (blanks, tabs, double quotes, an absolute path) put in double
// quotes, a double quote of its own doubled. An argument from outside (a URL the desktop hands over) thus
// stays one word that reads back as it was, whatever it holds, and can never add a switch.
CString CommandTextFromArguments(const std::vector<std::string>& arguments);

// Takes the password of each "telnet://user:password@host" argument out of the process's own arguments
// once they were read: overwritten in place, since every local user can read them (ps,
// /proc/PID/cmdline) for as long as the program runs. The argument becomes "telnet://user@host".
void HidePasswordsInArguments(int argc, char** argv);

// A container starts the program with "/Embedding", the in-place channel's name and the object's file
// (empty: a new session to be saved into it). Takes the name and the file out of the arguments and leaves
// the switch for the framework; FALSE (arguments untouched) when the switch is not followed by a channel.
bool TakeEmbeddingArguments(std::vector<std::string>& arguments, CString& channel, CString& file);
