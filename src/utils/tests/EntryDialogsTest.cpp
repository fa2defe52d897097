// The entry and key-sequence dialogs and the hints, driven headless through the automation hook: what
// they show, what OK stores into the entries and Cancel keeps, and the sequence notation they convert.
#include <gtest/gtest.h>

#include "platform/Beep.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/WindowApi.h"
#include "utils/CHintsDlg.h"
#include "utils/CRemoteSequence.h"
#include "utils/CdlgceEntries.h"
#include "utils/LibraryStartup.h"

#include "RegistryFixture.h"
#include "UiFixture.h"
#include "UiPartsResources.h"
#include "WindowPictures.h"

namespace {

using qrt::ui::ModalWindow;

constexpr int IDC_TITLE = 20168;
constexpr int IDC_TITLE_LABEL = 20167;
constexpr int IDC_ACTION = 20165;
constexpr int IDC_ACTION_MENU = 20166;
constexpr int IDC_SCRIPT_NAME = 22126;
constexpr int IDC_SCRIPT_BROWSE = 22125;
constexpr int IDC_SEQUENCE = 22118;
constexpr int IDC_SEQUENCE_TITLE = 22320;
constexpr int IDC_PARAMETER = 22127;
constexpr int IDC_KEYBOARD_KEY = 22128;
constexpr int IDC_KEY_LIST = 22123;

class EntryDialogs : public UtilsUiTest {
protected:
    CWinApp app{"Entry Dialogs"};
};

TEST(UtilityWindowTemplates, EveryTemplateIsThereWithItsCaptionAndSound) {
    const struct {
        unsigned id;
        const char* caption;
    } templates[] = {
        {106, "Audio"},
        {166, "Action As"},
        {20111, "About "},
        {20112, nullptr},
        {20127, "Other Copyrights"},
        {22111, "Define Sequence"},
        {22120, "Choose Keyboard Key"},
        {22121, "Play Script"},
        {22122, "Component Configuration Files"},
        {22330, "Hint"},
        {22423, "Advanced"},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.id);
        const DialogTemplate* dialog = FindDialogTemplate(nullptr, MAKEINTRESOURCE(t.id));
        ASSERT_NE(dialog, nullptr);
        if (t.caption)
            EXPECT_STREQ(dialog->caption, t.caption);
        else
            EXPECT_EQ(dialog->caption, nullptr);
        EXPECT_EQ(CheckDialogTemplate(*dialog), CStringArray{});
    }
}

TEST_F(EntryDialogs, ActionAsFillsTheActionFromItsMenuAndStoresOnOK) {
    CceActionAs entry;
    entry.SetTitle("Home page");
    entry.SetURL("<P1> and <P3>");
    const struct {
        int command;
        const char* expected; // the action after choosing the item with the whole text selected
    } choices[] = {
        {20149, "http://"},   {20150, "ftp://"}, {20151, "telnet://"}, {20153, "file:///"},
        {20152, "gopher://"}, {20154, "news:"},  {20155, "mailto:"},
    };
    qrt::ui::ExpectDialog(166, [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_TITLE), "Home page");
        EXPECT_TRUE(w.IsEnabled(IDC_TITLE));
        EXPECT_TRUE(w.IsEnabled(IDOK));
        EXPECT_TRUE(w.SaveImage(WindowPicture("action-as")));

        // The next parameter after <P1> and <P3> is <P4>; it goes where the caret is.
        w.SendToItem(IDC_ACTION, EM_SETSEL, 0, 0);
        CString items;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [&](ModalWindow& menu) {
            items = menu.Text();
            menu.Press(20160);
        });
        w.Press(IDC_ACTION_MENU);
        EXPECT_EQ(items.substr(0, 15), "World Wide Web\n");
        EXPECT_EQ(w.GetText(IDC_ACTION), "<P4><P1> and <P3>");
        EXPECT_TRUE(w.HasFocus(IDC_ACTION));

        for (const auto& c : choices) {
            w.SendToItem(IDC_ACTION, EM_SETSEL, 0, -1);
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                                 [&](ModalWindow& menu) { menu.Press(c.command); });
            w.Press(IDC_ACTION_MENU);
            EXPECT_EQ(w.GetText(IDC_ACTION), c.expected) << c.command;
        }

        // Browsing puts the path where the selection was before the file dialog.
        w.SetText(IDC_ACTION, "run ARG");
        w.SendToItem(IDC_ACTION, EM_SETSEL, 4, 7);
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                             [](ModalWindow& menu) { menu.Press(20198); });
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](ModalWindow& files) { files.ChooseFiles({"/usr/bin/tool"}); });
        w.Press(IDC_ACTION_MENU);
        EXPECT_EQ(w.GetText(IDC_ACTION), "run /usr/bin/tool");

        w.SetText(IDC_ACTION, "");
        EXPECT_FALSE(w.IsEnabled(IDOK)) << "an empty action cannot be stored";
        w.SetText(IDC_ACTION, "http://example.invalid/<P1>");
        w.SetText(IDC_TITLE, "");
        EXPECT_FALSE(w.IsEnabled(IDOK)) << "nor an empty title";
        w.SetText(IDC_TITLE, "Look up");
        w.Press(IDOK);
    });
    EXPECT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetTitle(), "Look up");
    EXPECT_STREQ(entry.GetURL(), "http://example.invalid/<P1>");

    qrt::ui::ExpectDialog(166, [](ModalWindow& w) {
        w.SetText(IDC_ACTION, "changed");
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetURL(), "http://example.invalid/<P1>") << "Cancel keeps the entry";
}

TEST_F(EntryDialogs, ActionAsWithAFixedTitleStoresTheURL) {
    CceActionAs entry;
    entry.SetTitle("Fixed");
    entry.SetURL("telnet://host");
    entry.DisallowTitle();
    qrt::ui::ExpectDialog(166, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsEnabled(IDC_TITLE));
        EXPECT_FALSE(w.IsEnabled(IDC_TITLE_LABEL));
        w.SetText(IDC_ACTION, "telnet://other");
        w.Press(IDOK);
    });
    EXPECT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetTitle(), "Fixed");
    EXPECT_STREQ(entry.GetURL(), "telnet://other");
}

TEST_F(EntryDialogs, PlayScriptBrowsesForTheScriptAndNeedsATitle) {
    CcePlayScript entry;
    entry.SetTitle("Log in");
    qrt::ui::ExpectDialog(22121, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_SCRIPT_NAME), "");
        EXPECT_FALSE(w.IsEnabled(IDOK)) << "no script yet";
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](ModalWindow& files) { files.ChooseFiles({"/home/u/login.zzs"}); });
        w.Press(IDC_SCRIPT_BROWSE);
        EXPECT_EQ(w.GetText(IDC_SCRIPT_NAME), "/home/u/login.zzs");
        EXPECT_TRUE(w.IsEnabled(IDOK));
        EXPECT_TRUE(w.SaveImage(WindowPicture("play-script")));
        w.SetText(IDC_TITLE, "");
        EXPECT_FALSE(w.IsEnabled(IDOK));
        w.SetText(IDC_TITLE, "Log in here");
        w.Press(IDOK);
    });
    EXPECT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetTitle(), "Log in here");
    EXPECT_STREQ(entry.GetScriptName(), "/home/u/login.zzs");

    qrt::ui::ExpectDialog(22121, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_SCRIPT_NAME), "/home/u/login.zzs");
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](ModalWindow& files) { files.End(IDCANCEL); });
        w.Press(IDC_SCRIPT_BROWSE);
        EXPECT_EQ(w.GetText(IDC_SCRIPT_NAME), "/home/u/login.zzs") << "a cancelled browse changes nothing";
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(entry.ConfigureDialog());
}

TEST_F(EntryDialogs, SendSequenceEditsTheBytesInTheReadableNotation) {
    CceSendSequence entry;
    entry.SetTitle("Up");
    entry.SetSequence("\x1B[A");
    qrt::ui::ExpectDialog(22111, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Define Sequence");
        EXPECT_EQ(w.GetText(IDC_SEQUENCE_TITLE), "Up");
        EXPECT_TRUE(w.HasFocus(IDC_SEQUENCE_TITLE));
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "\\E[A");
        EXPECT_TRUE(w.IsVisible(IDC_PARAMETER));
        EXPECT_TRUE(w.SaveImage(WindowPicture("send-sequence")));
        w.SetText(IDC_SEQUENCE, "");
        EXPECT_FALSE(w.IsEnabled(IDOK));
        w.SetText(IDC_SEQUENCE, "^C");
        w.Press(IDOK);
    });
    EXPECT_TRUE(entry.ConfigureDialog());
    EXPECT_EQ(entry.GetSequenceBytes(), "\x03");
}

TEST(SendSequenceNotation, BytesReadBackAsThemselves) {
    const struct {
        CString bytes;
        const char* readable;
    } cases[] = {
        {"\x1B[A", "\\E[A"},
        {"\b\t\n\r", "\\b\\t\\n\\r"},
        {"\x7F", "\\0177"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \"hi\""},
        {"\x03\x1F", "^C^_"},
        {"^A", "\\^A"},
        {CString("\0@", 2), "\\0000@"},
        {"\xE9\x80", "\\0351\\0200"},
        {"<P1><KEY(F1)>", "<P1><KEY(F1)>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CdlgceSendSequence::BytesToReadable(c.bytes), c.readable);
        EXPECT_EQ(CdlgceSendSequence::ReadableToBytes(c.readable), c.bytes) << c.readable;
    }
    EXPECT_EQ(CdlgceSendSequence::ReadableToBytes("ab\\"), "ab") << "a trailing backslash ends the text";
}

TEST_F(EntryDialogs, DefineSequenceButtonsInsertAtTheCaret) {
    CdlgKeySequence dialog;
    dialog.m_strSequence = "x";
    qrt::ui::ExpectDialog(22111, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsVisible(IDC_PARAMETER));
        EXPECT_FALSE(w.IsVisible(IDC_SEQUENCE_TITLE));
        EXPECT_TRUE(w.SaveImage(WindowPicture("define-sequence")));
        const struct {
            int button;
            const char* text;
        } buttons[] = {{22113, "\\r"}, {22114, "\\t"}, {22115, "\\n"},
                       {22116, "\\b"}, {22117, "\\E"}, {22119, "\\0177"}};
        for (const auto& b : buttons) {
            w.SetText(IDC_SEQUENCE, "x");
            w.SendToItem(IDC_SEQUENCE, EM_SETSEL, 1, 1);
            w.Press(b.button);
            EXPECT_EQ(w.GetText(IDC_SEQUENCE), CString("x") + b.text);
            EXPECT_TRUE(w.HasFocus(IDC_SEQUENCE));
        }
        // Choose Keyboard Key puts its token where the selection was.
        w.SetText(IDC_SEQUENCE, "a-b");
        w.SendToItem(IDC_SEQUENCE, EM_SETSEL, 1, 2);
        qrt::ui::ExpectDialog(22120, [](ModalWindow& keys) {
            keys.Select(IDC_KEY_LIST, 1);
            keys.Press(IDOK);
        });
        w.Press(IDC_KEYBOARD_KEY);
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "a<KEY(F2)>b");
        w.SetText(IDC_SEQUENCE, "ls\\rexit\\0177");
        w.Press(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strSequence, "ls\\rexit\\0177");
    EXPECT_EQ(CRemoteSequence::Parse(dialog.m_strSequence), "ls\rexit\x7F");
}

TEST_F(EntryDialogs, ChooseKeyboardKeyListsEveryKeyInEveryShiftState) {
    const struct {
        int line;
        int mode;
        bool twice;
        const char* result;
    } cases[] = {
        {0, 22500, false, "<KEY(F1)>"},
        {0, 22501, true, "<PCKEY(F1)>"},
        {3 * 41, 22500, false, "<KEY(Shift-Ctrl-F1)>"},
        {6 * 41 + 28, 22501, false, "<PCKEY(Ctrl-Alt-PAGEUP)>"},
        {7 * 41 + 40, 22501, false, "<PCKEY(Shift-Ctrl-Alt-NEXT)>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        CdlgKeyTerminal dialog;
        qrt::ui::ExpectDialog(22120, [&](ModalWindow& w) {
            EXPECT_EQ(w.ItemCount(IDC_KEY_LIST), 328);
            EXPECT_EQ(w.Selection(IDC_KEY_LIST), 0);
            EXPECT_EQ(w.GetCheck(22500), 1);
            EXPECT_EQ(w.GetCheck(22501), 0);
            w.SetCheck(c.mode, 1);
            if (c.twice) { // on the first line, which is in view
                w.Click(IDC_KEY_LIST, POINT{5, 5}, false, true);
                return;
            }
            w.Select(IDC_KEY_LIST, c.line);
            w.Press(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_strResult, c.result);
    }
}

// A hint comes with the information beep; one switched off neither shows nor sounds.
TEST_F(EntryDialogs, AHintIsShownUntilTheUserSwitchesItOff) {
    const std::string hints = GetRegistryRoot() + "Hints";
    qrt::test::DeleteTree(HKEY_CURRENT_USER, hints);
    static int rung = 0;
    rung = 0;
    SetDesktopBell([] {
        ++rung;
        return true;
    });
    qrt::ui::ExpectDialog(22330, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Entry Dialogs");
        EXPECT_EQ(w.GetText(22509), LoadResourceString(nullptr, 22400));
        EXPECT_EQ(w.GetCheck(22508), 0);
        EXPECT_TRUE(w.SaveImage(WindowPicture("hint")));
        EXPECT_EQ(qrt::ui::CheckWindowLayout(w.Handle()), CStringArray{});
        w.Press(IDOK);
    });
    HintUser(22400);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, hints, "22400"), "<none>");
    EXPECT_EQ(rung, 1);

    qrt::ui::ExpectDialog(22330, [](ModalWindow& w) {
        w.SetCheck(22508, 1);
        w.Press(IDOK);
    });
    HintUser(22400);
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, hints, "22400"), std::string("\x01\0\0\0", 4));
    HintUser(22400); // switched off: no window comes up
    SetDesktopBell(nullptr);
    EXPECT_EQ(rung, 2);

    qrt::test::DeleteTree(HKEY_CURRENT_USER, hints);
}

TEST_F(EntryDialogs, AShortHintGetsATextAreaOf400Pixels) {
    qrt::ui::ExpectDialog(22330, [](ModalWindow& w) {
        RECT text{};
        ::GetWindowRect(w.Item(22509), &text);
        EXPECT_EQ(text.right - text.left, 400);
        EXPECT_EQ(w.GetText(22509), "Switch number 7");
        EXPECT_EQ(qrt::ui::CheckWindowLayout(w.Handle()), CStringArray{});
        w.Press(IDOK);
    });
    HintUser(IDS_NUMBERED, 7); // "Switch number %d"
    qrt::test::DeleteTree(HKEY_CURRENT_USER, GetRegistryRoot() + "Hints");
}

} // namespace
