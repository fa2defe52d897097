// The framework's exceptions and the mapping from system error codes to file-exception causes.
#include "platform/CException.h"

// Each exception class is registered with its base class, giving it run-time class information.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)

namespace {

CString WithFileName(const char* text, const CString& fileName) {
    CString message = text;
    // An empty name adds nothing: "unexpected end of archive" alone, or "unexpected end of archive
    // (a.ses)" when a name is given.
    if (!fileName.empty())
        message += " (" + fileName + ")";
    return message;
}

const char* ArchiveCauseText(int cause) {
    switch (cause) {
    case CArchiveException::none:
        return "no error";
    case CArchiveException::readOnly:
        return "write to an archive opened for loading";
    case CArchiveException::endOfFile:
        return "unexpected end of archive";
    case CArchiveException::writeOnly:
        return "read from an archive opened for storing";
    case CArchiveException::badIndex:
        return "invalid object or class index in archive";
    case CArchiveException::badClass:
        return "unexpected or unknown class in archive";
    case CArchiveException::badSchema:
        return "unsupported class schema in archive";
    // genericException and any cause outside the enum share the general format text.
    default:
        return "invalid archive format";
    }
}

const char* FileCauseText(int cause) {
    // The texts follow the order of CFileException's cause enum, so a cause indexes the table
    // directly.
    static const char* const texts[] = {
        "no error",
        "file error",
        "file not found",
        "invalid path",
        "too many open files",
        "access denied",
        "invalid file",
        "cannot remove the current folder",
        "folder full",
        "invalid seek",
        "hardware I/O error",
        "sharing violation",
        "lock violation",
        "disk full",
        "end of file",
    };
    // A negative cause, or one past the table, falls back to "file error".
    return cause >= 0 && cause < static_cast<int>(std::size(texts)) ? texts[cause] : "file error";
}

} // namespace

const char* CException::what() const noexcept {
    return m_strMessage.c_str();
}

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName ? lpszArchiveName : "") {
    m_strReason = ArchiveCauseText(cause);
    m_strMessage = WithFileName(m_strReason.c_str(), m_strFileName);
}

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName, LPCSTR reason)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName ? lpszFileName : "") {
    // A given reason replaces the cause's text in both GetReason and what().
    m_strReason = reason ? reason : FileCauseText(cause);
    m_strMessage = WithFileName(m_strReason.c_str(), m_strFileName);
}

int CFileException::OsErrorToException(LONG lOsError) {
    // The cast makes the compare unsigned: -1 becomes 0xFFFFFFFF, matches no case, and maps to
    // genericException.
    switch (static_cast<DWORD>(lOsError)) {
    case ERROR_SUCCESS:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    // Errors for a file or folder that already exists are reported as accessDenied.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    // The cause is derived from the code, while the code itself is kept in m_lOsError.
    throw CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

CInvalidArgException::CInvalidArgException() {
    // No file or code applies, so the message and the reason are the same text.
    m_strMessage = m_strReason = "invalid argument";
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    throw CArchiveException(cause, lpszArchiveName);
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    throw CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowInvalidArgException() {
    throw CInvalidArgException();
}
