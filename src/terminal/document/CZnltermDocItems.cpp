// The objects embedded in the session: inserting, activating one at a time, the servers' saves, and
// their place in the session file.
#include <algorithm>

#include "platform/CArchive.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CView.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"

BOOL CZnltermDoc::InsertObject(const CString& progId, const CString& typeName, CView* view) {
    auto item = std::make_unique<CZnltermCntrItem>();
    item->SetView(view);
    item->SetObject(progId, typeName, {});
    CZnltermCntrItem* inserted = AddEmbeddedItem(std::move(item));
    // Adding the item before running it means a failed start leaves it as the last element, so
    // pop_back drops exactly that item and the other items keep matching places.
    if (!ActivateItem(inserted)) {
        m_embeddedItems.pop_back();
        AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_FAILED_TO_CREATE_OBJECT).c_str(), MB_OK);
        UpdateAllViews(nullptr, 0);
        return FALSE;
    }
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr, 0);
    return TRUE;
}

CZnltermCntrItem* CZnltermDoc::AddEmbeddedItem(std::unique_ptr<CZnltermCntrItem> item) {
    // The place is the item's index before the push: with two items already held, the new one gets
    // place 2.
    item->SetPlace(m_embeddedItems.size());
    m_embeddedItems.push_back(std::move(item));
    return m_embeddedItems.back().get();
}

BOOL CZnltermDoc::ActivateItem(CZnltermCntrItem* item) {
    if (!item)
        return FALSE;
    // Only one item is UI-active at a time, so any other active item is deactivated first;
    // GetActiveItem also finds the rules editor's item.
    if (CZnltermCntrItem* active = GetActiveItem(); active && active != item)
        active->DeactivateUI();
    // An item without a view takes the document's first view, or none when the document has no
    // view.
    if (!item->GetView()) {
        POSITION position = GetFirstViewPosition();
        item->SetView(position ? GetNextView(position) : nullptr);
    }
    return item->Run();
}

CZnltermCntrItem* CZnltermDoc::GetActiveItem() const {
    // The rules editor's item is looked at before the embedded items.
    if (m_pRulesEditorItem && m_pRulesEditorItem->IsUIActive())
        return m_pRulesEditorItem.get();
    for (const auto& item : m_embeddedItems)
        if (item->IsUIActive())
            return item.get();
    return nullptr;
}

CZnltermCntrItem* CZnltermDoc::HitTestItems(POINT point) const {
    // Searching from the back means the item added latest wins where items overlap; each rectangle
    // excludes its right and bottom edges.
    for (auto item = m_embeddedItems.rbegin(); item != m_embeddedItems.rend(); ++item) {
        const RECT place = (*item)->OnGetItemPosition();
        if (point.x >= place.left && point.x < place.right && point.y >= place.top && point.y < place.bottom)
            return item->get();
    }
    return nullptr;
}

// Views are updated once after the loop, not once per item; the modified flag is set only when
// some server saved.
BOOL CZnltermDoc::CheckEmbeddedItems() {
    BOOL changed = FALSE;
    BOOL repaint = FALSE;
    for (const auto& item : m_embeddedItems) {
        BOOL saved = FALSE;
        if (item->CheckServer(&saved))
            repaint = TRUE;
        if (saved)
            changed = TRUE;
    }
    if (changed)
        SetModifiedFlag(TRUE);
    if (repaint)
        UpdateAllViews(nullptr, 0);
    return repaint;
}

void CZnltermDoc::StoreEmbeddedItems(CArchive& ar) {
    // What a running server saved last is what the session keeps; one active in place saves first.
    for (const auto& item : m_embeddedItems)
        item->UpdateBeforeStore();
    // The count goes before the objects, so a reader knows how many follow.
    ar.WriteCount(m_embeddedItems.size());
    for (const auto& item : m_embeddedItems)
        ar.WriteObject(item.get());
}

void CZnltermDoc::AdoptEmbeddedItems(std::vector<std::unique_ptr<CZnltermCntrItem>> items, bool damaged) {
    // The items are renumbered 0 to n-1 so their places match their positions, and all of them
    // share the first view.
    m_embeddedItems = std::move(items);
    POSITION position = GetFirstViewPosition();
    CView* view = position ? GetNextView(position) : nullptr;
    for (size_t i = 0; i < m_embeddedItems.size(); ++i) {
        m_embeddedItems[i]->SetView(view);
        m_embeddedItems[i]->SetPlace(i);
    }
    if (view && view->GetSafeHwnd())
        view->Invalidate(FALSE);
    // Damaged items are still adopted; the warning comes after they are in place.
    if (damaged)
        AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_EMBEDDED_OBJECTS_DAMAGED).c_str(),
                      MB_OK | MB_ICONEXCLAMATION);
}
