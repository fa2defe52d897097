// What a stopped capture's pipe, terminal or device still holds for a slow reader: the reader goes on
// taking it in the background, kept alive here (not by any window or its loop), so that neither the stop
// nor the window waits on it. A reader that stops for good leaves the rest to be kept by the caller; the
// program's end waits on the readers only within a short bound.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/CFile.h"
#include "platform/WriteBehind.h"

class CaptureDeliveries {
public:
    // What a reader did not take: the file it was for, why, and the bytes, in order: `unsent`, then the
    // file `rest` (a temporary one, which the keeper removes) from `restFrom` on. For a reader that went,
    // `sent` bytes went to it, the last `pipeHeld` of which may not have reached it (what its pipe held).
    struct Left {
        CString file;
        CString reason;
        std::string unsent;
        CString rest;
        ULONGLONG restFrom = 0;
        ULONGLONG sent = 0;
        UINT pipeHeld = 0;
    };
    using Keep = std::function<void(const Left&)>;

    // Takes the capture's file and its writer over, sealing the writer: the file closes once its reader
    // has everything. `temporary`, when given, is the file the writer follows, removed once delivered.
    // `keepAtEnd` keeps what is left should the program end unexpectedly (its display lost) before Finish.
    static void Hand(std::unique_ptr<CFile> file, std::unique_ptr<WriteBehind> behind, const CString& name,
                     Keep keepAtEnd, const CString& temporary = {});
    // The turn a new writer into the file waits for: the last delivery into the same file still going;
    // null when there is none.
    static std::shared_ptr<const WriteBehind::Turn> TurnBefore(const CFile& file);
    // Hands over, for keeping, what the readers that went did not take; drops those done.
    static std::vector<Left> TakeStopped();
    // The program's end: waits while the readers still take what they hold, no longer than
    // CFile::kSpecialStallWait without progress nor `boundMs` in all, and hands over what is left.
    static std::vector<Left> Finish(unsigned boundMs = kEndWait);
    // How many deliveries are still going on.
    static std::size_t Pending();

    static constexpr unsigned kEndWait = 5000; // milliseconds

private:
    struct Delivery;
    static std::vector<std::unique_ptr<Delivery>>& All();
};
