// The terminal view: the context menu and the commands on marked screen text (open it as a URL, a local
// file or a remote file, ping it). Marked text comes from the host: it reaches other programs as one
// argument of its own, never through a shell, and a program it names runs only after the user agreed
// (the URL and open-with routines ask).
#include <algorithm>

#include "connections/settings/CConnectInfo.h"
#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/ProcessLaunch.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/WindowApi.h"
#include "rules/CParsedURL.h"
#include "rules/RuleTokens.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/CMenuCustomData.h"
#include "utils/CPopupMenu.h"
#include "utils/URLLaunch.h"

namespace {

enum : UINT {
    kCommandFullScreen = 32811,
};

// The found-item types a popup entry runs as: launch, send a sequence, play a script.
enum : int { kPopupLaunch = 1, kPopupSendSequence = 2, kPopupPlayScript = 8 };

// The view's own texts: the program's resource table belongs to its application.
constexpr const char* kExecuteError = "Error executing '%1'";
constexpr const char* kTransferError = "Error executing File Transfer";
constexpr const char* kPingError = "Error Executing QuorbisPing";

const MenuItemTemplate kContextMenu[] = {
    {MF_POPUP, 0, "Context"},
    {MF_STRING, ID_EDIT_COPY, "&Copy"},
    {MF_STRING, ID_EDIT_PASTE, "&Paste"},
    {MF_STRING, CZnltermView::kCommandQuickCopyPaste, "&Quick Copy && Paste"},
    {MF_STRING, CZnltermView::kCommandSelectAll, "Select &All"},
    {MF_STRING, CZnltermView::kCommandSelectVisible, "Select &Visible"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, CZnltermView::kCommandCharacterProperties, "Character P&roperties..."},
    {MF_STRING, CZnltermView::kCommandSendTo, "Sen&d..."},
    {MF_STRING, CZnltermView::kCommandAddToHotlist, "Add to &Hotlist"},
    {MF_STRING, CZnltermView::kCommandAddToBriefcase, "Add to &Briefcase"},
    {MF_POPUP, 0, "&Action As"},
    {MF_STRING, CZnltermView::kCommandOpenURL, "&URL..."},
    {MF_STRING, CZnltermView::kCommandOpenLocalFile, "&Local File..."},
    {MF_STRING, CZnltermView::kCommandOpenRemoteFile, "&Remote File..."},
    {MF_STRING | MF_END, CZnltermView::kCommandPing, "&Ping Address..."},
    {MF_SEPARATOR | MF_END, 0, nullptr},
};
const MenuTemplate kContextMenuTemplate = MakeMenuTemplate(kContextMenu);

CString Trimmed(const CString& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == CString::npos)
        return CString();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void ShowExecuteError(const CString& text) {
    const CString format = kExecuteError;
    const auto at = format.find("%1");
    AfxMessageBox(format.substr(0, at) + text + format.substr(at + 2), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

int CZnltermView::GetPopupParameters(CStringArray& parameters) const {
    if (!m_HotSpotParameters.empty()) {
        parameters = m_HotSpotParameters;
        return static_cast<int>(parameters.size()) - 1;
    }
    parameters.assign(2, CString());
    parameters[1] = GetSelectionString();
    return parameters[1].empty() ? 0 : 1;
}

CString CZnltermView::GetSelectionString() const {
    std::string ansi;
    GetSelectionText(&ansi);
    return CString(ansi);
}

BOOL CZnltermView::IsOneRowSelection() const {
    return HasSelection() && m_rectSelection.bottom - m_rectSelection.top == 1;
}

BOOL CZnltermView::IsOneWordSelection() const {
    if (!IsOneRowSelection())
        return FALSE;
    const std::wstring text = GetSelectionText();
    return !text.empty() && text.find(L' ') == std::wstring::npos;
}

int CZnltermView::ShowContextMenu(int x, int y, BOOL fromHotSpot) {
    CZnltermDoc* document = GetDocument();
    // A rule page may switch the popup menu off.
    CMenuCustomData* current = document ? document->GetCurrentPopupMenu() : nullptr;
    if (!current)
        return 0;
    m_bContextMenuShowing = TRUE;
    m_ptContextMenu = POINT{x, y};
    m_bPopupFromHotSpot = fromHotSpot;
    if (GetTeData() && GetTeData()->m_pThinClient) {
        // The client shows the menu and sends back the command chosen.
        if (!m_pPopupSource)
            m_pPopupSource = new CMenuCustomDataSource([document] { return document->GetCurrentPopupMenu(); });
        SendPopupToThinClient(m_pPopupSource, current == &document->GetPopupMenu());
        m_bContextMenuShowing = FALSE;
        return 0;
    }
    CMenu source;
    CPopupMenu popup;
    int command = 0;
    if (source.LoadMenuIndirect(&kContextMenuTemplate) && popup.DuplicateMenu(source.GetSubMenu(0))) {
        popup.AddCustomItems(current);
        // Full screen hides the menu bar: the context menu then offers the way back.
        CFrameWnd* frame = GetParentFrame();
        if (frame && frame->GetMenu() == nullptr && !(frame->GetStyle() & WS_CAPTION)) {
            popup.AppendMenu(MF_SEPARATOR, 0, nullptr);
            popup.AppendMenu(MF_STRING | MF_CHECKED, kCommandFullScreen, "F&ull Screen");
        }
        POINT at{x + 1, y + 1};
        ClientToScreen(&at);
        command = popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y,
                                       frame ? static_cast<CWnd*>(frame) : this);
        if (command != 0 && frame)
            frame->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
    }
    m_bContextMenuShowing = FALSE;
    return command;
}

void CZnltermView::OnOpenURL() {
    // The hot spot under the context menu's point, else the marked text.
    CParsedURL item;
    if (m_bContextMenuShowing && GetHotSpotAt(m_ptContextMenu.x, m_ptContextMenu.y, item)) {
        LaunchText(item.GetFullURL(FALSE));
        CancelSelection();
        return;
    }
    const CString text = Trimmed(GetSelectionString());
    if (!text.empty() && !OpenURL(text.c_str(), GetSafeHwnd(), 0))
        ShowExecuteError(text);
    CancelSelection();
}

void CZnltermView::SplitLocalFile(const CString& marked, CString& file, CString& arguments) {
    const CString text = Trimmed(marked);
    const auto closing = text.size() > 1 && text[0] == '"' ? text.find('"', 1) : CString::npos;
    if (closing != CString::npos) {
        file = text.substr(1, closing - 1);
        arguments = text.substr(closing + 1);
        return;
    }
    const auto blank = text.find(' ');
    file = text.substr(0, blank);
    if (blank == CString::npos) {
        arguments.clear();
        return;
    }
    const auto rest = text.find_first_not_of(' ', blank);
    arguments = rest == CString::npos ? CString() : text.substr(rest);
}

void CZnltermView::OnOpenLocalFile() {
    const CString marked = GetSelectionString();
    CString file;
    CString arguments;
    SplitLocalFile(marked, file, arguments);
    // Cancel in the Open With dialog, or No to running a program, is the user's answer, not an error.
    if (!file.empty() && QrtOpenWith(GetSafeHwnd(), file.c_str(), arguments.c_str()) != 1 &&
        GetLastError() != ERROR_CANCELLED)
        ShowExecuteError(marked);
    CancelSelection();
}

CStringArray CZnltermView::RemoteFileArguments(const CString& host, const CString& marked,
                                               const CString& user) {
    // The file name travels as one argument, so it needs no quotes; the password never goes on a command
    // line (other users can read those): the transfer program asks for it.
    CString file = Trimmed(marked);
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = file.substr(1, file.size() - 2);
    CStringArray argv{"qrtxfer", "/n" + host, "/r" + file, "/dRECEIVE", "/x"};
    if (!user.empty())
        argv.push_back("/u" + user);
    return argv;
}

void CZnltermView::OnOpenRemoteFile() {
    CZnltermDoc* document = GetDocument();
    CConnectInfo* info = document ? document->GetConnectInfo() : nullptr;
    const CString marked = GetSelectionString();
    if (info && info->GetHostName() && *info->GetHostName() && !Trimmed(marked).empty()) {
        const CString user = info->GetUserNameA() ? info->GetUserNameA() : "";
        if (LaunchProgram(RemoteFileArguments(info->GetHostName(), marked, user)) <= 32)
            AfxMessageBox(kTransferError, MB_OK | MB_ICONEXCLAMATION);
    }
    CancelSelection();
}

void CZnltermView::OnPing() {
    const CString text = Trimmed(GetSelectionString());
    if (!text.empty() && LaunchProgram(CStringArray{"qrtping", text}) <= 32)
        AfxMessageBox(kPingError, MB_OK | MB_ICONEXCLAMATION);
}

void CZnltermView::OnAddToOrganiser(UINT id) {
    CZnltermDoc* document = GetDocument();
    ISessionWatcher* watcher = document ? document->GetSessionWatcher() : nullptr;
    if (!watcher || !watcher->HasOrganiser())
        return;
    const BOOL briefcase = id == kCommandAddToBriefcase;
    if (m_bPopupFromHotSpot) {
        const POINT cell = PointToNearestCell(m_ptContextMenu.x, m_ptContextMenu.y);
        CParsedURL item;
        if (document->GetCellParsedURL(cell.y, cell.x, item)) {
            watcher->AddToOrganiser(briefcase, item.GetURL(), item.GetFullURL(FALSE));
            return;
        }
    }
    const CString text = Trimmed(GetSelectionString());
    watcher->AddToOrganiser(briefcase, text, text);
}

void CZnltermView::OnUpdateAddToOrganiser(CCmdUI* ui) {
    CZnltermDoc* document = GetDocument();
    ISessionWatcher* watcher = document ? document->GetSessionWatcher() : nullptr;
    ui->Enable(watcher && watcher->HasOrganiser() && (m_bOverHotSpot || IsOneWordSelection()));
}

void CZnltermView::OnUpdateOpenURL(CCmdUI* ui) {
    ui->Enable(m_bOverHotSpot || IsOneWordSelection());
}

void CZnltermView::OnUpdateOpenLocalFile(CCmdUI* ui) {
    ui->Enable(IsOneRowSelection());
}

void CZnltermView::OnUpdateOpenRemoteFile(CCmdUI* ui) {
    ui->Enable(IsOneRowSelection() && m_bTransferRegistered);
}

void CZnltermView::OnUpdatePing(CCmdUI* ui) {
    ui->Enable(IsOneWordSelection() && m_bPingRegistered);
}

namespace {

// The entry's text with every "<P1>" replaced by the marked text.
FilledText WithMarkedText(const CString& text, const CString& marked) {
    FilledText result;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find("<P1>", from)) != CString::npos; from = at + 4) {
        result.push_back(FilledTextPart{text.substr(from, at - from), false});
        result.push_back(FilledTextPart{marked, true});
    }
    result.push_back(FilledTextPart{text.substr(from), false});
    return result;
}

} // namespace

CceBase* CZnltermView::PopupEntry(UINT id) const {
    CZnltermDoc* document = GetDocument();
    if (!document)
        return nullptr;
    CMenuCustomData* menu = document->GetCurrentPopupMenu();
    if (!menu)
        return nullptr;
    const int index = static_cast<int>(id) - menu->GetBaseCommandID();
    const auto& entries = menu->GetUserEntries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return nullptr;
    return entries[static_cast<std::size_t>(index)].get();
}

void CZnltermView::OnPopupEntry(UINT id) {
    CZnltermDoc* document = GetDocument();
    CceBase* entry = PopupEntry(id);
    const CString marked = GetThinClientText(Trimmed(GetSelectionString()));
    // A hot spot's menu fills in the hot spot's parameters; the session's menu the marked text.
    const auto fill = [&](const CString& text) {
        return m_HotSpotParameters.empty() ? WithMarkedText(text, marked) : WithHotSpotParameters(text);
    };
    // The entry runs as a hot spot's action of its kind would: a URL or a script name unescaped, a
    // sequence with the mouse's position.
    CParsedURL item;
    if (auto* action = dynamic_cast<CceActionAs*>(entry)) {
        item.SetFullURL(JoinedText(fill(action->GetURL())), FALSE);
        item.SetActionType(kPopupLaunch);
    } else if (auto* sequence = dynamic_cast<CceSendSequence*>(entry)) {
        item.SetFullURL(fill(sequence->GetSequence()));
        item.SetActionType(kPopupSendSequence);
    } else if (auto* script = dynamic_cast<CcePlayScript*>(entry)) {
        item.SetFullURL(script->GetScriptName(), FALSE);
        item.SetActionType(kPopupPlayScript);
    }
    if (document && item.GetActionType() != 0)
        PerformURLAction(&item, nullptr);
    CancelSelection();
}

void CZnltermView::OnUpdatePopupEntry(CCmdUI* ui) {
    CceBase* entry = PopupEntry(ui->m_nID);
    CString text;
    if (auto* action = dynamic_cast<CceActionAs*>(entry))
        text = action->GetURL();
    else if (auto* sequence = dynamic_cast<CceSendSequence*>(entry))
        text = sequence->GetSequence();
    // A hot spot's menu needs the parameters its entries name; an entry that takes the marked text waits
    // for some.
    if (!m_HotSpotParameters.empty()) {
        CStringArray parameters;
        const int count = GetPopupParameters(parameters);
        CString filled;
        ui->Enable(entry && ReplaceParameterTokens(text.c_str(), filled, parameters.data(), count + 1) != 0);
        return;
    }
    // A thin client gives the text for "<P1>" itself when the entry runs.
    const CTeData* data = GetTeData();
    if (data && data->m_pThinClient) {
        const CString parameters[2];
        CString filled;
        const int count = text.find("<P1>") == CString::npos ? 0 : 1;
        ui->Enable(entry && ReplaceParameterTokens(text.c_str(), filled, parameters, count + 1) != 0);
        return;
    }
    CStringArray parameters;
    ui->Enable(entry && (text.find("<P1>") == CString::npos || GetPopupParameters(parameters) == 1));
}
