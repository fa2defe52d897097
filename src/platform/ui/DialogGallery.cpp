// The gallery's pictures: each template runs through the automation hook, whose script fills samples,
// saves the picture, runs the checks and closes the window.
#include "platform/ui/DialogGallery.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"

namespace qrt::ui {

namespace {

namespace fs = std::filesystem;

CString ResourceName(LPCSTR name) {
    return IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : CString(name);
}

BOOL CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
    reinterpret_cast<std::vector<LPCSTR>*>(names)->push_back(name);
    return TRUE;
}

// Texts and lists that a program fills at run time are empty in its template. In a template laid out
// automatically they get samples, so that the picture shows the filled window (which grows to them as
// it would for the program); a template placed by dialog units keeps its rectangles as they are. They
// are filled while the window initialises, as a program fills its windows, so that a property sheet is
// sized for them too.
void FillSamples(HWND dialog, const DialogTemplate& t) {
    static const char kText[] = "A text that the program sets when it shows this window, as long as a "
                                "sentence or two of an explanation.";
    static const char kChoice[] = "A choice of ordinary length";
    static const char kColumns[] = "First\tThe second column\tThe third column, the longest of all";
    if (t.cx != 0 || t.cy != 0)
        return;
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        HWND control = item.id == IDC_STATIC ? nullptr : ::GetDlgItem(dialog, item.id);
        if (!control)
            continue;
        const int id = item.id;
        bool text = item.kind == DialogControl::Static && (item.style & SS_TYPEMASK) <= SS_RIGHT;
        if (text && ::GetWindowTextLength(control) == 0)
            ::SendDlgItemMessage(dialog, id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kText));
        if (item.kind == DialogControl::ComboBox &&
            ::SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0) == 0) {
            for (int n = 0; n < 3; ++n)
                ::SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kChoice));
            ::SendDlgItemMessage(dialog, id, CB_SETCURSEL, 0, 0);
        }
        if (item.kind == DialogControl::ListBox && ::SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0) == 0)
            for (int n = 0; n < 3; ++n)
                ::SendDlgItemMessage(
                    dialog, id, LB_ADDSTRING, 0,
                    reinterpret_cast<LPARAM>((item.style & LBS_USETABSTOPS) ? kColumns : kChoice));
    }
}

class SampleDialog : public CDialog {
public:
    SampleDialog(LPCSTR name, const DialogTemplate& t) : CDialog(name), m_template(t) {
        m_lpDialogTemplate = &t;
    }
    BOOL OnInitDialog() override {
        BOOL result = CDialog::OnInitDialog();
        FillSamples(m_hWnd, m_template);
        return result;
    }

private:
    const DialogTemplate& m_template;
};

class SamplePage : public CPropertyPage {
public:
    SamplePage(LPCSTR name, const DialogTemplate& t) : CPropertyPage(name), m_template(t) {
        m_lpDialogTemplate = &t;
    }
    BOOL OnInitDialog() override {
        BOOL result = CPropertyPage::OnInitDialog();
        FillSamples(m_hWnd, m_template);
        return result;
    }

private:
    const DialogTemplate& m_template;
};

// The script that records a window once its loop runs, then closes it.
ModalScript Recorder(GalleryWindow& shown, const CString& folder) {
    return [&shown, folder](ModalWindow& w) {
        ProcessPendingEvents();
        RECT r{};
        ::GetWindowRect(w.Handle(), &r);
        shown.width = r.right - r.left;
        shown.height = r.bottom - r.top;
        if (shown.caption.empty())
            shown.caption = w.Caption();
        shown.picture = shown.module + "-" + shown.name + ".png";
        if (!w.SaveImage((fs::path(folder) / shown.picture).string()))
            shown.problems.push_back("the picture cannot be saved");
        for (const CString& problem : CheckWindowLayout(w.Handle()))
            shown.problems.push_back(problem);
        w.End(IDCANCEL);
    };
}

void Finish(GalleryWindow& shown) {
    if (shown.picture.empty())
        shown.problems.push_back("the window does not come up");
    for (const CString& failure : AutomationFailures())
        shown.problems.push_back(failure);
    ResetAutomation();
}

void Show(const DialogTemplate& t, LPCSTR name, GalleryWindow& shown, const CString& folder) {
    ResetAutomation();
    ExpectModal(ModalMatch::Any(), Recorder(shown, folder));
    if (t.style & WS_CHILD) {
        SamplePage page(name, t);
        CPropertySheet sheet((t.caption ? CString(t.caption) : shown.name).c_str());
        sheet.AddPage(&page);
        sheet.DoModal();
        sheet.RemovePage(&page);
    } else {
        SampleDialog dialog(name, t);
        dialog.DoModal();
    }
    Finish(shown);
}

// Fields of a line: tabs and line breaks of a text would end them.
CString Field(const CString& text) {
    CString out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return out;
}

} // namespace

std::vector<GalleryWindow> ShowModuleDialogs(HMODULE module, const CString& folder) {
    std::vector<GalleryWindow> windows;
    std::vector<LPCSTR> names;
    EnumResourceNames(module, RT_DIALOG, &CollectName, reinterpret_cast<LONG_PTR>(&names));
    for (LPCSTR name : names) {
        const auto* t =
            static_cast<const DialogTemplate*>(LockResource(FindResource(module, name, RT_DIALOG)));
        if (!t)
            continue;
        GalleryWindow shown;
        shown.module = fs::path(GetModuleFilePath(module)).stem().string();
        shown.name = ResourceName(name);
        shown.caption = t->caption ? t->caption : "";
        for (const CString& problem : CheckDialogTemplate(*t))
            shown.problems.push_back("template: " + problem);
        Show(*t, name, shown, folder);
        windows.push_back(std::move(shown));
    }
    return windows;
}

GalleryWindow ShowSampleMessageBox(const CString& folder) {
    GalleryWindow shown;
    shown.module = "layer";
    shown.name = "messagebox";
    ResetAutomation();
    ExpectModal(ModalMatch::Box(), Recorder(shown, folder));
    ::MessageBox(nullptr,
                 "The host closed the connection while a file was being received. The part received so far "
                 "is kept in the download folder.\n\nConnect again?",
                 "Quorbis", MB_YESNO | MB_ICONEXCLAMATION);
    Finish(shown);
    return shown;
}

CString FormatGalleryWindows(const std::vector<GalleryWindow>& windows) {
    std::ostringstream out;
    for (const GalleryWindow& w : windows) {
        out << "window\t" << Field(w.module) << '\t' << Field(w.name) << '\t' << Field(w.caption) << '\t'
            << Field(w.picture) << '\t' << w.width << '\t' << w.height << '\n';
        for (const CString& problem : w.problems)
            out << "problem\t" << Field(problem) << '\n';
    }
    return out.str();
}

std::vector<GalleryWindow> ParseGalleryWindows(const CString& text) {
    std::vector<GalleryWindow> windows;
    std::istringstream in(text);
    CString line;
    while (std::getline(in, line)) {
        CStringArray fields;
        std::istringstream parts(line);
        for (CString field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 7 && fields[0] == "window") {
            GalleryWindow w;
            w.module = fields[1];
            w.name = fields[2];
            w.caption = fields[3];
            w.picture = fields[4];
            w.width = std::atoi(fields[5].c_str());
            w.height = std::atoi(fields[6].c_str());
            windows.push_back(std::move(w));
        } else if (fields.size() == 2 && fields[0] == "problem" && !windows.empty()) {
            windows.back().problems.push_back(fields[1]);
        }
    }
    return windows;
}

int RunProgramGallery(const CString& folder) {
    std::vector<GalleryWindow> windows = ShowModuleDialogs(GetModuleHandle(nullptr), folder);
    const fs::path file =
        fs::path(folder) / (fs::path(GetModuleFilePath(nullptr)).stem().string() + ".gallery");
    std::ofstream out(file, std::ios::binary);
    out << FormatGalleryWindows(windows);
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace qrt::ui
