// An object of another program of the suite embedded in a rules file (a terminal session, say): the
// layer's container item (OleClientItem.h) in the rules list view. The list covers the whole view, so
// the item's picture is a small window of its own over the list, at the item's place; a double-click on
// it activates the object in place, a click elsewhere in the list ends that. One object is active in
// place at a time, and none while the rules file itself is being edited in place in a container.
#pragma once

#include <memory>

#include "platform/ui/OleClientItem.h"

class CRulesEditorDoc;
class CWnd;

class CRulesEditorCntrItem : public COleClientItem {
    DECLARE_SERIAL(CRulesEditorCntrItem)

public:
    CRulesEditorCntrItem();
    explicit CRulesEditorCntrItem(CRulesEditorDoc* document);
    ~CRulesEditorCntrItem() override;

    void SetDocument(CRulesEditorDoc* document) { m_pDocument = document; }
    CRulesEditorDoc* GetDocument() const { return m_pDocument; }
    // FALSE while the document itself is active in place in a container: the object then gets a window
    // of its own.
    BOOL CanActivate() const override;
    // The picture's window over the view, shown while the object is not active in place; nullptr while
    // the item has no view.
    CWnd* GetPictureWindow() const { return m_pPicture.get(); }
    // Shows or hides the picture's window as the item now stands, and draws it anew.
    void InvalidateItem() override;

protected:
    // In place the object stands at its place over the list, as its picture does, not over the whole list.
    RECT SitePlace(const RECT& client) const override;
    // Ends the activation of any other object of the document in the same view.
    void OnActivate() override;
    // The document's views show the object anew.
    void OnChange() override;

private:
    CRulesEditorDoc* m_pDocument = nullptr;
    std::unique_ptr<CWnd> m_pPicture;
};
