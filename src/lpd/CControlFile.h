// Reads a received job's control file (RFC 1179 control-file lines as the host sent them) together
// with the server's own map of the job's data files ("[" + remote name + "=" + local path lines, kept in
// a file of their own beside the control file). Local paths come only from that map and only when they
// name one of the job's own data files in the server's spool folder (the data files of job number N are
// "DF" N "." and a counter): nothing the host writes can make the server print or delete another file, nor
// another job's.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace qrt::lpd {

// Print-line kinds: f, l, o, p.
enum PrintKind { kFormatted = 0, kLiteral = 1, kPostScript = 2, kPr = 3 };

struct PrintFile {
    PrintKind kind = kFormatted;
    CString remoteName;
    CString localPath;
};

class CControlFile {
public:
    // The map file that belongs to a control file.
    static CString MapFileName(const CString& controlPath);
    // Lines ended by CR, LF or any pair of them; a last line without an end is dropped.
    static std::vector<CString> SplitLines(const std::string& bytes);
    // True when path is spoolFolder + "/" + a data-file name ("DF" 6 digits "." 3 digits), of the job whose
    // control file is controlPath ("CF" and the same 6 digits).
    static bool IsSpoolDataFile(const CString& path, const CString& spoolFolder, const CString& controlPath);

    // Writes a spool file of the server's own anew, whole or not at all: whatever is at the path goes (a link
    // too, never followed) once the new file is written; a new one is private to the user. False when it
    // could not be written whole (what was there is then left as it was).
    static bool WriteSpoolFile(const CString& path, const std::string& bytes);

    // The local data files that the map of a control file lists (only the job's own).
    static std::vector<CString> MappedFiles(const CString& controlPath, const CString& spoolFolder);

    // Reads both files; false when the control file cannot be read.
    bool Open(const CString& controlPath, const CString& spoolFolder);
    // The rest of the first "P" line without its control bytes; empty without one.
    CString GetUser() const;
    void Rewind() { m_next = 0; }
    // The next print line (f, l, o, p) whose data file the map lists; print lines naming a file that was
    // not received are passed over. False at the end.
    bool NextPrintFile(PrintFile* file);

private:
    std::vector<CString> m_lines;
    std::vector<std::pair<CString, CString>> m_map; // remote name -> local path
    size_t m_next = 0;
};

} // namespace qrt::lpd
