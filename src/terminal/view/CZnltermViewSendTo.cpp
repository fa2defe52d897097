// The terminal view: "Send To", which hands the marked text to the installation's mail program in a
// private temporary file, or to the desktop's mail composer when that program is not installed. The
// text travels as one argument (or in the file), never through a shell.
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "terminal/view/CZnltermView.h"
#include "utils/RegistryHelpers.h"

namespace {

// The mail program of the installation, found once per process.
const CString& MailProgram() {
    static const CString program = [] {
        CString folder;
        GetRegValue(HKEY_LOCAL_MACHINE, "Install\\General", "InstallPath", REG_SZ + REG_CSTRING, &folder, 0,
                    1);
        if (folder.empty())
            return CString();
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        return folder + "qrtmail";
    }();
    return program;
}

// A private temporary file holding the text, named "...XT" for the mail program; "" on failure.
CString WriteMailFile(const CString& text) {
    const CString made = CreatePrivateTempFile("QRT");
    if (made.size() < 2)
        return {};
    CString path = made;
    path.replace(path.size() - 2, 2, "XT");
    if (std::rename(made.c_str(), path.c_str()) != 0) {
        std::remove(made.c_str());
        return {};
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file && std::fclose(file) != 0)
        return {};
    return written ? path : CString();
}

} // namespace

void CZnltermView::OnSendTo() {
    if (!ClipboardAllowed())
        return;
    const CString text = GetSelectionString();
    const CString& program = MailProgram();
    if (!program.empty() && IsExecutableFile(program)) {
        const CString file = WriteMailFile(text);
        if (!file.empty() && LaunchProgram(CStringArray{program, file}) > 32)
            return; // the file is the mail program's now
        if (!file.empty())
            std::remove(file.c_str());
    }
    // The desktop's own composer, with the text as the message.
    if (LaunchProgram(CStringArray{"xdg-email", "--body", text}) <= 32)
        AfxMessageBox("The mail program could not be started.", MB_OK | MB_ICONEXCLAMATION);
}

void CZnltermView::OnUpdateSendTo(CCmdUI* ui) {
    ui->Enable(ClipboardAllowed() && GetProfileInt("MAIL", "MAPI", 0) == 1 && m_nFinishedSelection != 0);
}
