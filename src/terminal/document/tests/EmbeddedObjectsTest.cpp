// Objects embedded in a session travel in the session file after the session's own fields: they come back
// as they were saved, and damaged object data is told about and costs nothing of the session before it.
#include <gtest/gtest.h>

#include <filesystem>

#include "connections/settings/CConnectInfo.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

using namespace qrt::term::testing;

namespace {

std::string Folder() {
    const std::string folder = qrt::test::TestHome() + "/objects";
    // Creating folders that already exist is not an error, so each call returns the same ready
    // folder.
    std::filesystem::create_directories(folder);
    return folder;
}

// The zero and 0xFF bytes make the round trip check binary data, and the "OBJECT" prefix is what
// the damage test searches for to find the data in the file.
const std::vector<BYTE> kRulesData = {'O', 'B', 'J', 'E', 'C', 'T', 0, 1, 2, 0xFF, 'e', 'n', 'd'};

std::unique_ptr<CZnltermCntrItem> Item(const char* progId, const char* name, std::vector<BYTE> data) {
    auto item = std::make_unique<CZnltermCntrItem>();
    item->SetObject(progId, name, std::move(data));
    return item;
}

// A session with a rules object and an empty (never saved) session object.
std::string SaveSessionWithObjects(const std::string& path) {
    CZnltermDoc document;
    EXPECT_TRUE(document.OnNewDocument());
    GiveConnection(document, "objects.host");
    document.m_Session.customCaption = "With objects";
    document.m_Session.hostUrlSchemes = "ssh";
    // The rules item is added first, and the round trip expects that order back.
    document.AddEmbeddedItem(Item("QRTrules.Document", "Quorbis 2007 Active Rules File", kRulesData));
    document.AddEmbeddedItem(Item("QRTterm.Document", "Quorbis 2007 Terminal Session", {}));
    EXPECT_TRUE(document.OnSaveDocument(path.c_str()));
    return qrt::test::ReadFile(path);
}

class EmbeddedObjectsTest : public ::testing::Test {
protected:
    // Starting from reset automation keeps expected dialogs from an earlier test from leaking in,
    // and TearDown fails on any automation failure recorded. `m_keyMaps` installs the test key map
    // for each test's lifetime.
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    TestKeyMapFactory m_keyMaps;
};

} // namespace

TEST_F(EmbeddedObjectsTest, ObjectsComeBackFromTheSessionFileAsTheyWereSaved) {
    const std::string path = Folder() + "/round.zzt";
    SaveSessionWithObjects(path);

    CZnltermDoc reread;
    // The document is made new before opening, as the application does.
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    const auto& items = reread.GetEmbeddedItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetProgId(), "QRTrules.Document");
    EXPECT_EQ(items[0]->GetTypeName(), "Quorbis 2007 Active Rules File");
    EXPECT_EQ(items[0]->GetData(), kRulesData);
    EXPECT_EQ(items[1]->GetProgId(), "QRTterm.Document");
    EXPECT_TRUE(items[1]->GetData().empty());
    // Each picture has a place of its own, where a double-click finds its object.
    EXPECT_EQ(reread.HitTestItems(POINT{50, 50}), items[0].get());
    EXPECT_EQ(reread.HitTestItems(POINT{300, 100}), items[1].get());
    EXPECT_EQ(reread.HitTestItems(POINT{5, 5}), nullptr);
    EXPECT_EQ(reread.HitTestItems(POINT{50, 215}), nullptr);
    // What follows the objects is read too.
    EXPECT_EQ(reread.m_Session.hostUrlSchemes, "ssh");
    EXPECT_EQ(reread.m_Session.customCaption, "With objects");
    // Reading a file leaves the document unmodified.
    EXPECT_FALSE(reread.IsModified());

    // A new session has none; a session without objects saves an empty list and reads back without any.
    ASSERT_TRUE(reread.OnNewDocument());
    EXPECT_TRUE(reread.GetEmbeddedItems().empty());
    const std::string plain = Folder() + "/plain.zzt";
    ASSERT_TRUE(reread.OnSaveDocument(plain.c_str()));
    // Opening the file with objects and then the plain one checks that items from the earlier file
    // are dropped, not kept.
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    ASSERT_TRUE(reread.OnOpenDocument(plain.c_str()));
    EXPECT_TRUE(reread.GetEmbeddedItems().empty());
}

TEST_F(EmbeddedObjectsTest, DamagedObjectDataIsToldAndTheSessionOpensWithoutTheObjects) {
    const std::string good = Folder() + "/good.zzt";
    const std::string bytes = SaveSessionWithObjects(good);
    // Both offsets must be found, or the damages below would be written at meaningless places.
    const std::size_t data = bytes.find("OBJECT");
    const std::size_t className = bytes.find("CZnltermCntrItem");
    ASSERT_NE(data, std::string::npos);
    ASSERT_NE(className, std::string::npos);
    struct Damage {
        const char* name;
        std::string content;
    } damages[] = {
        {"length beyond the file",
         [&] {
             std::string damaged = bytes;
             // The four bytes just before the data are written over so the length read there runs
             // past the file's end.
             damaged.replace(data - 4, 4, std::string("\xF0\xFF\xFF\x7F", 4));
             return damaged;
         }()},
        {"cut inside the data", bytes.substr(0, data + 3)},
        {"unknown class",
         [&] {
             std::string damaged = bytes;
             // The second character of the stored class name is changed, so no known class has
             // that name.
             damaged[className + 1] = '#';
             return damaged;
         }()},
        {"no ProgID",
         [&] {
             std::string damaged = bytes;
             const std::size_t progId = bytes.find("QRTrules.Document");
             // The byte before the 17-character ID becomes zero and the ID's characters become
             // 'x'.
             damaged.replace(progId - 1, 18, std::string(1, '\0') + std::string(17, 'x'));
             return damaged;
         }()},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string path = Folder() + "/damaged.zzt";
        // Each case reuses one path, with a fresh document.
        qrt::test::WriteFile(path, damage.content);
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        CString shown;
        // Exactly one message box is expected; it is answered with OK and its text is captured.
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
        EXPECT_EQ(shown, "The session's embedded objects could not be read: their data in the file is damaged. "
                         "The session opens without them.");
        EXPECT_TRUE(document.GetEmbeddedItems().empty());
        // Fields read before the objects survive the damage, and the document still takes the
        // file's path.
        EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "objects.host");
        EXPECT_EQ(document.m_Session.customCaption, "With objects");
        EXPECT_EQ(document.GetPathName(), path);
    }
}
