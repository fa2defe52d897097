// File engine of the ZMODEM library on the machine's files.
#include "transfer/zmodem/GFWin32FileEngine.h"

#include "platform/TempFiles.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace qrt::transfer {

bool MatchWildcard(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

GFWin32FileEngine::~GFWin32FileEngine() {
    if (m_file)
        std::fclose(m_file);
}

int GFWin32FileEngine::Initialize(const CStringArray& names, int descend) {
    m_list = names;
    m_cursor = 0;
    m_step = Step::NextEntry;
    m_depth = 0;
    m_descend = descend;
    m_name.clear();
    return 0;
}

int GFWin32FileEngine::Open(const CString& name, const char* mode) {
    if (m_file)
        return AlreadyOpen;
    bool append = std::strchr(mode, 'a') != nullptr;
    bool write = std::strchr(mode, 'w') != nullptr;
    bool read = std::strchr(mode, 'r') != nullptr;
    bool fresh = std::strchr(mode, 'x') != nullptr;
    std::FILE* file = nullptr;
    // Files this engine creates are the user's alone (mode 0600) and never made through a link.
    if (fresh) {
        file = CreateExclusiveFile(name.c_str());
    } else if (append || (write && read)) {
        file = std::fopen(name.c_str(), "r+b");
        if (!file)
            file = CreateExclusiveFile(name.c_str());
    } else if (write) {
        std::error_code error;
        file = fs::exists(name, error) ? std::fopen(name.c_str(), "wb") : CreateExclusiveFile(name.c_str());
    } else {
        file = std::fopen(name.c_str(), "rb");
    }
    if (!file)
        return OpenFailed;
    // Blocks of a transfer are 1 KiB; the file moves in larger pieces than that.
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(kFileBuffer);
    std::setvbuf(file, m_buffer.get(), _IOFBF, kFileBuffer);
    m_file = file;
    m_name = name;
    ResetLength();
    if (std::strcmp(mode, "ab") == 0)
        std::fseek(m_file, 0, SEEK_END);
    return 0;
}

int GFWin32FileEngine::Close() {
    if (!m_file)
        return NotOpen;
    int result = std::fclose(m_file);
    m_file = nullptr;
    return result == 0 ? 0 : CloseFailed;
}

int GFWin32FileEngine::SetCurrentPosition(LONGLONG offset, int origin) {
    if (!m_file)
        return NotOpen;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return std::fseek(m_file, static_cast<long>(offset), whence) == 0 ? 0 : SeekFailed;
}

LONGLONG GFWin32FileEngine::GetCurrentPosition() {
    if (!m_file)
        return NotOpen;
    long position = std::ftell(m_file);
    return position < 0 ? static_cast<LONGLONG>(TellFailed) : static_cast<LONGLONG>(position);
}

int GFWin32FileEngine::SetTimeDate() {
    if (!m_file)
        return NotOpen;
    std::fflush(m_file);
    auto when = std::chrono::sys_seconds(std::chrono::seconds(ToUnixTime()));
    std::error_code error;
    fs::last_write_time(m_name, std::chrono::file_clock::from_sys(when), error);
    return error ? SeekFailed : 0;
}

int GFWin32FileEngine::GetTimeDate() {
    std::error_code error;
    auto when = fs::last_write_time(m_name, error);
    if (error)
        return OpenFailed;
    auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(when));
    SetFromUnixTime(seconds.time_since_epoch().count());
    return 0;
}

LONGLONG GFWin32FileEngine::GetLength() {
    if (m_length >= 0)
        return m_length;
    std::error_code error;
    auto size = fs::file_size(m_name, error);
    m_length = error ? 0 : static_cast<LONGLONG>(size);
    return m_length;
}

bool GFWin32FileEngine::GetNextWildName() {
    if (m_cursor >= m_list.size())
        return false;
    const CString& entry = m_list[m_cursor++];
    size_t slash = entry.find_last_of('/');
    m_folder = slash == CString::npos ? CString() : entry.substr(0, slash + 1);
    m_pattern = slash == CString::npos ? entry : entry.substr(slash + 1);
    return true;
}

CString GFWin32FileEngine::FindFirst(int depth, bool folders) {
    SearchLevel& level = m_levels[depth];
    level.entries.clear();
    level.next = 0;
    std::error_code error;
    fs::path base = m_folder.empty() ? fs::path(".") : fs::path(m_folder);
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        level.entries.emplace_back(it->path().filename().string(), it->is_directory(kind));
    }
    std::sort(level.entries.begin(), level.entries.end());
    return FindNext(depth, folders);
}

CString GFWin32FileEngine::FindNext(int depth, bool folders) {
    SearchLevel& level = m_levels[depth];
    while (level.next < level.entries.size()) {
        const auto& [leaf, isFolder] = level.entries[level.next++];
        if (folders ? isFolder : !isFolder && MatchWildcard(m_pattern.c_str(), leaf.c_str()))
            return leaf;
    }
    level.entries.clear();
    return {};
}

int GFWin32FileEngine::GetNextName() {
    for (;;) {
        CString leaf;
        switch (m_step) {
        case Step::NextEntry:
            if (!GetNextWildName())
                return 0;
            m_depth = 0;
            if (m_singleNames || m_pattern.find_first_of("*?") == CString::npos) {
                // A plain name is handed out as it is, so that a missing file is reported when opened.
                if (m_pattern.empty())
                    continue;
                m_name = m_folder + m_pattern;
                ResetLength();
                return 1;
            }
            m_step = Step::FirstMatch;
            continue;
        case Step::FirstMatch:
        case Step::NextMatch:
            leaf = m_step == Step::FirstMatch ? FindFirst(m_depth, false) : FindNext(m_depth, false);
            if (leaf.empty()) {
                m_step = Step::FirstFolder;
                continue;
            }
            m_step = Step::NextMatch;
            m_name = m_folder + leaf;
            ResetLength();
            return 1;
        case Step::FirstFolder:
        case Step::NextFolder:
            if (!m_descend || m_depth >= kMaxDepth) {
                m_step = Step::LevelDone;
                continue;
            }
            leaf = m_step == Step::FirstFolder ? FindFirst(m_depth, true) : FindNext(m_depth, true);
            if (leaf.empty()) {
                m_step = Step::LevelDone;
                continue;
            }
            m_folder += leaf + "/";
            ++m_depth;
            m_step = Step::FirstMatch;
            continue;
        case Step::LevelDone:
            if (m_depth == 0) {
                m_step = Step::NextEntry;
                continue;
            }
            --m_depth;
            m_folder.pop_back();
            m_folder.erase(m_folder.find_last_of('/') + 1);
            m_step = Step::NextFolder;
            continue;
        }
    }
}

int GFWin32FileEngine::PutBuffer(const BYTE* data, size_t length) {
    if (!m_file)
        return NotOpen;
    return static_cast<int>(std::fwrite(data, 1, length, m_file));
}

int GFWin32FileEngine::GetBuffer(BYTE* data, size_t length, int convert) {
    if (!m_file)
        return NotOpen;
    if (!convert)
        return static_cast<int>(std::fread(data, 1, length, m_file));
    // Every stored byte takes one place, a CR LF pair as its LF, so a pair is never split across reads.
    size_t count = 0;
    while (count < length) {
        int c = std::getc(m_file);
        if (c == EOF)
            break;
        if (c == '\r') {
            int next = std::getc(m_file);
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, m_file);
        }
        data[count++] = static_cast<BYTE>(c);
    }
    return static_cast<int>(count);
}

int GFWin32FileEngine::GetChar(BYTE* byte) {
    if (!m_file)
        return NotOpen;
    int c = std::getc(m_file);
    if (c == EOF)
        return 0;
    *byte = static_cast<BYTE>(c);
    return 1;
}

int GFWin32FileEngine::PutChar(BYTE byte) {
    if (!m_file)
        return NotOpen;
    return std::putc(byte, m_file) == EOF ? 0 : 1;
}

int GFWin32FileEngine::Flush() {
    return m_file ? std::fflush(m_file) : NotOpen;
}

int GFWin32FileEngine::AdjustSizeForCRLFtoLF() {
    std::FILE* file = m_file;
    long saved = 0;
    if (file) {
        saved = std::ftell(file);
        std::rewind(file);
    } else {
        file = std::fopen(m_name.c_str(), "rb");
        if (!file)
            return OpenFailed;
    }
    LONGLONG length = GetLength();
    int previous = EOF;
    for (int c; (c = std::getc(file)) != EOF; previous = c)
        if (c == '\n' && previous == '\r')
            --length;
    if (file == m_file)
        std::fseek(file, saved, SEEK_SET);
    else
        std::fclose(file);
    m_length = length;
    return 0;
}

} // namespace qrt::transfer
