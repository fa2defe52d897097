// The interfaces through which other programs drive a terminal session: the session object's
// IZNLSession with its outgoing IZNLEmulatorNotifications, the document's control interface IControl
// for an organiser program, and the organiser's own interface as the session calls it.
#pragma once

#include "platform/ConnectionPoints.h"
#include "platform/Dispatch.h"
#include "platform/SafeArray.h"

// The session automation object's interface: IDispatch's seven methods first, then these in order.
struct IZNLSession : IDispatch {
    static constexpr IID Iid = MakeGuid("{C49AD5DD-5F74-11D3-A079-002018546DBD}");
    using Base = IDispatch;
    virtual HRESULT Reserved1(LONG unused) = 0;
    virtual HRESULT Reserved2(LONG unused) = 0;
    virtual HRESULT get_SessionFile(BSTR* file) = 0;
    virtual HRESULT put_SessionFile(BSTR file) = 0;
    virtual HRESULT put_Password(BSTR password) = 0;
    virtual HRESULT get_Lines(SHORT* lines) = 0;
    virtual HRESULT get_Columns(SHORT* columns) = 0;
    virtual HRESULT get_Connected(BOOL* connected) = 0;
    virtual HRESULT Reserved3(LONG unused) = 0;
    virtual HRESULT Reserved4(LONG unused) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT SendKeys(BSTR keys) = 0;
    virtual HRESULT SendUnicode(BSTR text) = 0;
    virtual HRESULT SendData(VARIANT data) = 0;
    virtual HRESULT get_UserName(BSTR* name) = 0;
    virtual HRESULT put_UserName(BSTR name) = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT get_HostName(BSTR* host) = 0;
    virtual HRESULT put_HostName(BSTR host) = 0;
    virtual HRESULT get_Visible(BOOL* visible) = 0;
    virtual HRESULT put_Visible(BOOL visible) = 0;

protected:
    ~IZNLSession() = default;
};

// Events of the session object, to its first advised sink. Results are ignored.
struct IZNLEmulatorNotifications : IUnknown {
    static constexpr IID Iid = MakeGuid("{D8BFCE40-6044-11D3-A079-002018546DBD}");
    using Base = IUnknown;
    // Cells left .. right of rows top .. bottom; the attributes a VT_ARRAY | VT_I2 variant.
    virtual HRESULT ScreenUpdate(SHORT top, SHORT left, SHORT bottom, SHORT right, BSTR text,
                                 VARIANT attributes) = 0;
    virtual HRESULT Scrolled(SHORT top, SHORT bottom) = 0;
    virtual HRESULT LinesChanged(SHORT lines) = 0;
    virtual HRESULT ColumnsChanged(SHORT columns) = 0;
    virtual HRESULT Connected() = 0;
    virtual HRESULT Disconnected() = 0;

protected:
    ~IZNLEmulatorNotifications() = default;
};

// The organiser program's object as the session calls it; only these call sites are fixed, the
// organiser implements the rest of its interface as it likes.
struct IOrganiser : IUnknown {
    static constexpr IID Iid = MakeGuid("{6C0A3E51-2B7D-4F0E-9A43-5E1B7C2D9F10}");
    using Base = IUnknown;
    // A connection of an embedded session was made: the organiser's session name, "", the URL, 0.
    virtual HRESULT SessionConnected(LPCSTR name, LPCSTR reserved, LPCSTR url, LONG flags) = 0;
    virtual HRESULT AddToHotlist(LPCSTR first, LPCSTR second) = 0;
    virtual HRESULT AddToBriefcase(LPCSTR first, LPCSTR second) = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT OpenURL(LPCSTR url) = 0;

protected:
    ~IOrganiser() = default;
};

// The session document's control interface for an organiser.
struct IControl : IUnknown {
    static constexpr IID Iid = MakeGuid("{C2368AA0-6DBB-11CF-A977-00608C80A871}");
    using Base = IUnknown;
    virtual HRESULT SetOrganiser(IOrganiser* organiser) = 0;
    virtual HRESULT OpenHost(LPCSTR name, LPCSTR host) = 0;
    virtual HRESULT Reserved1(LONG, LONG, LONG, LONG) = 0;
    virtual HRESULT Reserved2(LONG) = 0;
    virtual HRESULT Reserved3(LONG, LONG) = 0;
    virtual HRESULT Reserved4(LONG) = 0;

protected:
    ~IControl() = default;
};
