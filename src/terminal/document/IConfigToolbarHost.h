// What the session document asks of the window that shows its configurable toolbar (the main frame):
// rebuild the toolbar from the current toolbar data, and show or hide it as the session's switch says.
#pragma once

#include "platform/Types.h"

class CZnltermDoc;

class IConfigToolbarHost {
public:
    virtual ~IConfigToolbarHost() = default;
    // Reloads the bar's buttons and title; `recalculate` lays the frame out again, `recreate` makes a
    // floating bar anew (its title changed).
    virtual void UpdateConfigToolBar(BOOL recalculate, BOOL recreate) = 0;
    // Shows the bar when `show` is set and the current toolbar has entries; returns the visibility set.
    virtual BOOL ShowConfigToolBar(BOOL show) = 0;
    // A new session or a session file replaced the document's values: the bar is made anew at the
    // session's placement; after a file, with the layout stored in its toolbar data.
    virtual void RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) = 0;
    // Takes the bar's placement, width and row count into the session before it is stored.
    virtual void SaveConfigToolBarPlacement() = 0;
};
