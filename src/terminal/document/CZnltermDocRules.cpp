// The session document's side of the screen rules: what the rules pass sees of the session, the
// received-data and idle hooks, and the hand-off of the rules to the rules editor.
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <unistd.h>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "platform/Handles.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/OleServer.h"
#include "platform/ui/TerminationRequest.h"
#include "rules/CActiveRulePage.h"
#include "rules/CPPCharacterEffects.h"
#include "rules/CParseDetails.h"
#include "rules/CParsedURL.h"
#include "rules/CSoundAction.h"
#include "rules/CdlgPageName.h"
#include "rules/RulesResources.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/document/IRulesBarsHost.h"
#include "terminal/rules/CRuleMarkup.h"
#include "terminal/rules/CRulesEditorLink.h"
#include "terminal/rules/CScreenRules.h"
#include "utils/CHelpDialog.h"
#include "utils/CceBase.h"
#include "utils/CdlgKeySequence.h"

using qrt::term::CScreenRules;

namespace {

// The view's repaint of cells that the rules changed (left column, row, width, height).
constexpr LPARAM kHintRuleCells = 22;
constexpr LPARAM kHintFlushThinClient = 20;
// The view's timer that guards a cursor-move navigation.
constexpr UINT_PTR kNavigationTimer = 118;
constexpr UINT kNavigationTimeout = 2000;
// The rules editor program, started with the hand-off file.
constexpr const char* kRulesEditorProgram = "qrtruled";
// The editor ends at once when asked; this bounds the wait should it not.
constexpr DWORD kRulesEditorEndMilliseconds = 5000;

} // namespace

// ---------------------------------------------------------------- what the rules see

CTeData* CZnltermDoc::RulesSession::GetRulesTeData() {
    return m_document.m_pTeData.get();
}

CParseDetails* CZnltermDoc::RulesSession::GetRulesDocument() {
    return m_document.m_pSessionRules.get();
}

void CZnltermDoc::RulesSession::RepaintRuleCells(int column, int row, int width, int height) {
    CCellRectHint rect;
    rect.cells = RECT{column, row, width, height};
    m_document.UpdateAllViews(nullptr, kHintRuleCells, &rect);
}

void CZnltermDoc::RulesSession::RepaintRuleLine(int row) {
    if (CTeData* data = m_document.m_pTeData.get())
        if (CGenTePage* page = data->GetCurrentPage())
            data->InvalidateCharRect(row, 0, page->m_nColumns, 1);
}

BOOL CZnltermDoc::RulesSession::IsRulesInputPending() {
    return m_document.IsInputPending();
}

void CZnltermDoc::RulesSession::SendRuleSequence(const CString& readable) {
    if (!readable.empty())
        m_document.SendReadableSequence(readable.c_str());
}

BOOL CZnltermDoc::RulesSession::ApplyRulePage(CActiveRulePage* page) {
    // The page last applied: its sound and box come once per switch, not per sweep. The record is
    // forgotten whenever the rules are read anew, so that a new page at a freed page's address counts.
    if (!page || page == m_document.m_pLastAppliedPage)
        return FALSE;
    m_document.m_pLastAppliedPage = page;
    m_document.ApplyRulePageMenus(*page);
    PlaySoundAction(&page->SoundAction);
    if (!page->ShowMessageBox)
        return FALSE;
    m_document.UpdateAllViews(nullptr, 14);
    m_document.ShowRuleMessageBox(page->MessageBoxAction);
    return TRUE;
}

void CZnltermDoc::RulesSession::SetNavigationTimer(BOOL run) {
    POSITION position = m_document.GetFirstViewPosition();
    CView* view = position ? m_document.GetNextView(position) : nullptr;
    if (!view || !view->m_hWnd)
        return;
    if (run)
        view->SetTimer(kNavigationTimer, kNavigationTimeout);
    else
        view->KillTimer(kNavigationTimer);
}

void CZnltermDoc::RulesSession::EnableRulesView(BOOL enable) {
    POSITION position = m_document.GetFirstViewPosition();
    CView* view = position ? m_document.GetNextView(position) : nullptr;
    if (!view || !view->m_hWnd)
        return;
    view->EnableWindow(enable);
    if (enable)
        view->SetFocus();
}

void CZnltermDoc::RulesSession::NavigationFinished() {
    // What waited is drawn now, cell by cell as it changed rather than in whole lines.
    CParseDetails& rules = *m_document.m_pSessionRules;
    const int wholeLine = rules.SinglePassFaceLifting;
    rules.SinglePassFaceLifting = 0;
    m_document.UpdateAllViews(nullptr, TE_HINT_UPDATE_WINDOW);
    rules.SinglePassFaceLifting = wholeLine;
}

BOOL CZnltermDoc::IsDisplayHeldForNavigation() const {
    return m_pScreenRules->HoldsDisplay();
}

BOOL CZnltermDoc::IsRulesSweepPending() const {
    return m_pScreenRules->IsSweepPending();
}

// ---------------------------------------------------------------- the pass

void CZnltermDoc::NoteChangedRow(int row) {
    m_pScreenRules->NoteChangedRow(row);
}

int CZnltermDoc::GetHeldRow() {
    return m_pScreenRules->HeldFromRow();
}

BOOL CZnltermDoc::RulesPass(BOOL idle) {
    m_pScreenRules->SetMergeVerticalBorders(m_Session.mergeBorders != 0);
    const int held = m_pScreenRules->HeldFromRow();
    const BOOL more = m_pScreenRules->RulesPass(idle);
    if (held >= 0 && m_pScreenRules->HeldFromRow() < 0)
        UpdateAllViews(nullptr, kHintRowsReleased, nullptr);
    // A finished sweep's face-lift goes to a thin client at once, once per sweep.
    if (m_pScreenRules->TakeSweepFinished() && m_pTeData && m_pTeData->m_pThinClient)
        UpdateAllViews(nullptr, kHintFlushThinClient, nullptr);
    if (m_pScreenRules->GetMarkupState() != 0)
        FillRulesBarFromScreen();
    // Idle time is also when the rules editor's and the embedded objects' saves are taken in.
    if (idle && (CheckRulesEditorFile() | CheckEmbeddedItems()))
        return TRUE;
    return more;
}

BOOL CZnltermDoc::ApplyRulesToLine(int row) {
    m_pScreenRules->SetMergeVerticalBorders(m_Session.mergeBorders != 0);
    return m_pScreenRules->ApplyRulesToLine(row);
}

BOOL CZnltermDoc::GetCellParsedURL(int row, int column, CParsedURL& out) {
    return m_pScreenRules->GetCellParsedURL(row, column, out);
}

BOOL CZnltermDoc::RulesWanted() {
    return m_pScreenRules->RulesWanted();
}

BOOL CZnltermDoc::IsInputPending() {
    MSG msg;
    const UINT message = GetReadThreadMessage();
    if (PeekMessage(&msg, m_hReaderWindow, message, message, PM_NOREMOVE))
        return TRUE;
    if (!m_pTeData || !IsConnected())
        return FALSE;
    unsigned long count = 0;
    m_pTeData->GetRXCount(0, &count);
    return count > 0;
}

void CZnltermDoc::RestartRules() {
    m_pScreenRules->Restart();
}

void CZnltermDoc::StartSmartCursor(int column, int row) {
    m_pScreenRules->StartSmartCursor(column, row);
}

void CZnltermDoc::CreateSampleFont(CFont& font) const {
    // The samples show the terminal's face at 16 pixels high.
    LOGFONTA description{};
    if (m_pTeData)
        std::memcpy(&description, m_pTeData->m_TerminalFont.bytes.data(), sizeof description);
    description.lfHeight = 16;
    description.lfWidth = 0;
    if (m_pTeData && m_pTeData->IsQrtBitmapFont())
        description.lfQuality = 2; // proof
    font.CreateFontIndirect(&description);
}

void CZnltermDoc::OnConfigureDefaultAppearances() {
    CFont font;
    CreateSampleFont(font);
    const HFONT fonts[] = {static_cast<HFONT>(font.GetSafeHandle()), nullptr, nullptr, nullptr};
    if (!m_pSessionRules->ConfigureDefaultAppearances(AfxGetMainWnd(), fonts, m_pSystemRules.get()))
        return;
    SetModifiedFlag(TRUE);
    m_pScreenRules->Restart();
    UpdateAllViews(nullptr, 0);
}

BOOL CZnltermDoc::EditCellRuleEffects(int column, int row) {
    const int index = m_pScreenRules->RuleIndexOfCell(column, row);
    if (index < 0)
        return FALSE;
    CActiveRule& rule = *m_pSessionRules->Rules[static_cast<std::size_t>(index)];
    CHelpPropertySheet sheet(static_cast<UINT>(IDS_DEFAULT_APPEARANCE_TITLE), AfxGetMainWnd());
    CPPCharacterEffects page(TRUE, TRUE);
    CFont font;
    CreateSampleFont(font);
    const HFONT fonts[] = {static_cast<HFONT>(font.GetSafeHandle()), nullptr, nullptr, nullptr};
    page.SetFontHandles(fonts);
    page.SetFromClass(rule.Appearance);
    page.SetTriStateAttrs(TRUE);
    page.SetBasedOnAttributeMapping(TRUE);
    sheet.AddPage(&page);
    if (sheet.DoModal() != IDOK)
        return FALSE;
    const CString substitution = rule.Appearance.SubstitutionText;
    // The cells keep pointing at the rule's own map, so they take the new look as it is copied in.
    rule.Appearance = page.GetAppearance();
    if (rule.Appearance.SubstitutionText != substitution && m_pTeData)
        if (CGenTePage* screen = m_pTeData->GetCurrentPage())
            screen->ClearScreenOfAllRules();
    m_pScreenRules->Restart();
    UpdateAllViews(nullptr, 0);
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CZnltermDoc::CanMoveRule(int column, int row, int direction) {
    // While the rules editor works on the session's rules its next save replaces them: the rules are the
    // editor's to change meanwhile.
    if (m_pRulesEditor)
        return FALSE;
    return m_pScreenRules->CanMoveRule(column, row, direction);
}

void CZnltermDoc::MoveRule(int column, int row, int direction) {
    if (CanMoveRule(column, row, direction) && m_pScreenRules->MoveRule(column, row, direction))
        SetModifiedFlag(TRUE);
}

void CZnltermDoc::SmartCursorStep(int step) {
    m_pScreenRules->SmartCursorStep(step);
}

// ---------------------------------------------------------------- the rules editor

void CZnltermDoc::OnRulesEditor() {
    // One item is active in place at a time.
    if (CZnltermCntrItem* active = GetActiveItem(); active && active != m_pRulesEditorItem.get())
        active->DeactivateUI();
    if (m_pRulesEditor) {
        if (m_pRulesEditorItem && m_pRulesEditorItem->IsConnected() &&
            !m_pRulesEditorItem->IsOpenInOwnWindow()) {
            m_pRulesEditorItem->ActivateUI();
            return;
        }
        if (m_hRulesEditorWindow && ::IsWindow(m_hRulesEditorWindow)) {
            ::ShowWindow(m_hRulesEditorWindow, SW_RESTORE);
            ::SetForegroundWindow(m_hRulesEditorWindow);
        }
        return;
    }
    const BOOL modified = IsModified();
    auto link = std::make_unique<qrt::term::CRulesEditorLink>();
    CString folder;
    if (!link->Create(*m_pSessionRules, folder)) {
        const CString format = qrt::term::DocumentText(qrt::term::IDS_RULES_TEMP_FILE_FAILED);
        std::vector<char> text(format.size() + folder.size() + 1);
        std::snprintf(text.data(), text.size(), format.c_str(), folder.c_str());
        AfxMessageBox(text.data(), MB_OK);
        return;
    }
    // Where windows of two programs can be one inside the other, the editor edits in place in the view;
    // elsewhere, and in a session that is itself embedded in a container, it has a window of its own.
    CStringArray command{kRulesEditorProgram};
    std::unique_ptr<CZnltermCntrItem> item;
    POSITION position = GetFirstViewPosition();
    CView* view = position ? GetNextView(position) : nullptr;
    CFrameWnd* viewFrame = view && view->GetSafeHwnd() ? view->GetParentFrame() : nullptr;
    if (viewFrame && !viewFrame->IsKindOf(RUNTIME_CLASS(COleDocIPFrameWnd))) {
        if (qrt::ui::CanEmbedBetweenPrograms()) {
            item = std::make_unique<CZnltermCntrItem>(view, CZnltermCntrItem::kRulesEditorLink);
            CString channel;
            if (item->Listen(channel)) {
                command.push_back(qrt::ui::kEmbeddingSwitch);
                command.push_back(channel);
            } else {
                item.reset();
            }
        } else if (qrt::ui::IsWaylandWithoutX()) {
            static bool told = false;
            if (!told) {
                told = true;
                AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_NO_EMBEDDING_HERE).c_str(),
                              MB_OK | MB_ICONINFORMATION);
            }
        }
    }
    command.push_back(link->GetFileName());
    // The editor gets the file as one argument of its own: no shell reads the name.
    HANDLE ended = nullptr;
    if (LaunchWatchedProgram(command, &ended) <= 32) {
        AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_RULES_EDITOR_MISSING).c_str(),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    m_hRulesEditorEnded = ended;
    m_pRulesEditor = std::move(link);
    m_pRulesEditorItem = std::move(item);
    if (m_pRulesEditorItem)
        m_pRulesEditorItem->ActivateUI();
    m_pScreenRules->SetMarkupState(1);
    ShowRulesBar(TRUE);
    SetModifiedFlag(modified);
}

void CZnltermDoc::OnViewSized() {
    if (m_pRulesEditorItem)
        m_pRulesEditorItem->OnViewSized();
    for (const auto& item : m_embeddedItems)
        item->OnViewSized();
}

void CZnltermDoc::OnUpdateRulesEditor(CCmdUI* command) {
    // An editor that has not announced its window yet cannot be brought up, unless it waits in place out of
    // sight; a second one is not started.
    const bool reachable = m_hRulesEditorWindow || (m_pRulesEditorItem && m_pRulesEditorItem->IsConnected() &&
                                                    !m_pRulesEditorItem->IsOpenInOwnWindow());
    command->Enable(m_bRulesEditorAvailable && m_pScreenRules->GetMarkupState() != 2 &&
                    !(m_pRulesEditor && !reachable));
}

CString CZnltermDoc::GetRulesEditorFile() const {
    return m_pRulesEditor ? m_pRulesEditor->GetFileName() : CString();
}

BOOL CZnltermDoc::CheckRulesEditorFile() {
    if (m_pEndingRulesEditor && m_pEndingRulesEditor->ended &&
        WaitForSingleObject(m_pEndingRulesEditor->ended, 0) == WAIT_OBJECT_0)
        DropEndingRulesEditor();
    if (!m_pRulesEditor)
        return FALSE;
    BOOL reloaded = FALSE;
    if (m_pRulesEditor->HasChanged()) {
        BOOL changed = FALSE;
        ReloadRules(m_pRulesEditor->GetFileName().c_str(), &changed);
        if (changed)
            SetModifiedFlag(TRUE);
        UpdateAllViews(nullptr, 0);
        reloaded = TRUE;
    }
    if (m_hRulesEditorEnded && WaitForSingleObject(m_hRulesEditorEnded, 0) == WAIT_OBJECT_0)
        CloseRulesEditor();
    return reloaded;
}

BOOL CZnltermDoc::ReloadRules(LPCSTR file, BOOL* changed) {
    const BOOL hadFile = m_pSessionRules->GetIfFilename();
    const CString oldName = m_pSessionRules->GetFilename();
    if (m_pTeData)
        if (CGenTePage* page = m_pTeData->GetCurrentPage())
            page->ClearScreenOfAllRules();
    BOOL result = FALSE;
    try {
        m_pLastAppliedPage = nullptr;
        result = m_pSessionRules->ArchiveFromFile(file);
    } catch (const CException&) {
        // A damaged file leaves the rules empty, as a missing one does; the editor still holds them.
        result = FALSE;
    }
    m_pSessionRules->CombineSystemWideRules(m_pSystemRules.get());
    m_pScreenRules->Restart();
    if (changed)
        *changed = !m_pSessionRules->GetIfFilename() || hadFile != m_pSessionRules->GetIfFilename() ||
                   oldName != m_pSessionRules->GetFilename();
    if (m_pTeData) {
        m_pTeData->StickyFaceLifting = m_pSessionRules->StickyFaceLifting;
        m_pTeData->EngineFaceLiftOption = m_pSessionRules->EngineFaceLiftOption;
    }
    return result;
}

void CZnltermDoc::TellRulesEditorOpen() {
    AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_RULES_EDITOR_OPEN).c_str(), MB_OK);
    // In place the editor has no way to close (the session's window keeps its own File menu), and after
    // Escape or a command of the session's it is not even shown there.
    if (m_pRulesEditorItem && m_pRulesEditorItem->IsConnected() && !m_pRulesEditorItem->IsOpenInOwnWindow()) {
        m_pRulesEditorItem->OpenOwnWindow();
    } else if (m_hRulesEditorWindow && ::IsWindow(m_hRulesEditorWindow)) {
        ::ShowWindow(m_hRulesEditorWindow, SW_RESTORE);
        ::SetForegroundWindow(m_hRulesEditorWindow);
    }
}

void CZnltermDoc::EndRulesEditor() {
    // The editor's question about its rules waits for its person as long as the terminal's own would:
    // what the answer saves comes into the session. The terminal's window lives meanwhile (its events
    // are handled, as under a box of its own) and says what it waits for. A further stop request or the
    // window's close ends both at once, and an editor that no longer answers holds nothing up: it is let
    // go, its rules its own to keep.
    bool answering = true;
    const qrt::ui::StopWait end = qrt::ui::WaitForProgramAtStop(
        m_hRulesEditorEnded, m_hRulesEditorWindow,
        qrt::term::DocumentText(qrt::term::IDS_WAITING_FOR_RULES_EDITOR), &answering);
    if (end != qrt::ui::StopWait::Ended) {
        LetRulesEditorGo(end != qrt::ui::StopWait::NotAnswering && answering);
        return;
    }
    CheckRulesEditorFile();
    CloseRulesEditor(FALSE);
}

void CZnltermDoc::LetRulesEditorGo(BOOL answering) {
    if (!m_pRulesEditor && !m_hRulesEditorEnded) {
        // Let go earlier, when a person was still there to answer the terminal's own questions; now nobody
        // is left to ask.
        EndingRulesEditor* ending = m_pEndingRulesEditor.get();
        if (ending && !ending->unasked && !ending->aside.empty() && qrt::ui::IsProgramEnding() &&
            !qrt::ui::IsDisplayLost()) {
            const CString unasked =
                ending->aside.substr(0, ending->aside.rfind('.')) + qrt::ui::kEndedUnaskedEnding;
            if (::rename(ending->aside.c_str(), unasked.c_str()) == 0) {
                ending->aside = unasked;
                ending->unasked = true;
            }
        }
        return;
    }
    DropEndingRulesEditor();
    auto ending = std::make_unique<EndingRulesEditor>();
    ending->answering = answering;
    // Out of its reach, the file tells the editor that nobody reads what it saves: asked to end again, it
    // keeps its unsaved rules in its user's documents. A terminal ending with nobody left to ask says so
    // by the name it puts the file under: the editor, stopped meanwhile, may see the session's end and the
    // request to end in either order as it goes on, and asks nobody at either. (An editor on a display
    // that has gone ends with it.)
    if (m_pRulesEditor) {
        const CString file = m_pRulesEditor->GetFileName();
        const bool unasked = qrt::ui::IsProgramEnding() && !qrt::ui::IsDisplayLost();
        const CString aside = file + (unasked ? qrt::ui::kEndedUnaskedEnding : ".ending");
        if (!file.empty() && ::rename(file.c_str(), aside.c_str()) == 0) {
            ending->aside = aside;
            ending->unasked = unasked;
        }
    }
    if (m_hRulesEditorEnded)
        EndWatchedProgram(m_hRulesEditorEnded, 0);
    ending->ended = std::exchange(m_hRulesEditorEnded, nullptr);
    ending->link = std::move(m_pRulesEditor);
    ending->item = std::move(m_pRulesEditorItem);
    m_pEndingRulesEditor = std::move(ending);
    m_hRulesEditorWindow = nullptr;
    m_pScreenRules->SetMarkupState(0);
    ShowRulesBar(FALSE);
}

void CZnltermDoc::FinishRulesEditorAtStop() {
    LetRulesEditorGo();
    if (!m_pEndingRulesEditor)
        return;
    // Its window may be in the session's, which goes with the terminal: an editor that answers gets a
    // moment to end first. One that does not, or one on a display that has gone, ends in its own time.
    if (m_pEndingRulesEditor->ended && m_pEndingRulesEditor->answering && !qrt::ui::IsDisplayLost())
        WaitForSingleObject(m_pEndingRulesEditor->ended, kRulesEditorEndMilliseconds);
    DropEndingRulesEditor();
}

void CZnltermDoc::DropEndingRulesEditor() {
    if (!m_pEndingRulesEditor)
        return;
    const std::unique_ptr<EndingRulesEditor> ending = std::move(m_pEndingRulesEditor);
    const bool running = ending->ended && WaitForSingleObject(ending->ended, 0) != WAIT_OBJECT_0;
    // The file that tells an editor still running that nobody is left to ask is its to remove.
    if (!ending->aside.empty() && !(running && ending->unasked))
        ::unlink(ending->aside.c_str());
    if (ending->ended)
        CloseHandle(ending->ended);
    ending->item.reset();
    // What an editor still running may yet write is its own.
    if (running && ending->link)
        ending->link->KeepFile();
}

void CZnltermDoc::CloseRulesEditor(BOOL askToEnd) {
    DropEndingRulesEditor();
    BOOL stillRunning = FALSE;
    if (m_hRulesEditorEnded) {
        // An editor left running would work on rules no session reads any more. Asked to end, it asks its
        // user about unsaved rules; while it does, the file stays for it to save into. A second request
        // would end it at once, its question unanswered. Nothing it saves from now on comes into the
        // session: while it is asked the file is put aside, so that an editor ended with nobody to ask
        // (a box of its own was up) finds it gone and keeps its unsaved rules where its user finds them.
        const CString file = askToEnd && m_pRulesEditor ? m_pRulesEditor->GetFileName() : CString();
        const CString aside = file + ".ending";
        const bool putAside = !file.empty() && ::rename(file.c_str(), aside.c_str()) == 0;
        stillRunning = !(askToEnd ? EndWatchedProgram(m_hRulesEditorEnded, kRulesEditorEndMilliseconds)
                                  : WaitForSingleObject(m_hRulesEditorEnded, 0) == WAIT_OBJECT_0);
        if (putAside) {
            // An editor still asking gets the file back, unless it has saved one anew meanwhile.
            if (stillRunning)
                static_cast<void>(::link(aside.c_str(), file.c_str()));
            ::unlink(aside.c_str());
        }
        CloseHandle(m_hRulesEditorEnded);
        m_hRulesEditorEnded = nullptr;
    }
    m_hRulesEditorWindow = nullptr;
    m_pRulesEditorItem.reset();
    if (!m_pRulesEditor)
        return;
    if (stillRunning)
        m_pRulesEditor->KeepFile();
    m_pRulesEditor.reset();
    m_pScreenRules->SetMarkupState(0);
    ShowRulesBar(FALSE);
}

// ---------------------------------------------------------------- rule mark-up

namespace {

qrt::term::MarkupSelection ToSelection(const RECT& rect) {
    return qrt::term::MarkupSelection{rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

void CZnltermDoc::ToggleRuleMarkup() {
    // While the rules editor is open the screen belongs to it.
    const int state = m_pScreenRules->GetMarkupState();
    if (state == 1)
        return;
    m_pScreenRules->SetMarkupState(state == 0 ? 2 : 0);
    // The mark-up toolbar is mark-up mode's alone; the rules editor's link shows only the rules bar.
    if (auto* host = dynamic_cast<IRulesBarsHost*>(AfxGetMainWnd()))
        host->ShowRulesMarkupBar(state == 0 && AfxOleGetUserCtrl());
    ShowRulesBar(state == 0);
}

void CZnltermDoc::OnUpdateRuleMarkup(CCmdUI* command) {
    const int state = m_pScreenRules->GetMarkupState();
    command->Enable(state != 1);
    command->SetCheck(state == 2 ? 1 : 0);
}

void CZnltermDoc::ShowRulesBar(BOOL show) {
    m_bRulesBarFilled = FALSE;
    if (auto* host = dynamic_cast<IRulesBarsHost*>(AfxGetMainWnd()))
        host->ShowRulesBar(show && AfxOleGetUserCtrl());
    m_pScreenRules->Restart();
}

void CZnltermDoc::ToggleSwitches() {
    m_pScreenRules->SetSwitches(!m_pScreenRules->GetSwitches());
    if (CWnd* main = AfxGetMainWnd()) {
        if (auto* host = dynamic_cast<IRulesBarsHost*>(main))
            host->SetRulesBarSwitches(m_pScreenRules->GetSwitches());
        main->SetFocus();
    }
    m_pScreenRules->Restart();
}

BOOL CZnltermDoc::AddNonConditionalRule(const RECT& selection, UINT command, LPCSTR selectedText) {
    const CString page = GetRulesBarPage();
    if (page.empty() && AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_CONFIRM_GLOBAL_RULE).c_str(),
                                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return FALSE;
    CParseDetails& rules = *m_pSessionRules;
    const BOOL lineZero = m_pScreenRules->IsLineZeroNumbering();
    std::unique_ptr<CActiveRule> rule = qrt::term::MakeNonConditionalRule(
        rules, m_pSystemRules.get(), page, ToSelection(selection), lineZero, command);
    if (!rule)
        return FALSE;
    if (command == qrt::term::ID_MARKUP_RUN_APPLICATION) {
        CceActionAs action;
        action.DisallowTitle();
        if (!action.ConfigureDialog())
            return FALSE;
        rule->ActionText = action.GetURL();
    } else if (command == qrt::term::ID_MARKUP_BUTTON) {
        CWnd* main = AfxGetMainWnd();
        CdlgKeySequence dialog(main);
        dialog.m_strSequence = qrt::term::ButtonKeyPreset(selectedText ? selectedText : "");
        if (dialog.DoModal() != IDOK)
            return FALSE;
        rule->ActionText = dialog.m_strSequence;
    }
    if (qrt::term::NeedsMergedVerticalBorders(*rule))
        m_Session.mergeBorders = 1;
    rule->PerformRuleCompilations();
    const int position = qrt::term::NonConditionalPosition(rules, page);
    if (position < 0 || position > static_cast<int>(rules.Rules.size()))
        rules.Rules.push_back(std::move(rule));
    else
        rules.Rules.insert(rules.Rules.begin() + position, std::move(rule));
    rules.OptimizePages();
    SetModifiedFlag(TRUE);
    m_pScreenRules->Restart();
    return TRUE;
}

BOOL CZnltermDoc::FindNonConditionalRule(const RECT& selection, int* index) {
    const int found = qrt::term::FindNonConditionalRule(
        *m_pSessionRules, GetRulesBarPage(), ToSelection(selection), m_pScreenRules->IsLineZeroNumbering());
    if (index)
        *index = found;
    return found >= 0;
}

void CZnltermDoc::DeleteNonConditionalRule(const RECT& selection) {
    int index = -1;
    if (!FindNonConditionalRule(selection, &index))
        return;
    if (m_pTeData)
        if (CGenTePage* page = m_pTeData->GetCurrentPage())
            page->ClearScreenOfAllRules();
    CParseDetails& rules = *m_pSessionRules;
    rules.SetCurrentSearchRule(nullptr);
    rules.Rules.erase(rules.Rules.begin() + index);
    rules.OptimizePages();
    SetModifiedFlag(TRUE);
    m_pScreenRules->Restart();
    if (m_pTeData)
        m_pTeData->InvalidateCharRect(selection.top, selection.left, selection.right - selection.left,
                                      selection.bottom - selection.top);
}

BOOL CZnltermDoc::CreateRulePage(const RECT& selection, LPCSTR selectedText) {
    CParseDetails& rules = *m_pSessionRules;
    CdlgPageName dialog(AfxGetMainWnd());
    dialog.m_strPageName = selectedText ? selectedText : "";
    for (;;) {
        if (dialog.DoModal() != IDOK)
            return FALSE;
        if (!rules.FindPageData(dialog.m_strPageName))
            break;
        AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_RULE_PAGE_EXISTS).c_str(), MB_OK);
    }
    auto page = std::make_unique<CActiveRulePage>();
    page->SetPageTitle(dialog.m_strPageName);
    rules.Pages.push_back(std::move(page));
    rules.Rules.insert(rules.Rules.begin(), qrt::term::MakePageSwitchingRule(
                                                dialog.m_strPageName, selectedText ? selectedText : "",
                                                qrt::term::MarkupSelection{selection.left, selection.top,
                                                                           selection.right, selection.bottom},
                                                m_pScreenRules->IsLineZeroNumbering()));
    rules.OptimizePages();
    SetModifiedFlag(TRUE);
    if (auto* host = dynamic_cast<IRulesBarsHost*>(AfxGetMainWnd()); host && AfxOleGetUserCtrl()) {
        host->FillRulesBar(nullptr, FALSE);
        m_bRulesBarFilled = FALSE;
    }
    m_pScreenRules->Restart();
    return TRUE;
}
