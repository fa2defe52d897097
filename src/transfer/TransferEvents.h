// What a transfer engine tells its owner while it runs, and how it ended. The transfer objects that the
// terminal drives implement ITransferEvents by posting their progress messages to the progress dialog;
// tests implement it by recording.
#pragma once

#include "platform/Types.h"

#include <cstdio>
#include <string>

namespace qrt::transfer {

// A file that arrived complete.
struct ReceivedFile {
    CString announced;  // the name exactly as the sender announced it (for display only)
    CString baseName;   // its last component, safe to join to a folder
    CString path;       // where the data are: a file inside the receive folder
};

class ITransferEvents {
public:
    virtual ~ITransferEvents() = default;
    // Polled between steps: false once the user asked to cancel.
    virtual bool Continue() = 0;
    // The file now being transferred.
    virtual void OnFileName(const CString& name) = 0;
    // A status line ("Packet timeout retrying, attempt 2").
    virtual void OnStatus(const CString& text) = 0;
    // Bytes done of a total (0: not known).
    virtual void OnProgress(ULONGLONG done, ULONGLONG total) = 0;
    // A received file is complete; partial files are never reported.
    virtual void OnFileReceived(const ReceivedFile& file) = 0;
    // Around each write or seek of a received file (true before, false after), for owners that give
    // the connection back to the terminal meanwhile.
    virtual void OnFileAccess(bool /*begins*/) {}
    // True once nobody waits for the transfer any more (its owner is going): work that would otherwise
    // go on as long as the other side does, such as reading what a stopped sender still sends, ends.
    virtual bool Abandoned() { return false; }
    // What the host sent while a receive waited for its sender to start (a command's echo, its output):
    // the session's, for the screen, in order.
    virtual void OnHostOutput(const std::string& /*bytes*/) {}
};

// How a transfer ended. ok is true only when every file was delivered (or skipped by the receiver's
// choice) and the batch ended as the protocol requires.
struct TransferResult {
    bool ok = false;
    bool cancelled = false;  // the user cancelled
    int status = 0;          // the engine's own end code (0 on success)
    CString reason;          // the text to show when !ok
    int filesCompleted = 0;
    CStringArray skipped;    // files the receiver declined
    CString partLeft;        // a send that ended inside a file: that file's name, of which the receiver
                             // may keep the part it got
};

// The progress line both libraries show: bytes while the total is unknown or small, K above 1024.
inline CString FormatProgress(ULONGLONG done, ULONGLONG total) {
    char text[96];
    if (total == 0)
        std::snprintf(text, sizeof text, "%llu bytes transferred", static_cast<unsigned long long>(done));
    else if (total > 1024)
        std::snprintf(text, sizeof text, "%llu K of %llu K transferred",
                      static_cast<unsigned long long>(done >> 10), static_cast<unsigned long long>(total >> 10));
    else
        std::snprintf(text, sizeof text, "%llu of %llu bytes transferred", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total));
    return text;
}

// The percent posted beside the progress line (only when the total is known).
inline unsigned ProgressPercent(ULONGLONG done, ULONGLONG total) {
    return total == 0 ? 0u : static_cast<unsigned>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

} // namespace qrt::transfer
