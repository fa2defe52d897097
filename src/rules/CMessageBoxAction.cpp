// The message box of a rule or rule page (see CMessageBoxAction.h).
#include "rules/CMessageBoxAction.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CMessageBoxAction, CObject, 0)

namespace {

constexpr int kStoreVersion = 0;

} // namespace

CMessageBoxAction::CMessageBoxAction(const CMessageBoxAction& other) : CObject() {
    *this = other;
}
CMessageBoxAction::~CMessageBoxAction() = default;

CMessageBoxAction& CMessageBoxAction::operator=(const CMessageBoxAction& other) {
    Title = other.Title;
    Message = other.Message;
    IconID = other.IconID;
    RestoreWindow = other.RestoreWindow;
    return *this;
}

void CMessageBoxAction::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kStoreVersion << Title << Message << IconID << RestoreWindow;
        return;
    }
    int version = 0;
    ar >> version >> Title >> Message >> IconID >> RestoreWindow;
}
