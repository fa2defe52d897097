// The file engine the ZMODEM engine reads and writes files through: an abstract file with its date and
// time, plus the walk over a list of names (wildcards in the last component, optionally descending into
// folders). Times are kept as UTC fields; the wire carries seconds since 1970 UTC.
#pragma once

#include "platform/Types.h"

#include <cstddef>

namespace qrt::transfer {

class GFFileIO {
public:
    // Return codes of the operations (0 is success).
    enum : int {
        AlreadyOpen = -950,
        OpenFailed = -951,
        CloseFailed = -952,
        NotOpen = -953,
        SeekFailed = -954,
        TellFailed = -955,
        NoMemory = -956,
    };

    virtual ~GFFileIO() = default;

    // Starts a walk over names (each a path whose last component may hold * and ?).
    virtual int Initialize(const CStringArray& names, int descend) = 0;
    // Modes: "r" read (must exist); "w" write, created or truncated; "wr" read and write, opened or
    // created; "a" read and write, opened or created, "ab" also moves to the end; "x" a new file only.
    virtual int Open(const CString& name, const char* mode) = 0;
    virtual int Close() = 0;
    virtual int SetCurrentPosition(LONGLONG offset, int origin) = 0;
    virtual LONGLONG GetCurrentPosition() = 0;
    // Sets the open file's modification time from the time fields.
    virtual int SetTimeDate() = 0;
    // Takes the current file's modification time into the time fields.
    virtual int GetTimeDate() = 0;
    virtual LONGLONG GetLength() = 0;
    // The next file of the walk into GetName(): 1, or 0 at the end.
    virtual int GetNextName() = 0;
    // Bytes written / read; GetBuffer with convert turns CR LF pairs into LF.
    virtual int PutBuffer(const BYTE* data, size_t length) = 0;
    virtual int GetBuffer(BYTE* data, size_t length, int convert) = 0;
    // One byte: GetChar gives 1 with the byte, 0 at the end of the file; PutChar the count written.
    virtual int GetChar(BYTE* byte) = 0;
    virtual int PutChar(BYTE byte) = 0;
    virtual int Flush() = 0;
    // Lowers the cached length by one for every CR LF pair of the file (the length after conversion).
    virtual int AdjustSizeForCRLFtoLF() = 0;

    virtual void ResetLength() { m_length = -1; }
    virtual const CString& GetName() const { return m_name; }
    virtual void SetName(const CString& name) { m_name = name; }

    // Time fields from and to seconds since 1970 (UTC) and the Julian day number.
    virtual void SetFromUnixTime(LONGLONG seconds);
    virtual LONGLONG ToUnixTime() const;
    virtual void SetFromJulianDay(LONG day);
    virtual LONG ToJulianDay() const;
    void SetTimeFields(int year, int month, int day, int hour, int minute, int second);
    void GetTimeFields(int& year, int& month, int& day, int& hour, int& minute, int& second) const;

protected:
    int m_year = 1970, m_month = 1, m_day = 1, m_hour = 0, m_minute = 0, m_second = 0;
    LONGLONG m_length = -1; // cached, -1 = not known
    int m_descend = 0;
    CString m_name; // the current file's full name
};

} // namespace qrt::transfer
