// Profile files: a line-preserving model of an INI file, the Windows buffer conventions of the read
// calls, and atomic, serialised rewrites.
#include "platform/ProfileFile.h"

#include "platform/FileSystem.h"
#include "platform/ProcessLaunch.h"
#include "platform/SpecialFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default file name wherever a NULL name is given; ProfileFilePath puts it in the Windows
// folder.
const char kWinIni[] = "win.ini";
// Parse strips this prefix from the first line and records it, so Serialize can put it back on
// rewrite.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// Strips only spaces and tabs, so " a\t" becomes "a"; an all-blank line becomes empty, which
// Classify treats as Blank.
std::string_view Trim(std::string_view text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Folds only ASCII A-Z, so "Mail" and "MAIL" match but non-ASCII letters compare byte for byte.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return fold(x) == fold(y);
           });
}

// Other is a non-blank line that is neither a comment, a header nor a "key=value" entry; rewrites
// keep such lines in place.
enum class Kind { Blank, Comment, Section, Entry, Other };

// name and value are views into the text given to Classify, so that text must outlive the Line.
struct Line {
    Kind kind = Kind::Other;
    std::string_view name;  // section or key name
    std::string_view value; // entry value
};

// Leading blanks are trimmed before the first character is tested, so "  ;x" is a comment and "
// [S] " a header.
Line Classify(const CString& text) {
    std::string_view line = Trim(text);
    if (line.empty())
        return {Kind::Blank, {}, {}};
    if (line[0] == ';')
        return {Kind::Comment, {}, {}};
    if (line[0] == '[') {
        size_t close = line.rfind(']');
        // The name runs to the last "]", so "[a]b]" names "a]b"; without any "]" it runs to the
        // end of the line.
        return {Kind::Section, Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
    }
    // Only the first "=" splits, so "k=a=b" has the key "k" and the value "a=b".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {Kind::Other, {}, {}};
    return {Kind::Entry, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

// The file as lines without their ends, and how to write them back.
struct Document {
    std::vector<CString> lines;
    // Chosen from the first line alone; Serialize then writes every line with that ending.
    bool crlf = false;
    bool byteOrderMark = false;
};

// Each line is kept without its end, and a CR before each LF is dropped; a last line without LF is
// kept too. "a\nb" gives the lines "a" and "b", and Serialize writes "a\nb\n".
Document Parse(std::string_view bytes) {
    Document document;
    if (bytes.substr(0, 3) == kByteOrderMark) {
        document.byteOrderMark = true;
        bytes.remove_prefix(3);
    }
    size_t firstEnd = bytes.find('\n');
    document.crlf = firstEnd != std::string_view::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r';
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        document.lines.emplace_back(line);
        // With no further LF the rest is consumed, which ends the loop; a trailing LF therefore
        // adds no empty line.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return document;
}

// Every line, the last included, gets the recorded line end.
std::string Serialize(const Document& document) {
    std::string bytes = document.byteOrderMark ? kByteOrderMark : "";
    const char* end = document.crlf ? "\r\n" : "\n";
    for (const auto& line : document.lines)
        bytes += line + end;
    return bytes;
}

// The lines [header, end) of a section: its header and everything up to the next header.
struct Range {
    // end is exclusive: the next header's index, or the line count.
    size_t header;
    size_t end;
};

// Only the first matching header counts; the section extends over every line up to the next header
// of any name.
std::optional<Range> FindSection(const Document& document, std::string_view name, size_t from = 0) {
    for (size_t i = from; i < document.lines.size(); ++i) {
        Line line = Classify(document.lines[i]);
        if (line.kind != Kind::Section || !SameName(line.name, name))
            continue;
        size_t end = i + 1;
        while (end < document.lines.size() && Classify(document.lines[end]).kind != Kind::Section)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

// The first entry with the key inside the first section of that name; its value has been trimmed
// by Classify.
std::optional<CString> FindValue(const Document& document, std::string_view section, std::string_view key) {
    auto range = FindSection(document, section);
    if (!range)
        return std::nullopt;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        Line line = Classify(document.lines[i]);
        if (line.kind == Kind::Entry && SameName(line.name, key))
            return CString(line.value);
    }
    return std::nullopt;
}

// Where a new entry of the section goes: after its last entry or unknown line, else after its header.
size_t InsertionPoint(const Document& document, const Range& range) {
    // For "[S]", "a=1", "", ";next" the point is 2, so the new entry follows "a=1" and the blank
    // line and comment stay before the next section.
    size_t at = range.header + 1;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        Kind kind = Classify(document.lines[i]).kind;
        if (kind == Kind::Entry || kind == Kind::Other)
            at = i + 1;
    }
    return at;
}

void AppendSection(Document& document, std::string_view name) {
    // A blank line separates the new header from the previous text unless the file is empty or
    // already ends in a blank line.
    if (!document.lines.empty() && Classify(document.lines.back()).kind != Kind::Blank)
        document.lines.emplace_back();
    document.lines.push_back("[" + CString(name) + "]");
}

// Returns whether the document changed; Modify uses that to skip the rewrite when the value is
// already there.
bool SetValue(Document& document, std::string_view section, std::string_view key, std::string_view value) {
    auto range = FindSection(document, section);
    if (!range) {
        AppendSection(document, section);
        document.lines.push_back(CString(key) + "=" + CString(value));
        return true;
    }
    for (size_t i = range->header + 1; i < range->end; ++i) {
        Line line = Classify(document.lines[i]);
        if (line.kind == Kind::Entry && SameName(line.name, key)) {
            if (line.value == Trim(value))
                return false;
            // Keeps the key as it was written in the file and rebuilds the whole line as
            // "name=value".
            document.lines[i] = CString(line.name) + "=" + CString(value);
            return true;
        }
    }
    // A key the section lacks is added after the section's last entry, not at the end of the file.
    document.lines.insert(document.lines.begin() + InsertionPoint(document, *range),
                          CString(key) + "=" + CString(value));
    return true;
}

bool DeleteKey(Document& document, std::string_view section, std::string_view key) {
    auto range = FindSection(document, section);
    if (!range)
        return false;
    bool changed = false;
    // Runs from the end so each erase leaves the indices still to visit in place; every duplicate
    // of the key goes.
    for (size_t i = range->end; i-- > range->header + 1;) {
        Line line = Classify(document.lines[i]);
        if (line.kind == Kind::Entry && SameName(line.name, key)) {
            document.lines.erase(document.lines.begin() + i);
            changed = true;
        }
    }
    return changed;
}

// Removes every section of that name. Comments after a section's last entry usually introduce the next
// section, so a trailing run of comments and blank lines that holds a comment stays.
bool DeleteSection(Document& document, std::string_view section) {
    bool changed = false;
    while (auto range = FindSection(document, section)) {
        // Walks back from the section's end over comments and blank lines. For "[A]", "k=1", "",
        // ";next", "[B]" cut stops at 2, so "" and ";next" survive.
        size_t cut = range->end;
        bool comment = false;
        while (cut > range->header + 1) {
            Kind kind = Classify(document.lines[cut - 1]).kind;
            if (kind != Kind::Comment && kind != Kind::Blank)
                break;
            comment = comment || kind == Kind::Comment;
            --cut;
        }
        // A trailing run of only blank lines is removed with the section.
        if (!comment)
            cut = range->end;
        // The loop searches again from the start each time, so every section of that name goes,
        // one per pass.
        document.lines.erase(document.lines.begin() + range->header, document.lines.begin() + cut);
        changed = true;
    }
    return changed;
}

// Entries and unknown lines are removed; comments and blank lines stay, and the new entries take
// the place of the first removed line.
bool ReplaceSection(Document& document, std::string_view section, const std::vector<CString>& entries) {
    auto range = FindSection(document, section);
    if (!range) {
        AppendSection(document, section);
        document.lines.insert(document.lines.end(), entries.begin(), entries.end());
        return true;
    }
    size_t at = InsertionPoint(document, *range);
    // Erasing from the back keeps lower indices valid; at ends on the lowest removed index. For
    // "[S]", ";c", "a=1", "b=2", at becomes 2, after the comment.
    for (size_t i = range->end; i-- > range->header + 1;) {
        Kind kind = Classify(document.lines[i]).kind;
        if (kind == Kind::Entry || kind == Kind::Other) {
            document.lines.erase(document.lines.begin() + i);
            at = i;
        }
    }
    // With nothing removed, at is still InsertionPoint, right after the header.
    document.lines.insert(document.lines.begin() + at, entries.begin(), entries.end());
    return true;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A "]" in the name would end the header early and change the name read back.
bool ValidSection(LPCSTR section) {
    return section && !HasLineBreak(section) && !std::strchr(section, ']');
}

// Refuses names Classify would read as blank, a comment, a header, or an entry with another key.
bool ValidKey(LPCSTR key) {
    std::string_view name = key ? Trim(key) : std::string_view();
    return !name.empty() && !HasLineBreak(key) && name.find('=') == std::string_view::npos &&
           name[0] != ';' && name[0] != '[';
}

// Reads a whole file; nullopt with the last error set when it cannot be read.
std::optional<std::string> ReadWholeFile(const CString& path) {
    // A pipe or device is no profile: opening a pipe would wait for a writer, and reading one for ever.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // The open flags keep a pipe from blocking; the regular-file check below refuses it.
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return std::nullopt;
    }
    struct stat status {};
    // Anything but a regular file, a directory included, is refused as access denied.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than failing the load.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return bytes;
}

std::optional<Document> Load(LPCSTR fileName) {
    CString path = ProfileFilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    auto bytes = ReadWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return Parse(*bytes);
}

// Loops because write may store fewer bytes than asked; false on an error or a zero-byte write.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Holds an exclusive flock on the folder for its lifetime, serialising writers of every profile in
// that folder.
class FolderLock {
public:
    explicit FolderLock(const CString& folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // Blocks until the lock is granted, retrying when a signal interrupts the wait.
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            close(fd_); // closing the last descriptor of the open file releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads, changes and atomically rewrites a profile file under its folder's lock. The change answers
// whether it altered the document; an unaltered file is not rewritten (nor created).
BOOL Modify(LPCSTR fileName, const std::function<bool(Document&)>& change) {
    // An empty file name maps to an empty path and is refused here.
    CString path = ProfileFilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Bare names live in the Windows folder, which is created (private) on first write.
    if (!fileName || !std::strchr(fileName, '/')) {
        if (!CreatePrivateFolderPath(GetWindowsFolder()))
            return FALSE;
    }
    // A linked profile is rewritten where it really lives, and the link stays.
    if (CString target; FollowLinksForWriting(path.c_str(), target))
        path = target;
    else
        return FALSE;
    struct stat status {};
    size_t slash = path.find_last_of('/');
    // The folder to lock and sync: "/x.ini" gives "/", "a/b.ini" gives "a", a name without a slash
    // gives ".".
    CString folder = slash == CString::npos ? CString(".") : path.substr(0, slash == 0 ? 1 : slash);

    // The read, the change and the rename all happen under this lock, so a concurrent writer's
    // change cannot be read stale and overwritten.
    FolderLock lock(folder);
    if (lock.fd() < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    Document document;
    // A missing file starts as an empty document; any other failure of stat ends the write.
    if (stat(path.c_str(), &status) == 0) {
        auto bytes = ReadWholeFile(path);
        if (!bytes)
            return FALSE;
        document = Parse(*bytes);
    } else if (errno != ENOENT) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    // Nothing changed: success without touching (or creating) the file.
    if (!change(document))
        return TRUE;

    // A new profile is private; one that is there keeps its mode and owner.
    FileReplacement replacement;
    // 0600 applies only to a new file, per the note above.
    if (!replacement.Begin(path.c_str(), 0600))
        return FALSE;
    if (!WriteAll(replacement.Descriptor(), Serialize(document))) {
        // A zero-byte write leaves errno unset, so EIO stands in for it.
        SetLastError(ErrorFromErrno(errno ? errno : EIO));
        return FALSE;
    }
    if (!replacement.Commit())
        return FALSE;
    fsync(lock.fd()); // makes the rename itself durable
    return TRUE;
}

// Copies at most size - 1 bytes and always ends with NUL; with size 5, "abcdef" yields "abcd" and
// returns 4.
DWORD CopyText(std::string_view text, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Items "a" and "bc" make "a\0bc\0" (5 bytes). Size 6 holds it plus the final NUL and returns 5;
// size 5 keeps "a\0b", two NULs, and returns 3.
DWORD CopyList(const std::vector<CString>& items, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    std::string all;
    for (const auto& item : items) {
        all += item;
        all += '\0';
    }
    if (all.size() < size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        return static_cast<DWORD>(all.size());
    }
    // A one-byte buffer has room only for an empty list.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Case-insensitive: the first spelling seen is kept and later variants are dropped.
void AddUnique(std::vector<CString>& names, std::string_view name) {
    for (const auto& known : names)
        if (SameName(known, name))
            return;
    names.emplace_back(name);
}

std::vector<CString> SectionNames(const Document& document) {
    std::vector<CString> names;
    for (const auto& text : document.lines) {
        Line line = Classify(text);
        if (line.kind == Kind::Section)
            AddUnique(names, line.name);
    }
    return names;
}

// The key names of a section, or with values its "key=value" lines and unknown lines.
std::vector<CString> SectionLines(const Document& document, std::string_view section, bool withValues) {
    std::vector<CString> lines;
    auto range = FindSection(document, section);
    // Without the section the loop body never runs and the list is empty.
    for (size_t i = range ? range->header + 1 : 0; range && i < range->end; ++i) {
        Line line = Classify(document.lines[i]);
        // Key names are de-duplicated; in the value form every entry appears, duplicates included,
        // rebuilt as trimmed "name=value".
        if (line.kind == Kind::Entry && !withValues)
            AddUnique(lines, line.name);
        else if (line.kind == Kind::Entry)
            lines.push_back(CString(line.name) + "=" + CString(line.value));
        else if (line.kind == Kind::Other && withValues)
            lines.emplace_back(Trim(document.lines[i]));
    }
    return lines;
}

// "'x'" becomes "x"; a lone quote or mismatched pair such as "\"x'" stays as it is.
std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Missing key: nullopt with ERROR_FILE_NOT_FOUND; unreadable file: nullopt with Load's error.
std::optional<CString> ReadValue(LPCSTR section, LPCSTR key, LPCSTR fileName) {
    auto document = Load(fileName);
    if (!document)
        return std::nullopt;
    auto value = FindValue(*document, section, key);
    if (!value)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return value;
}

// Accepts both letter cases; -1 for anything else, which ends a number or fails a struct decode.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// NULL means win.ini and "" gives "", which Load and Modify refuse. A name with a "/" is used as
// it is, relative ones against the current folder.
CString ProfileFilePath(LPCSTR fileName) {
    if (!fileName)
        fileName = kWinIni;
    if (!*fileName)
        return "";
    if (std::strchr(fileName, '/'))
        return fileName;
    return GetWindowsFolder() + "/" + fileName;
}

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR fileName) {
    // Loaded once for every form of the call; an unreadable file just leads to the empty list or
    // the default.
    auto document = Load(fileName);
    if (!section)
        return CopyList(document ? SectionNames(*document) : std::vector<CString>{}, buffer, size);
    // A section with no keys, or that is missing, falls through to the default string.
    if (!key && document) {
        auto keys = SectionLines(*document, section, false);
        if (!keys.empty())
            return CopyList(keys, buffer, size);
    }
    if (key && document) {
        if (auto value = FindValue(*document, section, key))
            return CopyText(WithoutQuotes(*value), buffer, size);
        // The default is still copied, but the error tells the caller the key was absent.
        SetLastError(ERROR_FILE_NOT_FOUND);
    }
    // Only trailing spaces are dropped, not tabs.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);
    return CopyText(fallback, buffer, size);
}

// "0x1F" gives 31, "12abc" 12, "-5" 4294967291; "0x" alone is read as decimal "0" and gives 0.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<UINT>(defaultValue);
    }
    auto value = ReadValue(section, key, fileName);
    std::string_view text = value ? WithoutQuotes(*value) : std::string_view();
    if (text.empty())
        return static_cast<UINT>(defaultValue);
    bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+')
        text.remove_prefix(1);
    UINT base = 10;
    // "0x" switches to base 16 only when a digit follows it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    UINT result = 0; // wraps modulo 2^32 like the system's conversion
    for (char c : text) {
        int digit = HexDigit(c);
        // Hex letters are valid only in base 16; in base 10 "7a" stops at "a" and gives 7.
        if (digit < 0 || static_cast<UINT>(digit) >= base)
            break;
        result = result * base + static_cast<UINT>(digit);
    }
    // Negation is done in unsigned arithmetic, so the result wraps like the accumulation.
    return negative ? 0u - result : result;
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    auto document = section ? Load(fileName) : std::nullopt;
    if (!section)
        SetLastError(ERROR_INVALID_PARAMETER);
    // Comments and blank lines of the section are left out; see SectionLines.
    return CopyList(document ? SectionLines(*document, section, true) : std::vector<CString>{}, buffer, size);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (!section && !key && !value)
        return TRUE; // the system's "flush the cache" call; nothing is cached here
    // Checks come before the file is opened, so a refused name never changes the file.
    if (!ValidSection(section) || (key && !ValidKey(key)) || (value && HasLineBreak(value))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A view into the caller's string; Modify runs the change before returning, so it stays valid.
    std::string_view name = Trim(section);
    // NULL key deletes the section, NULL value the key; otherwise the key is set or added.
    return Modify(fileName, [&](Document& document) {
        if (!key)
            return DeleteSection(document, name);
        if (!value)
            return DeleteKey(document, name, Trim(key));
        return SetValue(document, name, Trim(key), value);
    });
}

// A NULL key list deletes the section like WritePrivateProfileString with a NULL key.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR fileName) {
    if (!ValidSection(section)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string_view name = Trim(section);
    if (!entries)
        return Modify(fileName, [&](Document& document) { return DeleteSection(document, name); });
    std::vector<CString> lines;
    // Steps from one NUL-ended entry to the next until the empty entry that ends the list.
    for (LPCSTR entry = entries; *entry; entry += std::strlen(entry) + 1) {
        std::string_view line = Trim(entry);
        // A line starting with "[" would become a header and split the section, so the whole call
        // is refused and nothing is written.
        if (HasLineBreak(line) || (!line.empty() && line[0] == '[')) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Blank entries are skipped; an empty list leaves the section header with no entries.
        if (!line.empty())
            lines.emplace_back(line);
    }
    return Modify(fileName, [&](Document& document) { return ReplaceSection(document, name, lines); });
}

BOOL GetPrivateProfileStruct(LPCSTR section, LPCSTR key, LPVOID data, UINT size, LPCSTR fileName) {
    // A NULL block is allowed only with size 0.
    if (!section || !key || (!data && size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto value = ReadValue(section, key, fileName);
    if (!value)
        return FALSE;
    // Two hex digits per byte plus two for the checksum: a 2-byte block needs 6 characters.
    if (value->size() != 2 * static_cast<size_t>(size) + 2) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // One extra slot for the decoded checksum byte.
    std::vector<BYTE> bytes(size + 1);
    unsigned sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        int high = HexDigit((*value)[2 * i]), low = HexDigit((*value)[2 * i + 1]);
        if (high < 0 || low < 0) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        bytes[i] = static_cast<BYTE>(high * 16 + low);
        // The checksum byte itself is not added to the sum.
        if (i < size)
            sum += bytes[i];
    }
    // Data is copied only after every digit and the checksum passed, so a refused value leaves the
    // block untouched.
    if (static_cast<BYTE>(sum) != bytes[size]) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (size)
        std::memcpy(data, bytes.data(), size);
    return TRUE;
}

BOOL WritePrivateProfileStruct(LPCSTR section, LPCSTR key, LPCVOID data, UINT size, LPCSTR fileName) {
    // A NULL section is left to WritePrivateProfileString, which refuses it.
    if (!key) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!data)
        return WritePrivateProfileString(section, key, nullptr, fileName);
    static const char digits[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const BYTE*>(data);
    CString text;
    unsigned sum = 0;
    // One pass past the end writes the checksum: bytes 0x12 and 0x34 give "1234" then "46". A
    // zero-size block gives "00".
    for (UINT i = 0; i <= size; ++i) {
        // The sum wraps to a byte here, matching the modulo-256 check in GetPrivateProfileStruct.
        BYTE byte = i < size ? bytes[i] : static_cast<BYTE>(sum);
        sum += byte;
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return WritePrivateProfileString(section, key, text.c_str(), fileName);
}

// The file name is passed explicitly, so it resolves to win.ini in the Windows folder like a NULL
// name.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, kWinIni);
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue) {
    // [MAIL] MAPI tells programs that a mail system takes messages from them: here that is the
    // desktop's mail composer. A value written into win.ini stands.
    if (section && key && strcasecmp(section, "MAIL") == 0 && strcasecmp(key, "MAPI") == 0) {
        // Only whether win.ini sets the key matters, so a short buffer is enough.
        char written[16];
        // Zero means the key is missing or empty; a written "0" returns length 1 and is then read
        // as the number.
        if (GetPrivateProfileString(section, key, "", written, sizeof written, kWinIni) == 0)
            return FindProgram("xdg-email").empty() ? static_cast<UINT>(defaultValue) : 1;
    }
    // Every other key, and a MAPI value win.ini does set, is read as a plain number.
    return GetPrivateProfileInt(section, key, defaultValue, kWinIni);
}

// Same rules as WritePrivateProfileString, including the deletes for NULL key or value.
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, kWinIni);
}
