// The rules document: every rule of a session (or of the system-wide rules file "SysWide.zzr"), their
// pages, 40 definable tokens, four default appearances, the tooltip choice per action type and the
// face-lifting switches. It is stored as a rules file (".zzr"), inside a session file, or as a session
// file's reference to a rules file; a session's document is combined with the system-wide one. The
// document also knows which rules form the sections the matcher runs over a screen line, and what each
// page-switching rule has done to its page.
//
// Order of Rules, which the matcher and the activated-page records rely on: page-switching rules
// first (record i of the activated pages belongs to rule i), within each section the non-conditional
// rules before the conditional ones, and the rules of one page together. The document does not sort;
// whoever adds rules keeps this order. The document belongs to one thread and has no lock.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/CObject.h"
#include "platform/Types.h"
#include "platform/ui/Fonts.h"
#include "rules/CActiveRule.h"
#include "rules/CActiveRulePage.h"
#include "rules/CAttributeMap.h"
#include "rules/CDefinableToken.h"
#include "rules/CParsedURL.h"

class CWnd;

inline constexpr int kDefinableTokenCount = 40;
inline constexpr int kDefaultAppearanceCount = 4;
using CDefinableTokenSlots = std::array<std::unique_ptr<CDefinableToken>, kDefinableTokenCount>;

// Rule selectors of SearchForURLs besides a rule index.
enum : int {
    RULES_BEFORE_PAGES = -1,
    RULES_OF_PAGE = -2,
    RULES_AFTER_PAGES = -3,
};

class CParseDetails : public CObject {
    DECLARE_SERIAL(CParseDetails)

public:
    CParseDetails();
    ~CParseDetails() override;
    CParseDetails(const CParseDetails&) = delete;
    CParseDetails& operator=(const CParseDetails&) = delete;

    virtual void SetIfFilename(BOOL ifFilename) { IfFilename = ifFilename; }
    virtual BOOL GetIfFilename() const { return IfFilename; }
    virtual const CString& GetFilename() const { return Filename; }
    virtual void SetFilename(const CString& filename) { Filename = filename; }
    virtual int GetNoRules() const { return static_cast<int>(Rules.size()); }
    // Deletes the rules of one section (0-3) and sub type; for the page section only those of the
    // page title whose action type fits the operation (page operations 3-6, or the others).
    virtual void ClearRules(int ruleType, int ruleSubType, int operation, const CString& pageTitle);
    // Deletes all rules, tokens and pages and starts again with the untitled main page.
    virtual void ClearRules();
    virtual BOOL GetIfActiveChecking() const { return IfActiveChecking; }
    virtual void SetIfActiveChecking(BOOL on) { IfActiveChecking = on; }
    virtual BOOL GetIfAddSystemAdvanced() const { return IfAddSystemAdvanced; }
    virtual void SetIfAddSystemAdvanced(BOOL on) { IfAddSystemAdvanced = on; }

    BOOL GetIfSystemWide() const { return IfSystemWide; }
    // Marks the document system-wide; then it lives in the system-wide file and its default appearances
    // are the ones in force.
    void SetToSystemWide(BOOL systemWide);
    // The number of activated-page records (page-switching rules).
    int GetPageSelRulesCount() const { return static_cast<int>(ActivatedPages.size()); }
    CActiveRulePage* GetSwitchedPage() const { return SwitchedPage; }
    void SetSwitchedPage(CActiveRulePage* page) { SwitchedPage = page; }
    CActiveRule* GetCurrentSearchRule() const { return CurrentSearchRule; }
    void SetCurrentSearchRule(CActiveRule* rule) { CurrentSearchRule = rule; }
    BOOL GetOverrideDefaultAppearance() const { return OverrideDefaultAppearance; }
    void SetOverrideDefaultAppearance(BOOL override) { OverrideDefaultAppearance = override; }
    // Default appearance kind 0-3 (button, edit field, run application, visual effect); null otherwise.
    CAttributeMap* GetDefaultAppearance(int kind);
    void SetDefaultAppearance(int kind, const CAttributeMap& appearance);
    BOOL GetFaceLiftImmediate() const { return FaceLiftImmediate; }
    void SetFaceLiftImmediate(BOOL immediate) { FaceLiftImmediate = immediate; }
    // Activated-page record i; an index outside the records raises CInvalidArgException.
    int GetActivePageStatus(int index) const;
    CActiveRulePage* GetActivePagePagePointer(int index) const;
    void SetActivePagePagePointer(int index, CActiveRulePage* page);
    // Sets record i's status, playing rule i's sound when the status changes to an active one.
    void SetActivePageStatus(int index, int status);
    // Status 0 clears every record (and the switched page); 1 or 2 the switched records; 3 or 4 the added
    // ones; the record at except (-1 for none) keeps its status.
    void InactivatePages(int status, int except);

    // The next rule id; the counter continues at 65537 after the largest id.
    long GetNextRuleID();

    // The first page with exactly that title, or null.
    CActiveRulePage* FindPageData(const CString& title);
    // Recomputes the pages' rule indexes, the sections, the activated-page records and the areas of the
    // non-conditional rules from the rule list.
    void OptimizePages();
    // Adds copies of the system document's rules (negated ids, deferring to the system-wide state) by
    // the merge position, replacing copies already present; the system document's tokens become this
    // document's DS tokens, so it must outlive this document. Nothing unless system rules are included.
    void CombineSystemWideRules(const CParseDetails* systemDocument);
    void ClearSystemWideRules();
    // Makes this document a copy of the source; the switched page and current search rule become this
    // document's own page and rule at the same places.
    void Copy(const CParseDetails& source);

    // The face-lifting wizard's page, its page-switching rule and its sample rules (kinds 1-5).
    void AddFLWizRulePage();
    void AddFLWizRule(int kind, int firstLine, int lastLine);
    void AddFLWizActiveRule(BOOL caseSensitive, int firstLine, int lastLine, int firstColumn, int lastColumn,
                            int actionType, UINT findTextId, UINT actionTextId, UINT commentId, int wizardId,
                            int textStyle, int foregroundStyle, int backgroundStyle, int borderStyle,
                            int bold, int underline, int invisible, int reverse, int blink);
    void RemoveFLWizRule(int wizardId);
    void RemoveFLWizRulePage();

    // Whole files. FALSE when the path is null or the file cannot be opened (ArchiveFromFile has emptied
    // the document by then); a damaged file raises CArchiveException.
    BOOL ArchiveToFile(LPCSTR path);
    BOOL ArchiveFromFile(LPCSTR path);
    // The rules, tokens, pages and default appearances only; the document then refers to that file.
    BOOL WriteToFile(LPCSTR path);
    BOOL ReadFromFile(LPCSTR path);
    // ArchiveFromFile of the system-wide file, as the system-wide document.
    BOOL ReadSystemWideFile();
    // The session file's form: a reference to the rules file or the rules themselves.
    void SerializeForSession(CArchive& ar);
    void Serialize(CArchive& ar) override;

    // Runs a range of rules over one screen line and returns the found items as a list (see
    // RuleMatcher.cpp). line: the line number as the rules' line ranges count; text: the line as 8-bit
    // text or null, kept in step when a carriage return is cut off; wideText: the line, NUL-terminated,
    // one UTF-16 unit per column; ruleSelector: a rule index (only that page-switching rule; the result
    // says whether it matched) or RULES_BEFORE_PAGES, RULES_OF_PAGE (page), RULES_AFTER_PAGES; attribute
    // and colour arrays hold one value per cell (two cells per column on a double-width line).
    CParsedURLPtr SearchForURLs(int line, LPSTR text, WCHAR* wideText, int ruleSelector, BOOL doubleWidth,
                                const CDWordArray* attributes, const CDWordArray* foregrounds,
                                const CDWordArray* backgrounds, BOOL switchingPass,
                                const CActiveRulePage* page);

    // The definable-token list over the document's 40 tokens (named DS for the system-wide document, else
    // DL); TRUE on OK, when the document holds the edited tokens.
    BOOL ConfigureDefinableTokensList();
    // The default-appearance dialog over the override switch and the four default appearances; a
    // session's document shows the system document's defaults for reference (the system-wide
    // document, or none given, edits its own). TRUE on OK, when the switch and the maps are taken back.
    // fonts: the previews' fonts (not owned; the first is the text font), or none.
    BOOL ConfigureDefaultAppearances(CWnd* parent, const HFONT* fonts, const CParseDetails* systemDocument);

    void TraceAllRules() {}

    // The document's data. The rules editor works on the lists directly.
    BOOL IfSystemWide = 1;
    BOOL IfActiveChecking = 1;
    BOOL IfAddSystemAdvanced = 1;
    BOOL IfFilename = 0;
    CString Filename;
    int FileVersion = 0;
    int NextRuleID = 0;
    std::vector<CActivatedPage> ActivatedPages;
    BOOL OverrideDefaultAppearance = 0;
    std::array<CAttributeMap, kDefaultAppearanceCount> DefaultAppearance;
    BOOL FaceLiftImmediate = 0;
    std::vector<std::unique_ptr<CActiveRule>> Rules;
    // 0 at the top, 1 at the bottom, 2 after the last system-wide rule already present.
    int SystemMergePosition = 1;
    BOOL IsSessionReference = 0;
    CString ReferenceFileOverride;
    // Per action type: 0 no tooltip, 1 the action text, 2 the comment.
    std::array<int, kOperationTypeCount> ToolTipSource{0, 1, 2, 0, 0, 0, 0, 1, 2, 2, 2};
    CDefinableTokenSlots DefinableTokens;
    // Whether a rule is left out of a line that lacks one of the literal texts its find text must match,
    // and out of the columns where its first element cannot match (the full match would fail there).
    // Off only to compare with the full match.
    bool RequiredLiteralCheck = true;
    // The system-wide document's tokens, once combined.
    const CDefinableTokenSlots* SystemDefinableTokens = nullptr;
    std::vector<std::unique_ptr<CActiveRulePage>> Pages;
    int BeforePageFirstRule = -1;
    int BeforePageLastRule = -2;
    int AfterPageFirstRule = -1;
    int AfterPageLastRule = -2;
    int SwitchingFirstRule = -1;
    int SwitchingLastRule = -2;
    int BeforePageFirstConditional = -1;
    int AfterPageFirstConditional = -1;
    int TopStatusLineIsLineZero = 0;
    int StickyFaceLifting = 1;
    int SinglePassFaceLifting = 0;
    int EngineFaceLiftOption = 1;
    int ShowSmartCursorUpdates = 0;

private:
    // Everything after the version (and, in the session form, the reference switch).
    void LoadInlineForm(CArchive& ar, int version);
    void StoreDetail(CArchive& ar);
    void LoadDetail(CArchive& ar, int version);
    void LoadFirstFormDetail(CArchive& ar);
    void ResetRanges();
    // Drops pointers to rules and pages that are about to go.
    void ForgetRule(const CActiveRule* rule);
    void ForgetPage(const CActiveRulePage* page);
    template <class Predicate> void DeleteRulesBackwards(Predicate predicate);

    CActiveRule* CurrentSearchRule = nullptr;
    CActiveRulePage* SwitchedPage = nullptr;
    // Set while a session form loads the file it refers to, which must not refer further.
    bool m_loadingReference = false;
};

// The system-wide rules file of the user: the application-data folder's "Corvane/Quorbis 2007" folder,
// or the installation folder when there is none, and "SysWide.zzr".
void GetDefaultFileRulesAgent(CString& path);
// The clipboard format "QRT Active Rule" of copied rules.
UINT RegisterClipboardFormatActiveRules();
