// An open board as Python holds it, and the lock under which the device library is used.
#pragma once

#include "Devices.h"

#include <mutex>
#include <string>

// The device library keeps process-wide state and takes calls from one thread at a time.
// Every call holds this lock. It is taken with the interpreter lock released, so that a thread
// waiting for it never blocks the thread that holds it and wants the interpreter back.
class DeviceLock {
  public:
    DeviceLock();
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

struct Board {
    DeviceList devices;           // owns the chosen entry (and only it stays open)
    DeviceEntry* entry = nullptr; // null once closed
    std::string name;             // logical name
    std::string path;             // system path
    bool running = false;         // a run is under way (its progress callback may call back)

    Board() = default;
    Board(Board&&) = default;
    Board& operator=(Board&&) = default;
    // A board Python forgets without closing it is closed here.
    ~Board();

    // The open entry; RuntimeError when closed or in a run.
    DeviceEntry& use();
    void close();
};
