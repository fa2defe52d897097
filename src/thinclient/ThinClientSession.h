// ThinClientSession: the automation object through which the terminal mirrors a session on a remote
// thin client. The terminal calls it by DISPID (the engine's IThinClientSession); the outside
// thin-client server hands it the client's connected socket (Init) and listens to its events. The object
// keeps its own screen model, sends the client only what changed, and turns the client's keys, mouse
// actions and commands into messages for the terminal's window.
//
// Usage rules: every method runs on the thread that created the object, which must pump messages
// (socket readiness arrives as messages to a hidden window). The outside server that handed the client's
// socket over has accepted that client, so its keys, mouse actions and text drive the session at once; the
// log-in to the host is the terminal's (GetUsernamePassword when the session asks for a password).
// Commands are accepted only for the menu and toolbar entries the client was offered, credentials and
// support answers only when they were asked for.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "platform/Dispatch.h"
#include "platform/ErrorInfo.h"
#include "thinclient/CSocketLink.h"
#include "thinclient/CTEClientArea.h"
#include "thinclient/ThinClientProtocol.h"

inline constexpr CLSID CLSID_ThinClientSession = MakeGuid("{148E9DBF-2A0C-11D3-9F79-00201852FA86}");

// The outside server's second event interface, asked of the event sink: told when the client connection
// was lost while the session persists, and when the support connection ended.
struct IThinSessionServerEvents : IDispatch {
    static constexpr IID Iid = MakeGuid("{584BDA90-3B94-11D4-9F73-00201853190C}");
    using Base = IDispatch;
    virtual HRESULT ClientConnectionLost() = 0;
    virtual HRESULT SupportConnectionEnded() = 0;

protected:
    ~IThinSessionServerEvents() = default;
};

// The object's dual interfaces, each adding members to the one before. Callers reach every member through
// IDispatch by its DISPID; the interfaces are answered by their identifiers so that a caller asking for
// one gets the object, and their own slots beyond IDispatch are not served.
namespace qrtxtc {
struct IZNLThinSession : IDispatch {
    static constexpr IID Iid = MakeGuid("{9235FF4D-74B6-11D3-9F35-00201853190C}");
    using Base = IDispatch;

protected:
    ~IZNLThinSession() = default;
};
struct IZNLThinSession2 : IZNLThinSession {
    static constexpr IID Iid = MakeGuid("{37BF4120-3B94-11D4-9F73-00201853190C}");
    using Base = IZNLThinSession;

protected:
    ~IZNLThinSession2() = default;
};
struct IThinClientSession : IZNLThinSession2 {
    static constexpr IID Iid = MakeGuid("{148E9DBE-2A0C-11D3-9F79-00201852FA86}");
    using Base = IZNLThinSession2;

protected:
    ~IThinClientSession() = default;
};
struct IThinClientSession2 : IThinClientSession {
    static constexpr IID Iid = MakeGuid("{CFBCEF0F-19A1-47D2-AA4A-8642E490B182}");
    using Base = IThinClientSession;

protected:
    ~IThinClientSession2() = default;
};
} // namespace qrtxtc

// The outgoing event interface's DISPIDs.
enum : DISPID { TCE_DISPID_ON_EXIT = 1, TCE_DISPID_ON_SUPPORT_MODE_RESPONSE = 2, TCE_DISPID_ON_MESSAGE = 3 };

class ThinClientSession final
    : public CComObjectImpl<ThinClientSession, CDispatchImpl<ThinClientSession, qrtxtc::IThinClientSession2>,
                            ISupportErrorInfo>,
      private IClientPacketHandler {
public:
    ThinClientSession();
    ~ThinClientSession() override;
    static const CDispatchTable<ThinClientSession>& GetDispatchTable();

    // Failures of the terminal's interface (IThinClientSession) carry their error information.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // Attaches a client over any link (Init does this for a socket); `watcher` may be null when the
    // caller services the link itself through ServiceLink.
    void AttachLink(std::unique_ptr<IThinClientLink> link, std::unique_ptr<CSocketWatcher> watcher);
    // Reads what the client sent and writes what is queued for it.
    void ServiceLink();
    // Reads (and drops) what the support viewer sent and writes what is queued for it.
    void ServiceSupportLink();
    // Attaches a support viewer's link and asks the client to accept support.
    void AttachSupportLink(std::unique_ptr<IThinClientLink> link, std::unique_ptr<CSocketWatcher> watcher);
    CTEClientArea& Area() { return m_area; }
    bool Connected() const { return m_link != nullptr; }
    bool Detached() const { return m_detached; }

private:
    friend struct ThinClientSessionMembers;

    // IClientPacketHandler
    void OnKey(const ClientKey& key) override;
    void OnRuleClick(BYTE first, BYTE second) override;
    void OnPopupRequest() override;
    void OnCommandCode(WORD code) override;
    void OnCredentials(BYTE answer, const std::vector<BYTE>& user,
                       const std::vector<BYTE>& password) override;
    void OnSupportAnswer(BYTE answer) override;
    void OnToolbarWanted(bool wanted) override;
    void OnCommand(WORD id) override;
    void OnText(const std::u16string& text, bool notify) override;
    void OnMouse(const ClientMouse& mouse) override;
    void OnSpooledPrinting(bool on) override;
    void OnPrintRate(BYTE rate) override;
    void OnRefusePersistence() override;
    void OnSpoolControl(BYTE value) override;

    bool Send(const std::vector<BYTE>& packet);
    void SendCell(int line, int column, CTECell& cell);
    void SendChangedCells();
    // The whole screen again: to a client that attached (with the line-drawing style and the print
    // notice) or, when support is accepted, to both ends.
    void SendWholeScreen(bool attach);
    static bool IsClientOnly(BYTE type);
    void EndSupport();
    void CloseClient();
    // Printing: the job being written, the queue of finished jobs, the pump that streams them.
    void StartPrintJob(bool raw);
    void EndPrintJob();
    void StartSpoolTimer();
    void PumpSpool();
    void DropSpool();
    void PerformExit();
    LRESULT OnSocketMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SendToTerminal(UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT Fire(DISPID dispid, std::vector<CComVariant> args);
    void ReportMessage(DWORD type, const std::string& text);

    CTEClientArea m_area;
    std::unique_ptr<IThinClientLink> m_link;
    std::unique_ptr<CThinClientSender> m_sender;
    std::unique_ptr<CSocketWatcher> m_watcher;
    CClientPacketReader m_reader;
    CComPtr<IDispatch> m_sink;
    HWND m_hiddenWindow = nullptr;
    HWND m_serverWindow = nullptr;
    UINT m_clientSocketMessage = 0;
    UINT m_supportSocketMessage = 0;
    // The support viewer's connection: it only watches, and sees the screen once the client accepted.
    std::unique_ptr<IThinClientLink> m_supportLink;
    std::unique_ptr<CThinClientSender> m_supportSender;
    std::unique_ptr<CSocketWatcher> m_supportWatcher;
    bool m_mirroring = false;
    DWORD m_protocolVersion = 0;
    std::string m_sessionName;

    BYTE m_keyState = 0;
    DWORD m_lastKeyData = 0;
    int m_doubleClickTime = 0;
    std::u16string m_sendText;
    bool m_activity = false;

    bool m_credentialsPending = false;
    bool m_credentialsAnswered = false;
    LONG m_credentialsOK = 0;
    std::string m_userName;
    std::string m_password;
    // Command ids the client may send: the menu and toolbar entries it was offered.
    std::set<WORD> m_allowedCommands;

    bool m_persist = false;
    bool m_detached = false;
    bool m_refusesPersistence = false;
    bool m_displayBlanked = false;
    bool m_exitDone = false;
    bool m_supportMode = false;
    bool m_supportRequested = false;
    bool m_wantsToolbar = false;
    bool m_screenSent = false; // since the last attach: menus sent before are gone
    CComPtr<IUnknown> m_lastToolbar;
    bool m_spooledPrinting = true;
    int m_printRate = 1;
    struct SpoolFile {
        std::string path;
        bool raw;
    };
    std::FILE* m_spoolFile = nullptr; // the job being written
    SpoolFile m_spoolJob;
    std::deque<SpoolFile> m_spoolQueue;
    std::FILE* m_streaming = nullptr; // the first queued file while it is sent
    bool m_spoolTimer = false;
    bool m_exitPending = false;
    int m_lineDrawingStyle = 0;
    int m_lineDrawingWidth = 0;
};
