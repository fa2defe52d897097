// The session document's side of a remote thin client: the application's one thin-client session
// object, which the terminal data, the printer and the views of the session follow once it exists, and
// the client's request to end the session.
#include <memory>

#include "engine/CTEPrinter.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "rules/CMessageBoxAction.h"
#include "terminal/document/CZnltermDoc.h"

namespace {

constexpr const char* kThinClientProgId = "Qrtxtc.ThinClientSession";
constexpr LONG kApplicationVersion = 4;
constexpr LPARAM kHintThinClientCreated = 21;

// The application's session object; only the user-interface thread touches it.
std::unique_ptr<IThinClientSession>& ApplicationSession() {
    static std::unique_ptr<IThinClientSession> session;
    return session;
}

} // namespace

IThinClientSession* CZnltermDoc::GetThinClientSession() {
    return ApplicationSession().get();
}

IThinClientSession* CZnltermDoc::CreateThinClientSession() {
    auto session = std::make_unique<IThinClientSession>();
    if (!session->CreateDispatch(kThinClientProgId))
        return nullptr;
    session->SetApplicationVersion(kApplicationVersion);
    // A second object would leave the first one's client without a terminal: the new one replaces it.
    if (m_pTeData && m_pTeData->m_pThinClient == ApplicationSession().get())
        m_pTeData->m_pThinClient = nullptr;
    ApplicationSession() = std::move(session);
    AttachThinClient();
    return ApplicationSession().get();
}

void CZnltermDoc::DeleteThinClientSession() {
    ApplicationSession().reset();
}

void CZnltermDoc::AttachThinClient() {
    if (!m_pTeData)
        return;
    IThinClientSession* session = GetThinClientSession();
    m_pTeData->m_pThinClient = session;
    if (!session)
        return;
    m_pTeData->UpdateThinClientFromLoaded();
    m_pTeData->m_Printer.SetVendrelPrinting(session);
    // The views give the session their window and the session's toolbar.
    UpdateAllViews(nullptr, kHintThinClientCreated, nullptr);
}

void CZnltermDoc::OnRemoteDisconnect() {
    if (IThinClientSession* session = GetThinClientSession())
        session->ServerExit();
    // What the Disconnect command does (with the closure options' sequence, when they send one).
    OnDisconnectCommand();
}

void CZnltermDoc::ShowRuleMessageBox(const CMessageBoxAction& box) {
    // Nobody may be watching this screen: the box goes where the session is driven from.
    if (IsRemoteControlled()) {
        if (IThinClientSession* session = m_pTeData ? m_pTeData->m_pThinClient : nullptr)
            session->SendMessageBox(box.GetTitle().c_str(), box.GetMessageA().c_str(),
                                    static_cast<LONG>(box.GetIconID()), box.GetRestoreWindow());
        return;
    }
    CWnd* main = AfxGetMainWnd();
    box.Action(main ? main->m_hWnd : nullptr);
}
