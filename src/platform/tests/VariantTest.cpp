#include "platform/Variant.h"
#include "platform/Dispatch.h"
#include "platform/SafeArray.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// An object that only counts its references.
class Counted final : public CComObjectImpl<Counted, CDispatchImpl<Counted>> {
public:
    static const CDispatchTable<Counted>& GetDispatchTable() {
        static const CDispatchTable<Counted> table{};
        return table;
    }
};

ULONG References(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

SAFEARRAY* BstrArray(std::initializer_list<const char*> texts) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 1, static_cast<ULONG>(texts.size()));
    LONG index = 1;
    for (const char* text : texts) {
        CComBSTR value(text);
        SafeArrayPutElement(array, &index, value.m_str);
        ++index;
    }
    return array;
}

CString BstrElement(SAFEARRAY* array, LONG index) {
    CComBSTR value;
    SafeArrayGetElement(array, &index, &value);
    return value.Text();
}

} // namespace

TEST(Bstr, LengthPrefixedUtf16) {
    const OLECHAR units[] = {u'a', 0, u'b'};
    BSTR text = SysAllocStringLen(units, 3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u) << "the stored length counts past an embedded NUL";
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(text[3], 0) << "terminated";
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    SysFreeString(text);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BstrToText(nullptr), "");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    CComBSTR copied(u"copy");
    EXPECT_EQ(copied.Length(), 4u);
    CComBSTR owner;
    owner.Attach(copied.Detach());
    EXPECT_EQ(copied.m_str, nullptr);
    EXPECT_EQ(owner.Text(), "copy");
}

TEST(Bstr, ConvertsBetweenUtf8AndUtf16) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
        const char* back; // the UTF-8 that comes back, when not the same
    } cases[] = {
        {"", u"", nullptr},
        {"plain ASCII", u"plain ASCII", nullptr},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC", nullptr},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", nullptr},            // outside the BMP: a surrogate pair
        {"a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},                 // not UTF-8
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // encoded surrogate
        {"end\xE2\x82", u"end\uFFFD\uFFFD", "end\xEF\xBF\xBD\xEF\xBF\xBD"},              // cut short
    };
    for (const Case& c : cases) {
        CComBSTR text(c.utf8);
        EXPECT_EQ(BstrToUtf16(text), c.utf16) << c.utf8;
        EXPECT_EQ(text.Text(), c.back ? c.back : c.utf8) << c.utf8;
        EXPECT_EQ(IsUtf8(c.utf8), c.back == nullptr) << c.utf8;
    }
    EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx") << "an unpaired surrogate";
    // Text that may come either way: UTF-8, or else Latin-1 throughout.
    EXPECT_EQ(Utf8OrLatin1ToUtf16("caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(Utf8OrLatin1ToUtf16("caf\xE9 \xC3\xA9"), u"caf\u00E9 \u00C3\u00A9");
}

TEST(Variant, ChangeTypeConvertsWhatCallersPass) {
    struct Case {
        CComVariant from;
        VARTYPE to;
        HRESULT expected;
        LONGLONG value; // the integer result, or for VT_BSTR ignored
        const char* text;
    } cases[] = {
        {CComVariant(SHORT(-7)), VT_I4, S_OK, -7, nullptr},
        {CComVariant(300), VT_UI1, DISP_E_OVERFLOW, 0, nullptr},
        {CComVariant(-1), VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {CComVariant(40000), VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {CComVariant(BYTE(200)), VT_I2, S_OK, 200, nullptr},
        {CComVariant(5), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {CComVariant(0), VT_BOOL, S_OK, VARIANT_FALSE, nullptr},
        {CComVariant(true), VT_I4, S_OK, -1, nullptr},
        {CComVariant(true), VT_UI1, S_OK, 255, nullptr},
        {CComVariant(" -12 "), VT_I4, S_OK, -12, nullptr},
        {CComVariant("+7"), VT_I2, S_OK, 7, nullptr},
        {CComVariant("true"), VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {CComVariant("1e3"), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {CComVariant(""), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {CComVariant("99999999999999999999999"), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
        {CComVariant(), VT_I4, S_OK, 0, nullptr},
        {CComVariant(-42), VT_BSTR, S_OK, 0, "-42"},
        {CComVariant(true), VT_BSTR, S_OK, 0, "-1"},
        {CComVariant(), VT_BSTR, S_OK, 0, ""},
        {CComVariant(DISP_E_PARAMNOTFOUND, VT_ERROR), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {CComVariant(3), VT_ERROR, DISP_E_TYPEMISMATCH, 0, nullptr},
        {CComVariant(3), VT_VARIANT, DISP_E_BADVARTYPE, 0, nullptr},
        {CComVariant(3), 0x7F, DISP_E_BADVARTYPE, 0, nullptr},
    };
    for (const Case& c : cases) {
        CComVariant to(999);
        HRESULT result = VariantChangeType(&to, &c.from, 0, c.to);
        EXPECT_EQ(result, c.expected) << "from " << c.from.vt << " to " << c.to << " #" << (&c - cases);
        if (FAILED(result)) {
            EXPECT_EQ(to.vt, VT_I4) << "unchanged on failure";
            continue;
        }
        ASSERT_EQ(to.vt, c.to);
        if (c.text) {
            EXPECT_EQ(BstrToText(to.bstrVal), c.text);
        } else {
            CComVariant wide;
            ASSERT_EQ(VariantChangeType(&wide, &to, 0, VT_I4), S_OK);
            EXPECT_EQ(wide.lVal, c.value) << "#" << (&c - cases);
        }
    }

    // In place, and through a reference.
    CComVariant value("12");
    EXPECT_EQ(value.ChangeType(VT_I2), S_OK);
    EXPECT_EQ(value.iVal, 12);
    LONG target = 77;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &target;
    CComVariant text;
    EXPECT_EQ(VariantChangeType(&text, &byRef, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrToText(text.bstrVal), "77");
}

TEST(Variant, InterfacesConvertByQueryAndKeepTheirCounts) {
    CComPtr<IDispatch> object;
    CreateComInstance<Counted>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));
    {
        CComVariant unknown(static_cast<IUnknown*>(object.p));
        EXPECT_EQ(References(object), 2u);
        CComVariant dispatch;
        ASSERT_EQ(VariantChangeType(&dispatch, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(dispatch.pdispVal, object.p);
        CComVariant copy(dispatch);
        EXPECT_EQ(References(object), 4u);
        EXPECT_EQ(VariantChangeType(&copy, &copy, 0, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(References(object), 4u);
    }
    EXPECT_EQ(References(object), 1u);
}

TEST(Variant, CopyAndClearOwnStringsArraysAndReferences) {
    CComPtr<IDispatch> object;
    CreateComInstance<Counted>(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object));

    // An array of VARIANTs that holds a string, an interface and an array of strings.
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    LONG index = 0;
    CComVariant text("first");
    SafeArrayPutElement(outer, &index, &text);
    index = 1;
    CComVariant held(object.p);
    SafeArrayPutElement(outer, &index, &held);
    index = 2;
    CComVariant inner;
    inner.vt = VT_ARRAY | VT_BSTR;
    inner.parray = BstrArray({"x", "y"});
    SafeArrayPutElement(outer, &index, &inner);
    EXPECT_EQ(References(object), 3u);

    CComVariant original;
    original.vt = VT_ARRAY | VT_VARIANT;
    original.parray = outer;
    {
        CComVariant copy(original);
        EXPECT_NE(copy.parray, original.parray);
        EXPECT_EQ(References(object), 4u);
        // The copy is deep: replacing in one leaves the other alone.
        index = 0;
        CComVariant changed("changed");
        SafeArrayPutElement(copy.parray, &index, &changed);
        CComVariant element;
        SafeArrayGetElement(original.parray, &index, &element);
        EXPECT_EQ(BstrToText(element.bstrVal), "first");
        index = 2;
        CComVariant copiedInner;
        SafeArrayGetElement(copy.parray, &index, &copiedInner);
        EXPECT_EQ(BstrElement(copiedInner.parray, 2), "y");
    }
    EXPECT_EQ(References(object), 3u);

    // A locked array is not freed under its user.
    SafeArrayLock(outer);
    EXPECT_EQ(VariantClear(&original), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(original.vt, VT_ARRAY | VT_VARIANT);
    SafeArrayUnlock(outer);
    EXPECT_EQ(VariantClear(&original), S_OK);
    EXPECT_EQ(original.vt, VT_EMPTY);
    held.Clear();
    EXPECT_EQ(References(object), 1u);

    // A reference owns nothing; VariantCopyInd copies what it points to.
    BSTR shared = AllocSysString("shared");
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_BSTR | VT_BYREF;
    reference.pbstrVal = &shared;
    CComVariant same;
    EXPECT_EQ(VariantCopy(&same, &reference), S_OK);
    EXPECT_EQ(same.pbstrVal, &shared);
    CComVariant value;
    EXPECT_EQ(VariantCopyInd(&value, &reference), S_OK);
    EXPECT_EQ(value.vt, VT_BSTR);
    EXPECT_NE(value.bstrVal, shared);
    EXPECT_EQ(BstrToText(value.bstrVal), "shared");
    EXPECT_EQ(VariantClear(&reference), S_OK);
    SysFreeString(shared);

    VARIANT bad;
    VariantInit(&bad);
    bad.vt = VT_VARIANT;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantCopy(&value, &bad), DISP_E_BADVARTYPE);
}

TEST(SafeArray, BoundsLayoutAndElements) {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 5, 4);
    ASSERT_NE(bytes, nullptr);
    LONG low = 0;
    LONG high = 0;
    EXPECT_EQ(SafeArrayGetDim(bytes), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(bytes), 1u);
    EXPECT_EQ(SafeArrayGetLBound(bytes, 1, &low), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(bytes, 1, &high), S_OK);
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 8);
    EXPECT_EQ(SafeArrayGetLBound(bytes, 2, &low), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(bytes, 0, &low), DISP_E_BADINDEX);
    BYTE value = 0xAB;
    for (LONG index : {4, 9})
        EXPECT_EQ(SafeArrayPutElement(bytes, &index, &value), DISP_E_BADINDEX) << index;
    LONG last = 8;
    EXPECT_EQ(SafeArrayPutElement(bytes, &last, &value), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(bytes, reinterpret_cast<void**>(&data)), S_OK);
    EXPECT_EQ(std::vector<BYTE>(data, data + 4), (std::vector<BYTE>{0, 0, 0, 0xAB})) << "zeroed, then set";
    EXPECT_EQ(SafeArrayDestroy(bytes), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(bytes), S_OK);
    EXPECT_EQ(SafeArrayUnaccessData(bytes), E_UNEXPECTED);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(bytes, &vt), S_OK);
    EXPECT_EQ(vt, VT_UI1);
    EXPECT_EQ(SafeArrayDestroy(bytes), S_OK);

    // Two dimensions, given left to right: the first index varies fastest.
    SAFEARRAYBOUND bounds[] = {{3, 0}, {2, 10}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I2, 2, bounds);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(grid, 1, &high), S_OK);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(SafeArrayGetUBound(grid, 2, &high), S_OK);
    EXPECT_EQ(high, 11);
    EXPECT_EQ(grid->rgsabound[0].cElements, 2u) << "kept last dimension first";
    LONG at[] = {1, 11};
    SHORT element = -5;
    EXPECT_EQ(SafeArrayPutElement(grid, at, &element), S_OK);
    EXPECT_EQ(static_cast<SHORT*>(grid->pvData)[1 + 3 * 1], -5);
    SHORT read = 0;
    EXPECT_EQ(SafeArrayGetElement(grid, at, &read), S_OK);
    EXPECT_EQ(read, -5);
    SafeArrayDestroy(grid);

    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 0x40000000), nullptr) << "4 GiB of elements";
    SAFEARRAY* empty = SafeArrayCreateVector(VT_BSTR, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &high), S_OK);
    EXPECT_EQ(high, -1);
    SafeArrayDestroy(empty);

    SAFEARRAY* texts = BstrArray({"one", "two"});
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &copy), S_OK);
    SafeArrayDestroy(texts);
    EXPECT_EQ(BstrElement(copy, 1), "one");
    EXPECT_EQ(BstrElement(copy, 2), "two");
    SafeArrayDestroy(copy);
}
