// Custom popup menus and toolbars, and their files.
#include "utils/CMenuCustomData.h"

#include <array>

#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "utils/LibraryStartup.h"
#include "utils/OwnedObjects.h"

IMPLEMENT_SERIAL(CMenuCustomData, CObject, 0)

namespace {

constexpr UINT IDS_SEPARATOR = 20127;
constexpr UINT IDS_OPEN_POPUP_FAILED = 20129;
constexpr UINT IDS_SAVE_POPUP_FAILED = 20130;
constexpr UINT IDS_OPEN_TOOLBAR_FAILED = 20155;
constexpr UINT IDS_SAVE_TOOLBAR_FAILED = 20156;
constexpr UINT IDS_CONFIGURABLE_TOOLBAR = 22314;

struct StaticEntry {
    UINT titleId;
    UINT commandId;
    bool separator;
    bool child;
};

// The terminal's own popup-menu commands, in menu order; the four after "&Action As" form its submenu.
constexpr std::array<StaticEntry, 14> kStaticEntries{{
    {22291, 57634, false, false}, // &Copy
    {22292, 57637, false, false}, // &Paste
    {22293, 32795, false, false}, // &Quick Copy && Paste
    {22320, 35053, false, false}, // Select &All
    {22325, 35054, false, false}, // Select &Visible
    {IDS_SEPARATOR, 0, true, false},
    {20203, 34025, false, false}, // Character P&roperties...
    {22299, 32799, false, false}, // Sen&d...
    {22294, 35083, false, false}, // &Action As
    {22295, 32796, false, true},  // &URL...
    {22296, 32797, false, true},  // &Local File...
    {22297, 32798, false, true},  // &Remote File...
    {22298, 32800, false, true},  // &Ping Address...
    {IDS_SEPARATOR, 0, true, false},
}};

CString SharedString(UINT id) {
    return LoadResourceString(GetResourceLibrary(), id);
}

void CopyList(CMenuCustomData::EntryList& target, const CMenuCustomData::EntryList& source) {
    for (const auto& entry : source) {
        std::unique_ptr<CceBase> copy(entry->CreateInstance());
        if (!copy)
            continue; // a plain base entry has no class to copy into
        copy->Copy(*entry);
        target.push_back(std::move(copy));
    }
}

bool IsWizardSeparator(const CceBase& entry) {
    return entry.IsKindOf(RUNTIME_CLASS(CceMenuSeparator)) && entry.GetFLWizID() > 0;
}

} // namespace

CMenuCustomData::CMenuCustomData() {
    ReInitialise(TRUE);
}

CMenuCustomData::CMenuCustomData(const CMenuCustomData& other) : CObject() {
    *this = other;
}

CMenuCustomData& CMenuCustomData::operator=(const CMenuCustomData& other) {
    if (this == &other)
        return *this;
    m_bEmbedded = other.m_bEmbedded;
    m_strFileName = other.m_strFileName;
    m_strName = other.m_strName;
    m_nKind = other.m_nKind;
    m_nDisplay[0] = other.m_nDisplay[0];
    m_nDisplay[1] = other.m_nDisplay[1];
    m_nEntryLimit = other.m_nEntryLimit;
    m_nBaseCommandID = other.m_nBaseCommandID;
    m_bModified = FALSE;
    AddArray(other);
    return *this;
}

CMenuCustomData::~CMenuCustomData() = default;

int CMenuCustomData::GetDisplaySetting(int index) const {
    if (index < 0 || index > 1)
        AfxThrowInvalidArgException();
    return m_nDisplay[index];
}

void CMenuCustomData::SetDisplaySetting(int index, int value) {
    if (index < 0 || index > 1)
        AfxThrowInvalidArgException();
    m_nDisplay[index] = value;
}

void CMenuCustomData::ReInitialise(BOOL resetSettings) {
    if (resetSettings) {
        m_bEmbedded = TRUE;
        m_strFileName.clear();
        m_strName = SharedString(IDS_CONFIGURABLE_TOOLBAR);
        m_nDisplay[0] = m_nDisplay[1] = 0;
    }
    DeleteArray();
    CreateStaticItems();
    m_bModified = FALSE;
}

void CMenuCustomData::CreateStaticItems() {
    if (m_StaticEntries.empty()) {
        for (const StaticEntry& definition : kStaticEntries) {
            auto entry = std::make_unique<CceStaticMenu>();
            entry->SetTitle(SharedString(definition.titleId).c_str());
            entry->SetResourceID(definition.commandId);
            if (definition.separator)
                entry->SetSpecialTitle(TRUE);
            if (definition.child)
                entry->SetAsChild();
            m_StaticEntries.push_back(std::move(entry));
        }
    }
    m_bModified = FALSE;
}

void CMenuCustomData::DeleteArray() {
    m_UserEntries.clear();
    m_StaticEntries.clear();
    m_FileStaticEntries.clear();
    m_bModified = FALSE;
}

void CMenuCustomData::AddArray(const CMenuCustomData& source) {
    DeleteArray();
    CopyList(m_UserEntries, source.m_UserEntries);
    CopyList(m_StaticEntries, source.m_StaticEntries);
    CopyList(m_FileStaticEntries, source.m_FileStaticEntries);
}

void CMenuCustomData::AddFLWizItem(int kind, LONG wizardId, UINT resourceId, UINT titleId, UINT messageId,
                                   UINT dataId) {
    CString data = dataId ? LoadResourceString(nullptr, dataId) : CString();
    std::unique_ptr<CceBase> entry;
    switch (kind) {
    case 0:
        entry = std::make_unique<CceMenuSeparator>();
        break;
    case 1: {
        auto action = std::make_unique<CceActionAs>();
        action->SetURL(data.c_str());
        entry = std::move(action);
        break;
    }
    case 2: {
        auto send = std::make_unique<CceSendSequence>();
        send->SetSequence(data.c_str());
        entry = std::move(send);
        break;
    }
    default:
        return;
    }
    if (titleId)
        entry->SetTitle(LoadResourceString(nullptr, titleId).c_str());
    if (messageId)
        entry->SetMessageLineText(LoadResourceString(nullptr, messageId).c_str());
    if (resourceId)
        entry->SetResourceID(resourceId);
    entry->SetFLWizID(wizardId);
    entry->SetShowStatus(TRUE);
    m_UserEntries.push_back(std::move(entry));
}

void CMenuCustomData::RemoveFLWizItem(LONG wizardId) {
    for (size_t i = m_UserEntries.size(); i-- > 0;)
        if (m_UserEntries[i]->GetFLWizID() == wizardId)
            m_UserEntries.erase(m_UserEntries.begin() + static_cast<std::ptrdiff_t>(i));
}

void CMenuCustomData::RemoveEndSeparators() {
    while (!m_UserEntries.empty() && IsWizardSeparator(*m_UserEntries.front()))
        m_UserEntries.erase(m_UserEntries.begin());
    while (!m_UserEntries.empty() && IsWizardSeparator(*m_UserEntries.back()))
        m_UserEntries.pop_back();
}

void CMenuCustomData::UpdateStaticItemsWithDataReadFromFile() {
    const CString separator = SharedString(IDS_SEPARATOR);
    int separatorsMatched = 0;
    for (const auto& fromFile : m_FileStaticEntries) {
        int separatorsMet = 0;
        for (const auto& builtIn : m_StaticEntries) {
            const bool isSeparator = separator == builtIn->GetTitle();
            if (isSeparator && ++separatorsMet <= separatorsMatched)
                continue; // matched by an earlier separator of the file
            if (CString(builtIn->GetTitle()) != fromFile->GetTitle())
                continue;
            builtIn->SetShowStatus(fromFile->IsDisplayed());
            if (isSeparator)
                ++separatorsMatched;
            break;
        }
    }
    m_bModified = FALSE;
}

BOOL CMenuCustomData::WriteToFile() {
    FileReplacement replacement;
    CFile file;
    const auto failed = [this, &replacement] {
        UINT message = m_nKind == kindToolbar ? IDS_SAVE_TOOLBAR_FAILED : IDS_SAVE_POPUP_FAILED;
        const CString text = SharedString(message) + "\n" + m_strFileName + "\n" + replacement.Reason() + ".";
        MessageBox(nullptr, text.c_str(), nullptr, MB_OK);
        return FALSE;
    };
    if (!file.OpenReplacement(m_strFileName.c_str(), replacement))
        return failed();
    CArchive ar(&file, CArchive::store, 4096);
    Serialize(ar);
    ar.Close();
    file.Close();
    return replacement.Commit() ? TRUE : failed();
}

BOOL CMenuCustomData::ReadFromFile() {
    CFile file;
    if (!file.Open(m_strFileName.c_str(), CFile::modeRead)) {
        UINT message = m_nKind == kindToolbar ? IDS_OPEN_TOOLBAR_FAILED : IDS_OPEN_POPUP_FAILED;
        MessageBox(nullptr, SharedString(message).c_str(), nullptr, MB_OK);
        return FALSE;
    }
    // Read into a copy, so that a damaged file changes nothing here.
    CMenuCustomData loaded(*this);
    CArchive ar(&file, CArchive::load, 4096);
    loaded.Serialize(ar);
    ar.Close();
    m_strName = loaded.m_strName;
    m_nDisplay[0] = loaded.m_nDisplay[0];
    m_nDisplay[1] = loaded.m_nDisplay[1];
    m_UserEntries = std::move(loaded.m_UserEntries);
    m_StaticEntries = std::move(loaded.m_StaticEntries);
    m_FileStaticEntries = std::move(loaded.m_FileStaticEntries);
    m_bModified = FALSE;
    return TRUE;
}

void CMenuCustomData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_nDisplay[0] << m_nDisplay[1] << m_strName;
        StoreOwnedList(ar, m_StaticEntries);
        StoreOwnedList(ar, m_UserEntries);
        m_bModified = FALSE;
        return;
    }
    ReInitialise(FALSE);
    int version = 0;
    ar >> version;
    // Each version adds fields in front of the older ones' fields. A version this code does not know
    // (a newer program's record) reads nothing more: its layout cannot be guessed.
    switch (version) {
    case 4:
        ar >> m_nDisplay[0] >> m_nDisplay[1];
        [[fallthrough]];
    case 3:
        ar >> m_strName;
        [[fallthrough]];
    case 2:
        LoadOwnedList(ar, m_FileStaticEntries, RUNTIME_CLASS(CceBase));
        UpdateStaticItemsWithDataReadFromFile();
        [[fallthrough]];
    case 1:
        LoadOwnedList(ar, m_UserEntries, RUNTIME_CLASS(CceBase));
        break;
    default:
        break;
    }
    m_bModified = FALSE;
}
