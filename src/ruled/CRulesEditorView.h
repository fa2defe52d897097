// The rules list: the rules of the category chosen in the category tree, one row per rule and one
// column per field, drawn by the view (with a live sample of each rule's appearance, blinking where the
// appearance blinks). Cells are edited in place; rules are added, deleted, moved, copied and pasted
// through the clipboard format "QRT Active Rule" and dragged between editor windows. The rows are the
// only copy of the selected category's rules between a load and the next store (HINT_STORE_RULES).
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/CImageList.h"
#include "platform/ui/CView.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/OleDragDrop.h"
#include "ruled/CRuleCellEditors.h"
#include "rules/CActiveRule.h"

class CParseDetails;
class CRulesEditorDoc;

// Images of the rules list's cells.
enum : int {
    IMAGE_NONE = -1,
    IMAGE_OFF = 0,
    IMAGE_ON = 1,
    IMAGE_SYSTEM_OFF = 2,
    IMAGE_SYSTEM_ON = 3,
    IMAGE_SYSTEM_FILE = 4,
    IMAGE_ACTION_NONE = 5,
    IMAGE_ACTION_APPLICATION = 6,
    IMAGE_ACTION_SEQUENCE = 7,
    IMAGE_ACTION_MESSAGE_BOX = 8,
    IMAGE_ACTION_SWITCH_PERMANENT = 9,
    IMAGE_ACTION_SWITCH_TEMPORARY = 10,
    IMAGE_ACTION_ADD_PERMANENT = 11,
    IMAGE_ACTION_ADD_TEMPORARY = 12,
    IMAGE_SOUND_NONE = 13,
    IMAGE_SOUND_WAVE = 14,
    IMAGE_SOUND_SPEECH = 15,
    IMAGE_ACTION_PLAY_SCRIPT = 16,
    IMAGE_ACTION_POPUP_MENU = 17,
    IMAGE_ACTION_SMART_CURSOR = 18,
    IMAGE_CONFIGURE_MARKER = -10,
};

// Posted to the view to open the box of a Message Box rule that text was typed on.
constexpr UINT WM_OPEN_TYPED_BOX = WM_APP + 1;

// The columns of the list.
enum : int {
    COLUMN_RULE_NO = 0,
    COLUMN_ACTIVE = 1,
    COLUMN_CASE = 2,
    COLUMN_LINES = 3,
    COLUMN_COLUMNS = 4,
    COLUMN_FIND = 5,
    COLUMN_ACTION_TYPE = 6,
    COLUMN_ACTION = 7,
    COLUMN_APPEARANCE = 8,
    COLUMN_SOUND = 9,
    COLUMN_COMMENT = 10,
};

class CRulesEditorView : public CView {
    DECLARE_DYNCREATE(CRulesEditorView)

public:
    CRulesEditorView();
    ~CRulesEditorView() override;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DWORD OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) override;
    DWORD OnDragOver(COleDataObject* data, DWORD keyState, POINT point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* data, DWORD effect, POINT point) override;
    // Printing (Ctrl+P): the list as the view shows it, its column titles above the rows, scaled to the
    // page's width and continued on as many pages as the rows need.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;

    CRulesEditorDoc* GetDocument() const;
    CListCtrl4& GetListCtrl() { return m_list; }

    // 13.120: columns, rows and drawing.
    void BuildRuleColumns(int layout);
    void LoadRuleList();
    void StoreRuleList();
    // Inserts a rule as a row at a position (-1: the end); the row index, or -1 when no row was made.
    int InsertRuleRow(int position, const CActiveRule& rule, BOOL withAppearance = TRUE);
    std::unique_ptr<CActiveRule> GetRuleFromRow(int row) const;
    void SelectRuleRow(int row);
    void DrawRow(LPDRAWITEMSTRUCT item);
    // The appearance cells of the visible rows whose appearance blinks: all a blink repaints.
    std::vector<RECT> BlinkingCells() const;
    // The width a column needs to show its title whole: columns start no narrower.
    int HeaderWidth(const CString& title) const;

    // 13.121: editing, clipboard and drag and drop.
    void EditRuleCell(int row, int column, UINT ch);
    void BeginTextEdit(int row, UINT ch);
    // A character typed on a Message Box rule's action: kept for the box, which opens shortly.
    void KeepTypedForBox(int row, UINT ch);
    void EndTextEdit(BOOL store);
    // Whether text may go into a cell: in a line or column range only text that names one ("abc" would
    // read as line or column 0).
    static BOOL NamesRange(int column, const CString& text);
    void BeginChoiceEdit(int row, int column);
    void EndChoiceEdit(BOOL store);
    void EndAnyEdit(BOOL store);
    void AddRuleRow(int kind);
    void DeleteSelectedRows();
    void MoveSelectedRows(int direction);
    BOOL CanDelete() const;
    BOOL CanMove(int direction) const;
    BOOL CanPaste() const;
    // The selected rows to the clipboard, or dragged; one row copied is the current cell's value unless
    // wholeRules (a cut takes whole rules, so whole rules must come back).
    void CopyRuleRows(BOOL drag, BOOL wholeRules = FALSE);
    void PasteFromClipboard();
    BOOL PasteRuleData(COleDataObject* data, DROPEFFECT effect);
    // Why a pasted or dropped rule (the index-th of the data) does not go into this list; more when rules
    // follow it.
    CString UnsuitedRuleMessage(const CActiveRule& rule, std::size_t index, bool more) const;
    // The system-wide rule a reference (a negative id) stands for, when this document includes the
    // system-wide rules and holds that one; else none.
    const CActiveRule* ReferencedSystemRule(const CActiveRule& reference) const;
    // A column's title as the list's header shows it.
    CString ColumnTitle(int column) const;
    void BuildSystemWideRules();
    void NextCell(int step);
    void SetDropFeedback(int row);
    // Text dragged over the list: the cell under the pointer becomes current and, held there, opens for
    // editing; held longer over an open editor, the pointer places its caret.
    void HoverText(int row, int column, POINT point);
    // Scrolls the list sideways so that the cell lies in its client area (its left edge first).
    void ScrollCellIntoView(int row, int column);
    // The rows with the selection state, ascending.
    std::vector<int> SelectedRows() const;

    int m_nListMode = -1;
    BOOL m_bColumnsBuilt = FALSE;
    int m_nCurColumn = 0;
    BOOL m_bGridLines = TRUE;
    BOOL m_bBlinkOff = FALSE;
    int m_nInsertPos = 0;
    // Where dragged rules would go, shown as a line above that row (the row count: below the last); -1
    // while no rules are dragged over the list.
    int m_nDropFeedbackRow = -1;
    BOOL m_bPasteInsert = FALSE;
    BOOL m_bDraggingFromView = FALSE;
    std::unique_ptr<CeditSpecial> m_pTextEditor;
    std::unique_ptr<CeditComboSpecial> m_pChoiceEditor;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    std::vector<int> m_rememberedSelection;
    // The cell text is dragged over and when the pointer came to it (-1, -1: none).
    int m_nHoverRow = -1;
    int m_nHoverColumn = -1;
    DWORD m_dwHoverTick = 0;
    // Text typed on a Message Box rule's action, kept until its box opens: the box opens from a posted
    // message, so that the keys already on their way when the first one came go into it too. The row
    // and its rule while a box is due (-1: none).
    CString m_strTypedForBox;
    int m_nTypedForBoxRow = -1;
    DWORD_PTR m_typedForBoxRule = 0;
    // The print run's layout: the list's width and the page's height in screen pixels, rows per page.
    int m_nPrintWidth = 1;
    int m_nPrintHeight = 1;
    int m_nRowsPerPage = 1;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnGridLines();
    afx_msg void OnUpdateGridLines(CCmdUI* ui);
    afx_msg void OnMoveUp();
    afx_msg void OnUpdateMoveUp(CCmdUI* ui);
    afx_msg void OnMoveDown();
    afx_msg void OnUpdateMoveDown(CCmdUI* ui);
    afx_msg void OnNextField();
    afx_msg void OnPrevField();
    afx_msg void OnCellEdit();
    afx_msg void OnEditCopy();
    afx_msg void OnEditCut();
    afx_msg void OnEditPaste();
    afx_msg void OnUpdateEditCopy(CCmdUI* ui);
    afx_msg void OnUpdateEditPaste(CCmdUI* ui);
    afx_msg void OnUpgradeSystemWide();
    afx_msg void OnInsertObject();
    afx_msg void OnUpdateInsertObject(CCmdUI* ui);
    afx_msg void OnCancelEditContainer();
    afx_msg void OnCancelEditServer();
    afx_msg LRESULT OnOpenTypedBox(WPARAM, LPARAM);
    // The embedded objects' pictures stand over the list, each as it now is.
    void ShowItemPictures();

    void OnListKeyDown(UINT key);
    // A character typed on the list (as the key makes it, any punctuation too); TRUE when it started an
    // edit.
    BOOL OnListChar(UINT ch);
    void OnListDoubleClick(POINT point);
    void OnListClick(POINT point);
    void FillRow(int row, const CActiveRule& rule);
    void RepaintRuleNumbers();
    BOOL EditRuleAppearance(CAttributeMap& appearance, BOOL conditional);
    // The default appearances new rules take: the document's own or the system-wide copy's (none).
    CParseDetails* DefaultAppearanceSource() const;
    // Whether a rule belongs to the selected category.
    BOOL BelongsToSelection(const CActiveRule& rule) const;
    void CreateSampleFont();
    int DropPosition(POINT point);

    CListCtrl4 m_list;
    CImageList m_rowHeight;
    CFont m_listFont;
    CFont m_sampleFont;
    COleDropTarget m_dropTarget;

    DECLARE_MESSAGE_MAP()
};
