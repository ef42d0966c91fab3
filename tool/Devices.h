// The devices a run can use: opened by logical name Kerbit0, Kerbit1, ... until one fails.
#pragma once

#include <memory>
#include <string>

#include "Kerbit.h"

// At most this many devices, by the logical names Kerbit0 to Kerbit99.
inline constexpr int maxDevices = 100;

// The logical name of the device with this index: "Kerbit" and the index in decimal.
std::string logicalDeviceName(int index);

struct DeviceEntry {
    KerbitHandle handle{};
    // Set while the entry is open; owned by the device library.
    KerbitDeviceInformation* deviceInfo = nullptr;
    DeviceEntry* next = nullptr;
};

// Closes the entries that are still open and frees the whole chain.
struct DeviceListRelease {
    void operator()(DeviceEntry* first) const;
};

// The list owns its entries; dropping it releases them as releaseDevices does.
using DeviceList = std::unique_ptr<DeviceEntry, DeviceListRelease>;

// Every device that could be opened, in the order of their logical names; all entries open.
DeviceList enumerateDevices();

// The logical names, one a line, printed directly so that -quiet keeps them; or the
// no-device message on standard error.
void printDeviceList(const DeviceEntry* first);

// The entry whose logical name equals `name` exactly, or the first entry when `name` is null.
// Every other entry is closed. Null when nothing matched; then all entries are closed.
DeviceEntry* selectDevice(DeviceEntry* first, const char* name);

// Closes what is still open and frees the list.
void releaseDevices(DeviceList& list);
