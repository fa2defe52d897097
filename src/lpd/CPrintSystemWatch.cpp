// The look at the print system; see CPrintSystemWatch.h.
#include "lpd/CPrintSystemWatch.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "lpd/CPrintQueue.h"

namespace qrt::lpd {

std::shared_ptr<CPrintSystemWatch> CPrintSystemWatch::Start() {
    std::shared_ptr<CPrintSystemWatch> watch(new CPrintSystemWatch);
    try {
        // The thread holds the watch, so that an owner that stops waiting leaves it nothing freed.
        std::thread([watch] { watch->Run(); }).detach();
    } catch (const std::system_error&) {
        watch->m_ended = true; // no look ever comes: listings show the server's own jobs
    }
    return watch;
}

void CPrintSystemWatch::Stop(DWORD waitMs) {
    std::unique_lock guard(m_lock);
    m_stop = true;
    m_changed.notify_all();
    m_changed.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return m_ended; });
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

void CPrintSystemWatch::Run() {
    std::unique_lock guard(m_lock);
    while (!m_stop) {
        m_changed.wait(guard, [this] { return m_stop || !m_wanted.empty(); });
        if (m_stop)
            break;
        const CString printer = m_wanted.front();
        m_wanted.pop_front();
        const unsigned long long look = ++m_begun;
        guard.unlock();
        // Cancelled first, so that a withdrawn request that has come is not listed as a job of its own.
        CPrintQueue::CancelWithdrawn(printer);
        Jobs seen;
        seen.look = look;
        // Who each job is: the server knows its documents by the job-uuid they carry. Without unfinished
        // jobs there is nothing more to ask.
        std::vector<PrintSystemJob> known;
        if (PrintSystemJobsOf(printer, known, true, &seen.answer) && !known.empty()) {
            for (const PrintSystemJob& job : known)
                seen.known[job.id] = job;
            seen.jobs = qrt::printing::ListSpoolerJobs(printer);
        }
        guard.lock();
        m_jobs[printer] = std::move(seen);
        m_changed.notify_all();
    }
    m_ended = true;
    m_changed.notify_all();
}

} // namespace qrt::lpd
