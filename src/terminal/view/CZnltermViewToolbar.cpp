// The terminal view and the frame's bars: the configurable toolbar's entries (commands 34050 onwards),
// and the character properties bar. An entry opens a URL, sends a key sequence or plays a script;
// "<P1>" in its text stands for the marked text, which comes from the host and so reaches the URL
// launcher as one argument, never through a shell, and the host as typed text.
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CFrameWnd.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/toolbars/CToolbarCellProperties.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/URLLaunch.h"

namespace {

constexpr const char* kExecuteError = "Error executing '%1'";
constexpr const char* kMarkedTextToken = "<P1>";

// The entry's text: an action's URL or a sequence; empty for other kinds.
CString EntryText(const CceBase* entry) {
    if (auto* action = dynamic_cast<const CceActionAs*>(entry))
        return action->GetURL();
    if (auto* sequence = dynamic_cast<const CceSendSequence*>(entry))
        return sequence->GetSequence();
    return CString();
}

CString::size_type FindMarkedTextToken(const CString& text) {
    CString upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(kMarkedTextToken);
}

// The first "<P1>" replaced by the marked text.
FilledText WithMarkedText(const CString& text, const CString& marked) {
    const auto at = FindMarkedTextToken(text);
    if (at == CString::npos)
        return {FilledTextPart{text, false}};
    return {FilledTextPart{text.substr(0, at), false}, FilledTextPart{marked, true},
            FilledTextPart{text.substr(at + 4), false}};
}

} // namespace

CceBase* CZnltermView::ToolbarEntry(UINT id) const {
    CZnltermDoc* document = GetDocument();
    CMenuCustomData* toolbar = document ? document->GetCurrentToolbar() : nullptr;
    if (!toolbar)
        return nullptr;
    const int index = static_cast<int>(id) - toolbar->GetBaseCommandID();
    const auto& entries = toolbar->GetUserEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return nullptr;
    return entries[static_cast<std::size_t>(index)].get();
}

void CZnltermView::OnToolbarEntry(UINT id) {
    CZnltermDoc* document = GetDocument();
    CceBase* entry = ToolbarEntry(id);
    if (!document || !entry)
        return;
    const CString marked = GetSelectionString();
    if (auto* action = dynamic_cast<CceActionAs*>(entry)) {
        const CString url = JoinedText(WithMarkedText(action->GetURL(), marked));
        // A thin client's user sits at the client: the URL opens there. A program the user chose not to
        // run, or no program chosen to open a document with, is no error.
        if (!url.empty() && !OpenURL(url.c_str(), GetSafeHwnd(), 0) && GetLastError() != ERROR_CANCELLED) {
            const CString format = kExecuteError;
            const auto at = format.find("%1");
            AfxMessageBox(format.substr(0, at) + url + format.substr(at + 2), MB_OK | MB_ICONEXCLAMATION);
        }
    } else if (auto* sequence = dynamic_cast<CceSendSequence*>(entry)) {
        // Automation that asked the session to quit gets no more of the user's sends.
        if (IsConnected() && !document->IsQuitByAutomation())
            document->SendReadableSequence(
                SubstituteMouseTokens(WithMarkedText(sequence->GetSequence(), marked)));
    } else if (auto* script = dynamic_cast<CcePlayScript*>(entry)) {
        document->PlayScriptByName(script->GetScriptName());
    }
    CancelSelection();
}

void CZnltermView::OnUpdateToolbarEntry(CCmdUI* ui) {
    CceBase* entry = ToolbarEntry(ui->m_nID);
    if (!entry) {
        ui->Enable(FALSE);
        return;
    }
    // An entry that takes the marked text waits for a selection of one row.
    ui->Enable(FindMarkedTextToken(EntryText(entry)) == CString::npos || IsOneRowSelection());
}

void CZnltermView::ShowCellProperties(const POINT* point) {
    CFrameWnd* frame = GetParentFrame();
    auto* bar =
        frame ? dynamic_cast<CToolbarCellProperties*>(frame->GetControlBar(CToolbarCellProperties::kBarId))
              : nullptr;
    CZnltermDoc* document = GetDocument();
    if (!bar || !bar->IsVisible() || !document)
        return;
    CTeData* data = GetTeData();
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!page)
        return;
    int column = bar->GetLastColumn();
    int row = bar->GetLastRow();
    if (point) {
        BOOL outside = FALSE;
        const POINT cell = PointToCell(point->x, point->y, &outside);
        if (outside || cell.x < 0 || cell.y < 0 || cell.x >= page->m_nColumns || cell.y >= page->m_nRows)
            return;
        column = cell.x;
        row = cell.y;
    } else if (column == -1 || row == -1) {
        return; // the pointer has not yet passed over the screen
    }
    CTerminalSettings settings;
    document->GetTerminalSettings(settings);
    bar->SetCell(column, row, page, settings.GetEmulatorName(),
                 document->GetSessionRules().TopStatusLineIsLineZero != 0);
}
