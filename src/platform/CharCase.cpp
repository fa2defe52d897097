// Letter case of text (CharCase.h), from the C library's Unicode tables of the built-in C.UTF-8 locale:
// the user's own locale (often plain "C", which knows only ASCII letters) has no say.
#include "platform/CharCase.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

#include "platform/Variant.h"

namespace {

locale_t UnicodeCase() {
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char32_t Upper(char32_t c) {
    if (c < 0x80)
        return static_cast<char32_t>(AsciiUpper(static_cast<char>(c)));
    const locale_t locale = UnicodeCase();
    return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), locale)) : c;
}

} // namespace

DWORD CharUpperBuffW(WCHAR* text, DWORD length) {
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                               (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            const char32_t upper = Upper(c);
            if (upper >= 0x10000 && upper <= 0x10FFFF) {
                text[i] = static_cast<WCHAR>(0xD800 + ((upper - 0x10000) >> 10));
                text[i + 1] = static_cast<WCHAR>(0xDC00 + ((upper - 0x10000) & 0x3FF));
            }
            ++i;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            continue; // an unpaired half is no letter
        const char32_t upper = Upper(unit);
        if (upper < 0x10000 && (upper < 0xD800 || upper > 0xDFFF))
            text[i] = static_cast<WCHAR>(upper);
    }
    return length;
}

CString Utf8ToUpper(const CString& text) {
    if (!IsUtf8(text)) {
        CString upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(), AsciiUpper);
        return upper;
    }
    std::u16string units = Utf8ToUtf16(text);
    CharUpperBuffW(units.data(), static_cast<DWORD>(units.size()));
    return Utf16ToUtf8(units);
}
