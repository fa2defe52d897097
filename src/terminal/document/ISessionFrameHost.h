// What the session document asks of the main frame when a session comes in, however it was opened (File
// menu, command line, automation): the colour intensity on the bar and the screen, the session's bars and
// title bar, and the program's menus for the user level the session now gives.
#pragma once

class CZnltermDoc;

class ISessionFrameHost {
public:
    virtual ~ISessionFrameHost() = default;
    // The session's brightness, contrast and restricted colours on the colour-intensity bar and the view.
    virtual void ShowSessionColours(CZnltermDoc& document) = 0;
    // A session file was read: its status bar, toolbar and title bar as it says, and the menus and main
    // toolbar of the user level (a remote-controlled or read-only session gets the restricted ones).
    virtual void OnSessionOpened(CZnltermDoc& document) = 0;
};
