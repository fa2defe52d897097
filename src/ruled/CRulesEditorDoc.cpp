// The rules editor's document: loading and storing the rules model, the category selection and the
// document's commands.
#include "ruled/CRulesEditorDoc.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include <unistd.h>

#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/TerminationRequest.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/CdlgQuestion.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CdlgPageName.h"
#include "utils/DataFolders.h"

IMPLEMENT_DYNCREATE(CRulesEditorDoc, CDocument)

namespace {

bool SamePath(const CString& a, const CString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether the file lies in the private temporary folder, where a session hands its rules over and which
// the end of the desktop session empties.
bool InPrivateTempFolder(const CString& path) {
    CString folder = GetPrivateTempFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const std::filesystem::path file(path);
    return !folder.empty() && file.has_parent_path() &&
           file.parent_path().lexically_normal() == std::filesystem::path(folder).lexically_normal();
}

CString SystemWidePath() {
    CString path;
    GetDefaultFileRulesAgent(path);
    return path;
}

// Replaces the first "%1" of a prompt.
CString FormatPrompt1(UINT id, const CString& value) {
    CString text = RulesEditorString(id);
    if (const auto at = text.find("%1"); at != CString::npos)
        text.replace(at, 2, value);
    return text;
}

// The key the rules are ordered by before a store: placement rank, page title, conditional rank.
std::tuple<int, CString, int> OrderKey(const CActiveRule& rule) {
    static const int kPlacementRank[] = {2, 3, 4, 1};
    const int placement = rule.RuleType >= 0 && rule.RuleType <= 3 ? kPlacementRank[rule.RuleType] : 5;
    return {placement, rule.PageName, rule.RuleSubType == RULE_SUBTYPE_NON_CONDITIONAL ? 1 : 2};
}

} // namespace

BEGIN_MESSAGE_MAP(CRulesEditorDoc, CDocument)
ON_COMMAND(ID_RULE_ADD, OnRuleAdd)
ON_COMMAND_RANGE(ID_RULE_ADD_BUTTON, ID_RULE_ADD_APPLICATION, OnRuleAddKind)
ON_COMMAND(ID_RULE_ADD_VISUAL_EFFECT, OnRuleAddVisualEffect)
ON_UPDATE_COMMAND_UI(ID_RULE_ADD, OnUpdateRuleAdd)
ON_UPDATE_COMMAND_UI_RANGE(ID_RULE_ADD_BUTTON, ID_RULE_ADD_APPLICATION, OnUpdateRuleAddKind)
ON_UPDATE_COMMAND_UI(ID_RULE_ADD_VISUAL_EFFECT, OnUpdateRuleAddKind)
ON_COMMAND(ID_RULE_DELETE, OnRuleDelete)
ON_UPDATE_COMMAND_UI(ID_RULE_DELETE, OnUpdateRuleDelete)
ON_COMMAND(ID_PAGE_ADD, OnPageAdd)
ON_COMMAND(ID_PAGE_DELETE, OnPageDelete)
ON_UPDATE_COMMAND_UI(ID_PAGE_DELETE, OnUpdatePageDelete)
ON_COMMAND(ID_TOOLS_DEFINABLE_TOKENS, OnDefinableTokens)
ON_COMMAND(ID_TOOLS_DEFAULT_APPEARANCES, OnDefaultAppearances)
ON_COMMAND(ID_FILE_PROPERTIES, OnFileProperties)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_UPDATE, OnFileUpdate)
ON_COMMAND(ID_FILE_SAVE_COPY_AS, OnFileSaveCopyAs)
ON_COMMAND(ID_TOOLS_BUILD_SYSTEM_WIDE, OnBuildDefaultSystemWide)
ON_UPDATE_COMMAND_UI(ID_TOOLS_BUILD_SYSTEM_WIDE, OnUpdateBuildDefaultSystemWide)
ON_COMMAND(ID_LINES_ADD_ONE, OnAddOneToLines)
ON_COMMAND(ID_LINES_SUBTRACT_ONE, OnSubtractOneFromLines)
END_MESSAGE_MAP()

CRulesEditorDoc::CRulesEditorDoc() = default;
CRulesEditorDoc::~CRulesEditorDoc() = default;

void CRulesEditorDoc::DeleteContents() {
    m_rules.ClearRules();
    m_items.clear();
}

void CRulesEditorDoc::BeginBulkChange() {
    UpdateAllViews(nullptr, HINT_REMEMBER_TREE_SELECTION);
    UpdateAllViews(nullptr, HINT_REMEMBER_LIST_SELECTION);
    UpdateAllViews(nullptr, HINT_STORE_RULES);
}

void CRulesEditorDoc::EndBulkChange() {
    UpdateAllViews(nullptr, HINT_RELOAD);
    UpdateAllViews(nullptr, HINT_RESTORE_TREE_SELECTION);
    UpdateAllViews(nullptr, HINT_RESTORE_LIST_SELECTION);
}

BOOL CRulesEditorDoc::OnNewDocument() {
    CRulesEditorApp* app = RulesEditorApp();
    const BOOL sessionRules = app && app->m_bSessionRules;
    if (!sessionRules && !CDocument::OnNewDocument())
        return FALSE;
    m_nSelection = CATEGORY_ROOT;
    m_strSelectedPage.clear();
    m_rules.ClearRules();
    m_rules.SetToSystemWide(FALSE);
    m_rules.SetIfActiveChecking(TRUE);
    m_rules.SetIfAddSystemAdvanced(TRUE);
    m_rules.SetOverrideDefaultAppearance(FALSE);
    for (int i = 0; i < kDefaultAppearanceCount; ++i)
        m_rules.GetDefaultAppearance(i)->SetDefaultToDefault(i);
    m_pSystemRules.reset();
    if (!m_rules.GetIfSystemWide()) {
        LoadSystemRules();
        if (m_rules.GetIfAddSystemAdvanced())
            m_rules.CombineSystemWideRules(m_pSystemRules.get());
    }
    if (sessionRules)
        SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CRulesEditorDoc::OnOpenDocument(LPCSTR path) {
    // The framework empties the document before it reads; a file that does not read as rules (a key
    // map, a truncated file) must leave the open rules, their objects and their file as they were, so it
    // is read on trial first and reported from there.
    if (!CanLoad(path) || !CDocument::OnOpenDocument(path))
        return FALSE;
    CRulesEditorApp* app = RulesEditorApp();
    if (app && app->m_strFirstDocument.empty()) {
        app->m_strFirstDocument = path;
        // A session's private hand-off file goes when the session lets go of the editor: it is no
        // file to offer again.
        if (app->m_bSessionRules)
            app->m_bAddToRecentList = FALSE;
    }
    if (SamePath(path, SystemWidePath())) {
        m_rules.SetToSystemWide(TRUE);
        m_rules.SetIfAddSystemAdvanced(FALSE);
    } else {
        m_rules.SetToSystemWide(FALSE);
        LoadSystemRules();
        m_rules.CombineSystemWideRules(m_pSystemRules.get());
    }
    return TRUE;
}

BOOL CRulesEditorDoc::DoSave(LPCSTR path, BOOL replace) {
    if (path)
        return CDocument::DoSave(path, replace);
    CRulesEditorApp* app = RulesEditorApp();
    CString proposal = GetPathName().empty() ? GetTitle() : GetPathName();
    // A session's rules (or those of one that ended, untitled now) would be offered the hand-off file's
    // folder, or the last one a dialog showed, which was that folder: work saved there is lost when the
    // desktop session ends.
    const bool handedOver = app && InPrivateTempFolder(app->m_strFirstDocument);
    const std::filesystem::path offered(proposal);
    if (app && !app->m_strPersonalFolder.empty() &&
        (InPrivateTempFolder(proposal) || (handedOver && !offered.has_parent_path())))
        proposal = (std::filesystem::path(app->m_strPersonalFolder) / offered.filename()).string();
    if (!app || !app->DoPromptFileName(proposal, AFX_IDS_SAVEFILE, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                                       FALSE, m_pDocTemplate))
        return FALSE;
    return CDocument::DoSave(proposal.c_str(), replace);
}

BOOL CRulesEditorDoc::OnSaveDocument(LPCSTR path) {
    BeginBulkChange();
    CString target = path ? CString(path) : GetPathName();
    CRulesEditorApp* app = RulesEditorApp();
    if (!target.empty()) {
        if (SamePath(target, SystemWidePath())) {
            m_rules.SetToSystemWide(TRUE);
            m_rules.SetIfActiveChecking(TRUE);
            m_rules.SetIfAddSystemAdvanced(FALSE);
        } else {
            m_rules.SetToSystemWide(FALSE);
        }
        if (app && app->m_bSessionRules && !app->m_strFirstDocument.empty() &&
            target != app->m_strFirstDocument) {
            app->m_bAddToRecentList = TRUE;
            m_rules.SetIfFilename(TRUE);
            m_rules.SetFilename(target);
            target = app->m_strFirstDocument;
        }
    }
    // Rules that name a page that is gone are settled before the store, so the file never holds them.
    CheckSwitchingRules();
    const BOOL saved = CDocument::OnSaveDocument(target.c_str());
    EndBulkChange();
    // An embedded object's container shows what was saved.
    if (CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current(); saved && inPlace)
        inPlace->SendDocumentPicture();
    return saved;
}

void CRulesEditorDoc::SortRules() {
    auto& rules = m_rules.Rules;
    for (std::size_t p = 0; p + 1 < rules.size(); ++p) {
        std::size_t best = p;
        for (std::size_t i = p; i < rules.size(); ++i) {
            if (OrderKey(*rules[i]) < OrderKey(*rules[best]))
                best = i;
            // Page-switching rules keep their relative order: the scan ends at the first one.
            if (std::get<0>(OrderKey(*rules[i])) == 1)
                break;
        }
        if (best != p) {
            auto rule = std::move(rules[best]);
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(best));
            rules.insert(rules.begin() + static_cast<std::ptrdiff_t>(p), std::move(rule));
        }
    }
}

void CRulesEditorDoc::Serialize(CArchive& ar) {
    CRulesEditorApp* app = RulesEditorApp();
    if (ar.IsStoring()) {
        SortRules();
        m_rules.OptimizePages();
    }
    const bool sessionForm = ar.IsStoring() && app && app->m_bSessionRules;
    if (sessionForm)
        m_rules.SerializeForSession(ar);
    else
        m_rules.Serialize(ar);
    // Embedded objects follow the rules of a rules file (the session form hands the terminal rules only).
    if (ar.IsStoring() && !sessionForm)
        StoreItems(ar);
    else if (ar.IsLoading())
        LoadItems(ar);
    if (app)
        app->m_bSessionRules = m_rules.IsSessionReference ? TRUE : FALSE;
}

void CRulesEditorDoc::StoreItems(CArchive& ar) {
    // A file without objects ends with its rules, as files always did.
    if (m_items.empty())
        return;
    for (const auto& item : m_items)
        item->UpdateBeforeStore();
    ar.WriteCount(m_items.size());
    for (const auto& item : m_items)
        ar.WriteObject(item.get());
}

BOOL CRulesEditorDoc::CanLoad(LPCSTR path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        ReportSaveLoadException(path, &error, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    try {
        CArchive ar(&file, CArchive::load | CArchive::bNoFlushOnDelete);
        CParseDetails trial;
        trial.Serialize(ar);
        ReadItems(ar);
        ar.Close();
    } catch (const CException& e) {
        ReportSaveLoadException(path, &e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    return TRUE;
}

void CRulesEditorDoc::LoadItems(CArchive& ar) {
    m_items.clear();
    std::vector<std::unique_ptr<CRulesEditorCntrItem>> items = ReadItems(ar);
    CView* view = ItemView();
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->SetDocument(this);
        items[i]->SetView(view);
        items[i]->SetPlace(i);
    }
    m_items = std::move(items);
}

std::vector<std::unique_ptr<CRulesEditorCntrItem>> CRulesEditorDoc::ReadItems(CArchive& ar) {
    // A rules file ends with its rules or with its objects: anything else means another kind of file (a
    // key map, a session) read as rules, which is refused rather than shown as rules made of its bytes.
    // (A stream of unknown length is taken as it is.)
    const auto refuse = [&ar] {
        AfxThrowArchiveException(CArchiveException::genericException,
                                 ar.GetFile() ? ar.GetFile()->GetFilePath().c_str() : nullptr);
    };
    std::vector<std::unique_ptr<CRulesEditorCntrItem>> items;
    const ULONGLONG left = ar.GetBytesLeft();
    if (left == 0 || left == ULLONG_MAX)
        return items;
    try {
        const DWORD_PTR count = ar.ReadCount();
        // Every object takes more than a byte: a count beyond the bytes left is not an item list.
        if (count == 0 || count > ar.GetBytesLeft())
            refuse();
        for (DWORD_PTR i = 0; i < count; ++i) {
            CObject* object = ar.ReadNewObject(RUNTIME_CLASS(CRulesEditorCntrItem));
            if (!object)
                refuse();
            items.emplace_back(static_cast<CRulesEditorCntrItem*>(object));
        }
    } catch (const CArchiveException&) {
        refuse();
    }
    if (ar.GetBytesLeft() != 0)
        refuse();
    return items;
}

CView* CRulesEditorDoc::ItemView() const {
    POSITION position = GetFirstViewPosition();
    while (position)
        if (auto* view = dynamic_cast<CRulesEditorView*>(GetNextView(position)))
            return view;
    return nullptr;
}

BOOL CRulesEditorDoc::InsertObject(const CString& progId, const CString& typeName, CView* view) {
    auto item = std::make_unique<CRulesEditorCntrItem>(this);
    item->SetView(view ? view : ItemView());
    item->SetObject(progId, typeName, {});
    item->SetPlace(m_items.size());
    m_items.push_back(std::move(item));
    if (!ActivateItem(m_items.back().get())) {
        m_items.pop_back();
        AfxMessageBox(RulesEditorString(IDS_FAILED_TO_CREATE).c_str(), MB_OK);
        UpdateAllViews(nullptr, 0);
        return FALSE;
    }
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr, 0);
    return TRUE;
}

BOOL CRulesEditorDoc::ActivateItem(CRulesEditorCntrItem* item) {
    if (!item)
        return FALSE;
    if (!item->GetView())
        item->SetView(ItemView());
    return item->Run();
}

CRulesEditorCntrItem* CRulesEditorDoc::GetActiveItem() const {
    for (const auto& item : m_items)
        if (item->IsUIActive())
            return item.get();
    return nullptr;
}

void CRulesEditorDoc::CheckEmbeddedItems() {
    for (const auto& item : m_items) {
        BOOL saved = FALSE;
        item->CheckServer(&saved);
        if (saved)
            SetModifiedFlag(TRUE);
    }
}

void CRulesEditorDoc::LeaveSession() {
    CRulesEditorApp* app = RulesEditorApp();
    if (!app || !app->m_bSessionRules)
        return;
    const CString handOff = GetPathName();
    const bool referred = m_rules.GetIfFilename() && !m_rules.GetFilename().empty();
    // Only the hand-off file, which no one reads now, holds rules the session kept in itself.
    const BOOL modified = IsModified() || !referred;
    app->m_bSessionRules = FALSE;
    app->m_bAddToRecentList = TRUE;
    m_rules.IsSessionReference = 0;
    if (referred) {
        SetPathName(m_rules.GetFilename().c_str(), FALSE);
    } else {
        m_strPathName.clear();
        SetTitle(LoadResourceString(nullptr, AFX_IDS_UNTITLED).c_str());
    }
    SetModifiedFlag(modified);
    if (!handOff.empty() && handOff != GetPathName())
        DeleteFile(handOff.c_str());
    if (m_bAskingAboutSession)
        EndSessionQuestion();
}

void CRulesEditorDoc::EndSessionQuestion() {
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->m_hWnd)
        return;
    // The boxes the main window owns; the question is the one up (the boxes are modal: none other is).
    for (HWND window = ::GetWindow(main->m_hWnd, GW_HWNDFIRST); window;
         window = ::GetWindow(window, GW_HWNDNEXT)) {
        char name[32] = {};
        if (::GetWindow(window, GW_OWNER) == main->m_hWnd && ::GetClassName(window, name, sizeof name) > 0 &&
            std::strcmp(name, "#messagebox") == 0)
            ::SendMessage(window, WM_COMMAND, IDCANCEL, 0);
    }
}

void CRulesEditorDoc::KeepUnsavedRules(bool readerEnding) {
    CheckEmbeddedItems();
    // The list's rows are the only copy of the selected category's rules until they are stored.
    UpdateAllViews(nullptr, HINT_STORE_RULES);
    CRulesEditorApp* app = RulesEditorApp();
    const bool session = app && app->m_bSessionRules;
    // A terminal ending with the display reads its hand-off file no more: it goes once the rules are safe.
    const CString handOff = session && readerEnding ? GetPathName() : CString();
    if (!IsModified()) {
        if (!handOff.empty())
            DeleteFile(handOff.c_str());
        return;
    }
    // A terminal that reads no more from a session's hand-off file (it is ending too) puts the file aside.
    std::error_code error;
    const bool sessionReads = session && std::filesystem::exists(GetPathName().c_str(), error);
    if (!readerEnding && (sessionReads || (app && app->IsEmbeddedObject())) && !GetPathName().empty() &&
        OnSaveDocument(GetPathName().c_str()))
        return;
    // Under the name of the file the rules came from (a session's: the file it refers to).
    CString name = session ? (m_rules.GetIfFilename() ? m_rules.GetFilename() : CString()) : GetPathName();
    name = std::filesystem::path(name).filename().string();
    if (name.empty())
        name = GetTitle();
    if (std::filesystem::path(name).extension().empty())
        name += ".zzr";
    CString folder;
    InitPersonalFolder(&folder);
    // Written aside in the rules file's form first, so that a name taken meanwhile is never written over.
    const CString written = (std::filesystem::path(GetPrivateTempFolder()) /
                             ("ruled-kept-" + std::to_string(::getpid()) + ".zzr"))
                                .string();
    const BOOL wasSession = app ? app->m_bSessionRules : FALSE;
    const int reference = m_rules.IsSessionReference;
    if (app)
        app->m_bSessionRules = FALSE;
    m_rules.IsSessionReference = 0;
    bool stored = false;
    try {
        CFile file;
        if (file.Open(written.c_str(), CFile::modeCreate | CFile::modeWrite)) {
            CArchive ar(&file, CArchive::store);
            Serialize(ar);
            ar.Close();
            file.Close();
            stored = true;
        }
    } catch (const CException&) {
        stored = false;
    }
    if (app)
        app->m_bSessionRules = wasSession;
    m_rules.IsSessionReference = reference;
    const std::filesystem::path target(name);
    const CString kept =
        stored ? qrt::ui::CopyToFreeName(written, folder, target.stem().string(), target.extension().string())
               : CString();
    if (stored)
        DeleteFile(written.c_str());
    if (!kept.empty()) {
        std::fprintf(stderr,
                     "The rules editor ended before the rules were saved: they have been kept as \"%s\"\n",
                     kept.c_str());
        if (!handOff.empty())
            DeleteFile(handOff.c_str());
    } else {
        std::fprintf(
            stderr,
            "The rules editor ended before the rules were saved, and they could not be kept in \"%s\"\n",
            folder.c_str());
    }
}

void CRulesEditorDoc::SetTitle(LPCSTR title) {
    CRulesEditorApp* app = RulesEditorApp();
    if (app && app->m_bSessionRules)
        CDocument::SetTitle(RulesEditorString(IDS_TERMINAL_SESSION).c_str());
    else
        CDocument::SetTitle(title);
}

BOOL CRulesEditorDoc::CanCloseFrame(CFrameWnd* frame) {
    if (!IsModified())
        return CDocument::CanCloseFrame(frame);
    CRulesEditorApp* app = RulesEditorApp();
    // An embedded object's editor keeps no work of its own: its changes go into the object unasked, as the
    // container's copy is brought up to date (the container takes them in as the editor ends).
    if (app && app->IsEmbeddedObject() && !GetPathName().empty())
        return OnSaveDocument(GetPathName().c_str()) && CDocument::CanCloseFrame(frame);
    CString prompt;
    if (app && app->m_bSessionRules)
        prompt = m_rules.GetIfFilename() ? FormatPrompt1(IDS_SAVE_AND_UPDATE_SESSION, m_rules.GetFilename())
                                         : RulesEditorString(IDS_UPDATE_SESSION);
    else
        prompt = FormatPrompt1(IDS_SAVE_CHANGES, GetPathName().empty() ? GetTitle() : GetPathName());
    const bool session = app && app->m_bSessionRules;
    m_bAskingAboutSession = session;
    const int answer = AfxMessageBox(prompt, MB_YESNOCANCEL);
    m_bAskingAboutSession = false;
    // Unanswered, ended by a stop from outside: nothing is written unasked (the box gives its default,
    // Yes); the program's end keeps the rules where their user finds them.
    if (qrt::ui::IsProgramEnding())
        return FALSE;
    // The session ended while it was asked about (its box closed then): the rules are the editor's own
    // now, and the user is told so and may save them.
    if (session && !app->m_bSessionRules)
        return FALSE;
    switch (answer) {
    case IDCANCEL:
        return FALSE;
    case IDNO:
        SetModifiedFlag(FALSE);
        return CDocument::CanCloseFrame(frame);
    default:
        if (!DoFileSave())
            return FALSE;
        return CDocument::CanCloseFrame(frame);
    }
}

void CRulesEditorDoc::SetSelection(int code, const CString& pageTitle, BOOL doNotStore, BOOL keepRules) {
    if (code == m_nSelection && pageTitle == m_strSelectedPage)
        return;
    CWaitCursor busy;
    if (!doNotStore)
        UpdateAllViews(nullptr, HINT_STORE_RULES);
    else if (!keepRules)
        ClearSelectedRules();
    m_nSelection = code;
    m_strSelectedPage = (code & 0x0F) == 1 ? pageTitle : CString();
    UpdateAllViews(nullptr, (code & 0xF0) != 0 ? HINT_SHOW_RULES : HINT_SHOW_PAGE_DETAILS);
    UpdateAllViews(nullptr, HINT_SELECTION_CHANGED);
}

void CRulesEditorDoc::ClearSelectedRules() {
    switch (m_nSelection) {
    case CATEGORY_PAGE_SWITCHING:
        m_rules.ClearRules(RULE_TYPE_PAGE_SWITCHING, RULE_SUBTYPE_CONDITIONAL, 3, CString());
        break;
    case CATEGORY_CONDITIONAL_BEFORE:
        m_rules.ClearRules(RULE_TYPE_BEFORE_PAGES, RULE_SUBTYPE_CONDITIONAL, 0, CString());
        break;
    case CATEGORY_CONDITIONAL_AFTER:
        m_rules.ClearRules(RULE_TYPE_AFTER_PAGES, RULE_SUBTYPE_CONDITIONAL, 0, CString());
        break;
    case CATEGORY_NON_CONDITIONAL_BEFORE:
        m_rules.ClearRules(RULE_TYPE_BEFORE_PAGES, RULE_SUBTYPE_NON_CONDITIONAL, 0, CString());
        break;
    case CATEGORY_NON_CONDITIONAL_AFTER:
        m_rules.ClearRules(RULE_TYPE_AFTER_PAGES, RULE_SUBTYPE_NON_CONDITIONAL, 0, CString());
        break;
    case CATEGORY_PAGE_CONDITIONAL:
        m_rules.ClearRules(RULE_TYPE_ON_PAGE, RULE_SUBTYPE_CONDITIONAL, 0, m_strSelectedPage);
        break;
    case CATEGORY_PAGE_NON_CONDITIONAL:
        m_rules.ClearRules(RULE_TYPE_ON_PAGE, RULE_SUBTYPE_NON_CONDITIONAL, 0, m_strSelectedPage);
        break;
    default:
        break;
    }
}

void CRulesEditorDoc::LoadSystemRules() {
    m_pSystemRules = std::make_unique<CParseDetails>();
    try {
        m_pSystemRules->ReadSystemWideFile();
    } catch (const CException&) {
        // A damaged system-wide file contributes no rules; the document itself is still edited.
        m_pSystemRules->ClearRules();
    }
}

void CRulesEditorDoc::AddPage(const CString& title) {
    if (title.empty() || m_rules.FindPageData(title))
        return;
    auto page = std::make_unique<CActiveRulePage>();
    page->SetPageTitle(title);
    m_rules.Pages.push_back(std::move(page));
}

void CRulesEditorDoc::RemovePage(const CString& title) {
    auto& pages = m_rules.Pages;
    if (CActiveRulePage* page = m_rules.FindPageData(title); page && m_rules.GetSwitchedPage() == page)
        m_rules.SetSwitchedPage(nullptr);
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [&](const auto& page) { return page->GetPageTitle() == title; }),
                pages.end());
}

BOOL CRulesEditorDoc::CheckSwitchingRules() {
    BOOL changed = FALSE;
    auto& rules = m_rules.Rules;
    for (std::size_t i = rules.size(); i-- > 0;) {
        CActiveRule& rule = *rules[i];
        if (!IsPageOperation(rule.ActionType) || rule.ActionText.empty() ||
            m_rules.FindPageData(rule.ActionText))
            continue;
        CdlgQuestion question;
        if (rule.RuleID >= 0) {
            question.m_strQuestion = RulesEditorString(IDS_SWITCH_RULE_NO_PAGE);
            question.m_strButton[0] = RulesEditorString(IDS_BUTTON_DELETE);
            question.m_strButton[1] = RulesEditorString(IDS_BUTTON_NO_PAGE);
        } else {
            question.m_strQuestion = RulesEditorString(IDS_SYSTEM_SWITCH_RULE_NO_PAGE);
            question.m_strButton[0] = RulesEditorString(IDS_BUTTON_DELETE);
        }
        // Escape and the close box answer as the second button, which for a system rule does not exist:
        // it can only be deleted.
        const INT_PTR answer = question.DoModal();
        // Cancelled by the program's end, unanswered: the rule stays, to be asked about at the next save.
        if (qrt::ui::IsProgramEnding())
            continue;
        if (answer == 1 || rule.RuleID < 0 || answer != 2) {
            rules.erase(rules.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Shown as "(none)"; kept empty so that the next save does not ask about it again.
            rule.ActionText.clear();
        }
        changed = TRUE;
    }
    if (changed)
        SetModifiedFlag(TRUE);
    return changed;
}

CActiveRule* CRulesEditorDoc::AddRule(int ruleId, int active, int systemActive, int caseSensitive,
                                      const CString& find, int actionType, const CString& action,
                                      const CAttributeMap* appearance, const CString& comment, int placement,
                                      const CString* pageTitle, int wizardId) {
    auto rule = std::make_unique<CActiveRule>();
    rule->RuleID = ruleId;
    rule->ActiveState = active;
    rule->SystemActiveState = systemActive;
    rule->CaseSensitive = caseSensitive;
    rule->FindText = find;
    rule->ActionType = actionType;
    rule->ActionText = action;
    rule->Comment = comment;
    rule->RuleType = placement;
    rule->RuleSubType = RULE_SUBTYPE_CONDITIONAL;
    rule->PageName = pageTitle ? *pageTitle : CString();
    rule->SetFLWizID(wizardId);
    if (appearance) {
        rule->Appearance = *appearance;
    } else {
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
    }
    m_rules.Rules.push_back(std::move(rule));
    return m_rules.Rules.back().get();
}

CActiveRule* CRulesEditorDoc::AddDefaultRule(int ruleId, int active, int systemActive, int caseSensitive,
                                             UINT find, int actionType, UINT action,
                                             const CAttributeMap* appearance, UINT comment, int placement,
                                             UINT pageTitle, int wizardId) {
    auto text = [](UINT id) { return id ? RulesEditorString(id) : CString(); };
    const CString page = text(pageTitle);
    return AddRule(ruleId, active, systemActive, caseSensitive, text(find), actionType, text(action),
                   appearance, text(comment), placement, &page, wizardId);
}

void CRulesEditorDoc::FormatRangeText(CString& text, int first, int last, BOOL asStored) {
    const int shift = asStored ? 0 : 1;
    char buffer[64];
    if (first == -1 && last == -1)
        std::snprintf(buffer, sizeof buffer, "*");
    else if (first == -1)
        std::snprintf(buffer, sizeof buffer, "- %d", last + shift);
    else if (last == -1)
        std::snprintf(buffer, sizeof buffer, "%d -", first + shift);
    else if (first == last)
        std::snprintf(buffer, sizeof buffer, "%d", first + shift);
    else
        std::snprintf(buffer, sizeof buffer, "%d - %d", first + shift, last + shift);
    text = buffer;
}

BOOL CRulesEditorDoc::IsRangeText(const CString& text) {
    return text.find_first_of("0123456789*") != CString::npos;
}

CString CRulesEditorDoc::NoRangeMessage(BOOL lines, const CString& text) {
    return FormatPrompt1(lines ? IDS_NOT_A_LINE_RANGE : IDS_NOT_A_COLUMN_RANGE, text);
}

void CRulesEditorDoc::ParseRangeText(CString& text, int& first, int& last, BOOL asStored) {
    CString kept;
    bool dash = false;
    bool star = false;
    for (char ch : text) {
        if (std::isdigit(static_cast<unsigned char>(ch)))
            kept += ch;
        else if (ch == '-' && !dash) {
            kept += ch;
            dash = true;
        } else if (ch == '*' && !star) {
            kept += ch;
            star = true;
        }
    }
    // The leading digits of a part; a part that does not begin with one counts as 0. Numbers too long
    // for a line or column stop growing rather than overflow.
    auto number = [](const CString& part) {
        long value = 0;
        for (char ch : part) {
            if (!std::isdigit(static_cast<unsigned char>(ch)))
                break;
            value = std::min(value * 10 + (ch - '0'), 999999L);
        }
        return static_cast<int>(value);
    };
    if (kept == "*") {
        first = last = -1;
    } else if (const auto at = kept.find('-'); at == CString::npos) {
        first = last = number(kept);
    } else if (at == 0) {
        first = -1;
        last = number(kept.substr(1));
    } else if (at == kept.size() - 1) {
        first = number(kept.substr(0, at));
        last = -1;
    } else {
        first = number(kept.substr(0, at));
        last = number(kept.substr(at + 1));
        if (last < first)
            std::swap(first, last);
    }
    if (!asStored) {
        if (first > 0)
            --first;
        if (last > 0)
            --last;
    }
    FormatRangeText(text, first, last, asStored);
}

void CRulesEditorDoc::LoadActionTypeName(int actionType, CString& text) {
    static const UINT kNames[] = {
        IDS_NONE,          IDS_APPLICATION,   IDS_SEQUENCE,    IDS_SWITCH_PERMANENT, IDS_SWITCH_TEMPORARY,
        IDS_ADD_PERMANENT, IDS_ADD_TEMPORARY, IDS_MESSAGE_BOX, IDS_PLAY_SCRIPT,      IDS_POPUP_MENU,
        IDS_SMART_CURSOR};
    if (actionType >= 0 && actionType < kOperationTypeCount)
        text = RulesEditorString(kNames[actionType]);
}

void CRulesEditorDoc::LoadToolTipSourceName(int source, CString& text) {
    static const UINT kNames[] = {IDS_SOURCE_DISABLED, IDS_SOURCE_ACTION, IDS_SOURCE_COMMENT};
    if (source >= 0 && source < 3)
        text = RulesEditorString(kNames[source]);
}

// ---------------------------------------------------------------- commands

void CRulesEditorDoc::OnRuleAdd() {
    UpdateAllViews(nullptr, HINT_ADD_RULE);
}

void CRulesEditorDoc::OnRuleAddKind(UINT id) {
    switch (id) {
    case ID_RULE_ADD_BUTTON:
        UpdateAllViews(nullptr, HINT_ADD_BUTTON_RULE);
        break;
    case ID_RULE_ADD_EDIT_FIELD:
        UpdateAllViews(nullptr, HINT_ADD_EDIT_FIELD_RULE);
        break;
    case ID_RULE_ADD_APPLICATION:
        UpdateAllViews(nullptr, HINT_ADD_APPLICATION_RULE);
        break;
    default:
        break;
    }
}

void CRulesEditorDoc::OnRuleAddVisualEffect() {
    UpdateAllViews(nullptr, HINT_ADD_VISUAL_EFFECT_RULE);
}

void CRulesEditorDoc::OnUpdateRuleAdd(CCmdUI* ui) {
    ui->Enable((m_nSelection & 0xF0) != 0);
}

void CRulesEditorDoc::OnUpdateRuleAddKind(CCmdUI* ui) {
    ui->Enable((m_nSelection >> 4) >= 2);
}

void CRulesEditorDoc::OnRuleDelete() {
    UpdateAllViews(nullptr, HINT_DELETE_RULES);
}

void CRulesEditorDoc::OnUpdateRuleDelete(CCmdUI* ui) {
    if (m_nSelection < CATEGORY_PAGE_SWITCHING) {
        ui->Enable(FALSE);
        return;
    }
    UpdateAllViews(nullptr, HINT_UPDATE_DELETE_UI, reinterpret_cast<CObject*>(ui));
}

void CRulesEditorDoc::OnPageAdd() {
    UpdateAllViews(nullptr, HINT_ADD_PAGE);
}

void CRulesEditorDoc::OnPageDelete() {
    UpdateAllViews(nullptr, HINT_DELETE_PAGE);
}

void CRulesEditorDoc::OnUpdatePageDelete(CCmdUI* ui) {
    ui->Enable((m_nSelection & 0x0F) == 1);
}

void CRulesEditorDoc::OnDefinableTokens() {
    if (m_rules.ConfigureDefinableTokensList())
        SetModifiedFlag(TRUE);
}

void CRulesEditorDoc::OnDefaultAppearances() {
    if (m_rules.ConfigureDefaultAppearances(nullptr, m_fontHandles.data(), m_pSystemRules.get()))
        SetModifiedFlag(TRUE);
}

void CRulesEditorDoc::OnFileProperties() {
    ShowFileProperties();
}

void CRulesEditorDoc::OnFileSaveAs() {
    CRulesEditorApp* app = RulesEditorApp();
    // In session-rules mode the session file stays the document; the new name is what it refers to.
    DoSave(nullptr, !(app && app->m_bSessionRules));
}

void CRulesEditorDoc::OnFileUpdate() {
    // The embedded object's file is the container's copy: it takes the rules in when they are saved.
    DoFileSave();
}

void CRulesEditorDoc::OnFileSaveCopyAs() {
    // The document stays the container's object; the copy is a file of its own.
    DoSave(nullptr, FALSE);
}

void CRulesEditorDoc::OnBuildDefaultSystemWide() {
    BuildDefaultSystemWide();
}

void CRulesEditorDoc::OnUpdateBuildDefaultSystemWide(CCmdUI* ui) {
    CRulesEditorApp* app = RulesEditorApp();
    ui->Enable(!(app && app->m_bSessionRules));
}

void CRulesEditorDoc::OnAddOneToLines() {
    BeginBulkChange();
    for (auto& rule : m_rules.Rules) {
        if (rule->FirstLine != -1)
            ++rule->FirstLine;
        if (rule->LastLine != -1)
            ++rule->LastLine;
    }
    SetModifiedFlag(TRUE);
    EndBulkChange();
}

void CRulesEditorDoc::OnSubtractOneFromLines() {
    BeginBulkChange();
    // A reference to a system-wide rule shows and uses that rule's lines, which no change here reaches:
    // only a rule's own line 0 would be lost.
    const bool zero = std::any_of(m_rules.Rules.begin(), m_rules.Rules.end(), [](const auto& rule) {
        return rule->RuleID >= 0 && (rule->FirstLine == 0 || rule->LastLine == 0);
    });
    if (zero &&
        AfxMessageBox(RulesEditorString(IDS_LINE_ZERO_WARNING), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        EndBulkChange();
        return;
    }
    for (auto& rule : m_rules.Rules) {
        if (rule->FirstLine > 0)
            --rule->FirstLine;
        if (rule->LastLine > 0)
            --rule->LastLine;
    }
    SetModifiedFlag(TRUE);
    EndBulkChange();
}
