// BSTR allocation and UTF-8/UTF-16 conversion, and VARIANT clearing, copying and type conversion.
#include "platform/Variant.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Dispatch.h"
#include "platform/SafeArray.h"

namespace {

// Allocation block of a BSTR: the byte length, the units, a NUL unit.
constexpr size_t kPrefix = sizeof(std::uint32_t);
constexpr UINT kMaxBstrUnits = (0x7FFFFFFFu - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR);

char* BlockOf(BSTR text) {
    return reinterpret_cast<char*>(text) - kPrefix;
}

void AppendUtf8(CString& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsIntegerType(VARTYPE vt) {
    switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

bool IsKnownBase(VARTYPE base) {
    return IsIntegerType(base) || base == VT_EMPTY || base == VT_NULL || base == VT_BSTR ||
           base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_ERROR || base == VT_VARIANT;
}

bool IsValidType(VARTYPE vt) {
    VARTYPE base = vt & VT_TYPEMASK;
    if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) != 0 || !IsKnownBase(base))
        return false;
    if ((base == VT_EMPTY || base == VT_NULL) && vt != base)
        return false;
    // A VARIANT inside a VARIANT is only reached through a reference or an array.
    return base != VT_VARIANT || (vt & (VT_ARRAY | VT_BYREF)) != 0;
}

bool Unsigned(VARTYPE vt) {
    return vt == VT_UI1 || vt == VT_UI2 || vt == VT_UI4 || vt == VT_UINT;
}

void Range(VARTYPE vt, LONGLONG& low, LONGLONG& high) {
    switch (vt) {
    case VT_I1:
        low = -128, high = 127;
        break;
    case VT_I2:
        low = -32768, high = 32767;
        break;
    case VT_UI1:
        low = 0, high = 0xFF;
        break;
    case VT_UI2:
        low = 0, high = 0xFFFF;
        break;
    case VT_UI4:
    case VT_UINT:
        low = 0, high = 0xFFFFFFFFll;
        break;
    default:
        low = std::numeric_limits<LONG>::min(), high = std::numeric_limits<LONG>::max();
        break;
    }
}

LONGLONG IntegerOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I1:
        return v.cVal;
    case VT_I2:
        return v.iVal;
    case VT_UI1:
        return v.bVal;
    case VT_UI2:
        return v.uiVal;
    case VT_UI4:
        return v.ulVal;
    case VT_UINT:
        return v.uintVal;
    case VT_BOOL:
        return v.boolVal ? -1 : 0;
    default:
        return v.lVal;
    }
}

void StoreInteger(VARIANT& v, VARTYPE vt, LONGLONG value) {
    v.vt = vt;
    switch (vt) {
    case VT_I1:
        v.cVal = static_cast<CHAR>(value);
        break;
    case VT_I2:
        v.iVal = static_cast<SHORT>(value);
        break;
    case VT_UI1:
        v.bVal = static_cast<BYTE>(value);
        break;
    case VT_UI2:
        v.uiVal = static_cast<USHORT>(value);
        break;
    case VT_UI4:
        v.ulVal = static_cast<ULONG>(value);
        break;
    case VT_UINT:
        v.uintVal = static_cast<UINT>(value);
        break;
    case VT_BOOL:
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        v.lVal = static_cast<LONG>(value);
        break;
    }
}

bool SameTextIgnoringCase(const CString& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Decimal text with optional sign and surrounding blanks; for BOOL also "True" and "False".
HRESULT ParseInteger(BSTR text, VARTYPE vt, LONGLONG& value) {
    CString s = BstrToText(text);
    size_t begin = s.find_first_not_of(" \t");
    size_t end = s.find_last_not_of(" \t");
    s = begin == CString::npos ? CString() : s.substr(begin, end - begin + 1);
    if (vt == VT_BOOL && (SameTextIgnoringCase(s, "true") || SameTextIgnoringCase(s, "false"))) {
        value = SameTextIgnoringCase(s, "true") ? -1 : 0;
        return S_OK;
    }
    size_t at = 0;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-'))
        negative = s[at++] == '-';
    if (at == s.size())
        return DISP_E_TYPEMISMATCH;
    ULONGLONG magnitude = 0;
    bool overflow = false;
    for (; at < s.size(); ++at) {
        if (s[at] < '0' || s[at] > '9')
            return DISP_E_TYPEMISMATCH;
        magnitude = magnitude * 10 + static_cast<ULONGLONG>(s[at] - '0');
        overflow = overflow || magnitude > (1ull << 40);
    }
    if (overflow)
        return DISP_E_OVERFLOW;
    value = negative ? -static_cast<LONGLONG>(magnitude) : static_cast<LONGLONG>(magnitude);
    return S_OK;
}

// A by-value view of what src holds or refers to; it owns nothing.
HRESULT Dereference(const VARIANT* src, VARIANT& view) {
    if (!(src->vt & VT_BYREF)) {
        view = *src;
        return S_OK;
    }
    if (!src->byref)
        return E_INVALIDARG;
    VARTYPE vt = src->vt & ~VT_BYREF;
    if (vt == VT_VARIANT) {
        if (src->pvarVal->vt & VT_BYREF)
            return Dereference(src->pvarVal, view);
        view = *src->pvarVal;
        return S_OK;
    }
    VariantInit(&view);
    view.vt = vt;
    if (vt & VT_ARRAY) {
        view.parray = *src->pparray;
        return S_OK;
    }
    switch (vt) {
    case VT_I1:
    case VT_UI1:
        view.bVal = *src->pbVal;
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        view.iVal = *src->piVal;
        break;
    case VT_BSTR:
        view.bstrVal = *src->pbstrVal;
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        view.punkVal = *src->ppunkVal;
        break;
    default:
        view.lVal = *src->plVal;
        break;
    }
    return S_OK;
}

// Dereference of a VARIANT a caller passed in: its type is checked first.
HRESULT ViewOf(const VARIANT* src, VARIANT& view) {
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    return Dereference(src, view);
}

// Puts value, which the caller made and owns, in place of what dest holds; when dest cannot be cleared,
// value is released and dest is left alone.
HRESULT Replace(VARIANT* dest, VARIANT& value) {
    HRESULT status = VariantClear(dest);
    if (FAILED(status)) {
        VariantClear(&value);
        return status;
    }
    *dest = value;
    return S_OK;
}

// Converts the by-value src into a new value of type vt in result (initialised and empty).
HRESULT Convert(const VARIANT& src, VARTYPE vt, VARIANT& result) {
    if (!IsValidType(vt) || (vt & VT_BYREF))
        return DISP_E_BADVARTYPE;
    if (!IsValidType(src.vt))
        return DISP_E_BADVARTYPE;
    if (src.vt == vt)
        return VariantCopy(&result, &src);
    if (vt == VT_EMPTY || vt == VT_NULL) {
        result.vt = vt;
        return S_OK;
    }
    if ((vt & VT_ARRAY) || (src.vt & VT_ARRAY) || src.vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR)
        return DISP_E_TYPEMISMATCH;

    if (IsIntegerType(vt)) {
        LONGLONG value = 0;
        if (IsIntegerType(src.vt)) {
            value = IntegerOf(src);
            // VARIANT_TRUE read as unsigned is all bits set.
            if (src.vt == VT_BOOL && value == -1 && Unsigned(vt)) {
                LONGLONG low = 0;
                Range(vt, low, value);
            }
        } else if (src.vt == VT_BSTR) {
            HRESULT status = ParseInteger(src.bstrVal, vt, value);
            if (FAILED(status))
                return status;
        } else if (src.vt != VT_EMPTY) {
            return DISP_E_TYPEMISMATCH;
        }
        LONGLONG low = 0;
        LONGLONG high = 0;
        Range(vt, low, high);
        if (vt != VT_BOOL && (value < low || value > high))
            return DISP_E_OVERFLOW;
        StoreInteger(result, vt, value);
        return S_OK;
    }
    if (vt == VT_BSTR) {
        if (src.vt != VT_EMPTY && !IsIntegerType(src.vt))
            return DISP_E_TYPEMISMATCH;
        CString text = src.vt == VT_EMPTY ? CString() : std::to_string(IntegerOf(src));
        result.vt = VT_BSTR;
        result.bstrVal = AllocSysString(text);
        return result.bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH)
            return DISP_E_TYPEMISMATCH;
        result.vt = vt;
        result.punkVal = nullptr;
        if (!src.punkVal)
            return S_OK;
        if (vt == VT_UNKNOWN) {
            src.punkVal->AddRef();
            result.punkVal = src.punkVal;
            return S_OK;
        }
        HRESULT status =
            src.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&result.pdispVal));
        if (FAILED(status)) {
            VariantInit(&result);
            return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace

// ---- BSTR ----

BSTR SysAllocString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    UINT length = 0;
    while (text[length])
        ++length;
    return SysAllocStringLen(text, length);
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT length) {
    if (length > kMaxBstrUnits)
        return nullptr;
    auto bytes = static_cast<std::uint32_t>(length * sizeof(OLECHAR));
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, kPrefix);
    auto* units = reinterpret_cast<BSTR>(block + kPrefix);
    if (text)
        std::memcpy(units, text, bytes);
    units[length] = 0;
    return units;
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(BlockOf(text));
}

UINT SysStringByteLen(BSTR text) {
    if (!text)
        return 0;
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, BlockOf(text), kPrefix);
    return bytes;
}

UINT SysStringLen(BSTR text) {
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

std::u16string Utf8ToUtf16(const CString& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = -1;
        char32_t c = 0;
        if (byte < 0x80)
            extra = 0, c = byte;
        else if ((byte & 0xE0) == 0xC0)
            extra = 1, c = byte & 0x1F;
        else if ((byte & 0xF0) == 0xE0)
            extra = 2, c = byte & 0x0F;
        else if ((byte & 0xF8) == 0xF0)
            extra = 3, c = byte & 0x07;
        bool valid = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        valid = valid && c >= kMinimum[extra] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

CString Utf16ToUtf8(const std::u16string& text) {
    CString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

bool IsUtf8(const CString& bytes) {
    return Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes;
}

std::u16string Utf8OrLatin1ToUtf16(const CString& bytes) {
    if (IsUtf8(bytes))
        return Utf8ToUtf16(bytes);
    std::u16string text;
    for (const char byte : bytes)
        text.push_back(static_cast<unsigned char>(byte));
    return text;
}

BSTR AllocSysString(const CString& text) {
    std::u16string units = Utf8ToUtf16(text);
    return SysAllocStringLen(units.data(), static_cast<UINT>(units.size()));
}

std::u16string BstrToUtf16(BSTR text) {
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

CString BstrToText(BSTR text) {
    return Utf16ToUtf8(BstrToUtf16(text));
}

// ---- VARIANT ----

void VariantInit(VARIANT* variant) {
    if (!variant)
        return;
    std::memset(variant, 0, sizeof *variant);
    variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* variant) {
    if (!variant)
        return E_INVALIDARG;
    if (!IsValidType(variant->vt))
        return DISP_E_BADVARTYPE;
    if (!(variant->vt & VT_BYREF)) {
        if (variant->vt & VT_ARRAY) {
            HRESULT status = SafeArrayDestroy(variant->parray);
            if (FAILED(status))
                return status;
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if ((variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) && variant->punkVal) {
            variant->punkVal->Release();
        }
    }
    VariantInit(variant);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    if (dest == src)
        return S_OK;
    if (!IsValidType(src->vt))
        return DISP_E_BADVARTYPE;
    // Copy first: dest may hold the very string or array that src shares.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            HRESULT status = SafeArrayCopy(src->parray, &copy.parray);
            if (FAILED(status))
                return status;
        } else if (src->vt == VT_BSTR && src->bstrVal) {
            copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
            src->punkVal->AddRef();
        }
    }
    return Replace(dest, copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src)
        return E_INVALIDARG;
    VARIANT view;
    HRESULT status = ViewOf(src, view);
    if (FAILED(status))
        return status;
    if (dest == src) {
        VARIANT copy;
        VariantInit(&copy);
        status = VariantCopy(&copy, &view);
        if (SUCCEEDED(status))
            *dest = copy; // a reference owned nothing, so nothing is lost
        return status;
    }
    return VariantCopy(dest, &view);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT, VARTYPE vt) {
    if (!dest || !src)
        return E_INVALIDARG;
    VARIANT view;
    HRESULT status = ViewOf(src, view);
    if (FAILED(status))
        return status;
    VARIANT result;
    VariantInit(&result);
    status = Convert(view, vt, result);
    if (FAILED(status))
        return status;
    return Replace(dest, result);
}

CComVariant::CComVariant(IDispatch* object) : CComVariant() {
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object)
        object->AddRef();
}

HRESULT CComVariant::Detach(VARIANT* dest) {
    if (!dest)
        return E_POINTER;
    HRESULT status = VariantClear(dest);
    if (FAILED(status))
        return status;
    *dest = *this;
    VariantInit(this);
    return S_OK;
}
