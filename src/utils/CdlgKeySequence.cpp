// The key-sequence dialogs (see CdlgKeySequence.h).
#include "utils/CdlgKeySequence.h"

#include "platform/ui/DataExchange.h"
#include "utils/CTerminalKeyMappings.h"

namespace {

constexpr int IDC_SEQUENCE = 22118;
constexpr int IDC_RETURN = 22113;
constexpr int IDC_TAB = 22114;
constexpr int IDC_NEWLINE = 22115;
constexpr int IDC_BACKSPACE = 22116;
constexpr int IDC_ESCAPE = 22117;
constexpr int IDC_DELETE = 22119;
constexpr int IDC_PARAMETER = 22127;
constexpr int IDC_KEYBOARD_KEY = 22128;
constexpr int IDC_KEY_LIST = 22123;

} // namespace

// Only the single digit after "<P" counts, and the result is one past the highest seen. "<P1>
// <P3>" gives 4, "<P12>" counts as 1 and gives 2, and text with none gives 1. "<PCKEY(" is skipped
// because 'C' is no digit.
int NextParameterNumber(const CString& text) {
    int next = 1;
    for (std::size_t at = text.find("<P"); at != CString::npos; at = text.find("<P", at + 2)) {
        // A trailing "<P" with nothing after it ends the scan.
        if (at + 2 >= text.size())
            break;
        const char digit = text[at + 2];
        if (digit >= '0' && digit <= '9' && digit - '0' >= next)
            next = digit - '0' + 1;
    }
    return next;
}

// The result can pass one digit: after "<P9>" it builds "<P10>".
CString NextParameterToken(const CString& text) {
    return "<P" + std::to_string(NextParameterNumber(text)) + ">";
}

// ---------------------------------------------------------------- Define Sequence

BEGIN_MESSAGE_MAP(CdlgKeySequence, CHelpDialog)
ON_BN_CLICKED(IDC_RETURN, OnReturn)
ON_BN_CLICKED(IDC_TAB, OnTab)
ON_BN_CLICKED(IDC_NEWLINE, OnNewline)
ON_BN_CLICKED(IDC_BACKSPACE, OnBackspace)
ON_BN_CLICKED(IDC_ESCAPE, OnEscape)
ON_BN_CLICKED(IDC_DELETE, OnDelete)
ON_BN_CLICKED(IDC_PARAMETER, OnParameter)
ON_BN_CLICKED(IDC_KEYBOARD_KEY, OnKeyboardKey)
END_MESSAGE_MAP()

CdlgKeySequence::CdlgKeySequence(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

void CdlgKeySequence::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEQUENCE, m_editSequence);
    DDX_Text(dx, IDC_SEQUENCE, m_strSequence);
}

BOOL CdlgKeySequence::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    return TRUE;
}

void CdlgKeySequence::InsertText(const CString& text, BOOL canUndo) {
    // The text replaces the selection, or goes in at the caret when nothing is selected. Focus
    // returns to the edit box so typing can go on.
    m_editSequence.ReplaceSel(text.c_str(), canUndo);
    m_editSequence.SetFocus();
}

void CdlgKeySequence::OnReturn() {
    // The backslash notation is inserted as literal text, here the two characters backslash and r,
    // not a control character.
    InsertText("\\r", TRUE);
}

void CdlgKeySequence::OnTab() {
    InsertText("\\t", TRUE);
}

void CdlgKeySequence::OnNewline() {
    InsertText("\\n", TRUE);
}

void CdlgKeySequence::OnBackspace() {
    InsertText("\\b", TRUE);
}

void CdlgKeySequence::OnEscape() {
    InsertText("\\E", TRUE);
}

void CdlgKeySequence::OnDelete() {
    InsertText("\\0177", TRUE);
}

void CdlgKeySequence::OnParameter() {
    // The live text of the edit control is scanned, because m_strSequence is only updated by data
    // exchange.
    InsertText(NextParameterToken(GetDlgItemTextString(IDC_SEQUENCE)), TRUE);
}

void CdlgKeySequence::OnKeyboardKey() {
    CdlgKeyTerminal keys(this);
    // A chosen key is inserted without undo. Cancelling inserts nothing.
    if (keys.DoModal() == IDOK)
        InsertText(keys.m_strResult, FALSE);
}

// ---------------------------------------------------------------- Choose Keyboard Key

BEGIN_MESSAGE_MAP(CdlgKeyTerminal, CHelpDialog)
ON_BN_CLICKED(CdlgKeyTerminal::MODE_TERMINAL_KEY, OnTerminalKey)
ON_BN_CLICKED(CdlgKeyTerminal::MODE_PC_KEY, OnPCKey)
ON_LBN_DBLCLK(IDC_KEY_LIST, OnDoubleClickKey)
END_MESSAGE_MAP()

CdlgKeyTerminal::CdlgKeyTerminal(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

BOOL CdlgKeyTerminal::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    m_listKeys.SubclassDlgItem(IDC_KEY_LIST, this);
    // Each key name is listed once per shift state. State bits 1, 2 and 4 add Shift, Ctrl and Alt
    // in that order, so state 3 lists "Shift-Ctrl-" names.
    for (int state = 0; state < kShiftStates; ++state) {
        CString prefix;
        if (state & 1)
            prefix += "Shift-";
        if (state & 2)
            prefix += "Ctrl-";
        if (state & 4)
            prefix += "Alt-";
        // The alias table holds pairs (stored name, display name) up to an empty pair.
        for (int i = 0; staticMutilsKeysSave[i][0] != '\0'; i += 2)
            m_listKeys.AddString((prefix + staticMutilsKeysSave[i + 1]).c_str());
    }
    // The first line is selected and the terminal-key mode is checked, so OK works without further
    // choices.
    m_listKeys.SetCurSel(0);
    m_nMode = MODE_TERMINAL_KEY;
    CheckRadioButton(MODE_TERMINAL_KEY, MODE_PC_KEY, MODE_TERMINAL_KEY);
    return TRUE;
}

void CdlgKeyTerminal::OnTerminalKey() {
    m_nMode = MODE_TERMINAL_KEY;
}

void CdlgKeyTerminal::OnPCKey() {
    m_nMode = MODE_PC_KEY;
}

void CdlgKeyTerminal::OnDoubleClickKey() {
    // A double click acts like OK on the line clicked.
    OnOK();
}

void CdlgKeyTerminal::OnOK() {
    const int line = m_listKeys.GetCurSel();
    // With no selection the dialog stays open.
    if (line < 0)
        return;
    CString name;
    m_listKeys.GetText(line, name);
    // The display text of the line is wrapped. In PC mode "Alt-Name" gives "<PCKEY(Alt-Name)>",
    // otherwise "<KEY(Alt-Name)>".
    m_strResult = (m_nMode == MODE_PC_KEY ? "<PCKEY(" : "<KEY(") + name + ")>";
    EndDialog(IDOK);
}
