// The character properties bar (control bar 59406, "Char. Properties"): the position, colour indexes,
// attribute letters and character code of the screen cell under the mouse pointer. The view fills it
// on every mouse move over the screen while the bar is shown, and again with the last cell after a
// repaint.
#pragma once

#include "platform/ui/ControlBars.h"

class CGenTePage;

class CToolbarCellProperties : public CDialogBar {
    DECLARE_DYNAMIC(CToolbarCellProperties)

public:
    static constexpr UINT kBarId = 59406;

    // Created hidden, docked at the top.
    BOOL Create(CWnd* frame);
    // The template's size: the bar keeps it wherever it docks.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    // `lineOneIsFirstTerminalLine`: the top status line counts as line 0, the first terminal line as 1.
    void SetCell(int column, int row, CGenTePage* page, const CString& emulator,
                 BOOL lineOneIsFirstTerminalLine);
    void ClearCell();
    int GetLastRow() const { return m_nLastRow; }
    int GetLastColumn() const { return m_nLastColumn; }

    // The attribute token of an attribute word: "<AT=" with B D I K R U for its bits, then ">".
    static CString AttributeToken(DWORD attribute);
    // Whether the emulation has colours the bar shows.
    static BOOL HasColourIndexes(const CString& emulator);

    CString m_strColumn;
    CString m_strLine;
    CString m_strCode;
    CString m_strToken;
    CString m_strForeground;
    CString m_strBackground;
    CString m_strEmulator;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void Show();

private:
    int m_nLastRow = -1;
    int m_nLastColumn = -1;
};
