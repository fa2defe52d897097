// The key-map archive of every version (fixtures written out byte by byte), the own ".zzk" file and the
// reference to it, files that refer to themselves, reported failures and the binding of libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "KeyMapTestSupport.h"
#include "platform/CException.h"
#include "platform/MessageBox.h"
#include "platform/TempFiles.h"
#include "platform/tests/OtherUsers.h"

namespace qrt::test {
namespace {

// One record: Shift and F5 (hot spots), sending the terminal key "Shift-F5" as "\E[28~".
Bytes& RecordBytes(Bytes& b) {
    b.newClass(1, "CMapData").u32(2);
    b.newClass(1, "CHotSpot").u32(0).u32(0).u32(0).u32(0).u32(16).u32(42).u8(0);
    b.classRef(3).u32(0).u32(0).u32(0).u32(0).u32(0x74).u32(63).u8(0);
    b.u32(1).newClass(1, "CMapItem").str("Shift-F5").u8(0xFF).u32(1).u8(1).u32(1).str("\\E[28~");
    return b;
}

std::string Version1() {
    Bytes b;
    b.u32(1).str("qrtvt100.dll").str("qrtkeyuk.dll").u32(1);
    return RecordBytes(b);
}

std::string Version2(unsigned embedded) {
    Bytes b;
    b.u32(2).u32(embedded).str("qrtvt100.dll").str("qrtkeyuk.dll").u32(1);
    return RecordBytes(b);
}

std::string Version3() {
    Bytes b;
    b.u32(3).str("VT100").u32(1).u32(1).str("qrtvt100.dll").str("qrtkeyuk.dll").u32(1);
    return RecordBytes(b);
}

std::string Reference(const std::string& path) {
    Bytes b;
    b.u32(3).str("VT100").u32(1).u32(0).str(path);
    return b;
}

CString TempPath(const char* prefix) {
    CString path = CreatePrivateTempFile(prefix);
    EXPECT_FALSE(path.empty());
    return path;
}

void WriteFile(const CString& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const CString& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class KeyMapArchive : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = SetMessageBoxHandler([this](HWND, const CString& text, const CString&, UINT) {
            messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxHandler(m_previous); }

    std::vector<CString> messages;

private:
    MessageBoxHandler m_previous;
};

TEST_F(KeyMapArchive, EveryVersionReadsItsFields) {
    // Version 1: no flags; the embedded flag stays as it was and the keyboard type comes from the
    // emulator's first supported keyboard.
    CKeyMapInfo v1;
    v1.SetIfFileEmbedded(FALSE);
    ReadInto(v1, Version1());
    EXPECT_FALSE(v1.GetIfFileEmbedded());
    EXPECT_EQ(v1.GetTermKeyboardTypeName(), "VT100");
    EXPECT_EQ(v1.GetTermDLLName(), "qrtvt100.dll");
    EXPECT_NE(v1.GetTermKeyboardDLLInstance(), nullptr);
    ASSERT_EQ(v1.GetNumberOfMapItems(), 1);
    EXPECT_EQ(Sends(v1, 63, 1), "\x1b[28~");
    // The terminal keys of the VT100: the arrows, PF1-PF4 and Delete in each of its four blocks.
    EXPECT_EQ(v1.GetTerminalKeyMappings().GetSize(), 36);

    // Version 2: the embedded flag, no type name or Alt-key flag.
    CKeyMapInfo v2;
    v2.SetProcessTerminalAltKey(TRUE);
    ReadInto(v2, Version2(1));
    EXPECT_TRUE(v2.GetIfFileEmbedded());
    EXPECT_TRUE(v2.GetProcessTerminalAltKey());
    EXPECT_EQ(v2.GetTermKeyboardTypeName(), "VT100");

    // Version 3: everything, and it stores back to the same bytes.
    CKeyMapInfo v3;
    ReadInto(v3, Version3());
    EXPECT_TRUE(v3.GetProcessTerminalAltKey());
    EXPECT_EQ(Store([&](CArchive& ar) { v3.Serialize(ar); }), Version3());
    // Older versions are written as version 3.
    EXPECT_EQ(Store([&](CArchive& ar) { v2.Serialize(ar); }).substr(0, 4), std::string("\3\0\0\0", 4));
}

TEST_F(KeyMapArchive, DamagedArchivesRaiseAndAreReportedWhereOpened) {
    std::string truncated = Version3();
    truncated.resize(truncated.size() - 3);
    CKeyMapInfo map;
    EXPECT_THROW(Load(truncated, [&](CArchive& ar) { map.Serialize(ar); }), CArchiveException);

    Bytes huge;
    huge.u32(3).str("").u32(0).u32(1).str("").str("").u32(0x7FFFFFFF);
    EXPECT_THROW(Load(huge, [&](CArchive& ar) { map.Serialize(ar); }), CArchiveException);

    const CString path = TempPath("dmg");
    WriteFile(path, truncated);
    EXPECT_FALSE(map.OpenKeyMap(path.c_str()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to load " + path + " !!");
}

TEST_F(KeyMapArchive, AMapInItsOwnFileIsAReferenceInTheSession) {
    const CString own = TempPath("own");
    CKeyMapInfo map;
    ReadInto(map, Version3());
    map.SetIfFileEmbedded(FALSE);
    ASSERT_TRUE(map.SaveToFile(own.c_str()));
    EXPECT_FALSE(map.IsModified());
    EXPECT_EQ(map.GetFileName(), own);
    // The own file always holds the whole map, embedded.
    EXPECT_EQ(ReadFile(own), Version3());

    // The session holds the name only, and saving the session rewrites the own file.
    WriteFile(own, "");
    const std::string session = Store([&](CArchive& ar) { map.Serialize(ar); });
    EXPECT_EQ(session, Reference(own));
    EXPECT_EQ(ReadFile(own).size(), Version3().size());

    // Reading the session reads the own file and keeps the map's embedded flag 0.
    CKeyMapInfo back;
    ReadInto(back, session);
    EXPECT_FALSE(back.GetIfFileEmbedded());
    EXPECT_EQ(back.GetFileName(), own);
    EXPECT_EQ(Sends(back, 63, 1), "\x1b[28~");
    EXPECT_TRUE(messages.empty());
}

// The map's file and its report are saved as every save is: through the user's own link to the file it
// leads to, which keeps its mode; never through another user's link in /tmp (the report says it failed).
TEST_F(KeyMapArchive, AMapIsSavedAsEverySaveIs) {
    namespace fs = std::filesystem;
    CKeyMapInfo map;
    ReadInto(map, Version3());
    const CString own = TempPath("lnk");
    WriteFile(own, "the user's");
    fs::permissions(own.c_str(), fs::perms(0640));
    const CString link = own + ".link";
    fs::create_symlink(own.c_str(), link.c_str());
    for (const bool report : {false, true}) {
        WriteFile(own, "the user's");
        ASSERT_TRUE(report ? map.SaveContents(link.c_str()) : map.SaveToFile(link.c_str()));
        EXPECT_TRUE(fs::is_symlink(link.c_str()));
        EXPECT_EQ(ReadFile(own), Version3());
        EXPECT_EQ(fs::status(own.c_str()).permissions(), fs::perms(0640));
    }
    fs::remove(link.c_str());
    if (geteuid() != 0)
        return;
    const qrt::test::SharedFolders folders;
    const std::string roots = folders["private"] + "/roots";
    std::ofstream(roots) << "root's";
    const std::string planted = folders["tmp"] + "/map.zzk";
    fs::create_symlink(roots, planted);
    ASSERT_EQ(lchown(planted.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
    EXPECT_FALSE(map.SaveToFile(planted.c_str()));
    EXPECT_FALSE(map.SaveContents(planted.c_str()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to save " + planted + " !!");
    EXPECT_EQ(ReadFile(roots), "root's");
}

TEST_F(KeyMapArchive, FilesReferringToThemselvesAreRefused) {
    const CString a = TempPath("sra");
    const CString b = TempPath("srb");
    WriteFile(a, Reference(a));
    CKeyMapInfo map;
    EXPECT_THROW(map.LoadFromFile(a.c_str()), CArchiveException);
    EXPECT_FALSE(map.OpenKeyMap(a.c_str()));
    EXPECT_EQ(messages.size(), 1u);

    // Through another file.
    WriteFile(a, Reference(b));
    WriteFile(b, Reference(a));
    EXPECT_THROW(map.LoadFromFile(a.c_str()), CArchiveException);
    // A chain that ends in a map is fine, and can be read again.
    WriteFile(b, Version3());
    EXPECT_TRUE(map.LoadFromFile(a.c_str()));
    EXPECT_TRUE(map.LoadFromFile(a.c_str()));
    EXPECT_EQ(map.GetNumberOfMapItems(), 1);
}

TEST_F(KeyMapArchive, WriteFailuresAreReported) {
    CKeyMapInfo map;
    ReadInto(map, Version3());
    const CString missing = "/nonexistent-folder/map.zzk";
    EXPECT_FALSE(map.SaveToFile(missing.c_str()));
    EXPECT_FALSE(map.SaveContents(missing.c_str()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to save " + missing + " !!");

    // A session whose own file cannot be written still stores its reference, and says so.
    map.SetIfFileEmbedded(FALSE);
    Bytes reference;
    reference.u32(3).str("VT100").u32(1).u32(0).str("");
    EXPECT_EQ(Store([&](CArchive& ar) { map.Serialize(ar); }), reference.str());
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(KeyMapArchive, MissingOwnFileIsReportedAndKeptAsTheName) {
    CKeyMapInfo map;
    ReadInto(map, Reference("/nonexistent-folder/gone.zzk"));
    EXPECT_EQ(map.GetNumberOfMapItems(), 0);
    EXPECT_EQ(map.GetFileName(), "/nonexistent-folder/gone.zzk");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to load /nonexistent-folder/gone.zzk !!");
}

TEST_F(KeyMapArchive, LibrariesComeOnlyFromThePlugInFolder) {
    qrt::keymap::KeyMapArchiveWriter writer;
    writer.KeyMap("", "/tmp/elsewhere/qrtvt100.dll", "C:\\Program Files\\Other\\QRTKEYUK.DLL", {});
    CKeyMapInfo map;
    ReadInto(map, writer.Bytes());
    // The folder part is dropped: the installation's plug-ins of those names are bound.
    EXPECT_EQ(map.GetPCDLLInstance(), LoadLibrary("qrtkeyuk.dll"));
    EXPECT_EQ(map.GetTermDLLInstance(), LoadLibrary("qrtvt100.dll"));

    qrt::keymap::KeyMapArchiveWriter elsewhere;
    elsewhere.KeyMap("", "", "/tmp/libc.so.6", {});
    CKeyMapInfo other;
    ReadInto(other, elsewhere.Bytes());
    EXPECT_EQ(other.GetPCDLLInstance(), nullptr);
}

TEST_F(KeyMapArchive, DefaultsOfAKeyboardTypeWithoutALayoutAreReported) {
    CKeyMapInfo map;
    ReadInto(map, Version3());
    EXPECT_FALSE(map.OpenDefaults("qrtvt100.dll", "No Such Keyboard"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Failed to load default mapping from TE DLL.");
    EXPECT_EQ(map.GetNumberOfMapItems(), 0);
}

} // namespace
} // namespace qrt::test
