// Automation values: BSTR strings and the VARIANT that carries one argument or result of a dispatch
// call, with the VARIANT types the suite's interfaces use (integers of every width, BOOL, BSTR,
// interface pointers, errors for missing arguments, safe arrays, and references to any of these).
//
// BSTR is UTF-16 with a 32-bit byte-length prefix, as the platform defines it: objects of the suite
// look at its UTF-16 units (a Unicode string is sent unit by unit, screen text goes out as UTF-16), and
// a BSTR may hold NUL units because its length is stored. A NULL BSTR is an empty string. The layer's
// text is UTF-8 (CString); AllocSysString and BstrToText convert between the two.
//
// Ownership: a VARIANT owns what it holds by value (the BSTR, one reference of an interface, the safe
// array) and VariantClear frees it; a VT_BYREF VARIANT points into someone else's storage and owns
// nothing. CComBSTR and CComVariant free on destruction.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/Com.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using CHAR = char;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct SAFEARRAY;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        CHAR cVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR* pcVal;
        BYTE* pbVal;
        SHORT* piVal;
        USHORT* puiVal;
        LONG* plVal;
        ULONG* pulVal;
        INT* pintVal;
        UINT* puintVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;

// ---- BSTR ----

// A copy of a NUL-terminated string; NULL for NULL.
BSTR SysAllocString(LPCOLESTR text);
// A string of length units, copied from text when it is not NULL (else left uninitialised), with a
// terminating NUL after it. NULL when memory runs out.
BSTR SysAllocStringLen(LPCOLESTR text, UINT length);
void SysFreeString(BSTR text);
// Length in UTF-16 units and in bytes (without the terminator); 0 for NULL.
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// A BSTR of UTF-8 text (invalid bytes become U+FFFD); the caller frees it.
BSTR AllocSysString(const CString& text);
// The UTF-8 text of a BSTR (unpaired surrogates become U+FFFD); "" for NULL.
CString BstrToText(BSTR text);
// The UTF-16 units of a BSTR, and conversions of text between UTF-8 and UTF-16.
std::u16string BstrToUtf16(BSTR text);
std::u16string Utf8ToUtf16(const CString& text);
CString Utf16ToUtf8(const std::u16string& text);
// Whether the bytes are UTF-8 text (overlong forms and surrogates are not).
bool IsUtf8(const CString& bytes);
// Text kept or passed as bytes (a setting, a script, a client's text): UTF-8, or, when the bytes are not
// UTF-8 (as older programs and files write them), Latin-1, a character a byte.
std::u16string Utf8OrLatin1ToUtf16(const CString& bytes);

// ---- VARIANT ----

void VariantInit(VARIANT* variant);
// Frees what the variant owns and leaves it VT_EMPTY; DISP_E_BADVARTYPE (variant unchanged) for a type
// outside the list above.
HRESULT VariantClear(VARIANT* variant);
// Clears dest, then copies src deeply (new BSTR, one more reference, copied array); a reference is
// copied as the same reference.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// As VariantCopy, but a reference is replaced by a copy of the value it points to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

enum : USHORT { VARIANT_NOVALUEPROP = 0x1 };
// Converts src (followed through a reference) to the type vt into dest; dest may be src. Conversions:
// among the integer types and VT_BOOL (nonzero is VARIANT_TRUE, VARIANT_TRUE is -1 or the largest
// value of an unsigned type), VT_EMPTY to 0, "" or false; integers and BOOL to decimal text and
// decimal text (surrounding spaces allowed; "True"/"False" for BOOL) to them; VT_UNKNOWN and
// VT_DISPATCH to each other by QueryInterface. A value out of the target's range is DISP_E_OVERFLOW;
// anything else DISP_E_TYPEMISMATCH (dest unchanged).
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// A BSTR that frees itself.
class CComBSTR {
public:
    CComBSTR() = default;
    explicit CComBSTR(const CString& text) : m_str(AllocSysString(text)) {}
    explicit CComBSTR(LPCSTR text) : m_str(text ? AllocSysString(text) : nullptr) {}
    explicit CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
    CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
    CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
    ~CComBSTR() { SysFreeString(m_str); }
    CComBSTR& operator=(CComBSTR other) noexcept {
        std::swap(m_str, other.m_str);
        return *this;
    }

    operator BSTR() const { return m_str; }
    // Frees what it held, so that a call can store a new string there.
    BSTR* operator&() {
        Empty();
        return &m_str;
    }
    UINT Length() const { return SysStringLen(m_str); }
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    void Attach(BSTR text) {
        SysFreeString(m_str);
        m_str = text;
    }
    BSTR Detach() { return std::exchange(m_str, nullptr); }
    void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }
    CString Text() const { return BstrToText(m_str); }

    BSTR m_str = nullptr;
};

// A VARIANT that clears itself; usable wherever a VARIANT* is expected.
class CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other) : CComVariant() { Copy(&other); }
    CComVariant(const CComVariant& other) : CComVariant() { Copy(&other); }
    CComVariant(CComVariant&& other) noexcept : VARIANT(other) { VariantInit(&other); }
    // A 32-bit value of type VT_I4, VT_UI4, VT_INT, VT_UINT or VT_ERROR (an SCODE).
    CComVariant(LONG value, VARTYPE type = VT_I4) : CComVariant() {
        vt = type;
        lVal = value;
    }
    CComVariant(SHORT value) : CComVariant() {
        vt = VT_I2;
        iVal = value;
    }
    CComVariant(BYTE value) : CComVariant() {
        vt = VT_UI1;
        bVal = value;
    }
    CComVariant(bool value) : CComVariant() {
        vt = VT_BOOL;
        boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(const CString& text) : CComVariant() {
        vt = VT_BSTR;
        bstrVal = AllocSysString(text);
    }
    CComVariant(LPCSTR text) : CComVariant(CString(text ? text : "")) {}
    CComVariant(LPCOLESTR text) : CComVariant() {
        vt = VT_BSTR;
        bstrVal = SysAllocString(text);
    }
    CComVariant(IDispatch* object);
    CComVariant(IUnknown* object) : CComVariant() {
        vt = VT_UNKNOWN;
        punkVal = object;
        if (object)
            object->AddRef();
    }
    ~CComVariant() { VariantClear(this); }
    CComVariant& operator=(const CComVariant& other) {
        Copy(&other);
        return *this;
    }
    CComVariant& operator=(CComVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = other;
            VariantInit(&other);
        }
        return *this;
    }

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    HRESULT ChangeType(VARTYPE type, const VARIANT* src = nullptr) {
        return VariantChangeType(this, src ? src : this, 0, type);
    }
    // Hands the value over to dest (cleared first) and leaves this empty.
    HRESULT Detach(VARIANT* dest);
};
