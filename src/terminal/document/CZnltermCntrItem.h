// The session's container items: the link through which the rules editor edits the session's rules in
// place, and the objects of the suite's servers embedded in the session. Both are the layer's container
// items (OleClientItem.h) in the terminal view; the link is started by the session's Rules Editor
// command (it opens the channel itself and has no object data or picture of its own).
#pragma once

#include "platform/ui/OleClientItem.h"

class CZnltermCntrItem : public COleClientItem {
    DECLARE_SERIAL(CZnltermCntrItem)

public:
    // The kinds of item: the link through which the rules editor edits the session's rules, or another
    // object.
    enum Kind { kOther = 0, kRulesEditorLink = 1 };
    // The session's menu groups while an object it holds works in place (the program's menu 6).
    static constexpr UINT kContainerInPlaceMenu = 6;

    // An embedded object (one read from a session file gets its view with SetView).
    CZnltermCntrItem() = default;
    CZnltermCntrItem(CView* view, Kind kind) : COleClientItem(view), m_kind(kind) {}

    Kind GetKind() const { return m_kind; }

protected:
    CString OpenOwnWindowText() const override;
    HMENU GetContainerInPlaceMenu() const override;
    bool HasPicture() const override { return m_kind == kOther; }

private:
    Kind m_kind = kOther;
};
