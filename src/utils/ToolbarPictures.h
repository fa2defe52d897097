// Toolbar button pictures drawn in code: 16 x 15 pixels each, clear at that size and in the look of a
// desktop toolbar. The programs' toolbar bitmap resources are strips of them (one picture per button in
// button order), and the icon library's pictures are single ones on a mask colour of their own.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/Types.h"

inline constexpr int kToolbarPictureWidth = 16;
inline constexpr int kToolbarPictureHeight = 15;
// The colour that a toolbar takes as transparent in its bitmap (the button face of the classic look);
// no picture uses it for a pixel of its own.
inline constexpr COLORREF kToolbarStripBackground = RGB(192, 192, 192);

enum class ToolbarPicture {
    // Shapes in a colour of the caller's choice (the icon library's stock and the program's stand-ins).
    Separator,
    Missing,
    Globe,
    Keys,
    Script,
    Square,
    Circle,
    Triangle,
    Diamond,
    Bars,
    // Pictures of commands, in their own colours.
    NewPage,
    OpenFolder,
    Floppy,
    Scissors,
    CopyPages,
    Clipboard,
    Terminal,
    Application,
    Palette,
    RulesTable,
    FontLarger,
    FontSmaller,
    PlugConnected,
    PlugDisconnected,
    StopScript,
    User,
    PasswordKey,
    SendTerminalType,
    Lifebuoy,
    CommandPrompt,
    ReturnArrow,
    StopSquare,
    RecordDot,
    PropertySheet,
    ButtonRule,
    EditField,
    Highlight,
    DeleteCross,
    ArrowUp,
    ArrowDown,
    AddPage,
    DeletePage,
    AddPlus,
    Brush,
    ExitDoor,
    // Pictures of programs and host commands (the face-lifting wizard's sample entries).
    TextEditor,
    Calculator,
    RichText,
    FolderListing,
    Processes,
    Users,
    Printer,
    Envelope,
    WordProcessor,
    Spreadsheet,
    Database,
};

// One picture's pixels, top row first, on the given background colour. The colour paints the shapes;
// the pictures of commands keep their own colours and leave it unused.
std::vector<COLORREF> DrawToolbarPicture(ToolbarPicture picture, COLORREF colour, COLORREF background);
// A bitmap file (24 bits per pixel, bottom-up) of the pixels, width x height.
std::vector<unsigned char> EncodeBitmapFile(const std::vector<COLORREF>& pixels, int width, int height);
// A toolbar bitmap resource: the pictures side by side on kToolbarStripBackground, shapes in their
// stock colours.
std::vector<unsigned char> MakeToolbarBitmap(std::initializer_list<ToolbarPicture> pictures);
