/* Kerbit device access library: the public C interface. */
#ifndef KERBIT_H
#define KERBIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Only the shared library exports its names; static builds keep them internal. */
#if defined(KERBIT_BUILDING_SHARED) && !defined(_WIN32)
#define KERBIT_API __attribute__((visibility("default")))
#else
#define KERBIT_API
#endif

/* The handle of an open device: a file descriptor on Linux, a file HANDLE on Windows. */
#ifdef _WIN32
typedef void* KerbitHandle;
#else
typedef int KerbitHandle;
#endif

/* Statuses returned by the library's functions. */
enum {
    KERBIT_OK = 0,
    KERBIT_INVALID_HANDLE = 1,
    KERBIT_INVALID_BLOCK = 2,
    KERBIT_INVALID_ROW = 4,
    KERBIT_INVALID_COLUMN = 8,
    KERBIT_INVALID_INPUT = 16,
    KERBIT_OPEN_FAILED = 17,
    KERBIT_IO_FAILED = 20,
    KERBIT_NO_MEMORY = 21
};

/* What kerbitGetDeviceInformation hands out; owned by the library. */
typedef struct KerbitDeviceInformation {
    char* name;          /* copy of the logical name given to kerbitOpen */
    char* path;          /* copy of the device's system path */
    KerbitHandle handle; /* the device's handle */
} KerbitDeviceInformation;

/* The stored settings of one block. */
typedef struct KerbitBlockData {
    uint8_t* rows;
    uint32_t rowLength;
    uint8_t* columns;
    uint32_t columnLength;
    uint8_t* inputs;
    uint32_t inputLength;
    uint8_t bicmState; /* 0 = off, anything else = on */
} KerbitBlockData;

/* One open device. */
typedef struct KerbitContext {
    KerbitDeviceInformation info;
    uint16_t openCount;
    KerbitHandle handle;
    char* name;
    char* path;
    KerbitBlockData blocks[2]; /* block 0x00, block 0x80 */
    struct KerbitContext* next;
    struct KerbitContext* prev;
} KerbitContext;

/* The process-wide list of contexts, oldest first. */
KERBIT_API extern KerbitContext* KerbitContextFirst;
KERBIT_API extern KerbitContext* KerbitContextLast;

KERBIT_API int kerbitOpen(KerbitHandle* handle, const char* name);
KERBIT_API int kerbitClose(KerbitHandle handle);
KERBIT_API KerbitDeviceInformation* kerbitGetDeviceInformation(KerbitHandle handle);
KERBIT_API int kerbitSetBicmState(KerbitHandle handle, uint8_t block, uint8_t state);
KERBIT_API int kerbitSetRow(KerbitHandle handle, uint8_t block, const uint8_t* rows, uint32_t length);
KERBIT_API int kerbitSetColumn(KerbitHandle handle, uint8_t block, const uint8_t* columns,
                               uint32_t length);
KERBIT_API int kerbitSetInput(KerbitHandle handle, uint8_t block, const uint8_t* inputs,
                              uint32_t length);
KERBIT_API int kerbitGetRow(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                            uint32_t bufferLength, uint32_t* copied);
KERBIT_API int kerbitGetColumn(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                               uint32_t bufferLength, uint32_t* copied);
KERBIT_API int kerbitGetInput(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                              uint32_t bufferLength, uint32_t* copied);
KERBIT_API int kerbitGetOutput(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                               uint32_t bufferLength, uint32_t* count);
KERBIT_API KerbitContext* FindKerbitContext(KerbitHandle handle, const char* name,
                                            const char* path);

#ifdef __cplusplus
}
#endif

#endif /* KERBIT_H */
