// The dialogs of the rule actions and of the rules document's tokens and page names, run headless
// through the automation hook: what they show, what OK stores and Cancel keeps, and their refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Sound.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "rules/CMessageBoxAction.h"
#include "rules/CMoveCursor.h"
#include "rules/CParseDetails.h"
#include "rules/CSoundAction.h"
#include "rules/CdlgPageName.h"
#include "rules/RuleDialogSupport.h"
#include "rules/RulesResources.h"
#include "rules/tests/RuleDialogTestSupport.h"
#include "support/TestSupport.h"

namespace {

using qrt::rules::test::DialogTest;
using qrt::rules::test::ModalWindow;

// Each rules dialog template must be found by its resource id, carry exactly the listed caption
// and give an empty list of complaints from CheckDialogTemplate. The "Define Set Token " caption
// keeps its trailing space because the define-token dialog appends the slot name to it, as in
// "Define Set Token DL2" below.
TEST(RuleDialogTemplates, EveryTemplateIsThereWithItsCaptionAndSound) {
    const struct {
        unsigned id;
        const char* caption;
    } templates[] = {
        {IDD_APPEARANCE, "Appearance"},
        {IDD_ADVANCED_APPEARANCE, "Advanced Appearance"},
        {IDD_DEFINE_TOKEN, "Define Set Token "},
        {IDD_DEFINABLE_TOKENS, "Definable Set Tokens"},
        {IDD_SOUND_ACTION, "Sound Action"},
        {IDD_MESSAGE_BOX, "Message Box"},
        {IDD_IMAGE, "Image"},
        {IDD_DEFAULT_APPEARANCE, "Default Appearance"},
        {IDD_TEXT_SUBSTITUTION, "Text Substitution"},
        {IDD_SMART_CURSOR, "Smart Cursor"},
        {IDD_PAGE_DETAILS, "Page Details"},
    };
    for (const auto& t : templates) {
        SCOPED_TRACE(t.id);
        const DialogTemplate* dialog = FindDialogTemplate(nullptr, MAKEINTRESOURCE(t.id));
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->caption, t.caption);
        // CheckDialogTemplate returns its complaints as a CStringArray, so comparing with an empty
        // array requires that it found none.
        EXPECT_EQ(CheckDialogTemplate(*dialog), CStringArray{});
    }
}

// NextParameterNumber looks only at the single digit after each "<P" and returns the highest plus
// one. "<P1> and <P3>" gives 3 + 1 = 4. "<P10>" reads only the 1 and gives 2. "<P0>" gives 0 + 1 =
// 1. "<Px><P" has no digit, so it gives 1, the same as the empty text.
TEST(ParameterToken, TakesOneMoreThanTheHighestSingleDigit) {
    const struct {
        const char* text;
        int next;
    } cases[] = {
        {"", 1}, {"<P1> and <P3>", 4}, {"<P10>", 2}, {"<P0>", 1}, {"<Px><P", 1}, {"<P9>", 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qrt::rules::NextParameterNumber(c.text), c.next) << c.text;
}

// ---------------------------------------------------------------- message box

class MessageBoxDialog : public DialogTest {};

TEST_F(MessageBoxDialog, ShowsTheIconsAndOkTakesEveryFieldBack) {
    CMessageBoxAction action;
    action.SetTitle("Old");
    // The handler is registered before Configure, which blocks in the modal dialog, and it runs
    // while that dialog is open. Every check inside it sees the dialog's state as filled from the
    // action.
    qrt::ui::ExpectDialog(IDD_MESSAGE_BOX, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Message Box");
        const char* const icons[] = {"None", "Exclamation-point", "Information symbol", "Question-mark",
                                     "Stop-sign"};
        // A fresh action with only a title set opens on "None", the first of the five icon
        // choices. The icon preview control stays hidden until a real icon is chosen.
        ASSERT_EQ(w.ItemCount(IDC_MB_ICON_LIST), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(w.ItemText(IDC_MB_ICON_LIST, i), icons[i]);
        EXPECT_EQ(w.Selection(IDC_MB_ICON_LIST), 0);
        EXPECT_FALSE(w.IsVisible(IDC_MB_ICON)) << "no icon for None";
        EXPECT_EQ(w.GetText(IDC_MB_TITLE), "Old");
        EXPECT_TRUE(w.IsVisible(IDC_MB_PARAMETER));
        EXPECT_TRUE(w.HasFocus(IDC_MB_TITLE));
        // The parameter button is enabled only while a text field it can write into has the focus,
        // and the title field has it when the dialog opens.
        EXPECT_TRUE(w.IsEnabled(IDC_MB_PARAMETER)) << "the title field has the focus";

        // Choosing an icon shows the preview control, whose text is compared as the literal
        // resource name given here.
        w.SelectText(IDC_MB_ICON_LIST, "Stop-sign");
        EXPECT_TRUE(w.IsVisible(IDC_MB_ICON));
        EXPECT_EQ(w.GetText(IDC_MB_ICON), "#32513") << "the error icon";
        w.SetText(IDC_MB_TITLE, "Order");
        w.SetText(IDC_MB_MESSAGE, "Order arrived");
        w.SetCheck(IDC_MB_RESTORE, 1);
        w.Press(IDOK);
    });
    // OK copies all four fields back into the action: title, message, the icon mapped to its
    // MB_ICON value (Stop-sign to MB_ICONSTOP) and the restore flag.
    EXPECT_EQ(action.Configure(nullptr, TRUE), IDOK);
    EXPECT_EQ(action.GetTitle(), "Order");
    EXPECT_EQ(action.GetMessageA(), "Order arrived");
    EXPECT_EQ(action.GetIconID(), static_cast<UINT>(MB_ICONSTOP));
    EXPECT_TRUE(action.GetRestoreWindow());
}

TEST_F(MessageBoxDialog, CancelKeepsTheActionAndParametersMayBeHidden) {
    CMessageBoxAction action;
    action.SetTitle("Old");
    action.SetIconID(MB_ICONQUESTION);
    // The stored icon MB_ICONQUESTION preselects "Question-mark" when the dialog opens.
    qrt::ui::ExpectDialog(IDD_MESSAGE_BOX, [](ModalWindow& w) {
        EXPECT_EQ(w.ItemText(IDC_MB_ICON_LIST, w.Selection(IDC_MB_ICON_LIST)), "Question-mark");
        EXPECT_EQ(w.GetText(IDC_MB_ICON), "#32514");
        // Configure's second argument decides whether the parameter button shows. It is hidden
        // here with FALSE and shown with TRUE in the tests around this one.
        EXPECT_FALSE(w.IsVisible(IDC_MB_PARAMETER));
        w.SetText(IDC_MB_TITLE, "New");
        w.SelectText(IDC_MB_ICON_LIST, "None");
        EXPECT_FALSE(w.IsVisible(IDC_MB_ICON));
        w.Press(IDCANCEL);
    });
    // Cancel discards both the new title and the icon change, so the action keeps "Old" and
    // MB_ICONQUESTION.
    EXPECT_EQ(action.Configure(nullptr, FALSE), IDCANCEL);
    EXPECT_EQ(action.GetTitle(), "Old");
    EXPECT_EQ(action.GetIconID(), static_cast<UINT>(MB_ICONQUESTION));
}

TEST_F(MessageBoxDialog, ParameterGoesToTheLastTextFieldAndPreviewShowsTheBox) {
    CMessageBoxAction action;
    CString shown;
    UINT type = 0;
    qrt::ui::ExpectDialog(IDD_MESSAGE_BOX, [&](ModalWindow& w) {
        ::SetFocus(w.Item(IDC_MB_MESSAGE));
        ASSERT_TRUE(w.IsEnabled(IDC_MB_PARAMETER));
        // The message already holds <P1>, so the button inserts <P2>, appended after the text
        // here, and gives the focus back to the message field.
        w.SetText(IDC_MB_MESSAGE, "Account <P1>:");
        w.Press(IDC_MB_PARAMETER);
        EXPECT_EQ(w.GetText(IDC_MB_MESSAGE), "Account <P1>:<P2>");
        EXPECT_TRUE(w.HasFocus(IDC_MB_MESSAGE));
        ::SetFocus(w.Item(IDC_MB_TITLE));
        // Each field is numbered from its own text, so the empty title receives <P1> even though
        // the message already uses <P1> and <P2>.
        w.Press(IDC_MB_PARAMETER);
        EXPECT_EQ(w.GetText(IDC_MB_TITLE), "<P1>");
        // Any other control taking the focus leaves the button without a target.
        ::SetFocus(w.Item(IDC_MB_ICON_LIST));
        // The button follows the most recent focus, not the last text field focused. The icon
        // list, or the OK button right after the title field, both leave it disabled.
        EXPECT_FALSE(w.IsEnabled(IDC_MB_PARAMETER));
        ::SetFocus(w.Item(IDC_MB_TITLE));
        ::SetFocus(w.Item(IDOK));
        EXPECT_FALSE(w.IsEnabled(IDC_MB_PARAMETER));

        w.SelectText(IDC_MB_ICON_LIST, "Information symbol");
        // The expected message box is queued before Preview is pressed. ProcessPendingEvents then
        // lets the preview box appear and be answered with IDOK before the dialog is cancelled.
        qrt::ui::ExpectMessageBox(IDOK, &shown, &type);
        w.Press(IDC_MB_PREVIEW);
        qrt::ui::ProcessPendingEvents();
        w.Press(IDCANCEL);
    });
    action.Configure(nullptr, TRUE);
    EXPECT_EQ(shown, "Account <P1>:<P2>");
    // The preview shows the message text unchanged, with its parameters still in it, and uses the
    // chosen icon plus MB_SETFOREGROUND.
    EXPECT_EQ(type, static_cast<UINT>(MB_ICONINFORMATION | MB_SETFOREGROUND));
}

TEST_F(MessageBoxDialog, ActionRestoresAMinimisedOwnerWhenAsked) {
    // Both values of the restore flag are tried against a freshly minimised frame used as the
    // owner of the box.
    for (BOOL restore : {TRUE, FALSE}) {
        SCOPED_TRACE(restore);
        auto* frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "Terminal"));
        frame->ShowWindow(SW_SHOW);
        frame->ShowWindow(SW_MINIMIZE);
        ASSERT_TRUE(frame->IsIconic());
        CMessageBoxAction action;
        action.SetMessage("Host down");
        action.SetRestoreWindow(restore);
        // Action returns before the box is answered. The owner only changes once the queued answer
        // is delivered by ProcessPendingEvents.
        ASSERT_TRUE(action.Action(frame->m_hWnd));
        EXPECT_TRUE(frame->IsIconic()) << "nothing happens before the box is closed";
        qrt::ui::ExpectMessageBox(IDOK);
        qrt::ui::ProcessPendingEvents();
        // The frame is restored from its minimised state only when the restore flag was set;
        // otherwise it stays minimised.
        EXPECT_EQ(frame->IsIconic(), !restore);
        frame->DestroyWindow();
    }
}

// Here the owner is destroyed while its box is still pending. Answering the box afterwards must
// not bring a window back, even with restore set.
TEST_F(MessageBoxDialog, AnOwnerThatWentAwayIsLeftAlone) {
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, "Terminal"));
    HWND owner = frame->m_hWnd;
    CMessageBoxAction action;
    action.SetRestoreWindow(TRUE);
    ASSERT_TRUE(action.Action(owner));
    frame->DestroyWindow();
    qrt::ui::ExpectMessageBox(IDOK);
    qrt::ui::ProcessPendingEvents();
    EXPECT_FALSE(::IsWindow(owner));
}

// ---------------------------------------------------------------- sound action

class SoundDialog : public DialogTest {
protected:
    // Wave playback is redirected into a capture file under the test home, so previews can be
    // counted without a sound device.
    void SetUp() override {
        DialogTest::SetUp();
        capture = qrt::test::TestHome() + "/dialog.wav";
        SetWaveOutCapture(capture.c_str());
    }
    void TearDown() override {
        // Running sound actions are stopped before the capture is turned off, so no playback
        // started by a test outlives the capture.
        TerminateSoundActions();
        SetWaveOutCapture(nullptr);
        DialogTest::TearDown();
    }
    std::string capture;
};

// For each radio button in turn, the wave file field and Browse are enabled only for a wave file
// and the speech text only for speech. The parameter button and Preview are enabled for either
// choice but not for None.
TEST_F(SoundDialog, EachChoiceEnablesItsFieldAndTheParameterTarget) {
    const struct {
        int radio;
        bool wave, speech, others;
    } cases[] = {
        {IDC_SOUND_NONE, false, false, false},
        {IDC_SOUND_WAVE, true, false, true},
        {IDC_SOUND_SPEECH, false, true, true},
    };
    CSoundAction action;
    qrt::ui::ExpectDialog(IDD_SOUND_ACTION, [&](ModalWindow& w) {
        EXPECT_TRUE(w.GetCheck(IDC_SOUND_NONE));
        EXPECT_TRUE(w.IsEnabled(IDC_SOUND_SPEECH)) << "a speaker exists";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.radio);
            w.SetCheck(c.radio, 1);
            EXPECT_EQ(w.IsEnabled(IDC_SOUND_WAVE_FILE), c.wave);
            EXPECT_EQ(w.IsEnabled(IDC_SOUND_BROWSE), c.wave);
            EXPECT_EQ(w.IsEnabled(IDC_SOUND_SPEECH_TEXT), c.speech);
            EXPECT_EQ(w.IsEnabled(IDC_SOUND_PARAMETER), c.others);
            EXPECT_EQ(w.IsEnabled(IDC_SOUND_PREVIEW), c.others);
        }
        w.SetText(IDC_SOUND_SPEECH_TEXT, "Found ");
        // With speech chosen, the speech text is the parameter target, so "Found " becomes "Found
        // <P1>".
        w.Press(IDC_SOUND_PARAMETER);
        EXPECT_EQ(w.GetText(IDC_SOUND_SPEECH_TEXT), "Found <P1>");
        w.Press(IDOK);
    });
    EXPECT_EQ(action.Configure(nullptr, TRUE), IDOK);
    EXPECT_EQ(action.GetSoundAction(), SOUND_ACTION_SPEECH);
    EXPECT_EQ(action.GetTextToSpeech(), "Found <P1>");
}

TEST_F(SoundDialog, BrowsePreviewAndOkOrCancel) {
    const std::string wave = qrt::test::TestHome() + "/bell.wav";
    // The length 44 is passed explicitly because the header bytes hold NULs, which would cut a
    // string built from a plain C literal short.
    qrt::test::WriteFile(wave,
                         std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0"
                                     "\x02\0\x10\0data\0\0\0\0",
                                     44));
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        CSoundAction action;
        action.SetTextToSpeech("kept");
        const int played = GetWaveOutCaptureCount();
        qrt::ui::ExpectDialog(IDD_SOUND_ACTION, [&](ModalWindow& w) {
            EXPECT_FALSE(w.IsVisible(IDC_SOUND_PARAMETER));
            w.SetCheck(IDC_SOUND_WAVE, 1);
            // The file dialog expectation is registered before Browse is pressed. It answers with
            // the prepared wave file, which then fills the wave file field.
            qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                                 [&](ModalWindow& files) { files.ChooseFiles({wave}); });
            w.Press(IDC_SOUND_BROWSE);
            EXPECT_EQ(w.GetText(IDC_SOUND_WAVE_FILE), wave);
            w.Press(IDC_SOUND_PREVIEW);
            w.Press(answer);
        });
        EXPECT_EQ(action.Configure(nullptr, FALSE), answer);
        // Preview plays the file once whether the dialog ends in OK or Cancel. Only OK stores the
        // wave choice and its path, and the speech text stays "kept" either way.
        EXPECT_EQ(GetWaveOutCaptureCount(), played + 1) << "the preview played the file";
        EXPECT_EQ(action.GetSoundAction(), answer == IDOK ? SOUND_ACTION_WAVE_FILE : SOUND_ACTION_NONE);
        EXPECT_EQ(action.GetWaveFile(), answer == IDOK ? wave : "");
        EXPECT_EQ(action.GetTextToSpeech(), "kept");
    }
}

// A page's sound is set through the same dialog, without the parameter button, and OK stores it in
// the page's SoundAction.
TEST_F(SoundDialog, PageSoundHasNoParameters) {
    CActiveRulePage page;
    qrt::ui::ExpectDialog(IDD_SOUND_ACTION, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsVisible(IDC_SOUND_PARAMETER));
        w.SetCheck(IDC_SOUND_SPEECH, 1);
        w.SetText(IDC_SOUND_SPEECH_TEXT, "Main menu");
        w.Press(IDOK);
    });
    EXPECT_EQ(page.ConfigureAudioAction(nullptr), IDOK);
    EXPECT_EQ(page.SoundAction.GetSoundAction(), SOUND_ACTION_SPEECH);
    EXPECT_EQ(page.SoundAction.GetTextToSpeech(), "Main menu");
}

// ---------------------------------------------------------------- smart cursor

class SmartCursorDialog : public DialogTest {};

TEST_F(SmartCursorDialog, SpreadsTheConditionsAndKeepsTheGroupInRange) {
    CMoveCursor move;
    move.DetectFlags = CMoveCursor::DETECT_CURSOR | CMoveCursor::DETECT_UNDERLINE | CMoveCursor::DETECT_BLINK;
    move.GroupID = 1;
    // The detection flags are spread over the five check boxes, one box per flag, and the
    // next-field sequence is shown in its escaped form.
    qrt::ui::ExpectDialog(IDD_SMART_CURSOR, [](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_MC_CURSOR), 1);
        EXPECT_EQ(w.GetCheck(IDC_MC_REVERSE), 0);
        EXPECT_EQ(w.GetCheck(IDC_MC_UNDERLINE), 1);
        EXPECT_EQ(w.GetCheck(IDC_MC_BOLD), 0);
        EXPECT_EQ(w.GetCheck(IDC_MC_BLINK), 1);
        EXPECT_EQ(w.GetText(IDC_MC_NEXT_FIELD), "\\t");
        const struct {
            const char* start;
            int steps;
            const char* end;
        } spins[] = {
            {"1", -1, "1"}, {"1", 1, "2"}, {"9999", 1, "9999"}, {"9999", -3, "9996"}, {"50", 5, "55"}};
        // The group spin is clamped to 1..9999. Spinning down from 1 stays at 1 and up from 9999
        // stays at 9999, yet each step still reports true. The last case, 50 + 5 = 55, is the
        // value OK stores.
        for (const auto& s : spins) {
            w.SetText(IDC_MC_GROUP_ID, s.start);
            for (int i = 0; i < std::abs(s.steps); ++i)
                EXPECT_TRUE(w.Spin(IDC_MC_GROUP_SPIN, s.steps > 0 ? 1 : -1));
            EXPECT_EQ(w.GetText(IDC_MC_GROUP_ID), s.end) << s.start << " " << s.steps;
        }
        w.SetCheck(IDC_MC_UNDERLINE, 0);
        w.SetCheck(IDC_MC_BOLD, 1);
        w.Press(IDOK);
    });
    EXPECT_EQ(move.Configure(nullptr), IDOK);
    EXPECT_EQ(move.DetectFlags,
              CMoveCursor::DETECT_CURSOR | CMoveCursor::DETECT_BOLD | CMoveCursor::DETECT_BLINK);
    EXPECT_EQ(move.GroupID, 55u);
}

// Each refusal shows its message and keeps the dialog open: no box for the location's focus
// checked, an empty next-field sequence (which also moves the focus to its configure button), and
// a group outside 1..9999.
TEST_F(SmartCursorDialog, RefusesWhatCannotWorkWithItsMessages) {
    CMoveCursor move;
    move.SequenceCommand = "old";
    qrt::ui::ExpectDialog(IDD_SMART_CURSOR, [](ModalWindow& w) {
        const int boxes[] = {IDC_MC_CURSOR, IDC_MC_REVERSE, IDC_MC_UNDERLINE, IDC_MC_BOLD, IDC_MC_BLINK};
        for (int box : boxes)
            w.SetCheck(box, 0);
        CString text;
        qrt::ui::ExpectMessageBox(IDOK, &text);
        w.Press(IDOK);
        EXPECT_EQ(text, "You must select what determines this location has focus.");
        EXPECT_TRUE(w.IsOpen());

        w.SetCheck(IDC_MC_REVERSE, 1);
        w.SetText(IDC_MC_NEXT_FIELD, "");
        qrt::ui::ExpectMessageBox(IDOK, &text);
        w.Press(IDOK);
        EXPECT_EQ(text,
                  "You must configure the sequence to send to navigate from this location to the next.");
        EXPECT_TRUE(w.HasFocus(IDC_MC_NEXT_FIELD_CONFIGURE));

        w.SetText(IDC_MC_NEXT_FIELD, "\\n");
        w.SetText(IDC_MC_GROUP_ID, "10000");
        qrt::ui::ExpectMessageBox(IDOK, &text);
        w.Press(IDOK);
        EXPECT_EQ(text, "Please enter an integer between 1 and 9999.");
        EXPECT_TRUE(w.IsOpen());
        w.SetText(IDC_MC_COMMAND, "changed");
        w.Press(IDCANCEL);
    });
    // After the refusals, Cancel leaves the action as it was created: only DETECT_CURSOR set,
    // "\\t" for the next field, and the command still "old".
    EXPECT_EQ(move.Configure(nullptr), IDCANCEL);
    EXPECT_EQ(move.DetectFlags, CMoveCursor::DETECT_CURSOR);
    EXPECT_EQ(move.SequenceNextField, "\\t");
    EXPECT_EQ(move.SequenceCommand, "old");
}

TEST_F(SmartCursorDialog, ConfigureEditsEachSequenceInTheKeySequenceEditor) {
    CStringArray shown;
    // "Define Sequence" opens on each sequence: two are changed, the cancelled one stays.
    const struct {
        const char* text;
        int button;
    } edits[] = {{"<KEY(F1)>", IDOK}, {"ignored", IDCANCEL}, {"\\E", IDOK}};
    CMoveCursor move;
    move.SequenceNextField = "F1";
    move.SequenceFirstField = "keep";
    move.SequenceCommand = "F3";
    // Each configure button opens the nested sequence editor on its own sequence. The editor's
    // expectation is registered before the press, records the text it opened with, and then enters
    // the new text and answers.
    qrt::ui::ExpectDialog(IDD_SMART_CURSOR, [&](ModalWindow& w) {
        const int buttons[] = {IDC_MC_NEXT_FIELD_CONFIGURE, IDC_MC_FIRST_FIELD_CONFIGURE,
                               IDC_MC_COMMAND_CONFIGURE};
        for (int i = 0; i < 3; ++i) {
            qrt::ui::ExpectDialog(22111, [&](ModalWindow& sequence) {
                shown.push_back(sequence.GetText(22118));
                sequence.SetText(22118, edits[i].text);
                sequence.Press(edits[i].button);
            });
            w.Press(buttons[i]);
        }
        w.Press(IDOK);
    });
    EXPECT_EQ(move.Configure(nullptr), IDOK);
    EXPECT_EQ(shown, (CStringArray{"F1", "keep", "F3"}));
    EXPECT_EQ(move.SequenceNextField, "<KEY(F1)>");
    // Only the sequences confirmed with OK change; the cancelled middle edit keeps "keep".
    EXPECT_EQ(move.SequenceFirstField, "keep") << "a cancelled edit changes nothing";
    EXPECT_EQ(move.SequenceCommand, "\\E");
}

// ---------------------------------------------------------------- definable tokens and page names

class TokenDialogs : public DialogTest {};

TEST_F(TokenDialogs, ListDefinesChangesAndUndefinesOnCopiesUntilOk) {
    for (int answer : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(answer);
        CParseDetails document;
        // A document that is not system-wide names its 40 slots DL1 to DL40. A row shows the slot
        // name, the title and the characters, with the typable characters and the Unicode numbers
        // joined by ", ".
        document.SetToSystemWide(FALSE);
        document.DefinableTokens[0] = std::make_unique<CDefinableToken>();
        document.DefinableTokens[0]->SetTitle("E-mail characters");
        document.DefinableTokens[0]->SetTypableCharacters("abc");
        document.DefinableTokens[0]->SetUnicodeCharacters("65 66");
        qrt::ui::ExpectDialog(IDD_DEFINABLE_TOKENS, [&](ModalWindow& w) {
            ASSERT_EQ(w.ItemCount(IDC_TOKEN_LIST), 40);
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 0), "DL1\tE-mail characters\tabc, 65, 66");
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 39), "DL40\t** Undefined **");
            EXPECT_EQ(w.Selection(IDC_TOKEN_LIST), 0);

            w.Select(IDC_TOKEN_LIST, 1);
            // Defining a slot opens the editor captioned with the slot name. After OK the row is
            // rewritten and the same slot stays selected.
            qrt::ui::ExpectDialog(IDD_DEFINE_TOKEN, [](ModalWindow& token) {
                EXPECT_EQ(token.Caption(), "Define Set Token DL2");
                EXPECT_EQ(token.GetText(IDC_TOKEN_TITLE), "");
                token.SetText(IDC_TOKEN_TITLE, "Digits");
                token.SetText(IDC_TOKEN_CHARACTERS, "0123456789");
                token.SetCheck(IDC_TOKEN_CASE, 1);
                token.Press(IDOK);
            });
            w.Press(IDC_TOKEN_DEFINE);
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 1), "DL2\tDigits\t0123456789");
            EXPECT_EQ(w.Selection(IDC_TOKEN_LIST), 1);

            // The list scrolls sideways as far as its widest line.
            const LRESULT extent = w.SendToItem(IDC_TOKEN_LIST, LB_GETHORIZONTALEXTENT);
            EXPECT_GT(extent, 0);
            w.Select(IDC_TOKEN_LIST, 4);
            qrt::ui::ExpectDialog(IDD_DEFINE_TOKEN, [](ModalWindow& token) {
                token.SetText(IDC_TOKEN_CHARACTERS, CString(200, 'w'));
                token.Press(IDOK);
            });
            w.Press(IDC_TOKEN_DEFINE);
            // The horizontal extent follows the widest row. It grows by more than 400 for 200 w
            // characters and returns exactly to its former value once that slot is emptied again.
            EXPECT_GT(w.SendToItem(IDC_TOKEN_LIST, LB_GETHORIZONTALEXTENT), extent + 400);
            w.Select(IDC_TOKEN_LIST, 4);
            qrt::ui::ExpectDialog(IDD_DEFINE_TOKEN, [](ModalWindow& token) {
                token.SetText(IDC_TOKEN_CHARACTERS, "");
                token.Press(IDOK);
            });
            w.Press(IDC_TOKEN_DEFINE);
            EXPECT_EQ(w.SendToItem(IDC_TOKEN_LIST, LB_GETHORIZONTALEXTENT), extent);
            w.Select(IDC_TOKEN_LIST, 1);

            // A title alone defines nothing.
            w.Select(IDC_TOKEN_LIST, 2);
            qrt::ui::ExpectDialog(IDD_DEFINE_TOKEN, [](ModalWindow& token) {
                token.SetText(IDC_TOKEN_TITLE, "Nothing");
                token.Press(IDOK);
            });
            // A title without characters leaves the slot undefined.
            w.Press(IDC_TOKEN_DEFINE);
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 2), "DL3\t** Undefined **");

            // Undefining an empty slot asks nothing; a defined one asks first.
            w.Select(IDC_TOKEN_LIST, 3);
            // No message box is queued for this press, because undefining an empty slot asks
            // nothing. A defined slot asks Yes/No, and No keeps it.
            w.Press(IDC_TOKEN_UNDEFINE);
            w.Select(IDC_TOKEN_LIST, 0);
            qrt::ui::ExpectMessageBox(IDNO);
            w.Press(IDC_TOKEN_UNDEFINE);
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 0), "DL1\tE-mail characters\tabc, 65, 66");
            CString question;
            UINT type = 0;
            qrt::ui::ExpectMessageBox(IDYES, &question, &type);
            w.Press(IDC_TOKEN_UNDEFINE);
            EXPECT_EQ(question, "Undefine selected token?");
            EXPECT_EQ(type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
            EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 0), "DL1\t** Undefined **");
            w.Press(answer);
        });
        // All the edits were made on copies. OK returns true and writes them into the document;
        // Cancel returns false and leaves slot 0 defined and slot 1 empty.
        EXPECT_EQ(document.ConfigureDefinableTokensList(), answer == IDOK);
        if (answer == IDOK) {
            EXPECT_EQ(document.DefinableTokens[0], nullptr);
            ASSERT_NE(document.DefinableTokens[1], nullptr);
            EXPECT_EQ(document.DefinableTokens[1]->GetTitle(), "Digits");
            EXPECT_TRUE(document.DefinableTokens[1]->GetCaseSensitive());
            EXPECT_TRUE(document.DefinableTokens[1]->Test(u'7'));
            EXPECT_EQ(document.DefinableTokens[2], nullptr);
        } else {
            ASSERT_NE(document.DefinableTokens[0], nullptr);
            EXPECT_EQ(document.DefinableTokens[0]->GetTitle(), "E-mail characters");
            EXPECT_EQ(document.DefinableTokens[1], nullptr);
        }
    }
}

TEST_F(TokenDialogs, SystemWideTokensAreNamedDSAndDoubleClickEdits) {
    // A document never set otherwise names its slots DS, so index 6 is DS7.
    CParseDetails system;
    qrt::ui::ExpectDialog(IDD_DEFINABLE_TOKENS, [](ModalWindow& w) {
        EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 6), "DS7\t** Undefined **");
        w.Select(IDC_TOKEN_LIST, 6);
        qrt::ui::ExpectDialog(IDD_DEFINE_TOKEN, [](ModalWindow& token) {
            EXPECT_EQ(token.Caption(), "Define Set Token DS7");
            token.SetText(IDC_TOKEN_UNICODE, "9608");
            token.Press(IDOK);
        });
        // A WM_COMMAND sent to the list itself changes nothing. A double-click notification sent
        // to the dialog opens the editor on the selected slot.
        w.SendToItem(IDC_TOKEN_LIST, WM_COMMAND, 0, 0); // nothing for the list itself
        ::SendMessage(w.Handle(), WM_COMMAND, MAKEWPARAM(IDC_TOKEN_LIST, LBN_DBLCLK),
                      reinterpret_cast<LPARAM>(w.Item(IDC_TOKEN_LIST)));
        EXPECT_EQ(w.ItemText(IDC_TOKEN_LIST, 6), "DS7\t\t9608");
        w.Press(IDOK);
    });
    ASSERT_TRUE(system.ConfigureDefinableTokensList());
    ASSERT_NE(system.DefinableTokens[6], nullptr);
    // The Unicode field takes decimal code points: 9608 is 0x2588, which the token then matches.
    EXPECT_TRUE(system.DefinableTokens[6]->Test(u'\u2588'));
}

TEST_F(TokenDialogs, PageNameNeedsARealName) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"", false}, {"(none)", false}, {"(None)", true}, {"Main menu", true}};
    CdlgPageName dialog(nullptr);
    dialog.m_strPageName = "(none)";
    qrt::ui::ExpectDialog(IDD_PAGE_DETAILS, [&](ModalWindow& w) {
        EXPECT_FALSE(w.IsEnabled(IDOK)) << "checked from the start";
        for (const auto& c : cases) {
            w.SetText(IDC_PAGE_NAME, c.name);
            EXPECT_EQ(w.IsEnabled(IDOK), c.accepted) << c.name;
        }
        w.Press(IDOK);
    });
    // OK stores the last name typed, "Main menu".
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strPageName, "Main menu");
}

} // namespace
