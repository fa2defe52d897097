// The closure options and the terminal settings record: their archive forms and files.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"

namespace {

// Serializes the object into a fresh memory file and returns every byte written. The archive is
// closed inside the inner block so its buffer is flushed to the file before the length is taken.
std::string Store(CObject& object) {
    CMemFile memory;
    {
        CArchive ar(&memory, CArchive::store);
        object.Serialize(ar);
        ar.Close();
    }
    std::string bytes(static_cast<std::size_t>(memory.GetLength()), '\0');
    // Writing leaves the position at the end of the file, so it must be rewound before Read or
    // nothing is read.
    memory.SeekToBegin();
    memory.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Reverses Store: the bytes are written to a memory file, rewound, and read back by Serialize
// through a loading archive.
void Load(CObject& object, const std::string& bytes) {
    CMemFile memory;
    memory.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    memory.SeekToBegin();
    CArchive ar(&memory, CArchive::load);
    object.Serialize(ar);
}

TEST(ClosureInfoTest, DefaultStoresPromptFlagAndNullReference) {
    CClosureInfo closure;
    // The expected stream is compared byte for byte, so a default object must store exactly these
    // six bytes.
    EXPECT_EQ(Store(closure), std::string("\4\0\0\0\0\0", 6));
}

TEST(ClosureInfoTest, SequenceSurvivesTheArchiveAndTheSendFlagRules) {
    // The sequence is given in readable form, with a backslash and r. After the round trip,
    // GetRealSequence turns these into a real carriage return, while GetReadableSequence keeps
    // both characters.
    CClosureInfo closure(TRUE, TRUE, "logout\\r", FALSE);
    CClosureInfo read;
    Load(read, Store(closure));
    EXPECT_TRUE(read.GetCloseOnDisconnect());
    EXPECT_TRUE(read.GetSendSequence());
    EXPECT_FALSE(read.GetPromptToSave());
    EXPECT_EQ(read.GetReadableSequence(), "logout\\r");
    EXPECT_EQ(read.GetRealSequence(), "logout\r");

    // Turning sending off keeps the text; a copy of such an object has no sequence at all.
    read.SetSendSequence(FALSE, nullptr);
    EXPECT_EQ(read.GetReadableSequence(), "logout\\r");
    CClosureInfo copy(read);
    EXPECT_EQ(copy.GetReadableSequence(), "");
    // Turning sending back on with new text replaces the text that was kept.
    read.SetSendSequence(TRUE, "bye");
    EXPECT_EQ(read.GetReadableSequence(), "bye");
}

TEST(TerminalSettingsTest, ExternalRecordStoresItsNameAndWritesAWholeFile) {
    // The record is not embedded, so storing it also writes its settings to this path; the test
    // reads that file back below.
    const std::string path = qrt::test::TestHome() + "/settings.zze";
    CTeData data;
    data.SetTerminalType("vt100-external");
    CTerminalSettings record;
    record.SetTeData(&data);
    record.SetEmulatorName("VT100");
    record.SetIfFileEmbedded(FALSE);
    record.SetFileName(path.c_str());
    const std::string stored = Store(record);
    EXPECT_EQ(stored.substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(stored.substr(5), path);
    const std::string file = qrt::test::ReadFile(path);
    EXPECT_EQ(file.substr(0, 4), std::string("\1\0\0\0", 4));
    // Storing leaves the record unmodified.
    EXPECT_FALSE(record.GetModified());

    CTerminalSettings read;
    Load(read, stored);
    // Loading reads the settings back from the named file, so the terminal type set on the
    // original data comes back through GetReadData.
    EXPECT_TRUE(read.IsLoaded());
    EXPECT_FALSE(read.GetIfFileEmbedded());
    ASSERT_NE(read.GetReadData(), nullptr);
    EXPECT_EQ(read.GetReadData()->GetTerminalType(), "vt100-external");
    EXPECT_EQ(read.GetEmulatorName(), "VT100");
}

TEST(TerminalSettingsTest, MissingFileShowsMessageAndIsNotLoaded) {
    // Resetting first means an expectation left by an earlier test cannot catch this test's
    // message box.
    qrt::ui::ResetAutomation();
    const std::string path = qrt::test::TestHome() + "/missing.zze";
    // A hand-built record in the stored form, naming a file that is never written.
    std::string stored = std::string(4, '\0') + static_cast<char>(path.size()) + path;
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    CTerminalSettings read;
    Load(read, stored);
    EXPECT_FALSE(read.IsLoaded());
    EXPECT_EQ(shown, "The following Terminal Settings file could not be opened:\n'" + path + "'");
    // Every expected dialog was met and none came unexpected.
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

} // namespace

#include "terminal/document/DocumentStrings.h"

namespace {

TEST(DocumentStringsTest, TableIsSortedWithoutRepeatsAndEveryTextIsThere) {
    std::size_t count = 0;
    const qrt::term::DocumentString* strings = qrt::term::DocumentStrings(&count);
    ASSERT_GT(count, 0u);
    // Strictly increasing ids prove both the sort order and that there are no repeats.
    for (std::size_t i = 1; i < count; ++i)
        EXPECT_LT(strings[i - 1].id, strings[i].id) << strings[i].id;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_NE(std::string(strings[i].text), "") << strings[i].id;
    EXPECT_EQ(qrt::term::DocumentText(183), "Error loading file");
    // An id that is not in the table yields an empty string, so an empty text in the table could
    // not be told apart from a missing id.
    EXPECT_EQ(qrt::term::DocumentText(1), "");
}

} // namespace

#include "platform/CException.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

namespace {

// A settings file that names a settings file (itself here) holds no settings: it is refused as damaged
// instead of being read again and again, and opening it in a session changes nothing.
TEST(TerminalSettingsTest, AFileThatNamesItselfIsRefused) {
    qrt::ui::ResetAutomation();
    const std::string path = qrt::test::TestHome() + "/loop.zze";
    // The file holds a record in the stored form that names its own path, so following that name
    // leads straight back to the same file.
    qrt::test::WriteFile(path, std::string(4, '\0') + static_cast<char>(path.size()) + path);
    CTerminalSettings read;
    // LoadFromFile lets the exception escape; the document path below reports the failure in a
    // message box instead.
    EXPECT_THROW(read.LoadFromFile(path.c_str()), CArchiveException);

    qrt::term::testing::TestKeyMapFactory keyMaps;
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    // OpenURL returns 0 on failure. The message is the path, then a newline and carriage return,
    // then the table text checked above.
    EXPECT_EQ(document.OpenURL(path.c_str()), 0);
    EXPECT_EQ(shown, path + "\n\rError loading file");
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
}

} // namespace
