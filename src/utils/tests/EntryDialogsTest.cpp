// The entry and key-sequence dialogs, driven as a user drives them: the sequence buttons, the key
// chooser, the send-sequence, action and script entries, and OK only while the required texts are there.
// QRT_DIALOG_PICTURES names a folder that receives a picture of each dialog.
#include <cstdlib>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "utils/CRemoteSequence.h"
#include "utils/CceBase.h"
#include "utils/CdlgKeySequence.h"
#include "utils/CdlgKeyTerminal.h"
#include "utils/CdlgceEntryDialogs.h"

namespace {

using qrt::ui::ModalWindow;

enum : int {
    IDC_SEQUENCE = 22118,
    IDC_RETURN = 22113,
    IDC_TAB = 22114,
    IDC_NEWLINE = 22115,
    IDC_BACKSPACE = 22116,
    IDC_ESCAPE = 22117,
    IDC_DEL = 22119,
    IDC_PARAMETER = 22127,
    IDC_KEYBOARD_KEY = 22128,
    IDC_TITLE = 20168,
    IDC_TITLE_LABEL = 20167,
    IDC_ACTION = 20165,
    IDC_SCHEME_MENU = 20166,
    IDC_SCRIPT_NAME = 22126,
    IDC_SCRIPT_BROWSE = 22125,
};

void Picture(const ModalWindow& w, const char* name) {
    if (const char* folder = std::getenv("QRT_DIALOG_PICTURES")) {
        EXPECT_TRUE(w.SaveImage(CString(folder) + "/" + name + ".png"));
    }
}

class EntryDialogs : public UtilsUiTest {};

} // namespace

TEST_F(EntryDialogs, SequenceButtonsInsertTheirNotationAndTheKeyChooserItsToken) {
    CdlgKeySequence dialog;
    dialog.m_strSequence = "x";
    qrt::ui::ExpectDialog(CdlgKeySequence::IDD, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "x");
        EXPECT_FALSE(w.IsVisible(IDC_PARAMETER));
        w.SetText(IDC_SEQUENCE, "");
        for (int button : {IDC_RETURN, IDC_TAB, IDC_NEWLINE, IDC_BACKSPACE, IDC_ESCAPE, IDC_DEL})
            w.Press(button);
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "\\r\\t\\n\\b\\E\\0177");
        EXPECT_TRUE(w.HasFocus(IDC_SEQUENCE));
        qrt::ui::ExpectDialog(CdlgKeyTerminal::IDD, [](ModalWindow& chooser) {
            Picture(chooser, "choose-keyboard-key");
            ASSERT_EQ(chooser.ItemCount(CdlgKeyTerminal::IDC_KEYS), 8 * 41);
            EXPECT_EQ(chooser.Selection(CdlgKeyTerminal::IDC_KEYS), 0);
            EXPECT_EQ(chooser.ItemText(CdlgKeyTerminal::IDC_KEYS, 3 * 41), "Shift-Ctrl-F1");
            EXPECT_EQ(chooser.GetCheck(CdlgKeyTerminal::IDC_TERMINAL_KEY), 1);
            EXPECT_TRUE(chooser.SelectText(CdlgKeyTerminal::IDC_KEYS, "Ctrl-Alt-PAGEUP"));
            chooser.Press(CdlgKeyTerminal::IDC_PC_KEY);
            chooser.Press(IDOK);
        });
        w.Press(IDC_KEYBOARD_KEY);
        Picture(w, "define-sequence");
        w.Press(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strSequence, "\\r\\t\\n\\b\\E\\0177<PCKEY(Ctrl-Alt-PAGEUP)>");
    EXPECT_EQ(CRemoteSequence::Parse(dialog.m_strSequence).substr(0, 6), "\r\t\n\b\x1b\x7f");
}

TEST_F(EntryDialogs, KeyChooserGivesATerminalKeyTokenByDefault) {
    CdlgKeyTerminal chooser;
    qrt::ui::ExpectDialog(CdlgKeyTerminal::IDD, [](ModalWindow& w) {
        w.Select(CdlgKeyTerminal::IDC_KEYS, 41 + 4);
        w.Press(IDOK);
    });
    ASSERT_EQ(chooser.DoModal(), IDOK);
    EXPECT_EQ(chooser.m_strResult, "<KEY(Shift-F5)>");
}

TEST_F(EntryDialogs, SendSequenceEntryShowsReadableTextAndStoresBytes) {
    CceSendSequence entry;
    entry.SetTitle("Up");
    entry.SetSequence("\x1b[A");
    qrt::ui::ExpectDialog(CdlgKeySequence::IDD, [](ModalWindow& w) {
        Picture(w, "send-sequence");
        EXPECT_EQ(w.GetText(CdlgceSendSequence::IDC_TITLE), "Up");
        EXPECT_TRUE(w.HasFocus(CdlgceSendSequence::IDC_TITLE));
        EXPECT_EQ(w.GetText(IDC_SEQUENCE), "\\E[A");
        EXPECT_TRUE(w.IsVisible(IDC_PARAMETER));
        EXPECT_TRUE(w.IsEnabled(IDOK));
        w.SetText(CdlgceSendSequence::IDC_TITLE, "");
        EXPECT_FALSE(w.IsEnabled(IDOK));
        w.SetText(CdlgceSendSequence::IDC_TITLE, "Break");
        w.SetText(IDC_SEQUENCE, "");
        EXPECT_FALSE(w.IsEnabled(IDOK));
        w.SetText(IDC_SEQUENCE, "^C <P1> <P3>");
        w.Press(IDC_PARAMETER);
        w.Press(IDOK);
    });
    ASSERT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetTitle(), "Break");
    EXPECT_STREQ(entry.GetSequence(), "\x03 <P1> <P3><P4>");

    // Cancel changes nothing.
    qrt::ui::ExpectDialog(CdlgKeySequence::IDD, [](ModalWindow& w) {
        w.SetText(IDC_SEQUENCE, "lost");
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetSequence(), "\x03 <P1> <P3><P4>");
}

TEST(EntryDialogConversions, BytesBecomeTheReadableNotation) {
    const std::pair<const char*, const char*> cases[] = {
        {"\x1b[A", "\\E[A"}, {"\b\t\n\r", "\\b\\t\\n\\r"}, {"\x7f", "\\0177"},
        {"a\\b", "a\\\\b"},  {"\x01\x1f", "^A^_"},         {"\"q\"", "\"q\""},
    };
    for (const auto& [bytes, readable] : cases) {
        EXPECT_EQ(CdlgceSendSequence::ReadableOf(bytes), readable) << readable;
        EXPECT_EQ(CRemoteSequence::Parse(readable), bytes) << readable;
    }
}

TEST_F(EntryDialogs, ActionEntryKeepsAFixedTitleAndInsertsSchemesAndParameters) {
    CceActionAs entry;
    entry.SetTitle("Fixed");
    entry.SetURL("<P12>");
    entry.DisallowTitle();
    qrt::ui::ExpectDialog(CdlgceActionAs::IDD, [](ModalWindow& w) {
        Picture(w, "action-as");
        EXPECT_FALSE(w.IsEnabled(IDC_TITLE));
        EXPECT_FALSE(w.IsEnabled(IDC_TITLE_LABEL));
        EXPECT_EQ(w.GetText(IDC_TITLE), "Fixed");
        w.SetText(IDC_ACTION, "");
        EXPECT_FALSE(w.IsEnabled(IDOK));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu), [](ModalWindow& menu) {
            EXPECT_NE(menu.Text().find("World Wide Web"), CString::npos);
            menu.Press(CdlgceActionAs::ID_SCHEME_TELNET);
        });
        w.Press(IDC_SCHEME_MENU);
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::PopupMenu),
                             [](ModalWindow& menu) { menu.Press(CdlgceActionAs::ID_SCHEME_PARAMETER); });
        w.Press(IDC_SCHEME_MENU);
        EXPECT_EQ(w.GetText(IDC_ACTION), "telnet://<P1>");
        EXPECT_TRUE(w.IsEnabled(IDOK));
        w.Press(IDOK);
    });
    ASSERT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetTitle(), "Fixed");
    EXPECT_STREQ(entry.GetURL(), "telnet://<P1>");
}

TEST_F(EntryDialogs, ScriptEntryNeedsATitleAndAScript) {
    const CString script = qrt::test::TestHome() + "/logon.zzs";
    qrt::test::WriteFile(script, "");
    CcePlayScript entry;
    entry.SetTitle("Log on");
    qrt::ui::ExpectDialog(CdlgcePlayScript::IDD, [&](ModalWindow& w) {
        EXPECT_FALSE(w.IsEnabled(IDOK)) << "no script yet";
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& files) { files.ChooseFiles({script}); });
        w.Press(IDC_SCRIPT_BROWSE);
        EXPECT_EQ(w.GetText(IDC_SCRIPT_NAME), script);
        EXPECT_TRUE(w.IsEnabled(IDOK));
        Picture(w, "play-script");
        w.Press(IDOK);
    });
    ASSERT_TRUE(entry.ConfigureDialog());
    EXPECT_STREQ(entry.GetScriptName(), script.c_str());
}
