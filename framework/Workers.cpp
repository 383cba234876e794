#include "Workers.h"

#include <sched.h>

#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

CWorkers::CWorkers(int maxThreads) : m_maxThreads(std::max(0, maxThreads)) {}

CWorkers::~CWorkers()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) {
        t.join();
    }
}

int CWorkers::GetThreadCount() const
{
    return int(m_threads.size());
}

void CWorkers::KeepError(std::exception_ptr error)
{
    if (!m_error) {
        m_error = std::move(error);
    }
}

namespace {
// Clears the in-run flag however Run leaves, a rethrown exception included.
struct CRunGuard
{
    std::atomic<bool>& inRun;
    ~CRunGuard() { inRun.store(false, std::memory_order_release); }
};
} // namespace

void CWorkers::Run(int parallel, const std::function<void()>& job)
{
    if (m_inRun.exchange(true, std::memory_order_acq_rel)) {
        std::fputs("CWorkers::Run: a second run began while one was in progress\n", stderr);
        std::abort();
    }
    const CRunGuard guard{m_inRun};
    // Threads are started only when wanted: a short-lived process composes once, with as
    // many as that needs. A thread that cannot be started (no memory for its stack or its
    // state, a process limit) leaves the work to those already running and this one.
    const int wanted = std::min(parallel - 1, m_maxThreads);
    try {
        // Reserved first, so that a thread once started is always kept.
        m_threads.reserve(size_t(std::max(0, wanted)));
        while (int(m_threads.size()) < wanted) {
            m_threads.emplace_back([this] { Serve(); });
        }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    const int helpers = std::max(0, std::min(parallel - 1, int(m_threads.size())));
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_job = &job;
        m_error = nullptr;
        m_waiting += helpers;
        m_running += helpers;
    }
    m_wake.notify_all();
    std::exception_ptr error;
    try {
        job();
    } catch (...) {
        error = std::current_exception();
    }
    // Whatever happened here, the helpers that took job may still be using it: wait for
    // each of them. Those not started yet would find nothing left to do (on a busy machine
    // they may wait long for a processor): they are not asked any more.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (error) {
        KeepError(std::move(error));
    }
    m_running -= m_waiting;
    m_waiting = 0;
    m_done.wait(lock, [this] { return m_running == 0; });
    m_job = nullptr;
    error = std::exchange(m_error, nullptr);
    lock.unlock();
    if (error) {
        std::rethrow_exception(error);
    }
}

void CWorkers::Serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_waiting > 0; });
        if (m_stopping) {
            return;
        }
        --m_waiting;
        const std::function<void()>* job = m_job;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) {
            KeepError(std::move(error));
        }
        if (--m_running == 0) {
            m_done.notify_all();
        }
    }
}

int IdealThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}
