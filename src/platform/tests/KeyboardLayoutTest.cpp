// The keyboard layout follows the desktop: the override, the session's XKB layout, the X server's, the
// locale, in that order.
#include <gtest/gtest.h>

#include "EnvironmentTestSupport.h"
#include "platform/KeyboardLayout.h"

namespace {

class KeyboardLayout : public qrt::test::EnvironmentTest {
protected:
    // A desktop that says nothing: no override, no XKB names, no X server, the C locale.
    void Neutral() {
        for (const char* name : {"QRT_KEYBOARD_LAYOUT", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
                                 "DISPLAY", "LC_ALL", "LC_CTYPE", "LANG"})
            Set(name, nullptr);
    }
};

} // namespace

TEST(KeyboardLayoutNames, XkbLayoutsAndLocalesMapToLayoutNames) {
    struct Case {
        const char* layouts;
        const char* variants;
        const char* name;
    } xkb[] = {
        {"us", "", "00000409"},
        {"de", "nodeadkeys", "00000407"},
        {"ch", "fr", "0000100C"},
        {"ch", "", "00000807"},
        {"gb,us", "", "00000809"},
        {"ru,us", ",", "00000419"},
        {"ca", "", "00000C0C"},
        {"us", "intl", "00020409"},
        {" pl ", "", "00000415"},
        {"xx", "", ""},
        {"", "", ""},
    };
    for (const Case& c : xkb)
        EXPECT_EQ(qrt::KeyboardLayoutFromXkb(c.layouts, c.variants), c.name)
            << c.layouts << "/" << c.variants;

    const std::pair<const char*, const char*> locales[] = {
        {"de_CH.UTF-8", "00000807"},
        {"de_DE.UTF-8@euro", "00000407"},
        {"pt_BR", "00000416"},
        {"pt_PT.UTF-8", "00000816"},
        {"fr_CA", "00000C0C"},
        {"en_GB.ISO-8859-1", "00000809"},
        {"ca_ES.UTF-8", "00000403"},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"tlh_XX", ""},
    };
    for (const auto& [locale, name] : locales)
        EXPECT_EQ(qrt::KeyboardLayoutFromLocale(locale), name) << locale;
}

TEST_F(KeyboardLayout, SourcesAreConsultedInOrder) {
    Neutral();
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000409");

    Set("LANG", "fr_BE.UTF-8");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");
    // The first locale variable set decides, even when it names no layout.
    Set("LC_ALL", "C");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000409");
    Set("LC_ALL", nullptr);

    Set("XKB_DEFAULT_LAYOUT", "de");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00000407");
    Set("XKB_DEFAULT_VARIANT", "fr");
    Set("XKB_DEFAULT_LAYOUT", "ch");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000100C");
    // An XKB layout without a counterpart leaves the decision to the locale.
    Set("XKB_DEFAULT_LAYOUT", "xx");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");

    Set("QRT_KEYBOARD_LAYOUT", "00010415");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "00010415");
    Set("QRT_KEYBOARD_LAYOUT", "German");
    EXPECT_EQ(GetKeyboardLayoutNameString(), "0000080C");

    char buffer[KL_NAMELENGTH];
    ASSERT_TRUE(GetKeyboardLayoutName(buffer));
    EXPECT_STREQ(buffer, "0000080C");
    EXPECT_FALSE(GetKeyboardLayoutName(nullptr));
}
