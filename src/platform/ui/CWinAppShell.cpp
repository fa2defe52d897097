// The application's registration with the desktop: the document types it opens and the entry that
// starts it on such a file, in the XDG folders of the user's data home (applications/ and
// mime/packages/), as the desktop's file managers read them.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/DesktopEntry.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/SpecialFolders.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CWinApp.h"

namespace {

CString XmlText(const CString& text) {
    CString escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

CString Lower(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Writes the file unless it already holds exactly this text, so that a later start changes nothing;
// true when it was written.
bool WriteIfChanged(const std::filesystem::path& path, const CString& text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream current;
        current << in.rdbuf();
        if (in && current.str() == text)
            return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    return WriteFileReplacing(path.c_str(), text) != FALSE;
}

bool g_shellOpen = false;

} // namespace

void CWinApp::EnableShellOpen() {
    g_shellOpen = true;
}

void CWinApp::RegisterShellFileTypes(BOOL) {
    if (!g_shellOpen)
        return;
    char module[MAX_PATH] = {};
    if (GetModuleFileName(nullptr, module, sizeof module) == 0)
        return;
    const CString program = module;
    const CString programName = std::filesystem::path(program).stem().string();
    const std::filesystem::path data = GetUserDataHome();
    CString mimeTypes;
    bool typesWritten = false;
    for (const CDocTemplate* docTemplate : m_templates) {
        CString extension, typeId, typeName;
        if (!docTemplate->GetDocString(extension, CDocTemplate::filterExt) || extension.size() < 2 ||
            extension[0] != '.' || !docTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId) ||
            typeId.empty())
            continue;
        docTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName);
        const CString mimeType = "application/x-" + Lower(typeId);
        if (mimeTypes.find(mimeType + ";") != CString::npos)
            continue;
        mimeTypes += mimeType + ";";
        typesWritten |= WriteIfChanged(
            data / "mime" / "packages" / (programName + "-" + Lower(typeId) + ".xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"" +
                mimeType + "\">\n    <comment>" + XmlText(typeName.empty() ? typeId : typeName) +
                "</comment>\n    <glob pattern=\"*" + XmlText(extension) +
                "\"/>\n  </mime-type>\n</mime-info>\n");
    }
    if (mimeTypes.empty())
        return;
    const bool entryWritten = WriteIfChanged(data / "applications" / ("quorbis-" + programName + ".desktop"),
                                             "[Desktop Entry]\nType=Application\nName=" + m_appName +
                                                 "\nExec=" + qrt::DesktopExecArgument(program) +
                                                 " %f\nTerminal=false\nMimeType=" + mimeTypes + "\n");
    // The desktop reads its caches, not these files: they are refreshed for what changed.
    qrt::RefreshDesktopCaches(data.string(), typesWritten, entryWritten);
}
