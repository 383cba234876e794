// A job that throws on some of the threads of a Run: nothing ends the process, Run waits
// for every thread before it returns, and the exception reaches the caller. A second Run
// while one is in progress ends the process instead of running.
#include "Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

constexpr int kParallel = 4;

// Which threads of the Run throw.
enum class Thrower
{
    None,
    Caller,
    OneHelper,
    Everyone,
};

struct Outcome
{
    bool threw = false;
    int inJobAtReturn = -1;     // threads still inside the job when Run came back
    bool returnedEarly = false; // a helper saw Run come back while it was still working
    int helpersEntered = 0;
};

// Runs a job on kParallel threads in which each helper first waits for the caller's share
// to have finished (or thrown), then keeps working a while and checks that Run has not
// returned under it.
Outcome RunWith(CWorkers& workers, Thrower who)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> inJob{0};
    std::atomic<int> helpersEntered{0};
    std::atomic<bool> callerDone{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedEarly{false};
    std::atomic<bool> helperThrew{false};
    const std::function<void()> job = [&] {
        struct CInside
        {
            std::atomic<int>& count;
            explicit CInside(std::atomic<int>& c) : count(c) { ++count; }
            ~CInside() { --count; }
        } inside(inJob);
        if (std::this_thread::get_id() == caller) {
            // The helpers must have the job before the caller's share ends, or a Run that
            // does not wait for them could pass by chance.
            while (helpersEntered.load() < kParallel - 1) {
                std::this_thread::yield();
            }
            callerDone = true;
            if (who == Thrower::Caller || who == Thrower::Everyone) {
                throw std::bad_alloc();
            }
            return;
        }
        ++helpersEntered;
        while (!callerDone.load()) {
            std::this_thread::yield();
        }
        for (int i = 0; i < 2000; ++i) {
            if (returned.load()) {
                returnedEarly = true;
            }
            std::this_thread::yield();
        }
        if (who == Thrower::Everyone ||
            (who == Thrower::OneHelper && !helperThrew.exchange(true))) {
            throw std::bad_alloc();
        }
    };
    Outcome out;
    try {
        workers.Run(kParallel, job);
    } catch (const std::bad_alloc&) {
        out.threw = true;
    }
    returned = true;
    out.inJobAtReturn = inJob.load();
    out.returnedEarly = returnedEarly.load();
    out.helpersEntered = helpersEntered.load();
    return out;
}

TEST(WorkersTest, RunWaitsForEveryThreadAndRethrowsOnTheCaller)
{
    const struct
    {
        const char* name;
        Thrower who;
    } cases[] = {
        {"nobody throws", Thrower::None},
        {"the caller's share throws", Thrower::Caller},
        {"one helper throws", Thrower::OneHelper},
        {"every thread throws", Thrower::Everyone},
    };
    for (const auto& c : cases) {
        // Threads of their own for each case, so that one that goes wrong cannot hold up
        // the rest.
        CWorkers workers(kParallel - 1);
        // Twice over the same threads: a failed Run leaves them ready for the next.
        for (int round = 0; round < 2 && !HasFailure(); ++round) {
            SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
            const Outcome out = RunWith(workers, c.who);
            EXPECT_EQ(out.threw, c.who != Thrower::None);
            EXPECT_EQ(out.inJobAtReturn, 0);
            EXPECT_FALSE(out.returnedEarly);
            EXPECT_EQ(out.helpersEntered, kParallel - 1);
            EXPECT_EQ(workers.GetThreadCount(), kParallel - 1);
        }
    }
}

TEST(WorkersTest, FirstExceptionIsTheOneRethrown)
{
    // Only a helper fails, with its own type: that one arrives, not a stand-in.
    CWorkers workers(1);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> helperRan{false};
    const std::function<void()> job = [&] {
        if (std::this_thread::get_id() != caller) {
            helperRan = true;
            throw std::length_error("helper");
        }
        while (!helperRan.load()) {
            std::this_thread::yield();
        }
    };
    try {
        workers.Run(2, job);
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "helper");
    }
}

TEST(WorkersTest, NoHelpersMeansTheCallerDoesTheWork)
{
    // No thread may be started: the job still runs, once, on the caller.
    CWorkers workers(0);
    int runs = 0;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    workers.Run(8, [&] {
        ++runs;
        onCaller = onCaller && std::this_thread::get_id() == caller;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(workers.GetThreadCount(), 0);
}

TEST(WorkersDeathTest, SecondRunWhileOneIsInProgressEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto nested = [] {
        CWorkers workers(1);
        workers.Run(2, [&] {
            if (workers.GetThreadCount() == 1) {
                workers.Run(2, [] {});
            }
        });
    };
    EXPECT_DEATH(nested(), "a second run began while one was in progress");
    // Runs one after another are fine, a failed one included.
    CWorkers workers(1);
    EXPECT_THROW(workers.Run(2, [] { throw std::bad_alloc(); }), std::bad_alloc);
    int runs = 0;
    workers.Run(1, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

} // namespace
