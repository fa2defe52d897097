// The page details form.
#include "ruled/CformPageDetails.h"

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/RulesEditorResources.h"
#include "rules/CActiveRulePage.h"

IMPLEMENT_DYNCREATE(CformPageDetails, CFormView)

namespace {

// One choice of the style lists: the string shown, the style number stored as item data, and
// whether the toolbar list offers it.
struct StyleEntry {
    UINT text;
    int style;
    bool toolbar; // the toolbar list offers it too
};
// The toolbar list leaves out the basic style, so its combo indices differ from style numbers:
// toolbar index 1 is style 2. This is why the item data, not the index, is read.
const StyleEntry kStyles[] = {
    {IDS_STYLE_NONE, 0, true},    {IDS_STYLE_BASIC, 1, false}, {IDS_STYLE_DEFAULT, 2, true},
    {IDS_STYLE_CURRENT, 3, true}, {IDS_STYLE_OPEN, 4, true},
};
// Selecting this style shows the file name and browse controls for that list.
constexpr int kStyleOpen = 4;

CComboBox* ComboOf(CWnd* form, int id) {
    return dynamic_cast<CComboBox*>(form->GetDlgItem(id));
}

// Returns the style number of the selected entry, or -1 when the list is absent or has no
// selection.
int SelectedStyle(CWnd* form, int id) {
    CComboBox* list = ComboOf(form, id);
    if (!list || list->GetCurSel() < 0)
        return -1;
    return static_cast<int>(list->GetItemData(list->GetCurSel()));
}

void Show(CWnd* form, int id, bool show) {
    if (CWnd* control = form->GetDlgItem(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

} // namespace

BEGIN_MESSAGE_MAP(CformPageDetails, CFormView)
ON_CBN_SELCHANGE(IDC_POPUP_STYLE, OnPopupStyle)
ON_CBN_SELCHANGE(IDC_TOOLBAR_STYLE, OnToolbarStyle)
ON_EN_CHANGE(IDC_POPUP_FILE, OnPopupFile)
ON_EN_CHANGE(IDC_TOOLBAR_FILE, OnToolbarFile)
ON_BN_CLICKED(IDC_POPUP_BROWSE, OnPopupBrowse)
ON_BN_CLICKED(IDC_TOOLBAR_BROWSE, OnToolbarBrowse)
ON_BN_CLICKED(IDC_OVERRIDE, OnOverride)
ON_BN_CLICKED(IDC_SOUND_CONFIGURE, OnSoundConfigure)
ON_BN_CLICKED(IDC_MESSAGE_BOX, OnMessageBox)
ON_BN_CLICKED(IDC_MESSAGE_CONFIGURE, OnMessageConfigure)
END_MESSAGE_MAP()

CformPageDetails::CformPageDetails() : CFormView(IDD_PAGE_DETAILS) {}
CformPageDetails::~CformPageDetails() = default;

CRulesEditorDoc* CformPageDetails::GetDocument() const {
    return dynamic_cast<CRulesEditorDoc*>(m_pDocument);
}

// Rebuilds both lists in table order, each entry keeping its style number as item data.
void CformPageDetails::FillStyleLists() {
    CComboBox* popup = ComboOf(this, IDC_POPUP_STYLE);
    CComboBox* toolbar = ComboOf(this, IDC_TOOLBAR_STYLE);
    if (!popup || !toolbar)
        return;
    popup->ResetContent();
    toolbar->ResetContent();
    for (const StyleEntry& entry : kStyles) {
        const CString text = RulesEditorString(entry.text);
        popup->SetItemData(popup->AddString(text.c_str()), static_cast<DWORD_PTR>(entry.style));
        if (entry.toolbar)
            toolbar->SetItemData(toolbar->AddString(text.c_str()), static_cast<DWORD_PTR>(entry.style));
    }
}

void CformPageDetails::OnInitialUpdate() {
    CFormView::OnInitialUpdate();
    FillStyleLists();
    const std::pair<int, UINT> icons[] = {
        {IDC_SOUND_NONE_ICON, IDI_SOUND_NONE},
        {IDC_SOUND_WAVE_ICON, IDI_SOUND_WAVE},
        {IDC_SOUND_SPEECH_ICON, IDI_SOUND_SPEECH},
    };
    for (const auto& [control, icon] : icons)
        if (auto* picture = static_cast<CStatic*>(GetDlgItem(control)))
            picture->SetIcon(LoadIcon(nullptr, MAKEINTRESOURCE(icon)));
}

// m_nPopupStyle and m_nToolbarStyle are combo indices, not style numbers; LoadPage converts
// between the two.
void CformPageDetails::DoDataExchange(CDataExchange* dx) {
    CFormView::DoDataExchange(dx);
    DDX_Check(dx, IDC_OVERRIDE, m_bOverride);
    DDX_CBIndex(dx, IDC_POPUP_STYLE, m_nPopupStyle);
    DDX_Text(dx, IDC_POPUP_FILE, m_strPopupFile);
    DDX_CBIndex(dx, IDC_TOOLBAR_STYLE, m_nToolbarStyle);
    DDX_Text(dx, IDC_TOOLBAR_FILE, m_strToolbarFile);
    DDX_Text(dx, IDC_SOUND_KIND, m_strSoundKind);
    DDX_Text(dx, IDC_SOUND_TEXT, m_strSoundText);
    DDX_Check(dx, IDC_MESSAGE_BOX, m_bMessageBox);
}

// Marks the document modified only for user edits. While LoadPage fills the controls, m_bLoading
// stops the change notifications from doing so.
void CformPageDetails::TakeControls() {
    UpdateData(TRUE);
    if (CRulesEditorDoc* document = GetDocument(); document && !m_bLoading)
        document->SetModifiedFlag(TRUE);
}

// Responds only to HINT_SHOW_PAGE_DETAILS, filling the lists here if an update arrives while they
// are still empty. With no page found for the selected name, the whole form is disabled; the
// override checkbox is disabled when the selected page name is empty.
void CformPageDetails::OnUpdate(CView*, LPARAM hint, CObject*) {
    if (hint != HINT_SHOW_PAGE_DETAILS)
        return;
    CRulesEditorDoc* document = GetDocument();
    if (!document)
        return;
    CComboBox* popup = ComboOf(this, IDC_POPUP_STYLE);
    if (popup && popup->GetCount() == 0)
        FillStyleLists();
    m_pPage = document->m_rules.FindPageData(document->m_strSelectedPage);
    if (!m_pPage) {
        EnableWindow(FALSE);
        return;
    }
    if (CWnd* overwrite = GetDlgItem(IDC_OVERRIDE))
        overwrite->EnableWindow(!document->m_strSelectedPage.empty());
    EnableWindow(TRUE);
    LoadPage();
}

// m_bLoading stays raised for the whole fill, so the edit-change handlers return at once and
// TakeControls leaves the modified flag alone.
void CformPageDetails::LoadPage() {
    m_bLoading = TRUE;
    // Maps a style number to its line in the list; for example, toolbar style 2 gives index 1. A
    // style not in the list keeps the index already shown.
    auto indexOf = [&](int id, int style, int previous) {
        CComboBox* list = ComboOf(this, id);
        for (int i = 0; list && i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == style)
                return i;
        return previous;
    };
    m_nPopupStyle = indexOf(IDC_POPUP_STYLE, m_pPage->GetStylePopup(), m_nPopupStyle);
    m_nToolbarStyle = indexOf(IDC_TOOLBAR_STYLE, m_pPage->GetStyleToolbar(), m_nToolbarStyle);
    m_strPopupFile = m_pPage->GetFilenamePopup();
    m_strToolbarFile = m_pPage->GetFilenameToolbar();
    m_bOverride = m_pPage->GetOverrideFacelifting();
    m_bMessageBox = m_pPage->ShowMessageBox;
    ShowSoundAction();
    UpdateData(FALSE);
    UpdateFileControls();
    m_bLoading = FALSE;
}

// Shows the sound kind and its text with the matching icon. A kind outside 0 to 2 leaves the
// previous text and icons in place. The final UpdateData(FALSE) writes all members to the
// controls, not only the sound fields.
void CformPageDetails::ShowSoundAction() {
    if (!m_pPage)
        return;
    const int kind = m_pPage->SoundAction.GetSoundAction();
    if (kind >= 0 && kind <= 2) {
        static const UINT kNames[] = {IDS_SOUND_NONE, IDS_SOUND_WAVE, IDS_SOUND_SPEECH};
        m_strSoundKind = RulesEditorString(kNames[kind]);
        m_strSoundText = kind == 1   ? m_pPage->SoundAction.GetWaveFile()
                         : kind == 2 ? m_pPage->SoundAction.GetTextToSpeech()
                                     : CString();
        Show(this, IDC_SOUND_TEXT, kind != 0);
        Show(this, IDC_SOUND_NONE_ICON, kind == 0);
        Show(this, IDC_SOUND_WAVE_ICON, kind == 1);
        Show(this, IDC_SOUND_SPEECH_ICON, kind == 2);
    }
    UpdateData(FALSE);
}

// Reads the combos' current selections rather than the members, so the display reflects a change
// even before UpdateData has run.
void CformPageDetails::UpdateFileControls() {
    const bool popupOpen = SelectedStyle(this, IDC_POPUP_STYLE) == kStyleOpen;
    const bool toolbarOpen = SelectedStyle(this, IDC_TOOLBAR_STYLE) == kStyleOpen;
    Show(this, IDC_POPUP_FILE, popupOpen);
    Show(this, IDC_POPUP_BROWSE, popupOpen);
    Show(this, IDC_TOOLBAR_FILE, toolbarOpen);
    Show(this, IDC_TOOLBAR_BROWSE, toolbarOpen);
    if (m_pPage)
        if (CWnd* configure = GetDlgItem(IDC_MESSAGE_CONFIGURE))
            configure->EnableWindow(m_bMessageBox);
}

// The controls are read and the file controls shown or hidden. Then the style number from the item
// data, not the combo index, is written to the page.
void CformPageDetails::OnPopupStyle() {
    TakeControls();
    UpdateFileControls();
    if (m_pPage && SelectedStyle(this, IDC_POPUP_STYLE) >= 0)
        m_pPage->SetStylePopup(SelectedStyle(this, IDC_POPUP_STYLE));
}

void CformPageDetails::OnToolbarStyle() {
    TakeControls();
    UpdateFileControls();
    if (m_pPage && SelectedStyle(this, IDC_TOOLBAR_STYLE) >= 0)
        m_pPage->SetStyleToolbar(SelectedStyle(this, IDC_TOOLBAR_STYLE));
}

// Change notifications caused by LoadPage's own UpdateData(FALSE) are ignored.
void CformPageDetails::OnPopupFile() {
    if (m_bLoading)
        return;
    TakeControls();
    if (m_pPage)
        m_pPage->SetFilenamePopup(m_strPopupFile);
}

void CformPageDetails::OnToolbarFile() {
    if (m_bLoading)
        return;
    TakeControls();
    if (m_pPage)
        m_pPage->SetFilenameToolbar(m_strToolbarFile);
}

// The chosen file must exist, and on cancel nothing changes. Otherwise the path goes to the edit
// control and straight to the page.
void CformPageDetails::OnPopupBrowse() {
    CFileDialog dialog(TRUE, RulesEditorString(IDS_POPUP_EXTENSION).c_str(), m_strPopupFile.c_str(),
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       RulesEditorString(IDS_POPUP_FILTER).c_str(), this);
    if (dialog.DoModal() != IDOK)
        return;
    m_strPopupFile = dialog.GetPathName();
    UpdateData(FALSE);
    if (m_pPage)
        m_pPage->SetFilenamePopup(m_strPopupFile);
}

void CformPageDetails::OnToolbarBrowse() {
    CFileDialog dialog(TRUE, RulesEditorString(IDS_TOOLBAR_EXTENSION).c_str(), m_strToolbarFile.c_str(),
                       OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                       RulesEditorString(IDS_TOOLBAR_FILTER).c_str(), this);
    if (dialog.DoModal() != IDOK)
        return;
    m_strToolbarFile = dialog.GetPathName();
    UpdateData(FALSE);
    if (m_pPage)
        m_pPage->SetFilenameToolbar(m_strToolbarFile);
}

// The page gets the checkbox value as read by TakeControls.
void CformPageDetails::OnOverride() {
    TakeControls();
    if (m_pPage)
        m_pPage->SetOverrideFacelifting(m_bOverride);
}

// ShowSoundAction runs even after a cancel, refreshing the sound display from the page.
void CformPageDetails::OnSoundConfigure() {
    if (!m_pPage)
        return;
    // A change reaches the page at once; the document then has something to save.
    if (m_pPage->ConfigureAudioAction(this) == IDOK)
        if (CRulesEditorDoc* document = GetDocument())
            document->SetModifiedFlag(TRUE);
    ShowSoundAction();
}

// Ticking the message box also enables its configure button, through UpdateFileControls.
void CformPageDetails::OnMessageBox() {
    TakeControls();
    UpdateFileControls();
    if (m_pPage)
        m_pPage->ShowMessageBox = m_bMessageBox;
}

// The document is marked modified only when the configuration ends with OK.
void CformPageDetails::OnMessageConfigure() {
    if (m_pPage && m_pPage->MessageBoxAction.Configure(this, FALSE) == IDOK)
        if (CRulesEditorDoc* document = GetDocument())
            document->SetModifiedFlag(TRUE);
}
