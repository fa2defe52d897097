// Editing in the rules list: the current cell, in-place editors, adding, deleting and moving rules,
// the clipboard and drag and drop of rules ("QRT Active Rule"), and rebuilding the system-wide rules
// from the older URL-parsing settings.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/CException.h"
#include "platform/CMemFile.h"
#include "platform/Clock.h"
#include "platform/GlobalMemory.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/KeyCodes.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorCntrItem.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorView.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CPPCharacterEffects.h"
#include "utils/CHelpDialog.h"
#include "utils/LibraryStrings.h"
#include "utils/RegistryHelpers.h"

// Conversions used by the view: an action type to its image, an image back to its action type, and
// an image to the string id of its action's name, which RulesEditorString turns into text.
int ActionImageOf(int actionType);
int ActionTypeOfImage(int image);
UINT ActionNameOfImage(int image);

namespace {

// String id read through LoadLibraryString, not RulesEditorString. It is the first choice in the
// page list of an Action cell, the one that picks no page.
constexpr UINT kNoneString = 20160;
// Rules in a clipboard block: far more than any rules file holds, and each rule takes more than this many
// bytes, so a count above either limit cannot be real.
constexpr DWORD kMaxClipboardRules = 10000;
// With a block of 100 bytes, for example, at most 100 / 16 = 6 rules may be claimed. ReadRuleBlock
// refuses a larger count before reading any rule.
constexpr DWORD kMinRuleBytes = 16;
// Text from other programs pasted into one cell.
constexpr std::size_t kMaxCellText = 4096;

// The columns whose cells hold free text. Only these take text pasted or dropped from other
// programs, and CanPaste offers plain text only while the current column is one of them.
bool IsTextColumn(int column) {
    return column == COLUMN_LINES || column == COLUMN_COLUMNS || column == COLUMN_FIND ||
           column == COLUMN_ACTION || column == COLUMN_COMMENT;
}

// The action type a text editor is told of, by the row's action image.
int EditorActionType(int image) {
    // Page-switching images, and any image not listed, give OPERATION_NONE, so the editor is told
    // of no action type for them.
    switch (image) {
    case IMAGE_ACTION_APPLICATION:
        return OPERATION_APPLICATION;
    case IMAGE_ACTION_SEQUENCE:
        return OPERATION_SEQUENCE;
    case IMAGE_ACTION_MESSAGE_BOX:
        return OPERATION_MESSAGE_BOX;
    case IMAGE_ACTION_PLAY_SCRIPT:
        return OPERATION_PLAY_SCRIPT;
    case IMAGE_ACTION_POPUP_MENU:
        return OPERATION_POPUP_MENU;
    case IMAGE_ACTION_SMART_CURSOR:
        return OPERATION_SMART_CURSOR;
    default:
        return OPERATION_NONE;
    }
}

// A character typed to start editing a cell, as UTF-8; empty when it is no text (Enter, a control
// character, half of a surrogate pair: it came as one UTF-16 unit).
CString TypedText(UINT ch) {
    CString text;
    // Rejects C0 controls, DEL, a lone surrogate and anything beyond 16 bits. Enter (0x0D) is
    // among the controls, so Enter opens an editor on the cell's current text instead of replacing
    // it.
    if (ch < 0x20 || ch == 0x7F || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0xFFFF)
        return text;
    // Encodes one UTF-16 unit as UTF-8 in one to three bytes. U+00E9 takes the two-byte branch:
    // 0xC0 | (0xE9 >> 6) = 0xC3 and 0x80 | (0xE9 & 0x3F) = 0xA9. U+20AC takes three bytes: 0xE2,
    // 0x82, 0xAC.
    if (ch < 0x80) {
        text += static_cast<char>(ch);
    } else if (ch < 0x800) {
        text += static_cast<char>(0xC0 | (ch >> 6));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (ch >> 12));
        text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return text;
}

// Text from the clipboard or a drop, made fit for one cell: one line, no control characters, bounded.
CString CellTextFrom(const char* data, std::size_t size) {
    CString text;
    // Stops at the end of the block, at a NUL, once kMaxCellText bytes are kept, or at the first
    // line break, so only the first line of multi-line text reaches the cell. Tabs become spaces,
    // other control bytes are dropped, and bytes of 0x80 and above pass through unchanged.
    for (std::size_t i = 0; i < size && data[i] && text.size() < kMaxCellText; ++i) {
        const unsigned char ch = static_cast<unsigned char>(data[i]);
        if (ch == '\r' || ch == '\n')
            break;
        if (ch >= 0x20 || ch == '\t')
            text += ch == '\t' ? ' ' : static_cast<char>(ch);
    }
    return text;
}

// Reads a "QRT Active Rule" block; false when it is not one this program could have written.
bool ReadRuleBlock(HGLOBAL block, DWORD& column, std::vector<std::unique_ptr<CActiveRule>>& rules) {
    if (!block)
        return false;
    const SIZE_T size = GlobalSize(block);
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    // The block must hold at least the two leading DWORDs, the rule count and the column. A
    // smaller block, or one that cannot be locked, is not a rule block.
    if (!bytes || size < 2 * sizeof(DWORD)) {
        GlobalUnlock(block);
        return false;
    }
    // The bytes are copied and the block unlocked before parsing, so the archive reads from memory
    // this function owns and the global block stays locked only briefly.
    std::vector<BYTE> copy(bytes, bytes + size);
    GlobalUnlock(block);
    CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
    try {
        CArchive archive(&file, CArchive::load);
        DWORD count = 0;
        archive >> count >> column;
        // Checks the header before any rule is read: the count against both limits and the column
        // against the number of columns. A bad count therefore cannot start thousands of reads,
        // and a bad column cannot reach ColumnTitle or the paste switch.
        if (count > kMaxClipboardRules || count > size / kMinRuleBytes || column >= kRuleColumnCount)
            return false;
        // Rules are read in order. A failure inside CActiveRule::Serialize throws, and either
        // catch turns it into false. Rules read before the failure stay in the vector, but
        // PasteRuleData uses the vector only when the result is true.
        for (DWORD i = 0; i < count; ++i) {
            auto rule = std::make_unique<CActiveRule>();
            rule->Serialize(archive);
            rules.push_back(std::move(rule));
        }
        archive.Close();
    } catch (const CException&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    file.Detach();
    return true;
}

} // namespace

BOOL CRulesEditorView::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The in-place text editor is losing focus. It ends only when it has recorded a move to
    // another cell or a cancel. Any other loss of focus, or one while the editor has its own
    // dialog open, leaves it open.
    if (id == IDC_CELL_TEXT_EDITOR && code == EN_KILLFOCUS) {
        if (!m_pTextEditor || m_pTextEditor->m_bInDialog ||
            (m_pTextEditor->m_nMove == 0 && !m_pTextEditor->m_bCancelled))
            return TRUE;
        // The move is read before EndTextEdit, which destroys the editor. A cancel discards the
        // text, and NextCell then steps to the neighbouring column.
        const int move = m_pTextEditor->m_nMove;
        EndTextEdit(!m_pTextEditor->m_bCancelled);
        if (move)
            NextCell(move);
        return TRUE;
    }
    // The drop-down choice editor follows the same rule, without a dialog of its own.
    if (id == IDC_CELL_CHOICE_EDITOR && code == CBN_KILLFOCUS) {
        if (!m_pChoiceEditor || (m_pChoiceEditor->m_nMove == 0 && !m_pChoiceEditor->m_bCancelled))
            return TRUE;
        const int move = m_pChoiceEditor->m_nMove;
        EndChoiceEdit(!m_pChoiceEditor->m_bCancelled);
        if (move)
            NextCell(move);
        return TRUE;
    }
    return CView::OnCommand(wParam, lParam);
}

BOOL CRulesEditorView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // Only notifications from the child with id 1 are handled here. Others, and codes not listed,
    // go to CView.
    if (!header || header->idFrom != 1)
        return CView::OnNotify(wParam, lParam, result);
    switch (header->code) {
    // Each row owns the CActiveRule attached to it. The rule is taken from the row and freed
    // whenever a row is deleted, by DeleteItem or DeleteAllItems.
    case LVN_DELETEITEM: {
        const auto* notify = reinterpret_cast<NMLISTVIEW*>(lParam);
        delete reinterpret_cast<CActiveRule*>(m_list.TakeItemData(notify->iItem));
        *result = 0;
        return TRUE;
    }
    case LVN_DELETEALLITEMS:
        *result = FALSE;
        return TRUE;
    case LVN_KEYDOWN:
        OnListKeyDown(reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey);
        *result = 0;
        return TRUE;
    case NM_CLICK:
        // A click on the list ends the turn in place of an embedded object.
        if (CRulesEditorDoc* document = GetDocument())
            if (CRulesEditorCntrItem* item = document->GetActiveItem()) {
                item->DeactivateUI();
                *result = 0;
                return TRUE;
            }
        // With no embedded object active, the click moves the current cell.
        OnListClick(reinterpret_cast<NMITEMACTIVATE*>(lParam)->ptAction);
        *result = 0;
        return TRUE;
    case NM_DBLCLK:
        OnListDoubleClick(reinterpret_cast<NMITEMACTIVATE*>(lParam)->ptAction);
        *result = 0;
        return TRUE;
    case LVN_BEGINSCROLL:
    case HDN_BEGINTRACK:
    case HDN_DIVIDERDBLCLICK:
        // An editor stays over its cell only while the cell stays where it was.
        EndAnyEdit(TRUE);
        *result = 0;
        // FALSE lets the list go on with its scroll or column resize once the open editor's text
        // has been stored.
        return FALSE;
    case LVN_BEGINDRAG:
        // A drag of rows stores any open edit first. The whole drag then runs, modal, inside
        // CopyRuleRows. Nothing starts before the columns are built or without a selected row.
        EndAnyEdit(TRUE);
        if (m_bColumnsBuilt && !SelectedRows().empty())
            CopyRuleRows(TRUE);
        *result = 0;
        return TRUE;
    default:
        return CView::OnNotify(wParam, lParam, result);
    }
}

void CRulesEditorView::OnListClick(POINT point) {
    LVHITTESTINFO hit;
    hit.pt = point;
    const int row = m_list.HitTestColumn(&hit);
    // The list reports a click when the button comes up: the end of the double click that opened an
    // editor on this very cell leaves it open.
    if ((m_pTextEditor || m_pChoiceEditor) && row == m_nEditRow && hit.iSubItem == m_nEditColumn)
        return;
    // A click anywhere else stores the open edit. A click off every row ends there; a click on a
    // row makes its column current, and the repaint shows the new current cell.
    EndAnyEdit(TRUE);
    if (row < 0)
        return;
    m_nCurColumn = hit.iSubItem;
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::OnListKeyDown(UINT key) {
    // Acts only with exactly one selected row and neither Alt nor Ctrl down. Tab and Right go one
    // column on; Shift+Tab and Left go one back. Other keys are left to the list and to
    // OnListChar.
    if (SelectedRows().size() != 1)
        return;
    if ((GetKeyState(VK_MENU) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000))
        return;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (key == VK_TAB || key == VK_RIGHT || key == VK_LEFT) {
        NextCell((key == VK_LEFT || (key == VK_TAB && shift)) ? -1 : 1);
        return;
    }
}

BOOL CRulesEditorView::OnListChar(UINT ch) {
    // Other keys count by the character they make on the user's keyboard ("*", "<", "-" and letters
    // alike), which comes after the key itself.
    const bool printable = ch >= 0x20 && ch != 0x7F && (ch < 0xD800 || ch > 0xDFFF);
    if (!printable && ch != '\r')
        return FALSE;
    // While a Message Box is due to open, every character, Enter included, is swallowed. The
    // printable ones are added to the kept text; TypedText gives nothing for Enter.
    if (m_nTypedForBoxRow >= 0) {
        m_strTypedForBox += TypedText(ch);
        return TRUE;
    }
    if (SelectedRows().size() != 1 || (GetKeyState(VK_MENU) & 0x8000) || (GetKeyState(VK_CONTROL) & 0x8000))
        return FALSE;
    // The rule number cannot be edited, so characters typed on it are swallowed.
    if (m_nCurColumn == COLUMN_RULE_NO)
        return TRUE;
    // On the two on/off columns only Space and Enter act, as a toggle. Other characters are
    // swallowed.
    if ((m_nCurColumn == COLUMN_ACTIVE || m_nCurColumn == COLUMN_CASE) && ch != ' ' && ch != '\r')
        return TRUE;
    EditRuleCell(SelectedRows().front(), m_nCurColumn, ch);
    return TRUE;
}

void CRulesEditorView::OnListDoubleClick(POINT point) {
    // A double click is ignored while a text editor is open.
    if (m_pTextEditor)
        return;
    LVHITTESTINFO hit;
    hit.pt = point;
    if (m_list.HitTestColumn(&hit) < 0)
        return;
    // The double-clicked cell becomes current and its row selected, then the cell opens as if no
    // key had been typed.
    m_nCurColumn = hit.iSubItem;
    SelectRuleRow(hit.iItem);
    EditRuleCell(hit.iItem, m_nCurColumn, 0);
}

void CRulesEditorView::NextCell(int step) {
    if (SelectedRows().size() != 1)
        return;
    int column = m_nCurColumn;
    do {
        // Adding kRuleColumnCount keeps the sum non-negative for a step of -1, so from column 0
        // the step wraps to the last column. List mode 2 hides the Case and Find columns, so they
        // are stepped over: from column 1, a step of 1 gives 2, which is skipped, then 3.
        column = (column + step + kRuleColumnCount) % kRuleColumnCount;
    } while (m_nListMode == 2 && (column == COLUMN_CASE || column == COLUMN_FIND));
    m_nCurColumn = column;
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    // The focused row is reselected, or the first selected one when no row has focus.
    SelectRuleRow(row >= 0 ? row : SelectedRows().front());
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::OnNextField() {
    NextCell(1);
}

void CRulesEditorView::OnPrevField() {
    NextCell(-1);
}

void CRulesEditorView::OnCellEdit() {
    if (SelectedRows().size() != 1)
        return;
    const int row = m_list.GetNextItem(-1, LVNI_FOCUSED);
    EditRuleCell(row >= 0 ? row : SelectedRows().front(), m_nCurColumn, 0);
}

void CRulesEditorView::EditRuleCell(int row, int column, UINT ch) {
    CRulesEditorDoc* document = GetDocument();
    // An edit starts only on an existing row and with exactly one row selected.
    if (!document || row < 0 || row >= m_list.GetItemCount() || SelectedRows().size() != 1)
        return;
    // The rule number in the row tells its kind. A negative number is a reference to a system-wide
    // rule, which this document may only switch on or off.
    const long id = std::atol(m_list.GetItemText(row, COLUMN_RULE_NO).c_str());
    if (id < 0 && column != COLUMN_ACTIVE)
        return;
    // The rule attached to the row holds what no cell shows as text: appearance, sound, message
    // box and cursor move. The dialogs below edit it directly.
    auto* attached = reinterpret_cast<CActiveRule*>(m_list.GetRowData(row));
    // Only a change marks the rules changed: a cell editor opened marks them when it stores a new text.
    bool changed = false;
    switch (column) {
    case COLUMN_ACTIVE: {
        const int image = m_list.GetCellImage(row, column);
        // The document's own rules toggle between OFF and ON. A system-wide reference cycles
        // through three states: OFF goes to ON; ON goes to SYSTEM_ON when the cell reads
        // IDS_ON_IN_SYSTEM, else to SYSTEM_OFF; either SYSTEM image goes back to OFF.
        int next = IMAGE_OFF;
        if (image == IMAGE_OFF)
            next = IMAGE_ON;
        else if (image == IMAGE_ON && id < 0)
            next = m_list.GetItemText(row, COLUMN_ACTIVE) == RulesEditorString(IDS_ON_IN_SYSTEM)
                       ? IMAGE_SYSTEM_ON
                       : IMAGE_SYSTEM_OFF;
        m_list.SetCellImage(row, column, next);
        changed = next != image;
        break;
    }
    case COLUMN_CASE:
        m_list.SetCellImage(row, column,
                            m_list.GetCellImage(row, column) == IMAGE_OFF ? IMAGE_ON : IMAGE_OFF);
        changed = true;
        break;
    case COLUMN_LINES:
    case COLUMN_COLUMNS:
    case COLUMN_COMMENT:
        BeginTextEdit(row, ch);
        break;
    case COLUMN_FIND:
        // Mode 2 hides the Find column, so the cell never opens there.
        if (m_nListMode != 2)
            BeginTextEdit(row, ch);
        break;
    case COLUMN_ACTION_TYPE:
        BeginChoiceEdit(row, column);
        break;
    case COLUMN_ACTION: {
        const int image = m_list.GetCellImage(row, COLUMN_ACTION_TYPE);
        // The editor for the Action cell depends on the list and the action type. Mode 1 gets a
        // choice of pages. For a Message Box, a typed character is kept and the box opens later
        // from a posted message, while a plain request opens the box now. Smart Cursor opens its
        // own dialog; any other action is edited as text.
        if (m_nListMode == 1) {
            BeginChoiceEdit(row, column);
        } else if (image == IMAGE_ACTION_MESSAGE_BOX && attached && !TypedText(ch).empty()) {
            KeepTypedForBox(row, ch);
            // Returns without the repaint and without marking the document; OnOpenTypedBox does
            // both after the box has been shown.
            return;
        } else if (image == IMAGE_ACTION_MESSAGE_BOX && attached) {
            // The document is marked changed after the dialog whatever the dialog returns. Mode 0
            // is passed to it as its flag.
            attached->MessageBoxAction.Configure(this, m_nListMode == 0);
            changed = true;
        } else if (image == IMAGE_ACTION_SMART_CURSOR && attached) {
            attached->MoveCursor.Configure(this);
            changed = true;
        } else {
            BeginTextEdit(row, ch);
        }
        break;
    }
    case COLUMN_APPEARANCE:
        changed = attached && EditRuleAppearance(attached->Appearance, m_nListMode == 0);
        break;
    case COLUMN_SOUND:
        // Only a result of 1 from the sound dialog changes the cell. Sound action 1 shows the wave
        // image, 2 the speech image, and anything else none.
        if (attached && attached->SoundAction.Configure(this, m_nListMode == 0) == 1) {
            const int sound = attached->SoundAction.GetSoundAction();
            m_list.SetCellImage(row, column,
                                sound == 1   ? IMAGE_SOUND_WAVE
                                : sound == 2 ? IMAGE_SOUND_SPEECH
                                             : IMAGE_SOUND_NONE);
            changed = true;
        }
        break;
    default:
        return;
    }
    if (changed)
        document->SetModifiedFlag(TRUE);
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::KeepTypedForBox(int row, UINT ch) {
    // Only the first character posts WM_OPEN_TYPED_BOX. While m_nTypedForBoxRow is set, OnListChar
    // appends later characters itself, so one box opens with every key typed before the message
    // arrives.
    if (m_nTypedForBoxRow < 0)
        PostMessage(WM_OPEN_TYPED_BOX);
    m_nTypedForBoxRow = row;
    // The attached rule's pointer is kept with the row, so OnOpenTypedBox can tell whether the row
    // still holds this rule.
    m_typedForBoxRule = m_list.GetRowData(row);
    m_strTypedForBox += TypedText(ch);
}

LRESULT CRulesEditorView::OnOpenTypedBox(WPARAM, LPARAM) {
    // The due state is cleared first, so characters typed while the box is open reach the list
    // again instead of being kept for a box that is already open.
    const int row = std::exchange(m_nTypedForBoxRow, -1);
    const CString typed = std::exchange(m_strTypedForBox, CString());
    // The list may have been loaded again meanwhile: the box is for the rule the keys were typed on.
    if (row < 0 || row >= m_list.GetItemCount() || m_list.GetRowData(row) != m_typedForBoxRule ||
        m_list.GetCellImage(row, COLUMN_ACTION_TYPE) != IMAGE_ACTION_MESSAGE_BOX)
        return 0;
    auto* attached = reinterpret_cast<CActiveRule*>(m_typedForBoxRule);
    attached->MessageBoxAction.Configure(this, m_nListMode == 0, typed);
    if (CRulesEditorDoc* document = GetDocument())
        document->SetModifiedFlag(TRUE);
    m_list.Invalidate(FALSE);
    return 0;
}

void CRulesEditorView::BeginTextEdit(int row, UINT ch) {
    // Only one in-place editor exists at a time: any open one has its text stored before this one
    // is made.
    EndAnyEdit(TRUE);
    // The list is scrolled first, so the cell rectangle read next is where the cell now lies.
    ScrollCellIntoView(row, m_nCurColumn);
    RECT cell;
    m_list.GetCellRect(row, m_nCurColumn, 0, &cell);
    cell.left -= 1;
    cell.top -= 1;
    auto editor = std::make_unique<CeditSpecial>();
    // If the window cannot be made, the edit does not start and no edit state is set.
    if (!editor->Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_BORDER | ES_AUTOHSCROLL, cell, &m_list,
                        IDC_CELL_TEXT_EDITOR))
        return;
    // A typed character replaces the cell's text, with the caret after it, so typing on a cell
    // starts a new value. Without one, the current text is shown whole and selected.
    if (const CString text = TypedText(ch); !text.empty()) {
        editor->SetWindowText(text.c_str());
        editor->SetSel(1, 1);
    } else {
        editor->SetWindowText(m_list.GetItemText(row, m_nCurColumn));
        editor->SetSel(0, -1);
    }
    // The editor is given its column, the row's action type, the document and, in mode 2, the flag
    // that no parameters apply.
    editor->m_nColumn = m_nCurColumn;
    editor->m_nActionType = EditorActionType(m_list.GetCellImage(row, COLUMN_ACTION_TYPE));
    editor->m_bNoParameters = m_nListMode == 2;
    editor->m_pDocument = GetDocument();
    editor->ShowWindow(SW_SHOW);
    editor->SetFocus();
    m_nEditRow = row;
    m_nEditColumn = m_nCurColumn;
    m_pTextEditor = std::move(editor);
    // The document's m_bCellEditing is TRUE while an in-place editor is open; EndTextEdit and
    // EndChoiceEdit clear it.
    if (CRulesEditorDoc* document = GetDocument())
        document->m_bCellEditing = TRUE;
}

BOOL CRulesEditorView::NamesRange(int column, const CString& text) {
    // Only the line and column ranges are checked. Any other column accepts any text, empty text
    // included.
    return (column != COLUMN_LINES && column != COLUMN_COLUMNS) || CRulesEditorDoc::IsRangeText(text);
}

void CRulesEditorView::EndTextEdit(BOOL store) {
    if (!m_pTextEditor)
        return;
    // The editor leaves m_pTextEditor before its window is destroyed. Destroying it sends
    // EN_KILLFOCUS, and OnCommand then finds no editor and returns instead of ending this edit a
    // second time.
    std::unique_ptr<CeditSpecial> editor = std::move(m_pTextEditor);
    // A range that names nothing leaves the cell as it was (the editor itself refuses it on Tab and
    // Enter; this is an end by a click elsewhere or the list loaded again).
    if (store && !NamesRange(m_nEditColumn, editor->GetWindowTextString()))
        store = FALSE;
    // The row is checked again because the list may have lost rows while the editor was open.
    if (store && m_nEditRow >= 0 && m_nEditRow < m_list.GetItemCount()) {
        CString text = editor->GetWindowTextString();
        int first = 0;
        int last = 0;
        // Range text goes through ParseRangeText (lines or columns, by its last argument) before
        // the comparison, so what is compared and stored is the text as that call leaves it.
        if (m_nEditColumn == COLUMN_LINES)
            CRulesEditorDoc::ParseRangeText(text, first, last, TRUE);
        else if (m_nEditColumn == COLUMN_COLUMNS)
            CRulesEditorDoc::ParseRangeText(text, first, last, FALSE);
        // The document is marked only when the stored text differs, so ending an edit without a
        // change leaves it unmodified.
        if (text != m_list.GetItemText(m_nEditRow, m_nEditColumn)) {
            m_list.SetItemText(m_nEditRow, m_nEditColumn, text.c_str());
            if (CRulesEditorDoc* document = GetDocument())
                document->SetModifiedFlag(TRUE);
        }
    }
    if (editor->m_hWnd)
        editor->DestroyWindow();
    if (CRulesEditorDoc* document = GetDocument())
        document->m_bCellEditing = FALSE;
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::BeginChoiceEdit(int row, int column) {
    EndAnyEdit(TRUE);
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return;
    ScrollCellIntoView(row, column);
    RECT cell;
    m_list.GetCellRect(row, column, 0, &cell);
    cell.left -= 1;
    cell.top -= 1;
    // A drop-down list box's height includes its open list. The extra 1000 pixels give the list
    // room, while the closed box still covers one row.
    cell.bottom = cell.top + 1000;
    auto editor = std::make_unique<CeditComboSpecial>();
    if (!editor->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, cell, &m_list,
                        IDC_CELL_CHOICE_EDITOR))
        return;
    // Action type choices come from fixed image lists: the four page switches in mode 1, the seven
    // other actions elsewhere. Each item's data is its image, so the choice carries an image and
    // the name need not be parsed back.
    if (column == COLUMN_ACTION_TYPE) {
        static const int kSwitching[] = {IMAGE_ACTION_SWITCH_PERMANENT, IMAGE_ACTION_SWITCH_TEMPORARY,
                                         IMAGE_ACTION_ADD_PERMANENT, IMAGE_ACTION_ADD_TEMPORARY};
        static const int kOthers[] = {IMAGE_ACTION_NONE,        IMAGE_ACTION_APPLICATION,
                                      IMAGE_ACTION_SEQUENCE,    IMAGE_ACTION_MESSAGE_BOX,
                                      IMAGE_ACTION_PLAY_SCRIPT, IMAGE_ACTION_POPUP_MENU,
                                      IMAGE_ACTION_SMART_CURSOR};
        auto add = [&](int image) {
            const int index = editor->AddString(RulesEditorString(ActionNameOfImage(image)).c_str());
            editor->SetItemData(index, static_cast<DWORD_PTR>(image));
        };
        if (m_nListMode == 1)
            for (int image : kSwitching)
                add(image);
        else
            for (int image : kOthers)
                add(image);
    } else {
        // For the Action column, opened as a choice only in mode 1, the first choice is no page.
        // Each page's title follows from page 1 on; page 0 is never offered.
        editor->AddString(LoadLibraryString(kNoneString).c_str());
        for (std::size_t page = 1; page < document->m_rules.Pages.size(); ++page)
            editor->AddString(document->m_rules.Pages[page]->GetPageTitle().c_str());
    }
    // The cell's current text picks the starting choice by exact match. Text found in no choice
    // starts at the first item.
    const int found = editor->FindStringExact(-1, m_list.GetItemText(row, column).c_str());
    editor->SetCurSel(found >= 0 ? found : 0);
    editor->ShowWindow(SW_SHOW);
    editor->SetFocus();
    m_nEditRow = row;
    m_nEditColumn = column;
    m_pChoiceEditor = std::move(editor);
    document->m_bCellEditing = TRUE;
}

void CRulesEditorView::EndChoiceEdit(BOOL store) {
    if (!m_pChoiceEditor)
        return;
    // As in EndTextEdit, the editor leaves m_pChoiceEditor before its window goes, so the
    // CBN_KILLFOCUS that follows finds no editor.
    std::unique_ptr<CeditComboSpecial> editor = std::move(m_pChoiceEditor);
    const int selection = editor->GetCurSel();
    CString text;
    if (store && selection >= 0)
        editor->GetLBText(selection, text);
    // Nothing changes unless storing, a choice is made, the row still exists and the chosen text
    // differs from the cell's.
    if (store && selection >= 0 && m_nEditRow >= 0 && m_nEditRow < m_list.GetItemCount() &&
        text != m_list.GetItemText(m_nEditRow, m_nEditColumn)) {
        if (CRulesEditorDoc* document = GetDocument())
            document->SetModifiedFlag(TRUE);
        m_list.SetItemText(m_nEditRow, m_nEditColumn, text.c_str());
        if (m_nEditColumn == COLUMN_ACTION_TYPE) {
            const int image = static_cast<int>(editor->GetItemData(selection));
            m_list.SetCellImage(m_nEditRow, COLUMN_ACTION_TYPE, image);
            // Outside mode 1, choosing Message Box or Smart Cursor makes the Action cell show the
            // configure marker, since those actions are set up in a dialog. Choosing another type
            // removes that marker; an Action cell without it keeps its text.
            if (m_nListMode != 1 &&
                (image == IMAGE_ACTION_MESSAGE_BOX || image == IMAGE_ACTION_SMART_CURSOR)) {
                m_list.SetItemText(m_nEditRow, COLUMN_ACTION, RulesEditorString(IDS_CONFIGURE).c_str());
                m_list.SetCellImage(m_nEditRow, COLUMN_ACTION, IMAGE_CONFIGURE_MARKER);
            } else if (m_list.GetCellImage(m_nEditRow, COLUMN_ACTION) == IMAGE_CONFIGURE_MARKER) {
                m_list.SetItemText(m_nEditRow, COLUMN_ACTION, "");
                m_list.SetCellImage(m_nEditRow, COLUMN_ACTION, IMAGE_NONE);
            }
        }
    }
    if (editor->m_hWnd)
        editor->DestroyWindow();
    if (CRulesEditorDoc* document = GetDocument())
        document->m_bCellEditing = FALSE;
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::EndAnyEdit(BOOL store) {
    // At most one editor is open, so one of the two calls does nothing.
    EndTextEdit(store);
    EndChoiceEdit(store);
}

void CRulesEditorView::AddRuleRow(int kind) {
    EndAnyEdit(TRUE);
    CRulesEditorDoc* document = GetDocument();
    // Nothing is added before the columns are built, or while the document's m_nSelection has none
    // of the bits in 0xF0 set.
    if (!document || !m_bColumnsBuilt || (document->m_nSelection & 0xF0) == 0)
        return;
    const int focused = m_list.GetNextItem(-1, LVNI_FOCUSED);
    // The new row goes right after the focused row, or first when no row has focus.
    const int position = focused >= 0 ? focused + 1 : 0;
    CActiveRule rule;
    // A new rule starts with id 0 and switched on, both its own state and its system-wide state
    // being 1.
    rule.RuleID = 0;
    rule.ActiveState = 1;
    rule.SystemActiveState = 1;
    BOOL withAppearance = TRUE;
    // Mode 1 rules are temporary page switches and take no appearance.
    if (m_nListMode == 1) {
        rule.ActionType = OPERATION_SWITCH_PAGE_TEMPORARY;
        withAppearance = FALSE;
    } else {
        CParseDetails* source = DefaultAppearanceSource();
        int appearance = -1;
        // Each kind of new rule takes its own action type and default appearance (index 0 to 3 in
        // the source). An unknown kind gets an application action and no default appearance.
        switch (kind) {
        case HINT_ADD_BUTTON_RULE:
            appearance = 0;
            rule.ActionType = OPERATION_SEQUENCE;
            break;
        case HINT_ADD_EDIT_FIELD_RULE:
            appearance = 1;
            rule.ActionType = OPERATION_NONE;
            break;
        case HINT_ADD_APPLICATION_RULE:
            appearance = 2;
            rule.ActionType = OPERATION_APPLICATION;
            break;
        case HINT_ADD_VISUAL_EFFECT_RULE:
            appearance = 3;
            rule.ActionType = OPERATION_NONE;
            break;
        default:
            rule.ActionType = OPERATION_APPLICATION;
            break;
        }
        // Without a source, or without that default appearance there, the row is inserted without
        // one.
        if (appearance >= 0 && source && source->GetDefaultAppearance(appearance))
            rule.Appearance = *source->GetDefaultAppearance(appearance);
        else
            withAppearance = FALSE;
    }
    const int row = InsertRuleRow(position, rule, withAppearance);
    SelectRuleRow(row);
    document->SetModifiedFlag(TRUE);
}

BOOL CRulesEditorView::CanDelete() const {
    // Delete, Copy and Cut are offered only with built columns, a selected row and no editor open.
    return m_bColumnsBuilt && !m_pTextEditor && !m_pChoiceEditor && !SelectedRows().empty();
}

void CRulesEditorView::DeleteSelectedRows() {
    if (m_pTextEditor || m_pChoiceEditor)
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Rows go from the highest index down, so each index still names the row it did. Each delete
    // also frees that row's rule through LVN_DELETEITEM.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_list.DeleteItem(*it);
    if (CRulesEditorDoc* document = GetDocument())
        document->SetModifiedFlag(TRUE);
    const int count = m_list.GetItemCount();
    // Selects the row that followed the last deleted one. With rows 2, 5 and 6 deleted from 10, 6
    // - 3 + 1 = 4, the old row 7. If the deleted rows ended the list, the new last row is
    // selected; an empty list selects none.
    SelectRuleRow(count == 0 ? -1 : std::min(rows.back() - static_cast<int>(rows.size()) + 1, count - 1));
    RepaintRuleNumbers();
}

BOOL CRulesEditorView::CanMove(int direction) const {
    if (!m_bColumnsBuilt || m_pTextEditor || m_pChoiceEditor)
        return FALSE;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return FALSE;
    // With several rows selected a move is offered even if every one is at the edge;
    // MoveSelectedRows then finds nothing to move.
    if (rows.size() > 1)
        return TRUE;
    return direction < 0 ? rows.front() > 0 : rows.front() < m_list.GetItemCount() - 1;
}

void CRulesEditorView::MoveSelectedRows(int direction) {
    std::vector<int> rows = SelectedRows();
    const int count = m_list.GetItemCount();
    // A row already at the edge stays; a block of rows moves together.
    std::vector<int> moving;
    // Moving up, for example, row 0 stays while the other selected rows move.
    for (int row : rows)
        if ((direction < 0 && row > 0) || (direction > 0 && row < count - 1))
            moving.push_back(row);
    if (moving.empty())
        return;
    if (CRulesEditorDoc* document = GetDocument())
        document->SetModifiedFlag(TRUE);
    // A move down starts at the lowest row. With rows 3 and 4 moving down, 4 goes to 5 before 3
    // goes to 4, so each row's index is still right when its turn comes.
    if (direction > 0)
        std::reverse(moving.begin(), moving.end());
    std::vector<int> moved;
    for (int row : moving) {
        // The rule is copied out of the row before DeleteItem frees the attached one, then
        // reinserted one place up or down.
        std::unique_ptr<CActiveRule> rule = GetRuleFromRow(row);
        const long id = rule->RuleID;
        m_list.DeleteItem(row);
        // m_bPasteInsert is TRUE only for the span of the InsertRuleRow call, as in PasteRuleData.
        m_bPasteInsert = TRUE;
        const int at = InsertRuleRow(row + direction, *rule);
        m_bPasteInsert = FALSE;
        if (at >= 0) {
            // The row keeps its id even where the system-wide file would number a new one.
            char text[32];
            std::snprintf(text, sizeof text, "%ld", id);
            m_list.SetItemText(at, COLUMN_RULE_NO, text);
            moved.push_back(at);
        }
    }
    // Selection and focus are cleared on every row, then set on the moved rows with focus on the
    // first, so a repeated move takes the same block.
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : moved)
        m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    if (!moved.empty())
        m_list.SetItemState(moved.front(), LVIS_FOCUSED, LVIS_FOCUSED);
    RepaintRuleNumbers();
}

void CRulesEditorView::OnMoveUp() {
    MoveSelectedRows(-1);
}

void CRulesEditorView::OnUpdateMoveUp(CCmdUI* ui) {
    ui->Enable(CanMove(-1));
}

void CRulesEditorView::OnMoveDown() {
    MoveSelectedRows(1);
}

void CRulesEditorView::OnUpdateMoveDown(CCmdUI* ui) {
    ui->Enable(CanMove(1));
}

// ---------------------------------------------------------------- clipboard and drag and drop

void CRulesEditorView::CopyRuleRows(BOOL drag, BOOL wholeRules) {
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // A drag always carries whole rules. The current column becomes 0, the rule number, which also
    // marks the block as whole rules.
    if (drag)
        m_nCurColumn = 0;
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        // The block's header is the rule count and a column: the current column when exactly one
        // row is copied (not dragged or cut), else 0. PasteRuleData reads a nonzero column as one
        // cell's value and 0 as whole rules.
        const DWORD column = rows.size() == 1 && !drag && !wholeRules ? static_cast<DWORD>(m_nCurColumn) : 0;
        archive << static_cast<DWORD>(rows.size()) << column;
        for (int row : rows) {
            // Each selected row is written as a whole rule, even for a cell copy; the paste takes
            // only the named column's value from the first rule.
            std::unique_ptr<CActiveRule> rule = GetRuleFromRow(row);
            rule->Serialize(archive);
        }
        archive.Close();
    }
    // The archive's bytes are copied into a movable global block, the form the OLE data source
    // caches, and the memory file's buffer is then freed.
    const auto length = static_cast<SIZE_T>(file.GetLength());
    BYTE* bytes = file.Detach();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
    if (block) {
        std::memcpy(GlobalLock(block), bytes, length);
        GlobalUnlock(block);
    }
    std::free(bytes);
    // If no global block can be allocated, nothing is copied and no drag starts.
    if (!block)
        return;
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatActiveRules());
    COleDataSource source;
    source.CacheGlobalData(format, block);
    if (!drag) {
        source.SetClipboard();
        return;
    }
    // The dragged rows are known by their attached rules, which stay theirs wherever the drop puts rows.
    std::vector<DWORD_PTR> dragged;
    for (int row : rows)
        dragged.push_back(m_list.GetRowData(row));
    m_bDraggingFromView = TRUE;
    // DoDragDrop returns only once the drop is over. While it runs, m_bDraggingFromView makes a
    // drop on this same list default to a move.
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
    if (effect == DROPEFFECT_MOVE) {
        // After a move the dragged rows are removed. Going from the last row up keeps the indexes
        // still to be checked valid.
        for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
            if (std::find(dragged.begin(), dragged.end(), m_list.GetRowData(row)) != dragged.end())
                m_list.DeleteItem(row);
        RepaintRuleNumbers();
    }
    m_bDraggingFromView = FALSE;
}

void CRulesEditorView::OnEditCopy() {
    if (!m_pTextEditor && !m_pChoiceEditor)
        CopyRuleRows(FALSE);
}

void CRulesEditorView::OnEditCut() {
    if (m_pTextEditor || m_pChoiceEditor)
        return;
    // A cut copies whole rules even for one row, so pasting brings the row back rather than one
    // cell's value; the selection is then deleted.
    CopyRuleRows(FALSE, TRUE);
    DeleteSelectedRows();
}

void CRulesEditorView::OnUpdateEditCopy(CCmdUI* ui) {
    ui->Enable(CanDelete());
}

BOOL CRulesEditorView::CanPaste() const {
    if (!m_bColumnsBuilt || m_pTextEditor || m_pChoiceEditor)
        return FALSE;
    // Rule data can be pasted whenever the columns are built and no editor is open; plain text
    // only into a free-text column.
    if (IsClipboardFormatAvailable(RegisterClipboardFormatActiveRules()))
        return TRUE;
    return IsClipboardFormatAvailable(CF_TEXT) && IsTextColumn(m_nCurColumn);
}

void CRulesEditorView::OnUpdateEditPaste(CCmdUI* ui) {
    ui->Enable(CanPaste());
}

void CRulesEditorView::PasteFromClipboard() {
    const std::vector<int> rows = SelectedRows();
    // Pasted rules go before the first selected row, or to the end when nothing is selected.
    m_nInsertPos = rows.empty() ? m_list.GetItemCount() : rows.front();
    COleDataObject data;
    if (data.AttachClipboard())
        PasteRuleData(&data, DROPEFFECT_COPY);
}

void CRulesEditorView::OnEditPaste() {
    PasteFromClipboard();
}

namespace {

// A message with its %1 and %2 filled in.
CString FillMessage(CString text, const CString& first, const CString& second = {}) {
    // Each %1 and then each %2 is replaced. The search resumes after the inserted value, so a
    // marker inside a value is not replaced again. For example, "%1 cannot go here" with "abc"
    // gives "abc cannot go here".
    for (const auto& [marker, value] : {std::pair<const char*, const CString&>{"%1", first}, {"%2", second}})
        for (auto at = text.find(marker); at != CString::npos; at = text.find(marker, at + value.size()))
            text.replace(at, 2, value);
    return text;
}

} // namespace

CString CRulesEditorView::UnsuitedRuleMessage(const CActiveRule& rule, std::size_t index, bool more) const {
    // Named by what its row shows: the text it finds, or in the lists that hide it its comment.
    const CString name = !rule.FindText.empty()  ? "\"" + rule.FindText + "\""
                         : !rule.Comment.empty() ? "\"" + rule.Comment + "\""
                                                 : "#" + std::to_string(index + 1);
    // The message depends on the list: in mode 1 the rule is not a page switch, in other modes it
    // is one. %2 becomes the name of the rule's action.
    CString text = RulesEditorString(m_nListMode == 1 ? IDS_PASTE_NOT_SWITCHING : IDS_PASTE_SWITCHING);
    text = FillMessage(text, name, RulesEditorString(ActionNameOfImage(ActionImageOf(rule.ActionType))));
    if (more)
        text += " " + RulesEditorString(IDS_PASTE_STOPPED_AFTER);
    return text;
}

BOOL CRulesEditorView::PasteRuleData(COleDataObject* data, DROPEFFECT effect) {
    CRulesEditorDoc* document = GetDocument();
    if (!m_bColumnsBuilt || !data || !document)
        return FALSE;
    CWaitCursor busy;
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatActiveRules());
    // Rule data is taken only while m_nInsertPos is set. The paste or drop that calls this
    // function sets it.
    if (data->IsDataAvailable(format) && m_nInsertPos >= 0) {
        HGLOBAL block = data->GetGlobalData(format);
        DWORD column = 0;
        std::vector<std::unique_ptr<CActiveRule>> rules;
        const bool read = ReadRuleBlock(block, column, rules);
        // GetGlobalData hands over a block the caller must free. It is freed once read, whether or
        // not it read as rules.
        if (block)
            GlobalFree(block);
        // Data another program put under our name is refused unless it reads as rules.
        if (!read || rules.empty())
            return FALSE;
        if (column != 0) {
            // A cell's value goes only into that cell of the selected rules: where it has none to go
            // into, the user is told why nothing came.
            const CString title = ColumnTitle(static_cast<int>(column));
            // With the rule number column current, the value goes into its own column of each
            // selected row. With another column current, the two columns must match.
            if (m_nCurColumn != 0 && static_cast<int>(column) != m_nCurColumn) {
                AfxMessageBox(
                    FillMessage(RulesEditorString(IDS_PASTE_OTHER_CELL), title, ColumnTitle(m_nCurColumn)),
                    MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
            const CActiveRule& source = *rules.front();
            int pasted = 0;
            for (int row : SelectedRows()) {
                const long id = std::atol(m_list.GetItemText(row, COLUMN_RULE_NO).c_str());
                // Rows that reference system-wide rules take only the on/off value. For other
                // columns they are skipped and do not count as pasted.
                if (id < 0 && column != COLUMN_ACTIVE)
                    continue;
                ++pasted;
                auto* attached = reinterpret_cast<CActiveRule*>(m_list.GetRowData(row));
                CString text;
                switch (column) {
                case COLUMN_ACTIVE:
                    // A source ActiveState of 2 shows as a system image, chosen by
                    // SystemActiveState, unless the row's id is 0; then it shows ON like any other
                    // nonzero state.
                    m_list.SetCellImage(row, column,
                                        source.ActiveState == 2 && id != 0
                                            ? (source.SystemActiveState ? IMAGE_SYSTEM_ON : IMAGE_SYSTEM_OFF)
                                        : source.ActiveState != 0 ? IMAGE_ON
                                                                  : IMAGE_OFF);
                    break;
                case COLUMN_CASE:
                    m_list.SetCellImage(row, column, source.CaseSensitive ? IMAGE_ON : IMAGE_OFF);
                    break;
                case COLUMN_LINES:
                    CRulesEditorDoc::FormatRangeText(text, source.FirstLine, source.LastLine, TRUE);
                    m_list.SetItemText(row, column, text.c_str());
                    break;
                case COLUMN_COLUMNS:
                    CRulesEditorDoc::FormatRangeText(text, source.FirstColumn, source.LastColumn, FALSE);
                    m_list.SetItemText(row, column, text.c_str());
                    break;
                case COLUMN_FIND:
                    m_list.SetItemText(row, column, source.FindText.c_str());
                    break;
                case COLUMN_ACTION:
                    m_list.SetItemText(row, column, source.ActionText.c_str());
                    break;
                case COLUMN_COMMENT:
                    m_list.SetItemText(row, column, source.Comment.c_str());
                    break;
                case COLUMN_ACTION_TYPE: {
                    // The action type's image and name are set. For Message Box and Smart Cursor
                    // the Action cell also shows the configure marker; for other types the Action
                    // cell keeps its text.
                    const int image = ActionImageOf(source.ActionType);
                    m_list.SetCellImage(row, column, image);
                    m_list.SetItemText(row, column, RulesEditorString(ActionNameOfImage(image)).c_str());
                    if (image == IMAGE_ACTION_MESSAGE_BOX || image == IMAGE_ACTION_SMART_CURSOR) {
                        m_list.SetItemText(row, COLUMN_ACTION, RulesEditorString(IDS_CONFIGURE).c_str());
                        m_list.SetCellImage(row, COLUMN_ACTION, IMAGE_CONFIGURE_MARKER);
                    }
                    break;
                }
                case COLUMN_APPEARANCE:
                    // Appearance and sound exist only in the attached rule, so they are copied
                    // into it. The sound cell's image follows the new sound.
                    if (attached)
                        attached->Appearance = source.Appearance;
                    break;
                case COLUMN_SOUND:
                    if (attached) {
                        attached->SoundAction = source.SoundAction;
                        const int sound = source.SoundAction.GetSoundAction();
                        m_list.SetCellImage(row, column,
                                            sound == 1   ? IMAGE_SOUND_WAVE
                                            : sound == 2 ? IMAGE_SOUND_SPEECH
                                                         : IMAGE_SOUND_NONE);
                    }
                    break;
                default:
                    break;
                }
            }
            // pasted stays 0 when no row was selected or every selected row was a system-wide
            // reference.
            if (pasted == 0) {
                AfxMessageBox(FillMessage(RulesEditorString(IDS_PASTE_NO_CELL), title),
                              MB_OK | MB_ICONEXCLAMATION);
                return FALSE;
            }
        } else {
            // A whole-rule paste clears the selection, then selects each inserted row and focuses
            // the last.
            for (int row = 0; row < m_list.GetItemCount(); ++row)
                m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
            int last = -1;
            for (std::size_t i = 0; i < rules.size(); ++i) {
                auto& rule = rules[i];
                // A system-wide rule travels as its number and switch alone: what it finds and does is
                // the system-wide rule's.
                if (rule->RuleID < 0) {
                    const CActiveRule* system = ReferencedSystemRule(*rule);
                    // A reference with no matching system-wide rule here stops the paste. Rules
                    // inserted before it stay.
                    if (!system) {
                        CString text = FillMessage(RulesEditorString(IDS_PASTE_NO_SYSTEM_RULE),
                                                   "#" + std::to_string(i + 1));
                        if (i + 1 < rules.size())
                            text += " " + RulesEditorString(IDS_PASTE_STOPPED_AFTER);
                        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
                        break;
                    }
                    // Only RuleID and ActiveState stay the pasted reference's own; every other
                    // field comes from the system-wide rule held here.
                    rule->SystemActiveState = system->ActiveState;
                    rule->FirstLine = system->FirstLine;
                    rule->LastLine = system->LastLine;
                    rule->FirstColumn = system->FirstColumn;
                    rule->LastColumn = system->LastColumn;
                    rule->FindText = system->FindText;
                    rule->ActionType = system->ActionType;
                    rule->ActionText = system->ActionText;
                    rule->Appearance = system->Appearance;
                    rule->Comment = system->Comment;
                    rule->SoundAction = system->SoundAction;
                    rule->MessageBoxAction = system->MessageBoxAction;
                    rule->MoveCursor = system->MoveCursor;
                }
                // A rule whose action does not suit the list ends the paste, moved rules too: a page
                // switch among the conditional rules (or the reverse) would never be tried.
                if (IsPageOperation(rule->ActionType) != (m_nListMode == 1)) {
                    AfxMessageBox(UnsuitedRuleMessage(*rule, i, i + 1 < rules.size()),
                                  MB_OK | MB_ICONEXCLAMATION);
                    break;
                }
                // On a move the rule keeps its id and state, so a dragged system-wide reference
                // stays one.
                if (effect == DROPEFFECT_COPY) {
                    // A copy is the document's own rule, switched as its original was in effect.
                    if (rule->ActiveState == 2)
                        rule->ActiveState = rule->SystemActiveState;
                    // Id 0 makes the copy a new rule of the document. A negative id left in place
                    // would make it a reference again.
                    if (rule->RuleID != 0)
                        rule->RuleID = 0;
                }
                rule->SetFLWizID(0);
                m_bPasteInsert = TRUE;
                // The insert position is clamped to the row count, then advances past each
                // inserted row, so the rules keep their order. Three rules pasted at position 3
                // land in rows 3, 4 and 5.
                const int row = InsertRuleRow(std::min(m_nInsertPos, m_list.GetItemCount()), *rule);
                m_bPasteInsert = FALSE;
                // A rule InsertRuleRow refuses is skipped, and the rules after it still go in.
                if (row < 0)
                    continue;
                m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
                last = row;
                m_nInsertPos = row + 1;
            }
            if (last >= 0)
                m_list.SetItemState(last, LVIS_FOCUSED, LVIS_FOCUSED);
        }
        document->SetModifiedFlag(TRUE);
        m_list.Invalidate(FALSE);
        return TRUE;
    }
    // Plain text, such as text from other programs, goes into one cell at most.
    if (data->IsDataAvailable(CF_TEXT)) {
        HGLOBAL block = data->GetGlobalData(CF_TEXT);
        if (!block)
            return FALSE;
        const auto* bytes = static_cast<const char*>(GlobalLock(block));
        const CString text = bytes ? CellTextFrom(bytes, GlobalSize(block)) : CString();
        GlobalUnlock(block);
        GlobalFree(block);
        // With the text editor open, the text replaces its selection, undoably. The range check
        // comes only when the edit ends.
        if (m_pTextEditor) {
            m_pTextEditor->ReplaceSel(text.c_str(), TRUE);
            return TRUE;
        }
        const std::vector<int> rows = SelectedRows();
        if (rows.empty() || !IsTextColumn(m_nCurColumn))
            return FALSE;
        // Text goes into the first selected row only, and never into a system-wide reference.
        const long id = std::atol(m_list.GetItemText(rows.front(), COLUMN_RULE_NO).c_str());
        if (id < 0)
            return FALSE;
        // Text that names no range is refused with a message when a Lines or Columns cell is
        // current.
        if (!NamesRange(m_nCurColumn, text)) {
            AfxMessageBox(CRulesEditorDoc::NoRangeMessage(m_nCurColumn == COLUMN_LINES, text),
                          MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        m_list.SetItemText(rows.front(), m_nCurColumn, text.c_str());
        document->SetModifiedFlag(TRUE);
        m_list.Invalidate(FALSE);
        return TRUE;
    }
    return FALSE;
}

DWORD CRulesEditorView::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) {
    if (!m_bColumnsBuilt)
        return DROPEFFECT_NONE;
    // Each drag starts with no feedback line and no hovered cell, so HoverText's timing starts
    // anew.
    SetDropFeedback(-1);
    m_nHoverRow = -1;
    m_nHoverColumn = -1;
    return OnDragOver(data, keyState, point);
}

DWORD CRulesEditorView::OnDragOver(COleDataObject* data, DWORD keyState, POINT point) {
    if (!m_bColumnsBuilt || !data)
        return DROPEFFECT_NONE;
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatActiveRules());
    const bool rules = data->IsDataAvailable(format);
    if (!rules && !data->IsDataAvailable(CF_TEXT))
        return DROPEFFECT_NONE;
    // Rows dragged from this list move unless Ctrl is down. Data from anywhere else is copied.
    const DROPEFFECT effect =
        m_bDraggingFromView && !(keyState & MK_CONTROL) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    LVHITTESTINFO hit;
    hit.pt = point;
    const int row = m_list.HitTestColumn(&hit);
    // Rule data shows where it would go; text makes the cell under the pointer current instead.
    if (rules) {
        m_nInsertPos = DropPosition(point);
        // Near the top or bottom edge the list scrolls a row.
        RECT rowRect;
        RECT client;
        m_list.GetClientRect(&client);
        if (row >= 0 && m_list.GetItemRect(row, &rowRect, 0)) {
            const int half = (rowRect.bottom - rowRect.top) / 2;
            // Scrolls up while the pointer is within one and a half row heights of the client top,
            // and down within half a row of the bottom. With 20-pixel rows that is above
            // client.top + 30 or below client.bottom - 10.
            if (point.y < client.top + rowRect.bottom - rowRect.top + half && row > 0)
                m_list.EnsureVisible(row - 1, FALSE);
            else if (point.y > client.bottom - half && row + 1 < m_list.GetItemCount())
                m_list.EnsureVisible(row + 1, FALSE);
        }
        SetDropFeedback(m_nInsertPos);
    } else if (row >= 0) {
        HoverText(row, hit.iSubItem, point);
    }
    return effect;
}

// Where rules dropped at a point go: before the row under it, first above the first row, last below
// the last.
int CRulesEditorView::DropPosition(POINT point) {
    LVHITTESTINFO hit;
    hit.pt = point;
    const int row = m_list.HitTestColumn(&hit);
    if (row >= 0)
        return row;
    RECT first;
    if (m_list.GetItemCount() > 0 && m_list.GetItemRect(0, &first, 0) && point.y < first.top)
        return 0;
    return m_list.GetItemCount();
}

void CRulesEditorView::HoverText(int row, int column, POINT point) {
    constexpr DWORD kOpenAfter = 1000;
    constexpr DWORD kCaretAfter = 2000;
    // Times are GetTickCount milliseconds. The unsigned DWORD subtraction still gives the right
    // difference when the counter wraps.
    const DWORD now = GetTickCount();
    const bool overEditor = m_pTextEditor && row == m_nEditRow && column == m_nEditColumn;
    // Over the open editor, once the pointer has been on this cell for more than 2000 ms, the
    // caret follows it. The point is moved into the editor's own coordinates, and the low word of
    // CharFromPos is the character index.
    if (overEditor && now - m_dwHoverTick > kCaretAfter) {
        RECT editor;
        m_pTextEditor->GetWindowRect(&editor);
        m_list.ScreenToClient(&editor);
        const int at = LOWORD(m_pTextEditor->CharFromPos(POINT{point.x - editor.left, point.y - editor.top}));
        m_pTextEditor->SetSel(at, at);
        return;
    }
    // Moving to another cell restarts the timing.
    if (row != m_nHoverRow || column != m_nHoverColumn) {
        m_nHoverRow = row;
        m_nHoverColumn = column;
        m_dwHoverTick = now;
    }
    if (overEditor)
        return;
    // Each move over a cell selects its row and makes its column current, so a text drop lands in
    // that cell.
    SelectRuleRow(row);
    m_nCurColumn = column;
    m_list.Invalidate(FALSE);
    // After 1000 ms on the same cell, a cell that takes typed text opens for editing. The Action
    // cell of a Message Box rule, for example, never does.
    if (now - m_dwHoverTick <= kOpenAfter)
        return;
    // Only cells that take typed text open: a drag never starts a dialog or a choice.
    const int action = m_list.GetCellImage(row, COLUMN_ACTION_TYPE);
    const bool text = column == COLUMN_LINES || column == COLUMN_COLUMNS || column == COLUMN_FIND ||
                      column == COLUMN_COMMENT ||
                      (column == COLUMN_ACTION && m_nListMode != 1 && action != IMAGE_ACTION_MESSAGE_BOX &&
                       action != IMAGE_ACTION_SMART_CURSOR);
    if (text)
        EditRuleCell(row, column, 0);
}

void CRulesEditorView::SetDropFeedback(int row) {
    if (row == m_nDropFeedbackRow)
        return;
    m_nDropFeedbackRow = row;
    m_list.Invalidate(FALSE);
}

void CRulesEditorView::OnDragLeave() {
    // Leaving the list stores the text of any editor HoverText opened, so text placed there is
    // kept.
    EndTextEdit(TRUE);
    SetDropFeedback(-1);
}

BOOL CRulesEditorView::OnDrop(COleDataObject* data, DWORD effect, POINT point) {
    SetDropFeedback(-1);
    // A drop with no effect inserts nothing.
    if (!effect)
        return FALSE;
    const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatActiveRules());
    // Rules go where the pointer is now. Text goes to the current cell that HoverText chose.
    if (data && data->IsDataAvailable(format))
        m_nInsertPos = DropPosition(point);
    return PasteRuleData(data, effect);
}

// ---------------------------------------------------------------- appearance and system-wide rules

namespace {

// The sheet that edits a rule's appearance: the rule's character effects, its sample in `fonts`.
bool RunAppearanceSheet(CWnd* parent, CAttributeMap& appearance, BOOL conditional, const HFONT* fonts) {
    CHelpPropertySheet sheet(IDS_APPEARANCE_CAPTION, parent);
    CPPCharacterEffects page(TRUE, conditional);
    if (fonts)
        page.SetFontHandles(fonts);
    // The page starts from the rule's appearance, with three-state attributes. The appearance is
    // changed only when the sheet ends with OK.
    page.SetFromClass(appearance);
    page.SetTriStateAttrs(TRUE);
    page.SetBasedOnAttributeMapping(TRUE);
    sheet.AddPage(&page);
    if (sheet.DoModal() != IDOK)
        return false;
    appearance = page.GetAppearance();
    return true;
}

// For the gallery: the appearance of a new conditional rule, its sample in the view's font.
const qrt::ui::GallerySample kAppearanceSample({"appearance"}, [] {
    CFont font;
    // CreatePointFont takes tenths of a point, so 90 is 9 point. Only the first of the four font
    // handles is set.
    font.CreatePointFont(90, "Courier New");
    const HFONT fonts[4] = {static_cast<HFONT>(font), nullptr, nullptr, nullptr};
    CAttributeMap appearance;
    appearance.AttributeKey = CAttributeMap::KeyRule;
    appearance.SetToDefault();
    RunAppearanceSheet(nullptr, appearance, TRUE, fonts);
});

} // namespace

BOOL CRulesEditorView::EditRuleAppearance(CAttributeMap& appearance, BOOL conditional) {
    // Timer 107 is stopped while the modal sheet runs, then started again with a 500 ms period.
    KillTimer(107);
    CRulesEditorDoc* document = GetDocument();
    const bool ok = RunAppearanceSheet(this, appearance, conditional,
                                       document ? document->m_fontHandles.data() : nullptr);
    SetTimer(107, 500);
    return ok ? TRUE : FALSE;
}

void CRulesEditorView::OnUpgradeSystemWide() {
    BuildSystemWideRules();
}

void CRulesEditorView::BuildSystemWideRules() {
    CRulesEditorDoc* document = GetDocument();
    // SaveModified lets the user save or discard the current rules first. A cancel stops the
    // rebuild before anything is cleared.
    if (!document || !document->SaveModified())
        return;
    // Open edits are discarded, because the rows they belong to are about to go.
    EndAnyEdit(FALSE);
    document->m_rules.ClearRules();
    // Deleting all rows frees their attached rules through LVN_DELETEITEM.
    m_list.DeleteAllItems();
    CString path;
    GetDefaultFileRulesAgent(path);
    // From here on the document stands for the default rules file, and its rules are marked
    // system-wide.
    document->SetPathName(path.c_str(), FALSE);
    document->m_rules.SetToSystemWide(TRUE);
    document->m_rules.SetIfActiveChecking(TRUE);
    document->m_rules.SetIfAddSystemAdvanced(FALSE);
    CAttributeMap appearance;
    appearance.AttributeKey = CAttributeMap::KeyRule;
    appearance.SetToDefault();
    DWORD colour = 0;
    // Both URL colours are optional. Each value found sets style 2 with that colour; a missing one
    // leaves the default appearance.
    if (GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "Foreground", REG_DWORD, &colour, sizeof colour,
                    1)) {
        appearance.ForegroundStyle = 2;
        appearance.ForegroundColour = colour;
    }
    if (GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", "Background", REG_DWORD, &colour, sizeof colour,
                    1)) {
        appearance.BackgroundStyle = 2;
        appearance.BackgroundColour = colour;
    }
    struct UrlRule {
        int id;
        const char* value;
        UINT find;
        UINT comment;
    };
    // Each URL rule has a fixed id, the registry value that holds its on/off switch, and string
    // ids for its find text and comment.
    static const UrlRule kUrlRules[] = {
        {1, "http://", IDS_FIND_HTTP, IDS_COMMENT_HTTP},
        {11, "https://", IDS_FIND_HTTPS, IDS_COMMENT_HTTPS},
        {2, "ftp://", IDS_FIND_FTP, IDS_COMMENT_FTP},
        {3, "telnet://", IDS_FIND_TELNET, IDS_COMMENT_TELNET},
        {4, "file:///", IDS_FIND_FILE, IDS_COMMENT_FILE},
        {5, "gopher://", IDS_FIND_GOPHER, IDS_COMMENT_GOPHER},
        {6, "news:", IDS_FIND_NEWS, IDS_COMMENT_NEWS},
        {7, "mailto:", IDS_FIND_MAILTO, IDS_COMMENT_MAILTO},
    };
    for (const UrlRule& url : kUrlRules) {
        DWORD state = 1;
        // A missing switch counts as on (1). The value read serves as both the rule's own state
        // and its system-wide state.
        if (!GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing", url.value, REG_DWORD, &state, sizeof state,
                         1))
            state = 1;
        CActiveRule* rule = document->AddDefaultRule(url.id, static_cast<int>(state), static_cast<int>(state),
                                                     0, url.find, OPERATION_APPLICATION, IDS_DEFAULT_ACTION,
                                                     &appearance, url.comment, RULE_TYPE_BEFORE_PAGES, 0, -1);
        (void)rule;
    }
    // Custom rules are numbered pairs (0, 1, 2 and so on) under parallel Search and Replace keys.
    // The first number missing from either key ends the loop. Each pair becomes an application
    // rule that finds the search text, takes the replace text as its action and is numbered by the
    // rules' next id.
    for (int i = 0;; ++i) {
        const CString name = std::to_string(i);
        char search[1024] = {};
        char replace[1024] = {};
        if (!GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing\\Search", name.c_str(), REG_SZ, search,
                         sizeof search, 1) ||
            !GetRegValue(HKEY_CURRENT_USER, "Common\\URL Parsing\\Replace", name.c_str(), REG_SZ, replace,
                         sizeof replace, 1))
            break;
        document->AddRule(static_cast<int>(document->m_rules.GetNextRuleID()), 1, 1, 0, search,
                          OPERATION_APPLICATION, replace, &appearance, RulesEditorString(IDS_CUSTOM_RULE),
                          RULE_TYPE_BEFORE_PAGES, nullptr, -1);
    }
    document->SetModifiedFlag(TRUE);
    // The rebuilt rules are left marked as modified and unsaved, and every view reloads from them.
    document->UpdateAllViews(nullptr, HINT_RELOAD);
}
