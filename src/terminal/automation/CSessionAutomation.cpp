// A session document's automation and DDE topic (CSessionAutomation.h).
#include "terminal/automation/CSessionAutomation.h"

#include <algorithm>

#include "platform/ui/CWinApp.h"
#include "terminal/automation/CAutomationServer.h"
#include "terminal/automation/CDdeTopic.h"
#include "terminal/automation/CZnlteATL.h"
#include "terminal/automation/CZnltermDocDispatch.h"

namespace qrt::term {

namespace {
// This holds every live session automation in the order it was made. It is a function-local
// static, so it exists at first use, and only the constructor and destructor change it.
std::vector<CSessionAutomation*>& Registry() {
    static std::vector<CSessionAutomation*> sessions;
    return sessions;
}
} // namespace

// Members are built in declaration order, so m_life exists before the typed-text queue that keeps
// a weak reference to it.
CSessionAutomation::CSessionAutomation(CZnltermDoc& document)
    : m_document(document), m_dispatch(new CZnltermDocDispatch(document)),
      m_pTopic(std::make_unique<CDdeTopic>(document)),
      m_typed(std::make_unique<CTypedTextQueue>(document, m_life)) {
    Registry().push_back(this);
}

CSessionAutomation::~CSessionAutomation() {
    // The queue goes first, stopping its timer, before this object leaves the registry.
    m_typed.reset();
    auto& sessions = Registry();
    // The erase-remove idiom drops this entry, so Find, Sessions and OnIdle stop seeing it.
    sessions.erase(std::remove(sessions.begin(), sessions.end(), this), sessions.end());
    m_pTopic.reset();
    // Clients may still hold the dispatch object after this point, and detaching keeps it from
    // reaching the document. When the members are destroyed, m_life goes and every life token
    // expires.
    m_dispatch->DetachDocument();
}

void CSessionAutomation::Install() {
    // Each document made after this call gets a watcher from this factory; earlier documents get
    // none.
    CZnltermDoc::SetSessionWatcherFactory(
        [](CZnltermDoc& document) { return std::make_unique<CSessionAutomation>(document); });
}

CSessionAutomation* CSessionAutomation::Find(const CZnltermDoc& document) {
    // This is a linear scan that compares document addresses, and the first match wins.
    for (CSessionAutomation* session : Registry())
        if (&session->m_document == &document)
            return session;
    return nullptr;
}

const std::vector<CSessionAutomation*>& CSessionAutomation::Sessions() {
    return Registry();
}

void CSessionAutomation::OnIdle() {
    // Every registered document is told of the idle time, whatever its own settings.
    for (CSessionAutomation* session : Registry())
        session->m_document.NotifyDdeIdle();
}

CComPtr<IDispatch> CSessionAutomation::GetDispatch() const {
    // The CComPtr takes its own reference on the same object, and the caller releases it.
    return CComPtr<IDispatch>(static_cast<IDispatch*>(m_dispatch.p));
}

CComPtr<IControl> CSessionAutomation::GetControl() const {
    return CComPtr<IControl>(static_cast<IControl*>(m_dispatch.p));
}

void CSessionAutomation::OnSessionHint(int hint, const RECT* cells) {
    // Hints reach the session object only once one has been handed out.
    if (CZnlteATL* session = m_dispatch->GetSessionObject())
        session->OnHint(hint, cells);
}

void CSessionAutomation::OnScreenChangedWhenIdle() {
    // A null buffer with length 0 means there is no new data, only a changed screen.
    m_pTopic->PostAdvises(nullptr, 0, FALSE);
}

void CSessionAutomation::OnSessionReceived(const char* data, UINT length) {
    // While the document suspends DDE updates, received data reaches no advise; otherwise the
    // document's report-changes-when-idle setting is passed along.
    if (!m_document.GetSuspendDdeUpdates())
        m_pTopic->PostAdvises(data, length, m_document.GetReportChangesWhenIdle());
}

void CSessionAutomation::OnSessionConnected() {
    if (CZnlteATL* session = m_dispatch->GetSessionObject())
        session->FireConnected();
    // The organiser is told of the connection whether or not a session object exists.
    m_dispatch->NotifyOrganiserConnected();
}

void CSessionAutomation::OnSessionDisconnecting() {
    if (CZnlteATL* session = m_dispatch->GetSessionObject())
        session->FireDisconnected();
}

CString CSessionAutomation::LinkFormatData(const RECT& cells, BOOL block) {
    CString data;
    // The topic writes the text of the linked cells into `data`.
    m_pTopic->LinkData(cells, block, data);
    return data;
}

BOOL CSessionAutomation::HasSessionObject() const {
    // A client of a program the user runs and sees drives nothing out of the user's hands.
    return m_dispatch->GetSessionObject() != nullptr && !AfxOleGetUserCtrl();
}

BOOL CSessionAutomation::ClientKeepsWindowHidden() const {
    return CAutomationServer::ClientKeepsWindowHidden();
}

BOOL CSessionAutomation::HasOrganiser() const {
    return m_dispatch->GetOrganiser() != nullptr;
}

void CSessionAutomation::AddToOrganiser(BOOL briefcase, const CString& text, const CString& url) {
    m_dispatch->AddToOrganiser(briefcase, text, url);
}

} // namespace qrt::term
