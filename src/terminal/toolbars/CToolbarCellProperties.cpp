// The character properties bar.
#include "terminal/toolbars/CToolbarCellProperties.h"

#include <algorithm>
#include <cctype>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/Module.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/TextColours.h"

using namespace qrt::term::toolbars;

// The runtime class is registered under CDialogBar, so checks for CDialogBar also accept this bar.
IMPLEMENT_DYNAMIC(CToolbarCellProperties, CDialogBar)

namespace {

constexpr UINT kTitle = 35072;

// Attribute bits in the order their letters appear.
struct AttributeLetter {
    DWORD bit;
    char letter;
};
// AttributeToken walks this table front to back, so letters come out alphabetically whatever the
// bit values: 0x11 gives "<AT=BR>" and 0x25 gives "<AT=DRU>".
constexpr AttributeLetter kLetters[] = {{0x10, 'B'}, {0x20, 'D'}, {0x08, 'I'},
                                        {0x02, 'K'}, {0x01, 'R'}, {0x04, 'U'}};

// Emulations whose cells carry palette colours (the SCO console is installed as "SCOANSI").
constexpr const char* kColourEmulators[] = {"VT320", "SCO", "SCOANSI", "AT386", "TI928", "THEOS", "VT420"};

// SetCell enables or disables all five together, by whether the emulation is in kColourEmulators;
// an id the template lacks is skipped.
constexpr int kColourControls[] = {IDC_CELL_COLOUR_LABEL, IDC_CELL_FOREGROUND_LABEL, IDC_CELL_FOREGROUND,
                                   IDC_CELL_BACKGROUND_LABEL, IDC_CELL_BACKGROUND};

} // namespace

BOOL CToolbarCellProperties::Create(CWnd* frame) {
    if (!CDialogBar::Create(frame, ToolbarTemplate(IDD_CELL_PROPERTIES_BAR), CBRS_TOP, kBarId))
        return FALSE;
    EnableWindow(AfxOleGetUserCtrl());
    // The bar starts hidden; SetCell and ClearCell still fill its fields while it is hidden, since
    // Show needs only a window.
    ShowWindow(SW_HIDE);
    SetWindowText(ToolbarText(kTitle).c_str());
    return TRUE;
}

// Bits outside the six in the table add nothing, so 0 and 0x40 both give "<AT=>".
CString CToolbarCellProperties::AttributeToken(DWORD attribute) {
    CString token = "<AT=";
    for (const AttributeLetter& l : kLetters)
        if (attribute & l.bit)
            token += l.letter;
    return token + ">";
}

BOOL CToolbarCellProperties::HasColourIndexes(const CString& emulator) {
    // The upper-cased copy is compared whole with each name, so "vt320" matches but "VT" or
    // "VT3200" does not.
    CString upper = emulator;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return std::any_of(std::begin(kColourEmulators), std::end(kColourEmulators),
                       [&](const char* name) { return upper == name; });
}

void CToolbarCellProperties::SetCell(int column, int row, CGenTePage* page, const CString& emulator,
                                     BOOL lineOneIsFirstTerminalLine) {
    // The cell last shown may be gone: the screen has fewer lines or columns since (a repaint repeats
    // the last cell).
    if (page && (column < 0 || row < 0 || column >= page->m_nColumns || row >= page->m_nRows)) {
        ClearCell();
        return;
    }
    // With a null page the range check is skipped: position and emulator change, while code, token
    // and colours keep their last values.
    m_nLastColumn = column;
    m_nLastRow = row;
    m_strEmulator = emulator;
    std::transform(m_strEmulator.begin(), m_strEmulator.end(), m_strEmulator.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    m_strColumn = std::to_string(column + 1);
    int line = row + 1;
    if (lineOneIsFirstTerminalLine && page && page->GetTeData())
        line -= page->GetTeData()->m_nTopReservedLines;
    m_strLine = std::to_string(line);
    const BOOL colours = HasColourIndexes(m_strEmulator);
    // The window check lets SetCell run before Create; the enabled state follows the emulation
    // even when no cell data is read.
    if (m_hWnd)
        for (int id : kColourControls)
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(colours);
    if (page) {
        m_strToken = AttributeToken(page->Get_Attribute(row, column));
        // A cell in an explicit colour has no index: the field keeps the last one shown.
        if (const int index = ColourPalette2Index(page->Get_Char_FColor(row, column)); index >= 0)
            m_strForeground = std::to_string(index);
        if (const int index = ColourPalette2Index(page->Get_Char_BColor(row, column)); index >= 0)
            m_strBackground = std::to_string(index);
        WCHAR character = 0;
        page->Get_Char(row, column, &character);
        // Read through unsigned short, so a code above 32767 never prints negative; character 0xE9
        // shows "233".
        m_strCode = std::to_string(static_cast<unsigned>(static_cast<unsigned short>(character)));
    }
    Show();
}

void CToolbarCellProperties::ClearCell() {
    // -1 in both marks "no cell", which GetLastRow and GetLastColumn then report.
    m_nLastRow = -1;
    m_nLastColumn = -1;
    m_strColumn.clear();
    m_strLine.clear();
    m_strCode.clear();
    m_strToken.clear();
    m_strForeground.clear();
    m_strBackground.clear();
    Show();
}

// UpdateData(FALSE) pushes the member strings into the controls through DoDataExchange; without a
// window only the members change.
void CToolbarCellProperties::Show() {
    if (m_hWnd)
        UpdateData(FALSE);
}

void CToolbarCellProperties::DoDataExchange(CDataExchange* dx) {
    CDialogBar::DoDataExchange(dx);
    DDX_Text(dx, IDC_CELL_COLUMN, m_strColumn);
    DDX_Text(dx, IDC_CELL_LINE, m_strLine);
    DDX_Text(dx, IDC_CELL_CODE, m_strCode);
    DDX_Text(dx, IDC_CELL_TOKEN, m_strToken);
    DDX_Text(dx, IDC_CELL_FOREGROUND, m_strForeground);
    DDX_Text(dx, IDC_CELL_BACKGROUND, m_strBackground);
}

SIZE CToolbarCellProperties::CalcFixedLayout(BOOL, BOOL) {
    // A fixed 105 by 48 in dialog units, turned into pixels by the bar's dialog font, so the
    // stretch and orientation arguments are ignored.
    RECT size{0, 0, 105, 48};
    ::MapDialogRect(m_hWnd, &size);
    return SIZE{size.right, size.bottom};
}
