// The file engine on the machine's files: buffered standard-library files, the folder walk with
// wildcards, and CR LF conversion for text sent to hosts that want bare line feeds.
#pragma once

#include "transfer/zmodem/GFFileIO.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace qrt::transfer {

class GFWin32FileEngine final : public GFFileIO {
public:
    // Deepest folder level below a listed folder that a descending walk visits.
    static constexpr int kMaxDepth = 9;

    GFWin32FileEngine() = default;
    ~GFWin32FileEngine() override;
    // One engine owns its open file; copies would close it twice.
    GFWin32FileEngine(const GFWin32FileEngine&) = delete;
    GFWin32FileEngine& operator=(const GFWin32FileEngine&) = delete;

    // With the switch on, the list is taken name by name: each entry is one file's name as written, a
    // "*" or "?" in it included, with no search and no descent into folders.
    void SetSingleNames(bool on) { m_singleNames = on; }
    int Initialize(const CStringArray& names, int descend) override;
    int Open(const CString& name, const char* mode) override;
    int Close() override;
    int SetCurrentPosition(LONGLONG offset, int origin) override;
    LONGLONG GetCurrentPosition() override;
    int SetTimeDate() override;
    int GetTimeDate() override;
    LONGLONG GetLength() override;
    int GetNextName() override;
    int PutBuffer(const BYTE* data, size_t length) override;
    int GetBuffer(BYTE* data, size_t length, int convert) override;
    int GetChar(BYTE* byte) override;
    int PutChar(BYTE byte) override;
    int Flush() override;
    int AdjustSizeForCRLFtoLF() override;

protected:
    // Takes the next list entry into the folder (with its trailing separator, or empty) and the
    // pattern; false when the list is done.
    bool GetNextWildName();
    // The first and the next entry of the current folder at a depth: files matching the pattern, or
    // with folders set the subfolders. Empty when there is none (more).
    CString FindFirst(int depth, bool folders);
    CString FindNext(int depth, bool folders);

private:
    // One folder's listing at one depth of the walk, in name order.
    struct SearchLevel {
        std::vector<std::pair<CString, bool>> entries; // name, is a folder
        size_t next = 0;
    };
    // Steps of the walk over the list (GetNextName).
    enum class Step { NextEntry, FirstMatch, NextMatch, FirstFolder, NextFolder, LevelDone };

    static constexpr size_t kFileBuffer = 65536;

    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_buffer; // the open file's stdio buffer
    CStringArray m_list;
    size_t m_cursor = 0;
    CString m_folder;  // the folder being walked, ending in "/" (empty: the current folder)
    CString m_pattern; // the last component of the list entry
    Step m_step = Step::NextEntry;
    int m_depth = 0;
    bool m_singleNames = false;
    SearchLevel m_levels[kMaxDepth + 1];
};

// Whether name matches a pattern of * (any run) and ? (any one character).
bool MatchWildcard(const char* pattern, const char* name);

} // namespace qrt::transfer
