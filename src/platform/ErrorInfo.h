// Rich error information of automation objects: an object answers ISupportErrorInfo to tell its callers
// which of its interfaces report their failures in detail (the EXCEPINFO of a failing Invoke).
#pragma once

#include "platform/Com.h"

struct ISupportErrorInfo : IUnknown {
    static constexpr IID Iid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    using Base = IUnknown;
    // S_OK when failures of the interface riid come with error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::Iid;
