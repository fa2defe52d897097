// The trace log; see LpdTrace.h.
#include "lpd/LpdTrace.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qrt::lpd {
namespace {

// g_lock guards every field below and serialises writes from the receivers and the workers.
std::mutex g_lock;
int g_level = 0;
CString g_file;
bool g_failureReported = false;
std::function<void(const CString&, const CString&)> g_reporter;

// The trace file opened for appending: never through a link, never anything but a plain file (a pipe would
// hold the server up), and, for root, only a file of root's own. why: the reason when it is not opened.
std::FILE* OpenTrace(const CString& path, CString* why) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        *why = error == ELOOP && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)
                   ? CString("it is a symbolic link, which the trace never follows")
                   : CString(std::strerror(error));
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        *why = "it is not a plain file";
    else if (::geteuid() == 0 && status.st_uid != 0)
        *why = "it is another user's file, which root does not write";
    if (!why->empty()) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "ab");
    if (!file) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

} // namespace

void SetTraceSettings(int level, const CString& file) {
    std::lock_guard guard(g_lock);
    g_level = level;
    if (file != g_file)
        g_failureReported = false;
    g_file = file;
}

int TraceLevel() {
    std::lock_guard guard(g_lock);
    return g_level;
}

CString TraceFile() {
    std::lock_guard guard(g_lock);
    return g_file;
}

void SetTraceFailureReporter(std::function<void(const CString& file, const CString& why)> reporter) {
    std::lock_guard guard(g_lock);
    g_reporter = std::move(reporter);
}

} // namespace qrt::lpd

void TraceLog(int level, const char* format, ...) {
    using namespace qrt::lpd;
    std::unique_lock guard(g_lock);
    if (level > g_level || g_file.empty())
        return;
    CString why;
    std::FILE* file = OpenTrace(g_file, &why);
    if (!file) {
        if (g_failureReported)
            return;
        g_failureReported = true;
        auto reporter = g_reporter;
        CString path = g_file;
        guard.unlock();
        if (reporter)
            reporter(path, why);
        return;
    }
    g_failureReported = false;
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &local);
    std::fprintf(file, "%s - \t", stamp);
    for (int i = 1; i < level; ++i)
        std::fputc('\t', file);
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, file);
    std::fclose(file);
}
