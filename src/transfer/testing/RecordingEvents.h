// Transfer events that a test records, with a cancel that fires at a chosen point of the progress (so
// that a cancel lands at the same place in every run).
#pragma once

#include "transfer/TransferEvents.h"

#include <atomic>
#include <string>
#include <vector>

namespace qrt::transfer::testing {

class RecordingEvents final : public ITransferEvents {
public:
    bool Continue() override { return !cancelled; }
    void OnFileName(const CString& name) override { fileNames.push_back(name); }
    void OnStatus(const CString& text) override { statuses.push_back(text); }
    void OnProgress(ULONGLONG done, ULONGLONG /*total*/) override {
        if (cancelAtBytes && done >= cancelAtBytes)
            cancelled = true;
        lastProgress = done;
    }
    void OnFileReceived(const ReceivedFile& file) override { received.push_back(file); }
    void OnHostOutput(const std::string& bytes) override { hostOutput.push_back(bytes); }

    std::atomic<bool> cancelled{false};
    ULONGLONG cancelAtBytes = 0;  // 0: never
    ULONGLONG lastProgress = 0;
    CStringArray fileNames;
    CStringArray statuses;
    std::vector<ReceivedFile> received;
    std::vector<std::string> hostOutput; // each piece as it was given
};

} // namespace qrt::transfer::testing
