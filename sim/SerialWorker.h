// Tasks done one after another, in the order posted, on a thread of their own: a board's
// packets taken off kerbitsim's serving loop, so that a chip that takes milliseconds for one
// answer holds up neither the loop nor any other board.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWorker {
  public:
    // Starts the thread. It inherits the caller's signal mask.
    SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;
    // Does every task posted so far, then ends the thread.
    ~SerialWorker();

    void post(std::function<void()> task);

  private:
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread; // last: it starts once everything above is in place

    void run();
};
