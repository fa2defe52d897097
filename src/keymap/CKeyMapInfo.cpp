// The key map's records, look-ups, key texts, copying and item configuration.
#include "keymap/CKeyMapInfo.h"

#include "keymap/KeyboardLayoutExports.h"
#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/ui/KeyCodes.h"

IMPLEMENT_SERIAL(CKeyMapInfo, CObject, 1)

namespace {

// Key codes of the modifier hot spots; 501 is the layouts' id of Alt Gr.
constexpr DWORD kShiftKey = 16;
constexpr DWORD kCtrlKey = 17;
constexpr DWORD kAltKey = 18;
constexpr DWORD kAltGrKey = 501;
constexpr DWORD kNumLockKey = 144;

// Scan codes the PC layouts give the modifier keys' texts.
constexpr UINT kCtrlScanCode = 29;
constexpr UINT kShiftScanCode = 42;
constexpr UINT kAltScanCode = 56;

bool IsModifier(DWORD keyCode) {
    return keyCode == kShiftKey || keyCode == kCtrlKey || keyCode == kAltKey || keyCode == kAltGrKey;
}

struct Modifiers {
    bool shift = false, ctrl = false, alt = false, altGr = false;
};

Modifiers ModifiersOf(const CMapData& record) {
    Modifiers held;
    for (int i = 0; i < record.GetPCHotSpotArraySize(); ++i) {
        switch (record.GetPCHotSpot(i)->GetKeyCode()) {
        case kShiftKey:
            held.shift = true;
            break;
        case kCtrlKey:
            held.ctrl = true;
            break;
        case kAltKey:
            held.alt = true;
            break;
        case kAltGrKey:
            held.altGr = true;
            break;
        default:
            break;
        }
    }
    return held;
}

bool HoldsNumLockKey(const CMapData& record) {
    for (int i = 0; i < record.GetPCHotSpotArraySize(); ++i)
        if (record.GetPCHotSpot(i)->GetKeyCode() == kNumLockKey)
            return true;
    return false;
}

} // namespace

CKeyMapInfo::CKeyMapInfo() = default;

CKeyMapInfo::~CKeyMapInfo() {
    ClearArray();
}

CMapData* CKeyMapInfo::GetMapData(int index) const {
    if (index < 0 || index >= GetNumberOfMapItems())
        AfxThrowInvalidArgException();
    return m_mapData[static_cast<size_t>(index)].get();
}

void CKeyMapInfo::InitData() {
    m_hTermKeyboardDLL = nullptr;
    m_strTermKeyboardTypeName.clear();
    m_bProcessTerminalAltKey = 0;
}

void CKeyMapInfo::AddRecord(std::unique_ptr<CMapData> record) {
    if (!m_bNumLockProgrammed && HoldsNumLockKey(*record))
        m_bNumLockProgrammed = 1;
    if (record->GetPCHotSpotArraySize() > 0)
        m_scanCodeIndex[static_cast<WORD>(record->GetPCHotSpot(0)->GetScanCode())] = record.get();
    m_mapData.push_back(std::move(record));
}

void CKeyMapInfo::ClearArray() {
    m_pLookUpRecord = nullptr;
    m_nLookUpPosition = 0;
    m_hostProgrammed.clear();
    m_mapData.clear();
    m_bNumLockProgrammed = 0;
    m_scanCodeIndex.clear();
}

// ---- Look-up ----

CMapData* CKeyMapInfo::LookUpMapData(UINT code, int shift, int ctrl, int alt, int altGr, int numLock) const {
    if (numLock && IsPCKeyPadKey(code))
        code |= CHotSpot::kNumLockBit;
    for (const auto& record : m_mapData) {
        bool keyMatches = true;
        for (int i = 0; i < record->GetPCHotSpotArraySize() && keyMatches; ++i) {
            const CHotSpot* hotSpot = record->GetPCHotSpot(i);
            if (!IsModifier(hotSpot->GetKeyCode()) && hotSpot->GetFullCode() != code)
                keyMatches = false;
        }
        if (!keyMatches)
            continue;
        const Modifiers held = ModifiersOf(*record);
        if (held.shift == (shift == 1) && held.ctrl == (ctrl == 1) && held.alt == (alt == 1) &&
            held.altGr == (altGr == 1))
            return record.get();
    }
    return nullptr;
}

CMapItem* CKeyMapInfo::LookUpKey(UINT code, int shift, int ctrl, int alt, int altGr, int numLock, int* more) {
    if (!m_pLookUpRecord) {
        m_pLookUpRecord = LookUpMapData(code, shift, ctrl, alt, altGr, numLock);
        // An Alt combination that is not mapped is the key without Alt.
        if (!m_pLookUpRecord && alt && !ctrl)
            m_pLookUpRecord = LookUpMapData(code, shift, 0, 0, altGr, numLock);
    }
    if (m_pLookUpRecord && m_nLookUpPosition < m_pLookUpRecord->GetMapItemArraySize()) {
        if (more)
            *more = 1;
        return m_pLookUpRecord->GetMapItem(m_nLookUpPosition++);
    }
    if (m_pLookUpRecord) {
        if (more)
            *more = 0;
        m_pLookUpRecord = nullptr;
        m_nLookUpPosition = 0;
        return nullptr;
    }
    m_nLookUpPosition = 0;
    if (more)
        *more = 1;
    return nullptr;
}

int CKeyMapInfo::IsPCKeyPadKey(UINT code) const {
    auto isKeypadKey =
        m_hPCDLL ? reinterpret_cast<PFN_IsKeypadKey>(GetProcAddress(m_hPCDLL, "IsKeypadKey")) : nullptr;
    return isKeypadKey ? isKeypadKey(static_cast<int>(code)) : 0;
}

FARPROC CKeyMapInfo::TermKeyboardProc(LPCSTR name) const {
    return m_hTermKeyboardDLL ? GetProcAddress(m_hTermKeyboardDLL, name) : nullptr;
}

int CKeyMapInfo::IsPCKeyboardStyle() {
    auto isPCStyle = reinterpret_cast<PFN_IsPCKeyboardStyle>(TermKeyboardProc("IsPCKeyboardStyle"));
    return isPCStyle && isPCStyle() == 1 ? 1 : 0;
}

// ---- Key texts ----

CString CKeyMapInfo::LoadPCDLLString(UINT code, int keypadMode) const {
    auto getText = m_hPCDLL
                       ? reinterpret_cast<PFN_GetKeyTextString>(GetProcAddress(m_hPCDLL, "GetKeyTextString"))
                       : nullptr;
    if (!getText)
        return {};
    int numLock;
    if (keypadMode)
        numLock = IsPCKeyPadKey(code);
    else if (m_bNumLockProgrammed)
        numLock = 0;
    else
        numLock = (GetKeyState(VK_NUMLOCK) & 1) ? 1 : 0;
    CString text;
    getText(static_cast<int>(code), text, numLock);
    return text;
}

CString CKeyMapInfo::GetPCKeyDisplayText(UINT code) const {
    const CString text = LoadPCDLLString(code, 1);
    const size_t first = text.find('\n');
    if (first == CString::npos)
        return text;
    const size_t second = text.find('\n', first + 1);
    CString longName = text.substr(first + 1, second == CString::npos ? CString::npos : second - first - 1);
    return longName.empty() ? text.substr(0, first) : longName;
}

CString CKeyMapInfo::GetPCKeyText(const CMapData* mapData) const {
    if (!mapData)
        return {};
    const Modifiers held = ModifiersOf(*mapData);
    CString key;
    for (int i = 0; i < mapData->GetPCHotSpotArraySize(); ++i) {
        const CHotSpot* hotSpot = mapData->GetPCHotSpot(i);
        if (!IsModifier(hotSpot->GetKeyCode()))
            key = GetPCKeyDisplayText(hotSpot->GetScanCode());
    }
    CString result;
    auto join = [&result](const CString& piece) {
        if (!result.empty())
            result += '-';
        result += piece;
    };
    if (held.ctrl)
        join(GetPCKeyDisplayText(kCtrlScanCode));
    if (held.alt)
        join(GetPCKeyDisplayText(kAltScanCode));
    if (held.shift)
        join(GetPCKeyDisplayText(kShiftScanCode));
    if (held.altGr)
        join(GetPCKeyDisplayText(kAltGrKey));
    join(key);
    return result;
}

// ---- Copy and configuration ----

void CKeyMapInfo::LoadContents(const CKeyMapInfo& other) {
    if (&other == this)
        return;
    ClearArray();
    for (const auto& record : other.m_mapData) {
        auto copy = std::make_unique<CMapData>(*record);
        // The host's programming travels with the copy, so that the copy stores the user's values too.
        for (int i = 0; i < record->GetMapItemArraySize(); ++i) {
            auto found = other.m_hostProgrammed.find(record->GetMapItem(i));
            if (found != other.m_hostProgrammed.end())
                m_hostProgrammed[copy->GetMapItem(i)] = found->second;
        }
        AddRecord(std::move(copy));
    }
    m_strPCDLLName = other.m_strPCDLLName;
    m_strTermDLLName = other.m_strTermDLLName;
    m_hPCDLL = other.m_hPCDLL;
    m_hTermDLL = other.m_hTermDLL;
    m_strFileName = other.m_strFileName;
    m_bModified = other.m_bModified;
    m_terminalKeys = other.m_terminalKeys;
    m_strTermKeyboardTypeName = other.m_strTermKeyboardTypeName;
    m_hTermKeyboardDLL = other.m_hTermKeyboardDLL;
    m_bProcessTerminalAltKey = other.m_bProcessTerminalAltKey;
}

void CKeyMapInfo::ConfigureMapItems() {
    auto configure = reinterpret_cast<PFN_ConfigureMapItem>(TermKeyboardProc("ConfigureMapItem"));
    if (!configure)
        return;
    for (const auto& record : m_mapData)
        for (int i = 0; i < record->GetMapItemArraySize(); ++i)
            configure(record->GetMapItem(i));
}
