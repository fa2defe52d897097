// A rule page (see CActiveRulePage.h).
#include "rules/CActiveRulePage.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CActiveRulePage, CObject, 0)

namespace {
constexpr int kStoreVersion = 4;
} // namespace

CActiveRulePage::CActiveRulePage(const CActiveRulePage& other) : CObject() {
    *this = other;
}
CActiveRulePage::~CActiveRulePage() = default;

CActiveRulePage& CActiveRulePage::operator=(const CActiveRulePage& other) {
    FLWizID = other.FLWizID;
    SoundAction = other.SoundAction;
    ShowMessageBox = other.ShowMessageBox;
    MessageBoxAction = other.MessageBoxAction;
    PageTitle = other.PageTitle;
    FilenamePopup = other.FilenamePopup;
    FilenameToolbar = other.FilenameToolbar;
    StylePopup = other.StylePopup;
    StyleToolbar = other.StyleToolbar;
    FirstRuleIndex = other.FirstRuleIndex;
    FirstConditionalRuleIndex = other.FirstConditionalRuleIndex;
    LastRuleIndex = other.LastRuleIndex;
    OverrideFacelifting = other.OverrideFacelifting;
    return *this;
}

void CActiveRulePage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kStoreVersion << PageTitle << StylePopup << FilenamePopup << StyleToolbar << FilenameToolbar
           << OverrideFacelifting;
        SoundAction.Serialize(ar);
        ar << ShowMessageBox;
        MessageBoxAction.Serialize(ar);
        ar << FLWizID;
        return;
    }
    int version = 0;
    ar >> version >> PageTitle >> StylePopup >> FilenamePopup >> StyleToolbar >> FilenameToolbar;
    if (version >= 1)
        ar >> OverrideFacelifting;
    if (version >= 2)
        SoundAction.Serialize(ar);
    if (version >= 3) {
        ar >> ShowMessageBox;
        MessageBoxAction.Serialize(ar);
    }
    if (version >= 4)
        ar >> FLWizID;
}
