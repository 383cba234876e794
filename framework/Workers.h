#pragma once
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A few threads kept for compositions. Run has a job done by several threads at once, the
// caller's among them, and returns only when every helper that started it has finished,
// whether the job returned or threw: the job lives on the caller's stack. The job shares
// the work out itself, so that when the caller's share returns nothing is left to start:
// a helper that has not started by then is not run. The first exception any of them threw
// is then thrown again on the calling thread; nothing escapes a helper.
//
// One Run at a time: the helpers hold a single job, so a second Run begun while one is in
// progress (from another thread, or from inside the job) would hand them a job that dies
// under them. Run checks this on entry and ends the process with a message rather than
// corrupt a composition.
// How many threads this process may run at once: the processors it is allowed to run on
// (its affinity), at least one.
int IdealThreadCount();

class CWorkers
{
public:
    // At most maxThreads helpers, each started the first time a Run needs it.
    explicit CWorkers(int maxThreads);
    ~CWorkers();
    CWorkers(const CWorkers&) = delete;
    CWorkers& operator=(const CWorkers&) = delete;

    // job on up to parallel threads, this one included; fewer when no more threads can be
    // started (the work is shared out by the job itself, so it still gets done).
    void Run(int parallel, const std::function<void()>& job);
    // The helpers started so far.
    int GetThreadCount() const;

private:
    void Serve();
    // Keeps the first exception of a Run; the caller holds m_mutex.
    void KeepError(std::exception_ptr error);

    std::vector<std::thread> m_threads;
    int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void()>* m_job = nullptr;
    std::exception_ptr m_error; // the first a thread of this Run threw
    int m_waiting = 0;          // helpers asked for and not yet started
    int m_running = 0;          // helpers asked for and not yet finished
    bool m_stopping = false;
    std::atomic<bool> m_inRun{false}; // a Run is between its entry and its return
};
