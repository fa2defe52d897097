// The insertable servers and the insert-object dialog (OleObjects.h).
#include "platform/ui/OleObjects.h"

#include <algorithm>

#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

// A null valueName reads the key's default value. The buffer size passed is one less than the
// array, so a terminator always remains. strnlen cuts the text at the first null within the
// returned size. A value that is not REG_SZ, or does not fit, counts as not found.
bool ReadText(const CString& path, LPCSTR valueName, CString& text) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    const bool found = RegQueryValueEx(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data),
                                       &size) == ERROR_SUCCESS &&
                       type == REG_SZ;
    RegCloseKey(key);
    if (found)
        text = CString(data, strnlen(data, size));
    return found;
}

bool KeyExists(const CString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Creates any missing keys on the path and sets the default value. The size includes the
// terminating null. Empty text writes an empty string, which is how the "Insertable" marker keys
// are made.
bool WriteText(const CString& path, const CString& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// A class counts only with an "Insertable" subkey and a non-empty LocalServer32. Name, ProgID and
// ending are optional, and the name falls back to the ProgID. A class with neither a name nor a
// ProgID is dropped. The server is reset first, so no field is left over from an earlier class.
bool ReadServer(const CString& classId, InsertableServer& server) {
    const CString key = "CLSID\\" + classId;
    if (!KeyExists(key + "\\Insertable"))
        return false;
    server = InsertableServer{};
    server.classId = classId;
    if (!ReadText(key + "\\LocalServer32", nullptr, server.program) || server.program.empty())
        return false;
    ReadText(key, nullptr, server.name);
    ReadText(key + "\\ProgID", nullptr, server.progId);
    ReadText(key + "\\DefaultExtension", nullptr, server.extension);
    if (server.name.empty())
        server.name = server.progId;
    return !server.name.empty();
}

} // namespace

// The writes run in order and stop at the first failure; keys written before it stay.
// DefaultExtension is written only when an ending is given.
BOOL RegisterInsertableServer(const InsertableServer& server) {
    if (server.classId.empty() || server.progId.empty() || server.program.empty())
        return FALSE;
    const CString key = "CLSID\\" + server.classId;
    bool written = WriteText(key, server.name) && WriteText(key + "\\ProgID", server.progId) &&
                   WriteText(key + "\\Insertable", "") && WriteText(key + "\\LocalServer32", server.program) &&
                   WriteText(server.progId, server.name) && WriteText(server.progId + "\\CLSID", server.classId) &&
                   WriteText(server.progId + "\\Insertable", "");
    if (written && !server.extension.empty())
        written = WriteText(key + "\\DefaultExtension", server.extension);
    return written ? TRUE : FALSE;
}

// Each CLSID subkey is tried, and those that ReadServer refuses are skipped.
std::vector<InsertableServer> InsertableServers() {
    std::vector<InsertableServer> servers;
    for (const CString& id : RegSubKeyNames(HKEY_CLASSES_ROOT, "CLSID")) {
        InsertableServer server;
        if (ReadServer(id, server))
            servers.push_back(std::move(server));
    }
    std::sort(servers.begin(), servers.end(),
              [](const InsertableServer& a, const InsertableServer& b) { return a.name < b.name; });
    return servers;
}

// Goes from the ProgID to its class. The class's own ProgID must match the one asked for, so a
// ProgID that points at a class registered under another one is refused.
BOOL FindInsertableServer(const CString& progId, InsertableServer& server) {
    CString classId;
    if (progId.empty() || !ReadText(progId + "\\CLSID", nullptr, classId))
        return FALSE;
    return ReadServer(classId, server) && server.progId == progId ? TRUE : FALSE;
}

INT_PTR COleInsertDialog::DoModal() {
    EnsureApplication();
    // The list is read once, and rows are added in its order, so a row number is also an index
    // into servers.
    const std::vector<InsertableServer> servers = InsertableServers();
    CWnd* owner = CWnd::GetSafeOwner(m_pParent);
    QPointer<QDialog> dialog = new QDialog(OwnerWidgetOf(owner ? owner->m_hWnd : nullptr));
    dialog->setWindowTitle(QStringLiteral("Insert Object"));
    dialog->setFont(DialogFont());
    auto* layout = new QVBoxLayout(dialog);
    auto* label = new QLabel(QStringLiteral("Object &Type:"), dialog);
    auto* list = new QListWidget(dialog);
    label->setBuddy(list);
    for (const InsertableServer& server : servers)
        list->addItem(ToQt(server.name));
    auto* result = new QGroupBox(QStringLiteral("Result"), dialog);
    auto* resultLayout = new QVBoxLayout(result);
    auto* resultText = new QLabel(result);
    resultText->setWordWrap(true);
    resultLayout->addWidget(resultText);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(result);
    layout->addWidget(buttons);
    // The lambda copies servers, so it stays usable for as long as the dialog lives. OK is enabled
    // only for a real row; a cleared list gives row -1.
    QObject::connect(list, &QListWidget::currentRowChanged, dialog, [=](int row) {
        const bool chosen = row >= 0 && row < static_cast<int>(servers.size());
        resultText->setText(chosen ? QStringLiteral("Inserts a new %1 object into your document.")
                                         .arg(ToQt(servers[static_cast<size_t>(row)].name))
                                   : QString());
        buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen);
    });
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog] { dialog->accept(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog] { dialog->accept(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, [dialog] { dialog->reject(); });
    // OK starts disabled; selecting row 0 runs the handler above, which enables it whenever there
    // is at least one server.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    if (!servers.empty())
        list->setCurrentRow(0);
    list->setFocus();
    dialog->resize(360, 320);

    HWND window = AdoptWidget(dialog, "#32770", nullptr, nullptr, 0);
    bool running = false;
    int answer = IDCANCEL;
    ModalRequest request;
    request.kind = ModalKind::Dialog;
    request.window = window;
    request.caption = FromQt(dialog->windowTitle());
    request.run = [&]() {
        running = true;
        const int code = dialog->exec();
        running = false;
        answer = code == QDialog::Accepted ? IDOK : IDCANCEL;
        return answer;
    };
    // A request may end the dialog from outside. The answer is stored first, and done is called
    // only while exec is running and the dialog still exists.
    request.end = [&](int code) {
        answer = code;
        if (dialog && running)
            dialog->done(code == IDOK ? QDialog::Accepted : QDialog::Rejected);
    };
    request.running = [&]() { return running && dialog && dialog->isVisible(); };
    RunModal(request);
    // The row is read before the window is destroyed. If the dialog is already gone, row -1 makes
    // the result IDCANCEL.
    const int row = dialog ? list->currentRow() : -1;
    if (dialog)
        ::DestroyWindow(window);
    if (answer != IDOK || row < 0 || row >= static_cast<int>(servers.size()))
        return IDCANCEL;
    m_selection = servers[static_cast<size_t>(row)];
    return IDOK;
}

} // namespace qrt::ui
