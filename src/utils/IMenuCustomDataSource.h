// The interface through which the terminal hands a popup menu or toolbar record to the thin-client
// session object (SendPopup, SendToolbar): an object answering it keeps the record alive for as long as
// the session holds the object.
#pragma once

#include "platform/Com.h"

class CMenuCustomData;

struct IMenuCustomDataSource : IUnknown {
    static constexpr IID Iid = MakeGuid("{6E0B7C52-9A4D-4F3B-8C21-5D7A0E9B3F14}");
    using Base = IUnknown;
    // The record, owned by the object and alive as long as it is.
    virtual CMenuCustomData* GetMenuCustomData() = 0;

protected:
    ~IMenuCustomDataSource() = default;
};
