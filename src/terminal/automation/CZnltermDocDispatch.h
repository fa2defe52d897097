// The session document as an automation object: its dispatch interface by name (open a session file,
// connect, show and move the window, read and write host data through two string properties, read a
// rectangle of the screen, stream mode, the session object and the thin-client object) and its control
// interface IControl for an organiser program.
//
// Usage rules:
// - One object per document, made by the document's automation (CSessionAutomation); it outlives the
//   document when clients still hold it, and then answers FALSE, E_FAIL or nothing (DetachDocument).
// - Members run on the user-interface thread. Methods report failure through their BOOL result.
#pragma once

#include <functional>
#include <memory>

#include "platform/Dispatch.h"
#include "terminal/automation/AutomationInterfaces.h"

class CZnltermDoc;
class IThinClientSession;
struct IURLOrganiser;

namespace qrt::term {

class CZnlteATL;

class CZnltermDocDispatch final
    : public CComObjectImpl<CZnltermDocDispatch, CDispatchImpl<CZnltermDocDispatch>, IControl> {
public:
    static const CDispatchTable<CZnltermDocDispatch>& GetDispatchTable();

    explicit CZnltermDocDispatch(CZnltermDoc& document);
    ~CZnltermDocDispatch() override;
    CZnltermDoc* GetDocument() const { return m_pDocument; }
    void DetachDocument();

    // The session object, made on first request (GrabATLObject); NULL until then or once it has gone.
    CZnlteATL* GetSessionObject() const { return m_pSession; }
    // The session object returns here when its last reference goes.
    void OnSessionObjectGone(CZnlteATL* object);
    // The organiser given by SetOrganiser, or NULL.
    IOrganiser* GetOrganiser() const { return m_organiser; }
    // The end of a connect: an embedded session with an organiser tells it the host's URL.
    void NotifyOrganiserConnected();
    // The screen's hot-list and briefcase commands: an embedded session with an organiser passes them on.
    void AddToOrganiser(BOOL briefcase, const CString& text, const CString& url);
    // The program runs as an embedded OLE server (the organiser hears of its connections then).
    static void SetRunningEmbedded(BOOL embedded);
    // What the program does once a thin-client session exists (its user level may have changed).
    static void SetThinClientCreatedHandler(std::function<void()> handler);

    // The members by name (also reachable by DISPID through IDispatch).
    CString m_szWriteBuffer;
    CString m_szReadBuffer;
    BOOL OpenFile(const CString& file);
    BOOL Connect();
    BOOL Disconnect();
    BOOL ShowWindow(int show);
    BOOL MoveWindow(int x, int y, int width, int height);
    BOOL Quit();
    BOOL SetStreamMode();
    BOOL RetrieveData();
    BOOL ResetStreamMode();
    BOOL SendData();
    BOOL GetRectChars(int column, int row, int width, int height);
    BOOL LaunchURL(const CString& text);
    // With one reference for the caller; NULL when the object cannot be made.
    IDispatch* GrabATLObject();
    IDispatch* GrabTSObject();
    BOOL IsAutoConnect() const;

    // IControl
    HRESULT SetOrganiser(IOrganiser* organiser) override;
    HRESULT OpenHost(LPCSTR name, LPCSTR host) override;
    HRESULT Reserved1(LONG, LONG, LONG, LONG) override { return E_FAIL; }
    HRESULT Reserved2(LONG) override { return E_FAIL; }
    HRESULT Reserved3(LONG, LONG) override { return E_FAIL; }
    HRESULT Reserved4(LONG) override { return E_FAIL; }
    const CString& GetOrganiserSessionName() const { return m_strOrganiserName; }
    const CString& GetOrganiserHost() const { return m_strOrganiserHost; }

private:
    class UrlOrganiser;
    // After a failed count or read: a connection that the last error says has gone ends (TRUE).
    BOOL EndLostConnection();
    CZnltermDoc* m_pDocument;
    CZnlteATL* m_pSession = nullptr; // not a reference: the object's last release closes the program
    CComPtr<IOrganiser> m_organiser;
    std::unique_ptr<UrlOrganiser> m_pUrlOrganiser;
    CString m_strOrganiserName;
    CString m_strOrganiserHost;
};

} // namespace qrt::term
