// The control-file reader; see CControlFile.h.
#include "lpd/CControlFile.h"

#include <fstream>
#include <sstream>

#include "platform/FileSystem.h"

namespace qrt::lpd {
namespace {

// Binary mode keeps CR bytes as sent so SplitLines sees them. When the file cannot be opened,
// *bytes is left as it was, which is why callers pass an empty string.
bool ReadWhole(const CString& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    *bytes = out.str();
    return true;
}

// "[" + remote name + "=" + local path lines. The local path is the server's and never holds a line
// end; the remote name may hold "=", so the split is the "=" after which a data file of the job follows.
std::vector<std::pair<CString, CString>> ParseMap(const std::string& map, const CString& spoolFolder,
                                                  const CString& controlPath) {
    std::vector<std::pair<CString, CString>> entries;
    for (const CString& line : CControlFile::SplitLines(map)) {
        if (line.size() < 2 || line[0] != '[')
            continue;
        // The scan starts at the last "=" and walks left until the text after it names one of this
        // job's data files. With folder "/s" and control "/s/CF000042", the line
        // "[a=b=/s/DF000042.001" splits at the second "=", giving remote "a=b".
        size_t separator = line.rfind('=');
        // The separator > 0 test keeps separator - 1 from wrapping below zero.
        while (separator != CString::npos && separator > 0 &&
               !CControlFile::IsSpoolDataFile(line.substr(separator + 1), spoolFolder, controlPath))
            separator = line.rfind('=', separator - 1);
        if (separator == CString::npos || separator < 1)
            continue;
        // An "=" right after "[" gives an empty remote name, which is kept.
        entries.emplace_back(line.substr(1, separator - 1), line.substr(separator + 1));
    }
    return entries;
}

} // namespace

CString CControlFile::MapFileName(const CString& controlPath) {
    return controlPath + ".map";
}

// For "a\r\nb\n\nc" the result is "a", "b" and "". CR then LF ends one line. The second LF is the
// same byte as the one that ended "b", so it ends an empty line. "c" has no end and is dropped.
std::vector<CString> CControlFile::SplitLines(const std::string& bytes) {
    std::vector<CString> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.emplace_back(bytes, start, i - start);
        ++i;
        // One CR/LF pair in either order ends one line.
        if (i < bytes.size() && (bytes[i] == '\r' || bytes[i] == '\n') && bytes[i] != c)
            ++i;
        start = i;
    }
    return lines;
}

bool CControlFile::IsSpoolDataFile(const CString& path, const CString& spoolFolder,
                                   const CString& controlPath) {
    CString folder = spoolFolder;
    // Trailing slashes go, but a lone "/" stays, so the root folder still compares.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // 12 is the data-file name length: "DF", 6 digits, ".", 3 digits. With folder "/var/spool",
    // "/var/spool/DF000042.007" is 10 + 1 + 12 long.
    if (path.size() != folder.size() + 1 + 12 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/')
        return false;
    const char* name = path.c_str() + folder.size() + 1;
    if (name[0] != 'D' || name[1] != 'F' || name[8] != '.')
        return false;
    for (int i : {2, 3, 4, 5, 6, 7, 9, 10, 11})
        if (name[i] < '0' || name[i] > '9')
            return false;
    // The job's own number: that of its control file.
    const CString control = controlPath.substr(controlPath.find_last_of('/') + 1);
    // "CF000042" matches "DF000042.007" because both hold 000042 at offsets 2 to 7.
    return control.size() >= 8 && control.compare(0, 2, "CF") == 0 && control.compare(2, 6, name + 2, 6) == 0;
}

bool CControlFile::WriteSpoolFile(const CString& path, const std::string& bytes) {
    // The comparison with FALSE turns the platform's result into a bool.
    return WriteFileReplacing(path.c_str(), bytes, FileReplacement::LinkAtName::Replace, 0600) != FALSE;
}

std::vector<CString> CControlFile::MappedFiles(const CString& controlPath, const CString& spoolFolder) {
    std::vector<CString> files;
    std::string map;
    // Without a readable map the list is empty. Entries come in map order, and duplicates stay.
    if (ReadWhole(MapFileName(controlPath), &map))
        for (const auto& [remote, local] : ParseMap(map, spoolFolder, controlPath))
            files.push_back(local);
    return files;
}

bool CControlFile::Open(const CString& controlPath, const CString& spoolFolder) {
    std::string bytes;
    // On failure the lines, map and position of an earlier Open are kept unchanged.
    if (!ReadWhole(controlPath, &bytes))
        return false;
    m_lines = SplitLines(bytes);
    // The map is cleared before it is read again, so a job without a map file keeps no paths from
    // an earlier job.
    m_map.clear();
    m_next = 0;
    std::string map;
    if (ReadWhole(MapFileName(controlPath), &map))
        m_map = ParseMap(map, spoolFolder, controlPath);
    return true;
}

CString CControlFile::GetUser() const {
    // The user is echoed to hosts in listings and written to the trace: control bytes are dropped.
    CString user;
    // Only the first "P" line counts. Bytes of 0x80 and up pass the filter, so "P\x1bjoe" yields
    // "joe".
    for (const CString& line : m_lines) {
        if (line.empty() || line[0] != 'P')
            continue;
        for (char c : line.substr(1))
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                user += c;
        break;
    }
    return user;
}

bool CControlFile::NextPrintFile(PrintFile* file) {
    while (m_next < m_lines.size()) {
        // m_next moves past every line it looks at, returned or not, so only Rewind makes a line
        // come back.
        const CString& line = m_lines[m_next++];
        if (line.empty())
            continue;
        PrintKind kind;
        switch (line[0]) {
        case 'f':
            kind = kFormatted;
            break;
        case 'l':
            kind = kLiteral;
            break;
        case 'o':
            kind = kPostScript;
            break;
        case 'p':
            kind = kPr;
            break;
        default:
            continue;
        }
        CString name = line.substr(1);
        // The remote name must match the whole rest of the line, byte for byte, and the first
        // matching map entry wins. Without a match the loop goes on to the next line, and *file is
        // left untouched.
        for (const auto& [remote, local] : m_map) {
            if (remote == name) {
                file->kind = kind;
                file->remoteName = name;
                file->localPath = local;
                return true;
            }
        }
    }
    return false;
}

} // namespace qrt::lpd
