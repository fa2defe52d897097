// The session automation object: through IZNLSession a program reads and sets the session file, host,
// user name and password, connects and disconnects, sends keys or Unicode text (both as the same text
// typed at the keyboard) or raw bytes, reads the screen size and shows or hides the window; through its
// connection point it tells one sink of screen changes, scrolling, size changes, connection and
// disconnection.
//
// Usage rules:
// - Made by the document's GrabATLObject, which keeps a plain pointer: the object lives while clients
//   hold references, and its last release closes the program's main window.
// - With no document every method that needs one answers E_FAIL. Calls and events run on the
//   user-interface thread.
#pragma once

#include <string_view>
#include <vector>

#include "terminal/automation/AutomationInterfaces.h"
#include "terminal/automation/CTypedTextQueue.h"

class CZnltermDoc;

namespace qrt::term {

class CZnltermDocDispatch;

class CZnlteATL final
    : public CComObjectImpl<CZnlteATL, CDispatchImpl<CZnlteATL, IZNLSession>, CConnectionPointContainerImpl> {
public:
    static const CDispatchTable<CZnlteATL>& GetDispatchTable();

    explicit CZnlteATL(CZnltermDocDispatch& owner);
    ~CZnlteATL() override;
    // Binds the object to its document (NULL when the document has gone).
    void Initialise(CZnltermDoc* document);
    // The program's own holder lets go as the program ends: that last release closes nothing.
    void KeepProgramOnRelease() { m_bCloseOnRelease = FALSE; }

    // The document's update hints and connection changes, turned into events.
    void OnHint(int hint, const RECT* cells);
    void FireConnected();
    void FireDisconnected();

    HRESULT Reserved1(LONG) override { return E_NOTIMPL; }
    HRESULT Reserved2(LONG) override { return E_NOTIMPL; }
    HRESULT get_SessionFile(BSTR* file) override;
    HRESULT put_SessionFile(BSTR file) override;
    HRESULT put_Password(BSTR password) override;
    HRESULT get_Lines(SHORT* lines) override;
    HRESULT get_Columns(SHORT* columns) override;
    HRESULT get_Connected(BOOL* connected) override;
    HRESULT Reserved3(LONG) override { return E_NOTIMPL; }
    HRESULT Reserved4(LONG) override { return E_NOTIMPL; }
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    // The text waits in the session's queue to be typed; a text longer than the queue holds is refused
    // with E_INVALIDARG (a caller by name learns why).
    HRESULT SendKeys(BSTR keys) override;
    HRESULT SendUnicode(BSTR text) override;
    HRESULT SendData(VARIANT data) override;
    HRESULT get_UserName(BSTR* name) override;
    HRESULT put_UserName(BSTR name) override;
    HRESULT Reserved5() override { return S_OK; }
    HRESULT get_HostName(BSTR* host) override;
    HRESULT put_HostName(BSTR host) override;
    // The host as its bytes, judged before any conversion to a text could change a byte that is no UTF-8.
    HRESULT PutHostName(const CString& host);
    HRESULT get_Visible(BOOL* visible) override;
    HRESULT put_Visible(BOOL visible) override;

    CConnectionPoint m_events{*this, IZNLEmulatorNotifications::Iid};

private:
    // Queues the text as typed (or the bytes as they are); the refusal's reason stays for Refused.
    HRESULT Typed(std::u16string_view text);
    HRESULT Typed(const CString& bytes);
    // SendKeys and SendUnicode by name: a text, or its bytes.
    HRESULT TypedByName(const VARIANT& value);
    HRESULT Answer(CTypedTextQueue::Result result, std::size_t length);
    // A send's or a host's result for a caller by name: a refused one is raised with its reason.
    HRESULT Refused(DispatchCall& call, HRESULT result) const {
        return result == E_INVALIDARG && !m_refusal.empty() ? call.Raise(0, m_refusal) : result;
    }
    void FireScreenUpdate(const RECT& cells);
    void SizeBuffers();

    CComPtr<CZnltermDocDispatch> m_owner;
    CZnltermDoc* m_pDocument = nullptr;
    BOOL m_bConnected = FALSE;
    BOOL m_bCloseOnRelease = TRUE;
    BOOL m_bVisible = FALSE;
    SHORT m_nCachedColumns = 0;
    SHORT m_nCachedLines = 0;
    CComBSTR m_userName;
    CComBSTR m_password;
    CComBSTR m_sessionFile;
    CComBSTR m_hostName;
    CString m_refusal; // why the last send or host was refused
    // The event buffers, lines x columns + 1 elements each.
    std::vector<WCHAR> m_chars;
    std::vector<BYTE> m_attributes;
};

} // namespace qrt::term
