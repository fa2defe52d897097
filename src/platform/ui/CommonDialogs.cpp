// The common dialogs on Qt's non-native dialogs (file, colour, font, folder) and a print-setup dialog
// of the layer, all run through the automation hook.
#include "platform/ui/CommonDialogs.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QFileSystemModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace qrt::ui {
// What an automation script chose in a common dialog.
struct CommonAnswer {
    // Set by one of the ModalWindow::Choose calls; when true, the dialog's callers read the fields
    // below instead of the Qt dialog's own state.
    bool given = false;
    CStringArray files;
    COLORREF color = 0;
    CString folder;
    CString face;
    int points = 0;
};
} // namespace qrt::ui

namespace {

// Per thread, so CommDlgExtendedError on one thread never sees the outcome of a dialog run on
// another.
thread_local DWORD t_commonDialogError = 0;

// A starting name the file system could never hold: a part longer than NAME_MAX, or a path of PATH_MAX
// bytes or more.
bool IsInvalidStartName(const CString& name) {
    // The whole name is measured first; then each part between slashes is measured against
    // kNameMax. For example, a 300-character file name in a short path fails the second test.
    constexpr size_t kNameMax = 255, kPathMax = 4096;
    if (name.size() >= kPathMax)
        return true;
    size_t start = 0;
    // An empty name makes one pass with start 0 and end 0, so it is valid; a trailing slash ends
    // on an empty last part, which also passes.
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const size_t end = slash == CString::npos ? name.size() : slash;
        if (end - start > kNameMax)
            return true;
        if (slash == CString::npos)
            break;
        start = slash + 1;
    }
    return false;
}

// Runs a Qt dialog modally as a window of the layer.
int RunCommon(QDialog* dialog, ModalKind kind, HWND owner, CommonAnswer& answer) {
    (void)owner;
    // guard becomes null if the dialog is deleted while modal, so the lambdas and the handle
    // cleanup below touch it only while it exists.
    QPointer<QDialog> guard(dialog);
    HWND h = AdoptWidget(dialog, "#32770", nullptr, nullptr, 0);
    bool running = false;
    int result = IDCANCEL;
    ModalRequest request;
    request.kind = kind;
    request.window = h;
    request.caption = FromQt(dialog->windowTitle());
    // request.run, end and running capture locals by reference, so they are valid only while
    // RunModal below is executing.
    request.run = [&]() {
        running = true;
        // Made the active window once shown, as the layer's own dialogs are: a window manager may
        // otherwise leave the keyboard with no window (the menu that chose the command still closing).
        QTimer::singleShot(0, guard, [h] { ::SetActiveWindow(h); });
        // exec runs a nested event loop; an automation answer or the user ends it.
        int code = guard->exec();
        running = false;
        // When a script answered, result keeps the code passed to end, and exec's own outcome is
        // not used.
        if (!answer.given)
            result = code == QDialog::Accepted ? IDOK : IDCANCEL;
        return result;
    };
    // Closes the Qt dialog only while exec is running; otherwise it only records the code.
    request.end = [&](int code) {
        result = code;
        if (guard && running)
            guard->done(code == IDOK ? QDialog::Accepted : QDialog::Rejected);
    };
    // The modal window counts as open only while exec runs and the widget is both alive and shown.
    request.running = [&]() { return running && guard && guard->isVisible(); };
    request.common = &answer;
    RunModal(request);
    // The layer's handle is destroyed only while the widget still exists.
    if (guard)
        ::DestroyWindow(h);
    return result;
}

// Whether a filter's patterns name Windows programs only ("*.exe; *.com; *.bat"). Programs here carry
// no suffix: such a filter lists the files that may be run instead.
bool IsProgramPatterns(const QString& patterns) {
    static const QStringList programs{"*.exe", "*.com", "*.bat"};
    // Patterns arrive space-separated (NameFilters has already turned ';' into ' '). "*.exe *.com"
    // gives true, "*.exe *.txt" gives false, and an empty string gives false.
    const QStringList parts = patterns.split(' ', Qt::SkipEmptyParts);
    return !parts.isEmpty() && std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return programs.contains(part, Qt::CaseInsensitive);
    });
}

// "Text (*.txt)|*.txt|All Files (*.*)|*.*||" (or its NUL-separated form) as Qt name filters. A filter of
// programs becomes "Programs (*)": ProgramFilter then keeps the executable files.
// programFilters, when given, gets for each filter whether it is one of programs.
QStringList NameFilters(const CString& filter, std::vector<bool>* programFilters = nullptr) {
    QStringList parts;
    CString text = filter;
    // Turning NULs into '|' lets both filter forms be split the same way.
    for (char& c : text)
        if (c == '\0')
            c = '|';
    QString all = ToQt(text);
    QStringList pieces = all.split('|');
    QStringList filters;
    // Pieces are read in pairs (description, patterns). "Text (*.txt)|*.txt|All Files (*.*)|*.*||"
    // splits into "Text (*.txt)", "*.txt", "All Files (*.*)", "*.*", "", "". The pair of empty
    // strings ends the loop, giving "Text (*.txt)" and "All Files (*)".
    for (int i = 0; i + 1 < pieces.size(); i += 2) {
        // Programs write "Files (*.x) | *.x||" as readily as "Files (*.x)|*.x||".
        QString description = pieces[i].trimmed();
        QString patterns = pieces[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            break;
        patterns.replace(';', ' ');
        const bool programs = IsProgramPatterns(patterns);
        // One entry is pushed for each filter appended, so the index of a filter in the result is
        // also its index in programFilters.
        if (programFilters)
            programFilters->push_back(programs);
        if (programs) {
            const qsizetype open = description.indexOf('(');
            // "Programs (*.exe;*.com)" becomes "Programs (*)"; with no parenthesis, " (*)" is
            // appended to the whole description.
            description = (open < 0 ? description : description.left(open).trimmed()) + " (*)";
            filters << description;
            continue;
        }
        // Windows matches every name with "*.*"; names here often have no dot.
        QStringList matching = patterns.split(' ', Qt::SkipEmptyParts);
        for (QString& pattern : matching)
            if (pattern == "*.*")
                pattern = "*";
        const QString translated = matching.join(' ');
        // When the description already shows the patterns, they are rewritten in place; otherwise
        // they are appended. For example, "Text files" with "*.txt" gives "Text files (*.txt)".
        if (description.contains(patterns))
            filters << QString(description).replace(patterns, translated);
        else
            filters << description + " (" + translated + ")";
    }
    return filters;
}

// The file dialog's listing under a filter of programs: folders and the files that may be run.
class ProgramFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // Refiltering happens only when the state changes, because invalidateFilter re-evaluates every
    // row.
    void SetActive(bool active) {
        if (active == m_active)
            return;
        m_active = active;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        // Inactive, or over a model other than QFileSystemModel, the proxy passes every row
        // through.
        if (!m_active || !files)
            return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    bool m_active = false;
};

} // namespace

IMPLEMENT_DYNAMIC(CFileDialog, CObject)
IMPLEMENT_DYNAMIC(CColorDialog, CObject)
IMPLEMENT_DYNAMIC(CFontDialog, CObject)
IMPLEMENT_DYNAMIC(CPrintDialog, CDialog)

CFileDialog::CFileDialog(BOOL open, LPCSTR defaultExtension, LPCSTR fileName, DWORD flags, LPCSTR filter,
                         CWnd* parent)
    : m_open(open), m_filter(filter ? filter : ""), m_initialName(fileName ? fileName : ""),
      m_defaultExtension(defaultExtension ? defaultExtension : ""), m_parent(parent) {
    // Only the flags and owner are copied into m_ofn. A null filter, name or extension becomes an
    // empty string, so the later empty() tests handle them.
    m_ofn.Flags = flags;
    m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
}

DWORD CommDlgExtendedError() {
    return t_commonDialogError;
}

INT_PTR CFileDialog::DoModal() {
    // The error is cleared on each run, so a cancel after an earlier failure reads 0.
    t_commonDialogError = 0;
    // An unusable starting name fails before any Qt object is created.
    if (IsInvalidStartName(m_initialName)) {
        t_commonDialogError = FNERR_INVALIDFILENAME;
        return IDCANCEL;
    }
    EnsureApplication();
    CWnd* owner = CWnd::GetSafeOwner(m_parent);
    auto* dialog = new QFileDialog(OwnerWidgetOf(owner ? owner->m_hWnd : nullptr));
    dialog->setFont(DialogFont());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_open)
        dialog->setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                            : (m_ofn.Flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
    else
        dialog->setFileMode(QFileDialog::AnyFile);
    // The overwrite question is suppressed unless OFN_OVERWRITEPROMPT is set.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    std::vector<bool> programFilters;
    QStringList filters = NameFilters(m_filter, &programFilters);
    ProgramFilter* programs = nullptr;
    // The proxy model is installed only when at least one filter is a filter of programs.
    if (std::find(programFilters.begin(), programFilters.end(), true) != programFilters.end()) {
        programs = new ProgramFilter(dialog);
        dialog->setProxyModel(programs);
        // The lambda copies filters and programFilters ([=]), because both locals go out of scope
        // once DoModal returns. The chosen name is mapped back to its index to find out whether
        // that filter is one of programs.
        QObject::connect(dialog, &QFileDialog::filterSelected, programs, [=](const QString& chosen) {
            const qsizetype index = filters.indexOf(chosen);
            programs->SetActive(index >= 0 && programFilters[static_cast<std::size_t>(index)]);
        });
        // The dialog starts on the first filter, so the proxy starts in that filter's state.
        programs->SetActive(programFilters.front());
    }
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        // nFilterIndex is 1-based: 2 selects filters[1]. A value of 0, or one past the end, leaves
        // the first filter selected.
        int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
        if (index >= 0 && index < filters.size()) {
            dialog->selectNameFilter(filters[index]);
            if (programs)
                programs->SetActive(programFilters[static_cast<std::size_t>(index)]);
        }
    }
    if (!m_defaultExtension.empty())
        dialog->setDefaultSuffix(ToQt(m_defaultExtension));
    if (m_ofn.lpstrInitialDir)
        dialog->setDirectory(ToQt(m_ofn.lpstrInitialDir));
    if (!m_initialName.empty())
        dialog->selectFile(ToQt(m_initialName));
    // A caller's title wins; otherwise the framework's open or save string resource is used.
    CString title = m_ofn.lpstrTitle
                        ? CString(m_ofn.lpstrTitle)
                        : LoadResourceString(nullptr, m_open ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE);
    dialog->setWindowTitle(ToQt(title));
    // The detail view's size, type and date columns take the width of what they show (its default
    // widths cut sizes in the dialog font); the name takes the rest.
    for (QTreeView* view : dialog->findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    CommonAnswer answer;
    int result = RunCommon(dialog, ModalKind::FileDialog, m_ofn.hwndOwner, answer);
    // Cleared before the outcome is examined, so a cancelled run leaves no earlier selection for
    // GetPathName.
    m_chosen.clear();
    if (result == IDOK) {
        // A scripted answer bypasses the widget, so the default extension is applied here instead:
        // in save mode, "report" with default "txt" becomes "report.txt".
        if (answer.given) {
            m_chosen = answer.files;
            // A typed name without an extension gets the default one, as the dialog itself does.
            if (!m_open && !m_defaultExtension.empty())
                for (CString& file : m_chosen)
                    if (std::filesystem::path(file).extension().empty())
                        file += "." + m_defaultExtension;
        } else
            for (const QString& file : dialog->selectedFiles())
                m_chosen.push_back(FromQt(file));
    }
    delete dialog;
    // An accepted dialog that yields no file still counts as cancelled.
    if (result != IDOK || m_chosen.empty())
        return IDCANCEL;
    CString first = m_chosen.front();
    // The offset of the name within the first path: "/home/u/a.txt" (13 characters) minus "a.txt"
    // (5) gives 8.
    m_ofn.nFileOffset =
        static_cast<WORD>(first.size() - std::filesystem::path(first).filename().string().size());
    return IDOK;
}

CString CFileDialog::GetPathName() const {
    // Every accessor below is derived from the first chosen path, and each is empty when nothing
    // was chosen.
    return m_chosen.empty() ? CString() : m_chosen.front();
}

CString CFileDialog::GetFileName() const {
    return std::filesystem::path(GetPathName()).filename().string();
}

CString CFileDialog::GetFileExt() const {
    CString extension = std::filesystem::path(GetPathName()).extension().string();
    // The leading dot is dropped: "a.tar.gz" gives "gz", and a name without an extension gives an
    // empty string.
    return extension.empty() ? extension : extension.substr(1);
}

CString CFileDialog::GetFileTitle() const {
    return std::filesystem::path(GetPathName()).stem().string();
}

CString CFileDialog::GetFolderPath() const {
    return std::filesystem::path(GetPathName()).parent_path().string();
}

POSITION CFileDialog::GetStartPosition() const {
    // The POSITION holds a 1-based index into m_chosen; null means there is nothing to iterate.
    return m_chosen.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<UINT_PTR>(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const {
    // Position i returns m_chosen[i-1] and moves to i+1, or to null after the last. With three
    // files the positions run 1, 2, 3, then null.
    auto index = reinterpret_cast<UINT_PTR>(position);
    if (index == 0 || index > m_chosen.size()) {
        position = nullptr;
        return CString();
    }
    position = index < m_chosen.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return m_chosen[index - 1];
}

namespace {

BOOL RunFileName(OPENFILENAME* ofn, BOOL open) {
    // Validates the caller's buffer; lpstrFile also serves as the starting name, so it must
    // already hold a NUL-terminated string.
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The plain filter is NUL-separated and ends with two NULs.
    CString filter;
    if (ofn->lpstrFilter)
        for (LPCSTR p = ofn->lpstrFilter; *p; p += std::strlen(p) + 1)
            filter += CString(p) + "|";
    CFileDialog dialog(open, ofn->lpstrDefExt, ofn->lpstrFile, ofn->Flags, filter.c_str(),
                       CWnd::FromHandle(ofn->hwndOwner));
    dialog.m_ofn.lpstrInitialDir = ofn->lpstrInitialDir;
    dialog.m_ofn.lpstrTitle = ofn->lpstrTitle;
    dialog.m_ofn.nFilterIndex = ofn->nFilterIndex;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    CString out;
    POSITION position = dialog.GetStartPosition();
    CString first = dialog.GetNextPathName(position);
    // Position is null after the first name only when a single file was chosen; that path is
    // written followed by two NULs.
    if (!position) {
        out = first;
        out.push_back('\0');
    } else {
        // Several files: the folder, then each name, then an empty string.
        out = std::filesystem::path(first).parent_path().string();
        out.push_back('\0');
        out += std::filesystem::path(first).filename().string();
        out.push_back('\0');
        while (position) {
            out += std::filesystem::path(dialog.GetNextPathName(position)).filename().string();
            out.push_back('\0');
        }
    }
    out.push_back('\0');
    // The size includes both terminating NULs. When it does not fit, nothing is written to
    // lpstrFile.
    if (out.size() > ofn->nMaxFile) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    // For several files this offset equals the folder's length plus one, which is where the first
    // name starts in the buffer written above.
    ofn->nFileOffset =
        static_cast<WORD>(first.size() - std::filesystem::path(first).filename().string().size());
    // The first file's name alone is written, bounded by nMaxFileTitle.
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
        CopyTextOut(std::filesystem::path(first).filename().string(), ofn->nMaxFileTitle,
                    reinterpret_cast<LPARAM>(ofn->lpstrFileTitle));
    return TRUE;
}

} // namespace

BOOL GetOpenFileName(OPENFILENAME* ofn) {
    return RunFileName(ofn, TRUE);
}

BOOL GetSaveFileName(OPENFILENAME* ofn) {
    return RunFileName(ofn, FALSE);
}

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent) : m_color(initial), m_parent(parent) {}

INT_PTR CColorDialog::DoModal() {
    EnsureApplication();
    CWnd* owner = CWnd::GetSafeOwner(m_parent);
    // The COLORREF is split into its red, green and blue bytes for the Qt colour.
    auto* dialog = new QColorDialog(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)),
                                    OwnerWidgetOf(owner ? owner->m_hWnd : nullptr));
    dialog->setFont(DialogFont());
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(QStringLiteral("Color"));
    CommonAnswer answer;
    int result = RunCommon(dialog, ModalKind::ColorDialog, owner ? owner->m_hWnd : nullptr, answer);
    // A cancel leaves m_color at its initial value, so GetColor returns what the caller passed in.
    if (result == IDOK) {
        if (answer.given) {
            m_color = answer.color;
        } else {
            QColor c = dialog->currentColor();
            m_color =
                RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
        }
    }
    delete dialog;
    return result;
}

CFontDialog::CFontDialog(const LOGFONTA* initial, DWORD flags, CDC*, CWnd* parent)
    : m_flags(flags), m_parent(parent) {
    // With no initial font, m_font is zeroed and m_pointSize keeps its default of 10.
    m_font = initial ? *initial : LOGFONTA{};
    if (initial && initial->lfHeight)
        m_pointSize = std::max(1, (std::abs(initial->lfHeight) * 72 + 48) / 96);
}

INT_PTR CFontDialog::DoModal() {
    EnsureApplication();
    CWnd* owner = CWnd::GetSafeOwner(m_parent);
    // An empty face name falls back to the application font's family.
    QFont initial(m_font.lfFaceName[0] ? QString::fromUtf8(m_font.lfFaceName) : QApplication::font().family(),
                  m_pointSize);
    initial.setBold(m_font.lfWeight >= 700);
    initial.setItalic(m_font.lfItalic);
    auto* dialog = new QFontDialog(initial, OwnerWidgetOf(owner ? owner->m_hWnd : nullptr));
    dialog->setFont(DialogFont());
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (m_flags & CF_FIXEDPITCHONLY)
        options |= QFontDialog::MonospacedFonts;
    dialog->setOptions(options);
    dialog->setWindowTitle(QStringLiteral("Font"));
    CommonAnswer answer;
    int result = RunCommon(dialog, ModalKind::FontDialog, owner ? owner->m_hWnd : nullptr, answer);
    if (result == IDOK) {
        QFont chosen = dialog->currentFont();
        CString face = answer.given ? answer.face : FromQt(chosen.family());
        // QFont::pointSize is -1 for a font sized in pixels, so it is clamped to 1.
        m_pointSize = answer.given ? answer.points : std::max(1, chosen.pointSize());
        std::memset(m_font.lfFaceName, 0, sizeof m_font.lfFaceName);
        // Cleared first, then copied with one byte spare, so a long face name is cut but always
        // NUL-terminated.
        std::strncpy(m_font.lfFaceName, face.c_str(), sizeof m_font.lfFaceName - 1);
        // Points back to a negative pixel height at 96 per inch: 12 gives -(1188/72) = -16, and 10
        // gives -(996/72) = -13.
        m_font.lfHeight = -((m_pointSize * 96 + 36) / 72);
        m_font.lfWidth = 0;
        // A scripted answer carries only face and size, so weight and italic keep their initial
        // values.
        if (!answer.given) {
            m_font.lfWeight = chosen.bold() ? 700 : 400;
            m_font.lfItalic = chosen.italic() ? 1 : 0;
        }
    }
    delete dialog;
    return result;
}

struct ITEMIDLIST {
    // The whole list is one folder path held as text.
    CString path;
};

LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* info) {
    EnsureApplication();
    HWND owner = info ? info->hwndOwner : nullptr;
    auto* dialog = new QFileDialog(OwnerWidgetOf(owner));
    dialog->setFont(DialogFont());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowTitle(ToQt(info && info->lpszTitle ? info->lpszTitle : "Browse for Folder"));
    CommonAnswer answer;
    int result = RunCommon(dialog, ModalKind::FolderDialog, owner, answer);
    CString folder;
    // An automation answer gives the folder directly; otherwise the first selection is used, or
    // nothing when the selection is empty.
    if (result == IDOK)
        folder = answer.given ? answer.folder
                              : (dialog->selectedFiles().isEmpty() ? CString()
                                                                   : FromQt(dialog->selectedFiles().front()));
    delete dialog;
    // Cancel and an empty choice both return null, and no list is allocated.
    if (folder.empty())
        return nullptr;
    if (info && info->pszDisplayName)
        CopyTextOut(std::filesystem::path(folder).filename().string(), MAX_PATH,
                    reinterpret_cast<LPARAM>(info->pszDisplayName));
    // Allocated here; the caller must release it with ILFree.
    return new ITEMIDLIST{folder};
}

BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) {
    // The path plus its NUL must fit in MAX_PATH bytes; otherwise nothing is copied.
    if (!list || !path || list->path.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, list->path.c_str(), list->path.size() + 1);
    return TRUE;
}

void ILFree(LPITEMIDLIST list) {
    delete list;
}

// ---------------------------------------------------------------- print setup

namespace {
// Control ids of the print-setup template: the printer combo box and the two orientation radio
// buttons.
constexpr int kPrinterList = 1139;
constexpr int kPortrait = 1056;
constexpr int kLandscape = 1057;
} // namespace

CPrintDialog::CPrintDialog(BOOL printSetupOnly, DWORD flags, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_flags(flags), m_printSetupOnly(printSetupOnly) {}

void CPrintDialog::UseDevice(const CString& device) {
    // The port comes from FindPrinter's entry for the device; the driver name is always
    // "winspool".
    m_device = device;
    qrt::printing::PrinterEntry entry;
    qrt::printing::FindPrinter(m_device, &entry);
    m_port = entry.outputPath;
    m_driver = "winspool";
    std::memset(m_devMode.dmDeviceName, 0, sizeof m_devMode.dmDeviceName);
    // The device name is cut to leave room for the NUL in dmDeviceName.
    std::strncpy(m_devMode.dmDeviceName, m_device.c_str(), sizeof m_devMode.dmDeviceName - 1);
}

BOOL CPrintDialog::GetDefaults() {
    const CString device = qrt::printing::DefaultPrinterName();
    // With no default printer, the device is cleared, so GetDeviceName returns an empty string.
    if (device.empty()) {
        m_device.clear();
        return FALSE;
    }
    UseDevice(device);
    // 1 is DMORIENT_PORTRAIT.
    m_devMode.dmOrientation = 1;
    return TRUE;
}

CString CPrintDialog::OfferedPrinter() const {
    const CString current = m_device.empty() ? qrt::printing::DefaultPrinterName() : m_device;
    const std::vector<qrt::printing::PrinterEntry> printers = qrt::printing::ListPrinters();
    // The list is sorted as the dialog's list box sorts (ignoring case, the earlier of equals first).
    const qrt::printing::PrinterEntry* first = nullptr;
    // The current printer is returned as soon as it is listed. Otherwise the case-insensitive
    // least name wins, and the strict < keeps the earlier of equal names: with "b", "A", "a" and
    // no match, "A" is returned.
    for (const auto& printer : printers) {
        if (printer.name == current)
            return printer.name;
        if (!first || QString::compare(ToQt(printer.name), ToQt(first->name), Qt::CaseInsensitive) < 0)
            first = &printer;
    }
    return first ? first->name : CString();
}

BOOL CPrintDialog::GetOfferedPrinter() {
    const CString device = OfferedPrinter();
    if (device.empty())
        return FALSE;
    UseDevice(device);
    m_devMode.dmOrientation = 1;
    return TRUE;
}

INT_PTR CPrintDialog::DoModal() {
    // PD_RETURNDEFAULT answers from the default printer without showing the dialog.
    if (m_flags & PD_RETURNDEFAULT)
        return GetDefaults() ? IDOK : IDCANCEL;
    return CDialog::DoModal();
}

BOOL CPrintDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_printSetupOnly)
        SetWindowText("Print");
    auto* list = static_cast<CComboBox*>(GetDlgItem(kPrinterList));
    for (const auto& printer : qrt::printing::ListPrinters())
        list->AddString(printer.name.c_str());
    // A search from -1 covers the whole list; if the offered printer is missing, the first entry
    // is selected.
    const int offered = list->FindStringExact(-1, OfferedPrinter().c_str());
    list->SetCurSel(offered < 0 ? 0 : offered);
    // An orientation of 2 (landscape) checks the landscape button; any other value checks
    // portrait.
    CheckRadioButton(kPortrait, kLandscape, m_devMode.dmOrientation == 2 ? kLandscape : kPortrait);
    return TRUE;
}

void CPrintDialog::OnOK() {
    auto* list = static_cast<CComboBox*>(GetDlgItem(kPrinterList));
    int index = list->GetCurSel();
    // No selection, as with an empty printer list, ends the dialog as cancelled.
    if (index < 0) {
        EndDialog(IDCANCEL);
        return;
    }
    // Repeats UseDevice's updates for the chosen name, then adds the orientation from the radio
    // buttons.
    list->GetLBText(index, m_device);
    qrt::printing::PrinterEntry entry;
    qrt::printing::FindPrinter(m_device, &entry);
    m_port = entry.outputPath;
    m_driver = "winspool";
    std::memset(m_devMode.dmDeviceName, 0, sizeof m_devMode.dmDeviceName);
    std::strncpy(m_devMode.dmDeviceName, m_device.c_str(), sizeof m_devMode.dmDeviceName - 1);
    // The printer's device context lays its pages out by the orientation only when the field says it
    // is set.
    m_devMode.dmOrientation = IsDlgButtonChecked(kLandscape) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    m_devMode.dmFields |= DM_ORIENTATION;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- automation answers

namespace qrt::ui {

void ModalWindow::ChooseFiles(const CStringArray& paths) const {
    // m_common is the CommonAnswer that RunCommon passed as request.common.
    auto* answer = static_cast<CommonAnswer*>(m_common);
    // Does nothing when the window has no answer block or is another kind of dialog.
    if (!answer || m_kind != ModalKind::FileDialog)
        return;
    // The answer is stored and given is set before End, so RunCommon's run lambda keeps the IDOK
    // result rather than taking exec's.
    answer->files = paths;
    answer->given = true;
    End(IDOK);
}

void ModalWindow::ChooseColor(COLORREF color) const {
    auto* answer = static_cast<CommonAnswer*>(m_common);
    if (!answer || m_kind != ModalKind::ColorDialog)
        return;
    // The same order as ChooseFiles: store the colour, mark it given, then end with IDOK.
    answer->color = color;
    answer->given = true;
    End(IDOK);
}

void ModalWindow::ChooseFolder(const CString& path) const {
    auto* answer = static_cast<CommonAnswer*>(m_common);
    if (!answer || m_kind != ModalKind::FolderDialog)
        return;
    // The folder is stored as passed; SHBrowseForFolder turns an empty path into a null result.
    answer->folder = path;
    answer->given = true;
    End(IDOK);
}

void ModalWindow::ChooseFont(const CString& face, int pointSize) const {
    auto* answer = static_cast<CommonAnswer*>(m_common);
    if (!answer || m_kind != ModalKind::FontDialog)
        return;
    answer->face = face;
    // The size is in whole points; CFontDialog::DoModal turns it into lfHeight and keeps the
    // initial weight and italic.
    answer->points = pointSize;
    answer->given = true;
    End(IDOK);
}

} // namespace qrt::ui
