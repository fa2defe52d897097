// The print worker; see CPrintThread.h.
#include "lpd/CPrintThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "lpd/CPrintQueue.h"
#include "lpd/CTextLayout.h"
#include "lpd/LpdTrace.h"
#include "platform/FileSystem.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Synchronization.h"
#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Printing.h"

namespace qrt::lpd {
namespace {

// Files are read and sent in blocks of this size; nothing more of a file is held in memory.
constexpr size_t kBlockSize = 2048;
// How often a worker waiting for its turn looks whether it was cancelled.
constexpr DWORD kTurnCheckMs = 200;
// How often a worker behind others in line looks whether it is first.
constexpr int kLineCheckMs = 20;

CString Upper(CString text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// At most limit bytes of the text, never half a UTF-8 character.
CString Cut(CString text, size_t limit) {
    if (text.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

// The printer's reason, when it gave one, or why the job did not reach it.
CString Refusal() {
    const CString reason = qrt::printing::LastPrinterErrorText();
    if (reason.empty())
        return "printer refused the job";
    return (qrt::printing::LastPrinterErrorIsRefusal() ? "printer refused the job: "
                                                       : "printer not available: ") +
           reason;
}

// The line of workers waiting for their turn, by ticket: only the first in line asks for the turn.
std::mutex g_lineLock; // guards g_line and g_nextTicket
std::set<unsigned long long> g_line;
unsigned long long g_nextTicket = 1;

unsigned long long JoinLine() {
    std::lock_guard guard(g_lineLock);
    g_line.insert(g_nextTicket);
    return g_nextTicket++;
}

bool FirstInLine(unsigned long long ticket) {
    std::lock_guard guard(g_lineLock);
    return !g_line.empty() && *g_line.begin() == ticket;
}

void LeaveLine(unsigned long long ticket) {
    std::lock_guard guard(g_lineLock);
    g_line.erase(ticket);
}

LONG ScaleBy(LONG value, int numerator, int denominator) {
    return static_cast<LONG>((static_cast<long long>(value) * numerator) / denominator);
}

// A printer page as the text layout's surface.
class CPageSurface : public ITextSurface {
public:
    explicit CPageSurface(CDC& dc) : m_dc(dc) {}
    int MeasureText(const WCHAR* text, int count) override { return m_dc.GetTextExtentW(text, count).cx; }
    void DrawText(int x, int y, const WCHAR* text, int count) override {
        m_dc.TextOutW(m_origin.x + x, m_origin.y + y, text, count);
    }
    void NewPage() override {
        m_dc.EndPage();
        m_dc.StartPage();
    }
    POINT m_origin{0, 0};

private:
    CDC& m_dc;
};

} // namespace

CPrintThread::CPrintThread(std::shared_ptr<Owner> owner, const CString& printer, bool forcedRaw,
                           const CString& spoolFolder)
    : m_owner(std::move(owner)), m_printer(printer), m_forcedRaw(forcedRaw), m_spoolFolder(spoolFolder) {
    m_printEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    if (!m_printEvent)
        m_printEvent = CreateEvent(nullptr, FALSE, TRUE, kPrintSyncEventName);
}

CPrintThread::~CPrintThread() {
    if (m_printEvent)
        CloseHandle(m_printEvent);
}

bool CPrintThread::StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost,
                            const LOGFONTA* font) {
    m_controlFile = controlFile;
    m_jobName = jobName;
    m_remoteHost = remoteHost;
    if (!m_reader.Open(controlFile, m_spoolFolder))
        return false;
    m_log.Open(controlFile);
    m_user = m_reader.GetUser();
    PrintFile first;
    if (!m_reader.NextPrintFile(&first))
        return false;
    m_reader.Rewind();
    if (font) {
        m_font = *font;
        m_hasFont = true;
    }
    m_ticket = JoinLine();
    try {
        std::thread([self = shared_from_this()] { self->Run(); }).detach();
    } catch (const std::system_error&) {
        LeaveLine(m_ticket);
        return false;
    }
    return true;
}

CString CPrintThread::ShownUserOf(const CString& user) {
    // RFC 1179 gives a user 31 bytes; a host may send any length, which no printer or trace needs.
    return Cut(user, 31);
}

std::vector<DWORD> CPrintThread::SpoolerJobs() const {
    std::lock_guard guard(m_jobsLock);
    return m_spoolerJobs;
}

CString CPrintThread::DocumentName() const {
    // Print systems take job names of a few hundred bytes at most (CUPS: 255).
    return Cut("From " + Upper(m_remoteHost) + " for user " + ShownUser(), 255);
}

void CPrintThread::Run() {
    m_reader.Rewind();
    bool turn = false;
    while (!turn && !m_cancelled) {
        if (FirstInLine(m_ticket))
            turn = WaitForSingleObject(m_printEvent, kTurnCheckMs) == WAIT_OBJECT_0;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kLineCheckMs));
    }
    LeaveLine(m_ticket);
    if (turn && m_cancelled) {
        // Cancelled while the turn came: pass it on, or the next worker would wait for ever.
        SetEvent(m_printEvent);
        turn = false;
    }
    if (turn) {
        m_printing = true;
        m_owner->WorkerStarted(*this);
        qrt::printing::PrinterEntry printer;
        m_toPrintSystem = !(qrt::printing::FindPrinter(m_printer, &printer) && !printer.outputPath.empty());
        CString lastPrinted;
        PrintFile file;
        bool failed = false;
        for (size_t line = 0; !m_cancelled && !failed && m_reader.NextPrintFile(&file); ++line) {
            // A file is deleted once all its copies are with the printer, so a job taken up again
            // after a failure goes on with the files it had not printed.
            if (!lastPrinted.empty() && lastPrinted != file.localPath) {
                DeleteFile(lastPrinted.c_str());
                lastPrinted.clear();
            }
            if (const CHandOverLog::Entry* entry = m_log.Find(line)) {
                const HandedOver handed = AlreadyHandedOver(line, *entry);
                if (handed == HandedOver::kUnknown) {
                    if (m_error.empty())
                        m_error = "the print system cannot be asked whether it already has the job";
                    failed = true;
                    break;
                }
                if (handed == HandedOver::kMaybe) {
                    m_error =
                        "the print system may have printed document " + std::to_string(line + 1) +
                        " already and keeps no record of it: held, not sent again (lprm removes the job)";
                    m_needsOperator = true;
                    TraceLog(1, "Job %s from %s held for the operator : %s\r\n", m_jobName.c_str(),
                             m_remoteHost.c_str(), m_error.c_str());
                    failed = true;
                    break;
                }
                if (handed == HandedOver::kYes) {
                    TraceLog(3, "Job %s from %s : document %zu is with the printer already\r\n",
                             m_jobName.c_str(), m_remoteHost.c_str(), line + 1);
                    lastPrinted = file.localPath;
                    continue;
                }
            }
            bool raw = m_forcedRaw || file.kind == kLiteral || file.kind == kPostScript;
            FileResult result = raw ? PrintRaw(file, line) : PrintText(file, line);
            if (result == FileResult::kFailed)
                failed = true;
            else if (result == FileResult::kPrinted && !m_cancelled)
                lastPrinted = file.localPath;
        }
        if (!lastPrinted.empty() && !m_cancelled && !failed)
            DeleteFile(lastPrinted.c_str());
        m_printing = false;
        m_owner->WorkerFinished(*this, m_cancelled ? Outcome::kCancelled
                                       : failed    ? Outcome::kFailed
                                                   : Outcome::kPrinted);
        SetEvent(m_printEvent);
    } else {
        m_owner->WorkerFinished(*this, Outcome::kCancelled);
    }
    m_owner->WorkerEnded();
}

CPrintThread::HandedOver CPrintThread::AlreadyHandedOver(size_t line, const CHandOverLog::Entry& entry) {
    if (entry.answered && !entry.held) {
        std::lock_guard guard(m_jobsLock);
        m_spoolerJobs.push_back(entry.id);
        return HandedOver::kYes;
    }
    // Sent, and not released or not answered: the print system may have it.
    if (!m_toPrintSystem)
        return HandedOver::kNo; // a file printer keeps no jobs to ask about
    if (!m_askedPrintSystem) {
        if (!PrintSystemJobsOf(m_printer, m_printSystemJobs))
            return HandedOver::kUnknown;
        m_askedPrintSystem = true;
    }
    // A withdrawn request is cancelled wherever it shows up; the document goes again under a new uuid.
    const bool withdrawn = CPrintQueue::IsWithdrawn(m_printer, entry.uuid);
    for (const PrintSystemJob& job : m_printSystemJobs) {
        if (withdrawn || job.uuid != entry.uuid)
            continue;
        if (entry.held && job.held) {
            CString reason;
            const Released released = ReleaseHeld(job.id, &reason);
            if (released == Released::kCancelled)
                return HandedOver::kUnknown; // the job ends cancelled; the document stays held
            if (released == Released::kRefused) {
                m_error = "the print system has document " + std::to_string(line + 1) +
                          " held and did not let it print" + reason;
                return HandedOver::kUnknown;
            }
            TraceLog(3, "Job %s from %s : document %zu released\r\n", m_jobName.c_str(), m_remoteHost.c_str(),
                     line + 1);
        }
        NoteSent(line, entry.uuid, job.id, false);
        std::lock_guard guard(m_jobsLock);
        m_spoolerJobs.push_back(job.id);
        return HandedOver::kYes;
    }
    if (entry.answered) {
        // Taken held, never released, and no longer there: removed at the print system, not printed.
        TraceLog(2, "Job %s from %s : document %zu was removed at the printer\r\n", m_jobName.c_str(),
                 m_remoteHost.c_str(), line + 1);
        NoteSent(line, entry.uuid, entry.id, false);
        return HandedOver::kYes;
    }
    if (!entry.held) {
        // Sent without a hold (by an earlier version): not listed, it may have printed and been forgotten
        // (CUPS without job history), or its request may still come and print.
        return HandedOver::kMaybe;
    }
    // Sent held and not listed: it has not printed. Should its request still come, it waits held and is
    // cancelled; the document goes again now.
    CPrintQueue::Withdraw(m_printer, entry.uuid);
    TraceLog(3, "Job %s from %s : document %zu sent again, the request without an answer withdrawn\r\n",
             m_jobName.c_str(), m_remoteHost.c_str(), line + 1);
    return HandedOver::kNo;
}

void CPrintThread::Remove() {
    std::lock_guard guard(m_sendLock);
    m_removed = true;
    m_cancelled = true;
}

bool CPrintThread::NoteSending(size_t line, const CString& uuid) {
    std::lock_guard guard(m_sendLock);
    if (m_cancelled)
        return false;
    if (m_log.Sending(line, uuid, m_toPrintSystem))
        return true;
    m_error = "cannot write " + CHandOverLog::FileName(m_controlFile);
    TraceLog(2, "Job %s from %s kept : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
    return false;
}

void CPrintThread::NoteNotTaken(size_t line, const CString& uuid) {
    // Only a refusal says the print system has no job; a broken connection leaves that open.
    if (qrt::printing::LastPrinterErrorIsRefusal() && !m_log.NotTaken(line, uuid))
        TraceLog(2, "Could not write %s\r\n", CHandOverLog::FileName(m_controlFile).c_str());
}

void CPrintThread::NoteSent(size_t line, const CString& uuid, DWORD id, bool held) {
    // Not written: at the next start the print system is asked about the document's uuid instead.
    if (!m_log.Sent(line, uuid, id, held))
        TraceLog(2, "Could not write %s\r\n", CHandOverLog::FileName(m_controlFile).c_str());
}

CPrintThread::Released CPrintThread::ReleaseHeld(DWORD id, CString* reason) {
    std::lock_guard guard(m_sendLock);
    if (m_cancelled)
        return Released::kCancelled;
    CString why;
    if (ReleasePrintSystemJob(m_printer, id, &why))
        return Released::kReleased;
    // CUPS's own reason: a policy that does not let this user release his jobs shows here.
    *reason = why.empty() ? CString() : ": " + why;
    return Released::kRefused;
}

bool CPrintThread::Release(size_t line, const CString& uuid, DWORD id) {
    if (!m_toPrintSystem)
        return true;
    CString reason;
    const Released released = ReleaseHeld(id, &reason);
    if (released == Released::kCancelled)
        return true;
    if (released == Released::kRefused) {
        // Held at the print system: the retry finds it there by its uuid and releases it.
        m_error = "the print system took document " + std::to_string(line + 1) + " and did not let it print" +
                  reason;
        TraceLog(2, "Job %s from %s kept : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
        return false;
    }
    NoteSent(line, uuid, id, false);
    return true;
}

CPrintThread::FileResult CPrintThread::PrintRaw(const PrintFile& file, size_t line) {
    std::FILE* in = std::fopen(file.localPath.c_str(), "rb");
    if (!in) {
        // Gone: printed before the job was taken up again.
        TraceLog(3, "Data file \"%s\" is not there : passed over\r\n", file.localPath.c_str());
        return FileResult::kSkipped;
    }
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(m_printer.c_str()), &printer, nullptr)) {
        std::fclose(in);
        TraceLog(2, "Could not open printer %s\r\n", m_printer.c_str());
        m_error = "printer not available";
        return FileResult::kFailed;
    }
    TraceLog(1,
             m_forcedRaw ? "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\" (FORCED PREFORMATTED)\r\n"
                         : "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\" (PREFORMATTED)\r\n",
             m_remoteHost.c_str(), ShownUser().c_str(), m_printer.c_str());
    TraceLog(3, "JobName:\"%s\"\tFile:\"%s\"\r\n", m_jobName.c_str(), m_controlFile.c_str());
    CString name = DocumentName();
    DOC_INFO_1 info;
    info.pDocName = const_cast<LPSTR>(name.c_str());
    info.pDatatype = const_cast<LPSTR>("RAW");
    const CString uuid = CHandOverLog::NewUuid();
    qrt::printing::SetNextJobUuid(uuid, m_toPrintSystem);
    DWORD job = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
    qrt::printing::SetNextJobUuid({});
    if (job == 0) {
        ClosePrinter(printer);
        std::fclose(in);
        m_error =
            qrt::printing::LastPrinterErrorText().empty() ? CString("printer not available") : Refusal();
        TraceLog(2, "Could not StartDocPrinter for %s : %s\r\n", m_printer.c_str(), m_error.c_str());
        return FileResult::kFailed;
    }
    bool ok = StartPagePrinter(printer) != FALSE;
    BYTE block[kBlockSize];
    while (ok && !m_cancelled) {
        size_t n = std::fread(block, 1, sizeof block, in);
        size_t done = 0;
        while (done < n && !m_cancelled) {
            DWORD written = 0;
            if (!WritePrinter(printer, block + done, static_cast<DWORD>(n - done), &written) ||
                written == 0) {
                TraceLog(2, "Could not write to %s\r\n", m_printer.c_str());
                ok = false;
                break;
            }
            done += written;
        }
        if (n < sizeof block)
            break;
    }
    std::fclose(in);
    bool noted = true;
    bool released = true;
    if (ok && !m_cancelled && (noted = NoteSending(line, uuid))) {
        EndPagePrinter(printer);
        ok = EndDocPrinter(printer) != FALSE;
        if (!ok) {
            TraceLog(2, "Could not finish the job on %s\r\n", m_printer.c_str());
            NoteNotTaken(line, uuid);
        } else {
            const DWORD id = qrt::printing::LastDocumentJob(printer);
            NoteSent(line, uuid, id, m_toPrintSystem);
            {
                std::lock_guard guard(m_jobsLock);
                m_spoolerJobs.push_back(id);
            }
            released = Release(line, uuid, id);
        }
    } else {
        AbortPrinter(printer);
    }
    ClosePrinter(printer);
    if ((!noted && !m_cancelled) || !released)
        return FileResult::kFailed;
    // A document handed over just as the job was cancelled waits held at CUPS (and is logged so): the
    // next start lets it print, a removal of the job cancels it.
    if (m_cancelled)
        return FileResult::kSkipped;
    if (!ok) {
        m_error = Refusal();
        return FileResult::kFailed;
    }
    return FileResult::kPrinted;
}

CPrintThread::FileResult CPrintThread::PrintText(const PrintFile& file, size_t line) {
    std::FILE* in = std::fopen(file.localPath.c_str(), "rb");
    if (!in) {
        TraceLog(3, "Data file \"%s\" is not there : passed over\r\n", file.localPath.c_str());
        return FileResult::kSkipped;
    }
    CDC dc;
    if (!dc.CreateDC(nullptr, m_printer.c_str(), nullptr, nullptr)) {
        std::fclose(in);
        TraceLog(2, "Could not open printer %s\r\n", m_printer.c_str());
        m_error = "printer not available";
        return FileResult::kFailed;
    }
    RECT area{};
    dc.GetClipBox(&area);
    LOGFONTA font = m_font;
    if (!m_hasFont) {
        // Host listings are laid out in columns: a monospaced 10-point face unless the user chose one.
        font = LOGFONTA();
        font.lfHeight = -13;
        font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Courier New");
    }
    // The stored font is in screen units; scale it to the printer's resolution for every document.
    font.lfHeight = ScaleBy(font.lfHeight, dc.GetDeviceCaps(LOGPIXELSY), 96);
    font.lfWidth = ScaleBy(font.lfWidth, dc.GetDeviceCaps(LOGPIXELSX), 96);
    CFont printFont;
    CFont* previous = nullptr;
    if (printFont.CreateFontIndirect(&font))
        previous = dc.SelectObject(&printFont);
    TEXTMETRICA metrics{};
    dc.GetTextMetrics(&metrics);
    int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    int charWidth = metrics.tmAveCharWidth;
    bool ok = lineHeight > 0 && charWidth > 0;
    int docId = 0;
    const CString uuid = CHandOverLog::NewUuid();
    bool noted = true;
    bool released = true;
    if (ok) {
        TraceLog(1, "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\"\r\n", m_remoteHost.c_str(),
                 ShownUser().c_str(), m_printer.c_str());
        TraceLog(3, "JobName:\"%s\"\tFile:\"%s\"\r\n", m_jobName.c_str(), m_controlFile.c_str());
        CString name = DocumentName();
        DOCINFO info;
        info.lpszDocName = name.c_str();
        qrt::printing::SetNextJobUuid(uuid, m_toPrintSystem);
        docId = dc.StartDoc(&info);
        qrt::printing::SetNextJobUuid({});
        ok = docId > 0 && dc.StartPage() > 0;
        if (!ok)
            m_error = Refusal();
    }
    if (ok) {
        CPageSurface surface(dc);
        surface.m_origin = POINT{area.left, area.top};
        CTextLayout layout(surface, area.right - area.left, (area.bottom - area.top) / lineHeight, lineHeight,
                           charWidth);
        BYTE block[kBlockSize];
        while (!m_cancelled) {
            size_t n = std::fread(block, 1, sizeof block, in);
            layout.Feed(block, n, [this] { return m_cancelled.load(); });
            if (n < sizeof block)
                break;
        }
        if (m_cancelled || !(noted = NoteSending(line, uuid))) {
            dc.AbortDoc();
            ok = false;
        } else {
            dc.EndPage();
            const int handedOver = dc.EndDoc();
            ok = handedOver > 0;
            if (!ok) {
                m_error = Refusal();
                TraceLog(2, "Could not finish the job on %s : %s\r\n", m_printer.c_str(), m_error.c_str());
                NoteNotTaken(line, uuid);
            } else {
                NoteSent(line, uuid, static_cast<DWORD>(handedOver), m_toPrintSystem);
                {
                    std::lock_guard guard(m_jobsLock);
                    m_spoolerJobs.push_back(static_cast<DWORD>(handedOver));
                }
                released = Release(line, uuid, static_cast<DWORD>(handedOver));
            }
        }
    }
    std::fclose(in);
    if (previous)
        dc.SelectObject(previous);
    dc.DeleteDC();
    if ((!noted && !m_cancelled) || !released)
        return FileResult::kFailed;
    if (m_cancelled)
        return FileResult::kSkipped;
    if (!ok && lineHeight > 0 && charWidth > 0)
        return FileResult::kFailed;
    // A font the printer cannot measure never prints: passed over rather than retried for ever.
    return ok ? FileResult::kPrinted : FileResult::kSkipped;
}

} // namespace qrt::lpd
