// The session's container items (CZnltermCntrItem.h).
#include "terminal/document/CZnltermCntrItem.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(CZnltermCntrItem, COleClientItem, 1)

CString CZnltermCntrItem::OpenOwnWindowText() const {
    return m_kind == kRulesEditorLink ? CString("Open Rules Editor in Its Own &Window")
                                      : COleClientItem::OpenOwnWindowText();
}
