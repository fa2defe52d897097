// Wyse 60 attributes and character sets: embedded and write-protect attributes, the attribute codes,
// font banks with the primary and secondary set, the conversion of host output and of typed characters.
#include <algorithm>

#include "charsets/CharacterSets.h"
#include "emulations/wyse60/CWyse60TE.h"
#include "engine/CGenTePage.h"
#include "platform/Beep.h"

// Turns an attribute code byte into the list of numbered attribute changes that ApplyValue
// understands, and then applies such lists to the page's in-use attribute word, either directly or
// through the write-protect word. It also chooses among font banks and named sets for the primary
// and secondary character set, and converts host output bytes into display characters. Typed
// characters go the other way, through the same sets. The page's in-use word,
// m_dwLastInvisibleReverse and the primary, secondary and upper-half pointers are the state these
// methods share.
bool CWyse60TE::AttributeValues(BYTE code, bool fieldAttribute, std::vector<int>& values) {
    // Codes 'p' through DEL mean the same as '0' through '?' plus dim. Any other byte is rejected,
    // and values is left untouched.
    const bool dim = code >= 'p' && code <= 0x7F;
    if (!dim && !(code >= '0' && code <= '?'))
        return false;
    // Bit 0x01 is invisible, 0x02 blink, 0x04 reverse and 0x08 underline. For example, '6' (0x36)
    // gives bits 0x06, so values become {1, 4, 2}.
    BYTE bits = code & 0x0F;
    bool withDim = dim;
    if (fieldAttribute) {
        // The field attributes read three codes as their neighbours.
        if (code == 'q')
            bits = 'r' & 0x0F;
        else if (code == '}')
            bits = 'w' & 0x0F;
        else if (code == '~')
            bits = 0x0F, withDim = false;
    }
    // Every list starts with 1, the reset, so the code replaces the earlier visual attributes
    // instead of adding to them.
    values.assign(1, 1);
    if (bits & 0x02)
        values.push_back(4);
    if (bits & 0x08)
        values.push_back(7);
    if (bits & 0x04)
        values.push_back(2);
    if (withDim)
        values.push_back(6);
    if (bits & 0x01)
        values.push_back(11);
    return true;
}

namespace {

// One attribute value applied to a word; true when it changed something.
bool ApplyValue(CGenTePage* page, DWORD& word, int value) {
    // The return value compares both the word and the invisible/reverse marker, so a value that
    // only re-marks the marker still counts as a change.
    const DWORD before = word;
    const int lastBefore = static_cast<int>(page->m_dwLastInvisibleReverse);
    switch (value) {
    // Reset clears only the listed visual bits. The erasable (protection) bit survives and is
    // changed only by values 9 and 10.
    case 1:
        word &=
            ~static_cast<DWORD>(TE_ATTR_BLINKING | TE_ATTR_DIM | TE_ATTR_BOLD | TE_ATTR_NULL |
                                TE_ATTR_MARKED | TE_ATTR_UNDERLINED | TE_ATTR_REVERSED | TE_ATTR_INVISIBLE);
        page->m_dwLastInvisibleReverse = 0;
        break;
    case 2:
        word |= TE_ATTR_REVERSED;
        page->m_dwLastInvisibleReverse = 1;
        break;
    case 3:
        word &= ~static_cast<DWORD>(TE_ATTR_REVERSED);
        break;
    case 4:
        word |= TE_ATTR_BLINKING;
        break;
    case 5:
        word &= ~static_cast<DWORD>(TE_ATTR_BLINKING);
        break;
    case 6:
        word |= TE_ATTR_DIM;
        break;
    case 7:
        word |= TE_ATTR_UNDERLINED;
        break;
    case 8:
        word &= ~static_cast<DWORD>(TE_ATTR_UNDERLINED);
        break;
    case 9:
        word &= ~static_cast<DWORD>(TE_ATTR_ERASABLE);
        break;
    case 10:
        word |= TE_ATTR_ERASABLE;
        break;
    case 11:
        word |= TE_ATTR_INVISIBLE;
        page->m_dwLastInvisibleReverse = 8;
        break;
    default:
        break;
    }
    return word != before || static_cast<int>(page->m_dwLastInvisibleReverse) != lastBefore;
}

} // namespace

// Each attribute-mode call ends here. When ApplyAttributeChange is called for a field attribute,
// it changes nothing on the page, because AssignAttrToMessageField only wants the resulting word.
void CWyse60TE::ApplyAttributeChange(CTeData* data, bool changed) {
    if (m_bComputingFieldAttr)
        return;
    CGenTePage* page = data->GetCurrentPage();
    // The reverse-screen bit is forced into the in-use word even when nothing changed, so it
    // always shows on a reversed screen.
    if (page->m_bReverseScreen)
        page->m_dwInUseAttr |= TE_ATTR_REVERSED;
    if (!changed)
        return;
    page->ChangedAttribs(1);
    // With per-character attributes the new word applies only to what is written next. Otherwise
    // it is painted into the cells at once.
    if (page->m_bCharAttrFlag)
        return;
    const DWORD visual = page->m_dwInUseAttr & TE_ATTR_VISUAL_MASK;
    // A nonzero extent paints from the cursor to the end of the page. Otherwise the whole cursor
    // line is painted.
    if (page->m_nAttrExtent != 0)
        data->SetPageAttributes(CLEAR_CURSOR_TO_END, ATTRSET_WRITE, visual, 1, 1);
    else
        data->SetLineAttributes(page->m_nCursorRow, CLEAR_ALL, ATTRSET_WRITE, visual, 1, 1);
}

void CWyse60TE::SetAttributeMode(CTeData* data, const int* values, int count) {
    CGenTePage* page = data->GetCurrentPage();
    // In write-protect mode the normal word takes the change; written characters keep the other.
    const bool writeProtect = page->m_bWriteProtectMode != 0;
    // Switching to the normal word before the change and back afterwards keeps protected writing
    // untouched by this change.
    if (writeProtect)
        page->Set_InUse_To_NonWProtAttr(1);
    bool changed = false;
    for (int i = 0; i < count; ++i)
        changed = ApplyValue(page, page->m_dwInUseAttr, values[i]) || changed;
    if (writeProtect)
        page->Set_InUse_To_WProtAttr(1);
    if (changed)
        page->MergeWProtectAttribsWithNonWProtectAttribs(0);
    ApplyAttributeChange(data, changed);
}

void CWyse60TE::SetWriteProtectAttributeMode(CTeData* data, const int* values, int count) {
    CGenTePage* page = data->GetCurrentPage();
    const bool writeProtect = page->m_bWriteProtectMode != 0;
    // This mirrors SetAttributeMode: outside write-protect mode it edits the protected word
    // temporarily and then returns to the normal one.
    if (!writeProtect)
        page->Set_InUse_To_WProtAttr(1);
    bool changed = false;
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        // Only reset, reverse, blink, dim, underline and invisible apply to protected writing. The
        // values that turn an attribute off or change protection are ignored here.
        if (v == 1 || v == 2 || v == 4 || v == 6 || v == 7 || v == 11)
            changed = ApplyValue(page, page->m_dwInUseAttr, v) || changed;
    }
    if (!writeProtect)
        page->Set_InUse_To_NonWProtAttr(1);
    if (changed)
        page->MergeWProtectAttribsWithNonWProtectAttribs(1);
    ApplyAttributeChange(data, changed);
}

// ---- Character sets ----

CUnicodeMapping* CWyse60TE::SetBySelector(CGenTePage* page, int selector) const {
    // Selectors 0 to 3 return whatever the font bank slot holds, which may be null. An unknown
    // selector returns null.
    switch (selector) {
    case 0:
    case 1:
    case 2:
    case 3:
        return page->m_pFontBank[static_cast<std::size_t>(selector)];
    case SelectNative:
        return page->m_CharSets[CGenTePage::SetNative].get();
    case SelectMultinational:
        return page->m_CharSets[CGenTePage::SetMultinational].get();
    case SelectASCII:
        return page->m_CharSets[CGenTePage::SetASCII].get();
    case SelectGraphics1:
        return page->m_CharSets[CGenTePage::SetGraphics1].get();
    case SelectPCEquivalent:
        return page->m_CharSets[CGenTePage::SetPCEquivalent].get();
    case SelectGraphics2:
        return page->m_CharSets[CGenTePage::SetGraphics2].get();
    case SelectGraphics3:
        return page->m_CharSets[CGenTePage::SetGraphics3].get();
    default:
        return nullptr;
    }
}

int CWyse60TE::DefinePrimarySecondary(CTeData* data, int which, int selector) {
    // The set is defined on every page, not only on the current one. Bad arguments return 0 and
    // change nothing.
    if ((which != Primary && which != Secondary) || selector < 0 || selector > SelectGraphics3)
        return 0;
    for (int i = 0; i < data->NumberOfPages(); ++i) {
        CGenTePage* page = data->GetPage(i);
        CUnicodeMapping* set = SetBySelector(page, selector);
        if (which == Primary) {
            page->m_pPrimary = set;
            // Only a bank selector records a bank number. A named set leaves the old bank number
            // in place.
            if (selector <= 3)
                page->m_nPrimaryBank = selector;
        } else {
            page->m_pSecondary = set;
            if (selector <= 3)
                page->m_nSecondaryBank = selector;
        }
    }
    return 1;
}

// After a font bank's contents are replaced, this points each page's primary or secondary at the
// bank's current mapping again, but only where that bank was selected. A bank outside 0 to 3
// returns 0.
int CWyse60TE::ReloadPrimarySecondary(CTeData* data, int bank) {
    if (bank < 0 || bank > 3)
        return 0;
    for (int i = 0; i < data->NumberOfPages(); ++i) {
        CGenTePage* page = data->GetPage(i);
        if (page->m_nPrimaryBank == bank)
            page->m_pPrimary = page->m_pFontBank[static_cast<std::size_t>(bank)];
        if (page->m_nSecondaryBank == bank)
            page->m_pSecondary = page->m_pFontBank[static_cast<std::size_t>(bank)];
    }
    return 1;
}

CUnicodeMapping* CWyse60TE::ActiveSet(CGenTePage* page) const {
    CUnicodeMapping* set = page->m_nCodePageSelector == Secondary ? page->m_pSecondary : page->m_pPrimary;
    // A null primary or secondary falls back to the native set, so callers always get a set.
    return set != nullptr ? set : page->m_CharSets[CGenTePage::SetNative].get();
}

namespace {

WORD Lookup(const CUnicodeMapping* set, BYTE b) {
    const WORD* table = set != nullptr ? set->GetTable() : nullptr;
    const WORD c = table != nullptr ? table[b] : 0;
    // A zero entry means the set has no mapping for the byte, so the byte is shown as itself. A
    // null set or table is treated the same way.
    return c != 0 ? c : b;
}

// The upper-half set by the byte itself; a set laid out in its low half (as the multinational set is)
// by the byte less 0x80, as typed characters are sent.
WORD UpperHalf(const CUnicodeMapping* set, BYTE b) {
    const WORD* table = set != nullptr ? set->GetTable() : nullptr;
    if (table == nullptr)
        return b;
    if (table[b] != 0)
        return table[b];
    // For example, 0xC1 with no entry at 0xC1 uses the entry at 0x41. With neither entry set, 0xC1
    // itself is returned.
    return table[b & 0x7F] != 0 ? table[b & 0x7F] : b;
}

// The line-drawing position of a byte in graphics mode, or 0 for a byte that is not mapped.
BYTE GraphicsByte(BYTE b) {
    // '/' and 'O', control bytes and bytes from DEL up stay unmapped, so the caller handles them
    // as ordinary bytes.
    if (b == '/' || b == 'O' || b < 0x20 || b >= 0x7F)
        return 0;
    // '0' through '?' and 'P' through '_' both land on 0x10 to 0x1F, and 'p' through '}' on 0x10
    // to 0x1D. For example, 'P' (0x50) becomes 0x10.
    if (b >= '0' && b <= '?')
        return static_cast<BYTE>(b - 0x20);
    if (b == '@')
        return 0x12;
    if (b >= 'P' && b <= '_')
        return static_cast<BYTE>(b - 0x40);
    if (b >= 'p' && b <= '}')
        return static_cast<BYTE>(b - 0x60);
    // Printable bytes outside those ranges, such as 'A' or '~', become a space.
    return ' ';
}

} // namespace

// Consumes printable bytes from position and decrements *remaining for each one. It stops at the
// first control byte or DEL, so the caller can handle it. The position pointer is advanced only
// locally. Both vectors get a terminating 0, so each ends up one longer than the returned count.
int CWyse60TE::CodePageConvert(CTeData* data, int* remaining, BYTE* position, std::vector<WORD>& text,
                               std::vector<BYTE>& raw) {
    CGenTePage* page = data->GetCurrentPage();
    const CUnicodeMapping* active = ActiveSet(page);
    const CUnicodeMapping* ascii = page->m_CharSets[CGenTePage::SetASCII].get();
    const CUnicodeMapping* upper = page->m_pUpperHalf;
    const bool capturing = m_nCapture != CaptureNone;
    int count = 0;
    while (*remaining > 0) {
        BYTE b = *position;
        // While label or message text is captured, the high bit is stripped and only the ASCII set
        // is used, whatever sets are selected.
        if (capturing) {
            const BYTE low = b & 0x7F;
            if (low < 0x20 || low == 0x7F)
                break;
            text.push_back(Lookup(ascii, low));
            raw.push_back(low);
        } else {
            if ((m_bGraphicsMode || m_bSingleGraphic)) {
                // A single-graphic request covers exactly one byte, the first one examined,
                // whether or not that byte maps.
                m_bSingleGraphic = 0;
                if (const BYTE mapped = GraphicsByte(b)) {
                    b = mapped;
                    *position = b;
                    text.push_back(Lookup(active, b));
                    raw.push_back(b);
                    ++position;
                    --*remaining;
                    ++count;
                    continue;
                }
            }
            if (b < 0x20 || b == 0x7F)
                break;
            // Bytes from 0x80 go through the upper-half set rather than the active one.
            text.push_back(b < 0x80 ? Lookup(active, b) : UpperHalf(upper, b));
            raw.push_back(b);
        }
        ++position;
        --*remaining;
        ++count;
    }
    text.push_back(0);
    raw.push_back(0);
    return count;
}

// Replaces the current page's native set with a new mapping named for the national replacement set
// or the native set. A null current page returns at once.
void CWyse60TE::UpdateCharacterSetInfo(CTeData* data) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr)
        return;
    // The engine calls this for every page after it resized them: new cells become unprotected.
    UnprotectNewCells(page);
    const char* name = data->m_bUseNationalReplacement ? GetWyse60NRCSetName() : "WYSE60_NATIVE";
    auto fresh = std::make_unique<CUnicodeMapping>(name);
    CUnicodeMapping* old = page->m_CharSets[CGenTePage::SetNative].get();
    // Every slot that pointed at the old native set is moved to the new one before the assignment
    // below destroys the old one. Done in the other order, those slots would dangle.
    auto follow = [&](CUnicodeMapping*& slot) {
        if (slot == old)
            slot = fresh.get();
    };
    for (auto& bank : page->m_pFontBank)
        follow(bank);
    follow(page->m_pPrimary);
    follow(page->m_pSecondary);
    follow(page->m_pUpperHalf);
    follow(page->m_pSavedPrimary);
    follow(page->m_pSavedSecondary);
    page->m_CharSets[CGenTePage::SetNative] = std::move(fresh);
}

// Picks the byte a character is shown or sent as. The sets are tried in order: ASCII while
// capturing or else the active set, then the upper half, then ASCII, and a space when none maps
// the character. Without a page, a Latin-1 character is its own byte.
BYTE CWyse60TE::Uni2Key(unsigned short character, CGenTePage* page) {
    if (page == nullptr)
        return character < 0x100 ? static_cast<BYTE>(character) : ' ';
    const CUnicodeMapping* ascii = page->m_CharSets[CGenTePage::SetASCII].get();
    const CUnicodeMapping* first = m_nCapture != CaptureNone ? ascii : ActiveSet(page);
    if (BYTE b = first->Uni2Key(static_cast<SHORT>(character)))
        return b;
    if (page->m_pUpperHalf != nullptr) {
        // Results of 0 and 0x80 from the upper half are rejected. Any other byte is returned
        // unchanged, unlike in TypedCharacterKey.
        if (BYTE b = page->m_pUpperHalf->Uni2Key(static_cast<SHORT>(character)); b != 0 && b != 0x80)
            return b;
    }
    if (BYTE b = ascii->Uni2Key(static_cast<SHORT>(character)))
        return b;
    return ' ';
}

// Uses the same order of sets as Uni2Key, but returns 0 when no set maps the character, and also
// when there is no current page.
BYTE CWyse60TE::TypedCharacterKey(CTeData* data, WCHAR character) {
    CGenTePage* page = data->GetCurrentPage();
    if (page == nullptr)
        return 0;
    const CUnicodeMapping* ascii = page->m_CharSets[CGenTePage::SetASCII].get();
    const CUnicodeMapping* first = m_nCapture != CaptureNone ? ascii : ActiveSet(page);
    BYTE sent = first->Uni2Key(static_cast<SHORT>(character));
    if (sent == 0 && page->m_pUpperHalf != nullptr) {
        const BYTE upper = page->m_pUpperHalf->Uni2Key(static_cast<SHORT>(character));
        // An upper-half byte is sent as its low-half byte. For example, 0xC1 goes out as 0x41.
        if (upper != 0 && upper != 0x80)
            sent = static_cast<BYTE>(upper - 0x80);
    }
    if (sent == 0)
        sent = ascii->Uni2Key(static_cast<SHORT>(character));
    return sent;
}

// Writes one byte or none per typed byte, then a terminating 0, so out needs room for length plus
// one bytes. Returns the number of bytes written, not counting the terminator.
int CWyse60TE::CheckInput(CTeData* data, const char* typed, int length, BYTE* out) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        const BYTE b = static_cast<BYTE>(typed[i]);
        WCHAR character = b;
        // The language rewrite runs only when a language is set. A rewritten byte is always looked
        // up as a character, even when it was a control byte.
        const bool rewritten = data->m_nLanguageValue != 0 &&
                               ConvertUnicodeIfRequired(data->m_szLanguageCode.data(), &character);
        // C0 controls, DEL and C1 controls that were not rewritten pass through as they are,
        // without any set lookup.
        if (!rewritten && (b < 0x20 || (b >= 0x7F && b <= 0x9F))) {
            out[n++] = b;
            continue;
        }
        const BYTE sent = TypedCharacterKey(data, character);
        if (sent == 0) {
            MessageBeep(0xFFFFFFFF); // no set can send it: dropped
            continue;
        }
        out[n++] = sent;
    }
    out[n] = 0;
    return n;
}
