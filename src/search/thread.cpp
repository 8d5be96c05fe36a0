/*
 * Hands searches to native threads and waits for them, with busy as the whole handshake: a waker
 * sets it, and idleLoop clears it once runSearch has returned. One condition variable carries both
 * signals, so each waiter rechecks busy under the lock.
 */
#include "search/thread.h"

#include "search/thread_pool.h"

namespace Brantoxel {

Thread::Thread(WorkerPool& owner, size_t index) : pool(&owner), threadIndex(index) {
    positionContext.table = &owner.table;
    connectContexts();
    resetStatistics();
}

Thread::Thread() {
    connectContexts();
    resetStatistics();
}

void Thread::connectContexts() {
    // Both pointers lead into this same object, so they stay valid only while it keeps its
    // address.
    positionContext.materialCache = evalContext.materials.prefetchTarget();
    evalContext.nodeCount = &positionContext.nodeCount;
}

MainThread::MainThread(WorkerPool& owner) : Thread(owner, 0) {}

Thread::~Thread() {
    {
        std::lock_guard<std::mutex> guard(lock);
        exitRequested = true;
        // The idle loop waits on busy alone; with exitRequested but not this, it would sleep on
        // and the join would never return.
        busy = true;
    }
    wake.notify_all();
    native.join();
}

// Where no thread can be started at all (a WebAssembly engine in a page
// without shared memory) this thread searches on the caller's own, within
// wakeToSearch, and is never busy in between.
bool Thread::start() {
    if (native.start(WorkerPool::NativeStackBytes, [this] { idleLoop(); })) {
        // busy starts true, so this waits for the first pass through idleLoop.
        waitUntilIdle();
        return true;
    }
    searchesOnCaller = true;
    std::lock_guard<std::mutex> guard(lock);
    busy = false;
    return false;
}

void Thread::idleLoop() {
    for (;;) {
        std::unique_lock<std::mutex> guard(lock);
        busy = false;
        wake.notify_all();
        wake.wait(guard, [this] { return busy; });
        if (exitRequested) return;
        // Unlocked during the search so that isBusy can answer meanwhile.
        guard.unlock();
        runSearch();
    }
}

void Thread::wakeToSearch() {
    if (searchesOnCaller) {
        runSearch();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        busy = true;
    }
    wake.notify_all();
}

void Thread::waitUntilIdle() {
    std::unique_lock<std::mutex> guard(lock);
    wake.wait(guard, [this] { return !busy; });
}

bool Thread::isBusy() {
    std::lock_guard<std::mutex> guard(lock);
    return busy;
}

void Thread::resetStatistics() { history->reset(); }

} // namespace Brantoxel
