// The embedded terminal session as its container holds it: it stores the session in the container's
// document (the session file's format), draws the session's screen at the place the container gives,
// answers the item's size and opens the session in its own window when the container hosts it as a
// document object.
#pragma once

#include "platform/ui/OleServer.h"

class CZnltermDoc;

class CZnltermSrvrItem : public CDocObjectServerItem {
    DECLARE_DYNAMIC(CZnltermSrvrItem)

public:
    // The item's size, in HIMETRIC units.
    static constexpr LONG kExtent = 3000;

    explicit CZnltermSrvrItem(CZnltermDoc* document);
    CZnltermDoc* GetSessionDocument() const;

    void Serialize(CArchive& ar) override;
    // The session's first view, mapped from its client area onto the viewport the container set.
    BOOL OnDraw(CDC* dc, SIZE& size) override;
    BOOL OnGetExtent(DWORD aspect, SIZE& size) override;
    void OnDoVerb(LONG verb) override;
};
