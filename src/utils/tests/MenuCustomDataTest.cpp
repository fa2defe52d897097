#include "utils/CMenuCustomData.h"

#include <gtest/gtest.h>

#include "platform/CException.h"
#include "platform/MessageBox.h"
#include "utils/RegistryHelpers.h"

#include "ArchiveBytes.h"
#include "ImageFixtures.h"
#include "utils/tests/UiPartsResources.h"

using qrt::test::Bytes;
using qrt::test::HomePath;

namespace {

struct Builtin {
    const char* title;
    DWORD command;
    bool separator;
    bool child;
};

const Builtin kBuiltins[14] = {
    {"&Copy", 57634, false, false},
    {"&Paste", 57637, false, false},
    {"&Quick Copy && Paste", 32795, false, false},
    {"Select &All", 35053, false, false},
    {"Select &Visible", 35054, false, false},
    {"------------------------------------------", 0, true, false},
    {"Character P&roperties...", 34025, false, false},
    {"Sen&d...", 32799, false, false},
    {"&Action As", 35083, false, false},
    {"&URL...", 32796, false, true},
    {"&Local File...", 32797, false, true},
    {"&Remote File...", 32798, false, true},
    {"&Ping Address...", 32800, false, true},
    {"------------------------------------------", 0, true, false},
};

std::string ToolbarFolder() {
    CString folder;
    GetInstallationDirectory(&folder);
    return folder + "Toolbar";
}

// The fields of an entry of this version without picture, tip or texts.
// clang-format off
Bytes& EntryFields(Bytes& bytes, const std::string& title, DWORD entryFlag, DWORD configurable, DWORD special,
                   DWORD parent, DWORD shown, DWORD wizard = 0xFFFFFFFF) {
    bytes.str("CceBaseUseFileVersion").u32(60000).str(title).u32(entryFlag).u32(configurable)
        .u32(0).u32(0).u32(0).u32(0x00030201).u32(special).u32(parent).u32(shown)
        .str("QRTICON.DLL").u32(0).str("").str("").str(ToolbarFolder()).str("").u32(0).u32(wizard);
    return bytes;
}
// clang-format on

// The built-in entries as stored (the class is met first at index 1); hidden lists those not shown.
Bytes StoredBuiltins(const std::vector<int>& hidden = {}) {
    Bytes bytes;
    bytes.u32(14);
    for (int i = 0; i < 14; ++i) {
        const Builtin& b = kBuiltins[i];
        if (i == 0)
            bytes.newClass(0, "CceStaticMenu");
        else
            bytes.classRef(1);
        bool shown = std::find(hidden.begin(), hidden.end(), i) == hidden.end();
        EntryFields(bytes, b.title, 1, 0, b.separator, !b.child, shown).u32(1).u32(b.command);
    }
    return bytes;
}

// Two user entries: an action and a user's separator, each of a class not met before.
Bytes StoredUserEntries() {
    Bytes bytes;
    bytes.u32(2).newClass(0, "CceActionAs");
    EntryFields(bytes, "Open", 1, 1, 0, 1, 1).str("http://host/<P1>");
    bytes.newClass(0, "CceMenuSeparator");
    EntryFields(bytes, "------------------------------------------", 0, 0, 1, 1, 1);
    return bytes;
}

void AddUserEntries(CMenuCustomData& data) {
    auto action = std::make_unique<CceActionAs>();
    action->SetTitle("Open");
    action->SetURL("http://host/<P1>");
    data.GetUserEntries().push_back(std::move(action));
    data.GetUserEntries().push_back(std::make_unique<CceMenuSeparator>());
}

std::vector<BOOL> ShownBuiltins(const CMenuCustomData& data) {
    std::vector<BOOL> shown;
    for (const auto& entry : data.GetStaticEntries())
        shown.push_back(entry->IsDisplayed());
    return shown;
}

TEST(CMenuCustomData, ToolbarFileOfThisVersionIsByteExact) {
    CMenuCustomData data;
    data.SetKind(CMenuCustomData::kindToolbar);
    data.SetName("My toolbar");
    data.SetDisplaySetting(0, 120);
    data.SetDisplaySetting(1, 2);
    AddUserEntries(data);
    data.SetFileName(HomePath("bar.zzb").c_str());
    ASSERT_TRUE(data.WriteToFile());

    const std::string expected =
        Bytes().u32(4).u32(120).u32(2).str("My toolbar").append(StoredBuiltins()).append(StoredUserEntries());
    const std::string file = qrt::test::ReadFile(HomePath("bar.zzb"));
    EXPECT_EQ(file, expected);

    CMenuCustomData read;
    read.SetFileName(HomePath("bar.zzb").c_str());
    ASSERT_TRUE(read.ReadFromFile());
    EXPECT_STREQ(read.GetName(), "My toolbar");
    EXPECT_EQ(read.GetDisplaySetting(0), 120);
    ASSERT_EQ(read.GetUserEntries().size(), 2u);
    EXPECT_STREQ(static_cast<CceActionAs*>(read.GetUserEntries()[0].get())->GetURL(), "http://host/<P1>");
    EXPECT_EQ(read.GetStaticEntriesFromFile().size(), 14u);
    read.SetFileName(HomePath("again.zzb").c_str());
    ASSERT_TRUE(read.WriteToFile());
    EXPECT_EQ(qrt::test::ReadFile(HomePath("again.zzb")), expected);
}

TEST(CMenuCustomData, ReadsEveryOlderVersion) {
    const std::vector<BOOL> allShown(14, TRUE);
    struct Case {
        int version;
        std::string body;
        const char* name;
        std::vector<BOOL> shown;
    } cases[] = {
        {1, StoredUserEntries(), "Kept name", allShown},
        {2,
         StoredBuiltins({1}).append(StoredUserEntries()),
         "Kept name",
         {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {3,
         Bytes().str("Old bar").append(StoredBuiltins({13})).append(StoredUserEntries()),
         "Old bar",
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {4,
         Bytes().u32(7).u32(8).str("New bar").append(StoredBuiltins({5, 9})).append(StoredUserEntries()),
         "New bar",
         {1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        CMenuCustomData data;
        data.SetName("Kept name");
        data.GetStaticEntries()[0]->SetShowStatus(FALSE); // made again on reading
        const std::string file = Bytes().u32(static_cast<DWORD>(c.version)).append(c.body);
        bool all = qrt::test::Load(file, [&](CArchive& ar) { data.Serialize(ar); });
        EXPECT_TRUE(all) << c.version;
        EXPECT_STREQ(data.GetName(), c.name) << c.version;
        EXPECT_EQ(ShownBuiltins(data), c.shown) << c.version;
        ASSERT_EQ(data.GetUserEntries().size(), 2u) << c.version;
        EXPECT_TRUE(data.GetUserEntries()[1]->IsKindOf(RUNTIME_CLASS(CceMenuSeparator)));
        EXPECT_EQ(data.GetDisplaySetting(0), c.version == 4 ? 7 : 0) << c.version;
        EXPECT_FALSE(data.IsModified());
    }
}

TEST(CMenuCustomData, UnknownVersionsReadNothingMore) {
    // A newer program's record: its fields cannot be known, so none is read and none is an error.
    const std::string newer =
        Bytes().u32(7).u32(8).str("Newer bar").append(StoredBuiltins({1})).append(StoredUserEntries());
    for (int version : {5, 100, 0, -1}) {
        CMenuCustomData data;
        data.SetName("Kept name");
        AddUserEntries(data);
        const std::string file = Bytes().u32(static_cast<DWORD>(version)).append(newer);
        EXPECT_NO_THROW(qrt::test::Load(file, [&](CArchive& ar) { data.Serialize(ar); })) << version;
        EXPECT_STREQ(data.GetName(), "Kept name") << version;
        EXPECT_EQ(ShownBuiltins(data), std::vector<BOOL>(14, TRUE)) << version;
        EXPECT_TRUE(data.GetUserEntries().empty()) << version;
        EXPECT_EQ(data.GetDisplaySetting(0), 0) << version;
    }
}

TEST(CMenuCustomData, SeparatorsOfTheFileMatchBuiltInSeparatorsInOrder) {
    CMenuCustomData data;
    // The file holds only the two separators, the first shown and the second hidden, then "&Paste".
    Bytes file;
    file.u32(2).u32(3).newClass(0, "CceStaticMenu");
    EntryFields(file, kBuiltins[5].title, 1, 0, 1, 1, 1).u32(1).u32(0);
    file.classRef(1);
    EntryFields(file, kBuiltins[13].title, 1, 0, 1, 1, 0).u32(1).u32(0);
    file.classRef(1);
    EntryFields(file, "&Paste", 1, 0, 0, 1, 0).u32(1).u32(57637);
    file.u32(0);
    qrt::test::Load(file, [&](CArchive& ar) { data.Serialize(ar); });
    EXPECT_EQ(ShownBuiltins(data), (std::vector<BOOL>{1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(CMenuCustomData, FileErrorsSayWhichFileAndKeepTheRecord) {
    std::vector<std::string> shown;
    MessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const CString& text, const CString&, UINT type) {
            shown.push_back(text);
            EXPECT_EQ(type & MB_TYPEMASK, MB_OK);
            return IDOK;
        });
    CMenuCustomData data;
    data.SetFileName(HomePath("no/such/folder/menu.zzp").c_str());
    EXPECT_FALSE(data.ReadFromFile());
    EXPECT_FALSE(data.WriteToFile());
    data.SetKind(CMenuCustomData::kindToolbar);
    EXPECT_FALSE(data.ReadFromFile());
    EXPECT_FALSE(data.WriteToFile());
    SetMessageBoxHandler(previous);
    // A failed save says why, as every save does.
    const std::string why = "\n" + HomePath("no/such/folder/menu.zzp") + "\nNo such file or directory.";
    EXPECT_EQ(shown, (std::vector<std::string>{"Unable to open specified Popup Menu file.",
                                               "Unable to save to specified Popup Menu file." + why,
                                               "Unable to open specified Configurable Toolbar file.",
                                               "Unable to save to specified Configurable Toolbar file." + why}));

    // A damaged file raises the archive error and changes nothing.
    AddUserEntries(data);
    data.SetName("Before");
    const std::string whole =
        Bytes().u32(4).u32(1).u32(1).str("After").append(StoredBuiltins({0})).append(StoredUserEntries());
    for (size_t cut : {size_t{3}, size_t{20}, whole.size() / 2, whole.size() - 1}) {
        qrt::test::WriteFile(HomePath("damaged.zzp"), whole.substr(0, cut));
        data.SetFileName(HomePath("damaged.zzp").c_str());
        EXPECT_THROW(data.ReadFromFile(), CArchiveException) << cut;
        EXPECT_STREQ(data.GetName(), "Before");
        EXPECT_EQ(data.GetUserEntries().size(), 2u);
        EXPECT_TRUE(data.GetStaticEntries()[0]->IsDisplayed());
    }
}

TEST(CMenuCustomData, WizardEntriesAndCopies) {
    CMenuCustomData data;
    data.AddFLWizItem(0, 5, 0, 0, 0, 0);
    data.AddFLWizItem(1, 5, 2730, IDS_WIZARD_TITLE, IDS_WIZARD_MESSAGE, IDS_WIZARD_URL);
    data.AddFLWizItem(2, 6, 0, 0, 0, IDS_WIZARD_SEQUENCE);
    data.AddFLWizItem(3, 6, 0, IDS_WIZARD_TITLE, 0, 0); // no such kind
    data.AddFLWizItem(0, 6, 0, 0, 0, 0);
    ASSERT_EQ(data.GetUserEntries().size(), 4u);
    auto* action = dynamic_cast<CceActionAs*>(data.GetUserEntries()[1].get());
    ASSERT_TRUE(action);
    EXPECT_STREQ(action->GetTitle(), "Wizard action");
    EXPECT_STREQ(action->GetMessageLineText(), "Opens the wizard's page");
    EXPECT_STREQ(action->GetURL(), "http://example.invalid/<P1>");
    EXPECT_EQ(action->GetResourceID(), 2730u);
    EXPECT_EQ(action->GetFLWizID(), 5);
    auto* send = dynamic_cast<CceSendSequence*>(data.GetUserEntries()[2].get());
    ASSERT_TRUE(send);
    EXPECT_STREQ(send->GetTitle(), "Send Sequence");
    EXPECT_STREQ(send->GetSequence(), "\\E[1~");

    CMenuCustomData copy(data);
    ASSERT_EQ(copy.GetUserEntries().size(), 4u);
    EXPECT_NE(copy.GetUserEntries()[1].get(), data.GetUserEntries()[1].get());
    EXPECT_STREQ(static_cast<CceActionAs*>(copy.GetUserEntries()[1].get())->GetURL(),
                 "http://example.invalid/<P1>");
    EXPECT_EQ(copy.GetStaticEntries().size(), 14u);

    data.RemoveFLWizItem(6);
    ASSERT_EQ(data.GetUserEntries().size(), 2u);
    data.RemoveEndSeparators();
    ASSERT_EQ(data.GetUserEntries().size(), 1u);
    EXPECT_EQ(data.GetUserEntries()[0].get(), action);

    // Wizard separator, user separator, action, wizard separator: the user's separator stays.
    CMenuCustomData ends;
    ends.AddFLWizItem(0, 9, 0, 0, 0, 0);
    ends.GetUserEntries().push_back(std::make_unique<CceMenuSeparator>());
    ends.GetUserEntries().push_back(std::make_unique<CceActionAs>());
    ends.AddFLWizItem(0, 9, 0, 0, 0, 0);
    ends.RemoveEndSeparators();
    ASSERT_EQ(ends.GetUserEntries().size(), 2u);
    EXPECT_EQ(ends.GetUserEntries()[0]->GetFLWizID(), -1);
    EXPECT_TRUE(ends.GetUserEntries()[1]->IsKindOf(RUNTIME_CLASS(CceActionAs)));
}

TEST(CMenuCustomData, NewRecordAndReInitialise) {
    CMenuCustomData data;
    EXPECT_EQ(data.GetBaseCommandID(), 0);
    EXPECT_EQ(data.GetEntryLimit(), 0);
    EXPECT_TRUE(data.GetIfFileEmbedded());
    EXPECT_STREQ(data.GetName(), "Configurable Toolbar");
    EXPECT_EQ(data.m_nSentToThinClient, 0);
    ASSERT_EQ(data.GetStaticEntries().size(), 14u);
    for (int i = 0; i < 14; ++i) {
        const auto* entry =
            static_cast<const CceStaticMenu*>(data.GetStaticEntries()[static_cast<size_t>(i)].get());
        EXPECT_STREQ(entry->GetTitle(), kBuiltins[i].title);
        EXPECT_EQ(entry->GetResourceID(), kBuiltins[i].command);
        EXPECT_EQ(entry->GetSpecialTitle(), kBuiltins[i].separator);
        EXPECT_EQ(entry->IsParent(), !kBuiltins[i].child);
    }
    data.SetIfFileEmbedded(FALSE);
    data.SetName("x");
    data.SetDisplaySetting(1, 4);
    AddUserEntries(data);
    data.ReInitialise(FALSE);
    EXPECT_STREQ(data.GetName(), "x");
    EXPECT_TRUE(data.GetUserEntries().empty());
    data.ReInitialise(TRUE);
    EXPECT_STREQ(data.GetName(), "Configurable Toolbar");
    EXPECT_EQ(data.GetDisplaySetting(1), 0);
    EXPECT_TRUE(data.GetIfFileEmbedded());
    EXPECT_THROW(data.GetDisplaySetting(2), CInvalidArgException);
}

} // namespace
