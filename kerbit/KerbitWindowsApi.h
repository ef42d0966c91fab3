// The SetupAPI and Kernel32 calls of the Windows back-end, gathered in one table so that tests
// can put fakes in place of the system. Internal to the library.
#ifndef KERBIT_WINDOWS_API_H
#define KERBIT_WINDOWS_API_H

#include <windows.h>

#include <setupapi.h>

#include <cstddef>

struct KerbitWindowsApi {
    decltype(&::SetupDiGetClassDevsA) getClassDevs;
    decltype(&::SetupDiEnumDeviceInterfaces) enumDeviceInterfaces;
    decltype(&::SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail;
    decltype(&::SetupDiDestroyDeviceInfoList) destroyDeviceInfoList;
    decltype(&::CreateFileA) createFile;
    decltype(&::WriteFile) writeFile;
    decltype(&::ReadFile) readFile;
    decltype(&::CloseHandle) closeHandle;
    decltype(&::GetLastError) getLastError;
    // The detail buffers of the search (malloc and free by default).
    void* (*allocate)(size_t size);
    void (*release)(void* block);
};

// The real functions.
extern const KerbitWindowsApi kerbitWindowsSystemApi;

// Test entry point: make the back-end call `api` (NULL restores the real functions). Returns the
// table used before.
const KerbitWindowsApi* kerbitInstallWindowsApi(const KerbitWindowsApi* api);

#endif // KERBIT_WINDOWS_API_H
