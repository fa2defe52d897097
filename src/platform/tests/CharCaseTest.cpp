// Upper case of text for names compared without regard to case: every script's letters, whatever the
// program's locale.
#include <gtest/gtest.h>

#include <clocale>

#include "platform/CharCase.h"

TEST(CharCase, LettersOfEveryScriptWhateverTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string kept = previous ? previous : "C";
    std::setlocale(LC_ALL, "C");
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"/home/me/host.zzt", "/HOME/ME/HOST.ZZT"},
        {"/tmp/\xC3\xBC\xC3\x9F.zzt", "/TMP/\xC3\x9C\xC3\x9F.ZZT"}, // u-umlaut; sharp s has no one capital
        {"\xCE\xB1\xD0\xB0\xE4\xB8\xAD",
         "\xCE\x91\xD0\x90\xE4\xB8\xAD"},           // alpha, Cyrillic a, a CJK ideograph
        {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80X"}, // Deseret: two UTF-16 units
        {"a\xFC"
         "b",
         "A\xFC"
         "B"}, // not UTF-8: its bytes kept
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToUpper(c.text), c.upper) << c.text;
    WCHAR lone[] = {u'a', 0xD801, u'b'};
    EXPECT_EQ(CharUpperBuffW(lone, 3), 3u);
    EXPECT_EQ(std::u16string(lone, 3), (std::u16string{u'A', 0xD801, u'B'}));
    std::setlocale(LC_ALL, kept.c_str());
}
