/*
 * Hands out task numbers under one mutex and runs the tasks outside it. Each run raises a
 * generation number that wakes the workers, and the caller takes tasks as well before waiting for
 * the last to finish.
 */
#include "thread_pool.h"

namespace Brantoxel::Train {

ThreadPool::ThreadPool(int threads) {
    // Started in the body, when the mutex and conditions already exist.
    for (int t = 1; t < threads; ++t) workers.emplace_back([this, t] { workerLoop(t); });
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard lock(mutex);
        quitting = true;
    }
    wake.notify_all();
    for (std::thread& w : workers) w.join();
}

// Tasks are coarse (a chunk of samples, a block of rows), so one lock per
// task costs nothing measurable.
void ThreadPool::take(int thread) {
    std::unique_lock lock(mutex);
    while (nextTask < taskCount) {
        const size_t task = nextTask++;
        const auto* work = job;
        lock.unlock();
        (*work)(task, thread);
        lock.lock();
        if (++doneTasks == taskCount) finished.notify_all();
    }
}

void ThreadPool::workerLoop(int thread) {
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // A worker that wakes late still sees the new generation, finds no task left and waits
            // again.
            wake.wait(lock, [&] { return quitting || generation != seen; });
            if (quitting) return;
            seen = generation;
        }
        take(thread);
    }
}

void ThreadPool::run(size_t tasks, const std::function<void(size_t, int)>& work) {
    if (tasks == 0) return;
    {
        std::lock_guard lock(mutex);
        job = &work;
        taskCount = tasks;
        nextTask = doneTasks = 0;
        ++generation;
    }
    wake.notify_all();
    take(0);
    std::unique_lock lock(mutex);
    // The job belongs to the caller, so run must not return while a task still uses it.
    finished.wait(lock, [&] { return doneTasks == taskCount; });
    job = nullptr;
}

} // namespace Brantoxel::Train
