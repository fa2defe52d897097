// The session's container items (CZnltermCntrItem.h).
#include "terminal/document/CZnltermCntrItem.h"

#include "platform/CArchive.h"
#include "platform/ui/CMenu.h"

IMPLEMENT_SERIAL(CZnltermCntrItem, COleClientItem, 1)

CString CZnltermCntrItem::OpenOwnWindowText() const {
    return m_kind == kRulesEditorLink ? CString("Open Rules Editor in Its Own &Window")
                                      : COleClientItem::OpenOwnWindowText();
}

HMENU CZnltermCntrItem::GetContainerInPlaceMenu() const {
    // Loaded once and kept for the process (not torn down after the toolkit): it only lends its lines to
    // each merge.
    static CMenu* menu = new CMenu;
    if (!menu->GetSafeHmenu())
        menu->LoadMenu(kContainerInPlaceMenu);
    return menu->GetSafeHmenu();
}
