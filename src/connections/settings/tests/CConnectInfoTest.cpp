// The connection settings record: the block its setters build, the archive forms read from hand-built
// fixtures of every layout and stored byte for byte, the checks on damaged blocks, the password that
// never reaches a file, the connection file, and the plug-in services.
#include "connections/settings/CConnectInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "connections/telnet/TelnetPlugin.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CMemFile.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"
#include "utils/ErrorValue.h"
#include "utils/RegistryHelpers.h"

using Bytes = std::vector<BYTE>;

namespace {

// Little-endian fixture bytes.
struct Writer {
    Bytes bytes;
    Writer& D(DWORD v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
    Writer& W(WORD v) {
        bytes.push_back(static_cast<BYTE>(v));
        bytes.push_back(static_cast<BYTE>(v >> 8));
        return *this;
    }
    Writer& B(BYTE v) {
        bytes.push_back(v);
        return *this;
    }
    Writer& S(const std::string& text) { // bytes, with a NUL
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return *this;
    }
    Writer& Z(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    Writer& Raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    Writer& Counted(const std::string& text) { // the archive's string
        bytes.push_back(static_cast<BYTE>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

Bytes TelnetDataBytes(WORD port, DWORD binary) {
    return Writer().D(PROTOCOL_DATA_TELNET).D(16).W(port).W(0).D(binary).bytes;
}

// A current-layout block as a file holds it: host, user, the password's 3 characters as NULs,
// protocol, server command, printer; Telnet data after the strings.
Bytes CurrentBlock() {
    Writer strings;
    strings.S("unixbox").S("fred").Z(4).S("telnet").S("exec x").S("lp1");
    // offsets: host 81, user 89, password 94, protocol 98, command 105, printer 112; 35 bytes
    Writer block;
    block.D(9999).D(81).D(81).D(89).D(94).D(0).D(1).D(0).D(98).D(1).D(116).D(35);
    block.D(20).D(2).D(1).D(105).D(0).D(1).D(1).D(112).B(0);
    return block.Raw(strings.bytes).Raw(TelnetDataBytes(2323, 1)).bytes;
}

Bytes EmbeddedRecord(const Bytes& block, DWORD useSetupDefaults = 0) {
    return Writer()
        .D(0xFFFFFFFF)
        .D(51000)
        .D(static_cast<DWORD>(block.size()))
        .D(1)
        .Raw(block)
        .D(useSetupDefaults)
        .bytes;
}

// Loads the object from archive bytes; the bytes left unread.
size_t Load(CConnectInfo& info, const Bytes& bytes) {
    Bytes copy = bytes;
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    info.Serialize(ar);
    size_t left = static_cast<size_t>(ar.GetBytesLeft());
    ar.Close();
    return left;
}

Bytes Store(CConnectInfo& info) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        info.Serialize(ar);
        ar.Close();
    }
    const UINT length = static_cast<UINT>(file.GetLength());
    BYTE* data = file.Detach();
    Bytes bytes(data, data + length);
    std::free(data);
    return bytes;
}

std::string Str(const char* text) {
    return text ? text : "<null>";
}

} // namespace

TEST(CConnectInfo, NewBlockTakesTheUserDefaults) {
    CConnectInfo plain;
    EXPECT_EQ(plain.GetConnectionInfo()->signature, 9999u);
    EXPECT_EQ(plain.GetConnectionInfo()->headerSize, 81u);
    EXPECT_EQ(plain.GetConnectTimeout(), 10u);
    EXPECT_EQ(plain.IsPasswordRequired(), 0);
    EXPECT_EQ(plain.GetUserNameOption(), 1u);
    EXPECT_TRUE(plain.IsAutoDisconnectSet());
    EXPECT_TRUE(plain.IsUpdateUtmpFileSet());
    EXPECT_FALSE(plain.IsHostSupportEnabled());
    EXPECT_EQ(plain.GetHostName(), nullptr);
    EXPECT_EQ(plain.GetProtocolData(), nullptr);
    EXPECT_EQ(plain.GetIfFileEmbedded(), 1);
    EXPECT_EQ(plain.GetArchiveVersion(), 51000u);

    DWORD one = 1, two = 2;
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common", "Password Required", REG_DWORD, &one, 4, 1));
    ASSERT_TRUE(SetRegValue(HKEY_CURRENT_USER, "Common", "UserNameOption", REG_DWORD, &two, 4, 1));
    CConnectInfo typed(2, 1);
    EXPECT_EQ(typed.IsPasswordRequired(), 1);
    EXPECT_EQ(typed.GetUserNameOption(), 2u);
    EXPECT_EQ(typed.GetProtocolType(), 2u);
    EXPECT_EQ(typed.GetHostSupportPage(), 1);
    CString command;
    EXPECT_EQ(typed.GetDefaultHssCmd(command), 1);
    EXPECT_EQ(command, "exec znl_ixsrv");
}

TEST(CConnectInfo, SettersRebuildTheBlockInStringOrder) {
    CConnectInfo info;
    const Bytes data = TelnetDataBytes(2323, 1);
    ASSERT_TRUE(info.UpdateInfo("host", "user", "pw", "telnet", 1, 1,
                                reinterpret_cast<const str_protocol_data*>(data.data()), 30, 2, 1, "cmd", 0,
                                1, 1, "prn"));
    const str_connect_info* block = info.GetConnectionInfo();
    EXPECT_EQ(block->hostNameOffset, 81u);
    EXPECT_EQ(block->userNameOffset, 86u);
    EXPECT_EQ(block->passwordOffset, 91u);
    EXPECT_EQ(block->protocolNameOffset, 94u);
    EXPECT_EQ(block->serverCommandOffset, 101u);
    EXPECT_EQ(block->printerNameOffset, 105u);
    EXPECT_EQ(block->stringBytes, 28u);
    EXPECT_EQ(block->protocolDataOffset, 109u);
    EXPECT_EQ(std::memcmp(info.GetProtocolData(), data.data(), 16), 0);

    // Each setter keeps everything else.
    ASSERT_TRUE(info.SetHostName(""));
    EXPECT_EQ(info.GetHostName(), nullptr);
    EXPECT_EQ(info.GetConnectionInfo()->hostNameOffset, 0u);
    ASSERT_TRUE(info.SetUserName("someone"));
    ASSERT_TRUE(info.SetConnectTimeout(45));
    ASSERT_TRUE(info.SetUserNameOption(0));
    ASSERT_TRUE(info.SetPasswordRequired(0));
    ASSERT_TRUE(info.SetProtocolType(2));
    EXPECT_EQ(Str(info.GetUserNameA()), "someone");
    EXPECT_EQ(Str(info.GetPassword()), "pw");
    EXPECT_EQ(Str(info.GetProtocolName()), "telnet");
    EXPECT_EQ(Str(info.GetHSSCmd()), "cmd");
    EXPECT_EQ(Str(info.GetPrinterName()), "prn");
    EXPECT_EQ(info.GetConnectTimeout(), 45u);
    EXPECT_EQ(info.GetUserNameOption(), 0u);
    EXPECT_EQ(info.GetProtocolType(), 2u);
    EXPECT_FALSE(info.IsPasswordRequired());
    EXPECT_TRUE(info.IsHostSupportEnabled());
    EXPECT_FALSE(info.IsAutoDisconnectSet());
    EXPECT_TRUE(info.IsPrinterToBeCreated());
    ASSERT_NE(info.GetProtocolData(), nullptr);
    // A copy: the stored record is packed, and a check must not bind a reference to its fields.
    EXPECT_EQ(WORD{reinterpret_cast<const str_telnet_data*>(info.GetProtocolData())->port}, 2323);
    ASSERT_TRUE(info.SetProtocolData(nullptr));
    EXPECT_EQ(info.GetProtocolData(), nullptr);

    // Protocol data shorter than its own head is refused and the block kept.
    str_protocol_data bad{PROTOCOL_DATA_TELNET, 4};
    EXPECT_FALSE(info.SetProtocolData(&bad));
    EXPECT_EQ(Str(info.GetUserNameA()), "someone");
}

TEST(CConnectInfo, HostSupportTextsMoveBehindTheOthers) {
    CConnectInfo info;
    const Bytes data = TelnetDataBytes(23, 0);
    ASSERT_TRUE(info.UpdateInfo("h", "u", nullptr, "telnet", 1, 0,
                                reinterpret_cast<const str_protocol_data*>(data.data()), 10, 1, 1, "old", 1,
                                1, 1, "oldp"));
    str_host_support_settings settings{1, "new cmd", 0, 0, 0, ""};
    ASSERT_TRUE(info.AdjustForHostSupport(settings));
    const str_connect_info* block = info.GetConnectionInfo();
    EXPECT_EQ(block->hostNameOffset, 81u);
    EXPECT_EQ(block->userNameOffset, 83u);
    EXPECT_EQ(block->protocolNameOffset, 85u);
    EXPECT_EQ(block->serverCommandOffset, 92u);
    EXPECT_EQ(block->printerNameOffset, 0u);
    EXPECT_EQ(block->stringBytes, 19u);
    EXPECT_EQ(block->protocolDataOffset, 100u);
    EXPECT_EQ(Str(info.GetHSSCmd()), "new cmd");
    EXPECT_FALSE(info.IsAutoDisconnectSet());
    EXPECT_FALSE(info.IsPrinterToBeCreated());
    EXPECT_EQ(std::memcmp(info.GetProtocolData(), data.data(), 16), 0);
}

TEST(CConnectInfo, CurrentLayoutLoadsAndStoresByteForByte) {
    const Bytes record = EmbeddedRecord(CurrentBlock());
    CConnectInfo info(0, 0);
    info.SetIfFileEmbedded(0);
    qrtSetErrorValue(0, 0);
    EXPECT_EQ(Load(info, record), 0u);
    EXPECT_EQ(info.GetIfFileEmbedded(), 1);
    EXPECT_EQ(Str(info.GetHostName()), "unixbox");
    EXPECT_EQ(Str(info.GetUserNameA()), "fred");
    EXPECT_EQ(Str(info.GetPassword()), ""); // its offset stays, its characters were never stored
    EXPECT_EQ(Str(info.GetProtocolName()), "telnet");
    EXPECT_EQ(Str(info.GetHSSCmd()), "exec x");
    EXPECT_EQ(Str(info.GetPrinterName()), "lp1");
    EXPECT_EQ(info.GetConnectTimeout(), 20u);
    EXPECT_EQ(info.GetUserNameOption(), 2u);
    EXPECT_TRUE(info.IsHostSupportEnabled());
    ASSERT_NE(info.GetProtocolData(), nullptr);
    // A copy: the stored record is packed, and a check must not bind a reference to its fields.
    EXPECT_EQ(WORD{reinterpret_cast<const str_telnet_data*>(info.GetProtocolData())->port}, 2323);
    // Only the modem plug-in brings stored data up to date; Telnet's lacks the export.
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_NO_EXPORT);
    EXPECT_EQ(Store(info), record);
}

TEST(CConnectInfo, OlderLayoutsAreBroughtUpToDate) {
    struct Case {
        const char* name;
        Bytes record;
        Bytes expected; // the block as stored afterwards
        DWORD version;
    };
    // Second layout: a 77-byte header, strings at 77, host-support fields not yet meaningful.
    Writer second;
    second.D(2).D(77).D(77).D(83).D(0).D(0).D(0).D(0).D(87).D(1).D(94).D(17).D(15).D(0);
    second.D(1).D(7).D(0).D(0).D(1).B(0);
    second.S("hostb").S("joe").S("telnet").Raw(TelnetDataBytes(2300, 0));
    Writer secondUpgraded;
    secondUpgraded.D(9999).D(81).D(81).D(87).D(0).D(0).D(0).D(0).D(91).D(1).D(98).D(17).D(15).D(1);
    secondUpgraded.D(0).D(0).D(1).D(1).D(0).D(0).B(0);
    secondUpgraded.S("hostb").S("joe").S("telnet").Raw(TelnetDataBytes(2300, 0));
    // First layout: signature 1, a 45-byte header, no string count, no timeout; written before version
    // 51000, so without the marker.
    Writer first;
    first.D(1).D(45).D(45).D(0).D(0).D(0).D(1).D(0).D(51).D(1).D(0).B(0).S("alpha").S("telnet");
    Writer firstUpgraded;
    firstUpgraded.D(9999).D(81).D(81).D(0).D(0).D(0).D(1).D(0).D(87).D(1).D(0).D(13).D(10).D(0);
    firstUpgraded.D(0).D(0).D(1).D(1).D(0).D(0).B(0).S("alpha").S("telnet");

    const Case cases[] = {
        {"second layout", EmbeddedRecord(second.bytes), secondUpgraded.bytes, 51000},
        {"first layout, no marker",
         Writer().D(static_cast<DWORD>(first.bytes.size())).D(1).Raw(first.bytes).bytes, firstUpgraded.bytes,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConnectInfo info;
        EXPECT_EQ(Load(info, c.record), 0u);
        EXPECT_EQ(info.GetArchiveVersion(), c.version);
        EXPECT_EQ(Store(info), EmbeddedRecord(c.expected));
        // Stored again, the block reads back as it is.
        CConnectInfo again;
        Load(again, Store(info));
        EXPECT_EQ(Store(again), EmbeddedRecord(c.expected));
    }
}

TEST(CConnectInfo, DamagedBlocksAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        DWORD at;
        DWORD value;
    };
    const Case cases[] = {
        {"header beyond the block", 4, 300},          {"header too small", 4, 20},
        {"host beyond the strings", 8, 500},          {"host inside the header", 8, 50},
        {"string count beyond the block", 44, 1000},  {"printer text without its end", 44, 33},
        {"protocol data beyond the block", 40, 2000}, {"protocol data inside the strings", 40, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = CurrentBlock();
        std::memcpy(block.data() + c.at, &c.value, 4);
        CConnectInfo info;
        ASSERT_TRUE(info.SetHostName("kept"));
        EXPECT_THROW(Load(info, EmbeddedRecord(block)), CArchiveException);
        EXPECT_EQ(Str(info.GetHostName()), "kept");
    }
    for (DWORD length : {0u, 4u, 1000u}) {
        SCOPED_TRACE("protocol data length " + std::to_string(length));
        Bytes block = CurrentBlock();
        std::memcpy(block.data() + 116 + 4, &length, 4);
        CConnectInfo info;
        EXPECT_THROW(Load(info, EmbeddedRecord(block)), CArchiveException);
    }
}

TEST(CConnectInfo, ShortAndEmptyRecords) {
    // Fewer bytes than the record names: dropped, nothing changes.
    Bytes cut = EmbeddedRecord(CurrentBlock());
    cut.resize(60);
    CConnectInfo info;
    ASSERT_TRUE(info.SetHostName("kept"));
    EXPECT_NO_THROW(Load(info, cut));
    EXPECT_EQ(Str(info.GetHostName()), "kept");
    // A record of length 0 carries nothing more: what follows is the next reader's.
    EXPECT_EQ(Load(info, Writer().D(0xFFFFFFFF).D(51000).D(0).D(0x12345678).bytes), 4u);
    EXPECT_EQ(Load(info, Writer().D(0).D(0x12345678).bytes), 4u);
    EXPECT_EQ(Str(info.GetHostName()), "kept");
}

TEST(CConnectInfo, PasswordNeverReachesAFile) {
    CConnectInfo info;
    ASSERT_TRUE(
        info.UpdateInfo("h", "u", "abc", "telnet", 1, 1, nullptr, 10, 1, 0, nullptr, 1, 1, 0, nullptr));
    const Bytes stored = Store(info);
    EXPECT_EQ(Str(info.GetPassword()), "abc");
    const DWORD offset = info.GetConnectionInfo()->passwordOffset;
    const size_t at = 16 + offset; // behind marker, version, length and flag
    EXPECT_EQ(Bytes(stored.begin() + at, stored.begin() + at + 4), Bytes(4, 0));
    EXPECT_EQ(std::string(stored.begin(), stored.end()).find("abc"), std::string::npos);

    const std::string path = qrt::test::TestHome() + "/secret.zzc";
    ASSERT_TRUE(info.SaveToFile(path.c_str()));
    EXPECT_EQ(qrt::test::ReadFile(path).find("abc"), std::string::npos);

    CConnectInfo back;
    Load(back, stored);
    EXPECT_EQ(back.GetConnectionInfo()->passwordOffset, offset);
    EXPECT_EQ(Str(back.GetPassword()), "");
}

TEST(CConnectInfo, ConnectionFileHoldsTheEmbeddedForm) {
    const std::string path = qrt::test::TestHome() + "/session.zzc";
    CConnectInfo info;
    ASSERT_EQ(Load(info, EmbeddedRecord(CurrentBlock())), 0u);
    ASSERT_TRUE(info.SaveToFile(path.c_str()));
    const std::string file = qrt::test::ReadFile(path);
    EXPECT_EQ(Bytes(file.begin(), file.end()), EmbeddedRecord(CurrentBlock()));

    // Referenced from a session: the record names the file, which is written with it.
    info.SetIfFileEmbedded(0);
    const Bytes reference =
        Writer().D(0xFFFFFFFF).D(51000).D(static_cast<DWORD>(path.size())).D(0).Counted(path).bytes;
    std::remove(path.c_str());
    EXPECT_EQ(Store(info), reference);
    EXPECT_EQ(qrt::test::ReadFile(path), file);

    CConnectInfo fromSession;
    EXPECT_EQ(Load(fromSession, reference), 0u);
    EXPECT_EQ(fromSession.GetIfFileEmbedded(), 0);
    EXPECT_EQ(fromSession.GetFileName(), path);
    EXPECT_EQ(fromSession.IsFileRead(), 1);
    EXPECT_EQ(Str(fromSession.GetHostName()), "unixbox");

    // LoadFromFile keeps the object's own flag.
    CConnectInfo loaded;
    EXPECT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_EQ(loaded.GetIfFileEmbedded(), 1);
    EXPECT_EQ(Str(loaded.GetPrinterName()), "lp1");
    EXPECT_FALSE(loaded.LoadFromFile((qrt::test::TestHome() + "/missing.zzc").c_str()));
    EXPECT_EQ(Str(loaded.GetPrinterName()), "lp1");

    // An empty file name carries nothing more than the length.
    CConnectInfo unnamed;
    unnamed.SetIfFileEmbedded(0);
    EXPECT_EQ(Store(unnamed), Writer().D(0xFFFFFFFF).D(51000).D(0).bytes);
}

TEST(CConnectInfo, ConnectionFilesThatCannotBeReadAreReported) {
    CString shown;
    SetMessageBoxHandler([&](HWND, const CString& text, const CString&, UINT type) {
        shown = text;
        EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONSTOP));
        return IDOK;
    });
    const std::string missing = qrt::test::TestHome() + "/gone.zzc";
    CConnectInfo info;
    ASSERT_TRUE(info.SetHostName("kept"));
    Load(info,
         Writer().D(0xFFFFFFFF).D(51000).D(static_cast<DWORD>(missing.size())).D(0).Counted(missing).bytes);
    EXPECT_EQ(shown, "The following Connection Details file could not be opened.\n'" + missing + "'");
    EXPECT_EQ(info.IsFileRead(), 0);
    EXPECT_EQ(Str(info.GetHostName()), "kept");

    // A connection file that names another file is not followed.
    const std::string loop = qrt::test::TestHome() + "/loop.zzc";
    const Bytes self =
        Writer().D(0xFFFFFFFF).D(51000).D(static_cast<DWORD>(loop.size())).D(0).Counted(loop).bytes;
    qrt::test::WriteFile(loop, std::string(self.begin(), self.end()));
    shown.clear();
    Load(info, self);
    EXPECT_NE(shown.find(loop), CString::npos);
    EXPECT_EQ(Str(info.GetHostName()), "kept");
    SetMessageBoxHandler(nullptr);
}

TEST(CConnectInfo, SetupDefaultsReplaceHostUserAndProtocol) {
    CString host = "defhost", user = "deflogin";
    ASSERT_TRUE(
        SetRegValue(HKEY_CURRENT_USER, "Common", "Default Host Name", REG_CSTRING + REG_SZ, &host, 0, 1));
    ASSERT_TRUE(
        SetRegValue(HKEY_CURRENT_USER, "Common", "Default Login Name", REG_CSTRING + REG_SZ, &user, 0, 1));
    CConnectInfo info;
    Bytes block = CurrentBlock();
    Load(info, EmbeddedRecord(block, 1));
    EXPECT_EQ(info.GetUseSetupDefaults(), 1);
    EXPECT_EQ(Str(info.GetHostName()), "defhost");
    EXPECT_EQ(Str(info.GetUserNameA()), "deflogin");
    EXPECT_EQ(Str(info.GetProtocolName()), "telnet");
    EXPECT_EQ(info.GetUserNameOption(), 1u);
    EXPECT_EQ(Str(info.GetPrinterName()), "lp1");
}

TEST(CConnectInfo, CopiesAndTravelsAsAnObject) {
    CConnectInfo original(1);
    Load(original, EmbeddedRecord(CurrentBlock()));
    original.SetUseSetupDefaults(0);
    CConnectInfo copy(&original);
    EXPECT_EQ(Str(copy.GetHostName()), "unixbox");
    EXPECT_EQ(copy.GetHostSupportPage(), 1);
    EXPECT_EQ(Store(copy), Store(original));

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << static_cast<const CObject*>(&original);
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    CObject* object = nullptr;
    ar >> object;
    std::unique_ptr<CObject> owned(object);
    auto* read = dynamic_cast<CConnectInfo*>(object);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Str(read->GetHSSCmd()), "exec x");
}

TEST(CConnectInfo, ReachesTheProtocolPlugin) {
    CConnectInfo info;
    ASSERT_TRUE(info.SetProtocolName("telnet"));
    DWORD changed = 7;
    EXPECT_EQ(info.GetProtocolSpecific(PROTOCOL_SPECIFIC_CHANGED, &changed), 1);
    EXPECT_EQ(changed, 0u);
    qrtSetErrorValue(0, 0);
    EXPECT_EQ(info.SetProtocolSpecific(1, &changed), 0);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_NO_EXPORT);
    ASSERT_TRUE(info.SetProtocolName("nosuchprotocol"));
    EXPECT_EQ(info.GetProtocolSpecific(PROTOCOL_SPECIFIC_CHANGED, &changed), 0);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_NOT_REGISTERED);
}
