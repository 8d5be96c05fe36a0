#pragma once
// A fixed set of worker threads that run one parallel loop at a time.
//
// run(tasks, work) calls work(task, thread) once for every task 0..tasks-1,
// handing tasks out one by one so that a thread slowed down by other load on
// the machine simply takes fewer; the calling thread works too (as thread
// 0), and run returns when every task is done. `thread` lets a task use
// per-thread scratch memory without locks.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Brantoxel::Train {

class ThreadPool {
public:
    explicit ThreadPool(int threads);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return int(workers.size()) + 1; }
    void run(size_t tasks, const std::function<void(size_t task, int thread)>& work);

private:
    void workerLoop(int thread);
    void take(int thread);

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake, finished;
    const std::function<void(size_t, int)>* job = nullptr;
    size_t taskCount = 0, nextTask = 0, doneTasks = 0;
    unsigned generation = 0;
    bool quitting = false;
};

} // namespace Brantoxel::Train
