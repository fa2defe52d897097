// The default system-wide rules: URL recognition and sample face-lifting rules that the Tools command
// and the upgrade offer put in place of the document's rules.
#include <memory>

#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/RulesEditorResources.h"

namespace {

// One row of the default table, read in table order by BuildDefaultSystemWide. Its active value is
// passed as both the rule's active and system-active setting, so each rule starts either on
// everywhere or off everywhere.
struct DefaultRule {
    int id;
    int active;
    int caseSensitive;
    UINT find;
    int actionType;
    UINT action;
    int appearance; // -1: the rule's own default; 0, 1: that default appearance; 2-5: A to D below
    UINT comment;
};

// In the order they are added.
const DefaultRule kDefaultRules[] = {
    {1, 0, 0, IDS_FIND_HTTP, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_HTTP},
    {11, 0, 0, IDS_FIND_HTTPS, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_HTTPS},
    {2, 0, 0, IDS_FIND_FTP, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_FTP},
    {3, 0, 0, IDS_FIND_TELNET, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_TELNET},
    {4, 0, 0, IDS_FIND_FILE, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_FILE},
    {5, 0, 0, IDS_FIND_GOPHER, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_GOPHER},
    {6, 0, 0, IDS_FIND_NEWS, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_NEWS},
    {7, 0, 0, IDS_FIND_MAILTO, OPERATION_APPLICATION, IDS_DEFAULT_ACTION, -1, IDS_COMMENT_MAILTO},
    {8, 1, 0, IDS_FIND_WWW, OPERATION_APPLICATION, IDS_ACTION_WWW, -1, IDS_COMMENT_WWW},
    {9, 0, 0, IDS_FIND_FTP_HOST, OPERATION_APPLICATION, IDS_ACTION_FTP_HOST, -1, IDS_COMMENT_FTP_HOST},
    {10, 0, 0, IDS_FIND_GOPHER_HOST, OPERATION_APPLICATION, IDS_ACTION_GOPHER_HOST, -1,
     IDS_COMMENT_GOPHER_HOST},
    {13, 1, 0, IDS_FIND_EMAIL, OPERATION_APPLICATION, IDS_ACTION_EMAIL, -1, IDS_COMMENT_EMAIL},
    {14, 0, 1, IDS_FIND_FUNCTION_KEY, OPERATION_SEQUENCE, IDS_ACTION_FUNCTION_KEY, 0,
     IDS_COMMENT_FUNCTION_KEY},
    {15, 0, 0, IDS_FIND_EDIT_FIELD, OPERATION_NONE, 0, 1, IDS_COMMENT_EDIT_FIELD},
    {16, 0, 0, IDS_FIND_BRACKETS, OPERATION_NONE, 0, 2, IDS_COMMENT_BRACKETS},
    {17, 0, 0, IDS_FIND_RING_MENU, OPERATION_SEQUENCE, IDS_ACTION_RING_MENU, 0, IDS_COMMENT_RING_MENU},
    {18, 0, 0, IDS_FIND_RED, OPERATION_NONE, 0, 3, IDS_COMMENT_RED},
    {19, 0, 0, IDS_FIND_REVERSE, OPERATION_NONE, 0, 4, IDS_COMMENT_REVERSE},
    // Off, as shipped: it would open a local file the host's text names.
    {20, 0, 0, IDS_FIND_TEXT_FILE, OPERATION_APPLICATION, IDS_ACTION_TEXT_FILE, 5, IDS_COMMENT_TEXT_FILE},
};

} // namespace

// Replaces the whole document only after SaveModified agrees. If the user cancels the save
// question, the current rules stay exactly as they were.
void CRulesEditorDoc::BuildDefaultSystemWide() {
    if (!SaveModified())
        return;
    CRulesEditorApp* app = RulesEditorApp();
    // The session-rules flag is cleared only for the OnNewDocument call, so that call runs as it
    // would outside session-rules mode. The application's mode is then put back unchanged.
    const BOOL sessionRules = app && app->m_bSessionRules;
    if (app)
        app->m_bSessionRules = FALSE;
    OnNewDocument();
    if (app)
        app->m_bSessionRules = sessionRules;
    CString path;
    GetDefaultFileRulesAgent(path);
    SetPathName(path.c_str(), TRUE);
    m_rules.SetToSystemWide(TRUE);
    m_rules.SetIfActiveChecking(TRUE);
    m_rules.SetIfAddSystemAdvanced(FALSE);
    m_rules.TopStatusLineIsLineZero = 1;
    m_rules.SinglePassFaceLifting = 0;
    m_rules.StickyFaceLifting = 1;
    // The document itself now holds the system-wide rules. The old rules and the separate
    // system-rules copy are both dropped.
    m_rules.ClearRules();
    m_pSystemRules.reset();
    // Each default appearance is reset to its own built-in default, using its index, before the
    // samples copy default appearance 0.
    for (int i = 0; i < kDefaultAppearanceCount; ++i)
        m_rules.GetDefaultAppearance(i)->SetDefaultToDefault(i);

    // The sample appearances A to D, each a step on from the one before, all from default appearance 0.
    CAttributeMap step = *m_rules.GetDefaultAppearance(0);
    // The samples build on each other, so each one keeps every field not changed after it. For
    // example, samples[3] has Invisible 0, BorderStyle 0, ForegroundStyle 2, ForegroundColour
    // 0x800000, Reverse 0, TextStyle 0 and Underline 1.
    CAttributeMap samples[4];
    step.Invisible = 1;
    step.BorderStyle = 0;
    samples[0] = step;
    step.Invisible = 0;
    step.TextStyle = 6;
    step.ForegroundStyle = 2;
    step.ForegroundColour = 0x0000FF;
    samples[1] = step;
    step.Reverse = 0;
    step.TextStyle = 1;
    step.ForegroundColour = 0x800000;
    samples[2] = step;
    step.TextStyle = 0;
    step.Underline = 1;
    samples[3] = step;

    // The rules are added in table order, not id order, so rule 11 comes right after rule 1.
    for (const DefaultRule& entry : kDefaultRules) {
        // The token goes into slot 0 before rule 13 is added, so the rule's text refers to a token
        // that already exists.
        if (entry.id == 13) {
            // Rule 13's "<*DS1>" is this token.
            auto token = std::make_unique<CDefinableToken>();
            token->SetTitle(RulesEditorString(IDS_EMAIL_TOKEN_TITLE));
            token->SetTypableCharacters(RulesEditorString(IDS_EMAIL_TOKEN_CHARACTERS));
            m_rules.DefinableTokens[0] = std::move(token);
        }
        // Appearance -1 leaves the pointer null, which gives the rule its default appearance.
        // Appearances 0 and 1 point at those default appearances. Appearances 2 to 5 pick
        // samples[0] to samples[3]; for example, rule 20's 5 picks samples[3].
        const CAttributeMap* appearance = nullptr;
        if (entry.appearance == 0 || entry.appearance == 1)
            appearance = m_rules.GetDefaultAppearance(entry.appearance);
        else if (entry.appearance >= 2)
            appearance = &samples[entry.appearance - 2];
        // Every default rule is placed before the pages, with no page title (0) and wizard 0.
        CActiveRule* rule = AddDefaultRule(entry.id, entry.active, entry.active, entry.caseSensitive,
                                           entry.find, entry.actionType, entry.action, appearance,
                                           entry.comment, RULE_TYPE_BEFORE_PAGES, 0, 0);
        if (rule && entry.id == 17) {
            rule->FirstLine = 1;
            rule->LastLine = 1;
        }
    }
    // The new rules exist only in memory until the user saves them. HINT_RELOAD makes every view
    // show them again.
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr, HINT_RELOAD);
}
