// The framework's exceptions: what a damaged or truncated archive, a failed file operation or an
// out-of-range argument raises. They are thrown by value and caught by reference (CException& catches
// them all); they are also std::exceptions whose what() names the cause and the file.
#pragma once

#include <exception>

#include "platform/CObject.h"

class CException : public CObject, public std::exception {
    DECLARE_DYNAMIC(CException)
public:
    const char* what() const noexcept override;
    // The cause alone, without the file name, to stand after a message that names the file itself.
    const CString& GetReason() const { return m_strReason; }

protected:
    CException() = default;
    // The texts what() and GetReason() give; derived classes set them when they are made.
    CString m_strMessage;
    CString m_strReason;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        genericException,
        readOnly,  // a store into a loading archive
        endOfFile, // the data ends before the value being read
        writeOnly, // a load from a storing archive
        badIndex,  // an object or class index that names nothing of its kind
        badClass,  // an unknown class name, a class of the wrong kind, or one that cannot be stored
        badSchema, // a class stored under a schema that it does not accept
    };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);

    int m_cause;
    CString m_strFileName;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    // reason: a more precise text than the cause's (a folder or a device where a file was meant, which
    // the cause calls access denied), or null for the cause's own.
    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszFileName = nullptr,
                            LPCSTR reason = nullptr);

    // The cause that stands for a system error code.
    static int OsErrorToException(LONG lOsError);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError; // the system error code, -1 when none applies
    CString m_strFileName;
};

// An index or argument outside what the called operation accepts.
class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException();
};

[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowInvalidArgException();
