// The add-port wizard's pages.
#include "printing/portmon/CAddWizard.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/SpoolerHost.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/WindowApi.h"
#include "printing/portmon/CZnpmonApp.h"
#include "printing/portmon/PmonResources.h"
#include "printing/portmon/PmonStrings.h"
#include "utils/HostNames.h"

namespace {

// Page window -> wizard, so that the page procedures find their wizard; used on the wizard's thread only.
std::map<HWND, CAddWizard*> g_pages;

// Returns the control's text, or an empty string when the page has no control with that id, so
// readiness checks treat a missing field as an empty one.
CString ItemText(HWND page, int id) {
    HWND item = GetDlgItem(page, id);
    return item ? GetWindowTextString(item) : CString();
}

// The Back, Next and Finish buttons belong to the property sheet frame, which is the page's
// parent, so the message goes there rather than to the page.
void SetButtons(HWND page, DWORD buttons) {
    SendMessage(GetParent(page), PSM_SETWIZBUTTONS, 0, buttons);
}

// A page answers sheet notifications through DWL_MSGRESULT, and returning TRUE makes the sheet use
// that value. Here -1 on PSN_SETACTIVE skips the page, -1 on PSN_WIZNEXT keeps the user on it, and
// TRUE on PSN_WIZFINISH keeps the sheet open.
INT_PTR Result(HWND page, LONG_PTR result) {
    SetWindowLongPtr(page, DWL_MSGRESULT, result);
    return TRUE;
}

// WM_INITDIALOG carries the PROPSHEETPAGE whose lParam CreateWizard set to the wizard, so the
// mapping is recorded there. Messages that arrive before it return null. WM_DESTROY still gets the
// wizard, and then the entry is dropped so that a later window with the same handle does not reach
// this wizard.
CAddWizard* WizardOf(HWND page, UINT message, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* sheetPage = reinterpret_cast<PROPSHEETPAGE*>(lParam);
        g_pages[page] = reinterpret_cast<CAddWizard*>(sheetPage->lParam);
    }
    auto found = g_pages.find(page);
    CAddWizard* wizard = found == g_pages.end() ? nullptr : found->second;
    if (message == WM_DESTROY)
        g_pages.erase(page);
    return wizard;
}

// The wizard picture in the frame at the left of every page: bitmap 132 centred, the rest of the frame in
// the colour of the bitmap's top-left pixel, and a black one-pixel border.
void DrawPicture(const DRAWITEMSTRUCT& item) {
    CDC* dc = CDC::FromHandle(item.hDC);
    const RECT frame = item.rcItem;
    // The bitmap is loaded from the module found from theApp's address, not from the process's own
    // executable.
    HBITMAP bitmap = LoadBitmap(GetModuleHandleFromAddress(&theApp), MAKEINTRESOURCE(IDB_WIZARD_PICTURE));
    // When the bitmap cannot be loaded, only the black border is drawn.
    if (bitmap) {
        BITMAP size{};
        GetObject(bitmap, sizeof size, &size);
        HDC memory = CreateCompatibleDC(item.hDC);
        HGDIOBJ old = SelectObject(memory, bitmap);
        // The fill comes before the copy, so the margins around the centred bitmap match its
        // background colour, read from the memory DC that holds the bitmap.
        dc->FillSolidRect(&frame, CDC::FromHandle(memory)->GetPixel(0, 0));
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        // Worked example: a frame 164 wide and a bitmap 160 wide give a left offset of 2. A bitmap
        // larger than the frame gives a negative offset and overhangs equally on both sides.
        BitBlt(item.hDC, frame.left + (width - size.bmWidth) / 2, frame.top + (height - size.bmHeight) / 2,
               size.bmWidth, size.bmHeight, memory, 0, 0, SRCCOPY);
        // The original object is selected back before the DC and the bitmap are deleted, because
        // GDI does not free a bitmap that is still selected into a DC.
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
    }
    // The border is drawn last so that it lies over the bitmap's edge pixels.
    CBrush black(RGB(0, 0, 0));
    dc->FrameRect(&frame, &black);
}

// Paints the picture for a page; true when the message was its drawing.
bool Painted(UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the owner-draw message for the picture control is handled; a WM_DRAWITEM for any other
    // control falls through to the page.
    if (message != WM_DRAWITEM || wParam != IDC_WIZARD_PICTURE)
        return false;
    DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    return true;
}

// Tells the user why an entry is refused and gives its field the keyboard.
void Refuse(HWND page, int field, const CString& reason) {
    // Owning the box by the sheet frame makes it modal to the whole wizard, not just to this page.
    MessageBox(GetParent(page), reason.c_str(), "Invalid Entry", MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(page, field));
}

// Any message other than WM_NOTIFY yields 0, which matches no PSN_ case, so the page switches fall
// to their default branch.
UINT NotifyCode(UINT message, LPARAM lParam) {
    return message == WM_NOTIFY ? reinterpret_cast<NMHDR*>(lParam)->code : 0;
}

// The welcome page only sets its buttons. It calls WizardOf without using the result so that its
// map entry is added and removed like every other page's.
INT_PTR WelcomePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    WizardOf(page, message, lParam);
    if (NotifyCode(message, lParam) == PSN_SETACTIVE) {
        SetButtons(page, PSWIZB_NEXT);
        return Result(page, 0);
    }
    // Returning TRUE for WM_INITDIALOG lets the dialog manager set the default focus; FALSE for
    // other messages leaves them to default handling.
    return message == WM_INITDIALOG;
}

// Next is offered only when both the name and the description are non-empty; Back is always
// offered.
void UpdateNameButtons(HWND page) {
    const bool ready =
        !ItemText(page, IDC_NAME_EDIT).empty() && !ItemText(page, IDC_DESCRIPTION_EDIT).empty();
    SetButtons(page, ready ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

INT_PTR NamePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    CAddWizard* wizard = WizardOf(page, message, lParam);
    // A change in either edit control re-evaluates the buttons.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        UpdateNameButtons(page);
        return TRUE;
    }
    switch (NotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
        // The description is reset each time the page becomes active, so text the user typed is
        // replaced after going Back and returning.
        SetDlgItemText(page, IDC_DESCRIPTION_EDIT, "Outputs to Remote Printer");
        UpdateNameButtons(page);
        return Result(page, 0);
    case PSN_WIZNEXT: {
        const CString name = ItemText(page, IDC_NAME_EDIT);
        // The field counts characters; the port is stored and read back by bytes.
        if (const CString problem = PortNameProblem(name); !problem.empty()) {
            // Returning -1 from PSN_WIZNEXT keeps the wizard on this page with the focus on the
            // name.
            Refuse(page, IDC_NAME_EDIT, problem);
            return Result(page, -1);
        }
        if (PortNameInUse(name)) {
            // The placeholder is replaced with the name by plain string substitution, not by
            // formatting, so a '%' in the name is shown as typed.
            CString warning = "A port called '%s' already exists. Please enter a different name.";
            warning.replace(warning.find("%s"), 2, name);
            MessageBox(GetParent(page), warning.c_str(), "Invalid Entry", MB_OK | MB_ICONEXCLAMATION);
            return Result(page, -1);
        }
        // The port is created on the first Next only. Going Back and then Next again keeps the
        // same object, with its host and type, and updates just its name and description.
        if (!wizard->m_port)
            wizard->m_port = std::make_unique<CPrinterPort>(name);
        wizard->m_port->m_name = name;
        wizard->m_port->m_description = ItemText(page, IDC_DESCRIPTION_EDIT);
        return Result(page, 0);
    }
    default:
        return message == WM_INITDIALOG;
    }
}

INT_PTR RemotePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    CAddWizard* wizard = WizardOf(page, message, lParam);
    // A selection counts as ready without reading the text, because during CBN_SELCHANGE the edit
    // part may still show the previous text.
    if (message == WM_COMMAND && (HIWORD(wParam) == CBN_EDITCHANGE || HIWORD(wParam) == CBN_SELCHANGE)) {
        const bool chosen = HIWORD(wParam) == CBN_SELCHANGE;
        SetButtons(page, chosen || !ItemText(page, IDC_HOST_COMBO).empty() ? PSWIZB_BACK | PSWIZB_NEXT
                                                                           : PSWIZB_BACK);
        return TRUE;
    }
    switch (NotifyCode(message, lParam)) {
    case PSN_SETACTIVE: {
        // The first line of the static text is replaced with the port name, and everything from
        // the first newline is kept. Example: "Remote Printer Name: OLD\nPick a host" becomes
        // "Remote Printer Name: LAB1\nPick a host". With no newline, find gives npos, min clamps
        // it to the size, and only the new line remains.
        CString text = ItemText(page, IDC_REMOTE_TEXT);
        text = "Remote Printer Name: " + wizard->m_port->m_name +
               text.substr(std::min(text.find('\n'), text.size()));
        SetDlgItemText(page, IDC_REMOTE_TEXT, text.c_str());
        // The combo is filled once per wizard run, so coming back to this page does not add the
        // hosts a second time.
        if (!wizard->m_hostListFilled) {
            wizard->m_hostListFilled = true;
            theApp.Trace("Wiz2_FillMRUHostList()\r\n");
            // With m_variant.harlow set, the hosts come from GetNodeList; otherwise they come from
            // GetMRUHosts.
            if (wizard->m_variant.harlow)
                GetNodeList(wizard->m_variant, wizard->m_hosts);
            else {
                theApp.Trace("GetMRUHosts()\r\n");
                GetMRUHosts(wizard->m_hosts);
            }
            for (const auto& host : wizard->m_hosts) {
                theApp.Trace("  ...adding host '%s'\r\n", host.c_str());
                SendDlgItemMessage(page, IDC_HOST_COMBO, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(host.c_str()));
            }
            // Preselecting the first host fills the combo's text, which lets the check just below
            // enable Next.
            if (!wizard->m_hosts.empty())
                SendDlgItemMessage(page, IDC_HOST_COMBO, CB_SETCURSEL, 0, 0);
        }
        SetButtons(page, ItemText(page, IDC_HOST_COMBO).empty() ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_NEXT);
        return Result(page, 0);
    }
    case PSN_WIZNEXT: {
        const CString host = ItemText(page, IDC_HOST_COMBO);
        // The byte limit is checked before host-name validity, so an overlong host is reported as
        // too long.
        if (const CString problem = TooLongForPort("host name", host, kPortValueBytes); !problem.empty()) {
            Refuse(page, IDC_HOST_COMBO, problem);
            return Result(page, -1);
        }
        // A host that only LPR could print to and that LPR could never be given is refused on this step,
        // where the user can mend it.
        if (!IsValidHostName(host) && !IsHostSupportAvailable(wizard->m_variant, host)) {
            Refuse(page, IDC_HOST_COMBO, PrinterHostRefusal(host));
            return Result(page, -1);
        }
        // The host is stored only after every check has passed.
        wizard->m_port->m_host = host;
        return Result(page, 0);
    }
    default:
        return message == WM_INITDIALOG;
    }
}

INT_PTR ProtocolPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    CAddWizard* wizard = WizardOf(page, message, lParam);
    // The conditional yields a copy, and the reference keeps that copy alive. A default variant
    // stands in while the wizard is not yet known.
    const RemoteSystemVariant& variant = wizard ? wizard->m_variant : RemoteSystemVariant{};
    auto update = [&] {
        const CString& host = wizard->m_port->m_host;
        const bool hss = IsHostSupportAvailable(variant, host);
        const bool lpr = IsNodeOnTcpIp(variant, host);
        EnableWindow(GetDlgItem(page, IDC_PROTOCOL_HSS), hss);
        EnableWindow(GetDlgItem(page, IDC_PROTOCOL_LPR), lpr);
        // HSS is checked when it is available and either the port is not already LPR or LPR is
        // unavailable. Examples: with both available and an LPR port, LPR is checked; with only
        // HSS available, HSS is checked; with neither available, LPR is checked even though it is
        // disabled.
        const bool checkHss = hss && (!wizard->m_port->IsLpr() || !lpr);
        CheckDlgButton(page, IDC_PROTOCOL_HSS, checkHss ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(page, IDC_PROTOCOL_LPR, checkHss ? BST_UNCHECKED : BST_CHECKED);
        wizard->m_port->m_type = checkHss ? CPrinterPort::HSS : CPrinterPort::LPR;
        // Host support needs a connection made with the host-support editor, which is not part of the
        // suite: without it the host-support path cannot be finished.
        SetButtons(page, wizard->m_port->IsLpr() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    };
    // A radio click sets the port type at once, and Next is enabled only for LPR.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDC_PROTOCOL_LPR || LOWORD(wParam) == IDC_PROTOCOL_HSS)) {
        wizard->m_port->m_type = LOWORD(wParam) == IDC_PROTOCOL_LPR ? CPrinterPort::LPR : CPrinterPort::HSS;
        SetButtons(page, wizard->m_port->IsLpr() ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
        return TRUE;
    }
    switch (NotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
        // Without host support, this page is skipped and the type is forced to LPR, so HssPage
        // skips itself and LprPage is shown.
        if (!variant.harlow && !variant.hostSupportInstalled) {
            wizard->m_port->m_type = CPrinterPort::LPR;
            return Result(page, -1);
        }
        update();
        return Result(page, 0);
    case PSN_WIZNEXT:
        // The type is read again from the buttons at Next, not taken from earlier clicks.
        wizard->m_port->m_type =
            IsDlgButtonChecked(page, IDC_PROTOCOL_HSS) == BST_CHECKED ? CPrinterPort::HSS : CPrinterPort::LPR;
        // A host that host support takes but LPR could not be given: refused when LPR is chosen.
        if (wizard->m_port->IsLpr() && !IsValidHostName(wizard->m_port->m_host)) {
            // The focus goes to the LPR radio button, since the host cannot be changed on this
            // page.
            Refuse(page, IDC_PROTOCOL_LPR, PrinterHostRefusal(wizard->m_port->m_host));
            return Result(page, -1);
        }
        return Result(page, 0);
    default:
        return message == WM_INITDIALOG;
    }
}

// Finish is enabled only when every listed field is non-empty; otherwise it is shown disabled. An
// empty list counts as ready.
void UpdateFinish(HWND page, std::initializer_list<int> fields) {
    const bool ready =
        std::all_of(fields.begin(), fields.end(), [&](int id) { return !ItemText(page, id).empty(); });
    SetButtons(page, ready ? PSWIZB_BACK | PSWIZB_FINISH : PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
}

INT_PTR HssPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    CAddWizard* wizard = WizardOf(page, message, lParam);
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        UpdateFinish(page, {IDC_HSS_COMMAND});
        return TRUE;
    }
    switch (NotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
        // Returning -1 skips this page for LPR ports, or when host support cannot be present, so
        // the sheet moves on to LprPage.
        if (wizard->m_port->IsLpr() || (!wizard->m_variant.harlow && !wizard->m_variant.hostSupportInstalled))
            return Result(page, -1);
        // The default command is written only the first time, so the user's edits survive Back and
        // Next.
        if (!wizard->m_hssDefaulted) {
            wizard->m_hssDefaulted = true;
            SetDlgItemText(page, IDC_HSS_COMMAND, MakeDefaultHssCommand(wizard->m_port->m_name).c_str());
        }
        UpdateFinish(page, {IDC_HSS_COMMAND});
        return Result(page, 0);
    case PSN_WIZFINISH: {
        const CString command = ItemText(page, IDC_HSS_COMMAND);
        if (const CString problem = TooLongForPort("command", command, kPortValueBytes); !problem.empty()) {
            Refuse(page, IDC_HSS_COMMAND, problem);
            // TRUE on PSN_WIZFINISH keeps the sheet open on this page; FALSE lets it close.
            return Result(page, TRUE);
        }
        wizard->m_port->m_hssCommand = command;
        return Result(page, FALSE);
    }
    default:
        return message == WM_INITDIALOG;
    }
}

INT_PTR LprPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Painted(message, wParam, lParam))
        return TRUE;
    CAddWizard* wizard = WizardOf(page, message, lParam);
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        UpdateFinish(page, {IDC_LPR_USER, IDC_LPR_QUEUE});
        return TRUE;
    }
    switch (NotifyCode(message, lParam)) {
    case PSN_SETACTIVE:
        if (!wizard->m_port->IsLpr())
            return Result(page, -1);
        // The defaults are filled in once: the user from the host, the queue from the port name.
        // Going Back to change the host later does not recompute the user.
        if (!wizard->m_lprDefaulted) {
            wizard->m_lprDefaulted = true;
            SetDlgItemText(page, IDC_LPR_USER,
                           GetHostUser(wizard->m_variant, wizard->m_port->m_host).c_str());
            SetDlgItemText(page, IDC_LPR_QUEUE, DefaultQueue(wizard->m_port->m_name).c_str());
        }
        UpdateFinish(page, {IDC_LPR_USER, IDC_LPR_QUEUE});
        return Result(page, 0);
    case PSN_WIZFINISH: {
        const CString user = ItemText(page, IDC_LPR_USER);
        const CString queue = ItemText(page, IDC_LPR_QUEUE);
        // A port whose settings could never carry a job is not made: the user hears why and stays.
        if (const CString problem = TooLongForPort("print queue name", queue, kPortValueBytes);
            !problem.empty()) {
            Refuse(page, IDC_LPR_QUEUE, problem);
            return Result(page, TRUE);
        }
        // The returned message is compared by address with kBadUserText to pick the user field;
        // any other problem goes to the queue field.
        if (const char* problem = LprSettingsProblem(wizard->m_port->m_host, queue, user)) {
            Refuse(page, problem == kBadUserText ? IDC_LPR_USER : IDC_LPR_QUEUE, problem);
            return Result(page, TRUE);
        }
        // The user and queue are stored only after all checks pass, just before the sheet closes.
        wizard->m_port->m_user = user;
        wizard->m_port->m_queue = queue;
        return Result(page, FALSE);
    }
    default:
        return message == WM_INITDIALOG;
    }
}

} // namespace

bool PortNameInUse(const CString& name) {
    // Takes its argument by value so it can be trimmed and lower-cased in place. Example: "LPT1:"
    // and "lpt1" both become "lpt1" and compare equal.
    auto normal = [](CString text) {
        if (!text.empty() && text.back() == ':')
            text.pop_back();
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    // All of the machine's ports, this monitor's among them; when they cannot be listed the name is free.
    CStringArray ports;
    if (!EnumSystemPorts(ports))
        return false;
    return std::any_of(ports.begin(), ports.end(),
                       [&](const CString& port) { return normal(port) == normal(name); });
}

// All six pages receive this wizard as their lParam. Their order fixes the route through the
// wizard, and pages that do not apply skip themselves with -1 on PSN_SETACTIVE.
int CAddWizard::CreateWizard(HWND owner) {
    theApp.Trace("CreateWizard, hwndOwner = %lX\r\n",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(owner)));
    const std::pair<int, DLGPROC> pages[] = {
        {IDD_ADD_WELCOME, &WelcomePage},   {IDD_ADD_NAME, &NamePage}, {IDD_ADD_REMOTE, &RemotePage},
        {IDD_ADD_PROTOCOL, &ProtocolPage}, {IDD_ADD_HSS, &HssPage},   {IDD_ADD_LPR, &LprPage},
    };
    PROPSHEETPAGE sheetPages[6];
    for (size_t i = 0; i < 6; ++i) {
        sheetPages[i].pszTemplate = MAKEINTRESOURCE(pages[i].first);
        sheetPages[i].pfnDlgProc = pages[i].second;
        sheetPages[i].lParam = reinterpret_cast<LPARAM>(this);
    }
    PROPSHEETHEADER header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.pszCaption = "Add QRT Remote Printer Port";
    header.nPages = 6;
    header.ppsp = sheetPages;
    // The result is nonzero only when PropertySheet returns a positive value and the name page has
    // already created a port; cancelling yields 0 even if a port exists.
    return PropertySheet(&header) > 0 && m_port ? 1 : 0;
}
