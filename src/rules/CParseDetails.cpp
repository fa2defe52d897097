// The rules document and its files (see CParseDetails.h). Matching lives in RuleMatcher.cpp, the settings
// dialogs in CParseDetailsDialogs.cpp.
#include "rules/CParseDetails.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <random>
#include <unordered_set>

#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/RegisteredNames.h"
#include "platform/Resources.h"
#include "platform/SpecialFolders.h"
#include "rules/RulesResources.h"
#include "rules/RulesSettings.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

// Registers the class with the archive at schema 1, so that rules files can create a CParseDetails
// when one is read as an object.
IMPLEMENT_SERIAL(CParseDetails, CObject, 1)

namespace {

// File versions: the current one, and those at which fields were added.
constexpr int kVersionCurrent = 60100;
// Each constant is the lowest file version that holds the field it names. LoadInlineForm and
// LoadDetail read a field only when the file's version is at least that value, so files written
// before a field existed still load.
constexpr int kVersionSmartCursorUpdates = 60000;
constexpr int kVersionToolTipCount = 41120;
constexpr int kVersionFaceLiftSwitches = 41110;
constexpr int kVersionTopStatusLine = 41100;
constexpr int kVersionDefaultAppearances = 40100;
constexpr int kVersionPages = 6;
constexpr int kVersionTokens = 5;
constexpr int kVersionHeader = 4;
constexpr int kVersionAddSystem = 3;
constexpr int kVersionActiveChecking = 2;
// Not a version: it is the number of rules that the oldest form (versions below kVersionHeader)
// stores as active states only, read by LoadFirstFormDetail.
constexpr int kFirstFormSystemRules = 7;

// Base of new rule ids and the value GetNextRuleID wraps back to. The random start in the
// constructor is a multiple of 65536 added to it. For example, a draw of 3 gives 3 * 65536 + 65537
// = 262145, and the largest draw, 32766, gives 2147418113, which still fits an int.
constexpr int kFirstNewRuleID = 65537;

// An id of 0 gives an empty string without touching the resources; AddFLWizRule passes 0 where a
// rule has no action text.
CString LoadRulesString(UINT id) {
    if (id == 0)
        return CString();
    return LoadResourceString(GetResourceLibrary(), id);
}

// A count read from a file, checked against what the file can still hold (each entry at least
// minimumBytes).
int CheckedCount(CArchive& ar, int count, ULONGLONG minimumBytes) {
    // The product is taken in ULONGLONG, so no int count can overflow it. For example, 1000
    // entries of at least 2 bytes need 2000 bytes left, or the read stops with an end-of-file
    // exception before any allocation.
    if (count < 0 || static_cast<ULONGLONG>(count) * minimumBytes > ar.GetBytesLeft())
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName.c_str());
    return count;
}

// Objects read from one archive: a hostile file may name an object twice, which must not give one
// object two owners.
template <class T> std::unique_ptr<T> ReadOwnedObject(CArchive& ar, std::unordered_set<const void*>& seen) {
    // The archive gives back the pointer it already made when the file refers to an earlier
    // object, which is why each pointer is checked against seen.
    T* object = nullptr;
    ar >> object;
    // A null object in the file is returned as null; LoadDetail skips it.
    if (!object)
        return nullptr;
    // A second sight of a pointer throws instead of wrapping it again, since the first unique_ptr
    // already owns it and a second would delete it twice.
    if (!seen.insert(object).second)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName.c_str());
    return std::unique_ptr<T>(object);
}

} // namespace

CParseDetails::CParseDetails() {
    // Ids of new rules start at a random place so that documents made apart rarely share ids.
    const auto seed = static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
    // The seed is the clock's tick count cut to unsigned, so documents made at different moments
    // start at different ids.
    std::minstd_rand random(seed);
    NextRuleID = static_cast<int>(random() % 32767) * 65536 + kFirstNewRuleID;
    // Also sets Filename to the system-wide path and OverrideDefaultAppearance to 1; the next line
    // sets the latter back.
    SetToSystemWide(TRUE);
    // Set after SetToSystemWide, which turned it to 1, so a new document starts without overriding
    // the default appearances.
    OverrideDefaultAppearance = 0;
    // Each kind gets its own default, chosen by its index.
    for (int kind = 0; kind < kDefaultAppearanceCount; ++kind)
        DefaultAppearance[static_cast<std::size_t>(kind)].SetDefaultToDefault(kind);
    // The starting value comes from the stored settings; LoadInlineForm replaces it whenever a
    // document is read.
    TopStatusLineIsLineZero = qrt::rules::ReadTopStatusLineIsLineZero();
}

CParseDetails::~CParseDetails() = default;

// Only TRUE changes the file fields: it points the document at the system-wide file. FALSE clears
// the flag and leaves Filename and IfFilename as they are.
void CParseDetails::SetToSystemWide(BOOL systemWide) {
    IfSystemWide = systemWide;
    if (systemWide) {
        IfFilename = 0;
        GetDefaultFileRulesAgent(Filename);
        OverrideDefaultAppearance = 1;
    }
}

// Out-of-range kinds give nullptr, so SetDefaultAppearance ignores them silently.
CAttributeMap* CParseDetails::GetDefaultAppearance(int kind) {
    if (kind < 0 || kind >= kDefaultAppearanceCount)
        return nullptr;
    return &DefaultAppearance[static_cast<std::size_t>(kind)];
}

void CParseDetails::SetDefaultAppearance(int kind, const CAttributeMap& appearance) {
    if (CAttributeMap* target = GetDefaultAppearance(kind))
        *target = appearance;
}

// The index must lie in 0 .. GetPageSelRulesCount() - 1, or an invalid-argument exception is
// thrown. The same holds for the two accessors below.
int CParseDetails::GetActivePageStatus(int index) const {
    if (index < 0 || index >= GetPageSelRulesCount())
        AfxThrowInvalidArgException();
    return ActivatedPages[static_cast<std::size_t>(index)].Status;
}

CActiveRulePage* CParseDetails::GetActivePagePagePointer(int index) const {
    if (index < 0 || index >= GetPageSelRulesCount())
        AfxThrowInvalidArgException();
    return ActivatedPages[static_cast<std::size_t>(index)].Page;
}

void CParseDetails::SetActivePagePagePointer(int index, CActiveRulePage* page) {
    if (index < 0 || index >= GetPageSelRulesCount())
        AfxThrowInvalidArgException();
    ActivatedPages[static_cast<std::size_t>(index)].Page = page;
}

// The index must also lie below GetNoRules(), because a status change plays the sound of
// Rules[index].
void CParseDetails::SetActivePageStatus(int index, int status) {
    if (index < 0 || index >= GetPageSelRulesCount() || index >= GetNoRules())
        AfxThrowInvalidArgException();
    CActivatedPage& record = ActivatedPages[static_cast<std::size_t>(index)];
    // A sound plays only on a real change to a non-inactive status. For example, inactive to
    // switched-permanent plays; setting switched-permanent again, or going to inactive, is silent.
    if (status != record.Status && status != ACTIVE_STATUS_INACTIVE)
        PlaySoundAction(&Rules[static_cast<std::size_t>(index)]->SoundAction);
    record.Status = status;
}

// Clears the records of the same family as status: both switched kinds clear each other, both
// added kinds clear each other, and inactive clears every record. The record at except is left
// alone; -1 matches none.
void CParseDetails::InactivatePages(int status, int except) {
    // Going fully inactive also drops the switched page pointer.
    if (status == ACTIVE_STATUS_INACTIVE)
        SwitchedPage = nullptr;
    for (std::size_t i = 0; i < ActivatedPages.size(); ++i) {
        if (static_cast<int>(i) == except)
            continue;
        int& recordStatus = ActivatedPages[i].Status;
        switch (status) {
        case ACTIVE_STATUS_INACTIVE:
            recordStatus = ACTIVE_STATUS_INACTIVE;
            break;
        case ACTIVE_STATUS_SWITCHED_PERMANENT:
        case ACTIVE_STATUS_SWITCHED_TEMPORARY:
            if (recordStatus == ACTIVE_STATUS_SWITCHED_PERMANENT ||
                recordStatus == ACTIVE_STATUS_SWITCHED_TEMPORARY)
                recordStatus = ACTIVE_STATUS_INACTIVE;
            break;
        case ACTIVE_STATUS_ADDED_PERMANENT:
        case ACTIVE_STATUS_ADDED_TEMPORARY:
            if (recordStatus == ACTIVE_STATUS_ADDED_PERMANENT ||
                recordStatus == ACTIVE_STATUS_ADDED_TEMPORARY)
                recordStatus = ACTIVE_STATUS_INACTIVE;
            break;
        default:
            break;
        }
    }
}

// Wraps at INT_MAX back to kFirstNewRuleID, so the counter never overflows and never hands out
// zero or negative ids. Those are left to system-wide copies and upgraded rules.
long CParseDetails::GetNextRuleID() {
    const int id = NextRuleID;
    NextRuleID = id == INT_MAX ? kFirstNewRuleID : id + 1;
    return id;
}

// Returns the first page with an equal title, or nullptr. The page that ClearRules always creates
// is found by its title, which Copy and LoadDetail expect to be empty.
CActiveRulePage* CParseDetails::FindPageData(const CString& title) {
    for (auto& page : Pages) {
        if (page->PageTitle == title)
            return page.get();
    }
    return nullptr;
}

// Each first index is -1 and each last is -2, so a range reads as empty (last below first) until
// OptimizePages finds a rule of that type.
void CParseDetails::ResetRanges() {
    BeforePageFirstRule = AfterPageFirstRule = SwitchingFirstRule = -1;
    BeforePageLastRule = AfterPageLastRule = SwitchingLastRule = -2;
    BeforePageFirstConditional = AfterPageFirstConditional = -1;
}

// Must run before a rule is destroyed, so that CurrentSearchRule never points at freed memory.
void CParseDetails::ForgetRule(const CActiveRule* rule) {
    if (CurrentSearchRule == rule)
        CurrentSearchRule = nullptr;
}

// Must run before a page is destroyed. It clears the switched page and every activation record
// that points at the page.
void CParseDetails::ForgetPage(const CActiveRulePage* page) {
    if (SwitchedPage == page)
        SwitchedPage = nullptr;
    for (CActivatedPage& record : ActivatedPages) {
        if (record.Page == page)
            record.Page = nullptr;
    }
}

// Walks from the end, so an erase only moves entries already visited. Each rule is forgotten
// before the erase destroys it.
template <class Predicate> void CParseDetails::DeleteRulesBackwards(Predicate predicate) {
    for (std::size_t i = Rules.size(); i-- > 0;) {
        if (predicate(*Rules[i])) {
            ForgetRule(Rules[i].get());
            Rules.erase(Rules.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Empties the document down to a single default page at Pages[0], which later code replaces or
// adds to. Activation records and rule ranges go too; SystemDefinableTokens is kept.
void CParseDetails::ClearRules() {
    Rules.clear();
    CurrentSearchRule = nullptr;
    for (auto& token : DefinableTokens)
        token.reset();
    Pages.clear();
    SwitchedPage = nullptr;
    Pages.push_back(std::make_unique<CActiveRulePage>());
    ActivatedPages.clear();
    ResetRanges();
}

// Types outside the known range remove nothing. Other than on-page rules, every rule of the type
// and subtype goes, whatever the operation and title are.
void CParseDetails::ClearRules(int ruleType, int ruleSubType, int operation, const CString& pageTitle) {
    if (ruleType < RULE_TYPE_BEFORE_PAGES || ruleType > RULE_TYPE_PAGE_SWITCHING)
        return;
    if (ruleType != RULE_TYPE_ON_PAGE) {
        DeleteRulesBackwards([&](const CActiveRule& rule) {
            return rule.RuleType == ruleType && rule.RuleSubType == ruleSubType;
        });
        return;
    }
    // For on-page rules, operation picks a side: a page operation removes the page-operation rules
    // of pageTitle, and any other valid operation removes that page's other rules. An operation
    // outside 0 .. kOperationTypeCount - 1 removes nothing.
    const bool pageOperation = IsPageOperation(operation);
    const bool otherOperation =
        operation >= OPERATION_NONE && operation < kOperationTypeCount && !pageOperation;
    if (!pageOperation && !otherOperation)
        return;
    DeleteRulesBackwards([&](const CActiveRule& rule) {
        return rule.RuleType == RULE_TYPE_ON_PAGE && rule.PageName == pageTitle &&
               rule.RuleSubType == ruleSubType && IsPageOperation(rule.ActionType) == pageOperation &&
               rule.ActionType >= OPERATION_NONE && rule.ActionType < kOperationTypeCount;
    });
}

// Recomputes every cached index from the rule order. It must run after any change to Rules, since
// the page ranges, the per-type ranges and the activation records all hold positions or pointers.
void CParseDetails::OptimizePages() {
    const int ruleCount = GetNoRules();
    for (auto& page : Pages) {
        page->FirstRuleIndex = -1;
        page->FirstConditionalRuleIndex = -1;
        for (int i = 0; i < ruleCount; ++i) {
            const CActiveRule& rule = *Rules[static_cast<std::size_t>(i)];
            if (rule.PageName != page->PageTitle)
                continue;
            // Each match moves the last index on, so it ends at the page's highest rule index.
            page->LastRuleIndex = i;
            if (page->FirstRuleIndex == -1)
                page->FirstRuleIndex = i;
            if (page->FirstConditionalRuleIndex == -1 && rule.RuleSubType == RULE_SUBTYPE_CONDITIONAL)
                page->FirstConditionalRuleIndex = i;
        }
    }

    // Starts the per-type ranges from empty, so a type with no rules keeps -1 and -2.
    ResetRanges();
    ActivatedPages.clear();
    int pageRules = 0;
    for (int i = 0; i < ruleCount; ++i) {
        const CActiveRule& rule = *Rules[static_cast<std::size_t>(i)];
        const bool conditional = rule.RuleSubType == RULE_SUBTYPE_CONDITIONAL;
        switch (rule.RuleType) {
        case RULE_TYPE_BEFORE_PAGES:
            if (BeforePageFirstRule == -1)
                BeforePageFirstRule = i;
            BeforePageLastRule = i;
            if (conditional && BeforePageFirstConditional == -1)
                BeforePageFirstConditional = i;
            break;
        case RULE_TYPE_AFTER_PAGES:
            if (AfterPageFirstRule == -1)
                AfterPageFirstRule = i;
            AfterPageLastRule = i;
            if (conditional && AfterPageFirstConditional == -1)
                AfterPageFirstConditional = i;
            break;
        case RULE_TYPE_PAGE_SWITCHING:
            if (SwitchingFirstRule == -1)
                SwitchingFirstRule = i;
            SwitchingLastRule = i;
            break;
        default:
            break;
        }
        // Counted over all rule types, so there is one activation record for each page-operation
        // rule.
        if (IsPageOperation(rule.ActionType))
            ++pageRules;
    }

    // Records follow the order of the page-operation rules in Rules. The k-th such rule owns
    // record k.
    ActivatedPages.resize(static_cast<std::size_t>(pageRules));
    std::size_t record = 0;
    for (auto& rule : Rules) {
        if (!IsPageOperation(rule->ActionType))
            continue;
        // A rule with empty action text leaves its record's page at the record's default value.
        if (!rule->ActionText.empty())
            ActivatedPages[record].Page = FindPageData(rule->ActionText);
        ++record;
    }

    for (auto& rule : Rules) {
        RECT& area = rule->Appearance.Area;
        // A non-conditional rule gets a fixed area from its lines and columns, with -1 firsts read
        // as 0. For example, FirstColumn -1, FirstLine 3, LastColumn 10, LastLine 5 gives {0, 3,
        // 10, 5}. Conditional rules get all -1.
        if (rule->RuleSubType == RULE_SUBTYPE_NON_CONDITIONAL) {
            area.left = rule->FirstColumn == -1 ? 0 : rule->FirstColumn;
            area.top = rule->FirstLine == -1 ? 0 : rule->FirstLine;
            area.right = rule->LastColumn;
            area.bottom = rule->LastLine;
        } else {
            area = RECT{-1, -1, -1, -1};
        }
    }
}

// Nothing is merged unless IfAddSystemAdvanced is set and a system document is given.
void CParseDetails::CombineSystemWideRules(const CParseDetails* systemDocument) {
    if (!IfAddSystemAdvanced || !systemDocument)
        return;
    int mode = SystemMergePosition;
    std::size_t insertAt = 0;
    // Mode 2 inserts after the last rule that already has a negative id. For example, ids [5, -3,
    // 7, -4, 9] give insertAt 4, before the 9. If there is no such rule, if it is at index 0, or
    // if it is the last rule, the copies are appended instead. Any other mode inserts from the
    // front.
    if (mode == 2) {
        int lastSystemRule = -1;
        for (int i = 0; i < GetNoRules(); ++i) {
            if (Rules[static_cast<std::size_t>(i)]->RuleID < 0)
                lastSystemRule = i;
        }
        if (lastSystemRule <= 0 || lastSystemRule == GetNoRules() - 1)
            mode = 1;
        else
            insertAt = static_cast<std::size_t>(lastSystemRule) + 1;
    }
    for (const auto& systemRule : systemDocument->Rules) {
        auto copy = std::make_unique<CActiveRule>(*systemRule);
        // A system rule with id 70000 becomes -70000 here. A later merge finds it by that id, and
        // ClearSystemWideRules removes everything below 0.
        copy->RuleID = -systemRule->RuleID;
        // The system file's own state is kept in SystemActiveState; ActiveState becomes 2 unless
        // the session already has the rule.
        copy->SystemActiveState = copy->ActiveState;
        copy->ActiveState = 2;
        auto found = std::find_if(Rules.begin(), Rules.end(),
                                  [&](const auto& rule) { return rule->RuleID == copy->RuleID; });
        // An id match also covers the placeholders LoadFirstFormDetail makes: system rule 3
        // becomes -3 and takes the placeholder's ActiveState.
        if (found != Rules.end()) {
            // The session's own choice for the system-wide rule stays.
            copy->ActiveState = (*found)->ActiveState;
            // The old rule is forgotten before the assignment destroys it.
            ForgetRule(found->get());
            *found = std::move(copy);
        } else if (mode == 1) {
            Rules.push_back(std::move(copy));
        } else {
            Rules.insert(Rules.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(copy));
            // Moves on after each insert, so the system rules keep their own order.
            ++insertAt;
        }
    }
    // Stores a pointer to the other document's tokens, not a copy; that document must stay alive
    // while this one uses it.
    SystemDefinableTokens = &systemDocument->DefinableTokens;
    // The merge moved rule indices, so every cached range is rebuilt.
    OptimizePages();
}

void CParseDetails::ClearSystemWideRules() {
    // Only merged system-wide copies and upgraded placeholders have negative ids, so the
    // document's own rules stay.
    DeleteRulesBackwards([](const CActiveRule& rule) { return rule.RuleID < 0; });
    OptimizePages();
}

// Copying onto itself would clear the rules before reading them, hence the early return.
void CParseDetails::Copy(const CParseDetails& source) {
    if (&source == this)
        return;
    NextRuleID = source.NextRuleID;
    // Its side effects on Filename and IfFilename are overwritten just below, so the source's file
    // wins.
    SetToSystemWide(source.IfSystemWide);
    SystemMergePosition = source.SystemMergePosition;
    IfActiveChecking = source.IfActiveChecking;
    IfAddSystemAdvanced = source.IfAddSystemAdvanced;
    Filename = source.Filename;
    IfFilename = source.IfFilename;
    // Leaves one default page at Pages[0] and empty activation records; the source's records are
    // not copied, so OptimizePages must run before they are used.
    ClearRules();
    for (const auto& rule : source.Rules)
        Rules.push_back(std::make_unique<CActiveRule>(*rule));
    ToolTipSource = source.ToolTipSource;
    SystemDefinableTokens = source.SystemDefinableTokens;
    // ClearRules reset every token slot, so a slot that is empty in the source stays empty.
    for (std::size_t i = 0; i < DefinableTokens.size(); ++i) {
        if (source.DefinableTokens[i])
            DefinableTokens[i] = std::make_unique<CDefinableToken>(*source.DefinableTokens[i]);
    }
    for (const auto& page : source.Pages) {
        auto copy = std::make_unique<CActiveRulePage>(*page);
        // The source's default page replaces the one ClearRules made, instead of adding a second
        // page with an empty title.
        if (copy->PageTitle.empty())
            Pages[0] = std::move(copy);
        else
            Pages.push_back(std::move(copy));
    }
    // The ranges are copied, not recomputed; they are valid because the rules were copied in the
    // same order.
    BeforePageFirstRule = source.BeforePageFirstRule;
    BeforePageLastRule = source.BeforePageLastRule;
    AfterPageFirstRule = source.AfterPageFirstRule;
    AfterPageLastRule = source.AfterPageLastRule;
    SwitchingFirstRule = source.SwitchingFirstRule;
    SwitchingLastRule = source.SwitchingLastRule;
    BeforePageFirstConditional = source.BeforePageFirstConditional;
    AfterPageFirstConditional = source.AfterPageFirstConditional;
    StickyFaceLifting = source.StickyFaceLifting;
    SinglePassFaceLifting = source.SinglePassFaceLifting;
    EngineFaceLiftOption = source.EngineFaceLiftOption;
    ShowSmartCursorUpdates = source.ShowSmartCursorUpdates;
    FaceLiftImmediate = source.FaceLiftImmediate;
    TopStatusLineIsLineZero = source.TopStatusLineIsLineZero;
    ReferenceFileOverride = source.ReferenceFileOverride;
    IsSessionReference = source.IsSessionReference;
    OverrideDefaultAppearance = source.OverrideDefaultAppearance;
    DefaultAppearance = source.DefaultAppearance;
    FileVersion = source.FileVersion;

    // The source's switched page and search rule, as this document's own objects at the same places:
    // pointers into the source would dangle once it goes.
    SwitchedPage = nullptr;
    // The switched page is found again by title, so it maps to the first copied page with that
    // title.
    for (std::size_t i = 0; i < source.Pages.size(); ++i) {
        if (source.Pages[i].get() == source.SwitchedPage)
            SwitchedPage = FindPageData(source.Pages[i]->PageTitle);
    }
    CurrentSearchRule = nullptr;
    // Rules are copied one to one in order, so the same index gives the matching copy.
    for (std::size_t i = 0; i < source.Rules.size(); ++i) {
        if (source.Rules[i].get() == source.CurrentSearchRule)
            CurrentSearchRule = Rules[i].get();
    }
}

// Adds the wizard page once. Its FLWizID of 1 is what RemoveFLWizRulePage looks for.
void CParseDetails::AddFLWizRulePage() {
    const CString title = LoadRulesString(IDS_FLWIZ_PAGE_TITLE);
    if (!FindPageData(title)) {
        auto page = std::make_unique<CActiveRulePage>();
        page->PageTitle = title;
        page->FLWizID = 1;
        Pages.push_back(std::move(page));
    }
    // A switching rule that already targets the title stops a second one from being added.
    const bool switched = std::any_of(Rules.begin(), Rules.end(), [&](const auto& rule) {
        return rule->RuleType == RULE_TYPE_PAGE_SWITCHING && rule->ActionText == title;
    });
    if (switched)
        return;
    auto rule = std::make_unique<CActiveRule>();
    rule->FirstLine = rule->LastLine = 1;
    rule->FirstColumn = rule->LastColumn = 1;
    rule->FindText = "<?>";
    rule->ActionType = OPERATION_SWITCH_PAGE_TEMPORARY;
    rule->ActionText = title;
    rule->Comment = LoadRulesString(IDS_FLWIZ_PAGE_SWITCH_COMMENT);
    rule->RuleType = RULE_TYPE_PAGE_SWITCHING;
    // FLWizID 0 is the mark RemoveFLWizRulePage uses to delete this rule.
    rule->FLWizID = 0;
    rule->PerformRuleCompilations();
    // Put first among the rules, ahead of any switching rule already there.
    Rules.insert(Rules.begin(), std::move(rule));
}

void CParseDetails::AddFLWizActiveRule(BOOL caseSensitive, int firstLine, int lastLine, int firstColumn,
                                       int lastColumn, int actionType, UINT findTextId, UINT actionTextId,
                                       UINT commentId, int wizardId, int textStyle, int foregroundStyle,
                                       int backgroundStyle, int borderStyle, int bold, int underline,
                                       int invisible, int reverse, int blink) {
    // Builds one enabled, conditional, on-page rule on the wizard page and appends it. The bold
    // argument sets Brighter, and resource ids of 0 give empty texts.
    auto rule = std::make_unique<CActiveRule>();
    rule->CaseSensitive = caseSensitive;
    rule->FirstLine = firstLine;
    rule->LastLine = lastLine;
    rule->FirstColumn = firstColumn;
    rule->LastColumn = lastColumn;
    rule->ActionType = actionType;
    rule->FindText = LoadRulesString(findTextId);
    rule->ActionText = LoadRulesString(actionTextId);
    rule->Comment = LoadRulesString(commentId);
    rule->FLWizID = wizardId;
    rule->ActiveState = 1;
    rule->SystemActiveState = 1;
    rule->RuleType = RULE_TYPE_ON_PAGE;
    rule->RuleSubType = RULE_SUBTYPE_CONDITIONAL;
    rule->PageName = LoadRulesString(IDS_FLWIZ_PAGE_TITLE);
    CAttributeMap& appearance = rule->Appearance;
    appearance.TextStyle = textStyle;
    appearance.ForegroundStyle = foregroundStyle;
    appearance.BackgroundStyle = backgroundStyle;
    appearance.BorderStyle = borderStyle;
    appearance.Brighter = bold;
    appearance.Underline = underline;
    appearance.Invisible = invisible;
    appearance.Reverse = reverse;
    appearance.Blink = blink;
    appearance.BaseChangesOn = 1;
    // Compiled before it is stored, so the rule is ready to match once added.
    rule->PerformRuleCompilations();
    Rules.push_back(std::move(rule));
}

void CParseDetails::AddFLWizRule(int kind, int firstLine, int lastLine) {
    // Kind 1 adds two rules that share wizard id 1, so RemoveFLWizRule(1) takes both. Kinds
    // outside 1 to 5 add nothing.
    switch (kind) {
    case 1:
        AddFLWizActiveRule(FALSE, firstLine, lastLine, -1, -1, OPERATION_NONE, IDS_FLWIZ_FIELD_FIND, 0,
                           IDS_FLWIZ_FIELD_COMMENT, 1, TEXT_STYLE_NORMAL, COLOUR_STYLE_WINDOW,
                           COLOUR_STYLE_WINDOW, BORDER_WINDOWS_EDIT_FIELD, 0, 0, 0, 0, 0);
        AddFLWizActiveRule(FALSE, firstLine, lastLine, -1, -1, OPERATION_NONE, IDS_FLWIZ_BRACKETS_FIND, 0,
                           IDS_FLWIZ_BRACKETS_COMMENT, 1, TEXT_STYLE_NORMAL, COLOUR_STYLE_APPLICATION,
                           COLOUR_STYLE_APPLICATION, BORDER_NONE, 0, 0, 1, 0, 0);
        break;
    case 2:
        AddFLWizActiveRule(FALSE, firstLine, lastLine, -1, -1, OPERATION_SEQUENCE, IDS_FLWIZ_RING_MENU_FIND,
                           IDS_FLWIZ_RING_MENU_ACTION, IDS_FLWIZ_RING_MENU_COMMENT, 2, TEXT_STYLE_NORMAL,
                           COLOUR_STYLE_3D_OBJECTS, COLOUR_STYLE_3D_OBJECTS, BORDER_WINDOWS_BUTTON, 0, 2, 2,
                           2, 2);
        break;
    case 3:
        AddFLWizActiveRule(TRUE, firstLine, lastLine, -1, -1, OPERATION_SEQUENCE, IDS_FLWIZ_FUNCTION_KEY_FIND,
                           IDS_FLWIZ_FUNCTION_KEY_ACTION, IDS_FLWIZ_FUNCTION_KEY_COMMENT, 3,
                           TEXT_STYLE_NORMAL, COLOUR_STYLE_3D_OBJECTS, COLOUR_STYLE_3D_OBJECTS,
                           BORDER_WINDOWS_BUTTON, 0, 2, 2, 2, 2);
        break;
    case 4:
        AddFLWizActiveRule(FALSE, firstLine, lastLine, -1, -1, OPERATION_APPLICATION, IDS_FLWIZ_WEB_FIND,
                           IDS_FLWIZ_WEB_ACTION, IDS_FLWIZ_WEB_COMMENT, 4, TEXT_STYLE_BOLD,
                           COLOUR_STYLE_APPLICATION, COLOUR_STYLE_APPLICATION, BORDER_NONE, 1, 1, 0, 0, 0);
        break;
    case 5:
        AddFLWizActiveRule(FALSE, firstLine, lastLine, -1, -1, OPERATION_APPLICATION, IDS_FLWIZ_MAIL_FIND,
                           IDS_FLWIZ_MAIL_ACTION, IDS_FLWIZ_MAIL_COMMENT, 5, TEXT_STYLE_BOLD,
                           COLOUR_STYLE_APPLICATION, COLOUR_STYLE_APPLICATION, BORDER_NONE, 1, 1, 0, 0, 0);
        break;
    default:
        break;
    }
}

// Removes every rule carrying the wizard id, forgetting each one first.
void CParseDetails::RemoveFLWizRule(int wizardId) {
    DeleteRulesBackwards([&](const CActiveRule& rule) { return rule.FLWizID == wizardId; });
}

// Deletes the marked rules first, then every page marked 1, forgetting each page before it is
// destroyed.
void CParseDetails::RemoveFLWizRulePage() {
    DeleteRulesBackwards([](const CActiveRule& rule) { return rule.FLWizID == 0; });
    for (std::size_t i = Pages.size(); i-- > 0;) {
        if (Pages[i]->FLWizID == 1) {
            ForgetPage(Pages[i].get());
            Pages.erase(Pages.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// Writes the whole document, header included, through a file replacement. The result is whether
// the replacement committed, and archive errors propagate as exceptions.
BOOL CParseDetails::ArchiveToFile(LPCSTR path) {
    if (!path)
        return FALSE;
    FileReplacement replacement;
    CFile file;
    if (!file.OpenReplacement(path, replacement))
        return FALSE;
    CArchive ar(&file, CArchive::store, 4096);
    ar.m_strFileName = path;
    Serialize(ar);
    // The archive is closed first so its buffer reaches the file before the file closes.
    ar.Close();
    file.Close();
    return replacement.Commit();
}

// Clears the rules before anything else, so a null path or a failed open leaves an empty document
// and returns FALSE.
BOOL CParseDetails::ArchiveFromFile(LPCSTR path) {
    ClearRules();
    if (!path)
        return FALSE;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_strFileName = path;
    Serialize(ar);
    ar.Close();
    return TRUE;
}

// Writes only the detail part: rules, tokens, pages and appearances, with no version header. The
// path is recorded as the document's file before writing.
BOOL CParseDetails::WriteToFile(LPCSTR path) {
    if (!path)
        return FALSE;
    FileReplacement replacement;
    CFile file;
    if (!file.OpenReplacement(path, replacement))
        return FALSE;
    Filename = path;
    IfFilename = 1;
    CArchive ar(&file, CArchive::store, 4096);
    ar.m_strFileName = path;
    StoreDetail(ar);
    ar.Close();
    file.Close();
    return replacement.Commit();
}

// Reads only the detail part, using the version already in FileVersion.
BOOL CParseDetails::ReadFromFile(LPCSTR path) {
    if (!path)
        return FALSE;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    Filename = path;
    IfFilename = 1;
    CArchive ar(&file, CArchive::load, 4096);
    ar.m_strFileName = path;
    LoadDetail(ar, FileVersion);
    ar.Close();
    return TRUE;
}

// The file fields are reset to the system-wide path after reading, since loading the file may have
// changed them. The return value is the read's result.
BOOL CParseDetails::ReadSystemWideFile() {
    CString path;
    GetDefaultFileRulesAgent(path);
    const BOOL read = ArchiveFromFile(path.c_str());
    SetToSystemWide(TRUE);
    return read;
}

// The flag stays set afterwards, so later stores also write the session form.
void CParseDetails::SerializeForSession(CArchive& ar) {
    IsSessionReference = 1;
    Serialize(ar);
}

void CParseDetails::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The session form stores the version negated: -60100 instead of 60100.
        ar << (IsSessionReference ? -kVersionCurrent : kVersionCurrent);
        if (IsSessionReference) {
            ar << IfFilename;
            if (IfFilename) {
                ar << Filename;
                // Cleared while writing the file, so that file gets the full positive form and not
                // another reference to itself. It is restored on both the success and exception
                // paths.
                IsSessionReference = 0;
                BOOL written = FALSE;
                try {
                    written = ArchiveToFile(Filename.c_str());
                } catch (...) {
                    IsSessionReference = 1;
                    throw;
                }
                IsSessionReference = 1;
                // The session would refer to rules that were never written.
                if (!written)
                    AfxThrowFileException(
                        CFileException::OsErrorToException(static_cast<LONG>(GetLastError())),
                        static_cast<LONG>(GetLastError()), Filename.c_str());
                return;
            }
        }
        // This order must match LoadInlineForm's reads for the current version.
        ar << IfSystemWide << NextRuleID << SystemMergePosition << static_cast<int>(ToolTipSource.size());
        for (int source : ToolTipSource)
            ar << source;
        ar << IfAddSystemAdvanced << IfActiveChecking << TopStatusLineIsLineZero << StickyFaceLifting
           << EngineFaceLiftOption << SinglePassFaceLifting << ShowSmartCursorUpdates << FaceLiftImmediate;
        StoreDetail(ar);
        return;
    }

    int version = 0;
    ar >> version;
    // The session form stores the version negated; the one value without a positive counterpart is no
    // version at all.
    if (version == std::numeric_limits<int>::min())
        AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName.c_str());
    const bool sessionForm = version < 0;
    if (sessionForm) {
        IsSessionReference = 1;
        version = -version;
    }
    FileVersion = version;

    // Only session archives from version kVersionHeader on can hold a reference to a rules file.
    if (sessionForm && version >= kVersionHeader) {
        // Set while a referenced file or skipped inline rules are read, so a file that is itself a
        // reference throws instead of following a chain or a loop.
        if (m_loadingReference)
            AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName.c_str());
        ar >> IfFilename;
        CString storedName;
        // The stored name is always read, so that the session archive goes on after it even when an
        // override names another file.
        if (IfFilename)
            ar >> storedName;
        if (IfFilename || !ReferenceFileOverride.empty()) {
            if (!IfFilename) {
                // The session holds the rules itself; they are read past and replaced by the file's.
                CParseDetails inline_;
                inline_.IsSessionReference = 1;
                inline_.m_loadingReference = true;
                inline_.LoadInlineForm(ar, version);
            }
            const CString file = ReferenceFileOverride.empty() ? storedName : ReferenceFileOverride;
            // The referenced file is read as a plain document. The flag is restored afterwards so
            // a later store writes a reference again.
            IsSessionReference = 0;
            m_loadingReference = true;
            try {
                ArchiveFromFile(file.c_str());
            } catch (...) {
                m_loadingReference = false;
                IsSessionReference = 1;
                throw;
            }
            m_loadingReference = false;
            IsSessionReference = 1;
            // Records the file actually read, which may be the override and not the stored name.
            Filename = file;
            return;
        }
    }
    LoadInlineForm(ar, version);
}

void CParseDetails::LoadInlineForm(CArchive& ar, int version) {
    if (version >= kVersionHeader) {
        ar >> IfSystemWide >> NextRuleID >> SystemMergePosition;
        // Each entry is a 4-byte int, hence the check with 4.
        if (version >= kVersionToolTipCount) {
            int count = 0;
            ar >> count;
            count = CheckedCount(ar, count, 4);
            for (int i = 0; i < count; ++i) {
                int source = 0;
                ar >> source;
                // Values for action types this version does not know are read past.
                if (i < kOperationTypeCount)
                    ToolTipSource[static_cast<std::size_t>(i)] = source;
            }
        } else {
            // Older versions store exactly these three sources, in this order.
            ar >> ToolTipSource[OPERATION_APPLICATION] >> ToolTipSource[OPERATION_SEQUENCE] >>
                ToolTipSource[OPERATION_NONE];
        }
    }
    if (version >= kVersionAddSystem)
        ar >> IfAddSystemAdvanced;
    if (version >= kVersionActiveChecking)
        ar >> IfActiveChecking;
    // Reset first because versions before kVersionTopStatusLine lack the field, so the
    // constructor's setting does not carry into an old file.
    TopStatusLineIsLineZero = 0;
    if (version >= kVersionTopStatusLine)
        ar >> TopStatusLineIsLineZero;
    if (version >= kVersionFaceLiftSwitches)
        ar >> StickyFaceLifting >> EngineFaceLiftOption >> SinglePassFaceLifting;
    if (version >= kVersionSmartCursorUpdates)
        ar >> ShowSmartCursorUpdates;
    if (version >= kVersionCurrent)
        ar >> FaceLiftImmediate;
    // Pre-header files keep their reference flag here. If it is set, the detail is read from the
    // named file with the version in FileVersion, and nothing more is read from this archive.
    if (version < kVersionHeader) {
        ar >> IfFilename;
        if (IfFilename) {
            ar >> Filename;
            ReadFromFile(Filename.c_str());
            return;
        }
    }
    LoadDetail(ar, version);
}

void CParseDetails::StoreDetail(CArchive& ar) {
    // This order must match LoadDetail: the rule count, the rule objects, a presence flag plus
    // token per slot, the page count, the page objects, the override flag, then every default
    // appearance.
    ar << GetNoRules();
    for (const auto& rule : Rules)
        ar << static_cast<const CObject*>(rule.get());
    for (const auto& token : DefinableTokens) {
        ar << (token ? 1 : 0);
        if (token)
            token->Serialize(ar);
    }
    ar << static_cast<int>(Pages.size());
    for (const auto& page : Pages)
        ar << static_cast<const CObject*>(page.get());
    ar << OverrideDefaultAppearance;
    for (CAttributeMap& appearance : DefaultAppearance)
        appearance.Serialize(ar);
}

void CParseDetails::LoadDetail(CArchive& ar, int version) {
    if (version < kVersionHeader) {
        LoadFirstFormDetail(ar);
        return;
    }
    // One set serves both rules and pages, so any object named twice anywhere in the file is
    // refused.
    std::unordered_set<const void*> seen;
    int ruleCount = 0;
    ar >> ruleCount;
    // Every object costs at least its two-byte tag.
    ruleCount = CheckedCount(ar, ruleCount, 2);
    // Cleared only after the count passed its check, so a short file throws with the old rules
    // still in place.
    ClearRules();
    for (int i = 0; i < ruleCount; ++i) {
        std::unique_ptr<CActiveRule> rule = ReadOwnedObject<CActiveRule>(ar, seen);
        if (!rule)
            continue;
        // Files before kVersionPages store no pages, so one page is made for each new page name. A
        // rule with an empty name finds the default page.
        if (version < kVersionPages && !FindPageData(rule->PageName)) {
            auto page = std::make_unique<CActiveRulePage>();
            page->PageTitle = rule->PageName;
            Pages.push_back(std::move(page));
        }
        Rules.push_back(std::move(rule));
    }
    // Every slot is emptied, so files before kVersionTokens load with no tokens.
    for (auto& token : DefinableTokens)
        token.reset();
    if (version >= kVersionTokens) {
        for (auto& token : DefinableTokens) {
            int present = 0;
            ar >> present;
            if (present) {
                token = std::make_unique<CDefinableToken>();
                token->Serialize(ar);
            }
        }
    }
    if (version >= kVersionPages) {
        int pageCount = 0;
        ar >> pageCount;
        pageCount = CheckedCount(ar, pageCount, 2);
        for (int i = 0; i < pageCount; ++i) {
            std::unique_ptr<CActiveRulePage> page = ReadOwnedObject<CActiveRulePage>(ar, seen);
            if (!page)
                continue;
            // The file's default page replaces the one ClearRules made.
            if (page->PageTitle.empty())
                Pages[0] = std::move(page);
            else
                Pages.push_back(std::move(page));
        }
    }
    if (version >= kVersionDefaultAppearances) {
        ar >> OverrideDefaultAppearance;
        for (CAttributeMap& appearance : DefaultAppearance)
            appearance.Serialize(ar);
    }
    // Rebuilds ranges and activation records for the rules just read.
    OptimizePages();
}

void CParseDetails::LoadFirstFormDetail(CArchive& ar) {
    // The oldest form stores only active states for a fixed set of system rules. Placeholders with
    // ids -1 to -7 carry those states until CombineSystemWideRules replaces them by id.
    ClearRules();
    // The first seven rules of the system-wide file, by their active states.
    for (int i = 1; i <= kFirstFormSystemRules; ++i) {
        auto rule = std::make_unique<CActiveRule>();
        rule->RuleID = -i;
        ar >> rule->ActiveState;
        Rules.push_back(std::move(rule));
    }
    int unused = 0;
    COLORREF foreground = 0;
    COLORREF background = 0;
    int count = 0;
    // One colour pair applies to every upgraded rule.
    ar >> unused >> foreground >> background >> count;
    // Each pair holds two strings of at least one length byte.
    count = CheckedCount(ar, count, 2);
    // Each pair becomes an application rule with id 0 and custom colours. For example, count 2
    // yields two rules after the seven placeholders.
    for (int i = 0; i < count; ++i) {
        auto rule = std::make_unique<CActiveRule>();
        ar >> rule->FindText >> rule->ActionText;
        rule->RuleID = 0;
        rule->ActiveState = 1;
        rule->ActionType = OPERATION_APPLICATION;
        rule->Comment = "Upgraded Rule.";
        rule->Appearance.ForegroundStyle = COLOUR_STYLE_CUSTOM;
        rule->Appearance.ForegroundColour = foreground;
        rule->Appearance.BackgroundStyle = COLOUR_STYLE_CUSTOM;
        rule->Appearance.BackgroundColour = background;
        rule->PerformRuleCompilations();
        Rules.push_back(std::move(rule));
    }
    OptimizePages();
}

// Uses the application-data folder plus a fixed subfolder, or the installation directory if that
// folder is not found. A trailing slash is added when missing before the fixed file name.
void GetDefaultFileRulesAgent(CString& path) {
    char folder[MAX_PATH] = {};
    if (SHGetSpecialFolderPath(nullptr, folder, CSIDL_APPDATA, FALSE)) {
        path = CString(folder) + "/Corvane/Quorbis 2007";
    } else {
        GetInstallationDirectory(&path);
    }
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "SysWide.zzr";
}

// Registering the same name again returns the same format id, so every call yields one format for
// copied rules.
UINT RegisterClipboardFormatActiveRules() {
    return RegisterClipboardFormat("QRT Active Rule");
}
