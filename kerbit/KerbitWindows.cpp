// Windows back-end: each board is a device interface of the Kerbit class, found through SetupAPI
// and opened with CreateFileA. Unlike the Linux back-end it reports failed system calls on
// standard output, in the texts users of the board know.
#include "KerbitBackend.h"
#include "KerbitWindowsApi.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

const KerbitWindowsApi kerbitWindowsSystemApi = {
    ::SetupDiGetClassDevsA,
    ::SetupDiEnumDeviceInterfaces,
    ::SetupDiGetDeviceInterfaceDetailA,
    ::SetupDiDestroyDeviceInfoList,
    ::CreateFileA,
    ::WriteFile,
    ::ReadFile,
    ::CloseHandle,
    ::GetLastError,
    std::malloc,
    std::free,
};

// SetupAPI accepts a record only with cbSize exactly as its own headers have it; checked here
// too, since the 32-bit tests need a wine that can run 32-bit programs.
static_assert(sizeof(void*) != 4 || (sizeof(SP_DEVICE_INTERFACE_DATA) == 28 &&
                                     sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5));
static_assert(sizeof(void*) != 8 || (sizeof(SP_DEVICE_INTERFACE_DATA) == 32 &&
                                     sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8));

namespace {

const KerbitWindowsApi* api = &kerbitWindowsSystemApi;

// The device interface class the board's driver publishes.
const GUID kerbitInterfaceClass = {
    0x781EF630, 0x72B2, 0x11D2, {0xB8, 0x52, 0x00, 0xC0, 0x4F, 0xAD, 0x51, 0x71}};

// Messages go out at once: the CreateFile one has no line end, and a program that ends or
// crashes next must not lose them.
void report(const char* format, DWORD error) {
    std::printf(format, static_cast<unsigned>(error));
    std::fflush(stdout);
}

void reportFailure(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

struct DetailRelease {
    void operator()(SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail) const { api->release(detail); }
};
using DetailBuffer = std::unique_ptr<SP_DEVICE_INTERFACE_DETAIL_DATA_A, DetailRelease>;

// The smallest detail record that holds its size field and an empty path.
constexpr DWORD smallestDetail = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 1;

// Reads the detail record of one interface into a buffer of exactly the size SetupAPI asks for.
int readDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData, DetailBuffer& detail) {
    detail.reset();
    DWORD required = 0;
    // Expected to fail with ERROR_INSUFFICIENT_BUFFER: this call only reports the size.
    api->getDeviceInterfaceDetail(set, interfaceData, nullptr, 0, &required, nullptr);
    if (required < smallestDetail) {
        // A size that cannot hold the record would have us write past the buffer.
        report("SetupDiGetDeviceInterfaceDetail - failed (%x)\n", api->getLastError());
        return KERBIT_IO_FAILED;
    }
    detail.reset(static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(api->allocate(required)));
    if (!detail) {
        reportFailure("malloc - failed\n");
        return KERBIT_IO_FAILED;
    }
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!api->getDeviceInterfaceDetail(set, interfaceData, detail.get(), required, nullptr,
                                       nullptr)) {
        report("SetupDiGetDeviceInterfaceDetail - failed (%x)\n", api->getLastError());
        detail.reset();
        return KERBIT_IO_FAILED;
    }
    return KERBIT_OK;
}

// Walks the interfaces of the set in SetupAPI's order. On KERBIT_OK `detail` holds the first one
// no context holds, or is empty when every present interface is in use. Any other status has
// been reported already.
int chooseFreeInterface(HDEVINFO set, DetailBuffer& detail) {
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof(SP_DEVICE_INTERFACE_DATA);
        if (!api->enumDeviceInterfaces(set, nullptr, &kerbitInterfaceClass, index,
                                       &interfaceData)) {
            if (api->getLastError() == ERROR_NO_MORE_ITEMS) {
                detail.reset();
                return KERBIT_OK;
            }
            continue; // only this member is unreadable; the ones after it may be fine
        }
        int status = readDetail(set, &interfaceData, detail);
        if (status != KERBIT_OK) {
            return status;
        }
        if (!FindKerbitContext(0, nullptr, detail->DevicePath)) {
            return KERBIT_OK;
        }
    }
}

int findFreeDevice(KerbitHandle* handle, char** path) {
    HDEVINFO set = api->getClassDevs(&kerbitInterfaceClass, nullptr, nullptr,
                                     DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        report("SetupDiGetClassDevs - failed: (%x)\n", api->getLastError());
        return KERBIT_IO_FAILED;
    }
    DetailBuffer detail;
    int status = chooseFreeInterface(set, detail);
    api->destroyDeviceInfoList(set);
    if (status != KERBIT_OK) {
        return status;
    }
    if (!detail) {
        *handle = nullptr;
        return KERBIT_OPEN_FAILED;
    }
    // No sharing: a board another program holds open fails here, and ours stays ours.
    HANDLE file = api->createFile(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        report("CreateFile - failed: %x", api->getLastError());
        return KERBIT_OPEN_FAILED;
    }
    char* copy = strdup(detail->DevicePath); // the common part frees it
    if (!copy) {
        api->closeHandle(file);
        return KERBIT_NO_MEMORY;
    }
    *handle = file;
    *path = copy;
    return KERBIT_OK;
}

int writePacket(KerbitHandle handle, const uint8_t* bytes, uint32_t length) {
    DWORD written = 0; // not looked at, but WriteFile needs somewhere to put it
    return api->writeFile(handle, bytes, length, &written, nullptr) ? 0 : -1;
}

int64_t readBytes(KerbitHandle handle, uint8_t* bytes, uint32_t length) {
    DWORD got = 0;
    if (!api->readFile(handle, bytes, length, &got, nullptr)) {
        return -1;
    }
    return got;
}

void closeDevice(KerbitHandle handle) {
    api->closeHandle(handle);
}

} // namespace

const KerbitBackend kerbitPlatformBackend = {findFreeDevice, writePacket, readBytes, closeDevice};

const KerbitWindowsApi* kerbitInstallWindowsApi(const KerbitWindowsApi* replacement) {
    const KerbitWindowsApi* previous = api;
    api = replacement ? replacement : &kerbitWindowsSystemApi;
    return previous;
}
