// The cursor move of a "Smart Cursor" rule (see CMoveCursor.h).
#include "rules/CMoveCursor.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CMoveCursor, CObject, 0)

namespace {
// The first version that holds the first-field sequence.
constexpr int kStoreVersion = 60100;
} // namespace

CMoveCursor::CMoveCursor(const CMoveCursor& other) : CObject() {
    *this = other;
}
CMoveCursor::~CMoveCursor() = default;

CMoveCursor& CMoveCursor::operator=(const CMoveCursor& other) {
    DetectFlags = other.DetectFlags;
    SequenceNextField = other.SequenceNextField;
    SequenceCommand = other.SequenceCommand;
    GroupID = other.GroupID;
    SequenceFirstField = other.SequenceFirstField;
    return *this;
}

void CMoveCursor::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kStoreVersion << DetectFlags << SequenceNextField << SequenceCommand << GroupID
           << SequenceFirstField;
        return;
    }
    int version = 0;
    ar >> version >> DetectFlags >> SequenceNextField >> SequenceCommand >> GroupID;
    SequenceFirstField.clear();
    if (version >= kStoreVersion)
        ar >> SequenceFirstField;
}
