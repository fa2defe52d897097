// The archive forms of rules, pages, appearances, tokens, actions and whole rules documents: every
// version read from hand-built bytes, and the current version stored byte for byte.
#include <gtest/gtest.h>

#include "platform/CException.h"
#include "rules/CParseDetails.h"
#include "rules/tests/RuleTestSupport.h"
#include "support/TestSupport.h"

using namespace qrt::rules::test;

namespace {

// An appearance record of version 6 from its values in stored order.
struct MapValues {
    // The defaults match what a newly built appearance stores: the full-appearance check stores a
    // CAttributeMap with only image, substitution and alignment changed and compares it with Map6
    // of these values, so a default changed here must match the class.
    int key = -1;
    int effects[6] = {0, 0, 0, 0, 0, 0};
    int textStyle = 0;
    int foregroundStyle = 0;
    int foreground = 0xC0C0C0;
    int backgroundStyle = 0;
    int background = 0;
    int border = 0;
    // Four merge switches. DefaultMap clears the last one for kinds 0, 1 and 3.
    int merges[4] = {0, 1, 0, 1};
    int permanent[2] = {1, 1};
    int baseChangesOn = 0;
    int borderBehindText = 1;
    // Three image values written before the image file name; the full-appearance check sets
    // image[0] to 1 for ImageMode 1.
    int image[3] = {0, 0, 1};
    std::string imageFile;
    int substitute = 0;
    std::string substitution;
    int alignment = 0;
};

// Writes the marker -999 and version 6, then every field in the struct's order, with the two names
// as strings. The version-3 record read later starts with the same marker, so the marker and
// version lead every appearance of this form. Returns out so that callers can chain more values.
Bytes& Map6(Bytes& out, const MapValues& v) {
    out.I32(-999).I32(6).I32(v.key);
    for (int effect : v.effects)
        out.I32(effect);
    out.I32(v.textStyle)
        .I32(v.foregroundStyle)
        .I32(v.foreground)
        .I32(v.backgroundStyle)
        .I32(v.background)
        .I32(v.border);
    for (int merge : v.merges)
        out.I32(merge);
    out.I32(v.permanent[0]).I32(v.permanent[1]).I32(v.baseChangesOn).I32(v.borderBehindText);
    out.I32(v.image[0]).I32(v.image[1]).I32(v.image[2]).Str(v.imageFile);
    return out.I32(v.substitute).Str(v.substitution).I32(v.alignment);
}

// Builds the four appearances that DefaultMaps writes after its override switch, as kinds 0 to 3;
// any other kind gives the plain defaults. For example, kind 1 sets all six effects to 2, both
// styles to 3, the border to 4 and merges[3] to 0.
MapValues DefaultMap(int kind) {
    MapValues v;
    switch (kind) {
    case 0:
    case 1:
        for (int& effect : v.effects)
            effect = 2;
        // Kinds 0 and 1 share one branch and differ only here: kind 0 gives style 1 and border 3,
        // kind 1 gives style 3 and border 4.
        v.foregroundStyle = v.backgroundStyle = kind == 0 ? 1 : 3;
        v.border = kind == 0 ? 3 : 4;
        v.merges[3] = 0;
        break;
    case 2:
        v.effects[0] = 1;
        v.foregroundStyle = v.backgroundStyle = 2;
        v.foreground = 0x00FF00;
        v.background = 0;
        break;
    case 3:
        v.textStyle = 1;
        v.foregroundStyle = v.backgroundStyle = 2;
        v.foreground = 0xFFFFFF;
        v.background = 0x808000;
        v.border = 7;
        v.merges[0] = 1;
        v.merges[3] = 0;
        break;
    }
    return v;
}

// The appearance every rule built here carries, in Rule10 and in the version-3 and version-8
// cases: kind 2's defaults with key 2048.
MapValues RuleMap() {
    MapValues v = DefaultMap(2);
    v.key = 2048;
    return v;
}

// The record opens with 1, the form that holds a speech string. A record opening with 0, read in
// the page test, holds only the kind and a wave file, and it leaves text-to-speech empty.
Bytes& Sound(Bytes& out, int kind = 0, const std::string& wave = "", const std::string& speech = "") {
    return out.I32(1).I32(kind).Str(wave).Str(speech);
}
// Opens with 0, then title, message, icon and one more switch. The stored "Orders" page gives
// Box(…, "Orders", "", 0x40) from SetTitle and SetIconID.
Bytes& Box(Bytes& out, const std::string& title = "", const std::string& message = "", int icon = 0,
           int restore = 0) {
    return out.I32(0).Str(title).Str(message).I32(icon).I32(restore);
}
// The default cursor as the current version 60100 stores it. The final string is the first-field
// sequence, as the stored cursor with "\\E[H" shows.
Bytes& Cursor(Bytes& out) {
    return out.I32(60100).I32(1).Str("\\t").Str("").I32(1).Str("");
}

// A rule of version 10 with default content besides what is given.
Bytes& Rule10(Bytes& out, int id, const std::string& find, int actionType = 0, const std::string& action = "",
              int ruleType = 0, const std::string& page = "", int subType = 0) {
    // Id, then -1, then version 10, then active state 1. A system-wide rule stops after these four
    // values. The version-8 case reads the slots after the 0 as FirstLine, LastLine and
    // FirstColumn (4, 6, -1), so four -1 values leave the range open.
    out.I32(id)
        .I32(-1)
        .I32(10)
        .I32(1)
        .I32(0)
        .I32(-1)
        .I32(-1)
        .I32(-1)
        .I32(-1)
        .Str(find)
        .I32(actionType)
        .Str(action);
    // After the action come the appearance, the comment (empty here), the rule type and the page
    // name, in the same places the version-3 and version-8 cases use.
    Map6(out, RuleMap()).Str("").I32(ruleType).Str(page);
    Sound(out);
    Box(out);
    // The sub type follows the message box. Version 8 stops after this value, with no cursor
    // record and no final -1.
    out.I32(subType);
    return Cursor(out).I32(-1);
}

// The untitled page that ClearRules makes. The "Orders" page below uses the same layout: 4, title,
// then 2, "", 2, "", 0, a sound, a message-box switch (0 here), a box and a final -1.
Bytes& MainPage(Bytes& out) {
    out.I32(4).Str("").I32(2).Str("").I32(2).Str("").I32(0);
    Sound(out);
    out.I32(0);
    return Box(out).I32(-1);
}

// The document header of version 60100 up to the detail part.
Bytes& Header(Bytes& out, int version, int nextRuleId, int systemWide = 1) {
    // Version, system-wide switch and next rule id, then 1 and the count of tooltip sources.
    // Eleven sources follow. The hostile-file test puts 0x40000000 in the count slot and expects
    // an archive error.
    out.I32(version).I32(systemWide).I32(nextRuleId).I32(1).I32(11);
    for (int source : {0, 1, 2, 0, 0, 0, 0, 1, 2, 2, 2})
        out.I32(source);
    // Eight switches end the header. The rule count is written next by each caller.
    return out.I32(1).I32(1).I32(0).I32(1).I32(1).I32(0).I32(0).I32(0);
}

// One zero for each of the 40 definable-token slots, meaning the slot is empty. A filled slot
// instead starts with 1, as slot 2 does in the round-trip test.
Bytes& NoTokens(Bytes& out) {
    for (int i = 0; i < 40; ++i)
        out.I32(0);
    return out;
}

// The override switch comes first. The version-41110 case writes 1 here and reads back
// OverrideDefaultAppearance 1.
Bytes& DefaultMaps(Bytes& out, int override = 0) {
    out.I32(override);
    for (int kind = 0; kind < 4; ++kind)
        Map6(out, DefaultMap(kind));
    return out;
}

} // namespace

TEST(RulesFile, FreshDocumentStoresTheCurrentVersion) {
    CParseDetails document;
    Bytes expected;
    // Rule count 0. A fresh document has no rules.
    Header(expected, 60100, document.NextRuleID).I32(0);
    // Page count 0 after the token slots: before ClearRules the document holds no pages at all.
    NoTokens(expected).I32(0);
    DefaultMaps(expected);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { document.Serialize(ar); }), expected.str());

    // ClearRules adds the untitled main page, so the stored form gains one CActiveRulePage record.
    document.ClearRules();
    Bytes cleared;
    Header(cleared, 60100, document.NextRuleID).I32(0);
    NoTokens(cleared).I32(1).NewClass("CActiveRulePage");
    MainPage(cleared);
    DefaultMaps(cleared);
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { document.Serialize(ar); }), cleared.str());
}

TEST(RulesFile, RulesPagesAndTokensStoreByteForByteAndReadBack) {
    CParseDetails document;
    document.ClearRules();
    document.NextRuleID = 70000;
    // emplace_back returns a reference to the new unique_ptr; dereferencing it gives the rule to
    // fill in.
    auto& rule = *document.Rules.emplace_back(std::make_unique<CActiveRule>());
    rule.RuleID = 65537;
    rule.FindText = "<P1>www.<*U></P1>";
    rule.ActionType = OPERATION_APPLICATION;
    rule.ActionText = "http://<P1>";
    auto& system = *document.Rules.emplace_back(std::make_unique<CActiveRule>());
    // A negative id makes the rule system-wide. Only its four leading values are stored (see the
    // expected bytes), so the find text set below is lost.
    system.RuleID = -7;
    system.ActiveState = 0;
    system.FindText = "not stored";
    auto& onPage = *document.Rules.emplace_back(std::make_unique<CActiveRule>());
    onPage.RuleID = 65538;
    onPage.FindText = "x";
    onPage.RuleType = RULE_TYPE_ON_PAGE;
    onPage.PageName = "Orders";
    auto page = std::make_unique<CActiveRulePage>();
    page->PageTitle = "Orders";
    page->ShowMessageBox = 1;
    page->MessageBoxAction.SetTitle("Orders");
    page->MessageBoxAction.SetIconID(0x40);
    document.Pages.push_back(std::move(page));
    document.DefinableTokens[2] = std::make_unique<CDefinableToken>();
    document.DefinableTokens[2]->SetTitle("Digits");
    document.DefinableTokens[2]->SetTypableCharacters("0123456789");
    document.DefinableTokens[2]->SetUnicodeCharacters("1632, 1633");
    // OptimizePages sets each page's rule range. The reread document reports FirstRuleIndex 2 for
    // "Orders", the index of onPage.
    document.OptimizePages();

    Bytes expected;
    // Three rules follow. The class name is written with the first rule only; later rules refer
    // back to it as class 1.
    Header(expected, 60100, 70000).I32(3).NewClass("CActiveRule");
    Rule10(expected, 65537, "<P1>www.<*U></P1>", 1, "http://<P1>");
    // The system-wide rule: id -7, -1, version 10 and its active state 0, and nothing else.
    expected.KnownClass(1).I32(-7).I32(-1).I32(10).I32(0);
    expected.KnownClass(1);
    Rule10(expected, 65538, "x", 0, "", 1, "Orders");
    for (int i = 0; i < 40; ++i) {
        // The filled slot: 1, 1, the title, 0, the typable characters, then the count of Unicode
        // codes (2) and the codes parsed from "1632, 1633".
        if (i == 2)
            expected.I32(1).I32(1).Str("Digits").I32(0).Str("0123456789").I32(2).I32(1632).I32(1633);
        else
            expected.I32(0);
    }
    // Two pages: the main page, then "Orders" below it.
    expected.I32(2).NewClass("CActiveRulePage");
    MainPage(expected);
    // The archive numbers classes and objects in turn: the rule class is 1, the three rules are 2
    // to 4, and the page class is 5, so the second page refers to 5.
    expected.KnownClass(5).I32(4).Str("Orders").I32(2).Str("").I32(2).Str("").I32(0);
    // The 1 after the sound is ShowMessageBox.
    Sound(expected).I32(1);
    Box(expected, "Orders", "", 0x40).I32(-1);
    DefaultMaps(expected);
    const std::string stored = StoreBytes([&](CArchive& ar) { document.Serialize(ar); });
    ASSERT_EQ(stored, expected.str());

    // Through a file and back, nothing changes.
    const std::string path = qrt::test::TestHome() + "/roundtrip.zzr";
    // The file holds exactly the bytes that Serialize produced.
    ASSERT_TRUE(document.ArchiveToFile(path.c_str()));
    EXPECT_EQ(qrt::test::ReadFile(path), stored);
    CParseDetails reread;
    ASSERT_TRUE(reread.ArchiveFromFile(path.c_str()));
    EXPECT_EQ(reread.FileVersion, 60100);
    ASSERT_EQ(reread.GetNoRules(), 3);
    EXPECT_EQ(reread.Rules[0]->CompiledFind.size(), 4u) << "loaded rules are compiled";
    EXPECT_EQ(reread.Rules[1]->FindText, "") << "a system-wide rule's content is not stored";
    EXPECT_EQ(reread.FindPageData("Orders")->FirstRuleIndex, 2);
    EXPECT_TRUE(reread.DefinableTokens[2]->Test(u'\u0661'));
    // Storing the reread document again gives the same bytes, so reading loses nothing the current
    // version stores.
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { reread.Serialize(ar); }), stored);
}

TEST(RulesFile, ReadsRulesOfEveryVersion) {
    struct Case {
        const char* name;
        std::string bytes;
        int firstLine, lastLine, firstColumn, ruleType;
    };
    std::vector<Case> cases;
    {
        // Version 1: no marker, one line counted from 0, a first-form appearance.
        Bytes v1;
        v1.I32(5)
            .I32(1)
            .I32(0)
            .I32(4)
            .Str("abc")
            .I32(1)
            .Str("http://x")
            .I32(1)
            .I32(0)
            .I32(255)
            .I32(7)
            .Str("c");
        cases.push_back({"version 1", v1.str(), 5, 5, -1, 0});
    }
    {
        Bytes v3;
        v3.I32(5).I32(-1).I32(3).I32(1).I32(0).I32(2).I32(3).I32(4).I32(9).Str("abc").I32(5).Str("Page");
        Map6(v3, RuleMap()).Str("c").I32(0).Str("");
        cases.push_back({"version 3 page rule", v3.str(), 3, 4, 4, 3});
    }
    {
        Bytes v8;
        v8.I32(5).I32(-1).I32(8).I32(1).I32(0).I32(4).I32(6).I32(-1).I32(-1).Str("abc").I32(1).Str("x");
        Map6(v8, RuleMap()).Str("c").I32(2).Str("");
        Sound(v8);
        Box(v8);
        v8.I32(1);
        cases.push_back({"version 8", v8.str(), 4, 6, -1, 2});
    }
    for (const Case& c : cases) {
        CActiveRule rule;
        EXPECT_EQ(LoadBytes(c.bytes, [&](CArchive& ar) { rule.Serialize(ar); }), 0u) << c.name;
        EXPECT_EQ(rule.RuleID, 5) << c.name;
        EXPECT_EQ(rule.FirstLine, c.firstLine) << c.name;
        EXPECT_EQ(rule.LastLine, c.lastLine) << c.name;
        EXPECT_EQ(rule.FirstColumn, c.firstColumn) << c.name;
        EXPECT_EQ(rule.RuleType, c.ruleType) << c.name;
        EXPECT_EQ(rule.FindText, "abc") << c.name;
        EXPECT_EQ(rule.Comment, "c") << c.name;
        // "abc" compiles to a single part.
        EXPECT_EQ(rule.CompiledFind.size(), 1u) << c.name;
        EXPECT_EQ(rule.FLWizID, -1) << c.name;
        // None of these versions stores a cursor, yet each rule reads back the same "\\t"
        // next-field sequence that Cursor writes.
        EXPECT_EQ(rule.MoveCursor.GetSequenceNextField(), "\\t") << c.name;
    }
    // Read the version-1 case again to check that its first-form appearance becomes a custom
    // foreground of 255.
    CActiveRule old;
    LoadBytes(cases[0].bytes, [&](CArchive& ar) { old.Serialize(ar); });
    EXPECT_EQ(old.Appearance.ForegroundStyle, COLOUR_STYLE_CUSTOM);
    EXPECT_EQ(old.Appearance.ForegroundColour, 255u);

    // A system-wide rule's four values; its range stays open.
    CActiveRule system;
    // Id -3, -1, version 10 and state 2. Reading stops there, and FirstLine stays -1.
    EXPECT_EQ(
        LoadBytes(Bytes().I32(-3).I32(-1).I32(10).I32(2).str(), [&](CArchive& ar) { system.Serialize(ar); }),
        0u);
    EXPECT_EQ(system.RuleID, -3);
    EXPECT_EQ(system.ActiveState, 2);
    EXPECT_EQ(system.FirstLine, -1);
}

TEST(RulesFile, ReadsPagesActionsTokensAndAppearancesOfEveryVersion) {
    CActiveRulePage page;
    Bytes v2;
    // A version-2 page: title "P", popup style 4 (read as PAGED_SWAP_OPEN), popup file and
    // override switch 1. It has no message-box part, so that part keeps its empty defaults and
    // FLWizID stays -1.
    v2.I32(2).Str("P").I32(4).Str("menu.zzp").I32(1).Str("").I32(1);
    Sound(v2, 2, "", "hello");
    EXPECT_EQ(LoadBytes(v2.str(), [&](CArchive& ar) { page.Serialize(ar); }), 0u);
    EXPECT_EQ(page.GetStylePopup(), PAGED_SWAP_OPEN);
    EXPECT_EQ(page.GetFilenamePopup(), "menu.zzp");
    EXPECT_EQ(page.GetOverrideFacelifting(), 1);
    EXPECT_EQ(page.SoundAction.GetTextToSpeech(), "hello");
    EXPECT_EQ(page.ShowMessageBox, 0);
    EXPECT_EQ(page.MessageBoxAction.GetTitle(), "");
    EXPECT_EQ(page.GetFLWizID(), -1);

    CSoundAction sound;
    // The preset speech is cleared by a record that opens with 0 and carries no speech string.
    sound.SetTextToSpeech("left over");
    EXPECT_EQ(LoadBytes(Bytes().I32(0).I32(1).Str("a.wav").str(), [&](CArchive& ar) { sound.Serialize(ar); }),
              0u);
    EXPECT_EQ(sound.GetWaveFile(), "a.wav");
    EXPECT_EQ(sound.GetTextToSpeech(), "");

    CMoveCursor cursor;
    // Version 60000 has no first-field string. The switch value 6 reads back as reverse and
    // underline detection on and cursor detection off; "\\r" becomes the command and 3 the group.
    EXPECT_EQ(LoadBytes(Bytes().I32(60000).I32(6).Str("\\n").Str("\\r").I32(3).str(),
                        [&](CArchive& ar) { cursor.Serialize(ar); }),
              0u);
    EXPECT_TRUE(cursor.IsDetectAttrReverse() && cursor.IsDetectAttrUnderline() && !cursor.IsDetectCursor());
    EXPECT_EQ(cursor.GetSequenceCommand(), "\\r");
    EXPECT_EQ(cursor.GetGroupID(), 3u);
    EXPECT_EQ(cursor.GetSequenceFirstField(), "");
    CMoveCursor stored;
    stored.SequenceFirstField = "\\E[H";
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { stored.Serialize(ar); }),
              Bytes().I32(60100).I32(1).Str("\\t").Str("").I32(1).Str("\\E[H").str());

    // The first form of an appearance: two custom switches and two colours, taken only when custom.
    CAttributeMap first;
    // Foreground switch 1 with colour 255, background switch 0 with colour 7. The 7 is dropped, so
    // the background stays application style with colour 0.
    EXPECT_EQ(
        LoadBytes(Bytes().I32(1).I32(0).I32(255).I32(7).str(), [&](CArchive& ar) { first.Serialize(ar); }),
        0u);
    EXPECT_EQ(first.ForegroundStyle, COLOUR_STYLE_CUSTOM);
    EXPECT_EQ(first.ForegroundColour, 255u);
    EXPECT_EQ(first.BackgroundStyle, COLOUR_STYLE_APPLICATION);
    EXPECT_EQ(first.BackgroundColour, 0u);

    // Version 3 has no border-behind-text switch (it reads as 0) and no image or substitution.
    CAttributeMap v3;
    v3.TextSubstitute = 1;
    Bytes v3Bytes;
    // Marker, version 3 and key 21. Of the 16 values that follow, only the second is 1, and it
    // reads back as Reverse.
    v3Bytes.I32(-999).I32(3).I32(21);
    for (int i = 0; i < 16; ++i)
        v3Bytes.I32(i == 1 ? 1 : 0);
    // The last value, 2, becomes BaseChangesOn. Nothing follows it, so the border switch is 0 and
    // the fields of later versions keep their preset values.
    v3Bytes.I32(0).I32(0).I32(2);
    EXPECT_EQ(LoadBytes(v3Bytes.str(), [&](CArchive& ar) { v3.Serialize(ar); }), 0u);
    EXPECT_EQ(v3.AttributeKey, 21);
    EXPECT_EQ(v3.Reverse, 1);
    EXPECT_EQ(v3.BaseChangesOn, 2);
    EXPECT_EQ(v3.BorderBehindText, 0);
    EXPECT_EQ(v3.ForegroundPermanent, 0);
    EXPECT_EQ(v3.TextSubstitute, 1) << "older records leave the later fields as they were";

    CAttributeMap full;
    full.ImageMode = 1;
    full.SetImageFilename("logo.bmp");
    full.TextSubstitute = 1;
    full.SubstitutionText = "<?C=9608>";
    full.SubstitutionAlignment = 2;
    MapValues values;
    values.image[0] = 1;
    values.imageFile = "logo.bmp";
    values.substitute = 1;
    values.substitution = "<?C=9608>";
    values.alignment = 2;
    Bytes fullBytes;
    // Storing the appearance with image and substitution set gives exactly Map6 of the matching
    // values.
    EXPECT_EQ(StoreBytes([&](CArchive& ar) { full.Serialize(ar); }), Map6(fullBytes, values).str());
}

TEST(RulesFile, ReadsDocumentsOfEveryVersion) {
    // Version 41110: three tooltip sources, for action types 1, 2 and 0, and no switches of later versions.
    Bytes v41110;
    // 41110, system-wide 0, next id 123456 and merge position 2. Then come three sources (2, 0,
    // 1), stored for action types 1, 2 and 0, and six switches: 0, 1, 7, 0, 1, 0.
    // FaceLiftImmediate is not stored, so its preset 1 survives.
    v41110.I32(41110).I32(0).I32(123456).I32(2).I32(2).I32(0).I32(1).I32(0).I32(1).I32(7).I32(0).I32(1).I32(
        0);
    v41110.I32(1).NewClass("CActiveRule");
    // An on-page rule whose page "Lost page" is not among the stored pages. No page is made for
    // it, because this version stores its pages.
    Rule10(v41110, 65537, "abc", 0, "", 1, "Lost page");
    // Empty token slots and page count 0.
    NoTokens(v41110).I32(0);
    DefaultMaps(v41110, 1);
    CParseDetails document;
    document.FaceLiftImmediate = 1;
    EXPECT_EQ(LoadBytes(v41110.str(), [&](CArchive& ar) { document.Serialize(ar); }), 0u);
    EXPECT_EQ(document.IfSystemWide, 0);
    EXPECT_EQ(document.NextRuleID, 123456);
    EXPECT_EQ(document.SystemMergePosition, 2);
    EXPECT_EQ(document.ToolTipSource[1], 2);
    EXPECT_EQ(document.ToolTipSource[2], 0);
    EXPECT_EQ(document.ToolTipSource[0], 1);
    EXPECT_EQ(document.ToolTipSource[7], 1) << "sources not stored keep their defaults";
    EXPECT_EQ(document.IfAddSystemAdvanced, 0);
    EXPECT_EQ(document.IfActiveChecking, 1);
    EXPECT_EQ(document.TopStatusLineIsLineZero, 7);
    EXPECT_EQ(document.StickyFaceLifting, 0);
    EXPECT_EQ(document.EngineFaceLiftOption, 1);
    EXPECT_EQ(document.SinglePassFaceLifting, 0);
    EXPECT_EQ(document.FaceLiftImmediate, 1);
    EXPECT_EQ(document.OverrideDefaultAppearance, 1);
    EXPECT_EQ(document.GetNoRules(), 1);
    EXPECT_EQ(document.Pages.size(), 1u) << "from version 6 pages are stored, not made from page names";

    // Version 5: tokens but no pages; a page name that names no page makes one.
    Bytes v5;
    // Version-5 header with rule count 2. Both rules name "Orders", so one page is made, placed
    // after the main page, covering rule indices 0 to 1.
    v5.I32(5).I32(1).I32(77).I32(1).I32(0).I32(0).I32(0).I32(1).I32(1).I32(2).NewClass("CActiveRule");
    Rule10(v5, 65537, "a", 0, "", 1, "Orders");
    v5.KnownClass(1);
    Rule10(v5, 65538, "b", 0, "", 1, "Orders");
    for (int i = 0; i < 40; ++i) {
        // Token slot 39 in its older form, which still loads with the title "Last".
        if (i == 39)
            v5.I32(1).I32(1).Str("Last").I32(1).Str("xyz").I32(0);
        else
            v5.I32(0);
    }
    CParseDetails five;
    EXPECT_EQ(LoadBytes(v5.str(), [&](CArchive& ar) { five.Serialize(ar); }), 0u);
    ASSERT_EQ(five.Pages.size(), 2u);
    EXPECT_EQ(five.Pages[1]->GetPageTitle(), "Orders");
    EXPECT_EQ(five.Pages[1]->GetFirstRuleIndex(), 0);
    EXPECT_EQ(five.Pages[1]->GetLastRuleIndex(), 1);
    EXPECT_EQ(five.DefinableTokens[39]->GetTitle(), "Last");
    EXPECT_EQ(five.ToolTipSource[0], 0);
    EXPECT_EQ(five.ToolTipSource[1], 0);

    // Version 4: no tokens at all.
    Bytes v4;
    // Ten values with rule count 0 last and no token slots at all. The token preset in slot 0 is
    // gone after the load.
    v4.I32(4).I32(1).I32(77).I32(1).I32(1).I32(2).I32(0).I32(1).I32(1).I32(0);
    CParseDetails four;
    four.DefinableTokens[0] = std::make_unique<CDefinableToken>();
    EXPECT_EQ(LoadBytes(v4.str(), [&](CArchive& ar) { four.Serialize(ar); }), 0u);
    EXPECT_EQ(four.GetNoRules(), 0);
    EXPECT_EQ(four.DefinableTokens[0], nullptr);

    // The first format: seven system rule states, colours and find/target pairs.
    Bytes v1;
    // Version 1 and 0, then seven states, one for each system rule. The second state, 0, reads
    // back on Rules[1] with id -2.
    v1.I32(1).I32(0);
    for (int state : {1, 0, 1, 1, 0, 1, 1})
        v1.I32(state);
    // Two colours and a count of 2 find/target pairs. The first pair becomes Rules[7], an
    // application rule with id 0, custom colours and the comment "Upgraded Rule.". That gives nine
    // rules in all: seven system rules and two pairs.
    v1.I32(99)
        .I32(0x0000FF)
        .I32(0xFFFFFF)
        .I32(2)
        .Str("<P1>www.<*U></P1>")
        .Str("http://<P1>")
        .Str("mail")
        .Str("x");
    CParseDetails first;
    EXPECT_EQ(LoadBytes(v1.str(), [&](CArchive& ar) { first.Serialize(ar); }), 0u);
    ASSERT_EQ(first.GetNoRules(), 9);
    EXPECT_EQ(first.Rules[1]->RuleID, -2);
    EXPECT_EQ(first.Rules[1]->ActiveState, 0);
    const CActiveRule& upgraded = *first.Rules[7];
    EXPECT_EQ(upgraded.RuleID, 0);
    EXPECT_EQ(upgraded.ActionType, OPERATION_APPLICATION);
    EXPECT_EQ(upgraded.ActionText, "http://<P1>");
    EXPECT_EQ(upgraded.Comment, "Upgraded Rule.");
    EXPECT_EQ(upgraded.Appearance.ForegroundColour, 0x0000FFu);
    EXPECT_EQ(upgraded.Appearance.BackgroundColour, 0xFFFFFFu);
    EXPECT_EQ(upgraded.Appearance.BackgroundStyle, COLOUR_STYLE_CUSTOM);
    EXPECT_FALSE(upgraded.CompiledFind.empty());
}

TEST(RulesFile, FirstFormatReferencesReadTheirDetailFromTheFile) {
    const std::string detailPath = qrt::test::TestHome() + "/detail.zzr";
    Bytes detail;
    for (int i = 0; i < 7; ++i)
        detail.I32(1);
    // A detail file has no version. Seven states come first, then three values, then one
    // find/target pair.
    detail.I32(0).I32(0).I32(0).I32(1).Str("abc").Str("http://abc");
    qrt::test::WriteFile(detailPath, detail.str());
    Bytes reference;
    // Version 3, then 1, 1, 1 and a file path. The document reads its rules from that file (seven
    // system rules plus one) and remembers both the path and the filename switch.
    reference.I32(3).I32(1).I32(1).I32(1).Str(detailPath);
    CParseDetails document;
    EXPECT_EQ(LoadBytes(reference.str(), [&](CArchive& ar) { document.Serialize(ar); }), 0u);
    EXPECT_EQ(document.GetIfFilename(), 1);
    EXPECT_EQ(document.GetFilename(), detailPath);
    ASSERT_EQ(document.GetNoRules(), 8);
    EXPECT_EQ(document.Rules[7]->FindText, "abc");
}

TEST(RulesFile, SessionFormRefersToItsRulesFile) {
    const std::string path = qrt::test::TestHome() + "/session-rules.zzr";
    CParseDetails document;
    document.ClearRules();
    document.Rules.push_back(std::make_unique<CActiveRule>());
    document.Rules[0]->FindText = "abc";
    document.SetIfFilename(TRUE);
    document.SetFilename(path);
    // The session goes on after the rules.
    const std::string session = StoreBytes([&](CArchive& ar) {
        // The session form writes only -60100, the filename switch and the path. It also writes
        // the full rules file at the path, whose bytes start with 60100.
        document.SerializeForSession(ar);
        // Session data after the rules. Reading it back with the right value shows that the rules
        // part used exactly its own bytes.
        ar << 4242;
    });
    EXPECT_EQ(session, Bytes().I32(-60100).I32(1).Str(path).I32(4242).str());
    const std::string file = qrt::test::ReadFile(path);
    EXPECT_EQ(file.substr(0, 4), Bytes().I32(60100).str());
    EXPECT_EQ(document.IsSessionReference, 1);

    CParseDetails loaded;
    int after = 0;
    LoadBytes(session, [&](CArchive& ar) {
        loaded.SerializeForSession(ar);
        ar >> after;
    });
    EXPECT_EQ(after, 4242);
    EXPECT_EQ(loaded.IsSessionReference, 1);
    EXPECT_EQ(loaded.GetIfFilename(), 1);
    EXPECT_EQ(loaded.GetFilename(), path);
    ASSERT_EQ(loaded.GetNoRules(), 1);
    EXPECT_EQ(loaded.Rules[0]->FindText, "abc");

    // Inline rules in a session.
    CParseDetails inlineDocument;
    inlineDocument.ClearRules();
    inlineDocument.Rules.push_back(std::make_unique<CActiveRule>());
    inlineDocument.Rules[0]->FindText = "inline";
    inlineDocument.SetIfFilename(FALSE);
    const std::string inlineSession = StoreBytes([&](CArchive& ar) {
        inlineDocument.SerializeForSession(ar);
        ar << 4242;
    });
    // With the filename switch off, 0 follows -60100 and the rules go inline in the session.
    EXPECT_EQ(inlineSession.substr(0, 8), Bytes().I32(-60100).I32(0).str());
    CParseDetails inlineLoaded;
    after = 0;
    LoadBytes(inlineSession, [&](CArchive& ar) {
        inlineLoaded.SerializeForSession(ar);
        ar >> after;
    });
    EXPECT_EQ(after, 4242);
    EXPECT_EQ(inlineLoaded.Rules[0]->FindText, "inline");

    // An override file replaces the session's rules, whichever form the session holds, and the session
    // data after the rules is still read in step.
    for (const std::string& bytes : {session, inlineSession}) {
        CParseDetails overridden;
        // The override path is loaded in place of whatever the session holds. It also becomes the
        // filename and marks the session as a reference.
        overridden.ReferenceFileOverride = path;
        after = 0;
        LoadBytes(bytes, [&](CArchive& ar) {
            overridden.SerializeForSession(ar);
            ar >> after;
        });
        EXPECT_EQ(after, 4242);
        ASSERT_EQ(overridden.GetNoRules(), 1);
        EXPECT_EQ(overridden.Rules[0]->FindText, "abc");
        EXPECT_EQ(overridden.GetFilename(), path);
        EXPECT_EQ(overridden.IsSessionReference, 1);
    }
}

TEST(RulesFile, SessionFormReportsRulesItCouldNotWrite) {
    CParseDetails document;
    document.ClearRules();
    document.SetIfFilename(TRUE);
    document.SetFilename(qrt::test::TestHome() + "/no/such/folder/rules.zzr");
    // The folder does not exist, so writing the rules file throws CFileException.
    // IsSessionReference is still set to 1.
    EXPECT_THROW(StoreBytes([&](CArchive& ar) { document.SerializeForSession(ar); }), CFileException);
    EXPECT_EQ(document.IsSessionReference, 1);
}

TEST(RulesFile, DamagedAndHostileFilesRaiseArchiveErrors) {
    CParseDetails document;
    std::string fresh = StoreBytes([&](CArchive& ar) { document.Serialize(ar); });
    auto header = [] {
        Bytes bytes;
        Header(bytes, 60100, 1);
        return bytes;
    };
    Bytes hugeRules = header();
    hugeRules.I32(0x7FFFFFF0);
    Bytes negativePages = header();
    // Page count -1 after the empty token slots.
    NoTokens(negativePages.I32(0)).I32(-1);
    Bytes hugeToolTips;
    hugeToolTips.I32(60100).I32(1).I32(1).I32(1).I32(0x40000000);
    Bytes sameRuleTwice = header();
    // Rule count 2. The second entry is the 16-bit reference 2, which points back to the first
    // rule object.
    Rule10(sameRuleTwice.I32(2).NewClass("CActiveRule"), 1, "a").U16(2);
    DefaultMaps(NoTokens(sameRuleTwice).I32(0));
    Bytes pageForRule = header();
    // A page record where a rule is expected.
    pageForRule.I32(1).NewClass("CActiveRulePage");
    MainPage(pageForRule);
    Bytes unknownClass = header();
    unknownClass.I32(1).NewClass("CNoSuchRule");
    Bytes hugeCodes = header();
    // Rule count 0, then token slot 0 with a code count of 0x7FFFFFFF.
    hugeCodes.I32(0).I32(1).I32(1).Str("t").I32(0).Str("").I32(0x7FFFFFFF);
    Bytes noVersion;
    // INT32_MIN has no positive counterpart in 32 bits, so negating it cannot give a version.
    noVersion.I32(INT32_MIN).I32(0);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated", fresh.substr(0, fresh.size() - 3)},
        {"huge rule count", hugeRules.str()},
        {"negative page count", negativePages.str()},
        {"huge tooltip count", hugeToolTips.str()},
        {"same rule twice", sameRuleTwice.str()},
        {"a page where a rule belongs", pageForRule.str()},
        {"unknown class", unknownClass.str()},
        {"huge code count", hugeCodes.str()},
        {"a negated version without a positive one", noVersion.str()},
    };
    for (const Case& c : cases) {
        CParseDetails loaded;
        EXPECT_THROW(LoadBytes(c.bytes, [&](CArchive& ar) { loaded.Serialize(ar); }), CArchiveException)
            << c.name;
    }
}

TEST(RulesFile, AReferencedFileMayNotReferAgain) {
    const std::string path = qrt::test::TestHome() + "/loop.zzr";
    // A session-reference file that names itself. Reading it must fail with CArchiveException
    // instead of reading the same file again.
    qrt::test::WriteFile(path, Bytes().I32(-60100).I32(1).Str(path).str());
    CParseDetails document;
    EXPECT_THROW(document.ArchiveFromFile(path.c_str()), CArchiveException);
}

TEST(RulesFile, FilesThatCannotBeOpenedGiveFalse) {
    CParseDetails document;
    document.Rules.push_back(std::make_unique<CActiveRule>());
    // Opening fails, so the call returns false. The document is still reset: the rule added above
    // is gone and one page remains.
    EXPECT_FALSE(document.ArchiveFromFile((qrt::test::TestHome() + "/missing.zzr").c_str()));
    EXPECT_EQ(document.GetNoRules(), 0);
    EXPECT_EQ(document.Pages.size(), 1u);
    // A null path gives false for both reading and writing.
    EXPECT_FALSE(document.ArchiveFromFile(nullptr));
    EXPECT_FALSE(document.ArchiveToFile(nullptr));
    EXPECT_FALSE(document.ArchiveToFile((qrt::test::TestHome() + "/missing/x.zzr").c_str()));
    // A failed read leaves the filename switch off.
    EXPECT_FALSE(document.ReadFromFile((qrt::test::TestHome() + "/missing.zzr").c_str()));
    EXPECT_EQ(document.GetIfFilename(), 0);
}

TEST(RulesFile, DetailFilesHoldOnlyTheDetailPart) {
    const std::string path = qrt::test::TestHome() + "/detail-only.zzr";
    CParseDetails document;
    document.ClearRules();
    // WriteToFile turns the filename switch on and records the path.
    ASSERT_TRUE(document.WriteToFile(path.c_str()));
    EXPECT_EQ(document.GetIfFilename(), 1);
    EXPECT_EQ(document.GetFilename(), path);
    Bytes expected;
    // The detail part only, with no header: rule count 0, empty token slots, then the main page
    // and the default appearances.
    expected.I32(0);
    NoTokens(expected).I32(1).NewClass("CActiveRulePage");
    MainPage(expected);
    DefaultMaps(expected);
    EXPECT_EQ(qrt::test::ReadFile(path), expected.str());
}
