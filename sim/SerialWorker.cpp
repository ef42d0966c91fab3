/*
 * Runs posted tasks one at a time, in the order of posting, on a thread of its own; the destructor
 * waits until the tasks still queued are done.
 */
#include "SerialWorker.h"

SerialWorker::SerialWorker() : thread([this] { run(); }) {}

SerialWorker::~SerialWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    posted.notify_one();
    thread.join();
}

void SerialWorker::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    posted.notify_one();
}

void SerialWorker::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        posted.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) {
            return; // stopping, and nothing is left to do
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        // Unlocked while the task runs, so that other threads, or the task itself, can post
        // meanwhile.
        lock.unlock();
        task();
        lock.lock();
    }
}
