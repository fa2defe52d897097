// What the screen rules need of their session: the terminal data and rules document of the moment,
// repaints, the reader's queue, sending to the host, the rule page's effects and the navigation timer.
// The session document implements it; the rules never touch a window themselves.
//
// Calls come on the user-interface thread that owns the terminal data.
#pragma once

#include "platform/Types.h"

class CActiveRulePage;
class CParseDetails;
class CTeData;

namespace qrt::term {

class IRulesSession {
public:
    // Either may be null (no session yet); both may change between calls.
    virtual CTeData* GetRulesTeData() = 0;
    virtual CParseDetails* GetRulesDocument() = 0;
    // Cells whose rules appearance changed: left column, row, width and height.
    virtual void RepaintRuleCells(int column, int row, int width, int height) = 0;
    // The whole row, for the rules' whole-line repaint option.
    virtual void RepaintRuleLine(int row) = 0;
    // Whether the reader has another block waiting; the rules then give way.
    virtual BOOL IsRulesInputPending() = 0;
    // Sends a key sequence written in the readable notation.
    virtual void SendRuleSequence(const CString& readable) = 0;
    // A newly active rule page: its menus, toolbar, sound and message box. TRUE when it showed a box.
    virtual BOOL ApplyRulePage(CActiveRulePage* page) = 0;
    // The 2000 ms guard of a cursor-move navigation, and the view that is disabled while it runs.
    virtual void SetNavigationTimer(BOOL run) = 0;
    virtual void EnableRulesView(BOOL enable) = 0;
    // A navigation that held the display ended: the views draw what waited (with the rules' whole-line
    // repaint off meanwhile).
    virtual void NavigationFinished() = 0;

protected:
    ~IRulesSession() = default;
};

} // namespace qrt::term
