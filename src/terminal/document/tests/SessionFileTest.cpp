// The session file: hand-written files of the oldest, middle and current versions, round trips, and
// damaged files that must leave the open session as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "platform/ProfileFile.h"
#include "platform/ui/Automation.h"
#include "rules/CParseDetails.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/CMenuCustomData.h"
#include "utils/CRemoteSequence.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

class CKeyMapInfo;

namespace {

std::string Folder() {
    const std::string folder = qrt::test::TestHome() + "/sessions";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes a session file field by field as the file layout gives them, for one file version. Components
// are written by their own classes through the same archive.
std::string WriteFixture(DWORD version, const std::string& path) {
    // The archive writes into memory first; the bytes are copied to the file only after the
    // archive is closed.
    CMemFile memory;
    {
        // The archive knows objects by address: every object written stays alive until it is closed.
        CParseDetails rules;
        CMenuCustomData popup;
        CMenuCustomData toolbar;
        // The two menu objects differ only in kind, so the popup and the toolbar are read back
        // through their own Serialize.
        toolbar.SetKind(CMenuCustomData::kindToolbar);
        CArchive ar(&memory, CArchive::store);
        ar << version;
        // Only versions 40010 and later store the initial window. Older files leave it at 2524, as
        // the version cases expect.
        if (version >= 40010)
            ar << static_cast<DWORD>(2527);
        // The first byte holds 44 and the remaining 43 bytes are zero; all 44 are written raw,
        // with no length prefix.
        BYTE placement[44] = {44};
        ar.Write(placement, sizeof placement);
        // Of these fields, the loader reads 4096 back as readBufferSize and "ls -l" as
        // remoteCommand.
        ar << DWORD{1} << DWORD{1} << DWORD{0} << DWORD{4096} << DWORD{1} << DWORD{0} << CString("ls -l");
        CConnectInfo connect;
        connect.SetProtocolName("telnet");
        connect.SetHostName("fixture.host");
        ar.WriteObject(&connect);
        // Terminal settings, embedded: the flag, the emulator name, the terminal data.
        CTeData terminal;
        terminal.SetTerminalType("vt100-fixture");
        ar << DWORD{1} << CString("VT100");
        ar.WriteObject(&terminal);
        if (version == 1) {
            // The key map as a whole object of the key map's class, in the key map's first form.
            const WORD newClass = 0xFFFF, schema = 1, nameLength = 11;
            // Writes by hand a new-class tag, a schema and the length of the class name, followed
            // by the name's characters and the fields.
            ar << newClass << schema << nameLength;
            ar.Write("CKeyMapInfo", nameLength);
            ar << DWORD{1} << CString("qrtvt100.dll") << CString("qrtkeyuk.dll") << DWORD{0};
        } else {
            ar << DWORD{3} << CString("VT100 PC") << DWORD{0} << DWORD{1} << CString("qrtvt100.dll")
               << CString("qrtkeyuk.dll") << DWORD{0};
        }
        // Closure options: close on disconnect and prompt, no sequence.
        ar << DWORD{5};
        // A null object reference stands in the closure options' place, followed by the help
        // sequence that GetHelpSequence returns as "help\\r".
        ar.WriteObject(nullptr);
        CRemoteSequence help("help\\r", TRUE, FALSE);
        ar.WriteObject(&help);
        ar << CString(version >= 35010 ? ".\\start.zzs" : "/scripts/start.zzs") << DWORD{0} << DWORD{1};
        // Version 1 stores no rules, and versions below 7 store no popup menu, so those files load
        // with the defaults.
        if (version >= 2)
            rules.SerializeForSession(ar);
        if (version >= 7) {
            ar << DWORD{1};
            popup.Serialize(ar);
        }
        // The DWORD for version 8 is read as runAsXClient, so version 1 loads 0 and every later
        // case loads 1.
        if (version >= 8)
            ar << DWORD{1};
        if (version >= 9)
            ar << CString("xprefix") << CString("");
        // Two doubles follow; the first, 0.25, is read back as brightness.
        if (version >= 10)
            ar << 0.25 << 0.75 << DWORD{0};
        if (version >= 12)
            ar << DWORD{1} << DWORD{1};
        if (version >= 14) {
            ar << CString("/logs/capture.log") << DWORD{1} << DWORD{1} << DWORD{0} << CString("lp0")
               << DWORD{1};
            ar << DWORD{0}; // no capture font
            ar << DWORD{7} << DWORD{8};
        }
        // This 9 is the value the test later checks as capturePrinterOptions[2].
        if (version >= 15)
            ar << DWORD{9};
        if (version >= 16) {
            ar << DWORD{1};
            toolbar.Serialize(ar);
            // The four ints 10, 20, 300 and 40 form the docked rectangle, 55 and 66 the floating
            // point, and 59420 the dock bar. Version 1 loads the default 59419 instead.
            ar << DWORD{1} << DWORD{0} << 10 << 20 << 300 << 40 << 55 << 66 << DWORD{59420} << DWORD{0};
        }
        // This 0 is read as imageSupport (default 1); the 35020 field below is read as
        // showWindowTitle, and the 60100 field as mergeBorders.
        if (version >= 40020)
            ar << DWORD{0};
        if (version >= 35020)
            ar << DWORD{0};
        if (version >= 42010)
            ar << DWORD{0x8000} << CString("") << CString("My caption");
        if (version >= 60100)
            ar << DWORD{0};
        ar.WriteCount(0); // no embedded items
        // Close flushes the archive's buffer into memory, so it must come before GetLength.
        // Otherwise the tail of the file would be missing.
        ar.Close();
    }
    const auto size = static_cast<std::size_t>(memory.GetLength());
    std::string bytes(size, '\0');
    memory.SeekToBegin();
    memory.Read(bytes.data(), static_cast<UINT>(size));
    qrt::test::WriteFile(path, bytes);
    return bytes;
}

class SessionFileTest : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    TestKeyMapFactory m_keyMaps;
};

// One row per file version, holding the values a load must produce, which are either read from the
// fixture or taken from the defaults where that version lacks the field.
struct VersionCase {
    DWORD version;
    const char* script; // as the document holds it after loading (relative names made absolute)
    DWORD initialWindow;
    DWORD imageSupport;
    DWORD mergeBorders;
    bool popupFromFile; // the popup menu was read (else the default)
    DWORD xClient;
    DWORD titleOptions;
    const char* caption;
    DWORD captureOutput;
    DWORD toolbarDockBar;
};

TEST_F(SessionFileTest, FixturesOfEachVersionLoadWithTheirValuesAndDefaults) {
    const std::string folder = Folder();
    // For example, version 35010 lacks the fields from 35020 onward: it keeps imageSupport 1,
    // titleOptions 0xC000 and an empty caption, but it does get the relative script.
    const VersionCase cases[] = {
        {1, "/scripts/start.zzs", 2524, 1, 1, false, 0, 0xC000, "", 3, 59419},
        {16, "/scripts/start.zzs", 2524, 1, 1, true, 1, 0xC000, "", 1, 59420},
        {35010, "start.zzs", 2524, 1, 1, true, 1, 0xC000, "", 1, 59420},
        {42010, "start.zzs", 2527, 0, 1, true, 1, 0x8000, "My caption", 1, 59420},
        {60100, "start.zzs", 2527, 0, 0, true, 1, 0x8000, "My caption", 1, 59420},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string path = folder + "/v" + std::to_string(c.version) + ".zzt";
        WriteFixture(c.version, path);
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
        const CZnltermDoc::SessionValues& v = document.m_Session;
        EXPECT_EQ(document.GetFileVersion(), c.version);
        EXPECT_EQ(v.initialWindow, c.initialWindow);
        EXPECT_EQ(v.startupOption, 1u);
        EXPECT_EQ(v.readBufferSize, 4096u);
        EXPECT_EQ(v.remoteCommand, "ls -l");
        EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "fixture.host");
        EXPECT_EQ(document.GetTeData()->GetTerminalType(), "vt100-fixture");
        EXPECT_TRUE(document.GetClosureInfo()->GetCloseOnDisconnect());
        EXPECT_FALSE(document.GetClosureInfo()->GetSendSequence());
        EXPECT_EQ(document.GetHelpSequence(), "help\\r");
        // Relative names are made absolute against the folder the session was opened from; older
        // absolute names are kept as written.
        const std::string script = c.version >= 35010 ? folder + "/" + c.script : std::string(c.script);
        EXPECT_EQ(v.startupScript, script);
        EXPECT_EQ(v.statusBarShown, 0u);
        EXPECT_EQ(v.runAsXClient, c.xClient);
        if (c.xClient) {
            EXPECT_EQ(v.xClientPrefix, "xprefix");
        }
        EXPECT_EQ(v.imageSupport, c.imageSupport);
        EXPECT_EQ(v.showWindowTitle, c.version >= 35020 ? 0u : 1u);
        EXPECT_EQ(v.titleOptions, c.titleOptions);
        EXPECT_EQ(v.customCaption, c.caption);
        EXPECT_EQ(v.mergeBorders, c.mergeBorders);
        EXPECT_EQ(v.captureOutput, c.captureOutput);
        EXPECT_EQ(v.configToolbarDockBar, c.toolbarDockBar);
        if (c.version >= 16) {
            EXPECT_EQ(v.configToolbarRect.right, 300);
            EXPECT_EQ(v.configToolbarFloat.y, 66);
            EXPECT_EQ(v.capturePrinterOptions[2], 9u);
            EXPECT_FALSE(v.captureFontSet);
            EXPECT_DOUBLE_EQ(v.brightness, 0.25);
        }
        // All five versions, including those with no popup in the file, load a menu whose base
        // command ID is 33000.
        EXPECT_EQ(document.GetPopupMenu().GetBaseCommandID(), 33000);
    }
}

TEST_F(SessionFileTest, SavedSessionReadsBackAndStoresTheCurrentVersion) {
    const std::string path = Folder() + "/round.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        GiveConnection(document, "round.host");
        document.GetConnectInfo()->SetPassword("s3cret-word");
        document.m_Session.readBufferSize = 777;
        document.m_Session.startupScript = Folder() + "/login.zzs";
        document.m_Session.customCaption = "Caption";
        document.m_Session.configToolbarRect = RECT{1, 2, 3, 4};
        document.GetClosureInfo()->SetSendSequence(TRUE, "exit\\r");
        document.SetHelpSequence("?");
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    const std::string bytes = qrt::test::ReadFile(path);
    DWORD version = 0;
    // The first four bytes of the file are the version DWORD, copied out in the machine's byte
    // order.
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 60100u);
    // The start-up script is stored relative to the session file.
    EXPECT_NE(bytes.find("./login.zzs"), std::string::npos);
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos); // a password never reaches the file

    CZnltermDoc reread;
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    EXPECT_STREQ(reread.GetConnectInfo()->GetHostName(), "round.host");
    EXPECT_EQ(reread.m_Session.readBufferSize, 777u);
    EXPECT_EQ(reread.m_Session.startupScript, Folder() + "/login.zzs");
    EXPECT_EQ(reread.m_Session.customCaption, "Caption");
    EXPECT_EQ(reread.m_Session.configToolbarRect.bottom, 4);
    EXPECT_EQ(reread.GetClosureInfo()->GetReadableSequence(), "exit\\r");
    EXPECT_EQ(reread.GetHelpSequence(), "?");
    // Reading back also records the file's path and leaves the session writable.
    EXPECT_EQ(reread.GetPathName(), path);
    EXPECT_FALSE(reread.IsReadOnlySession());
}

// A session saves under any name its folder allows, up to the longest a name may be, and nothing of the
// save is left beside it.
TEST_F(SessionFileTest, ASessionSavesUnderTheLongestNameItsFolderAllows) {
    const std::string folder = Folder() + "/long";
    std::filesystem::create_directories(folder);
    // Each name is exactly length bytes long: length minus 4 copies of 's' plus ".zzt". For
    // example, 255 means 251 's' characters.
    for (const std::size_t length : {size_t{249}, size_t{255}}) {
        const std::string path = folder + "/" + std::string(length - 4, 's') + ".zzt";
        {
            CZnltermDoc document;
            ASSERT_TRUE(document.OnNewDocument());
            GiveConnection(document, "long.host");
            EXPECT_TRUE(document.OnSaveDocument(path.c_str())) << length;
        }
        CZnltermDoc reread;
        ASSERT_TRUE(reread.OnNewDocument());
        ASSERT_TRUE(reread.OnOpenDocument(path.c_str())) << length;
        EXPECT_STREQ(reread.GetConnectInfo()->GetHostName(), "long.host") << length;
        std::filesystem::remove(path);
    }
    // Every saved file was removed above, so an empty folder shows that no temporary or partial
    // file was left behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A session saved through a link is written where the link points and the link stays; a private session
// file stays private, and a new one takes the mode the umask gives.
TEST_F(SessionFileTest, ASessionSavedThroughALinkOrPrivateKeepsWhatItWas) {
    const std::string folder = Folder() + "/linked";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/real");
    const std::string real = folder + "/real/s.zzt", link = folder + "/s.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        GiveConnection(document, "first.host");
        ASSERT_TRUE(document.OnSaveDocument(real.c_str()));
    }
    // umask can only be read by setting it, so the old mask is captured here and put back on the
    // next line.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    struct stat status {};
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    // A newly saved file gets 0666 minus the umask; with umask 022 that is 0644.
    EXPECT_EQ(status.st_mode & 0777, 0666u & ~umask);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // The link's target is relative, so it resolves from the folder the link sits in.
    std::filesystem::create_symlink("real/s.zzt", link);
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_TRUE(document.OnOpenDocument(link.c_str()));
        GiveConnection(document, "linked.host");
        ASSERT_TRUE(document.OnSaveDocument(link.c_str()));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    // Masking with 07777 also catches special bits, not only the permissions, so the mode must be
    // 0600 and nothing more.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    CZnltermDoc reread;
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(real.c_str()));
    EXPECT_STREQ(reread.GetConnectInfo()->GetHostName(), "linked.host");
}

TEST_F(SessionFileTest, DamagedFilesAreRefusedAndLeaveTheOpenSessionAlone) {
    const std::string folder = Folder();
    const std::string good = folder + "/good.zzt";
    const std::string bytes = WriteFixture(60100, good);
    // Cut inside the fixed header, inside the connection settings, inside the toolbar rectangle (the
    // last 30 bytes hold it and the fields after it), and a garbage class name.
    const std::size_t toolbarRect = bytes.size() - (2 + 4 + 11 + 1 + 4 + 4 + 4 + 4 + 4 + 8 + 16);
    // The expression counts back from the end: the 2-byte item count, the 60100 DWORD, the 11-byte
    // caption, the 1-byte empty string, four DWORDs, the 8-byte point and the 16-byte rectangle,
    // 62 bytes in all.
    int rect[4];
    std::memcpy(rect, bytes.data() + toolbarRect, sizeof rect);
    // rect[2] is the right edge, so finding 300 confirms the offset before the cut at toolbarRect
    // + 8, which ends halfway through the rectangle.
    ASSERT_EQ(rect[2], 300); // the fixture's docked rectangle: 10, 20, 300, 40
    struct Cut {
        const char* name;
        std::string content;
    } cuts[] = {
        {"empty", ""},
        {"header", bytes.substr(0, 30)},
        {"connection", bytes.substr(0, 90)},
        {"toolbar rectangle", bytes.substr(0, toolbarRect + 8)},
        {"string longer than the file",
         [&] {
             std::string damaged = bytes;
             // Finds the remote command with its 1-byte length in front, so that length byte and
             // the five characters can be replaced together.
             const std::size_t at = damaged.find("\x05ls -l");
             // The six bytes are replaced with seven, which, as the case's name says, declare a
             // string longer than the file.
             damaged.replace(at, 6, std::string("\xFF\xFF\xFF\xF0\xFF\xFF\x7F", 7));
             return damaged;
         }()},
        {"bad class",
         [&] {
             std::string damaged = bytes;
             const std::size_t at = damaged.find("CConnectInfo");
             // Changing the class name's second character leaves a name the loader does not know.
             damaged[at + 1] = '#';
             return damaged;
         }()},
    };
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    // The good file is loaded once; every refused file afterwards must leave its path and values
    // in place.
    ASSERT_TRUE(document.OnOpenDocument(good.c_str()));
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        const std::string path = folder + "/damaged.zzt";
        qrt::test::WriteFile(path, cut.content);
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_FALSE(document.OnOpenDocument(path.c_str()));
        // Why, too: a short file is cut, a damaged one holds what no session file does.
        const CString said = path + "\n\rError loading file: ";
        // Every refusal gives the same prefix and ends with a full stop, whatever the cause.
        EXPECT_EQ(shown.substr(0, said.size()), said);
        EXPECT_EQ(shown.back(), '.');
        if (cut.name == std::string("empty")) {
            EXPECT_EQ(shown, said + "unexpected end of archive.");
        }
        if (cut.name == std::string("bad class")) {
            EXPECT_EQ(shown, said + "unexpected or unknown class in archive.");
        }
        // A failed open changes none of the document's state: its path, host, buffer size,
        // terminal type and caption are all still those of the good file.
        EXPECT_EQ(document.GetPathName(), good);
        EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "fixture.host");
        EXPECT_EQ(document.m_Session.readBufferSize, 4096u);
        EXPECT_EQ(document.GetTeData()->GetTerminalType(), "vt100-fixture");
        EXPECT_EQ(document.m_Session.customCaption, "My caption");
    }
    // A named pipe never gives the file's end; opening one waited for a writer for ever.
    const std::string pipe = folder + "/pipe.zzt";
    std::filesystem::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    // The open must refuse the pipe by what kind of file it is, rather than reading from it.
    EXPECT_FALSE(document.OnOpenDocument(pipe.c_str()));
    EXPECT_EQ(shown, pipe + "\n\rError loading file: not a file but a device, a pipe or a socket.");
    EXPECT_EQ(document.GetPathName(), good);
}

TEST_F(SessionFileTest, SessionWithoutCaptureFontWritesOneZero) {
    const std::string path = Folder() + "/nofont.zzt";
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    const std::string bytes = qrt::test::ReadFile(path);
    // Capture file name (empty), output 3, 0, 0, printer name (empty), raw 0, then the single 0 and the
    // three option words 1, 1, 1.
    const std::string expected = std::string("\0", 1) + std::string("\3\0\0\0", 4) + std::string(8, '\0') +
                                 std::string("\0", 1) + std::string(4, '\0') + std::string(4, '\0') +
                                 std::string("\1\0\0\0\1\0\0\0\1\0\0\0", 12);
    // The capture fields of a default session appear in the file as one run of bytes, matching the
    // layout in the comment above.
    EXPECT_NE(bytes.find(expected), std::string::npos);
}

TEST_F(SessionFileTest, ReadOnlyFileMarksTheSessionReadOnly) {
    const std::string path = Folder() + "/readonly.zzt";
    WriteFixture(60100, path);
    // Leaves the file readable by its owner only. Root can still write it, so that case is
    // skipped.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    if (geteuid() == 0)
        GTEST_SKIP() << "every file is writable for root";
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    EXPECT_TRUE(document.IsReadOnlySession());
}

} // namespace

namespace {

TEST_F(SessionFileTest, PopupMenuInItsOwnFileIsWrittenThereAndNamedInTheSession) {
    const std::string path = Folder() + "/ownmenu.zzt";
    const std::string menuFile = Folder() + "/popup.mnu";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        // With the menu not embedded, saving writes the menu into its own file and the session
        // stores only that file's path, not the menu's name.
        document.GetPopupMenu().SetIfFileEmbedded(FALSE);
        document.GetPopupMenu().SetFileName(menuFile.c_str());
        document.GetPopupMenu().SetName("Own Menu");
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    EXPECT_TRUE(std::filesystem::exists(menuFile));
    const std::string bytes = qrt::test::ReadFile(path);
    EXPECT_NE(bytes.find(menuFile), std::string::npos);
    EXPECT_EQ(bytes.find("Own Menu"), std::string::npos);

    CZnltermDoc reread;
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(path.c_str()));
    EXPECT_FALSE(reread.GetPopupMenu().GetIfFileEmbedded());
    // The name comes back from the menu file that the session points to.
    EXPECT_STREQ(reread.GetPopupMenu().GetName(), "Own Menu");
}

// A session opened while the program runs embedded or for automation does not connect at once: its
// start-up waits for its view, unless automation's own OpenFile opened it.
TEST_F(SessionFileTest, OpenedEmbeddedTheStartUpWaitsUnlessAutomationOpenedIt) {
    const std::string path = Folder() + "/embedded-start.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    CZnltermDoc::SetProgramEmbedded(TRUE);
    for (const BOOL byAutomation : {FALSE, TRUE}) {
        SCOPED_TRACE(byAutomation);
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.SetDrivenByAutomation(byAutomation);
        ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
        // The pending start-up is handed out once and then cleared, so the second call is always
        // false.
        EXPECT_EQ(document.TakeStartupPending(), !byAutomation);
        EXPECT_FALSE(document.TakeStartupPending()) << "taken once";
    }
    CZnltermDoc::SetProgramEmbedded(FALSE);
}

} // namespace

namespace {

// A session moved away from its border picture finds the picture beside itself; without one anywhere
// the session gets the plain border and says so.
TEST_F(SessionFileTest, AMovedBorderPictureIsFoundBesideTheSessionOrDropped) {
    const std::string folder = Folder() + "/moved";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/bordered.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        // The picture is saved under a path that does not exist, so on opening the loader looks
        // for the same file name in the session's own folder.
        document.GetTeData()->m_strAltLineDrawingName = "/no/such/place/tiles.bmp";
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    // Two bytes are enough here, since this step checks only that the picture is found by its name
    // beside the session.
    qrt::test::WriteFile(folder + "/tiles.bmp", "BM");
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    EXPECT_EQ(document.GetTeData()->m_strAltLineDrawingName, folder + "/tiles.bmp");

    std::filesystem::remove(folder + "/tiles.bmp");
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    // The same document is opened again; this time no picture exists anywhere, so the message is
    // shown and the border falls back to "(None)".
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    EXPECT_EQ(shown, "Failed to load Patterned Border style.");
    EXPECT_EQ(document.GetTeData()->m_strAltLineDrawingName, "(None)");
}

} // namespace

namespace {

// With an X server installed the sessions' X client prefix and suffix come from the installation, which
// gets the defaults the first time; without one there are none.
TEST(XClientDefaults, AnInstalledXServerGivesThePrefixAndSuffixAndKeepsThem) {
    constexpr const char* kKey = "Common\\Emulators";
    // Clears the stored prefix and suffix and the installation path, so the first read starts with
    // nothing set.
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Prefix", 1);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Suffix", 1);
    WritePrivateProfileString("Trelmint", "InstalledPath", nullptr, "trelmint.ini");
    // Both values start non-empty, which shows that without an installation they are set to empty
    // rather than left unchanged.
    CString prefix = "left over";
    CString suffix = "left over";
    CZnltermDoc::ReadXClientDefaults(prefix, suffix);
    EXPECT_EQ(prefix, "");
    EXPECT_EQ(suffix, "");

    WritePrivateProfileString("Trelmint", "InstalledPath", "/opt/xserver", "trelmint.ini");
    CZnltermDoc::ReadXClientDefaults(prefix, suffix);
    EXPECT_EQ(prefix, "(nohup");
    EXPECT_EQ(suffix.rfind("-display ", 0), 0u) << suffix;
    EXPECT_EQ(suffix.substr(suffix.size() - std::strlen(":0 &);sleep 5;exit")), ":0 &);sleep 5;exit");
    CString stored;
    GetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Suffix", REG_SZ + REG_CSTRING, &stored, 0, 1);
    EXPECT_EQ(stored, suffix);

    // What the administrator set stays.
    const CString custom = "nohup xterm-wrapper";
    // A prefix that is already stored is read back as it is instead of being replaced by the
    // default.
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Prefix", REG_SZ + REG_CSTRING, &custom, 0, 1);
    CZnltermDoc::ReadXClientDefaults(prefix, suffix);
    EXPECT_EQ(prefix, custom);
    // Removes the installation path and both stored values, so the test leaves nothing behind.
    WritePrivateProfileString("Trelmint", "InstalledPath", nullptr, "trelmint.ini");
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Prefix", 1);
    DeleteRegValue(HKEY_LOCAL_MACHINE, kKey, "X Client Suffix", 1);
}

} // namespace
