// Name matching and placing of files that a host transfer delivered.
#include "engine/CTheosFileTransfer.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/EngineResources.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

CString Upper(const CString& text) {
    CString result = text;
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// The last-write time of a file as one number, 0 when it cannot be had.
ULONGLONG LastWriteTime(LPCSTR path) {
    const CString full(path);
    const std::size_t slash = full.find_last_of('/');
    const CString name = slash == CString::npos ? full : full.substr(slash + 1);
    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    ULONGLONG time = 0;
    do {
        // The search ignores letter case; only the file itself counts.
        if (name == data.cFileName) {
            time = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                   data.ftLastWriteTime.dwLowDateTime;
            break;
        }
    } while (FindNextFile(find, &data));
    FindClose(find);
    return time;
}

bool CanOpen(LPCSTR path, UINT flags) {
    CFile file;
    return file.Open(path, flags) != FALSE;
}

} // namespace

void CTheosFileTransfer::ResetData() {
    m_strFirstName.clear();
    m_strSecondName.clear();
    m_byReceiveFlags = 0;
    m_nValue1 = 0;
    m_nValue2 = 0;
}

BOOL CTheosFileTransfer::IsFileNameValidForWildCard(const CString& fileName, const CString& pattern) {
    const CString name = Upper(fileName);
    const CString wild = Upper(pattern);
    const std::size_t star = wild.find('*');
    if (star == CString::npos) {
        if (wild.find('\\') == CString::npos)
            return name == wild ? TRUE : FALSE;
        return wild.find(name) != CString::npos ? TRUE : FALSE;
    }
    if (wild == "*" || wild == "*.*")
        return TRUE;
    const CString prefix = wild.substr(0, star);
    const CString suffix = wild.substr(star + 1);
    const std::size_t prefixAt = name.find(prefix);
    const std::size_t suffixAt = name.find(suffix);
    if (prefixAt == CString::npos || suffixAt == CString::npos)
        return FALSE;
    return (prefixAt < suffixAt || (prefixAt == 0 && suffixAt == 0)) ? TRUE : FALSE;
}

int CTheosFileTransfer::CopyFileUsingReceiveFlags(LPCSTR source, LPCSTR destination) {
    auto copy = [this, source, destination]() -> int {
        if (m_byReceiveFlags & ConvertLineEnds)
            return ConvertLFtoCRLF(source, destination) ? 1 : 0;
        return CopyFile(source, destination, FALSE) ? 1 : 0;
    };
    if (!CanOpen(destination, CFile::modeRead | CFile::shareDenyNone))
        return copy();
    // Opening for writing without truncation tests the destination without changing it.
    if (!CanOpen(source, CFile::modeRead | CFile::shareDenyNone) ||
        !CanOpen(destination, CFile::modeWrite | CFile::modeNoTruncate | CFile::shareDenyNone))
        return 0;

    if (m_byReceiveFlags & RefuseExisting)
        return -1;
    // A file the copy replaces keeps its own mode and owner; through a link, the file it leads to is
    // replaced.
    if (m_byReceiveFlags & AskBeforeOverwrite) {
        // The question names the file that would be replaced; a link the copy would refuse is refused
        // unasked.
        CString target;
        if (!FollowLinksForWriting(destination, target))
            return copy();
        CString question = LoadEngineString(IDS_TE_OVERWRITE_FILE);
        const std::size_t at = question.find("%s");
        if (at != CString::npos)
            question.replace(at, 2, target);
        // A question with the program's caption; No unless the user chooses otherwise, since the file is
        // the user's and Yes replaces it.
        if (ShowEngineMessage(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            return copy();
        return Kept;
    }
    if (m_byReceiveFlags & KeepExisting)
        return Kept;
    if (m_byReceiveFlags & ReplaceIfNewer)
        return LastWriteTime(source) > LastWriteTime(destination) ? copy() : Kept;
    return copy();
}

BOOL CTheosFileTransfer::ConvertLFtoCRLF(LPCSTR source, LPCSTR destination) {
    CFile in;
    FileReplacement replacement;
    CFile out;
    if (!in.Open(source, CFile::modeRead | CFile::shareDenyNone))
        return FALSE;
    if (!out.OpenReplacement(destination, replacement))
        return FALSE;
    // A failed read or write is reported, so that a cut-off copy never passes for a complete one.
    try {
        std::vector<BYTE> input(8192);
        std::vector<BYTE> output;
        output.reserve(input.size() * 2);
        for (;;) {
            const UINT got = in.Read(input.data(), static_cast<UINT>(input.size()));
            if (got == 0)
                break;
            output.clear();
            for (UINT i = 0; i < got; ++i) {
                if (input[i] == '\n')
                    output.push_back('\r');
                output.push_back(input[i]);
            }
            out.Write(output.data(), static_cast<UINT>(output.size()));
        }
        out.Close();
    } catch (const CException&) {
        out.Abort();
        return FALSE;
    }
    return replacement.Commit();
}
