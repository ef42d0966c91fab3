// Linux back-end: each device is a character device node /dev/kerbit0 .. /dev/kerbit255, and
// its handle is the node's file descriptor.
#include "KerbitLinux.h"
#include "KerbitBackend.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Fills the common part's back-end table with plain POSIX calls. The search takes nodes in number
// order, skipping any whose path a context already has and any that does not open, and returns the
// descriptor together with a strdup copy of the path. That descriptor then serves as the handle
// for writing, reading and closing.
constexpr int nodeCount = 256;

int findFreeDevice(KerbitHandle* handle, char** path) {
    // Holds the longest path, "/dev/kerbit255", and its terminator.
    char nodePath[15];
    for (int index = 0; index < nodeCount; ++index) {
        std::snprintf(nodePath, sizeof nodePath, "/dev/kerbit%d", index);
        if (FindKerbitContext(0, nullptr, nodePath)) {
            continue;
        }
        const int descriptor = kerbitLinuxOpenNode(nodePath);
        if (descriptor < 0) {
            continue;
        }
        char* copy = strdup(nodePath);
        if (!copy) {
            close(descriptor);
            return KERBIT_NO_MEMORY;
        }
        *handle = descriptor;
        *path = copy;
        return KERBIT_OK;
    }
    *handle = 0;
    return KERBIT_OPEN_FAILED;
}

int writePacket(KerbitHandle handle, const uint8_t* bytes, uint32_t length) {
    return write(handle, bytes, length) < 0 ? -1 : 0;
}

int64_t readBytes(KerbitHandle handle, uint8_t* bytes, uint32_t length) {
    return read(handle, bytes, length);
}

void closeDevice(KerbitHandle handle) {
    close(handle);
}

} // namespace

extern "C" {

int kerbitLinuxOpenNode(const char* path) {
    const int descriptor = open(path, O_RDWR);
    if (descriptor != 0) {
        return descriptor;
    }
    // The duplicate must be made while descriptor 0 is still open; F_DUPFD with 1 picks the lowest
    // free number from 1 up, and -1 from it is passed on after 0 is closed.
    const int moved = fcntl(descriptor, F_DUPFD, 1);
    close(descriptor);
    return moved;
}

const KerbitBackend kerbitPlatformBackend = {findFreeDevice, writePacket, readBytes, closeDevice};

} // extern "C"
