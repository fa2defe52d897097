// The message-box action's dialog (see CdlgMessageBox.h).
#include "rules/CdlgMessageBox.h"

#include <functional>
#include <iterator>

#include "platform/Resources.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "rules/CMessageBoxAction.h"
#include "rules/RuleDialogSupport.h"
#include "rules/RulesResources.h"

namespace {

struct IconChoice {
    UINT stringId;
    UINT style;
    // The system icon shown for it, named as a static control names its icon.
    LPCSTR systemIcon;
};
// Added in this order to the sorted list; "None" goes first.
const IconChoice kIcons[] = {
    {IDS_ICON_EXCLAMATION, MB_ICONEXCLAMATION, "#32515"},
    {IDS_ICON_INFORMATION, MB_ICONINFORMATION, "#32516"},
    {IDS_ICON_QUESTION, MB_ICONQUESTION, "#32514"},
    {IDS_ICON_STOP, MB_ICONSTOP, "#32513"},
};

const IconChoice* FindIcon(UINT style) {
    for (const IconChoice& icon : kIcons)
        if (icon.style == style)
            return &icon;
    return nullptr;
}

// A plain picture of the system icon of a message-box style: a red disc with a cross, a yellow triangle
// with "!", a blue disc with "?" or "i".
void DrawSystemIcon(CDC* dc, const RECT& area, UINT style) {
    const int size = std::min(area.right - area.left, area.bottom - area.top);
    const RECT box{area.left, area.top, area.left + size, area.top + size};
    CPen outline(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&outline);
    CBrush fill(style == MB_ICONSTOP          ? RGB(200, 0, 0)
                : style == MB_ICONEXCLAMATION ? RGB(255, 210, 0)
                                              : RGB(0, 70, 200));
    CBrush* oldBrush = dc->SelectObject(&fill);
    if (style == MB_ICONEXCLAMATION) {
        const POINT triangle[] = {
            {box.left + size / 2, box.top}, {box.right - 1, box.bottom - 1}, {box.left, box.bottom - 1}};
        dc->Polygon(triangle, 3);
    } else {
        dc->Ellipse(&box);
    }
    if (style == MB_ICONSTOP) {
        CPen cross(PS_SOLID, 2, RGB(255, 255, 255));
        dc->SelectObject(&cross);
        const int inset = size / 4;
        dc->MoveTo(box.left + inset, box.top + inset);
        dc->LineTo(box.right - inset, box.bottom - inset);
        dc->MoveTo(box.right - inset, box.top + inset);
        dc->LineTo(box.left + inset, box.bottom - inset);
        dc->SelectObject(&outline);
    } else {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(style == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
        RECT text = box;
        dc->DrawText(style == MB_ICONEXCLAMATION ? "!"
                     : style == MB_ICONQUESTION  ? "?"
                                                 : "i",
                     &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

} // namespace

// Tells the dialog when a control gets the focus, as buttons with BS_NOTIFY and combo boxes do.
// Tells the dialog that its control took the focus. The icon list has a reporter of its own that is a
// combo box, so that the subclassed list is still used as one.
class CdlgMessageBox::FocusReporter : public CWnd {
public:
    std::function<void()> m_onFocus;

protected:
    afx_msg void OnSetFocus(CWnd* old) {
        CWnd::OnSetFocus(old);
        if (m_onFocus)
            m_onFocus();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CdlgMessageBox::FocusReporter, CWnd)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

class CdlgMessageBox::IconList : public CComboBox {
public:
    std::function<void()> m_onFocus;

protected:
    afx_msg void OnSetFocus(CWnd* old) {
        CComboBox::OnSetFocus(old);
        if (m_onFocus)
            m_onFocus();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CdlgMessageBox::IconList, CComboBox)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CdlgMessageBox, CHelpDialog)
ON_CBN_SELCHANGE(IDC_MB_ICON_LIST, OnSelchangeIcon)
ON_EN_SETFOCUS(IDC_MB_TITLE, OnSetfocusTitle)
ON_EN_SETFOCUS(IDC_MB_MESSAGE, OnSetfocusMessage)
ON_BN_CLICKED(IDC_MB_PREVIEW, OnPreview)
ON_BN_CLICKED(IDC_MB_PARAMETER, OnParameter)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CdlgMessageBox::CdlgMessageBox(CWnd* parent, BOOL parametersAllowed)
    : CHelpDialog(static_cast<UINT>(IDD_MESSAGE_BOX), parent), m_bParametersAllowed(parametersAllowed),
      m_iconList(std::make_unique<IconList>()) {}

CdlgMessageBox::~CdlgMessageBox() = default;

void CdlgMessageBox::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_MB_TITLE, m_strTitle);
    DDX_Text(dx, IDC_MB_MESSAGE, m_strMessage);
    DDX_Check(dx, IDC_MB_RESTORE, m_bRestoreWindow);
}

BOOL CdlgMessageBox::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Every control but the text fields and the Parameter button takes the button's target away.
    m_iconList->SubclassDlgItem(static_cast<UINT>(IDC_MB_ICON_LIST), this);
    m_iconList->m_onFocus = [this] { SetLastTextField(-1); };
    CComboBox* list = m_iconList.get();
    for (const IconChoice& icon : kIcons) {
        int index = list->AddString(LoadResourceString(nullptr, icon.stringId).c_str());
        list->SetItemData(index, icon.style);
    }
    list->InsertString(0, LoadResourceString(nullptr, IDS_ICON_NONE).c_str());
    list->SetItemData(0, 0);
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetItemData(i) == m_nIcon)
            list->SetCurSel(i);

    const int reporting[] = {IDC_MB_PREVIEW, IDOK, IDCANCEL};
    m_reporters = std::make_unique<FocusReporter[]>(std::size(reporting));
    for (std::size_t i = 0; i < std::size(reporting); ++i) {
        m_reporters[i].SubclassDlgItem(static_cast<UINT>(reporting[i]), this);
        m_reporters[i].m_onFocus = [this] { SetLastTextField(-1); };
    }

    GetDlgItem(IDC_MB_PARAMETER)->ShowWindow(m_bParametersAllowed ? SW_SHOW : SW_HIDE);
    SetLastTextField(m_nLastTextField);
    ShowIcon();
    if (m_bTyped) {
        CWnd* title = GetDlgItem(IDC_MB_TITLE);
        title->SetFocus();
        // A selection starting past the end is an empty one at the end.
        const int past = static_cast<int>(m_strTitle.size()) + 1;
        title->SendMessage(EM_SETSEL, past, past);
        return FALSE;
    }
    return TRUE;
}

UINT CdlgMessageBox::SelectedIcon() const {
    int index = m_iconList->GetCurSel();
    return index < 0 ? 0 : static_cast<UINT>(m_iconList->GetItemData(index));
}

void CdlgMessageBox::ShowIcon() {
    CWnd* icon = GetDlgItem(IDC_MB_ICON);
    const IconChoice* choice = FindIcon(m_nIcon);
    icon->SetWindowText(choice ? choice->systemIcon : "");
    icon->ShowWindow(choice ? SW_SHOW : SW_HIDE);
    icon->Invalidate();
}

void CdlgMessageBox::OnSelchangeIcon() {
    m_nIcon = SelectedIcon();
    ShowIcon();
}

void CdlgMessageBox::SetLastTextField(int id) {
    m_nLastTextField = id;
    GetDlgItem(IDC_MB_PARAMETER)->EnableWindow(id != -1);
}

void CdlgMessageBox::OnSetfocusTitle() {
    SetLastTextField(IDC_MB_TITLE);
}

void CdlgMessageBox::OnSetfocusMessage() {
    SetLastTextField(IDC_MB_MESSAGE);
}

void CdlgMessageBox::OnParameter() {
    if (m_nLastTextField != -1)
        qrt::rules::InsertParameterToken(this, m_nLastTextField);
}

void CdlgMessageBox::OnPreview() {
    CMessageBoxAction preview;
    preview.SetTitle(GetDlgItemTextString(IDC_MB_TITLE));
    preview.SetMessage(GetDlgItemTextString(IDC_MB_MESSAGE));
    preview.SetIconID(SelectedIcon());
    preview.Action(m_hWnd);
}

void CdlgMessageBox::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != IDC_MB_ICON) {
        CHelpDialog::OnDrawItem(id, item);
        return;
    }
    if (CDC* dc = CDC::FromHandle(item->hDC); dc && FindIcon(m_nIcon))
        DrawSystemIcon(dc, item->rcItem, m_nIcon);
}

void CdlgMessageBox::OnOK() {
    m_nIcon = SelectedIcon();
    CHelpDialog::OnOK();
}
