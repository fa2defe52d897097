// The rules editor's one document: a rules model (a rules file, the system-wide rules file, or the rules
// of a running terminal session handed over in a session-form file) and a copy of the system-wide
// rules. It keeps the category chosen in the category tree and drives the tree, the page details form
// and the rules list through numbered update hints; before every store the rules are put in the order
// the matcher relies on.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/ui/CDocument.h"
#include "platform/ui/Fonts.h"
#include "rules/CParseDetails.h"

class CFrameWnd;
class CRulesEditorCntrItem;
class CView;

// Update hints of the document's views.
enum : LPARAM {
    HINT_RELOAD = 1,
    HINT_STORE_RULES = 2,
    HINT_REMEMBER_LIST_SELECTION = 3,
    HINT_RESTORE_LIST_SELECTION = 4,
    HINT_ADD_RULE = 6,
    HINT_ADD_PAGE = 7,
    HINT_DELETE_PAGE = 8,
    HINT_SELECTION_CHANGED = 9,
    HINT_REMEMBER_TREE_SELECTION = 10,
    HINT_RESTORE_TREE_SELECTION = 11,
    HINT_SHOW_RULES = 12,
    HINT_SHOW_PAGE_DETAILS = 13,
    HINT_ADD_BUTTON_RULE = 15,
    HINT_ADD_EDIT_FIELD_RULE = 16,
    HINT_ADD_APPLICATION_RULE = 17,
    HINT_ADD_VISUAL_EFFECT_RULE = 18,
    HINT_DELETE_RULES = 19,
    HINT_UPDATE_DELETE_UI = 20,
};

// Category codes of the tree: the category in the high four bits, 1 in the low four bits inside a page.
enum : int {
    CATEGORY_ROOT = 0x00,
    CATEGORY_PAGE = 0x01,
    CATEGORY_PAGE_SWITCHING = 0x10,
    CATEGORY_CONDITIONAL_BEFORE = 0x20,
    CATEGORY_CONDITIONAL_AFTER = 0x30,
    CATEGORY_NON_CONDITIONAL_BEFORE = 0x40,
    CATEGORY_NON_CONDITIONAL_AFTER = 0x50,
    CATEGORY_PAGE_CONDITIONAL = 0x21,
    CATEGORY_PAGE_NON_CONDITIONAL = 0x41,
};

class CRulesEditorDoc : public CDocument {
    DECLARE_DYNCREATE(CRulesEditorDoc)

public:
    CRulesEditorDoc();
    ~CRulesEditorDoc() override;

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCSTR path) override;
    BOOL OnSaveDocument(LPCSTR path) override;
    // Without a path the user is asked for one, offered in the personal folder where the rules would
    // otherwise go to the private temporary folder of a session's hand-off file.
    BOOL DoSave(LPCSTR path, BOOL replace = TRUE) override;
    void Serialize(CArchive& ar) override;
    void SetTitle(LPCSTR title) override;
    BOOL CanCloseFrame(CFrameWnd* frame) override;
    void DeleteContents() override;

    // The category tree's choice; see the hints it sends.
    void SetSelection(int code, const CString& pageTitle, BOOL doNotStore, BOOL keepRules);
    void ClearSelectedRules();
    void LoadSystemRules();
    void AddPage(const CString& title);
    void RemovePage(const CString& title);
    // Asks about page-switching rules whose page is gone; TRUE when a rule was deleted or changed.
    BOOL CheckSwitchingRules();
    // Appends a rule to the model; appearance null gives the rule default appearance.
    CActiveRule* AddRule(int ruleId, int active, int systemActive, int caseSensitive, const CString& find,
                         int actionType, const CString& action, const CAttributeMap* appearance,
                         const CString& comment, int placement, const CString* pageTitle, int wizardId);
    // AddRule with string numbers of the program's table (0: empty) in place of the texts.
    CActiveRule* AddDefaultRule(int ruleId, int active, int systemActive, int caseSensitive, UINT find,
                                int actionType, UINT action, const CAttributeMap* appearance, UINT comment,
                                int placement, UINT pageTitle, int wizardId);
    // Replaces the document by the default system-wide rules.
    void BuildDefaultSystemWide();
    // The rules file property sheet.
    void ShowFileProperties();
    // Whether the document holds the system-wide rules file.
    BOOL IsSystemWide() const { return m_rules.GetIfSystemWide(); }
    // The session the rules were handed over from has ended: they become the rules file the session
    // referred to, or a new one, kept as unsaved changes; the session's hand-off file goes. The question
    // whether to update the session, when it is up, closes as cancelled.
    void LeaveSession();
    // A stop from outside ended the program with rules unsaved and nobody left to ask. A session's rules
    // are saved as its save does (the terminal takes them in), an object's go into the container's copy;
    // otherwise, or when that fails, they go into a new file in the documents folder, beside any file of
    // that name and never over it (the user's own file stays as it was), and standard error says where.
    // With readerEnding (the display has gone, and with it the terminal or container on it) nothing goes
    // to the session or the container, and the session's hand-off file, read by nobody now, goes.
    void KeepUnsavedRules(bool readerEnding = false);
    // Sends the bracket hints around a change of all rules.
    void BeginBulkChange();
    void EndBulkChange();

    // ---- embedded objects (the rules list view is their view)
    const std::vector<std::unique_ptr<CRulesEditorCntrItem>>& GetItems() const { return m_items; }
    // Inserts a new object of the server given and activates it; FALSE (told to the user) when its
    // server could not be started.
    BOOL InsertObject(const CString& progId, const CString& typeName, CView* view);
    // Activates an object (in place where it can be); FALSE when its server could not be started.
    BOOL ActivateItem(CRulesEditorCntrItem* item);
    CRulesEditorCntrItem* GetActiveItem() const;
    // At idle time: takes in what the objects' servers saved (the document is then modified) and notices
    // their end.
    void CheckEmbeddedItems();

    // Line and column ranges as the list shows and reads them (columns are stored from 0, shown from 1).
    static void FormatRangeText(CString& text, int first, int last, BOOL asStored);
    static void ParseRangeText(CString& text, int& first, int& last, BOOL asStored);
    // Whether typed text names a range at all (a number or "*"): any other text would read as line or
    // column 0.
    static BOOL IsRangeText(const CString& text);
    // What a person is told of text that names no line (or no column), with the forms a range takes.
    static CString NoRangeMessage(BOOL lines, const CString& text);
    static void LoadActionTypeName(int actionType, CString& text);
    static void LoadToolTipSourceName(int source, CString& text);

    int m_nSelection = CATEGORY_ROOT;
    CString m_strSelectedPage;
    CParseDetails m_rules;
    std::unique_ptr<CParseDetails> m_pSystemRules;
    BOOL m_bCellEditing = FALSE;
    std::array<HFONT, 4> m_fontHandles{};

protected:
    afx_msg void OnRuleAdd();
    afx_msg void OnRuleAddKind(UINT id);
    afx_msg void OnRuleAddVisualEffect();
    afx_msg void OnUpdateRuleAdd(CCmdUI* ui);
    afx_msg void OnUpdateRuleAddKind(CCmdUI* ui);
    afx_msg void OnRuleDelete();
    afx_msg void OnUpdateRuleDelete(CCmdUI* ui);
    afx_msg void OnPageAdd();
    afx_msg void OnPageDelete();
    afx_msg void OnUpdatePageDelete(CCmdUI* ui);
    afx_msg void OnDefinableTokens();
    afx_msg void OnDefaultAppearances();
    afx_msg void OnFileProperties();
    afx_msg void OnFileSaveAs();
    // The embedded object's File menu: save back to the container, and save a copy elsewhere.
    afx_msg void OnFileUpdate();
    afx_msg void OnFileSaveCopyAs();
    afx_msg void OnBuildDefaultSystemWide();
    afx_msg void OnUpdateBuildDefaultSystemWide(CCmdUI* ui);
    afx_msg void OnAddOneToLines();
    afx_msg void OnSubtractOneFromLines();

    // Puts the rules in the order the matcher relies on (stable for equal keys).
    void SortRules();
    // The view the objects are shown in: the rules list.
    CView* ItemView() const;
    // The objects after the rules, as the framework's item list: a count, then each item as an object.
    void StoreItems(CArchive& ar);
    void LoadItems(CArchive& ar);
    // The objects that follow the rules, not yet given to the document; throws for anything else.
    static std::vector<std::unique_ptr<CRulesEditorCntrItem>> ReadItems(CArchive& ar);
    // Whether the file reads as a rules file; reports why not, as a failed open does.
    BOOL CanLoad(LPCSTR path);

    std::vector<std::unique_ptr<CRulesEditorCntrItem>> m_items;

private:
    // The question whether to update the session is up; its box, once the session has gone.
    bool m_bAskingAboutSession = false;
    // Closes the question about the session, which stands no more, as cancelled.
    void EndSessionQuestion();

    DECLARE_MESSAGE_MAP()
};
