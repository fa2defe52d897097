// Editing one entry of the key map: the user holds a PC key combination (on the picture or the real
// keyboard), adds what it shall send, and the entry is stored by the next key press or dropped by a
// cancel. The map bar mirrors the entry's items and shows the combination.
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CMainFrame.h"
#include "kmap/CMapBar.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/KeyState.h"
#include "platform/ui/KeyCodes.h"
#include "utils/CRemoteSequence.h"

namespace {

// Gives each modifier key code its own bit (Shift 1, Ctrl 2, Alt 4, AltGr 8), the same bits that
// m_nKeyHeldModifiers and ReleaseKeyHeldModifiers use; any other code gives 0, so a test such as
// `held & ModifierBit(code)` is false for ordinary keys.
unsigned ModifierBit(DWORD keyCode) {
    switch (keyCode) {
    case kKeyShift:
        return 1;
    case kKeyCtrl:
        return 2;
    case kKeyAlt:
        return 4;
    case kKeyAltGr:
        return 8;
    default:
        return 0;
    }
}

} // namespace

// Searches from the back for another hot spot with the same key code, such as the second Shift
// key, and returns the last one found; nullptr when the key has no twin. `key` must not be null.
CHotSpot* CKeyMapDoc::FindTwinKey(const CHotSpot* key) {
    for (auto it = m_pPCHotSpots.rbegin(); it != m_pPCHotSpots.rend(); ++it)
        if (it->get() != key && (*it)->GetKeyCode() == key->GetKeyCode())
            return it->get();
    return nullptr;
}

// A press always ends the current entry first: in mapping mode it is stored, then the item list is
// emptied and CancelMapping has the views release the held keys. Only then is the new combination
// built. The result is nullptr when LoadMappingForKeys returns FALSE because the map bar refused
// to drop its list.
CHotSpot* CKeyMapDoc::PressPCKey(CHotSpot* key) {
    // Read before CancelMapping, whose release hint sets non-modifier keys to not held, so a click
    // toggles the key from the state it showed before the click.
    const BOOL wasHeld = key->GetState();
    if (m_nMode == 1)
        AcceptMapping();
    ClearCurrentItems();
    CancelMapping();
    const DWORD code = key->GetKeyCode();
    // A modifier whose real key went up while the stored entry was mapped is not part of the next one; a
    // click on it shown held lets it go, as on any held key.
    if (ReleaseLiftedModifiers() & ModifierBit(code)) {
        // After a release there is no toggle. For example, Shift is held by the real key and then
        // lifted, and the user clicks Shift on the picture: bit 1 is released, and the click does
        // not turn Shift back on. Text, mode and entry are worked out again for the keys still
        // held.
        SetMode(UpdateKeyText(FALSE) ? 1 : 0);
        return LoadMappingForKeys() ? key : nullptr;
    }
    // Inverts the key, writes the new state into the given modifier flag, and gives the twin the
    // same state so that both keys of a pair always show alike.
    auto toggleModifier = [&](BOOL& flag) {
        const BOOL state = !key->GetState();
        flag = state;
        key->SetState(state);
        if (CHotSpot* twin = FindTwinKey(key))
            twin->SetState(state);
    };
    if (code == kKeyShift)
        toggleModifier(m_bPCShift);
    else if (code == kKeyCtrl)
        toggleModifier(m_bPCCtrl);
    else if (code == kKeyAltGr)
        toggleModifier(m_bPCAltGr);
    else if (code == kKeyAlt) {
        // An Alt click changes nothing while the terminal's Alt is not processed; the key keeps
        // the state the release left it in.
        if (m_bProcessTermAlt)
            toggleModifier(m_bPCAlt);
    } else
        key->SetState(!wasHeld);
    // Only a Num Lock press that finds no Num Lock pending sets it pending. Any other key, or a
    // second Num Lock press, clears it. For example, Num Lock then A leaves it FALSE.
    m_bNumLockPending = code == kKeyNumLock && !m_bNumLockPending;
    // Mapping mode (1) needs UpdateKeyText to find a key the entry can belong to; modifiers alone
    // give mode 0.
    SetMode(UpdateKeyText(FALSE) ? 1 : 0);
    return LoadMappingForKeys() ? key : nullptr;
}

// Builds the bar's text as the held modifiers joined by dashes (in the order Ctrl, Alt, Shift,
// AltGr), followed by the main key's legend. Returns TRUE only when the combination can be mapped.
// Passing `clear`, or holding AltGr together with Ctrl or Alt, blanks the text and returns FALSE.
BOOL CKeyMapDoc::UpdateKeyText(BOOL clear) {
    CMapBar* bar = MapBar();
    auto show = [&](const CString& text) {
        if (bar && bar->m_hWnd)
            bar->SetKeyText(text);
    };
    if (clear || (m_bPCAltGr && (m_bPCCtrl || m_bPCAlt))) {
        show("");
        return FALSE;
    }
    CString prefix;
    const std::pair<BOOL, DWORD> held[] = {
        {m_bPCCtrl, kKeyCtrl}, {m_bPCAlt, kKeyAlt}, {m_bPCShift, kKeyShift}, {m_bPCAltGr, kKeyAltGr}};
    for (const auto& [on, code] : held) {
        if (!on)
            continue;
        if (!prefix.empty())
            prefix += "-";
        prefix += SelectKeyLegend(GetPCKeyText(ModifierScanCode(code), FALSE));
    }
    if (!prefix.empty())
        prefix += "-";
    bool found = false;
    CString mainText;
    // The last held non-modifier in hot spot order gives the main text. A held AltGr with no Ctrl,
    // Alt or Shift counts as the key itself and has no main text, so AltGr alone can be mapped.
    for (const auto& spot : m_pPCHotSpots) {
        const DWORD code = spot->GetKeyCode();
        if (!spot->GetState() || code == kKeyShift || code == kKeyCtrl || code == kKeyAlt)
            continue;
        if (code == kKeyAltGr) {
            if (!m_bPCCtrl && !m_bPCAlt && !m_bPCShift) {
                found = true;
                mainText.clear();
            }
            continue;
        }
        found = true;
        mainText = GetPCKeyText(spot->GetScanCode(), FALSE);
    }
    if (!found) {
        show("");
        return FALSE;
    }
    const CString legend = SelectKeyLegend(mainText);
    // With no legend the dash that joined the prefix is dropped, so AltGr alone shows as just its
    // name.
    if (legend.empty() && !prefix.empty())
        prefix.pop_back();
    show(prefix + legend);
    return TRUE;
}

void CKeyMapDoc::SetMode(int mode) {
    m_nMode = mode;
    RepaintStatusBar();
}

// Builds a temporary entry from the held keys and returns the first stored entry that TestIfEqual
// matches; nullptr when none does.
CMapData* CKeyMapDoc::FindMatchingMap() {
    CMapData held;
    CollectPressedKeys(held);
    for (const auto& map : m_pMaps)
        if (map->TestIfEqual(held))
            return map.get();
    return nullptr;
}

// Before a keypad key is added, it takes the current Num Lock state, so that an entry tells keypad
// keys with Num Lock on from keypad keys with Num Lock off; DrawMappedKeys compares the two
// states.
void CKeyMapDoc::CollectPressedKeys(CMapData& map) {
    for (const auto& spot : m_pPCHotSpots) {
        if (!spot->GetState())
            continue;
        if (IsPCKeypadKey(spot->GetScanCode()))
            spot->SetNumLockState(CKeyMapApp::ToggleState(VK_NUMLOCK));
        map.AddPCHotSpot(*spot);
    }
}

// A new entry made from the held keys plus a copy of every current item; m_pCurrentItems keeps its
// own items.
std::unique_ptr<CMapData> CKeyMapDoc::BuildCurrentMap() {
    auto map = std::make_unique<CMapData>();
    CollectPressedKeys(*map);
    for (const auto& item : m_pCurrentItems)
        map->AddMapItem(new CMapItem(*item));
    return map;
}

// Points m_pEditedMap at the stored entry for the held keys. With no such entry it returns TRUE,
// and the empty list becomes a new entry. If the bar declines to clear it returns FALSE, with
// m_pEditedMap still set. Otherwise the entry's items are copied in, and Num Lock and script flags
// are raised from its content.
BOOL CKeyMapDoc::LoadMappingForKeys() {
    m_pEditedMap = FindMatchingMap();
    if (!m_pEditedMap)
        return TRUE;
    if (CMapBar* bar = MapBar(); bar && bar->m_hWnd && !bar->ConfirmClear(!m_bEntryChanged))
        return FALSE;
    ClearCurrentItems();
    for (int i = 0; i < m_pEditedMap->GetPCHotSpotArraySize(); ++i)
        if (m_pEditedMap->GetPCHotSpot(i)->GetKeyCode() == kKeyNumLock)
            m_bNumLockPending = TRUE;
    for (int i = 0; i < m_pEditedMap->GetMapItemArraySize(); ++i) {
        auto item = std::make_unique<CMapItem>(*m_pEditedMap->GetMapItem(i));
        if (item->GetType() == CMapItem::typeScript)
            m_bHasScript = TRUE;
        InsertCurrentItem(std::move(item));
    }
    return TRUE;
}

void CKeyMapDoc::ClearCurrentItems() {
    if (CMapBar* bar = MapBar(); bar && bar->m_hWnd)
        bar->ClearList();
    m_pCurrentItems.clear();
}

// Puts the current items back in place of the edited entry, at its old index. For example, if the
// edited entry sat at index 3, the new entry goes to index 3; with no edited entry it is appended.
// An empty item list only removes the edited entry, which is how a deleted mapping disappears.
void CKeyMapDoc::AcceptMapping() {
    std::ptrdiff_t position = -1;
    if (m_pEditedMap) {
        for (auto it = m_pMaps.begin(); it != m_pMaps.end(); ++it) {
            if (it->get() == m_pEditedMap) {
                position = it - m_pMaps.begin();
                m_pMaps.erase(it);
                break;
            }
        }
        m_pEditedMap = nullptr;
    }
    if (!m_pCurrentItems.empty()) {
        auto map = BuildCurrentMap();
        // The entry stays the one being edited (the mapping list stores it and mapping goes on): a later
        // store replaces it rather than adding it a second time.
        m_pEditedMap = map.get();
        if (position >= 0)
            m_pMaps.insert(m_pMaps.begin() + position, std::move(map));
        else
            m_pMaps.push_back(std::move(map));
        // Storing the first entry with Num Lock tells the views, and setting m_bNumLockProgrammed
        // stops ProcessKeyDown from toggling the real lock.
        if (m_bNumLockPending) {
            if (!m_bNumLockProgrammed)
                UpdateAllViews(nullptr, HINT_NUMLOCK);
            m_bNumLockProgrammed = TRUE;
            m_bNumLockPending = FALSE;
        }
    } else if (m_bNumLockPending) {
        m_bNumLockPending = m_bNumLockProgrammed = FALSE;
        UpdateAllViews(nullptr, HINT_NUMLOCK);
    }
    // Set on every store, even one that changes nothing, and the next entry starts unchanged.
    SetModifiedFlag(TRUE);
    m_bEntryChanged = FALSE;
}

// Returns FALSE, with nothing released, when the bar refuses to clear. Otherwise both pictures
// release their held keys and the mode returns to 0. The item list and m_pEditedMap are left as
// they are; the callers handle those.
BOOL CKeyMapDoc::CancelMapping() {
    if (CMapBar* bar = MapBar(); bar && bar->m_hWnd && !bar->ConfirmClear(!(m_bEntryChanged && m_nMode == 1)))
        return FALSE;
    UpdateAllViews(nullptr, HINT_RELEASE_PC);
    UpdateAllViews(nullptr, HINT_RELEASE_TERM);
    SetMode(0);
    UpdateKeyText(TRUE);
    m_bEntryChanged = FALSE;
    m_bHasScript = FALSE;
    return TRUE;
}

void CKeyMapDoc::InsertCurrentItem(std::unique_ptr<CMapItem> item) {
    // The bar's list shows the entry's items in order: the item goes where the list puts it.
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    const int listed = frame ? frame->InsertListItem(item.get()) : -1;
    // An index outside the list, or a missing frame, appends the item. For example, a returned 5
    // with two items puts it at 2, so that m_pCurrentItems keeps the bar's order.
    const std::size_t at = listed >= 0 && static_cast<std::size_t>(listed) < m_pCurrentItems.size()
                               ? static_cast<std::size_t>(listed)
                               : m_pCurrentItems.size();
    m_pCurrentItems.insert(m_pCurrentItems.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

void CKeyMapDoc::AddScriptItem(const CString& path) {
    InsertCurrentItem(
        std::make_unique<CMapItem>(path.c_str(), CMapItem::typeScript, "", CMapItem::directionHost));
    // A script item blocks terminal keys in PressTermKey and greys the sequence and application
    // menu entries.
    m_bHasScript = TRUE;
    m_bEntryChanged = TRUE;
}

void CKeyMapDoc::AddApplicationItem(const CString& path) {
    InsertCurrentItem(
        std::make_unique<CMapItem>(path.c_str(), CMapItem::typeFile, "", CMapItem::directionHost));
    m_bEntryChanged = TRUE;
}

void CKeyMapDoc::AddSequenceItem(const CRemoteSequence& sequence) {
    const CString& readable = sequence.GetReadable();
    // The sequence's readable form is both the item's label and its data.
    InsertCurrentItem(std::make_unique<CMapItem>(readable.c_str(), CMapItem::typeSequence, readable.c_str(),
                                                 CMapItem::directionHost));
    m_bEntryChanged = TRUE;
}

// Only removing a script item clears m_bHasScript. The entry counts as changed even when the
// pointer is not in the list.
void CKeyMapDoc::RemoveItem(CMapItem* item) {
    for (auto it = m_pCurrentItems.begin(); it != m_pCurrentItems.end(); ++it) {
        if (it->get() == item) {
            if (item->GetType() == CMapItem::typeScript)
                m_bHasScript = FALSE;
            m_pCurrentItems.erase(it);
            break;
        }
    }
    m_bEntryChanged = TRUE;
}

// Empties the entry's items. The stored entry itself goes only when AcceptMapping next runs with
// this empty list.
void CKeyMapDoc::DeleteMapping() {
    m_bHasScript = FALSE;
    ClearCurrentItems();
    m_bEntryChanged = TRUE;
}

// Same match as FindMatchingMap, but over the default entries, so the menu can offer the default
// for the held keys.
BOOL CKeyMapDoc::HasDefaultForHeldKeys() {
    CMapData held;
    CollectPressedKeys(held);
    for (const auto& map : m_pDefaultMaps)
        if (map->TestIfEqual(held))
            return TRUE;
    return FALSE;
}

// Each matching default replaces the item list in turn, so with duplicates the last match is what
// remains.
void CKeyMapDoc::UseDefaultMapping() {
    CMapData held;
    CollectPressedKeys(held);
    for (const auto& map : m_pDefaultMaps) {
        if (!map->TestIfEqual(held))
            continue;
        ClearCurrentItems();
        for (int i = 0; i < map->GetMapItemArraySize(); ++i)
            InsertCurrentItem(std::make_unique<CMapItem>(*map->GetMapItem(i)));
        m_bEntryChanged = TRUE;
        SetModifiedFlag(TRUE);
    }
}

// Works only in mapping mode on an entry without a script. With hitTestOnly it returns the key
// under the point and changes nothing (for the cursor). A modifier toggles its flag and state. A
// key with no sequence, or with "None", cannot be mapped and returns nullptr. Any other key is
// shown held and adds a terminal key item whose label is the modifier text plus the legend.
CHotSpot* CKeyMapDoc::PressTermKey(POINT point, BOOL hitTestOnly) {
    if (m_nMode != 1 || m_bHasScript)
        return nullptr;
    CHotSpot* key = nullptr;
    for (const auto& spot : m_pTermHotSpots) {
        if (spot->TestForHit(point)) {
            key = spot.get();
            break;
        }
    }
    if (!key || hitTestOnly)
        return key;
    const DWORD code = key->GetKeyCode();
    BOOL* modifier = code == kKeyShift   ? &m_bTermShift
                     : code == kKeyCtrl  ? &m_bTermCtrl
                     : code == kKeyAlt   ? &m_bTermAlt
                     : code == kKeyAltGr ? &m_bTermAltGr
                                         : nullptr;
    if (modifier) {
        *modifier = !*modifier;
        key->SetState(*modifier);
        return key;
    }
    const CString sequence = GetTermKeySequence(code);
    if (sequence.empty() || sequence == "None")
        return nullptr;
    key->SetState(TRUE);
    const CString text = GetTermModifierText() + SelectKeyLegend(GetTermKeyText(code));
    InsertCurrentItem(std::make_unique<CMapItem>(text.c_str(), CMapItem::typeTerminalKey, sequence.c_str(),
                                                 CMapItem::directionHost));
    m_bEntryChanged = TRUE;
    return key;
}

// Finds the PC key under a picture point. Escape is ignored while Ctrl is held. Mode 1 (hover)
// returns the key without pressing it; mode 0 (left click) presses it.
CHotSpot* CKeyMapDoc::HitTestPCKey(POINT point, int mode) {
    CHotSpot* key = nullptr;
    for (const auto& spot : m_pPCHotSpots) {
        if (spot->TestForHit(point)) {
            key = spot.get();
            break;
        }
    }
    if (!key || (key->GetKeyCode() == VK_ESCAPE && m_bPCCtrl))
        return nullptr;
    // A right click (mode 2) on the held key keeps it for its context menu; on another key it presses
    // that one first, as a left click does.
    if (mode == 1 || (mode == 2 && key->GetState()))
        return key;
    return PressPCKey(key);
}

// Translates a real key press. Ctrl+Escape is ignored, and Escape during mapping cancels. Scan
// codes with no hot spot return nullptr.
CHotSpot* CKeyMapDoc::ProcessKeyDown(DWORD scanCode, DWORD keyCode) {
    if (keyCode == VK_ESCAPE && m_bPCCtrl)
        return nullptr;
    if (keyCode == VK_ESCAPE && m_nMode == 1) {
        CancelMapping();
        return nullptr;
    }
    // A mapped Num Lock selects its entry without changing the lock.
    if (scanCode == 0x145 && !m_bNumLockProgrammed)
        CKeyMapApp::SetToggleState(VK_NUMLOCK, !CKeyMapApp::ToggleState(VK_NUMLOCK));
    const auto found = m_pScanCodeMap.find(static_cast<WORD>(scanCode));
    if (found == m_pScanCodeMap.end())
        return nullptr;
    CHotSpot* key = found->second;
    const unsigned bit = ModifierBit(key->GetKeyCode());
    if (!bit)
        return PressPCKey(key);
    // A real modifier holds the picture's one while it is down: it never lets go of one already held.
    if (key->GetState())
        return nullptr;
    CHotSpot* pressed = PressPCKey(key);
    // The bit is set only when the press left the key held, so the later key-up releases just what
    // the keyboard itself held.
    if (pressed && key->GetState())
        m_nKeyHeldModifiers |= bit;
    return pressed;
}

// Acts only for a modifier that a real key holds, and releases only outside mapping mode. In
// mapping mode it returns FALSE, and the modifier stays held until the next PressPCKey releases
// the lifted ones.
BOOL CKeyMapDoc::ProcessKeyUp(DWORD scanCode) {
    const auto found = m_pScanCodeMap.find(static_cast<WORD>(scanCode));
    if (found == m_pScanCodeMap.end() || !(m_nKeyHeldModifiers & ModifierBit(found->second->GetKeyCode())))
        return FALSE;
    return m_nMode != 1 && ReleaseLiftedModifiers() != 0;
}

// TRUE only when the real key holds this modifier and that key is still down; a negative
// GetKeyState means down. Alt and AltGr both test VK_MENU.
BOOL CKeyMapDoc::HeldByKey(DWORD keyCode) const {
    const unsigned bit = ModifierBit(keyCode);
    if (!(m_nKeyHeldModifiers & bit))
        return FALSE;
    return GetKeyState(keyCode == kKeyShift ? VK_SHIFT : keyCode == kKeyCtrl ? VK_CONTROL : VK_MENU) < 0;
}

unsigned CKeyMapDoc::ReleaseLiftedModifiers() {
    return ReleaseKeyHeldModifiers(true);
}

// During mapping the held modifiers belong to the entry, so nothing is released.
unsigned CKeyMapDoc::ReleaseCommandModifiers() {
    return m_nMode == 1 ? 0 : ReleaseKeyHeldModifiers(false);
}

// Releases the modifiers that real keys hold. With liftedOnly it releases only those whose key is
// up now. Each one released loses its bit and its flag, and every hot spot with that code shows
// not held. Returns the released bits; for example, Shift and Ctrl held with Ctrl lifted gives 2.
// Any release repaints all views.
unsigned CKeyMapDoc::ReleaseKeyHeldModifiers(bool liftedOnly) {
    const struct {
        unsigned bit;
        DWORD keyCode;
        int virtualKey;
        BOOL* flag;
    } modifiers[] = {{1, kKeyShift, VK_SHIFT, &m_bPCShift},
                     {2, kKeyCtrl, VK_CONTROL, &m_bPCCtrl},
                     {4, kKeyAlt, VK_MENU, &m_bPCAlt},
                     {8, kKeyAltGr, VK_MENU, &m_bPCAltGr}};
    unsigned released = 0;
    for (const auto& modifier : modifiers) {
        if (!(m_nKeyHeldModifiers & modifier.bit) || (liftedOnly && GetKeyState(modifier.virtualKey) < 0))
            continue;
        m_nKeyHeldModifiers &= ~modifier.bit;
        released |= modifier.bit;
        *modifier.flag = FALSE;
        for (const auto& spot : m_pPCHotSpots)
            if (spot->GetKeyCode() == modifier.keyCode)
                spot->SetState(FALSE);
    }
    if (released)
        UpdateAllViews(nullptr, HINT_REDRAW_ALL);
    return released;
}
