// The Character Cell Properties dialog.
#include "terminal/options/CCellPropertiesDlg.h"

#include <algorithm>
#include <cctype>

#include "engine/CGenTePage.h"
#include "terminal/options/OptionsResources.h"
#include "utils/TextColours.h"

namespace qrt::term::options {
namespace {

// The attribute word's bits and their boxes.
struct AttributeBox {
    // Each entry ties one attribute-word bit to the check box that shows it; ShowValues walks all
    // six.
    DWORD bit;
    int box;
};
constexpr AttributeBox kBoxes[] = {{0x01, IDC_CELL_REVERSE},   {0x02, IDC_CELL_BLINK},
                                   {0x04, IDC_CELL_UNDERLINE}, {0x08, IDC_CELL_INVISIBLE},
                                   {0x10, IDC_CELL_BOLD},      {0x20, IDC_CELL_DIM}};

// Empty text when the colour is not in the palette (negative index); otherwise "index - name",
// such as "4 - " followed by that index's name.
CString ColourText(DWORD colour) {
    const int index = ColourPalette2Index(colour);
    if (index < 0)
        return {};
    CString name;
    ColourIndex2CStringName(index, name);
    return std::to_string(index) + " - " + name;
}

} // namespace

IMPLEMENT_DYNAMIC(CCellPropertiesDlg, CHelpDialog)

BEGIN_MESSAGE_MAP(CCellPropertiesDlg, CHelpDialog)
ON_COMMAND_RANGE(IDC_CELL_INVISIBLE, IDC_CELL_BOLD, OnAttributeClicked)
END_MESSAGE_MAP()

CCellPropertiesDlg::CCellPropertiesDlg(CGenTePage* page, const CString& terminalType, int column, int line,
                                       CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD_CELL_PROPERTIES), parent), m_pPage(page), m_nColumn(column),
      m_nLine(line) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CELL_PROPERTIES);
    m_strTerminalType = terminalType;
    // Upper-cased once so that the terminal-type comparisons in OnInitDialog ignore case.
    std::transform(m_strTerminalType.begin(), m_strTerminalType.end(), m_strTerminalType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
}

// Letters follow the rules syntax, not bit order: 0x05 (reverse and underline) gives "<AT=RU>",
// 0x12 gives "<AT=BK>", and 0 gives "<AT=>".
CString CCellPropertiesDlg::AttributeToken(DWORD attribute) {
    // Letters in the rules syntax's order: bold, dim, invisible, blink, reverse, underline.
    const struct {
        DWORD bit;
        char letter;
    } letters[] = {{0x10, 'B'}, {0x20, 'D'}, {0x08, 'I'}, {0x02, 'K'}, {0x01, 'R'}, {0x04, 'U'}};
    CString token = "<AT=";
    for (const auto& l : letters)
        if (attribute & l.bit)
            token += l.letter;
    return token + ">";
}

BOOL CCellPropertiesDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Without a page the character and attribute stay 0 and the colour fields stay blank.
    if (m_pPage) {
        m_pPage->Get_Char(m_nLine, m_nColumn, &m_wCharacter);
        m_dwAttribute = m_pPage->Get_Attribute(m_nLine, m_nColumn);
    }
    SetDlgItemText(IDC_CELL_UNICODE, std::to_string(static_cast<long>(m_wCharacter)).c_str());
    // Line and column count from 0 in the dialog and from 1 on screen.
    SetDlgItemText(IDC_CELL_LINE, std::to_string(m_nLine + 1).c_str());
    SetDlgItemText(IDC_CELL_COLUMN, std::to_string(m_nColumn + 1).c_str());
    SetDlgItemText(IDC_CELL_TOKEN, AttributeToken(m_dwAttribute).c_str());
    // Wyse 60 types lose the bold box, every other type the dim box.
    GetDlgItem(m_strTerminalType == "WYSE60" || m_strTerminalType == "WY60" ? IDC_CELL_BOLD : IDC_CELL_DIM)
        ->EnableWindow(FALSE);
    // Only these types enable the colour controls; the colour text below is still filled in for
    // every type.
    const bool colours = m_strTerminalType == "VT320" || m_strTerminalType == "SCO" ||
                         m_strTerminalType == "SCOANSI" || m_strTerminalType == "THEOS" ||
                         m_strTerminalType == "AT386" || m_strTerminalType == "TI928" ||
                         m_strTerminalType == "VT420";
    for (int id : {IDC_CELL_COLOURS, IDC_CELL_FOREGROUND_LABEL, IDC_CELL_FOREGROUND,
                   IDC_CELL_BACKGROUND_LABEL, IDC_CELL_BACKGROUND})
        GetDlgItem(id)->EnableWindow(colours);
    if (m_pPage) {
        SetDlgItemText(IDC_CELL_FOREGROUND, ColourText(m_pPage->Get_Char_FColor(m_nLine, m_nColumn)).c_str());
        SetDlgItemText(IDC_CELL_BACKGROUND, ColourText(m_pPage->Get_Char_BColor(m_nLine, m_nColumn)).c_str());
    }
    ShowValues();
    return TRUE;
}

void CCellPropertiesDlg::ShowValues() {
    for (const AttributeBox& box : kBoxes)
        CheckDlgButton(box.box, (m_dwAttribute & box.bit) ? BST_CHECKED : BST_UNCHECKED);
}

// Each click in the mapped range re-checks the boxes from m_dwAttribute, so the box the user
// toggled returns to the cell's state.
void CCellPropertiesDlg::OnAttributeClicked(UINT) {
    ShowValues(); // the boxes show the cell; they change nothing
}

} // namespace qrt::term::options
