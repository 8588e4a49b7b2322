/*
 * Each call goes to a detached runner thread while the caller waits on the job's condition
 * variable for up to boundMs(). A runner whose call returns in time parks itself as the single
 * idle runner for the next call, or ends if one is already parked. A runner whose call was given
 * up runs `late` and ends. The Job is shared by both sides, so it lives until whichever finishes
 * last.
 */
#include "boundedmidicall.h"

#include "midicallwatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// done and givenUp are only touched under mutex, so either the caller sees done or the runner sees
// givenUp, never neither.
struct Job
{
    std::function<void()> call;
    std::function<void()> late;
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool givenUp = false;
};

// A thread that runs one call at a time. One whose call was given up ends
// once the call returns; the next call gets another thread.
struct Runner
{
    std::mutex mutex;
    std::condition_variable posted;
    std::shared_ptr<Job> job;
};

// Never destroyed: a runner stuck in the library may reach it as the
// program ends.
struct Runners
{
    std::mutex mutex;
    std::shared_ptr<Runner> idle;
    std::atomic<int> boundMs{BoundedMidiCall::DefaultBoundMs};
};

Runners &runners()
{
    static auto *all = new Runners;
    return *all;
}

void serve(const std::shared_ptr<Runner> &runner)
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(runner->mutex);
            runner->posted.wait(lock, [&] { return runner->job != nullptr; });
            // Moving out leaves runner->job null, so the next wait blocks until another job is
            // posted.
            job = std::move(runner->job);
        }
        {
            const MidiCallWatch::Guard watched;
            job->call();
        }
        bool givenUp = false;
        {
            std::lock_guard<std::mutex> lock(job->mutex);
            job->done = true;
            givenUp = job->givenUp;
            job->returned.notify_all();
        }
        // A given-up runner is never parked again, as its caller has already moved on.
        if (givenUp) {
            if (job->late)
                job->late();
            return;
        }
        job.reset();
        Runners &all = runners();
        std::lock_guard<std::mutex> lock(all.mutex);
        // Only one idle runner is kept; a second that finishes while one is parked lets its thread
        // end.
        if (all.idle)
            return;
        all.idle = runner;
    }
}

} // namespace

bool BoundedMidiCall::run(std::function<void()> call, std::function<void()> late)
{
    Runners &all = runners();
    std::shared_ptr<Runner> runner;
    {
        std::lock_guard<std::mutex> lock(all.mutex);
        // Taking the idle runner leaves none, so two concurrent callers never post to the same
        // runner; the second starts a thread.
        runner = std::move(all.idle);
    }
    if (!runner) {
        runner = std::make_shared<Runner>();
        std::thread([runner] { serve(runner); }).detach();
    }
    auto job = std::make_shared<Job>();
    job->call = std::move(call);
    job->late = std::move(late);
    {
        std::lock_guard<std::mutex> lock(runner->mutex);
        runner->job = job;
    }
    runner->posted.notify_one();
    std::unique_lock<std::mutex> lock(job->mutex);
    if (job->returned.wait_for(lock, std::chrono::milliseconds(boundMs()), [&] { return job->done; }))
        return true;
    // Still under job->mutex from the wait, so a runner finishing now reads givenUp as true and
    // runs `late`.
    job->givenUp = true;
    return false;
}

int BoundedMidiCall::boundMs()
{
    return runners().boundMs.load();
}

void BoundedMidiCall::setBoundMs(int boundMs)
{
    runners().boundMs.store(boundMs);
}
