// The connection settings record: building the packed block, its archive forms and the connection file.
#include "connections/settings/CConnectInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "connections/settings/CConnectivityPage.h"
#include "connections/settings/ConnectSettingsResources.h"
#include "connections/settings/CppHostSupport.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPropertySheet.h"
#include "utils/ErrorValue.h"
#include "utils/HostNames.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

// Registers the class with the framework's archive machinery under schema 0, so that CConnectInfo
// objects can be created and serialized through CArchive.
IMPLEMENT_SERIAL(CConnectInfo, CObject, 0)

namespace {

// Size of the current header: UpgradeBlock moves the string offsets of every older layout so that
// they count from this size.
constexpr DWORD kHeaderSize = CONNECT_INFO_HEADER_SIZE;
// The first layout's header: its signature 1 and the current header's fields from offset 4 up to 45.
constexpr DWORD kFirstLayoutHeaderSize = 45;
// The signature word doubles as a layout number: 1 and 2 are older layouts, and anything below
// CONNECT_INFO_SIGNATURE is treated as older than the current one.
constexpr DWORD kFirstLayout = 1;
constexpr DWORD kSecondLayout = 2;
// The connection file is a framework archive with a buffer of this size.
constexpr int kFileBufferSize = 4096;

// Offsets of the string fields in the header.
constexpr DWORD kStringFields[] = {
    offsetof(str_connect_info, hostNameOffset),     offsetof(str_connect_info, userNameOffset),
    offsetof(str_connect_info, passwordOffset),     offsetof(str_connect_info, retiredStringOffset),
    offsetof(str_connect_info, protocolNameOffset), offsetof(str_connect_info, serverCommandOffset),
    offsetof(str_connect_info, printerNameOffset),
};

// Reads a DWORD at a byte offset through memcpy, so that a field at any alignment inside a byte
// vector can be read without a misaligned pointer cast.
DWORD GetField(const BYTE* header, DWORD offset) {
    DWORD value;
    std::memcpy(&value, header + offset, sizeof value);
    return value;
}

// Writes a DWORD at a byte offset; the caller must have at least offset + 4 bytes behind header.
void SetField(BYTE* header, DWORD offset, DWORD value) {
    std::memcpy(header + offset, &value, sizeof value);
}

// Byte offset of a str_connect_info member, for use with GetField and SetField on a raw block.
#define FIELD(name) static_cast<DWORD>(offsetof(str_connect_info, name))

// The value starts as the fallback, so the fallback is what comes back unless GetRegValue writes
// over it. EndConfig writes the same two names, so a new block takes the choices of the last
// accepted dialog.
DWORD UserDword(const char* name, DWORD fallback) {
    DWORD value = fallback;
    GetRegValue(HKEY_CURRENT_USER, "Common", name, REG_DWORD, &value, sizeof value, 1);
    return value;
}

CString UserText(const char* name) {
    CString text;
    GetRegValue(HKEY_CURRENT_USER, "Common", name, REG_CSTRING + REG_SZ, &text, 0, 1);
    return text;
}

// Throws a generic archive exception; an empty name is passed as null rather than as an empty
// string.
[[noreturn]] void BadBlock(const CString& archiveName) {
    AfxThrowArchiveException(CArchiveException::genericException,
                             archiveName.empty() ? nullptr : archiveName.c_str());
}

// The protocol plug-in of a protocol, loaded; NULL with the error code stored.
HMODULE LoadProtocolLibrary(const char* protocolName) {
    // On success the caller owns the module and must call FreeLibrary; each caller below does so
    // once its single call into the plug-in is done.
    char library[MAX_PATH] = "";
    if (!protocolName || !GetProtocolDLLName(protocolName, library, sizeof library)) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_NOT_REGISTERED);
        return nullptr;
    }
    HMODULE module = LoadLibrary(library);
    if (!module)
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_LIBRARY);
    return module;
}

} // namespace

// Each constructor starts from a header-only block, so the accessors always have a header to read,
// even before any string is set.
CConnectInfo::CConnectInfo() {
    InitNewBlock(0);
}

CConnectInfo::CConnectInfo(int hostSupportPage) : m_hostSupportPageWanted(hostSupportPage) {
    InitNewBlock(0);
}

CConnectInfo::CConnectInfo(DWORD protocolType, int hostSupportPage)
    : m_hostSupportPageWanted(hostSupportPage) {
    InitNewBlock(protocolType);
}

CConnectInfo::CConnectInfo(const CConnectInfo* other) {
    InitNewBlock(0);
    Copy(other);
}

// m_embedded is cleared before loading, so only an embedded record in the archive sets it; a file
// reference leaves it 0.
CConnectInfo::CConnectInfo(CArchive& ar) : m_embedded(0) {
    InitNewBlock(0);
    Serialize(ar);
}

CConnectInfo::~CConnectInfo() = default;

// Builds a block with no strings and no protocol data: every string offset and protocolDataOffset
// stays 0. The password and user-name defaults come from the values EndConfig saved last time.
void CConnectInfo::InitNewBlock(DWORD protocolType) {
    m_block.assign(kHeaderSize, 0);
    BYTE* h = m_block.data();
    SetField(h, FIELD(signature), CONNECT_INFO_SIGNATURE);
    SetField(h, FIELD(headerSize), kHeaderSize);
    SetField(h, FIELD(protocolType), protocolType);
    SetField(h, FIELD(connectTimeout), kDefaultConnectTimeout);
    SetField(h, FIELD(passwordRequired), UserDword("Password Required", 0));
    SetField(h, FIELD(userNameOption), UserDword("UserNameOption", 1));
    SetField(h, FIELD(autoDisconnect), 1);
    SetField(h, FIELD(updateUtmp), 1);
}

// A null source changes nothing. An empty source block, or a copy onto itself, keeps the current
// block, file name and embedded flag, but the four flags below are still copied. If allocation
// fails, the block and name keep their earlier values.
void CConnectInfo::Copy(const CConnectInfo* other) {
    if (!other)
        return;
    if (!other->m_block.empty() && other != this) {
        try {
            m_block = other->m_block;
            m_fileName = other->m_fileName;
            m_embedded = other->m_embedded;
        } catch (const std::bad_alloc&) {
        }
    }
    m_hostSupportPageWanted = other->m_hostSupportPageWanted;
    m_archiveVersion = other->m_archiveVersion;
    m_useSetupDefaults = other->m_useSetupDefaults;
}

// The pointer aims into m_block. Every setter builds a new vector and swaps it in, so this pointer
// and any string pointer taken from it go stale after a set.
str_connect_info* CConnectInfo::GetConnectionInfo() {
    return reinterpret_cast<str_connect_info*>(m_block.data());
}

const str_connect_info* CConnectInfo::GetConnectionInfo() const {
    return reinterpret_cast<const str_connect_info*>(m_block.data());
}

const char* CConnectInfo::Text(DWORD offset) const {
    return ConnectInfoString(GetConnectionInfo(), offset);
}

const char* CConnectInfo::GetHostName() const {
    return Text(GetConnectionInfo()->hostNameOffset);
}
const char* CConnectInfo::GetUserNameA() const {
    return Text(GetConnectionInfo()->userNameOffset);
}
const char* CConnectInfo::GetPassword() const {
    return Text(GetConnectionInfo()->passwordOffset);
}
const char* CConnectInfo::GetProtocolName() const {
    return Text(GetConnectionInfo()->protocolNameOffset);
}
const char* CConnectInfo::GetHSSCmd() const {
    return Text(GetConnectionInfo()->serverCommandOffset);
}
const char* CConnectInfo::GetPrinterName() const {
    return Text(GetConnectionInfo()->printerNameOffset);
}
DWORD CConnectInfo::GetProtocolType() const {
    return GetConnectionInfo()->protocolType;
}
BOOL CConnectInfo::IsPasswordRequired() const {
    return GetConnectionInfo()->passwordRequired;
}
str_protocol_data* CConnectInfo::GetProtocolData() {
    return ConnectInfoProtocolData(GetConnectionInfo());
}
const str_protocol_data* CConnectInfo::GetProtocolData() const {
    return ConnectInfoProtocolData(GetConnectionInfo());
}
DWORD CConnectInfo::GetConnectTimeout() const {
    return GetConnectionInfo()->connectTimeout;
}
DWORD CConnectInfo::GetUserNameOption() const {
    return GetConnectionInfo()->userNameOption;
}
// Only these four read accessors guard against an empty block; the others assume a header is
// present, which the constructors ensure.
BOOL CConnectInfo::IsHostSupportEnabled() const {
    return m_block.empty() ? 0 : GetConnectionInfo()->hostSupportEnabled;
}
BOOL CConnectInfo::IsAutoDisconnectSet() const {
    return m_block.empty() ? 0 : GetConnectionInfo()->autoDisconnect;
}
BOOL CConnectInfo::IsUpdateUtmpFileSet() const {
    return m_block.empty() ? 0 : GetConnectionInfo()->updateUtmp;
}
BOOL CConnectInfo::IsPrinterToBeCreated() const {
    return m_block.empty() ? 0 : GetConnectionInfo()->createPrinter;
}

// Loads the text from the module that holds this class's resources, not from the calling program;
// the result is always 1.
int CConnectInfo::GetDefaultHssCmd(CString& text) const {
    text = LoadResourceString(GetModuleHandleFromAddress(&CConnectInfo::classCConnectInfo),
                              IDS_DEFAULT_HSS_COMMAND);
    return 1;
}

// Rebuilds the whole block from scratch: header, then the non-empty strings in the order of
// pieces, each with its terminator, then the protocol data. Callers may pass pointers into the
// current block, because the old block is only swapped out at the end. Example: host "abc" with
// every other string empty gives stringBytes 4, with the host at offset kHeaderSize.
int CConnectInfo::UpdateInfo(const char* host, const char* user, const char* password,
                             const char* protocolName, DWORD protocolType, DWORD passwordRequired,
                             const str_protocol_data* protocolData, DWORD connectTimeout,
                             DWORD userNameOption, DWORD hostSupportEnabled, const char* serverCommand,
                             DWORD autoDisconnect, DWORD updateUtmp, DWORD createPrinter,
                             const char* printerName) {
    struct Piece {
        const char* text;
        DWORD field;
    };
    // Only these six strings are written; in the rebuilt block the retired string's offset stays
    // 0.
    const Piece pieces[] = {
        {host, FIELD(hostNameOffset)},
        {user, FIELD(userNameOffset)},
        {password, FIELD(passwordOffset)},
        {protocolName, FIELD(protocolNameOffset)},
        {serverCommand, FIELD(serverCommandOffset)},
        {printerName, FIELD(printerNameOffset)},
    };
    size_t stringBytes = 0;
    // A null or empty string takes no space, and its offset field stays 0.
    for (const Piece& piece : pieces)
        if (piece.text && *piece.text)
            stringBytes += std::strlen(piece.text) + 1;
    const size_t dataLength = protocolData ? protocolData->length : 0;
    // Protocol data with a nonzero length shorter than its own struct is refused, with 0 returned
    // and the old block kept.
    if (dataLength != 0 && dataLength < sizeof(str_protocol_data))
        return 0;
    std::vector<BYTE> block;
    try {
        // On allocation failure the method returns 0 and m_block is unchanged.
        block.assign(kHeaderSize + stringBytes + dataLength, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BYTE* h = block.data();
    SetField(h, FIELD(signature), CONNECT_INFO_SIGNATURE);
    SetField(h, FIELD(headerSize), kHeaderSize);
    SetField(h, FIELD(passwordRequired), passwordRequired);
    SetField(h, FIELD(protocolType), protocolType);
    SetField(h, FIELD(stringBytes), static_cast<DWORD>(stringBytes));
    SetField(h, FIELD(connectTimeout), connectTimeout);
    SetField(h, FIELD(userNameOption), userNameOption);
    SetField(h, FIELD(hostSupportEnabled), hostSupportEnabled);
    SetField(h, FIELD(autoDisconnect), autoDisconnect);
    SetField(h, FIELD(updateUtmp), updateUtmp);
    SetField(h, FIELD(createPrinter), createPrinter);
    DWORD position = kHeaderSize;
    for (const Piece& piece : pieces) {
        if (!piece.text || !*piece.text)
            continue;
        const size_t length = std::strlen(piece.text) + 1;
        std::memcpy(h + position, piece.text, length);
        SetField(h, piece.field, position);
        position += static_cast<DWORD>(length);
    }
    // The protocol data is copied whole, length bytes starting at the struct, directly after the
    // last string.
    if (dataLength) {
        std::memcpy(h + position, protocolData, dataLength);
        SetField(h, FIELD(protocolDataOffset), position);
    }
    m_block.swap(block);
    return 1;
}

// Each setter sends every current value back through UpdateInfo with one value replaced. The
// getters point into the block that UpdateInfo replaces only after it has copied from them.
int CConnectInfo::SetHostName(const char* host) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(host, GetUserNameA(), GetPassword(), GetProtocolName(), i->protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetUserName(const char* user) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), user, GetPassword(), GetProtocolName(), i->protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetPassword(const char* password) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), password, GetProtocolName(), i->protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetProtocolName(const char* protocolName) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), protocolName, i->protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetProtocolType(DWORD protocolType) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), GetProtocolName(), protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetPasswordRequired(DWORD required) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), GetProtocolName(), i->protocolType,
                      required, GetProtocolData(), i->connectTimeout, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetProtocolData(const str_protocol_data* data) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), GetProtocolName(), i->protocolType,
                      i->passwordRequired, data, i->connectTimeout, i->userNameOption, i->hostSupportEnabled,
                      GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter, GetPrinterName());
}

int CConnectInfo::SetConnectTimeout(DWORD seconds) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), GetProtocolName(), i->protocolType,
                      i->passwordRequired, GetProtocolData(), seconds, i->userNameOption,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

int CConnectInfo::SetUserNameOption(DWORD option) {
    const str_connect_info* i = GetConnectionInfo();
    return UpdateInfo(GetHostName(), GetUserNameA(), GetPassword(), GetProtocolName(), i->protocolType,
                      i->passwordRequired, GetProtocolData(), i->connectTimeout, option,
                      i->hostSupportEnabled, GetHSSCmd(), i->autoDisconnect, i->updateUtmp, i->createPrinter,
                      GetPrinterName());
}

// Rebuilds the block with new host-support settings. The first five strings are kept in their
// stored order, the server command and printer name are replaced, and the protocol data moves
// behind the new strings.
int CConnectInfo::AdjustForHostSupport(const str_host_support_settings& settings) {
    // The strings that stay, in the order they lie in the string area.
    struct Kept {
        DWORD field;
        DWORD offset;
    };
    std::vector<Kept> kept;
    for (DWORD field : {FIELD(hostNameOffset), FIELD(userNameOffset), FIELD(passwordOffset),
                        FIELD(retiredStringOffset), FIELD(protocolNameOffset)}) {
        const DWORD offset = GetField(m_block.data(), field);
        // A string is kept only when Text yields a pointer for its offset.
        if (Text(offset))
            kept.push_back({field, offset});
    }
    // Sorting by offset keeps the kept strings in the relative order they had in the old string
    // area.
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.offset < b.offset; });
    const char* command =
        settings.serverCommand && *settings.serverCommand ? settings.serverCommand : nullptr;
    const char* printer = settings.printerName && *settings.printerName ? settings.printerName : nullptr;
    size_t stringBytes = 0;
    for (const Kept& k : kept)
        stringBytes += std::strlen(Text(k.offset)) + 1;
    if (command)
        stringBytes += std::strlen(command) + 1;
    if (printer)
        stringBytes += std::strlen(printer) + 1;
    // This pointer aims into the old m_block, which stays alive until the swap below, after its
    // bytes are copied.
    const str_protocol_data* data = GetProtocolData();
    const size_t dataLength = data ? data->length : 0;

    std::vector<BYTE> block;
    try {
        block.assign(kHeaderSize + stringBytes + dataLength, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    BYTE* h = block.data();
    // The header is copied whole so that settings not named here survive. Then every string offset
    // is cleared, so that a string not appended below reads as absent.
    std::memcpy(h, m_block.data(), kHeaderSize);
    for (DWORD field : kStringFields)
        SetField(h, field, 0);
    DWORD position = kHeaderSize;
    auto append = [&](const char* text, DWORD field) {
        const size_t length = std::strlen(text) + 1;
        std::memcpy(h + position, text, length);
        SetField(h, field, position);
        position += static_cast<DWORD>(length);
    };
    for (const Kept& k : kept)
        append(Text(k.offset), k.field);
    if (command)
        append(command, FIELD(serverCommandOffset));
    if (printer)
        append(printer, FIELD(printerNameOffset));
    SetField(h, FIELD(stringBytes), static_cast<DWORD>(stringBytes));
    SetField(h, FIELD(protocolDataOffset), dataLength ? position : 0);
    if (dataLength)
        std::memcpy(h + position, data, dataLength);
    SetField(h, FIELD(hostSupportEnabled), settings.enabled);
    SetField(h, FIELD(autoDisconnect), settings.autoDisconnect);
    SetField(h, FIELD(updateUtmp), settings.updateUtmp);
    SetField(h, FIELD(createPrinter), settings.createPrinter);
    m_block.swap(block);
    return 1;
}

// The plug-in is loaded and freed again on each call. With no library, or no export, the call
// returns 0 and the error value says which step failed.
int CConnectInfo::GetProtocolSpecific(int id, void* value) {
    HMODULE module = LoadProtocolLibrary(GetProtocolName());
    if (!module)
        return 0;
    int result = 0;
    if (auto call = reinterpret_cast<PFN_GetProtocolSpecific>(GetProcAddress(module, "GetProtocolSpecific")))
        result = call(id, GetProtocolData(), value);
    else
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_EXPORT);
    FreeLibrary(module);
    return result;
}

// The plug-in gets a pointer into the block and may write to the protocol data in place; the
// block's size cannot change this way.
int CConnectInfo::SetProtocolSpecific(int id, void* value) {
    HMODULE module = LoadProtocolLibrary(GetProtocolName());
    if (!module)
        return 0;
    int result = 0;
    if (auto call = reinterpret_cast<PFN_SetProtocolSpecific>(GetProcAddress(module, "SetProtocolSpecific")))
        result = call(id, GetProtocolData(), value);
    else
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_EXPORT);
    FreeLibrary(module);
    return result;
}

// The plug-in hands back a fresh protocol data allocation, which is released with free. The new
// data is adopted only when its length covers at least the struct; otherwise the block keeps its
// old data.
void CConnectInfo::UpdateProtocolData() {
    HMODULE module = LoadProtocolLibrary(GetProtocolName());
    if (!module)
        return;
    auto update = reinterpret_cast<PFN_UpdateProtocolData>(GetProcAddress(module, "UpdateProtocolData"));
    if (!update) {
        qrtSetErrorValue(0, TRANSPORT_ERROR_NO_EXPORT);
    } else {
        str_protocol_data* fresh = nullptr;
        if (update(GetProtocolData(), &fresh) && fresh) {
            if (fresh->length >= sizeof(str_protocol_data))
                SetProtocolData(fresh);
            std::free(fresh);
        }
    }
    FreeLibrary(module);
}

// Validates a block read from an archive in any layout and rewrites it in the current one. A
// header shorter than the current one is padded with zeros. A block that fails any bounds check
// throws through BadBlock rather than being partly used.
std::vector<BYTE> CConnectInfo::UpgradeBlock(const std::vector<BYTE>& raw, const CString& archiveName) {
    const size_t length = raw.size();
    if (length < 8)
        BadBlock(archiveName);
    const DWORD layout = GetField(raw.data(), 0);
    // The first layout has a fixed 45-byte header. Later layouts store their header size at offset
    // 4, and it must be at least 45 and fit inside the block.
    const DWORD oldHeader = layout == kFirstLayout ? kFirstLayoutHeaderSize : GetField(raw.data(), 4);
    if (oldHeader < kFirstLayoutHeaderSize || oldHeader > length)
        BadBlock(archiveName);

    BYTE header[kHeaderSize] = {};
    // Only as much of the old header as the current header holds is copied; fields the old layout
    // lacked stay 0.
    std::memcpy(header, raw.data(), std::min<DWORD>(oldHeader, kHeaderSize));
    if (layout < CONNECT_INFO_SIGNATURE) {
        // Host support came with the current layout; an older block has none of its fields.
        SetField(header, FIELD(hostSupportEnabled), 0);
        SetField(header, FIELD(serverCommandOffset), 0);
        // For an older block, auto disconnect and utmp updating default to on, and host support,
        // the server command and the printer default to off.
        SetField(header, FIELD(autoDisconnect), 1);
        SetField(header, FIELD(updateUtmp), 1);
        SetField(header, FIELD(createPrinter), 0);
        SetField(header, FIELD(printerNameOffset), 0);
    }
    const DWORD dataOffset = GetField(header, FIELD(protocolDataOffset));
    DWORD stringBytes;
    // The string count is read only if the old header is long enough to hold that field.
    if (oldHeader >= FIELD(stringBytes) + 4) {
        stringBytes = GetField(header, FIELD(stringBytes));
    } else {
        // The first layout keeps no count: the strings run to the protocol data or the block's end.
        stringBytes = static_cast<DWORD>((dataOffset ? dataOffset : length) - oldHeader);
        if (dataOffset && dataOffset < oldHeader)
            BadBlock(archiveName);
    }
    const ULONGLONG stringsEnd = static_cast<ULONGLONG>(oldHeader) + stringBytes;
    if (stringsEnd > length)
        BadBlock(archiveName);
    for (DWORD field : kStringFields) {
        const DWORD offset = GetField(header, field);
        if (offset == 0)
            continue;
        // Every stored string must start inside the string area and end with a terminator before
        // that area ends, so that later strlen calls stay inside the block.
        if (offset < oldHeader || offset >= stringsEnd ||
            !std::memchr(raw.data() + offset, 0, static_cast<size_t>(stringsEnd - offset)))
            BadBlock(archiveName);
    }
    DWORD dataLength = 0;
    if (dataOffset) {
        if (dataOffset < stringsEnd ||
            static_cast<ULONGLONG>(dataOffset) + sizeof(str_protocol_data) > length)
            BadBlock(archiveName);
        // The protocol data's length is read from byte 4 of the data. It must cover the struct and
        // fit in the block; anything between the strings and the data is dropped.
        dataLength = GetField(raw.data() + dataOffset, 4);
        if (dataLength < sizeof(str_protocol_data) ||
            static_cast<ULONGLONG>(dataOffset) + dataLength > length)
            BadBlock(archiveName);
    }

    std::vector<BYTE> block(kHeaderSize + stringBytes + dataLength, 0);
    BYTE* h = block.data();
    std::memcpy(h, header, kHeaderSize);
    std::memcpy(h + kHeaderSize, raw.data() + oldHeader, stringBytes);
    if (dataLength)
        std::memcpy(h + kHeaderSize + stringBytes, raw.data() + dataOffset, dataLength);
    // Rebases string offsets from the old header's end to the current one. Example: offset 50
    // under a 45-byte header becomes kHeaderSize + 5.
    if (oldHeader != kHeaderSize) {
        for (DWORD field : kStringFields)
            if (DWORD offset = GetField(h, field))
                SetField(h, field, offset - oldHeader + kHeaderSize);
    }
    // A first-layout block gets the default connect timeout, and a second-layout block gets
    // user-name option 1; blocks of other layouts keep the values copied from their header.
    if (layout == kFirstLayout)
        SetField(h, FIELD(connectTimeout), kDefaultConnectTimeout);
    if (layout == kSecondLayout)
        SetField(h, FIELD(userNameOption), 1);
    // Once upgraded the block is of the current layout, and says so: a later read must not apply the
    // upgrade again over settings made since.
    SetField(h, FIELD(signature), CONNECT_INFO_SIGNATURE);
    SetField(h, FIELD(headerSize), kHeaderSize);
    SetField(h, FIELD(stringBytes), stringBytes);
    SetField(h, FIELD(protocolDataOffset), dataLength ? kHeaderSize + stringBytes : 0);
    return block;
}

// The swap happens first, so that both steps below act on the block just read. The plug-in may
// refresh the protocol data, then the setup defaults may replace the host, user and protocol.
void CConnectInfo::AdoptReadBlock(std::vector<BYTE> block) {
    m_block.swap(block);
    if (GetProtocolData())
        UpdateProtocolData();
    if (m_useSetupDefaults)
        ApplySetupDefaults();
}

// The host is set even when the setting is empty, which clears it. The user name is replaced only
// by a non-empty default. The protocol falls back to "telnet".
void CConnectInfo::ApplySetupDefaults() {
    const CString host = UserText("Default Host Name");
    const CString user = UserText("Default Login Name");
    CString protocol = UserText("Default Protocol");
    if (protocol.empty())
        protocol = "telnet";
    SetHostName(host.c_str());
    SetUserNameOption(1);
    if (!user.empty())
        SetUserName(user.c_str());
    SetProtocolName(protocol.c_str());
}

// m_embedded picks what is stored: 1 writes the block itself, 0 writes only the file name and
// saves the block to that file.
void CConnectInfo::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        Store(ar, m_embedded != 0);
    else
        Load(ar, false);
}

// Layout of a record: marker and version, then a length. An embedded record continues with flag 1,
// the block bytes and the setup-defaults flag. A file reference continues with flag 0 and the
// name, and a length of 0 ends the record there.
void CConnectInfo::Store(CArchive& ar, bool embeddedForm) const {
    if (!ar.IsStoring())
        AfxThrowArchiveException(CArchiveException::writeOnly, ar.m_strFileName.c_str());
    ar << kArchiveMarker << kArchiveVersion;
    if (!embeddedForm) {
        ar << static_cast<DWORD>(m_fileName.size());
        if (m_fileName.empty())
            return; // a record of length 0 carries nothing more
        ar << static_cast<DWORD>(0) << m_fileName;
        // The block goes to its own file while the reference is stored. A failed write throws a
        // file exception built from the last system error.
        if (!WriteConnectionFile(m_fileName))
            AfxThrowFileException(CFileException::OsErrorToException(static_cast<LONG>(GetLastError())),
                                  static_cast<LONG>(GetLastError()), m_fileName.c_str());
        return;
    }
    // The archived copy has the password's characters overwritten with zeros. The terminator and
    // the offset stay, so the field reads as an empty string, and m_block itself keeps the
    // password.
    std::vector<BYTE> block = m_block;
    const str_connect_info* info = GetConnectionInfo();
    if (const char* password = GetPassword())
        std::memset(block.data() + info->passwordOffset, 0, std::strlen(password));
    ar << static_cast<DWORD>(block.size()) << static_cast<DWORD>(1);
    ar.Write(block.data(), static_cast<UINT>(block.size()));
    ar << static_cast<DWORD>(m_useSetupDefaults);
}

// An archive without the marker starts straight with the length and has version 0, so the
// setup-defaults flag is not read. fromConnectionFile is true only when reading a connection file
// into a copy.
void CConnectInfo::Load(CArchive& ar, bool fromConnectionFile) {
    if (!ar.IsLoading())
        AfxThrowArchiveException(CArchiveException::readOnly, ar.m_strFileName.c_str());
    DWORD first = 0;
    ar >> first;
    DWORD version = 0;
    DWORD length = first;
    if (first == kArchiveMarker)
        ar >> version >> length;
    if (length == 0)
        return;
    DWORD embedded = 0;
    ar >> embedded;
    if (embedded) {
        // A length greater than the bytes left leaves the object unchanged. The loop reads until a
        // short read, which consumes the rest of the archive.
        if (length > ar.GetBytesLeft()) {
            // Fewer bytes than the record names: it is dropped and nothing changes.
            BYTE skip[4096];
            while (ar.Read(skip, sizeof skip) == sizeof skip) {
            }
            return;
        }
        std::vector<BYTE> raw(length);
        if (ar.Read(raw.data(), length) < length)
            return;
        DWORD useSetupDefaults = 0;
        if (version >= kArchiveVersion)
            ar >> useSetupDefaults;
        // UpgradeBlock may throw before any member is changed, so a bad block leaves the object as
        // it was.
        std::vector<BYTE> block = UpgradeBlock(raw, ar.m_strFileName);
        if (!fromConnectionFile)
            m_embedded = 1;
        m_archiveVersion = version;
        m_useSetupDefaults = static_cast<int>(useSetupDefaults);
        AdoptReadBlock(std::move(block));
        return;
    }
    CString name;
    ar >> name;
    if (fromConnectionFile)
        BadBlock(ar.m_strFileName); // a connection file holds settings, never a reference to another file
    // A file reference whose name length does not match the recorded length is ignored, and the
    // object keeps its current settings.
    if (name.size() != length)
        return;
    m_fileName = name;
    m_embedded = 0;
    // A file that cannot be read is reported in a message box, with %1 replaced by the file name,
    // and m_fileRead drops to 0. The name stays recorded, so the next store still refers to it.
    if (!ReadConnectionFile(name)) {
        CString text = LoadResourceString(GetModuleHandleFromAddress(&CConnectInfo::classCConnectInfo),
                                          IDS_CONNECTION_FILE_NOT_OPENED);
        const size_t at = text.find("%1");
        if (at != CString::npos)
            text.replace(at, 2, name);
        MessageBox(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONSTOP);
        m_fileRead = 0;
    }
}

BOOL CConnectInfo::ReadConnectionFile(const CString& fileName) {
    CFile file;
    if (!file.Open(fileName.c_str(), CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    // Read into a copy, so that a damaged file changes nothing.
    CConnectInfo copy;
    // The copy starts from this object's state, so members that the read does not touch match this
    // object's.
    copy.Copy(this);
    try {
        CArchive ar(&file, CArchive::load, kFileBufferSize);
        ar.m_strFileName = fileName;
        // Loading with fromConnectionFile set makes a file that only refers to another file throw,
        // so one file can never lead on to another.
        copy.Load(ar, true);
        ar.Close();
    } catch (const CException&) {
        return FALSE;
    }
    // Only the block, the archive version and the setup-defaults flag are taken from the file;
    // m_fileName and m_embedded stay as they are.
    m_block.swap(copy.m_block);
    m_archiveVersion = copy.m_archiveVersion;
    m_useSetupDefaults = copy.m_useSetupDefaults;
    m_fileRead = 1;
    return TRUE;
}

// Writes to a replacement file and commits it only after the whole record is stored. On an
// exception the archive is aborted and the exception passed on, and Commit is never reached.
BOOL CConnectInfo::WriteConnectionFile(const CString& fileName) const {
    FileReplacement replacement;
    CFile file;
    if (!file.OpenReplacement(fileName.c_str(), replacement))
        return FALSE;
    CArchive ar(&file, CArchive::store, kFileBufferSize);
    ar.m_strFileName = fileName;
    // The file holds the embedded form whatever the object's own flag says.
    try {
        Store(ar, true);
        ar.Close();
    } catch (...) {
        ar.Abort();
        throw;
    }
    file.Close();
    return replacement.Commit();
}

BOOL CConnectInfo::SaveToFile(const char* fileName) {
    if (!fileName)
        return FALSE;
    // The connection names its file only once the file holds it.
    if (!WriteConnectionFile(fileName))
        return FALSE;
    m_fileName = fileName;
    return TRUE;
}

// The name is recorded before the read and is kept even when the read fails. The embedded flag is
// restored afterwards, so loading from a file does not change the form that Serialize will store.
BOOL CConnectInfo::LoadFromFile(const char* fileName) {
    if (!fileName)
        return FALSE;
    m_fileName = fileName;
    const int embedded = m_embedded;
    BOOL result = ReadConnectionFile(m_fileName);
    m_embedded = embedded;
    return result;
}

// While the dialog pages exist, the answer comes from the live page. Otherwise it is the value
// EndConfig saved from the last dialog.
int CConnectInfo::ConfigChanged() const {
    return m_connectionPage ? m_connectionPage->IsChanged() : m_changed;
}

int CConnectInfo::ReconnectRequired() const {
    return m_connectionPage ? m_connectionPage->IsReconnectRequired() : m_reconnectRequired;
}

// Refuses a null sheet, or a second session while pages still exist. The pages hold a reference to
// this object, so it must outlive them until EndConfig.
int CConnectInfo::BeginConfig(CPropertySheet* sheet) {
    if (!sheet || m_connectionPage)
        return 0;
    m_changed = 0;
    m_reconnectRequired = 0;
    try {
        // If allocation fails, both pages are released and the sheet receives neither of them.
        m_connectionPage = std::make_unique<CConnectivityPage>(*this);
        if (m_hostSupportPageWanted)
            m_hostSupportPage = std::make_unique<CppHostSupport>(*this, m_forceHostSupportSelection);
    } catch (const std::bad_alloc&) {
        m_connectionPage.reset();
        m_hostSupportPage.reset();
        return 0;
    }
    m_connectionPage->SetHostSupportPage(m_hostSupportPage.get());
    sheet->AddPage(m_connectionPage.get());
    if (m_hostSupportPage)
        sheet->AddPage(m_hostSupportPage.get());
    return 1;
}

namespace {

CString LoadSettingsString(UINT id) {
    return LoadResourceString(GetModuleHandleFromAddress(&CConnectInfo::classCConnectInfo), id);
}

// Drops the user-name lists of hosts that have left the host list.
void RemoveOrphanUserLists() {
    const CStringArray hosts =
        ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList);
    std::unique_ptr<CStringArray> values(EnumRegValues(HKEY_CURRENT_USER, kRemoteSystemMRUKey, 0));
    if (!values)
        return;
    for (const CString& value : *values) {
        if (IsMRUListReservedEntry(value.c_str()) || value == kRemoteSystemMRUList ||
            std::find(hosts.begin(), hosts.end(), value) != hosts.end())
            continue;
        DeleteRegValue(HKEY_CURRENT_USER, kRemoteSystemMRUKey, value.c_str(), 0);
    }
}

} // namespace

// Ends the session that BeginConfig opened. The changed flag combines both pages, while the
// reconnect flag comes from the connection page alone. Without open pages the call returns 0.
int CConnectInfo::EndConfig(CPropertySheet* sheet, BOOL accepted) {
    if (!m_connectionPage)
        return 0;
    m_changed = m_connectionPage->IsChanged() | (m_hostSupportPage ? m_hostSupportPage->IsChanged() : 0);
    m_reconnectRequired = m_connectionPage->IsReconnectRequired();
    // The sheet forgets the pages even when its window is gone: they are destroyed below.
    if (sheet) {
        sheet->RemovePage(m_connectionPage.get());
        if (m_hostSupportPage)
            sheet->RemovePage(m_hostSupportPage.get());
    }
    if (accepted && m_changed) {
        // The page's working copy replaces this object's settings only when the user accepted and
        // something changed.
        Copy(&m_connectionPage->Working());
        // Host support needs a user name, so an enabled host-support page with option 0 is
        // reported to the user and switched to option 1.
        if (m_hostSupportPage && m_hostSupportPage->m_enabled && GetUserNameOption() == 0) {
            MessageBox(
                nullptr,
                (LoadSettingsString(IDS_HSS_NEEDS_USER_NAME) + LoadSettingsString(IDS_USER_NAME_OPTION_SET))
                    .c_str(),
                nullptr, MB_OK | MB_ICONEXCLAMATION);
            SetUserNameOption(1);
        }
        const char* host = GetHostName();
        const char* user = GetUserNameA();
        // The recent hosts offer names to every program that connects: a serial line's or a modem's label
        // that no host could have stays out of them.
        if (host && *host && HostNameRefusal(host).empty()) {
            AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, host,
                            kRemoteSystemMRULimit, FALSE);
            if (user && *user)
                AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, host, user, kRemoteSystemMRULimit,
                                FALSE);
        }
        const DWORD option = GetUserNameOption();
        const DWORD required = IsPasswordRequired() ? 1 : 0;
        // These two values become the defaults that InitNewBlock reads for the next new
        // connection.
        SetRegValue(HKEY_CURRENT_USER, "Common", "UserNameOption", REG_DWORD, &option, sizeof option, 1);
        SetRegValue(HKEY_CURRENT_USER, "Common", "Password Required", REG_DWORD, &required, sizeof required,
                    1);
        // Runs after the host list update above, so that user-name lists of hosts pushed out of
        // the recent-host list are deleted.
        RemoveOrphanUserLists();
        if (const char* protocol = GetProtocolName(); protocol && *protocol) {
            // Only the low 16 bits of the protocol type name the value: type 0x00020003 is stored
            // under "MRU Protocol Type 3".
            const CString name = "MRU Protocol Type " + std::to_string(GetProtocolType() & 0xFFFF);
            SetRegValue(HKEY_CURRENT_USER, "Common", name.c_str(), REG_SZ, protocol,
                        static_cast<UINT>(std::strlen(protocol) + 1), 1);
        }
    }
    // The host-support settings are applied whenever the user accepted, even when m_changed is 0.
    // They are applied after Copy, so the working copy does not override them.
    if (accepted && m_hostSupportPage)
        AdjustForHostSupport(m_hostSupportPage->Settings());
    // The host-support page goes first, since the connection page was given a pointer to it.
    m_hostSupportPage.reset();
    m_connectionPage.reset();
    return 1;
}
