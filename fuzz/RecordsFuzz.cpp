// libFuzzer target for the archive readers of every stored record: the menu and toolbar records, the
// rules document, the terminal data, the connection settings, the embedded picture stream, and any
// object an archive names by class (every serialisable class of the linked libraries: key-map records,
// entries, rules, appearances, URL objects ...). Whatever is read must either raise the framework's
// exceptions or give records that can be stored again (records that would write files they name are
// only read).
// The first byte of an input chooses the reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FuzzHome.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CMemFile.h"
#include "rules/CParseDetails.h"
#include "utils/CEmbeddedImageList.h"
#include "utils/CMenuCustomData.h"

namespace {

void StoreAgain(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
}

template <class Read> void Try(const uint8_t* data, size_t size, Read read) {
    std::vector<BYTE> copy(data, data + size);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive ar(&file, CArchive::load);
        read(ar);
    } catch (const CException&) {
    }
}

// Reads with a record's own Serialize, then stores what was read.
template <class Record> void Serialized(const uint8_t* data, size_t size) {
    Try(data, size, [](CArchive& ar) {
        auto record = std::make_unique<Record>();
        record->Serialize(ar);
        StoreAgain([&](CArchive& out) { record->Serialize(out); });
    });
}

// Records that store their parts into the files they name (a session's rules document, its
// connection settings, the terminal data with them): any path an input gives. They are only read here.
bool WritesNamedFiles(const CObject& object) {
    return object.IsKindOf(RUNTIME_CLASS(CParseDetails)) || object.IsKindOf(RUNTIME_CLASS(CConnectInfo)) ||
           object.IsKindOf(RUNTIME_CLASS(CTeData));
}

template <class Record> void ReadOnly(const uint8_t* data, size_t size) {
    Try(data, size, [](CArchive& ar) {
        auto record = std::make_unique<Record>();
        record->Serialize(ar);
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t which = data[0] % 6;
    ++data;
    --size;
    switch (which) {
    case 0:
        Serialized<CMenuCustomData>(data, size);
        break;
    case 1:
        Try(data, size, [](CArchive& ar) {
            CObject* object = nullptr;
            ar >> object;
            std::unique_ptr<CObject> owned(object);
            if (owned && !WritesNamedFiles(*owned))
                StoreAgain([&](CArchive& out) { out << owned.get(); });
        });
        break;
    case 2:
        Try(data, size, [](CArchive& ar) {
            CEmbeddedImageList list;
            list.Read(ar);
            StoreAgain([&](CArchive& out) { list.Write(out); });
        });
        break;
    case 3:
        ReadOnly<CParseDetails>(data, size);
        break;
    case 4:
        ReadOnly<CTeData>(data, size);
        break;
    default:
        ReadOnly<CConnectInfo>(data, size);
        break;
    }
    return 0;
}
