// What of a job the printer's print system already has. A job's documents are its print lines, taken
// in the order of its control file; for each one handed over, the job's log (a file beside the control
// file) holds the job-uuid the document was sent under and, once the print system answered, the
// identifier it gave. The entry of a document is written before the document goes, so that however the
// server is stopped, a job taken up again (at the next start, or when its printer is back) never sends
// a document twice: one with an answer is passed over, one without is first looked for in the print
// system by its uuid.
//
// A document goes to CUPS held, and is released only once its answer is noted: a request that reaches
// CUPS after the server gave up on it (sent it again, or the job was removed) waits there, never prints
// by itself, and is cancelled by its uuid.
//
// A release is noted before it is asked for, with the witness the print system made of its restarts (see
// PrintSystemRestartedSince): a print system restarted once it printed the document and before it noted so
// may bring the document back held, and one restarted before it saved the document at all forgets it. A
// document whose release was asked for and not confirmed is released again only where the print system
// still holds it and has not restarted since (the release never took); otherwise it is never released or
// sent again.
//
// Entries are appended, one line each: "<line> <uuid> held" before (a document sent held), "<line> <uuid>
// <id> held" once the print system took it (and again when it did not release it), "<line> <uuid> <id>
// releasing" before its release is asked for, "<line> <uuid> <id>" once it was released (or, for a
// document sent without a hold, as soon as it was taken), "<line> <uuid> none" when the print system
// refused it, "<line> <uuid> operator <why>" once the document may have printed and its job waits for the
// operator (why: a word for the reason; it holds until a later line of the document). "<line> <uuid>" is a
// document sent without a hold whose answer was not heard, as earlier versions wrote it. A line the server
// did not finish (it was stopped while writing it) is not read.
#pragma once

#include <map>
#include <vector>

#include "platform/Types.h"

namespace qrt::lpd {

class CHandOverLog {
public:
    // The log file that belongs to a control file.
    static CString FileName(const CString& controlPath);
    // A new job-uuid, "urn:uuid:" and a random (version 4) uuid.
    static CString NewUuid();
    // Whether the text has the form NewUuid gives.
    static bool IsNewUuidForm(const CString& text);

    // Reads the job's log; a job without one has handed nothing over.
    void Open(const CString& controlPath);

    struct Entry {
        CString uuid;
        bool answered = false; // the print system took the document, as id
        DWORD id = 0;
        bool held = false;      // sent held and not released yet
        bool releasing = false; // held, and its release asked for without an answer
        DWORD witness = 0;      // while releasing: the print system's witness of its restarts (0: none)
        CString operatorHold;   // why it may have printed and waits for the operator (empty: it does not)
    };
    // The entry of the line-th print line (from 0); null when it was never sent.
    const Entry* Find(size_t line) const;
    // Every print line's entry, by line.
    const std::map<size_t, Entry>& Entries() const { return m_entries; }
    // The uuids of the documents that may still reach the print system, or wait there held: those sent
    // and not released. A job that ends without printing them withdraws them.
    std::vector<CString> Unsettled() const;
    // Written (and on disk) before the document goes; false when the log cannot be written, and then the
    // document must not go.
    bool Sending(size_t line, const CString& uuid, bool held);
    // The print system has the document under that identifier (held: not released yet, and known not to be).
    bool Sent(size_t line, const CString& uuid, DWORD id, bool held);
    // Written (and on disk) before the release of a held document is asked for; false when the log cannot
    // be written, and then the release must not be asked for.
    bool Releasing(size_t line, const CString& uuid, DWORD id, DWORD witness);
    // The print system answered that it does not take the document: it was never handed over.
    bool NotTaken(size_t line, const CString& uuid);
    // The document may have printed, and its job waits for the operator, for the reason why (one word).
    bool HeldForOperator(size_t line, const CString& uuid, const CString& why);

private:
    bool Append(const CString& text);

    CString m_path;
    std::map<size_t, Entry> m_entries;
};

} // namespace qrt::lpd
