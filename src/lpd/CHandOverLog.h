// What of a job the printer's print system already has. A job's documents are its print lines, taken
// in the order of its control file; for each one handed over, the job's log (a file beside the control
// file) holds the job-uuid the document was sent under and, once the print system answered, the
// identifier it gave. The entry of a document is written before the document goes, so that however the
// server is stopped, a job taken up again (at the next start, or when its printer is back) never sends
// a document twice: one with an answer is passed over, one without is first looked for in the print
// system by its uuid.
//
// Entries are appended, one line each ("<line> <uuid>" before, "<line> <uuid> <id>" after, "<line> <uuid>
// none" when the print system refused it); a line the server did not finish (it was stopped while writing
// it) is not read.
#pragma once

#include <map>

#include "platform/Types.h"

namespace qrt::lpd {

class CHandOverLog {
public:
    // The log file that belongs to a control file.
    static CString FileName(const CString& controlPath);
    // A new job-uuid, "urn:uuid:" and a random (version 4) uuid.
    static CString NewUuid();

    // Reads the job's log; a job without one has handed nothing over.
    void Open(const CString& controlPath);

    struct Entry {
        CString uuid;
        bool answered = false; // the print system took the document, as id
        DWORD id = 0;
    };
    // The entry of the line-th print line (from 0); null when it was never sent.
    const Entry* Find(size_t line) const;
    // Written (and on disk) before the document goes; false when the log cannot be written, and then the
    // document must not go.
    bool Sending(size_t line, const CString& uuid);
    // The print system has the document under that identifier.
    bool Sent(size_t line, const CString& uuid, DWORD id);
    // The print system answered that it does not take the document: it was never handed over.
    bool NotTaken(size_t line, const CString& uuid);

private:
    bool Append(const CString& text);

    CString m_path;
    std::map<size_t, Entry> m_entries;
};

} // namespace qrt::lpd
