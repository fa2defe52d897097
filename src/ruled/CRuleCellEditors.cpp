// The rules list's cell editors, their token menus, and the list control with per-row blocks.
#include "ruled/CRuleCellEditors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/GlobalMemory.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/KeyCodes.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/RulesEditorCommands.h"
#include "ruled/RulesEditorResources.h"
#include "utils/CdlgKeySequence.h"
#include "utils/LibraryStrings.h"

namespace {

// An edit's positions count characters as the window layer's edit does (UTF-16 units: two for a
// character beyond the Basic Multilingual Plane); the texts here are UTF-8.
std::size_t SequenceLength(unsigned char lead) {
    // Lead bytes below 0xC0, continuation bytes included, count as one byte, so a stray
    // continuation byte still moves the walk on.
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// For "a", "é" (two bytes) and one four-byte character, the text is 7 bytes and the edit length is
// 1 + 1 + 2 = 4 units.
int EditLength(const CString& text) {
    int units = 0;
    for (std::size_t at = 0; at < text.size(); at += SequenceLength(static_cast<unsigned char>(text[at])))
        units += SequenceLength(static_cast<unsigned char>(text[at])) == 4 ? 2 : 1;
    return units;
}

// The byte where an edit position falls in the text.
std::size_t ByteOffset(const CString& text, int position) {
    // The walk stops once it has covered position units. For the text above, position 3 falls
    // inside the four-byte character's unit pair, so the result is byte 7, after the whole
    // character.
    std::size_t at = 0;
    for (int units = 0; at < text.size() && units < position;) {
        const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return std::min(at, text.size());
}

// The plain texts and single tokens the menus insert.
struct TokenText {
    UINT command;
    const char* text;
    bool token; // written as "<text>"
};
const TokenText kTokenTexts[] = {
    {ID_TOKEN_HTTP, "http://", false},
    {ID_TOKEN_FTP, "ftp://", false},
    {ID_TOKEN_TELNET, "telnet://", false},
    {ID_TOKEN_GOPHER, "gopher://", false},
    {ID_TOKEN_FILE, "file:///", false},
    {ID_TOKEN_NEWS, "news:", false},
    {ID_TOKEN_MAILTO, "mailto:", false},
    {ID_TOKEN_ANY_CHARACTERS, "*", true},
    {ID_TOKEN_ANY_CHARACTER, "?", true},
    {ID_TOKEN_HTTPS, "https://", false},
    {ID_TOKEN_ANY_URL_CHARACTERS, "*U", true},
    {ID_TOKEN_ANY_DIGIT_CHARACTERS, "*#", true},
    {ID_TOKEN_ANY_ALNUM_CHARACTERS, "*&", true},
    {ID_TOKEN_ANY_URL_CHARACTER, "?U", true},
    {ID_TOKEN_ANY_DIGIT_CHARACTER, "?#", true},
    {ID_TOKEN_ANY_ALNUM_CHARACTER, "?&", true},
    {ID_TOKEN_TAB, "\\t", false},
    {ID_TOKEN_NEWLINE, "\\n", false},
    {ID_TOKEN_RETURN, "\\r", false},
    {ID_TOKEN_BACKSPACE, "\\b", false},
    {ID_TOKEN_ESCAPE, "\\E", false},
    {ID_TOKEN_ANY_ALPHA_CHARACTERS, "*A", true},
    {ID_TOKEN_ANY_UPPER_CHARACTERS, "*AU", true},
    {ID_TOKEN_ANY_LOWER_CHARACTERS, "*AL", true},
    {ID_TOKEN_ANY_ALPHA_CHARACTER, "?A", true},
    {ID_TOKEN_ANY_UPPER_CHARACTER, "?AU", true},
    {ID_TOKEN_ANY_LOWER_CHARACTER, "?AL", true},
    {ID_TOKEN_MOUSE_COLUMN, "MX", true},
    {ID_TOKEN_MOUSE_ROW, "MY", true},
    {ID_TOKEN_MOUSE_BASE_COLUMN, "MXB", true},
};

// Tokens whose characters the user types inside them: the caret goes before the closing ">".
struct OpenToken {
    UINT command;
    const char* text;
};
// These are inserted with caretBack 1. "<?C=>" leaves the caret after "=", where the user types.
const OpenToken kOpenTokens[] = {
    {ID_TOKEN_ANY_CHARACTERS_EXCEPT, "*!"},
    {ID_TOKEN_ANY_CHARACTER_EXCEPT, "?!"},
    {ID_TOKEN_ANY_UNICODE, "?C="},
};

CString Token(const CString& text) {
    return "<" + text + ">";
}

// Yields only the first line of the clipboard's text, stopping at a NUL, CR, LF or the block's
// size. Text is empty when the clipboard cannot be opened or holds no CF_TEXT.
CString ClipboardText() {
    CString text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
        const auto* bytes = static_cast<const char*>(GlobalLock(block));
        const SIZE_T size = GlobalSize(block);
        for (SIZE_T i = 0; bytes && i < size && bytes[i] && bytes[i] != '\r' && bytes[i] != '\n'; ++i)
            text += bytes[i];
        GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
}

// The block includes the terminating NUL. Once SetClipboardData succeeds the clipboard owns it; on
// every failure path it is freed here.
void SetClipboardText(const CString& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block)
        return;
    std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        if (!SetClipboardData(CF_TEXT, block))
            GlobalFree(block);
        CloseClipboard();
    } else {
        GlobalFree(block);
    }
}

} // namespace

// ---------------------------------------------------------------- CeditSpecial

BEGIN_MESSAGE_MAP(CeditSpecial, CEdit)
ON_WM_CHAR()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

namespace {

// An editor that is done gives up its place: the list view hears of it as of a lost focus, after the
// key's message has returned, and then ends the edit (which destroys the editor). The focus goes back
// to the list, so that the next keys move on from the cell or edit the next one; that may end the
// edit at once, so the editor is reached only through its handle after it.
void FinishEditing(CWnd* editor, WORD notification) {
    HWND self = editor->m_hWnd;
    HWND list = nullptr;
    if (CWnd* parent = editor->GetParent()) {
        list = parent->m_hWnd;
        // The message carries the editor's id and handle, as a control's own notification would.
        parent->PostMessage(WM_COMMAND, MAKEWPARAM(editor->GetDlgCtrlID(), notification),
                            reinterpret_cast<LPARAM>(self));
    }
    if (list)
        ::SetFocus(list);
    // The editor stays alive until the posted message ends the edit, so it is hidden in the
    // meantime.
    if (::IsWindow(self))
        ::ShowWindow(self, SW_HIDE);
}

} // namespace

// Only columns 3 and 4 are checked. On rejection the text is selected for retyping and FALSE keeps
// Tab and Enter from ending the edit, while Escape is never checked.
BOOL CeditSpecial::NamesRange() {
    const CString text = GetWindowTextString();
    if ((m_nColumn != 3 && m_nColumn != 4) || CRulesEditorDoc::IsRangeText(text))
        return TRUE;
    AfxMessageBox(CRulesEditorDoc::NoRangeMessage(m_nColumn == 3, text), MB_OK | MB_ICONEXCLAMATION);
    SetSel(0, -1);
    return FALSE;
}

// Tab, Enter and Escape never reach CEdit::OnChar, so they neither insert a character nor beep.
// m_nMove and m_bCancelled are set before FinishEditing posts its notification.
void CeditSpecial::OnChar(UINT ch, UINT repeat, UINT flags) {
    switch (ch) {
    case '\t':
        if (!NamesRange())
            return;
        // The high bit of GetKeyState is set while Shift is held down, which makes Shift+Tab move
        // back one cell.
        m_nMove = (GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
        FinishEditing(this, EN_KILLFOCUS);
        return;
    case '\r':
        if (!NamesRange())
            return;
        m_nMove = 1;
        FinishEditing(this, EN_KILLFOCUS);
        return;
    case 0x1B:
        m_bCancelled = TRUE;
        FinishEditing(this, EN_KILLFOCUS);
        return;
    default:
        CEdit::OnChar(ch, repeat, flags);
    }
}

// Returns the sub-menu index in IDR_TOKEN_MENUS for the edited column, or -1 for no menu. Column 7
// picks by m_nActionType and m_bNoParameters.
int CeditSpecial::MenuPosition() const {
    switch (m_nColumn) {
    case 3:
        return 0;
    case 4:
        return 6;
    case 5:
        return 1;
    case 10:
        return 5;
    case 7:
        switch (m_nActionType) {
        case 0:
            return m_bNoParameters ? -1 : 3;
        case 1:
            return m_bNoParameters ? 7 : 2;
        case 2:
            return m_bNoParameters ? 8 : 4;
        case 8:
            return m_bNoParameters ? 10 : 9;
        case 9:
            return m_bNoParameters ? 12 : 11;
        default:
            return -1;
        }
    default:
        return -1;
    }
}

// Returns one more than the highest digit written right after "<P". "<P1>x<P3>" gives 4, a text
// without any gives 1, and closing "</P" tags never match.
int CeditSpecial::NextParameterNumber() const {
    const CString text = GetWindowTextString();
    int next = 1;
    for (std::size_t at = text.find("<P"); at != CString::npos; at = text.find("<P", at + 2)) {
        if (at + 2 < text.size()) {
            const char digit = text[at + 2];
            if (digit >= '0' && digit <= '9' && digit - '0' >= next)
                next = digit - '0' + 1;
        }
    }
    return next;
}

// The caret is measured from the old selection start in edit units. For "<FG=3>" + "red" + "</FG>"
// with caretBack 5, it lands right after "red".
void CeditSpecial::ReplaceWith(const CString& text, int caretBack) {
    int start = 0;
    int end = 0;
    GetSel(start, end);
    ReplaceSel(text.c_str(), TRUE);
    const int caret = start + EditLength(text) - caretBack;
    SetSel(caret, caret);
}

// Loads the sub-menu that MenuPosition chooses and greys the editing items. Sub-menu 1 also gets
// the definable-token menus. The menu is tracked in place, and the chosen command goes through
// InsertToken like any other.
void CeditSpecial::OnContextMenu(CWnd*, POINT point) {
    const int position = MenuPosition();
    if (position < 0)
        return;
    CMenu menus;
    if (!menus.LoadMenu(IDR_TOKEN_MENUS))
        return;
    CMenu* popup = menus.GetSubMenu(position);
    if (!popup)
        return;
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const int length = EditLength(GetWindowTextString());
    if (!CanUndo())
        popup->EnableMenuItem(ID_TOKEN_UNDO, MF_GRAYED);
    if (start == end) {
        popup->EnableMenuItem(ID_TOKEN_CUT, MF_GRAYED);
        popup->EnableMenuItem(ID_TOKEN_COPY, MF_GRAYED);
        popup->EnableMenuItem(ID_TOKEN_CLEAR, MF_GRAYED);
    }
    // With a length of 5 and a selection of 0 to 5, Select All is greyed, as it is for an empty
    // text.
    if (length == 0 || (start == 0 && end == length))
        popup->EnableMenuItem(ID_TOKEN_SELECT_ALL, MF_GRAYED);
    // The definable tokens of the document and of the system-wide rules.
    CMenu sessionWild;
    CMenu sessionSingle;
    CMenu systemWild;
    CMenu systemSingle;
    if (position == 1 && m_pDocument) {
        sessionWild.CreatePopupMenu();
        sessionSingle.CreatePopupMenu();
        systemWild.CreatePopupMenu();
        systemSingle.CreatePopupMenu();
        const bool systemFile = m_pDocument->IsSystemWide();
        // In the system-wide file, the document's own rules are the system tokens; otherwise they
        // come from m_pSystemRules, which may be null.
        const CParseDetails* system = systemFile ? &m_pDocument->m_rules : m_pDocument->m_pSystemRules.get();
        char entry[256];
        // Slot n is labelled like "Title\t<*DL3>", with the token after a tab, and gets the id
        // base + n, which InsertToken turns back into n.
        for (int n = 1; n <= kDefinableTokenCount; ++n) {
            const auto& own = m_pDocument->m_rules.DefinableTokens[static_cast<std::size_t>(n - 1)];
            if (!systemFile && own) {
                std::snprintf(entry, sizeof entry, "%s\t<%s%d>", own->GetTitle().c_str(), "*DL", n);
                sessionWild.AppendMenu(MF_STRING, ID_TOKEN_SESSION_WILDCARD_BASE + n, entry);
                std::snprintf(entry, sizeof entry, "%s\t<%s%d>", own->GetTitle().c_str(), "?DL", n);
                sessionSingle.AppendMenu(MF_STRING, ID_TOKEN_SESSION_SINGLE_BASE + n, entry);
            }
            const auto* shared =
                system ? system->DefinableTokens[static_cast<std::size_t>(n - 1)].get() : nullptr;
            if (shared) {
                std::snprintf(entry, sizeof entry, "%s\t<%s%d>", shared->GetTitle().c_str(), "*DS", n);
                systemWild.AppendMenu(MF_STRING, ID_TOKEN_SYSTEM_WILDCARD_BASE + n, entry);
                std::snprintf(entry, sizeof entry, "%s\t<%s%d>", shared->GetTitle().c_str(), "?DS", n);
                systemSingle.AppendMenu(MF_STRING, ID_TOKEN_SYSTEM_SINGLE_BASE + n, entry);
            }
        }
        const CString none = RulesEditorString(IDS_NO_TOKENS);
        // An empty sub-menu gets one greyed placeholder, so it still opens and says there is
        // nothing to pick.
        for (CMenu* menu : {&sessionWild, &sessionSingle, &systemWild, &systemSingle})
            if (menu->GetMenuItemCount() == 0)
                menu->AppendMenu(MF_STRING | MF_GRAYED, 0, none.c_str());
        // The wildcard and single-character sub-menus follow the URL tokens.
        int wildcard = -1;
        // The loop has no break, so the last item with that text wins.
        for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
            CString text;
            popup->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            if (text == "Wildcard Tokens")
                wildcard = i;
        }
        if (wildcard >= 0) {
            CMenu* wild = popup->GetSubMenu(wildcard);
            CMenu* single = popup->GetSubMenu(wildcard + 1);
            const CString systemName = RulesEditorString(IDS_SYSTEM_TOKENS);
            const CString sessionName = RulesEditorString(IDS_SESSION_TOKENS);
            // Detach hands each handle to its parent menu. The session menus are attached only
            // outside the system-wide file.
            if (wild && single) {
                wild->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(systemWild.Detach()),
                                 systemName.c_str());
                single->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(systemSingle.Detach()),
                                   systemName.c_str());
                if (!systemFile) {
                    wild->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sessionWild.Detach()),
                                     sessionName.c_str());
                    single->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sessionSingle.Detach()),
                                       sessionName.c_str());
                }
            }
        }
    }
    // Asked for from the keyboard (the Menu key), the menu opens below the editor, not at the screen's
    // corner.
    if (point.x == -1 && point.y == -1) {
        RECT area;
        GetWindowRect(&area);
        point = POINT{area.left, area.bottom};
    }
    // m_bInDialog is TRUE only while the menu is tracked, and it is cleared before the chosen
    // command runs.
    m_bInDialog = TRUE;
    // TPM_RETURNCMD with TPM_NONOTIFY returns the chosen id instead of sending WM_COMMAND, and 0
    // when the menu is dismissed.
    const UINT chosen =
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, point.x, point.y, this);
    m_bInDialog = FALSE;
    if (chosen)
        InsertToken(chosen);
    SetFocus();
}

// A zero notification code with no control handle is a menu command, since accelerators carry 1
// and controls their handle. Such commands are treated as token picks.
BOOL CeditSpecial::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (lParam == 0 && HIWORD(wParam) == 0) {
        InsertToken(LOWORD(wParam));
        return TRUE;
    }
    return CEdit::OnCommand(wParam, lParam);
}

// The selection is turned into a byte range once, so the wrapping commands can put the selected
// text inside their tags.
void CeditSpecial::InsertToken(UINT command) {
    int start = 0;
    int end = 0;
    GetSel(start, end);
    const CString whole = GetWindowTextString();
    const std::size_t from = ByteOffset(whole, start);
    const CString selected = whole.substr(from, ByteOffset(whole, end) - from);
    for (const TokenText& entry : kTokenTexts) {
        if (entry.command == command) {
            ReplaceWith(entry.token ? Token(entry.text) : CString(entry.text));
            return;
        }
    }
    for (const OpenToken& entry : kOpenTokens) {
        if (entry.command == command) {
            ReplaceWith(Token(entry.text), 1);
            return;
        }
    }
    char buffer[64];
    // Each colour range holds 16 ids. ID_TOKEN_FOREGROUND_FIRST + 3 around "red" gives
    // "<FG=3>red</FG>".
    if (command >= ID_TOKEN_FOREGROUND_FIRST && command < ID_TOKEN_FOREGROUND_FIRST + 16) {
        std::snprintf(buffer, sizeof buffer, "<%s%d>",
                      "FG=", static_cast<int>(command - ID_TOKEN_FOREGROUND_FIRST));
        ReplaceWith(buffer + selected + Token("/FG"), 5);
        return;
    }
    if (command >= ID_TOKEN_BACKGROUND_FIRST && command < ID_TOKEN_BACKGROUND_FIRST + 16) {
        std::snprintf(buffer, sizeof buffer, "<%s%d>",
                      "BG=", static_cast<int>(command - ID_TOKEN_BACKGROUND_FIRST));
        ReplaceWith(buffer + selected + Token("/BG"), 5);
        return;
    }
    // Each base is tried in turn, and n must be 1 to kDefinableTokenCount.
    // ID_TOKEN_SYSTEM_WILDCARD_BASE + 2 gives "<*DS2>", which reverses how OnContextMenu numbered
    // the items.
    const int tokenKinds[][2] = {{static_cast<int>(ID_TOKEN_SESSION_SINGLE_BASE), 0},
                                 {static_cast<int>(ID_TOKEN_SYSTEM_SINGLE_BASE), 1},
                                 {static_cast<int>(ID_TOKEN_SESSION_WILDCARD_BASE), 2},
                                 {static_cast<int>(ID_TOKEN_SYSTEM_WILDCARD_BASE), 3}};
    static const char* const kKinds[] = {"?DL", "?DS", "*DL", "*DS"};
    for (const auto& kind : tokenKinds) {
        const int n = static_cast<int>(command) - kind[0];
        if (n >= 1 && n <= kDefinableTokenCount) {
            std::snprintf(buffer, sizeof buffer, "<%s%d>", kKinds[kind[1]], n);
            ReplaceWith(buffer);
            return;
        }
    }
    switch (command) {
    case ID_TOKEN_ATTRIBUTES_EQUAL:
    case ID_TOKEN_ATTRIBUTES_CONTAIN: {
        const CString opening = CString("<") + "AT" + (command == ID_TOKEN_ATTRIBUTES_EQUAL ? "=>" : "+>");
        ReplaceWith(opening + selected + Token("/AT"));
        // Moves the caret to start + 4, after "<AT=" or "<AT+" and before ">", so the attribute
        // text is typed inside the opening tag.
        const int caret = start + 4;
        SetSel(caret, caret);
        return;
    }
    case ID_TOKEN_NO_HIGHLIGHT:
        ReplaceWith(Token("NH") + selected + Token("/NH"));
        return;
    // In column 5 the selection is wrapped in "<Pn>…</Pn>"; elsewhere only "<Pn>" is inserted. n
    // comes from NextParameterNumber.
    case ID_TOKEN_PARAMETER: {
        const int n = NextParameterNumber();
        if (m_nColumn == 5)
            std::snprintf(buffer, sizeof buffer, "<%s%d>%s<%s%d>", "P", n, selected.c_str(), "/P", n);
        else
            std::snprintf(buffer, sizeof buffer, "<%s%d>", "P", n);
        ReplaceWith(buffer);
        return;
    }
    // Replaces the whole text with "*" and selects it, unlike the other commands, which replace
    // only the selection.
    case ID_TOKEN_ANY_NUMBER:
        SetWindowText("*");
        SetSel(0, -1);
        return;
    // The dialog's result replaces the selection only on OK, and the focus returns to the editor
    // either way.
    case ID_TOKEN_KEYBOARD_KEY: {
        m_bInDialog = TRUE;
        CdlgKeyTerminal dialog(this);
        if (dialog.DoModal() == IDOK)
            ReplaceWith(dialog.m_strResult);
        m_bInDialog = FALSE;
        SetFocus();
        return;
    }
    case ID_TOKEN_BROWSE_SCRIPT:
    case ID_TOKEN_BROWSE_APPLICATION:
    case ID_TOKEN_BROWSE_POPUP:
        InsertBrowsedPath(command);
        return;
    // Cut copies the selected bytes and then removes them. Paste inserts only the clipboard's
    // first line.
    case ID_TOKEN_CUT:
        SetClipboardText(selected);
        ReplaceWith("");
        return;
    case ID_TOKEN_COPY:
        SetClipboardText(selected);
        return;
    case ID_TOKEN_PASTE:
        ReplaceWith(ClipboardText());
        return;
    case ID_TOKEN_CLEAR:
        ReplaceWith("");
        return;
    case ID_TOKEN_UNDO:
        Undo();
        return;
    case ID_TOKEN_SELECT_ALL:
        SetSel(0, -1);
        return;
    default:
        return;
    }
}

// Scripts and popups get a default extension and an overwrite prompt. Applications get neither,
// and their path must exist.
void CeditSpecial::InsertBrowsedPath(UINT command) {
    CString filter;
    CString extension;
    DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    switch (command) {
    case ID_TOKEN_BROWSE_SCRIPT:
        filter = LoadLibraryString(22289);
        extension = "zzs";
        break;
    case ID_TOKEN_BROWSE_APPLICATION:
        filter = LoadLibraryString(22345);
        flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        break;
    default:
        filter = RulesEditorString(IDS_POPUP_FILTER);
        extension = "zzp";
        break;
    }
    m_bInDialog = TRUE;
    // Only the application browser has the editor as its owner; the other two pass null.
    CFileDialog dialog(TRUE, extension.empty() ? nullptr : extension.c_str(), nullptr, flags, filter.c_str(),
                       command == ID_TOKEN_BROWSE_APPLICATION ? this : nullptr);
    const bool chosen = dialog.DoModal() == IDOK;
    m_bInDialog = FALSE;
    if (!chosen)
        return;
    CString path;
    // Each backslash is doubled, so "C:\a\b.zzs" goes in as "C:\\a\\b.zzs".
    for (char ch : dialog.GetPathName()) {
        path += ch;
        if (ch == '\\')
            path += '\\';
    }
    ReplaceWith(path);
}

// ---------------------------------------------------------------- CeditComboSpecial

BEGIN_MESSAGE_MAP(CeditComboSpecial, CComboBox)
ON_WM_CHAR()
END_MESSAGE_MAP()

void CeditComboSpecial::HandleEditingKey(UINT ch) {
    // The same keys as the edit editor, without the range check, ending with CBN_KILLFOCUS.
    switch (ch) {
    case '\t':
        m_nMove = (GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
        FinishEditing(this, CBN_KILLFOCUS);
        break;
    case '\r':
        m_nMove = 1;
        FinishEditing(this, CBN_KILLFOCUS);
        break;
    case 0x1B:
        m_bCancelled = TRUE;
        FinishEditing(this, CBN_KILLFOCUS);
        break;
    default:
        break;
    }
}

void CeditComboSpecial::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (ch == '\t' || ch == '\r' || ch == 0x1B)
        HandleEditingKey(ch);
    else
        CComboBox::OnChar(ch, repeat, flags);
}

// ---------------------------------------------------------------- CListCtrl4

CRowBlock* CListCtrl4::BlockOf(int row) const {
    // Returns null for rows out of range, and for rows whose data was cleared by TakeItemData.
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    return reinterpret_cast<CRowBlock*>(GetItemData(row));
}

// The caller's lParam moves into a new block whose cell images start at -1. The row's own image is
// forced to 0, and the block is deleted if the insert fails.
int CListCtrl4::InsertItemWithBlock(const LVITEM* item) {
    if (!item)
        return -1;
    auto* block = new CRowBlock;
    block->data = static_cast<DWORD_PTR>(item->lParam);
    block->images.fill(-1);
    LVITEM copy = *item;
    // The cells' images live in the block; the row itself shows the first picture of the small image
    // list, which gives the rows their height.
    copy.mask = copy.mask | LVIF_PARAM | LVIF_IMAGE;
    copy.iImage = 0;
    copy.lParam = reinterpret_cast<LPARAM>(block);
    const int row = InsertItem(&copy);
    if (row < 0)
        delete block;
    return row;
}

// Hands back the caller's data, deletes the block and sets the row's item data to 0, so BlockOf
// returns null for the row afterwards.
DWORD_PTR CListCtrl4::TakeItemData(int row) {
    CRowBlock* block = BlockOf(row);
    if (!block)
        return 0;
    const DWORD_PTR data = block->data;
    SetItemData(row, 0);
    delete block;
    return data;
}

// LVIF_PARAM and LVIF_IMAGE are stored in the block, with images ignored for out-of-range columns.
// Only the other fields reach SetItem, and if no other fields are set, TRUE is returned without a
// call.
BOOL CListCtrl4::SetItemWithBlock(const LVITEM* item) {
    CRowBlock* block = item ? BlockOf(item->iItem) : nullptr;
    if (!block)
        return FALSE;
    if (item->mask & LVIF_PARAM)
        block->data = static_cast<DWORD_PTR>(item->lParam);
    if ((item->mask & LVIF_IMAGE) && item->iSubItem >= 0 && item->iSubItem < kRuleColumnCount)
        block->images[static_cast<std::size_t>(item->iSubItem)] = item->iImage;
    LVITEM rest = *item;
    rest.mask &= ~static_cast<UINT>(LVIF_PARAM | LVIF_IMAGE);
    return rest.mask ? SetItem(&rest) : TRUE;
}

// The other fields come from GetItem first. lParam and the cell image are then read back from the
// block when the row has one.
void CListCtrl4::GetItemWithBlock(LVITEM* item) const {
    if (!item)
        return;
    LVITEM rest = *item;
    rest.mask &= ~static_cast<UINT>(LVIF_PARAM | LVIF_IMAGE);
    if (rest.mask)
        GetItem(&rest);
    item->state = rest.state;
    if (const CRowBlock* block = BlockOf(item->iItem)) {
        if (item->mask & LVIF_PARAM)
            item->lParam = static_cast<LPARAM>(block->data);
        if ((item->mask & LVIF_IMAGE) && item->iSubItem >= 0 && item->iSubItem < kRuleColumnCount)
            item->iImage = block->images[static_cast<std::size_t>(item->iSubItem)];
    }
}

// Returns -1 when the row has no block or the column is out of range.
int CListCtrl4::GetCellImage(int row, int column) const {
    const CRowBlock* block = BlockOf(row);
    return block && column >= 0 && column < kRuleColumnCount ? block->images[static_cast<std::size_t>(column)]
                                                             : -1;
}

// Rows without a block and out-of-range columns are ignored without any error.
void CListCtrl4::SetCellImage(int row, int column, int image) {
    if (CRowBlock* block = BlockOf(row); block && column >= 0 && column < kRuleColumnCount)
        block->images[static_cast<std::size_t>(column)] = image;
}

// Returns 0 both for a row without a block and for a stored value of 0.
DWORD_PTR CListCtrl4::GetRowData(int row) const {
    const CRowBlock* block = BlockOf(row);
    return block ? block->data : 0;
}

// If the list's own hit test finds a cell, its result is used as it is. Otherwise the row is found
// at x = 1 and the column by summing widths from the row's left edge. With widths 100, 0 and 80
// and left edge −30, x = 100 skips the zero-width column and gives column 2.
int CListCtrl4::HitTestColumn(LVHITTESTINFO* info) const {
    if (!info)
        return -1;
    // The list's own hit test knows where it is scrolled to.
    LVHITTESTINFO cellHit;
    cellHit.pt = info->pt;
    if (HitTest(&cellHit) >= 0) {
        *info = cellHit;
        return info->iItem;
    }
    // Right of the last column (or on a hidden one): the row at the left edge, and the column by the
    // widths.
    LVHITTESTINFO rowHit;
    rowHit.pt = POINT{1, info->pt.y};
    const int row = HitTest(&rowHit);
    info->iItem = row;
    info->flags = rowHit.flags;
    RECT bounds{};
    int right = row >= 0 && GetItemRect(row, &bounds, 0) ? bounds.left : 0;
    int column = kRuleColumnCount - 1;
    for (int i = 0; i < kRuleColumnCount && i < GetColumnCount(); ++i) {
        right += GetColumnWidth(i);
        if (right >= info->pt.x && GetColumnWidth(i) > 0) {
            column = i;
            break;
        }
    }
    info->iSubItem = column;
    return row;
}

// The cell's left edge is the row's left edge plus the widths of the earlier columns. With a row
// left of −30 and widths 100 and 80, column 1 spans from 70 to 150.
void CListCtrl4::GetCellRect(int row, int column, UINT area, RECT* rect) const {
    if (!rect)
        return;
    // The row's rectangle starts where the list is scrolled to; the cell follows the column widths.
    GetItemRect(row, rect, area);
    int left = rect->left;
    for (int i = 0; i < column && i < GetColumnCount(); ++i)
        left += GetColumnWidth(i);
    rect->left = left;
    rect->right = left + (column < GetColumnCount() ? GetColumnWidth(column) : 0);
}

// m_onChar sees each WM_CHAR first, and a true result swallows the character before the list
// handles it.
LRESULT CListCtrl4::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR && m_onChar && m_onChar(static_cast<UINT>(wParam)))
        return 0;
    return CListCtrl::WindowProc(message, wParam, lParam);
}

// Commands and notifications from the list's children, such as an editor's posted kill-focus, go
// on to the list's parent.
BOOL CListCtrl4::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd* parent = GetParent())
        return parent->OnCommand(wParam, lParam);
    return CListCtrl::OnCommand(wParam, lParam);
}
