/*
 * Opens boards by consecutive logical names into a linked list, prints the names, and narrows the
 * list to the one board a run uses. The deviceInfo pointer doubles as the open flag: closing
 * clears it, so a later pass over the same entry does not close its handle again. Closed entries
 * stay in the chain until the list is released.
 */
#include "Devices.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ConsoleLog.h"

namespace {

// An entry is open while it has its device information.
void closeIfOpen(DeviceEntry& entry) {
    if (entry.deviceInfo == nullptr)
        return;
    kerbitClose(entry.handle);
    entry.deviceInfo = nullptr;
}

const char* logicalName(const DeviceEntry& entry) {
    // Falls back to an empty text for a closed entry or a missing name, so strcmp and printf get
    // no null pointer.
    return entry.deviceInfo != nullptr && entry.deviceInfo->name != nullptr ? entry.deviceInfo->name
                                                                            : "";
}

} // namespace

std::string logicalDeviceName(int index) {
    return "Kerbit" + std::to_string(index);
}

void DeviceListRelease::operator()(DeviceEntry* first) const {
    while (first != nullptr) {
        // Read before the delete, which destroys the link.
        DeviceEntry* next = first->next;
        closeIfOpen(*first);
        delete first;
        first = next;
    }
}

DeviceList enumerateDevices() {
    DeviceList list;
    DeviceEntry* last = nullptr;
    for (int index = 0; index < maxDevices; ++index) {
        const std::string name = logicalDeviceName(index);
        auto entry = std::make_unique<DeviceEntry>();
        // The first name that cannot be bound ends the list, so names never have gaps.
        if (kerbitOpen(&entry->handle, name.c_str()) != KERBIT_OK)
            break;
        entry->deviceInfo = kerbitGetDeviceInformation(entry->handle);
        // The chain takes ownership here: list holds the head, and each further entry hangs on the
        // one before it. An entry whose open failed never gets this far and is freed by its
        // unique_ptr.
        DeviceEntry* added = entry.release();
        if (last == nullptr)
            list.reset(added);
        else
            last->next = added;
        last = added;
    }
    return list;
}

void printDeviceList(const DeviceEntry* first) {
    if (first == nullptr) {
        logPrint(stderr, 0,
                 "No Kerbit devices found. Check cables, software installation, hardware, etc\n");
        return;
    }
    for (const DeviceEntry* entry = first; entry != nullptr; entry = entry->next)
        std::printf("%s\n", logicalName(*entry));
    std::fflush(stdout);
}

DeviceEntry* selectDevice(DeviceEntry* first, const char* name) {
    DeviceEntry* chosen = nullptr;
    for (DeviceEntry* entry = first; entry != nullptr; entry = entry->next) {
        // Without a name only the head can match, so a head that is not open means no device is
        // chosen.
        const bool matches =
            name == nullptr ? entry == first : std::strcmp(logicalName(*entry), name) == 0;
        if (chosen == nullptr && matches && entry->deviceInfo != nullptr)
            chosen = entry;
        else
            closeIfOpen(*entry);
    }
    return chosen;
}

void releaseDevices(DeviceList& list) {
    list.reset();
}
