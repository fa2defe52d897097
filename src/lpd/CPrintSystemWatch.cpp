// The look at the print system; see CPrintSystemWatch.h.
#include "lpd/CPrintSystemWatch.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "lpd/CPrintQueue.h"
#include "lpd/ServerThreads.h"
#include "platform/Clock.h"

namespace qrt::lpd {

CAskingPrintSystem::CAskingPrintSystem(std::atomic<ULONGLONG>& since) : m_since(since) {
    m_since = std::max<ULONGLONG>(1, GetTickCount64());
}

CAskingPrintSystem::~CAskingPrintSystem() {
    m_since = 0;
}

ULONGLONG CAskingPrintSystem::Waited(const std::atomic<ULONGLONG>& since) {
    const ULONGLONG began = since;
    const ULONGLONG now = GetTickCount64();
    return began && now > began ? now - began : 0;
}

std::shared_ptr<CPrintSystemWatch> CPrintSystemWatch::Start() {
    std::shared_ptr<CPrintSystemWatch> watch(new CPrintSystemWatch);
    ServerThreadStarting();
    try {
        // The thread holds the watch, so that an owner that stops waiting leaves it nothing freed.
        std::thread([watch]() mutable {
            watch->Run();
            watch.reset();
            ServerThreadEnded();
        }).detach();
    } catch (const std::system_error&) {
        ServerThreadEnded();
        watch->m_ended = true; // no look ever comes: listings show the server's own jobs
        watch->m_dropsEnded = true;
        return watch;
    }
    ServerThreadStarting();
    try {
        std::thread([watch]() mutable {
            watch->RunDrops();
            watch.reset();
            ServerThreadEnded();
        }).detach();
    } catch (const std::system_error&) {
        ServerThreadEnded();
        std::lock_guard guard(watch->m_lock);
        watch->m_dropsEnded = true; // the looks drop the witnesses themselves
    }
    return watch;
}

void CPrintSystemWatch::Stop(DWORD waitMs) {
    std::unique_lock guard(m_lock);
    m_stop = true;
    m_changed.notify_all();
    m_changed.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return m_ended && m_dropsEnded; });
}

unsigned long long CPrintSystemWatch::Want(const CString& printer) {
    std::lock_guard guard(m_lock);
    if (std::find(m_wanted.begin(), m_wanted.end(), printer) == m_wanted.end())
        m_wanted.push_back(printer);
    m_changed.notify_all();
    return m_begun;
}

CPrintSystemWatch::Jobs CPrintSystemWatch::Snapshot(const CString& printer) const {
    std::lock_guard guard(m_lock);
    const auto it = m_jobs.find(printer);
    return it == m_jobs.end() ? Jobs() : it->second;
}

unsigned long long CPrintSystemWatch::LastLook(const CString& printer) const {
    std::lock_guard guard(m_lock);
    const auto it = m_jobs.find(printer);
    return it == m_jobs.end() ? 0 : it->second.look;
}

unsigned long long CPrintSystemWatch::LastBegun() const {
    std::lock_guard guard(m_lock);
    return m_begun;
}

bool CPrintSystemWatch::WaitForLook(const CString& printer, unsigned long long after, DWORD ms) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
        const auto it = m_jobs.find(printer);
        return m_ended || (it != m_jobs.end() && it->second.look > after);
    }) && !m_ended;
}

unsigned long long CPrintSystemWatch::WantPrinters() {
    std::lock_guard guard(m_lock);
    m_printersWanted = true;
    m_changed.notify_all();
    return m_printerLooks;
}

CPrintSystemWatch::Printers CPrintSystemWatch::LastPrinters() const {
    std::lock_guard guard(m_lock);
    return m_printers;
}

bool CPrintSystemWatch::WaitForPrinters(unsigned long long after, DWORD ms) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(ms), [&] {
        return m_ended || m_printers.look > after;
    }) && !m_ended;
}

void CPrintSystemWatch::WantWitnessesOfNoDocumentDropped() {
    std::lock_guard guard(m_lock);
    m_witnessesWanted = true;
    m_changed.notify_all();
}

ULONGLONG CPrintSystemWatch::AskingFor() const {
    return CAskingPrintSystem::Waited(m_askingSince);
}

void CPrintSystemWatch::Run() {
    std::unique_lock guard(m_lock);
    while (!m_stop) {
        m_changed.wait(
            guard, [this] { return m_stop || m_witnessesWanted || m_printersWanted || !m_wanted.empty(); });
        if (m_stop)
            break;
        if (m_witnessesWanted) {
            m_witnessesWanted = false;
            guard.unlock();
            {
                CAskingPrintSystem asking(m_askingSince);
                CPrintQueue::DropWitnessesOfNoDocument(m_stop);
            }
            guard.lock();
            continue;
        }
        if (m_printersWanted) {
            m_printersWanted = false;
            const unsigned long long look = ++m_printerLooks;
            guard.unlock();
            LookAtPrinters(look);
            guard.lock();
            continue;
        }
        const CString printer = m_wanted.front();
        m_wanted.pop_front();
        const unsigned long long look = ++m_begun;
        guard.unlock();
        LookAtJobs(printer, look);
        guard.lock();
    }
    m_ended = true;
    m_changed.notify_all();
}

void CPrintSystemWatch::LookAtPrinters(unsigned long long look) {
    Printers seen;
    seen.look = look;
    {
        CAskingPrintSystem asking(m_askingSince);
        seen.printers = qrt::printing::ListPrinters();
        // No CUPS printer listed: CUPS may have none, or be out of reach, which says nothing of its printers.
        seen.answered = std::any_of(seen.printers.begin(), seen.printers.end(),
                                    [](const auto& p) { return p.outputPath.empty(); }) ||
                        (!m_stop && PrintSystemReachable() == PrintSystemAnswer::kDone);
    }
    if (m_stop)
        return;
    std::lock_guard guard(m_lock);
    m_printers = std::move(seen);
    m_changed.notify_all();
}

void CPrintSystemWatch::LookAtJobs(const CString& printer, unsigned long long look) {
    Jobs seen;
    seen.look = look;
    std::vector<PrintSystemJob> known;
    {
        CAskingPrintSystem asking(m_askingSince);
        // Cancelled first, so that a withdrawn request that has come is not listed as a job of its own.
        CPrintQueue::CancelWithdrawn(printer, m_stop);
        // Who each job is: the server knows its documents by the job-uuid they carry. Without unfinished
        // jobs there is nothing more to ask.
        if (!m_stop && PrintSystemJobsOf(printer, known, true, &seen.answer) && !known.empty() && !m_stop) {
            for (const PrintSystemJob& job : known)
                seen.known[job.id] = job;
            seen.jobs = qrt::printing::ListSpoolerJobs(printer);
        }
    }
    if (m_stop)
        return;
    {
        std::lock_guard guard(m_lock);
        m_jobs[printer] = std::move(seen);
        m_changed.notify_all();
    }
    // Once the look is out: no listing waits for this.
    CPrintQueue::NoticeStartedAgain(printer, known);
    {
        CAskingPrintSystem asking(m_askingSince);
        CPrintQueue::WatchReleased(printer, m_stop);
    }
    // Not a question the queue waits for: a CUPS slow to drop a witness keeps no job from printing, no look
    // from beginning, and the queue is not said to wait for it.
    {
        std::lock_guard guard(m_lock);
        if (!m_dropsEnded) {
            if (std::find(m_dropsWanted.begin(), m_dropsWanted.end(), printer) == m_dropsWanted.end())
                m_dropsWanted.push_back(printer);
            m_changed.notify_all();
            return;
        }
    }
    if (!m_stop)
        CPrintQueue::DropLeftWitnesses(printer, m_stop);
}

void CPrintSystemWatch::RunDrops() {
    std::unique_lock guard(m_lock);
    while (!m_stop) {
        m_changed.wait(guard, [this] { return m_stop || !m_dropsWanted.empty(); });
        if (m_stop)
            break;
        const CString printer = m_dropsWanted.front();
        m_dropsWanted.pop_front();
        guard.unlock();
        CPrintQueue::DropLeftWitnesses(printer, m_stop);
        guard.lock();
    }
    m_dropsEnded = true;
    m_changed.notify_all();
}

} // namespace qrt::lpd
