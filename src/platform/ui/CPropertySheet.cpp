// Property sheets, pages and wizards on a Qt dialog: a tab bar (or nothing, in a wizard), a stack of page
// windows made on first activation, and the button row.
#include "platform/ui/CPropertySheet.h"

#include <algorithm>
#include <cstdio>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogLoopSupport.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

// Widgets and button handles of the sheet's window. CreateSheetWindow makes them anew and the
// destructor frees them. The QPointers turn null if Qt deletes their widgets, and tabs stays null
// in a wizard, so the code tests them before use.
struct CPropertySheet::Ui {
    QPointer<QTabBar> tabs;
    QPointer<QStackedWidget> stack;
    QPointer<QWidget> room; // in the stack, as large as the largest page measured
    // Only the buttons made for the sheet's mode are set: ok and apply outside a wizard (apply not
    // with PSH_NOAPPLYNOW), back, next and finish in a wizard, cancel in both, and help with
    // PSH_HASHELP. The rest stay null.
    HWND ok = nullptr;
    HWND cancel = nullptr;
    HWND apply = nullptr;
    HWND help = nullptr;
    HWND back = nullptr;
    HWND next = nullptr;
    HWND finish = nullptr;
};

namespace {

// A tab bar whose labels may take two lines; the style measures a tab for one.
class SheetTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    // Adds one line spacing for each newline in the label, so a label that FitTabsToPages split as
    // "General\nOptions" is measured one line taller than the style's one-line tab.
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.rheight() += static_cast<int>(tabText(index).count('\n')) * fontMetrics().lineSpacing();
        return size;
    }
};

// Never shown: it holds the stack open at the size of the largest page, so that the sheet keeps its size
// when a page is first made or chosen.
class PageRoom : public QWidget {
public:
    using QWidget::QWidget;
    // Only grows: the hint and the minimum each take the larger value in each dimension. Pages of
    // 300x200 and 250x260 leave 300x260, and removing pages never shrinks the room. updateGeometry
    // makes the stack's layout ask again.
    void Include(QSize hint, QSize minimum) {
        m_hint = m_hint.expandedTo(hint);
        setMinimumSize(minimumSize().expandedTo(minimum));
        updateGeometry();
    }
    // The largest preferred size seen so far; the minimum is the one Include raised.
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return minimumSize(); }

private:
    // Starts at 0x0, so the first page measured sets the hint.
    QSize m_hint{0, 0};
};

} // namespace

namespace {

// Uses the page's explicit template, else looks its template name up in the program's own
// resources. Gives an empty string when neither is found or the template has no caption.
CString CaptionFromTemplate(const CPropertyPage& page) {
    const DialogTemplate* t = page.m_lpDialogTemplate ? page.m_lpDialogTemplate
                                                      : FindDialogTemplate(nullptr, page.m_lpszTemplateName);
    return t && t->caption ? CString(t->caption) : CString();
}

} // namespace

// ---------------------------------------------------------------- CPropertyPage

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
    // Every page is marked as having help, which UpdateButtons uses to enable Help. Only with a
    // caption id is the caption loaded and PSP_USETITLE set, which keeps AddPage from replacing it
    // with the template's caption.
    m_psp.pszTemplate = MAKEINTRESOURCE(templateId);
    m_psp.dwFlags = PSP_HASHELP;
    if (captionId) {
        m_strCaption = LoadResourceString(nullptr, captionId);
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

CPropertyPage::CPropertyPage(LPCSTR templateName, UINT captionId) : CDialog(templateName) {
    m_psp.pszTemplate = templateName;
    m_psp.dwFlags = PSP_HASHELP;
    if (captionId) {
        m_strCaption = LoadResourceString(nullptr, captionId);
        m_psp.dwFlags |= PSP_USETITLE;
    }
}

// Unhooks the page while the sheet still lists it, so the sheet keeps no pointer to a destroyed
// page. The sheet clears m_sheet itself for pages it drops or outlives.
CPropertyPage::~CPropertyPage() {
    if (m_sheet)
        m_sheet->RemovePage(this);
}

BOOL CPropertyPage::OnInitDialog() {
    return CDialog::OnInitDialog();
}

// The first activation after the sheet opens, or after the page was removed, leaves the controls
// as they are. Later ones refill them from the member variables with UpdateData(FALSE), for
// instance when the user comes back to a tab.
BOOL CPropertyPage::OnSetActive() {
    if (m_bFirstSetActive)
        m_bFirstSetActive = FALSE;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Saves and validates the controls into the members. FALSE keeps the page in front, and
// ChangePage, OnButtonOK and OnButtonApply all stop on it.
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

// Empty, so a page that overrides nothing does nothing when applied or reset; OnApply and OnReset
// call these.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

// Succeeds after OnOK and clears the modified flag. An override that returns FALSE makes
// OnButtonOK and OnButtonApply bring this page forward and stop.
BOOL CPropertyPage::OnApply() {
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

// TRUE lets Cancel go on; FALSE from an override keeps the sheet open.
BOOL CPropertyPage::OnQueryCancel() {
    return TRUE;
}

// 0 means the neighbouring page in that direction and -1 stays on this page. Any other value names
// a page by its m_nIDHelp (see PageByTemplate).
LRESULT CPropertyPage::OnWizardBack() {
    return 0;
}

LRESULT CPropertyPage::OnWizardNext() {
    return 0;
}

// FALSE keeps the wizard open; TRUE lets OnButtonFinish end it with ID_WIZFINISH.
BOOL CPropertyPage::OnWizardFinish() {
    return TRUE;
}

// Reports to the sheet. A change enables Apply; clearing the flag keeps Apply enabled only while
// some page is still modified.
void CPropertyPage::SetModified(BOOL changed) {
    m_bModified = changed;
    if (m_sheet)
        m_sheet->PageChanged(this, changed);
}

INT_PTR CPropertyPage::DoModal() {
    // A page on its own: a modal dialog with the page's template, as a popup.
    const DialogTemplate* t = ResolveTemplate();
    if (!t)
        return CDialog::DoModal();
    // The popup copy is thread-local because m_lpDialogTemplate only points at it for the length
    // of CDialog::DoModal. A page template has a child style, so WS_CHILD and WS_VISIBLE are
    // cleared and the popup frame styles added.
    static thread_local DialogTemplate popup;
    popup = *t;
    popup.style = (t->style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The page's own template pointer is put back afterwards, so a later sheet still makes a child
    // page from it.
    const DialogTemplate* saved = m_lpDialogTemplate;
    m_lpDialogTemplate = &popup;
    INT_PTR result = CDialog::DoModal();
    m_lpDialogTemplate = saved;
    return result;
}

// ---------------------------------------------------------------- CPropertySheet

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(PSM_SETWIZBUTTONS, OnSetWizButtonsMessage)
ON_MESSAGE(PSM_PRESSBUTTON, OnPressButtonMessage)
ON_MESSAGE(PSM_SETCURSEL, OnSetCurSelMessage)
ON_MESSAGE(PSM_CHANGED, OnChangedMessage)
ON_MESSAGE(PSM_UNCHANGED, OnUnchangedMessage)
ON_MESSAGE(PSM_GETCURRENTPAGEHWND, OnGetCurrentPageMessage)
ON_MESSAGE(PSM_SETFINISHTEXT, OnSetFinishTextMessage)
ON_MESSAGE(WM_HELP, OnHelpRequestMessage)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() {
    // Every sheet starts with PSH_HASHELP, which makes CreateSheetWindow add the Help button.
    m_psh.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP;
}

// pszCaption points into m_caption, so whatever changes m_caption also resets this pointer, as
// SetTitle does.
CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : CPropertySheet() {
    m_caption = LoadResourceString(nullptr, captionId);
    m_psh.pszCaption = m_caption.c_str();
    m_psh.nStartPage = selectPage;
    m_pParentWnd = parent;
}

// A null caption becomes empty text.
CPropertySheet::CPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet() {
    m_caption = caption ? caption : "";
    m_psh.pszCaption = m_caption.c_str();
    m_psh.nStartPage = selectPage;
    m_pParentWnd = parent;
}

// Destroys the window first, then clears each page's back pointer, so a page that outlives the
// sheet does not call RemovePage on it.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd)
        DestroyWindow();
    for (CPropertyPage* page : m_pages)
        page->m_sheet = nullptr;
    delete m_ui;
}

// Null pages and pages already in the sheet are ignored, so adding a page twice still gives one
// tab.
void CPropertySheet::AddPage(CPropertyPage* page) {
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->m_sheet = this;
    // A caption kept by PSP_USETITLE stays. Otherwise the template's caption replaces the page's,
    // unless the template has none and the page already has one. For example, a page captioned
    // "Colors" without PSP_USETITLE, whose template says "Palette", shows "Palette".
    if (page->m_strCaption.empty() || !(page->m_psp.dwFlags & PSP_USETITLE))
        if (CString caption = CaptionFromTemplate(*page); !caption.empty() || page->m_strCaption.empty())
            page->m_strCaption = caption;
    m_pages.push_back(page);
    // Blocked so that adding a tab does not fire currentChanged and switch pages.
    if (m_ui && m_ui->tabs) {
        QSignalBlocker block(m_ui->tabs);
        m_ui->tabs->addTab(ToQt(page->m_strCaption));
    }
    // With the window up, the new page widens the room at once, and the first page added to an
    // empty open sheet becomes active.
    if (m_hWnd)
        MakeRoomForPage(page);
    if (m_hWnd && m_active < 0)
        ChangePage(0, 0);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    int index = GetPageIndex(page);
    if (index >= 0)
        RemovePage(index);
}

// Indexes out of range are ignored.
void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<std::size_t>(index)];
    bool wasActive = index == m_active;
    // m_active is set to -1 first, so ChangePage finds no old page and never asks the leaving
    // page's OnKillActive. The next page takes over, or the previous one when the last page goes.
    if (wasActive && m_hWnd && GetPageCount() > 1) {
        // The neighbour takes over without asking the page that goes.
        int other = index + 1 < GetPageCount() ? index + 1 : index - 1;
        m_active = -1;
        ChangePage(other, 0);
    }
    // The page leaves with its window destroyed and its first-activation flag set again, so it
    // starts fresh in another sheet.
    if (page->m_hWnd)
        page->DestroyWindow();
    page->m_sheet = nullptr;
    page->m_bFirstSetActive = TRUE;
    m_pages.erase(m_pages.begin() + index);
    if (m_ui && m_ui->tabs) {
        QSignalBlocker block(m_ui->tabs);
        m_ui->tabs->removeTab(index);
    }
    // Keeps m_active on the same page after the erase. With pages 0..3 and page 1 active, removing
    // page 1 activates page 2, which then becomes index 1. Removing the only page, or an active
    // page whose neighbour refuses, leaves -1.
    if (m_active > index)
        --m_active;
    else if (wasActive && m_active == index)
        m_active = -1;
    // Removing a tab may have moved the bar's current index, so it is set back to the active page.
    if (m_ui && m_ui->tabs && m_active >= 0) {
        QSignalBlocker block(m_ui->tabs);
        m_ui->tabs->setCurrentIndex(m_active);
    }
    UpdateButtons();
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

// Linear search. AddPage, RemovePage and SetActivePage rely on the -1 it gives for a page not in
// the sheet.
int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the window exists m_active is -1, so this is the requested start page; it may be out of
// range and then gives null.
CPropertyPage* CPropertySheet::GetActivePage() const {
    return m_active >= 0 ? GetPage(m_active) : GetPage(static_cast<int>(m_psh.nStartPage));
}

int CPropertySheet::GetActiveIndex() const {
    return m_active >= 0 ? m_active : static_cast<int>(m_psh.nStartPage);
}

CString CPropertySheet::GetPageCaption(int index) const {
    CPropertyPage* page = GetPage(index);
    return page ? page->m_strCaption : CString();
}

// Without a window only the start page is recorded, after a check against the page count. With a
// window the page changes at once, and the current page or the target may refuse.
BOOL CPropertySheet::SetActivePage(int index) {
    if (!m_hWnd) {
        if (index < 0 || index >= GetPageCount())
            return FALSE;
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return ChangePage(index, 0);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
    return SetActivePage(GetPageIndex(page));
}

// PSH_PROPTITLE appends " Properties", so "Printer" shows "Printer Properties". ApplyTitle does
// nothing until the window exists; until then CreateSheetWindow uses m_caption.
void CPropertySheet::SetTitle(LPCSTR title, UINT style) {
    m_caption = title ? title : "";
    if (style & PSH_PROPTITLE)
        m_caption += " Properties";
    m_psh.pszCaption = m_caption.c_str();
    ApplyTitle();
}

// Only takes effect before CreateSheetWindow, which reads the flag to choose between tabs and
// wizard buttons.
void CPropertySheet::SetWizardMode() {
    m_psh.dwFlags |= PSH_WIZARD;
}

BOOL CPropertySheet::IsWizard() const {
    return (m_psh.dwFlags & PSH_WIZARD) != 0;
}

// Takes PSWIZB_ flags. UpdateButtons does nothing until the window and its buttons exist, so flags
// set earlier apply when the sheet is built.
void CPropertySheet::SetWizardButtons(DWORD flags) {
    m_wizardButtons = flags;
    UpdateButtons();
}

// Without a window the text is only stored. CreateSheetWindow labels Finish with it, and
// UpdateButtons keeps Back and Next hidden while it is not empty.
void CPropertySheet::SetFinishText(LPCSTR text) {
    m_finishText = text ? text : "";
    if (m_ui && m_ui->finish) {
        ::SetWindowText(m_ui->finish, m_finishText.c_str());
        // A finish text replaces Back and Next for good.
        ::ShowWindow(m_ui->back, SW_HIDE);
        ::ShowWindow(m_ui->next, SW_HIDE);
        ::ShowWindow(m_ui->finish, SW_SHOW);
        ::EnableWindow(m_ui->finish, TRUE);
    }
}

// button picks an id from ids by position; values below 0 or above PSBTN_HELP are refused. A
// disabled button is not pressed. A button that does not exist, such as Back outside a wizard,
// still sends its command with a null control.
BOOL CPropertySheet::PressButton(int button) {
    if (!m_hWnd)
        return FALSE;
    int ids[] = {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, ID_APPLY_NOW, IDCANCEL, IDHELP};
    if (button < 0 || button > static_cast<int>(PSBTN_HELP))
        return FALSE;
    int id = ids[button];
    HWND control = ::GetDlgItem(m_hWnd, id);
    if (control && !::IsWindowEnabled(control))
        return FALSE;
    // Goes through OnCommand exactly as a click would.
    Send(m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
         reinterpret_cast<LPARAM>(control));
    return TRUE;
}

// Records the result and the end request before the dialog loop is asked to stop; DoModal returns
// m_nModalResult.
void CPropertySheet::EndDialog(int result) {
    m_nModalResult = result;
    m_endRequested = true;
    EndDialogLoop(GetWidget(), m_modalRunning, result);
}

// Hook for derived sheets. CreateSheetWindow calls it after the first page is active and before
// the buttons are updated and the sheet is sized.
BOOL CPropertySheet::OnInitDialog() {
    return TRUE;
}

// A wizard shows the active page's caption when that page set PSP_USETITLE; a tabbed sheet always
// shows its own caption.
void CPropertySheet::ApplyTitle() {
    if (!m_hWnd)
        return;
    CString title = m_caption;
    if (IsWizard())
        if (CPropertyPage* page = GetPage(m_active); page && (page->m_psp.dwFlags & PSP_USETITLE))
            title = page->m_strCaption;
    ::SetWindowText(m_hWnd, title.c_str());
}

namespace {

// The sheet at its natural size, narrowed only where the screen is narrower (adjustSize would narrow
// it to two thirds of the screen); wrapped texts of its pages take the lines they need at that width.
void FitToScreen(QWidget* sheet) {
    // Example: a natural width of 2000 on a 1920-wide screen with a 16-pixel font gives room 1888,
    // unless the minimum width is larger. A layout with height-for-width then gets at least the
    // height its wrapped text needs at that width.
    QSize size = sheet->sizeHint().expandedTo(sheet->minimumSizeHint());
    if (QScreen* screen = sheet->screen()) {
        // Room for the window manager's frame.
        const int room = screen->availableGeometry().width() - 2 * sheet->fontMetrics().height();
        size.setWidth(std::max(std::min(size.width(), room), sheet->minimumSizeHint().width()));
    }
    if (QLayout* layout = sheet->layout(); layout && layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    qrt::ui::ResizeWindowWidget(sheet, size);
}

} // namespace

// Builds in a fixed order: tabs, the page stack with its room, the wizard's divider line, then the
// button row. It then activates the start page, runs the callback and OnInitDialog, updates the
// buttons and fits tabs and window. The fitting comes last because it measures the active page as
// its program filled it.
BOOL CPropertySheet::CreateSheetWindow(CWnd* owner) {
    EnsureApplication();
    // The callback, if there is one, gets PSCB_PRECREATE before the window exists and
    // PSCB_INITIALIZED once the first page is active.
    if (m_psh.dwFlags & PSH_USECALLBACK && m_psh.pfnCallback)
        m_psh.pfnCallback(nullptr, PSCB_PRECREATE, 0);
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Wizards and sheets with PSH_NOCONTEXTHELP get no title-bar help button.
    if (!IsWizard() && !(m_psh.dwFlags & PSH_NOCONTEXTHELP))
        style |= DS_CONTEXTHELP;
    // The creating object is set only around CreateWindowEx and cleared even when creation fails.
    SetCreatingObject(this);
    // The standard dialog window class, at size 0x0; FitToScreen sizes the window at the end.
    HWND h = ::CreateWindowEx(0, "#32770", m_caption.c_str(), style, 0, 0, 0, 0,
                              owner ? owner->m_hWnd : nullptr, 0, nullptr, nullptr);
    SetCreatingObject(nullptr);
    if (!h)
        return FALSE;
    QWidget* sheet = WidgetOf(h);
    sheet->setFont(DialogFont());
    // Any Ui of an earlier window is freed, so each DoModal gets fresh widgets.
    delete m_ui;
    m_ui = new Ui;
    auto* layout = new QVBoxLayout(sheet);
    if (!IsWizard()) {
        m_ui->tabs = new SheetTabBar(sheet);
        m_ui->tabs->setExpanding(false);
        m_ui->tabs->setDrawBase(true);

        for (CPropertyPage* page : m_pages)
            m_ui->tabs->addTab(ToQt(page->m_strCaption));
        // A click on a tab asks ChangePage. If the leaving page or the target refuses, the bar is
        // put back on the current tab with its signals blocked, so the reset does not call this
        // handler again.
        QObject::connect(m_ui->tabs, &QTabBar::currentChanged, [this](int index) {
            if (index == m_active)
                return;
            if (!ChangePage(index, 0) && m_ui && m_ui->tabs) {
                QSignalBlocker block(m_ui->tabs);
                m_ui->tabs->setCurrentIndex(m_active);
            }
        });
        layout->addWidget(m_ui->tabs);
    }
    // The stack has a frame only in a tabbed sheet; a wizard separates its pages from the buttons
    // with the line added below.
    m_ui->stack = new QStackedWidget(sheet);
    m_ui->stack->setFrameShape(IsWizard() ? QFrame::NoFrame : QFrame::StyledPanel);
    layout->addWidget(m_ui->stack, 1);
    // The room is an invisible entry of the stack, so the stack's size hint covers the largest
    // page measured even before that page is made.
    m_ui->room = new PageRoom(m_ui->stack);
    m_ui->stack->addWidget(m_ui->room);
    for (CPropertyPage* page : m_pages)
        MakeRoomForPage(page);
    if (IsWizard()) {
        auto* line = new QFrame(sheet);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->addWidget(line);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Each button is a child window with its command id, so a click reaches OnCommand as
    // WM_COMMAND with BN_CLICKED.
    auto button = [&](int id, const char* text, DWORD extra) {
        HWND b = ::CreateWindowEx(0, "Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | extra, 0, 0, 0, 0,
                                  h, static_cast<UINT_PTR>(id), nullptr, nullptr);
        if (QWidget* w = WidgetOf(b))
            row->addWidget(w);
        return b;
    };
    if (IsWizard()) {
        m_ui->back = button(ID_WIZBACK, "< &Back", 0);
        // Next is the default button at first; UpdateButtons moves the default between Next and
        // Finish.
        m_ui->next = button(ID_WIZNEXT, "&Next >", BS_DEFPUSHBUTTON);
        m_ui->finish = button(ID_WIZFINISH, m_finishText.empty() ? "Finish" : m_finishText.c_str(), 0);
        m_ui->cancel = button(IDCANCEL, "Cancel", 0);
    } else {
        m_ui->ok = button(IDOK, "OK", BS_DEFPUSHBUTTON);
        m_ui->cancel = button(IDCANCEL, "Cancel", 0);
        if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
            m_ui->apply = button(ID_APPLY_NOW, "&Apply", 0);
    }
    if (m_psh.dwFlags & PSH_HASHELP)
        m_ui->help = button(IDHELP, "&Help", 0);
    layout->addLayout(row);

    // Clamps the start page into range: nStartPage 5 with 3 pages gives 2, and with no pages no
    // page is activated. If the start page refuses, page 0 is tried once.
    int start = std::clamp<int>(static_cast<int>(m_psh.nStartPage), 0, std::max(GetPageCount() - 1, 0));
    m_active = -1;
    if (GetPageCount() > 0 && !ChangePage(start, 0) && start != 0)
        ChangePage(0, 0);
    if (m_psh.dwFlags & PSH_USECALLBACK && m_psh.pfnCallback)
        m_psh.pfnCallback(h, PSCB_INITIALIZED, 0);
    OnInitDialog();
    UpdateButtons();
    FitTabsToPages();
    FitToScreen(sheet);
    // FALSE when the window no longer exists after initialization.
    return ::IsWindow(h);
}

// Acts only in a tabbed sheet whose tabs are wider than the page stack.
void CPropertySheet::FitTabsToPages() {
    if (!m_ui || !m_ui->tabs || !m_ui->stack)
        return;
    // The pages give the sheet its width where they can: labels of several words that make the tabs
    // wider than the pages take two lines (tabs are never hidden behind scroll arrows).
    QTabBar* tabs = m_ui->tabs;
    const int pages = m_ui->stack->sizeHint().width();
    if (tabs->sizeHint().width() <= pages)
        return;
    // Each label breaks at the space nearest its middle. "Advanced Settings Page" (22 characters)
    // has spaces at 8 and 17; |22-16| = 6 beats |22-34| = 12, giving "Advanced" over "Settings
    // Page". A label with no space, or only a leading one (best 0), stays whole.
    for (int i = 0; i < tabs->count(); ++i) {
        QString label = tabs->tabText(i);
        qsizetype best = -1;
        for (qsizetype at = label.indexOf(' '); at >= 0; at = label.indexOf(' ', at + 1))
            if (best < 0 || std::abs(label.size() - 2 * at) < std::abs(label.size() - 2 * best))
                best = at;
        if (best > 0)
            tabs->setTabText(i, label.left(best) + '\n' + label.mid(best + 1));
    }
}

// Only pages without a window are measured, because a page already made sits in the stack and
// sizes it itself. Without a room or a template nothing changes.
void CPropertySheet::MakeRoomForPage(CPropertyPage* page) {
    auto* room = m_ui ? dynamic_cast<PageRoom*>(m_ui->room.data()) : nullptr;
    const DialogTemplate* t = page->m_hWnd ? nullptr : page->ResolveTemplate();
    if (!room || !t)
        return;
    // Pages are made when first chosen, and their programs' code runs then: the page is measured on a
    // bare copy of its template, laid out as the page will be before its program fills it. Items that the
    // template hides are measured too, since programs show them as their pages come up.
    std::vector<DialogItem> items(t->items, t->items + t->itemCount);
    for (DialogItem& item : items)
        item.hidden = false;
    DialogTemplate measured = *t;
    measured.items = items.data();
    const DWORD style = (t->style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD;
    // Made as a child of the sheet and destroyed again once it has been measured.
    HWND copy = CreateTemplateWindow(nullptr, measured, style, m_hWnd, 0);
    if (!copy)
        return;
    if (QWidget* w = WidgetOf(copy)) {
        // An icon that the program sets takes the icon's size, as it will.
        for (const DialogItem& item : items)
            if (item.kind == DialogControl::Static && (item.style & SS_TYPEMASK) == SS_ICON)
                if (QWidget* icon = WidgetOf(::GetDlgItem(copy, item.id)))
                    icon->setMinimumSize(icon->minimumSize().expandedTo(
                        QSize(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON))));
        FitDialogLayout(w, false);
        // The room takes the copy's preferred size, raised to at least its minimum, and its
        // minimum.
        room->Include(w->sizeHint().expandedTo(w->minimumSizeHint()), w->minimumSizeHint());
    }
    ::DestroyWindow(copy);
}

// A page's window is made on its first activation only, and an existing one is reused, so
// switching back never rebuilds the page.
BOOL CPropertySheet::CreatePageWindow(CPropertyPage* page) {
    if (page->m_hWnd)
        return TRUE;
    const DialogTemplate* t = page->ResolveTemplate();
    if (!page->CreateFromTemplate(t, this, true))
        return FALSE;
    QWidget* w = page->GetWidget();
    // The page joins the stack beside the room; ChangePage makes it the current widget.
    if (m_ui && m_ui->stack && w)
        m_ui->stack->addWidget(w);
    return TRUE;
}

namespace {
// Focuses the default button only when DM_GETDEFID reports one (DC_HASDEFID in the high word) and
// that button is both visible and enabled.
void FocusDefaultButton(HWND sheet) {
    DWORD def = static_cast<DWORD>(Send(sheet, DM_GETDEFID, 0, 0));
    if (HIWORD(def) != DC_HASDEFID)
        return;
    HWND button = ::GetDlgItem(sheet, LOWORD(def));
    if (button && ::IsWindowVisible(button) && ::IsWindowEnabled(button))
        ::SetFocus(button);
}
} // namespace

// direction is 0 for a direct choice, where a refusing target ends the change. It is +1 or -1 from
// the wizard buttons, where refusing pages are skipped that way. The old page is asked first, and
// m_active changes only on success.
BOOL CPropertySheet::ChangePage(int index, int direction) {
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    CPropertyPage* old = GetPage(m_active);
    // Choosing the page already shown succeeds without calling OnKillActive or OnSetActive.
    if (m_active == index && old && old->m_hWnd)
        return TRUE;
    if (old && old->m_hWnd && !old->OnKillActive())
        return FALSE;
    int target = index;
    CPropertyPage* page = nullptr;
    for (;;) {
        page = GetPage(target);
        if (!page || !CreatePageWindow(page))
            return FALSE;
        if (page->OnSetActive()) {
            // The page's program fills its controls here: a laid-out page takes the size they need, with
            // the limits of its layout (a combo box's longest item), before the sheet is measured for it.
            if (QWidget* w = page->GetWidget())
                FitDialogLayout(w, false);
            break;
        }
        // A page that refuses activation is passed over in the wizard's direction of travel.
        if (direction == 0)
            target = -1;
        else
            target += direction;
        // Running off either end gives up: the old page, already deactivated, is activated again
        // and the sheet stays on it.
        if (target < 0 || target >= GetPageCount()) {
            if (old && old->m_hWnd)
                old->OnSetActive();
            return FALSE;
        }
    }
    // The old page is hidden only after the new one is made and accepted, so a failed change
    // leaves the old page showing.
    if (old && old != page)
        if (QWidget* w = old->GetWidget())
            w->hide();
    m_active = target;
    if (QWidget* w = page->GetWidget()) {
        if (m_ui && m_ui->stack)
            m_ui->stack->setCurrentWidget(w);
        w->show();
    }
    // Moved with signals blocked, so the currentChanged handler does not call ChangePage again.
    if (m_ui && m_ui->tabs) {
        QSignalBlocker block(m_ui->tabs);
        m_ui->tabs->setCurrentIndex(target);
    }
    // Focus goes to the page's first tab stop when it has one.
    HWND first = ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE);
    if (first)
        SetInitialFocus(page->m_hWnd, first);
    ApplyTitle();
    UpdateButtons();
    // The old page took the focus away with it; with nothing to type into on this page it would drift
    // to Back, and Return would go back a page.
    if (!first && IsWizard())
        FocusDefaultButton(m_hWnd);
    return TRUE;
}

// Examples: PSWIZB_BACK|PSWIZB_NEXT shows Back and Next enabled with Finish hidden and Next as
// default. PSWIZB_BACK|PSWIZB_FINISH hides Next, unless PSH_WIZARDHASFINISH, and makes Finish the
// default. A finish text shows Finish alone, enabled.
void CPropertySheet::UpdateButtons() {
    if (!m_ui || !m_hWnd)
        return;
    if (IsWizard()) {
        bool finishShown = (m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) ||
                           (m_psh.dwFlags & PSH_WIZARDHASFINISH) || !m_finishText.empty();
        bool nextShown =
            m_finishText.empty() && ((m_psh.dwFlags & PSH_WIZARDHASFINISH) ||
                                     !(m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)));
        ::ShowWindow(m_ui->back, m_finishText.empty() ? SW_SHOW : SW_HIDE);
        ::EnableWindow(m_ui->back, (m_wizardButtons & PSWIZB_BACK) != 0);
        ::ShowWindow(m_ui->next, nextShown ? SW_SHOW : SW_HIDE);
        ::EnableWindow(m_ui->next, (m_wizardButtons & PSWIZB_NEXT) != 0);
        ::ShowWindow(m_ui->finish, finishShown ? SW_SHOW : SW_HIDE);
        ::EnableWindow(m_ui->finish, !m_finishText.empty() || (m_wizardButtons & PSWIZB_FINISH) ||
                                         ((m_psh.dwFlags & PSH_WIZARDHASFINISH) &&
                                          !(m_wizardButtons & PSWIZB_DISABLEDFINISH)));
        Send(m_hWnd, DM_SETDEFID, nextShown && (m_wizardButtons & PSWIZB_NEXT) ? ID_WIZNEXT : ID_WIZFINISH,
             0);
    } else {
        if (m_ui->apply)
            ::EnableWindow(m_ui->apply, m_applyEnabled);
    }
    // Help follows the active page's PSP_HASHELP flag and is disabled when no page is active.
    if (m_ui->help) {
        CPropertyPage* page = GetPage(m_active);
        ::EnableWindow(m_ui->help, page && (page->m_psp.dwFlags & PSP_HASHELP));
    }
}

// Any change enables Apply. Clearing one leaves Apply enabled only while some page still reports
// IsModified.
void CPropertySheet::PageChanged(CPropertyPage*, BOOL changed) {
    if (changed)
        m_applyEnabled = true;
    else
        m_applyEnabled =
            std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->IsModified(); });
    UpdateButtons();
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
    // Ctrl+Tab and Ctrl+Shift+Tab turn to the next and the previous page, round the end, wherever the focus
    // is in the sheet; the page being left may refuse, as with a click on a tab.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && ::GetKeyState(VK_CONTROL) < 0 && !IsWizard() &&
        m_hWnd && GetPageCount() > 1) {
        const int count = GetPageCount();
        // Going back is a step of count-1 so that the modulo wraps: with 4 pages, Shift from page
        // 0 gives (0+3)%4 = 3. With no active page the count starts from 0. The key is consumed
        // even when the change is refused.
        const int step = ::GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
        ChangePage((std::max(m_active, 0) + step) % count, 0);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// Message-map handlers get the command first, so a derived sheet can take over a button. Only
// clicks on the sheet's own button ids are handled here.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    if (HIWORD(static_cast<DWORD>(wParam)) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(static_cast<DWORD>(wParam))) {
    case IDOK:
        OnButtonOK();
        return TRUE;
    case IDCANCEL:
        OnButtonCancel();
        return TRUE;
    case ID_APPLY_NOW:
        OnButtonApply();
        return TRUE;
    case ID_WIZBACK:
        OnButtonBack();
        return TRUE;
    case ID_WIZNEXT:
        OnButtonNext();
        return TRUE;
    case ID_WIZFINISH:
        OnButtonFinish();
        return TRUE;
    case IDHELP:
        OnButtonHelp();
        return TRUE;
    default:
        return FALSE;
    }
}

// In a wizard OK acts as Next. Otherwise the active page validates first, then each page with a
// window applies in order. The first page to refuse is brought forward and the sheet stays open;
// pages never shown have no window and are not asked.
void CPropertySheet::OnButtonOK() {
    if (IsWizard()) {
        OnButtonNext();
        return;
    }
    CPropertyPage* active = GetPage(m_active);
    if (active && active->m_hWnd && !active->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (page->m_hWnd && !page->OnApply()) {
            ChangePage(i, 0);
            return;
        }
    }
    EndDialog(IDOK);
}

// Only the active page is asked whether to cancel; then each page with a window is reset. The loop
// runs over a copy of m_pages, so pages removed during OnReset do not disturb it.
void CPropertySheet::OnButtonCancel() {
    CPropertyPage* active = GetPage(m_active);
    if (active && active->m_hWnd && !active->OnQueryCancel())
        return;
    for (CPropertyPage* page : std::vector<CPropertyPage*>(m_pages))
        if (page->m_hWnd)
            page->OnReset();
    EndDialog(IDCANCEL);
}

// Like OK but without closing. On success every page, shown or not, is marked unmodified, Apply is
// disabled, and the active page is activated again to refill its controls.
void CPropertySheet::OnButtonApply() {
    CPropertyPage* active = GetPage(m_active);
    if (active && active->m_hWnd && !active->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        if (page->m_hWnd && !page->OnApply()) {
            ChangePage(i, 0);
            return;
        }
        page->m_bModified = FALSE;
    }
    m_applyEnabled = false;
    // The active page shows the values again, as after a fresh activation.
    if (active && active->m_hWnd)
        active->OnSetActive();
    UpdateButtons();
}

namespace {
// Matches an answer from OnWizardBack or OnWizardNext against each page's m_nIDHelp. It gives -1
// when none matches, and the wizard then stays where it is.
int PageByTemplate(const CPropertySheet& sheet, LRESULT templateId) {
    for (int i = 0; i < sheet.GetPageCount(); ++i)
        if (static_cast<LRESULT>(sheet.GetPage(i)->m_nIDHelp) == templateId)
            return i;
    return -1;
}
} // namespace

// Does nothing unless PSWIZB_BACK is set. Answer -1 stays, 0 goes to the previous page and
// anything else to the matching page; pages that refuse activation are skipped backwards.
void CPropertySheet::OnButtonBack() {
    CPropertyPage* active = GetPage(m_active);
    if (!active || !(m_wizardButtons & PSWIZB_BACK))
        return;
    LRESULT answer = active->OnWizardBack();
    if (answer == -1)
        return;
    int target = answer == 0 ? m_active - 1 : PageByTemplate(*this, answer);
    if (target >= 0)
        ChangePage(target, -1);
}

// Like Back, going forwards; the direction of travel follows the target, so a jump back from Next
// skips refusing pages backwards. A target past the end, such as 0 on the last page, does nothing.
void CPropertySheet::OnButtonNext() {
    CPropertyPage* active = GetPage(m_active);
    if (!active || !(m_wizardButtons & PSWIZB_NEXT))
        return;
    LRESULT answer = active->OnWizardNext();
    if (answer == -1)
        return;
    int target = answer == 0 ? m_active + 1 : PageByTemplate(*this, answer);
    if (target >= 0 && target < GetPageCount())
        ChangePage(target, target >= m_active ? 1 : -1);
}

// An active page whose OnWizardFinish refuses keeps the wizard open; with no active page the
// wizard ends at once.
void CPropertySheet::OnButtonFinish() {
    CPropertyPage* active = GetPage(m_active);
    if (active && !active->OnWizardFinish())
        return;
    EndDialog(ID_WIZFINISH);
}

LRESULT CPropertySheet::OnHelpRequestMessage(WPARAM, LPARAM) {
    // F1 on the sheet's own buttons or tabs does what its Help button does.
    OnButtonHelp();
    return TRUE;
}

// Help belongs to the active page: it gets WM_COMMAND with ID_HELP and a zero lParam, which
// ProcPage tells apart from its own controls' commands.
void CPropertySheet::OnButtonHelp() {
    if (CPropertyPage* active = GetPage(m_active); active && active->m_hWnd)
        active->SendMessage(WM_COMMAND, ID_HELP, 0);
}

// Resets the result to IDCANCEL, so a sheet closed any other way reports Cancel, and marks every
// page for a first activation. Returns -1 when the window cannot be made or is not a QDialog.
INT_PTR CPropertySheet::DoModal() {
    EnsureApplication();
    CWnd* owner = CWnd::GetSafeOwner(m_pParentWnd);
    m_nModalResult = IDCANCEL;
    m_endRequested = false;
    for (CPropertyPage* page : m_pages)
        page->m_bFirstSetActive = TRUE;
    if (!CreateSheetWindow(owner))
        return -1;
    auto* dialog = dynamic_cast<QDialog*>(GetWidget());
    if (!dialog) {
        DestroyWindow();
        return -1;
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    CenterWindow(owner);
    ModalRequest request;
    request.kind = ModalKind::PropertySheet;
    request.window = m_hWnd;
    request.caption = GetWindowTextString();
    // The loop runs until EndDialog; the request's end callback lets the dialog loop close the
    // sheet the same way.
    SetDialogLoop(request, this, dialog, m_modalRunning, m_endRequested, m_nModalResult);
    request.end = [this](int result) { EndDialog(result); };
    RunModal(request);
    // The window goes after the loop, and m_active is reset so that a later DoModal or
    // SetActivePage starts from nStartPage.
    if (m_hWnd)
        DestroyWindow();
    m_active = -1;
    return m_nModalResult;
}

// Message forms of the public calls, so a page's dialog procedure can drive the sheet by sending
// messages to the sheet window.
LRESULT CPropertySheet::OnSetWizButtonsMessage(WPARAM, LPARAM lParam) {
    SetWizardButtons(static_cast<DWORD>(lParam));
    return 0;
}

LRESULT CPropertySheet::OnPressButtonMessage(WPARAM wParam, LPARAM) {
    PressButton(static_cast<int>(wParam));
    return 0;
}

// A page handle in lParam wins over the index in wParam; a handle that matches no page falls back
// to the index.
LRESULT CPropertySheet::OnSetCurSelMessage(WPARAM wParam, LPARAM lParam) {
    int index = static_cast<int>(wParam);
    if (lParam)
        for (int i = 0; i < GetPageCount(); ++i)
            if (GetPage(i)->m_hWnd == reinterpret_cast<HWND>(lParam))
                index = i;
    return SetActivePage(index);
}

// wParam is a page's window handle; the matching page is marked modified, which enables Apply.
LRESULT CPropertySheet::OnChangedMessage(WPARAM wParam, LPARAM) {
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd == reinterpret_cast<HWND>(wParam))
            page->SetModified(TRUE);
    return 0;
}

LRESULT CPropertySheet::OnUnchangedMessage(WPARAM wParam, LPARAM) {
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd == reinterpret_cast<HWND>(wParam))
            page->SetModified(FALSE);
    return 0;
}

LRESULT CPropertySheet::OnGetCurrentPageMessage(WPARAM, LPARAM) {
    CPropertyPage* page = GetPage(m_active);
    return page ? reinterpret_cast<LRESULT>(page->m_hWnd) : 0;
}

LRESULT CPropertySheet::OnSetFinishTextMessage(WPARAM, LPARAM lParam) {
    SetFinishText(reinterpret_cast<LPCSTR>(lParam));
    return 0;
}

// ---------------------------------------------------------------- plain pages

namespace {

// A page run by a dialog procedure: the sheet's requests become PSN_ notifications to the procedure.
class ProcPage : public CPropertyPage {
public:
    // The base constructor gets caption id 0, so the title comes only from psp.pszTitle: an
    // integer resource id is loaded from psp.hInstance, and any other value is copied. The
    // template is looked up in psp.hInstance.
    explicit ProcPage(const PROPSHEETPAGE& psp) : CPropertyPage(psp.pszTemplate, 0), m_page(psp) {
        m_psp = psp;
        if ((psp.dwFlags & PSP_USETITLE) && psp.pszTitle)
            m_strCaption =
                IS_INTRESOURCE(psp.pszTitle)
                    ? LoadResourceString(psp.hInstance,
                                         static_cast<UINT>(reinterpret_cast<UINT_PTR>(psp.pszTitle)))
                    : CString(psp.pszTitle);
        m_lpDialogTemplate = FindDialogTemplate(psp.hInstance, psp.pszTemplate);
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        HWND h = m_hWnd;
        // The procedure's init parameter is a pointer to the page's own copy of PROPSHEETPAGE.
        if (message == WM_INITDIALOG)
            return m_page.pfnDlgProc(h, message, wParam, reinterpret_cast<LPARAM>(&m_page));
        // The procedure sees WM_NCDESTROY, and the base class handling always follows whatever it
        // answers.
        if (message == WM_NCDESTROY) {
            m_page.pfnDlgProc(h, message, wParam, lParam);
            return CWnd::WindowProc(message, wParam, lParam);
        }
        if (message == WM_COMMAND && LOWORD(wParam) == ID_HELP && !lParam) {
            // The sheet's Help button: the procedure's own help, else the page's topic.
            if (!Handled(PSN_HELP))
                OnDialogHelp();
            return 0;
        }
        // F1 goes to the procedure first; if the procedure does not handle it, the page's help
        // command runs as it would from the Help button.
        if (message == WM_HELP) {
            if (!m_page.pfnDlgProc(h, message, wParam, lParam))
                SendMessage(WM_COMMAND, ID_HELP, 0);
            return TRUE;
        }
        // A procedure that handles a message answers through DWL_MSGRESULT, as dialog procedures
        // do.
        if (m_page.pfnDlgProc(h, message, wParam, lParam))
            return ::GetWindowLongPtr(h, DWL_MSGRESULT);
        return DefWindowProc(message, wParam, lParam);
    }

    // Each sheet request becomes a notification. Activation is refused only by -1; OnKillActive,
    // OnQueryCancel and OnWizardFinish succeed on 0; OnApply needs PSNRET_NOERROR. Back and Next
    // pass on the answer to OnButtonBack and OnButtonNext.
    BOOL OnSetActive() override { return Notify(PSN_SETACTIVE) != -1; }
    BOOL OnKillActive() override { return Notify(PSN_KILLACTIVE) == 0; }
    BOOL OnApply() override { return Notify(PSN_APPLY) == PSNRET_NOERROR; }
    void OnReset() override { Notify(PSN_RESET); }
    BOOL OnQueryCancel() override { return Notify(PSN_QUERYCANCEL) == 0; }
    LRESULT OnWizardBack() override { return Notify(PSN_WIZBACK); }
    LRESULT OnWizardNext() override { return Notify(PSN_WIZNEXT); }
    BOOL OnWizardFinish() override { return Notify(PSN_WIZFINISH) == 0; }

private:
    // Unlike Notify, only reports whether the procedure handled the notification, and ignores
    // DWL_MSGRESULT.
    bool Handled(UINT code) {
        PSHNOTIFY notify;
        notify.hdr.hwndFrom = GetSheet() ? GetSheet()->m_hWnd : nullptr;
        notify.hdr.idFrom = 0;
        notify.hdr.code = code;
        return m_page.pfnDlgProc(m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)) != FALSE;
    }

    // Without a window the answer is 0, which counts as success for activation, kill, cancel and
    // finish. DWL_MSGRESULT is reset first so no value left from an earlier message is read. A
    // procedure that returns FALSE gives 0.
    LRESULT Notify(UINT code) {
        if (!m_hWnd)
            return 0;
        PSHNOTIFY notify;
        notify.hdr.hwndFrom = GetSheet() ? GetSheet()->m_hWnd : nullptr;
        notify.hdr.idFrom = 0;
        notify.hdr.code = code;
        ::SetWindowLongPtr(m_hWnd, DWL_MSGRESULT, 0);
        if (!m_page.pfnDlgProc(m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify)))
            return 0;
        return ::GetWindowLongPtr(m_hWnd, DWL_MSGRESULT);
    }

    // The page record handed to the procedure: its address is the WM_INITDIALOG parameter, and its
    // pfnDlgProc gets the page's messages.
    PROPSHEETPAGE m_page;
};

} // namespace

// Runs a sheet of procedure-driven pages modally and returns 1 for OK or Finish, 0 for Cancel. It
// returns -1 with ERROR_INVALID_PARAMETER when there is no header or no page, and -1 when the
// sheet cannot be shown.
INT_PTR PropertySheet(const PROPSHEETHEADER* header) {
    if (!header || !header->ppsp || header->nPages == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A caption given as a resource id is not loaded, so the sheet then starts untitled.
    CPropertySheet sheet(header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : "",
                         CWnd::FromHandle(header->hwndParent), header->nStartPage);
    // The header's flags replace the default ones, so Help appears only when the caller sets
    // PSH_HASHELP.
    sheet.m_psh.dwFlags = header->dwFlags;
    sheet.m_psh.pfnCallback = header->pfnCallback;
    std::vector<std::unique_ptr<ProcPage>> pages;
    for (UINT i = 0; i < header->nPages; ++i) {
        pages.push_back(std::make_unique<ProcPage>(header->ppsp[i]));
        sheet.AddPage(pages.back().get());
    }
    INT_PTR result = sheet.DoModal();
    // Pages are removed while the sheet still exists, which destroys their windows and clears
    // their sheet pointers before the unique_ptrs delete them.
    for (auto& page : pages)
        sheet.RemovePage(page.get());
    if (result == -1)
        return -1;
    return result == IDOK || result == ID_WIZFINISH ? 1 : 0;
}
