/*
 * Keeps capture writers going after their capture has stopped. Each handed-over file and its
 * sealed writer is held in one static list until its reader has taken everything, or until its
 * reader has ended. Hand adds to the list and installs a stop keeper; the keeper's callback runs
 * Finish and passes each Left to the caller's keep function. TakeStopped and Finish remove
 * deliveries from the list. A delivery whose writer ended is reported as a Left, and one that is
 * done is dropped with its temporary file. TurnBefore finds the newest delivery into the same file
 * by device and inode. When the list empties, the keeper is withdrawn unless it is the one
 * running.
 */
#include "terminal/document/CaptureDeliveries.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/ui/TerminationRequest.h"

struct CaptureDeliveries::Delivery {
    // The writer goes before its file.
    std::unique_ptr<CFile> file;
    std::unique_ptr<WriteBehind> behind;
    CString name;
    CString temporary;
    // Filled from GetFileId when handed over; `known` stays false if that call failed, and
    // TurnBefore then never matches this delivery.
    ULONGLONG device = 0;
    ULONGLONG inode = 0;
    bool known = false; // device and inode

    // `gone`: the reader went (what its pipe held may have gone with it), rather than being left behind.
    Left End(const CString& reason, bool gone) {
        // The Left is built while the writer still exists, since its unsent bytes and the offset
        // into `temporary` (restFrom) come from it.
        Left left{name, reason, behind->TakeUnsent(), temporary, behind->FollowedTo()};
        if (gone) {
            left.sent = behind->Sent();
            left.pipeHeld = behind->PipeHeld();
        }
        behind.reset();
        file->Abort();
        file.reset();
        return left;
    }
    // Delivered whole: nothing of it is kept.
    void Drop() {
        // The Left and its empty reason are thrown away; the temporary file is deleted only after
        // End has released the writer that follows it.
        End({}, false);
        if (!temporary.empty())
            DeleteFile(temporary.c_str());
    }
};

namespace {

// Deliveries live on the program's main thread only; what they keep at an unexpected end is kept once.
std::unique_ptr<qrt::ui::StopKeeper>& Keeper() {
    static std::unique_ptr<qrt::ui::StopKeeper> keeper;
    return keeper;
}

bool g_keeping = false; // the keeper runs: it is not withdrawn from inside itself

void Withdraw() {
    if (!g_keeping)
        Keeper().reset();
}

} // namespace

std::vector<std::unique_ptr<CaptureDeliveries::Delivery>>& CaptureDeliveries::All() {
    static std::vector<std::unique_ptr<Delivery>> all;
    return all;
}

void CaptureDeliveries::Hand(std::unique_ptr<CFile> file, std::unique_ptr<WriteBehind> behind,
                             const CString& name, Keep keepAtEnd, const CString& temporary) {
    // Deliveries done by now go: their readers have everything.
    auto& all = All();
    // Each new hand-over first sweeps out finished deliveries, so the list does not grow with ones
    // whose readers already have everything.
    for (auto it = all.begin(); it != all.end();) {
        if ((*it)->behind->Done()) {
            (*it)->Drop();
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    auto delivery = std::make_unique<Delivery>();
    // The file id is read before the file is moved into the delivery, while `file` still holds it.
    delivery->known = file->GetFileId(&delivery->device, &delivery->inode) != FALSE;
    behind->Seal();
    delivery->file = std::move(file);
    delivery->behind = std::move(behind);
    delivery->name = name;
    delivery->temporary = temporary;
    all.push_back(std::move(delivery));
    // Replacing Keeper() here while the keeper's own callback runs Finish would destroy the
    // running callback, so a hand-over during keeping adds to the list only.
    if (g_keeping)
        return;
    // Every hand-over replaces the keeper, so only the latest `keepAtEnd` is used, for all
    // deliveries still in the list.
    Keeper() = std::make_unique<qrt::ui::StopKeeper>([keep = std::move(keepAtEnd)] {
        g_keeping = true;
        for (const Left& left : Finish())
            keep(left);
        g_keeping = false;
    });
}

std::shared_ptr<const WriteBehind::Turn> CaptureDeliveries::TurnBefore(const CFile& file) {
    ULONGLONG device = 0;
    ULONGLONG inode = 0;
    if (!file.GetFileId(&device, &inode))
        return nullptr;
    const auto& all = All();
    // Searched newest first, so when several deliveries go into the same file, the turn returned
    // is that of the last one handed over.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        const Delivery& delivery = **it;
        if (delivery.known && delivery.device == device && delivery.inode == inode)
            return delivery.behind->GetTurn();
    }
    return nullptr;
}

std::vector<CaptureDeliveries::Left> CaptureDeliveries::TakeStopped() {
    std::vector<Left> stopped;
    auto& all = All();
    for (auto it = all.begin(); it != all.end();) {
        Delivery& delivery = **it;
        // Ended is tested before Done, so a writer that reports both is handed back as stopped
        // rather than silently dropped.
        if (delivery.behind->Ended()) {
            stopped.push_back(delivery.End(delivery.behind->Reason(), true));
        } else if (delivery.behind->Done()) {
            delivery.Drop();
        } else {
            ++it;
            continue;
        }
        // Both the stopped and the done branches erase here; the `continue` above keeps a
        // still-going delivery.
        it = all.erase(it);
    }
    if (all.empty())
        Withdraw();
    return stopped;
}

std::vector<CaptureDeliveries::Left> CaptureDeliveries::Finish(unsigned boundMs) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto progressed = start;
    std::size_t held = 0;
    for (;;) {
        std::size_t now = 0;
        bool going = false;
        for (const auto& delivery : All())
            if (!delivery->behind->Ended() && !delivery->behind->Done()) {
                now += delivery->behind->Held();
                going = true;
            }
        const auto at = Clock::now();
        if (now < held)
            progressed = at;
        held = now;
        // Progress means the total still held fell between two polls. For example, 1000 then 800
        // bytes resets the stall clock. A first poll cannot count, since `held` starts at 0.
        if (!going || at - progressed >= std::chrono::milliseconds(CFile::kSpecialStallWait) ||
            at - start >= std::chrono::milliseconds(boundMs))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Readers that ended in the meantime are reported with what was sent; the rest are cut off
    // with `gone` false, so their sent and pipeHeld stay 0.
    std::vector<Left> left = TakeStopped();
    for (auto& delivery : All())
        left.push_back(delivery->End("the program ended before the program reading it took it all", false));
    All().clear();
    // From inside the keeper, g_keeping is set and the keeper is left in place.
    Withdraw();
    return left;
}

std::size_t CaptureDeliveries::Pending() {
    std::size_t going = 0;
    for (const auto& delivery : All())
        going += delivery->behind && !delivery->behind->Ended() && !delivery->behind->Done() ? 1 : 0;
    return going;
}
