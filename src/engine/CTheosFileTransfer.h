// The parameters of a host-initiated file transfer and the file-system steps around it: whether a
// received file's name fits the pattern the host asked for, and how a received file is put in place when
// a file of that name already exists. The terminal program receives into a temporary place and copies
// each file to its destination with these rules.
#pragma once

#include "platform/Types.h"

class CTheosFileTransfer {
public:
    enum : BYTE {
        AskBeforeOverwrite = 0x01,
        KeepExisting = 0x02,
        RefuseExisting = 0x04,
        ProgramFlag = 0x08, // read by the terminal program
        ReplaceIfNewer = 0x10,
        ConvertLineEnds = 0x40,
    };

    CTheosFileTransfer() = default;
    virtual ~CTheosFileTransfer() = default;

    void ResetData();
    // Compared without regard to case; a pattern holds at most one meaningful '*'.
    static BOOL IsFileNameValidForWildCard(const CString& fileName, const CString& pattern);
    // 1 when copied, Kept when the destination exists and was left as it was (the user's No, or the
    // flags), 0 when a file could not be opened or the copy failed, -1 when the destination exists and
    // RefuseExisting is set.
    enum : int { Kept = 2 };
    int CopyFileUsingReceiveFlags(LPCSTR source, LPCSTR destination);
    // Copies with every LF written as CR LF; FALSE when a file cannot be opened or the copy fails.
    static BOOL ConvertLFtoCRLF(LPCSTR source, LPCSTR destination);

    CString m_strFirstName;
    CString m_strSecondName;
    BYTE m_byReceiveFlags = 0;
    int m_nValue1 = 0; // also tested for 0x08 by the terminal program
    int m_nValue2 = 0;
};
