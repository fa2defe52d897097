// The Terminal Properties sheet and the Terminal Settings sheet, driven as a person would: values
// changed on the pages reach the running session only through OK on both sheets.
#include <gtest/gtest.h>

#include <cstdlib>

#include "OptionsTestSupport.h"
#include "engine/CGenTePage.h"
#include "engine/CGenTerminal.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/ProfileFile.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/Help.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "terminal/options/CCharSetPages.h"
#include "terminal/options/CTerminalOptionsSheet.h"
#include "terminal/options/OptionsCommands.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/options/TerminalTextPages.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options::testing {
namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

// Page indexes of the Terminal Settings sheet of the VT100.
enum { kDisplay = 0, kAnswerBack = 1, kPrinting = 2 };

// Drives the Terminal Properties sheet and the Terminal Settings sheet that its Configure button
// opens, then checks what OpenTerminalOptions, RunOptionsCommand and document save and open leave
// in the session's CTeData, the settings record and the registry. Scripts are queued outermost
// first: a Terminal Properties script queues the Terminal Settings script before it presses
// Configure, because the inner sheet opens inside that press. Values accepted on the inner sheet
// wait for the outer sheet's OK, so cancelling the outer sheet throws them away. Tests that open
// no window check the lookups that pick settings pages per emulator and national sets per keyboard
// layout, and check the options resources.
TEST_F(OptionsTest, SettingsChangedInBothSheetsReachTheSession) {
    CTeData* session = m_document.GetTeData();
    qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(0), "Terminal");
        EXPECT_EQ(w.PageCaption(1), "Keyboard");
        EXPECT_EQ(w.ItemText(IDC_TERMINAL_TYPE, w.Selection(IDC_TERMINAL_TYPE)), "VT100");
        EXPECT_EQ(w.GetText(IDC_TERM_VARIABLE), "vt100");
        KeepPicture(w, "terminal-properties");
        w.SetText(IDC_TERM_VARIABLE, "vt100-am");
        // Queued before Configure is pressed at the end of this outer script, since the settings
        // sheet opens during that press.
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
            ASSERT_EQ(s.PageCount(), 3);
            EXPECT_EQ(s.PageCaption(kAnswerBack), "Answer Back");
            EXPECT_EQ(s.PageCaption(kPrinting), "Printing");
            EXPECT_EQ(s.GetText(IDC_LINES), "24");
            KeepPicture(s, "terminal-settings-display");
            s.SetText(IDC_LINES, "30");
            s.SetText(IDC_NORMAL_COLUMNS, "100");
            s.SetCheck(IDC_LINE_CURSOR, 1);
            s.SetCheck(IDC_BLOCK_CURSOR, 0);
            ASSERT_TRUE(s.SelectPage(kAnswerBack));
            KeepPicture(s, "terminal-settings-answerback");
            s.SetText(IDC_ANSWERBACK_TEXT, "ok");
            // The Return button adds a carriage return to the text, which is why the session later
            // holds "ok\r".
            s.Press(IDC_ANSWERBACK_RETURN);
            ASSERT_TRUE(s.SelectPage(kPrinting));
            KeepPicture(s, "terminal-settings-printing");
            s.SetCheck(IDC_PRINT_TIMEOUT_ON, 1);
            s.SetText(IDC_PRINT_TIMEOUT, "12");
            s.Press(IDOK);
        });
        ASSERT_TRUE(w.Press(IDC_TERMINAL_CONFIGURE));
        // Nothing reached the session before OK.
        EXPECT_EQ(session->m_nLines, 24);
        w.Press(IDOK);
    });
    EXPECT_TRUE(OpenTerminalOptions(&m_document, nullptr, 0));
    EXPECT_EQ(session->m_nLines, 30);
    EXPECT_EQ(session->m_nColumns, 100);
    // The current page's rows follow the new line count as well, not just m_nLines.
    EXPECT_EQ(session->GetCurrentPage()->m_nRows, 30);
    EXPECT_FALSE(session->GetBlockCursor());
    EXPECT_EQ(session->GetAnswerBackMessage(), "ok\r");
    EXPECT_EQ(session->GetTerminalType(), "vt100-am");
    EXPECT_EQ(session->m_Printer.m_byCloseDelay, 12);
    // Accepting both sheets marks the session's settings to be kept and the document as modified.
    EXPECT_TRUE(session->m_bKeepSettings);
    EXPECT_TRUE(m_document.IsModified());
    CString stored;
    // The chosen emulator name is also written as the default value under Common\Emulators.
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "", REG_SZ + REG_CSTRING, &stored, 0, 1);
    EXPECT_EQ(stored, "VT100");
}

// Change... chooses among the fonts of the printer it is for: the default printer named in the profile,
// or the one chosen in the list; a default printer that cannot be opened is reported instead.
TEST_F(OptionsTest, PrinterFontIsChosenForThePrinterItNames) {
    // A printer that prints to a file under the test home, so that one device named in the cases
    // really exists.
    qrt::printing::AddFilePrinter("Font Printer", (qrt::test::TestHome() + "/font-printer.prn").c_str());
    CTeData* session = m_document.GetTeData();
    struct Case {
        const char* device; // the profile's default printer
        bool useDefault;
        bool offered;
    };
    // Trace of the three cases: the existing printer as default opens the font dialog; a missing
    // default printer gives the "not available" box; the same missing default with the box
    // unchecked and Font Printer picked from the list opens the font dialog again.
    for (const Case& c :
         {Case{"Font Printer,winspool,FILE:", true, true}, Case{"Gone Printer,winspool,X:", true, false},
          Case{"Gone Printer,winspool,X:", false, true}}) {
        // The profile's device entry has the form name,driver,port, and only its name part has to
        // match an installed printer.
        WriteProfileString("windows", "device", c.device);
        bool offered = false;
        CString told;
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
            qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
                ASSERT_TRUE(s.SelectPage(kPrinting));
                s.SetCheck(IDC_PRINT_DEFAULT_PRINTER, c.useDefault ? 1 : 0);
                if (!c.useDefault) {
                    ASSERT_TRUE(s.SelectText(IDC_PRINTER, "Font Printer"));
                }
                s.SetCheck(IDC_PRINT_DEFAULT_FONT, 0);
                s.SetCheck(IDC_PRINT_SELECT_FONT, 1);
                // Exactly one of the font dialog script or the message box answer is queued,
                // matching what Change Font is expected to open.
                if (c.offered) {
                    qrt::ui::ExpectModal(ModalMatch::Of(qrt::ui::ModalKind::FontDialog), [&](ModalWindow& f) {
                        offered = true;
                        f.ChooseFont("DejaVu Sans Mono", 11);
                    });
                } else {
                    qrt::ui::ExpectMessageBox(IDOK, &told);
                }
                s.Press(IDC_PRINT_CHANGE_FONT);
                // Both sheets are cancelled, so no chosen font may reach the session.
                s.Press(IDCANCEL);
            });
            w.Press(IDC_TERMINAL_CONFIGURE);
            w.Press(IDCANCEL);
        });
        OpenTerminalOptions(&m_document, nullptr, 0);
        // No queued script is left over, which proves that the expected window, and only that one,
        // appeared.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << c.device;
        EXPECT_EQ(offered, c.offered) << c.device;
        EXPECT_EQ(told, c.offered ? "" : "Specified printer is not available") << c.device;
    }
    EXPECT_EQ(session->m_Printer.GetFontBlock(), nullptr); // every sheet was cancelled
    // Clearing the profile entry and removing the printer keep later tests from seeing them.
    WriteProfileString("windows", "device", nullptr);
    qrt::printing::RemoveFilePrinter("Font Printer");
}

TEST_F(OptionsTest, CancelAfterAnAcceptedSettingsSheetLeavesTheSessionAlone) {
    CTeData* session = m_document.GetTeData();
    qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
            s.SetText(IDC_LINES, "40");
            s.Press(IDOK);
        });
        w.Press(IDC_TERMINAL_CONFIGURE);
        w.Press(IDCANCEL);
    });
    // OpenTerminalOptions returns false for a cancelled outer sheet even though the inner sheet
    // was accepted, and the 40 lines never arrive.
    EXPECT_FALSE(OpenTerminalOptions(&m_document, nullptr, 0));
    EXPECT_EQ(session->m_nLines, 24);
    EXPECT_FALSE(m_document.IsModified());
}

// A blink rate between the track bar's steps (a session file's) goes through OK as it is unless the user
// moves the track bar.
TEST_F(OptionsTest, ABlinkRateTheTrackBarCannotShowStaysUnlessMoved) {
    CTeData* session = m_document.GetTeData();
    const struct {
        int position; // where the user leaves the track bar; -1 untouched
        int rate;
    } cases[] = {{-1, 530}, {11, 530}, {12, 500}, {16, 0}};
    for (const auto& c : cases) {
        // Reset on every pass, because the previous case may have changed the interval.
        session->m_nCursorBlinkInterval = 530;
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
            qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
                EXPECT_EQ(s.Selection(IDC_BLINK_RATE), 11); // the step of 625 ms
                if (c.position >= 0) {
                    ASSERT_TRUE(s.Select(IDC_BLINK_RATE, c.position));
                }
                s.Press(IDOK);
            });
            w.Press(IDC_TERMINAL_CONFIGURE);
            w.Press(IDOK);
        });
        OpenTerminalOptions(&m_document, nullptr, 0);
        EXPECT_EQ(session->m_nCursorBlinkInterval, c.rate) << "track bar at " << c.position;
    }
}

TEST_F(OptionsTest, DisplayFieldsOutsideTheirRangesKeepThePage) {
    const struct {
        int id;
        const char* value;
        const char* message;
    } cases[] = {
        {IDC_NORMAL_COLUMNS, "19", "Please enter an integer between 20 and 200."},
        {IDC_WIDE_COLUMNS, "201", "Please enter an integer between 20 and 200."},
        {IDC_LINES, "0", "Please enter an integer between 1 and 100."},
        {IDC_LINES, "101", "Please enter an integer between 1 and 100."},
        {IDC_SCROLLBACK, "5001", "Please enter an integer between 0 and 5000."},
    };
    for (const auto& c : cases) {
        CString shown;
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
            qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
                s.SetText(c.id, c.value);
                // The error box opens during the OK press, so its answer is queued first, and its
                // text is compared after the sheets close.
                qrt::ui::ExpectMessageBox(IDOK, &shown);
                s.Press(IDOK);
                EXPECT_TRUE(s.IsOpen()) << c.value;
                // After the error the sheet stays open and puts focus back on the field that
                // failed.
                EXPECT_TRUE(s.HasFocus(c.id)) << c.value;
                // The bounds themselves are accepted.
                s.SetText(IDC_NORMAL_COLUMNS, "20");
                s.SetText(IDC_WIDE_COLUMNS, "200");
                s.SetText(IDC_LINES, "100");
                s.SetText(IDC_SCROLLBACK, "0");
                // Every field set to its bound is accepted and closes the sheet, so each case ends
                // with 100 lines in the session.
                s.Press(IDOK);
                EXPECT_FALSE(s.IsOpen());
            });
            w.Press(IDC_TERMINAL_CONFIGURE);
            w.Press(IDOK);
        });
        OpenTerminalOptions(&m_document, nullptr, 0);
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(m_document.GetTeData()->m_nLines, 100);
    }
}

TEST_F(OptionsTest, AnotherEmulationBringsItsOwnPagesAndCharacterSet) {
    CTeData* session = m_document.GetTeData();
    qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
        ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, "SCOANSI"));
        // Choosing the type fills in the TERM variable in lower case, before the settings sheet is
        // opened.
        EXPECT_EQ(w.GetText(IDC_TERM_VARIABLE), "scoansi");
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
            ASSERT_EQ(s.PageCount(), 4);
            EXPECT_EQ(s.PageCaption(1), "Default Character Set");
            EXPECT_EQ(s.PageCaption(3), "Advanced");
            ASSERT_TRUE(s.SelectPage(3));
            KeepPicture(s, "terminal-settings-advanced");
            // F1 over an option asks for that option's help.
            auto* tree = dynamic_cast<CTreeCtrl*>(CWnd::FromHandlePermanent(s.Item(IDC_ADVANCED_TREE)));
            ASSERT_NE(tree, nullptr);
            const HTREEITEM option = tree->GetChildItem(tree->GetRootItem());
            RECT place;
            ASSERT_TRUE(tree->GetItemRect(option, &place, TRUE));
            // The middle of the first option's rectangle, in tree client coordinates; it becomes
            // screen coordinates because SetCursorPos takes those.
            POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
            ::ClientToScreen(tree->m_hWnd, &middle);
            ::SetCursorPos(middle.x, middle.y);
            HELPINFO help;
            // Sent with the tree's own control id; the sheet's WM_HELP handling writes back the
            // string id of the option under the cursor.
            help.iCtrlId = IDC_ADVANCED_TREE;
            ::SendMessage(::GetParent(tree->m_hWnd), WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
            EXPECT_EQ(help.iCtrlId, IDS_IGNORE_8BIT_CSI);
            ASSERT_TRUE(s.SelectPage(1));
            KeepPicture(s, "terminal-settings-sco-charset");
            // Index 1 of this sheet is the SCO character set page, and the name chosen there
            // becomes the session's national set.
            EXPECT_TRUE(s.SelectText(IDC_SCO_CHARSET, "Code Page 850 - MS-DOS Latin-1"));
            s.Press(IDOK);
        });
        w.Press(IDC_TERMINAL_CONFIGURE);
        w.Press(IDOK);
    });
    EXPECT_TRUE(OpenTerminalOptions(&m_document, nullptr, 0));
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), "SCOANSI");
    EXPECT_EQ(session->GetTerminalType(), "scoansi");
    EXPECT_EQ(session->m_strNationalSet, "Code Page 850 - MS-DOS Latin-1");
}

// A session switched to another type with OK alone takes the new type's own screen size and status lines:
// a Wyse 60 host addresses 24 rows between its status and label lines.
TEST_F(OptionsTest, AnotherTypeTakesItsOwnScreenSizeAndStatusLines) {
    const struct {
        const char* type;
        int lines;
        int topReserved;
        int bottomReserved;
    } cases[] = {
        {"WY60", 26, 1, 1},
        {"VT420", 25, 0, 1},
        {"SCOANSI", 24, 0, 0},
        {"TVI955", 24, 0, 0},
    };
    // Run once with OK alone and once through the settings sheet; both paths must give the same
    // size and reserved lines.
    for (const bool configure : {false, true}) {
        for (const auto& c : cases) {
            qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
                ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, c.type));
                if (configure) {
                    qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& s) {
                        // The screen's rows, between the status lines.
                        EXPECT_EQ(s.GetText(IDC_LINES), "24") << c.type;
                        s.Press(IDOK);
                    });
                    w.Press(IDC_TERMINAL_CONFIGURE);
                }
                w.Press(IDOK);
            });
            EXPECT_TRUE(OpenTerminalOptions(&m_document, nullptr, 0));
            CTeData* session = m_document.GetTeData();
            EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), c.type);
            EXPECT_EQ(session->m_nLines, c.lines) << c.type;
            const CGenTePage* page = session->GetCurrentPage();
            EXPECT_EQ(page->m_nRows, c.lines) << c.type;
            EXPECT_EQ(page->m_nReservedTop, c.topReserved) << c.type;
            EXPECT_EQ(page->m_nReservedBottom, c.bottomReserved) << c.type;
        }
    }
}

// Modes that one emulation switched on do not follow the session into the next type chosen.
TEST_F(OptionsTest, AnEmulationsOwnModesEndWithIt) {
    const auto chooseType = [](CZnltermDoc& document, const char* type) {
        qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
            ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, type));
            w.Press(IDOK);
        });
        EXPECT_TRUE(OpenTerminalOptions(&document, nullptr, 0));
    };
    const auto host = [](CZnltermDoc& document, std::string bytes) {
        CTeData* data = document.GetTeData();
        data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(bytes.data()),
                                         static_cast<int>(bytes.size()));
    };
    const struct {
        const char* before;
        const char* setUp; // what the host sent to the earlier emulation
    } cases[] = {
        {"TVI955", ""},
        {"AT386", "\033[=4I"}, // the console's own colour for reversed text
        {"WY60", "\033e5"},    // new-line mode: every return also feeds a line
        {"SCOANSI", ""},       // a console's cursor shape
    };
    // Each case starts from a new document, so only what the earlier emulation set up could carry
    // over.
    for (const auto& c : cases) {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        chooseType(document, c.before);
        // The set-up bytes go straight to the emulator, as if the host had sent them while the
        // earlier type was active.
        host(document, c.setUp);
        chooseType(document, "VT100");
        // Reverse video; a backspace in the first column stays there; a return stays on its line.
        host(document, "\033[H\033[2J\033[1;6H\033[7mR\033[m\033[2;1H\bY\033[3;5H\rX");
        CGenTePage* page = document.GetTeData()->GetCurrentPage();
        // "\033[1;6H" counts rows and columns from 1, so the reversed R sits at row 0, column 5.
        EXPECT_NE(page->GetCurrentLineInfo(0)->GetAttr(5) & TE_ATTR_REVERSED, 0u) << c.before;
        // Stored in the colours of the text around it; the painter reverses it.
        EXPECT_EQ(page->GetCurrentLineInfo(0)->GetForeColour(5),
                  page->GetCurrentLineInfo(1)->GetForeColour(0))
            << c.before;
        EXPECT_EQ(page->GetCurrentLineInfo(0)->GetBackColour(5),
                  page->GetCurrentLineInfo(1)->GetBackColour(0))
            << c.before;
        EXPECT_EQ(page->GetCurrentLineInfo(1)->GetChar(0), 'Y') << c.before;
        EXPECT_EQ(page->GetCurrentLineInfo(2)->GetChar(0), 'X') << c.before;
        // "\033[3;5H" puts the cursor on row index 2, and the return after it has to leave it
        // there.
        EXPECT_EQ(page->m_nCursorRow, 2) << c.before;
        // The cursor shape left over from the earlier emulation must be back to -1, -1, 0.
        EXPECT_EQ(document.GetTeData()->m_nEmulatorShape, (std::array<int, 3>{-1, -1, 0})) << c.before;
    }
}

// What the emulation sets up that the session file does not keep is set up again when the file is opened.
TEST_F(OptionsTest, AnAT386SessionOpenedAgainWrapsItsCursor) {
    qrt::ui::ExpectModal(ModalMatch::Sheet("Terminal Properties"), [&](ModalWindow& w) {
        ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, "AT386"));
        w.Press(IDOK);
    });
    EXPECT_TRUE(OpenTerminalOptions(&m_document, nullptr, 0));
    const CString path = qrt::test::TestHome() + "/at386.zzt";
    // Saving and opening again checks that the AT386 behaviour is rebuilt on open rather than read
    // from the file.
    ASSERT_TRUE(m_document.OnSaveDocument(path.c_str()));
    CZnltermDoc opened;
    ASSERT_TRUE(opened.OnOpenDocument(path.c_str()));
    ASSERT_EQ(opened.GetTerminalSettingsRecord().GetEmulatorName(), "AT386");
    CTeData* data = opened.GetTeData();
    // A backspace in the first column wraps to the last column.
    std::string bytes = "\033[H\033[2J\033[2;1H\bW";
    data->GetEmulator()->CheckOutput(data, reinterpret_cast<BYTE*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
    CGenTePage* page = data->GetCurrentPage();
    // W is at column 0 of neither the first nor the second row, so the backspace did not stay in
    // the first column.
    EXPECT_NE(page->GetCurrentLineInfo(0)->GetChar(0), 'W');
    EXPECT_NE(page->GetCurrentLineInfo(1)->GetChar(0), 'W');
}

TEST(TerminalSettingsPages, FollowTheEmulator) {
    using CharSet = TerminalSettingsPages::CharSet;
    const struct {
        const char* name;
        bool answerBack;
        CharSet charSet;
        bool advanced;
    } cases[] = {
        {"VT100", true, CharSet::None, false},  {"VT220", true, CharSet::Dec, true},
        {"vt420", true, CharSet::Dec, true},    {"TI928", true, CharSet::Dec, false},
        {"SCO", false, CharSet::Sco, true},     {"sco", true, CharSet::Sco, true},
        {"SCOANSI", false, CharSet::Sco, true}, {"AT386", false, CharSet::Sco, true},
        {"THEOS", false, CharSet::Sco, false},  {"WY60", true, CharSet::Wyse, false},
        {"WYSE60", true, CharSet::Wyse, false}, {"TVI955", true, CharSet::None, false},
    };
    for (const auto& c : cases) {
        const TerminalSettingsPages pages = PagesForEmulator(c.name);
        EXPECT_EQ(pages.answerBack, c.answerBack) << c.name;
        EXPECT_EQ(pages.advanced, c.advanced) << c.name;
        EXPECT_EQ(pages.charSet, c.charSet) << c.name;
    }
}

TEST(NationalSets, FollowTheKeyboardLayout) {
    const struct {
        const char* layout;
        const char* dec;
        const char* designator;
        const char* wyse;
    } cases[] = {
        {"00000807", "Swiss NRC Set", "=", "Swiss NRC Set"},
        {"0000100c", "Swiss NRC Set", "=", "Swiss NRC Set"},
        {"00000409", "ASCII 7 bit", "B", "United Kingdom NRC Set"},
        {"00000809", "British", "A", "United Kingdom NRC Set"},
        {"0000080A", "Spanish NRC Set", "Z", "Latin America NRC Set"},
        {"00000416", "ASCII 7 bit", "B", "Portuguese NRC Set"},
        {"00000419", "ASCII 7 bit", "B", "Native mode"},
    };
    for (const auto& c : cases) {
        const NationalSet set = NationalSetForLayout(c.layout);
        EXPECT_STREQ(set.decLabel, c.dec) << c.layout;
        EXPECT_STREQ(set.decDesignator, c.designator) << c.layout;
        EXPECT_STREQ(set.wyseLabel, c.wyse) << c.layout;
    }
}

TEST(OptionsResources, TextsAreSortedAndTemplatesSound) {
    EXPECT_TRUE(OptionsTextsSorted());
    std::size_t count = 0;
    const OptionsTemplateEntry* entries = OptionsTemplates(&count);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(CheckDialogTemplate(*entries[i].dialog).empty()) << entries[i].id;
}

} // namespace
} // namespace qrt::term::options::testing

namespace qrt::term::options::testing {
namespace {

TEST_F(OptionsTest, KeyboardCommandOpensOnTheKeyboardPageAndAChosenTypeSurvivesIt) {
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Properties"), [&](qrt::ui::ModalWindow& w) {
        // The keyboard command opens the sheet at index 1, the Keyboard page, instead of the first
        // page.
        EXPECT_EQ(w.ActivePage(), 1);
        ASSERT_TRUE(w.SelectPage(0));
        ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, "SCOANSI"));
        // Away and back: the activation resets the current selection, the page stays marked.
        ASSERT_TRUE(w.SelectPage(1));
        ASSERT_TRUE(w.SelectPage(0));
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunOptionsCommand(&m_document, nullptr, ID_KEYBOARD_PROPERTIES));
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), "SCOANSI");
    EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), "scoansi");
    // The new emulation's default key map came with it.
    EXPECT_EQ(m_document.GetKeyMap()->GetTermKeyboardTypeName(), "SCO ANSI");
    // A command id that RunOptionsCommand does not handle returns false, and no sheet script is
    // queued for it.
    EXPECT_FALSE(RunOptionsCommand(&m_document, nullptr, 1));
}

TEST(ControlCharacters, ReplaceTheSelectionWithTheirReadableForm) {
    // These tests have no fixture, so they create their own application object.
    CWinApp app{"Options"};
    CAnswerBackPage page;
    page.m_strMessage = "abcde";
    CHelpPropertySheet sheet("Answer");
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Answer"), [&](qrt::ui::ModalWindow& w) {
        // Selects characters 1 to 3, "bcd"; Tab replaces them with the two characters "\t", giving
        // "a\te".
        SendMessage(w.Item(IDC_ANSWERBACK_TEXT), EM_SETSEL, 1, 4);
        w.Press(IDC_ANSWERBACK_TAB);
        EXPECT_EQ(w.GetText(IDC_ANSWERBACK_TEXT), "a\\te");
        // Escape inserts "\E" at the caret left after "\t", giving "a\t\Ee".
        w.Press(IDC_ANSWERBACK_ESCAPE);
        EXPECT_EQ(w.GetText(IDC_ANSWERBACK_TEXT), "a\\t\\Ee");
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(page.m_strMessage, "a\\t\\Ee");
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    // Automation state is reset here because no fixture does it for this test.
    qrt::ui::ResetAutomation();
}

TEST_F(OptionsTest, WyseNationalCharactersFollowTheLayoutAndReachTheSession) {
    // The layout comes from the environment, and it must still be set while OpenTerminalOptions
    // builds the sheet; it is unset only after that call returns.
    setenv("QRT_KEYBOARD_LAYOUT", "00000407", 1);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Properties"), [&](qrt::ui::ModalWindow& w) {
        ASSERT_TRUE(w.SelectText(IDC_TERMINAL_TYPE, "WY60"));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Settings"), [&](qrt::ui::ModalWindow& s) {
            ASSERT_EQ(s.PageCount(), 4);
            ASSERT_TRUE(s.SelectPage(2));
            EXPECT_EQ(s.GetText(IDC_WYSE_NATIONAL_LABEL), "German NRC Set");
            // The label shows the set chosen for the layout but stays disabled until the box is
            // checked.
            EXPECT_FALSE(s.IsEnabled(IDC_WYSE_NATIONAL_LABEL));
            s.SetCheck(IDC_WYSE_NATIONAL, 1);
            EXPECT_TRUE(s.IsEnabled(IDC_WYSE_NATIONAL_LABEL));
            KeepPicture(s, "terminal-settings-wyse-charset");
            s.Press(IDOK);
        });
        w.Press(IDC_TERMINAL_CONFIGURE);
        w.Press(IDOK);
    });
    EXPECT_TRUE(OpenTerminalOptions(&m_document, nullptr, 0));
    unsetenv("QRT_KEYBOARD_LAYOUT");
    EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetEmulatorName(), "WY60");
    EXPECT_EQ(m_document.GetTeData()->m_bUseNationalReplacement, 1);
}

} // namespace
} // namespace qrt::term::options::testing
