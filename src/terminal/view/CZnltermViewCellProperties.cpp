// The terminal view: the "Character Properties" command of the context menu, which shows the cell under
// the menu's point: its character, attributes and colours.
#include "engine/CTeData.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/CCellPropertiesDlg.h"
#include "terminal/view/CZnltermView.h"

void CZnltermView::OnCharacterProperties() {
    CZnltermDoc* document = GetDocument();
    CTeData* data = GetTeData();
    if (!document || !data)
        return;
    BOOL outside = FALSE;
    const POINT cell = PointToCell(m_ptContextMenu.x, m_ptContextMenu.y, &outside);
    if (outside)
        return;
    qrt::term::options::CCellPropertiesDlg dialog(
        GetCurrentPage(data), document->GetTerminalSettingsRecord().GetEmulatorName(), cell.x, cell.y, this);
    dialog.DoModal();
}

void CZnltermView::OnUpdateCharacterProperties(CCmdUI* ui) {
    BOOL outside = TRUE;
    if (GetTeData())
        PointToCell(m_ptContextMenu.x, m_ptContextMenu.y, &outside);
    ui->Enable(GetTeData() && m_bContextMenuShowing && !outside);
}
