// The gallery's pictures: each template runs through the automation hook, whose script fills samples,
// saves the picture, runs the checks and closes the window.
#include "platform/ui/DialogGallery.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QFontMetrics>
#include <QWidget>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/MainWindowGallery.h"
#include "platform/ui/WindowSystem.h"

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

struct Sample {
    const GallerySample* owner;
    UINT templateId;
    const void* module; // the base address of the module that defines it
    std::function<void()> show;
    int page = -1; // the page of a sheet, selected by its tab before the picture
    CString name;  // a page built in code, without a template
    GallerySample::Opener open;
};

std::vector<Sample>& Samples() {
    static std::vector<Sample> samples;
    return samples;
}

const void* ModuleBase(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// The module's own way to show template `name`, when it has one.
const Sample* SampleFor(const DialogTemplate& t, LPCSTR name) {
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
    const void* module = ModuleBase(&t);
    for (const Sample& sample : Samples())
        if (sample.templateId == id && sample.name.empty() && sample.module == module)
            return &sample;
    return nullptr;
}

// The words of `words` from the start that fit `width` pixels in `lines` lines of `control`'s font.
CString Fitting(HWND control, const char* words, int width, int lines) {
    QWidget* w = WidgetOf(control);
    if (!w)
        return words;
    const QFontMetrics metrics = w->fontMetrics();
    const QString all = QString::fromUtf8(words);
    QString fitting;
    for (qsizetype end = all.indexOf(' ');; end = all.indexOf(' ', end + 1)) {
        const QString candidate = all.left(end < 0 ? all.size() : end);
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 16), Qt::TextWordWrap, candidate);
        if (needed.width() > width || needed.height() > lines * metrics.lineSpacing())
            break;
        fitting = candidate;
        if (end < 0)
            break;
    }
    return fitting.isEmpty() ? CString("1") : fitting.toStdString();
}

bool Blank(HWND control) {
    char text[256] = {};
    ::GetWindowText(control, text, static_cast<int>(sizeof text));
    return QString::fromUtf8(text).trimmed().isEmpty();
}

// Texts, lists and combo boxes that a program fills at run time are empty in its template. They get
// samples, so that the picture shows the filled window: in a template laid out automatically the window
// grows to them as it would for the program; in a template placed by dialog units they are as long as
// the control holds, since the program fits its texts to the places it gave them. They are filled
// while the window initialises, as a program fills its windows, so that a property sheet is sized for
// them too.
void FillSamples(HWND dialog, const DialogTemplate& t) {
    static const char kText[] = "A text that the program sets when it shows this window, as long as a "
                                "sentence or two of an explanation.";
    static const char kChoice[] = "A choice of ordinary length";
    static const char kColumns[] = "First\tThe second column\tThe third column, the longest of all";
    const bool placed = t.cx != 0 || t.cy != 0;
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        HWND control = item.id == IDC_STATIC ? nullptr : ::GetDlgItem(dialog, item.id);
        if (!control)
            continue;
        const int id = item.id;
        RECT r{};
        ::GetClientRect(control, &r);
        QWidget* widget = WidgetOf(control);
        const int lineSpacing = widget ? widget->fontMetrics().lineSpacing() : 1;
        const DWORD type = item.style & SS_TYPEMASK;
        const bool text =
            item.kind == DialogControl::Static && (type <= SS_RIGHT || type == SS_LEFTNOWORDWRAP);
        if (text && Blank(control)) {
            // In a template placed by dialog units a text is as long as its place holds; one that does
            // not wrap is a word or two.
            const CString sample =
                placed ? Fitting(control, kText, r.right - 4, std::max<int>(1, r.bottom / lineSpacing))
                : type == SS_LEFTNOWORDWRAP ? CString("A text")
                                            : CString(kText);
            ::SetWindowText(control, sample.c_str());
        }
        // Room for the arrow and the frame of a combo box.
        const CString choice =
            placed ? Fitting(control, kChoice, r.right - 4 * lineSpacing, 1) : CString(kChoice);
        if (item.kind == DialogControl::ComboBox &&
            ::SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0) == 0) {
            for (int n = 0; n < 3; ++n)
                ::SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
            ::SendDlgItemMessage(dialog, id, CB_SETCURSEL, 0, 0);
        }
        if (item.kind == DialogControl::ListBox && ::SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0) == 0) {
            const CString row = (item.style & LBS_USETABSTOPS) && !placed ? CString(kColumns) : choice;
            for (int n = 0; n < 3; ++n)
                ::SendDlgItemMessage(dialog, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
        }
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

// A bar or a form (a child template without a title) alone in a plain window, as big as the bar.
class BarHost : public CDialog {
public:
    BarHost(LPCSTR name, const DialogTemplate& bar)
        : m_bar(bar), m_host{bar.caption,
                             0,
                             std::max<short>(bar.cx, 8),
                             std::max<short>(bar.cy, 8),
                             nullptr,
                             0,
                             bar.fontName,
                             bar.pointSize} {
        m_lpDialogTemplate = &m_host;
        m_child.m_lpszTemplateName = name;
    }
    BOOL OnInitDialog() override {
        BOOL result = CDialog::OnInitDialog();
        if (m_child.CreateIndirect(&m_bar, this)) {
            FillSamples(m_child.m_hWnd, m_bar);
            m_child.ShowWindow(SW_SHOW);
            ProcessPendingEvents();
            RECT r{};
            m_child.GetWindowRect(&r);
            m_child.MoveWindow(0, 0, r.right - r.left, r.bottom - r.top);
            if (QWidget* host = WidgetOf(m_hWnd))
                host->setFixedSize(r.right - r.left, r.bottom - r.top);
        }
        return result;
    }

private:
    const DialogTemplate& m_bar;
    DialogTemplate m_host;
    CDialog m_child;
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
        for (const CString& problem : CheckWindowLooks(w.Handle()))
            shown.problems.push_back(problem);
        for (const CString& problem : CheckWindowAltKeys(w.Handle()))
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

// The script for the sample's window: its page chosen by its tab, then recorded; reached through the
// window the sample's program shows first when it has an opener.
ModalScript SampleScript(const Sample& sample, GalleryWindow& shown, const CString& folder) {
    ModalScript record = Recorder(shown, folder);
    if (sample.page >= 0)
        record = [&shown, record, page = sample.page](ModalWindow& w) {
            if (!w.SelectPage(page))
                shown.problems.push_back("its tab cannot be selected");
            if (shown.caption.empty())
                shown.caption = w.PageCaption(page);
            record(w);
        };
    if (!sample.open)
        return record;
    return [&shown, record, open = sample.open](ModalWindow& w) {
        ExpectModal(ModalMatch::Any(), record);
        open(w);
        if (w.IsOpen())
            w.End(IDCANCEL);
        if (shown.picture.empty())
            shown.problems.push_back("the window that opens it does not open it");
    };
}

void Show(const DialogTemplate& t, LPCSTR name, GalleryWindow& shown, const CString& folder) {
    ResetAutomation();
    const Sample* sample = SampleFor(t, name);
    ExpectModal(ModalMatch::Any(), sample ? SampleScript(*sample, shown, folder) : Recorder(shown, folder));
    if (sample) {
        sample->show();
    } else if ((t.style & WS_CHILD) && !t.caption) {
        BarHost host(name, t);
        host.DoModal();
    } else if (t.style & WS_CHILD) {
        SamplePage page(name, t);
        CPropertySheet sheet((t.caption ? CString(t.caption) : shown.name).c_str());
        // With the buttons of the suite's option sheets, OK and Cancel: the Apply and Help of the
        // framework's sheet are no program's, and their Alt keys would be counted against the page's.
        sheet.m_psh.dwFlags = (sheet.m_psh.dwFlags & ~PSH_HASHELP) | PSH_NOAPPLYNOW;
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

GallerySample::GallerySample(UINT templateId, std::function<void()> show) {
    Samples().push_back({this, templateId, ModuleBase(this), std::move(show), -1, CString(), {}});
}

GallerySample::GallerySample(std::initializer_list<GalleryPage> pages, const std::function<void()>& show,
                             const Opener& open) {
    int page = 0;
    for (const GalleryPage& p : pages) {
        if (p.templateId || p.name)
            Samples().push_back({this, p.templateId, ModuleBase(this), show, page,
                                 p.name ? CString(p.name) : CString(), open});
        ++page;
    }
}

GallerySample::~GallerySample() {
    std::erase_if(Samples(), [this](const Sample& sample) { return sample.owner == this; });
}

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
    // Pages that the module builds in code, without templates of their own.
    const void* base =
        names.empty() ? nullptr : ModuleBase(LockResource(FindResource(module, names[0], RT_DIALOG)));
    for (const Sample& sample : std::vector<Sample>(Samples())) {
        if (sample.name.empty() || !base || sample.module != base)
            continue;
        GalleryWindow shown;
        shown.module = fs::path(GetModuleFilePath(module)).stem().string();
        shown.name = sample.name;
        ResetAutomation();
        ExpectModal(ModalMatch::Any(), SampleScript(sample, shown, folder));
        sample.show();
        Finish(shown);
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
        if (!w.shows.empty())
            out << "shows\t" << Field(w.shows) << '\n';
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
        } else if (fields.size() == 2 && fields[0] == "shows" && !windows.empty()) {
            windows.back().shows = fields[1];
        }
    }
    return windows;
}

int RunProgramGallery(const CString& folder) {
    std::vector<GalleryWindow> windows = ShowModuleDialogs(GetModuleHandle(nullptr), folder);
    for (GalleryWindow& w : ShowMainWindows(folder))
        windows.push_back(std::move(w));
    const fs::path file =
        fs::path(folder) / (fs::path(GetModuleFilePath(nullptr)).stem().string() + ".gallery");
    if (!WriteFileReplacing(file.c_str(), FormatGalleryWindows(windows))) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

} // namespace qrt::ui
