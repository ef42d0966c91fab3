/* Kerbit device access library: the public C interface. */
#ifndef KERBIT_H
#define KERBIT_H

#include <stdint.h>

/* The library's version; kerbit/Kerbit_test.cpp checks that it is the project's. */
#define KERBIT_VERSION_MAJOR 1
#define KERBIT_VERSION_MINOR 1
#define KERBIT_VERSION_PATCH 0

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
    KERBIT_NO_MEMORY = 21,
    KERBIT_INVALID_ARGUMENT = 22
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

/* Every function below except kerbitGetDeviceInformation and FindKerbitContext returns one of
   the statuses above. A failing call changes nothing and writes no output argument, except
   where said. No context is ever found under handle 0. Calls must come from one thread.

   Pointers: every pointer a call needs must be valid. A NULL one is refused with
   KERBIT_INVALID_ARGUMENT (22), checked after the handle and the block (1 and 2 come first)
   and before anything is changed or sent. An array or buffer is needed only when its length
   is above 0: a setter given NULL with length 0 stores an empty array, and a getter or
   kerbitGetOutput given a NULL buffer with buffer length 0 copies nothing. kerbitOpen without
   a name returns 17.
   Lengths: a length that claims more bytes than the caller's array or buffer holds is the
   caller's fault, as with memcpy: the library cannot tell, and reads or writes up to that
   many bytes. */

/* Opens a device under a logical name of the caller's choosing and puts its handle in *handle.
   A name already open gets the same handle again (each open needs its own kerbitClose); a new
   name takes the first free device. 17 when no name is given (handle left alone), when the
   name is already open 65535 times (handle left alone) or no free device is found (handle 0);
   22 when handle is NULL; 21 when out of memory (the device is closed again); on Windows also
   20 when the device search itself fails. */
KERBIT_API int kerbitOpen(KerbitHandle* handle, const char* name);
/* Matches one kerbitOpen; the last one releases the context and closes the device. */
KERBIT_API int kerbitClose(KerbitHandle handle);
/* The record of an open device, valid until its last kerbitClose; NULL for an unknown handle. */
KERBIT_API KerbitDeviceInformation* kerbitGetDeviceInformation(KerbitHandle handle);

/* The setters store a copy for one block (0x00 or 0x80, otherwise 2); nothing is sent until
   kerbitGetOutput. A setter that returns 21 leaves that array absent; one that returns 22 (a
   NULL array with length above 0) leaves the stored array as it was. */
KERBIT_API int kerbitSetBicmState(KerbitHandle handle, uint8_t block, uint8_t state);
KERBIT_API int kerbitSetRow(KerbitHandle handle, uint8_t block, const uint8_t* rows,
                            uint32_t length);
KERBIT_API int kerbitSetColumn(KerbitHandle handle, uint8_t block, const uint8_t* columns,
                               uint32_t length);
KERBIT_API int kerbitSetInput(KerbitHandle handle, uint8_t block, const uint8_t* inputs,
                              uint32_t length);

/* The getters copy at most bufferLength stored bytes and report the number in *copied;
   22 for a NULL copied (or a NULL buffer with bufferLength above 0), then 4, 8 or 16 while
   nothing is stored. */
KERBIT_API int kerbitGetRow(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                            uint32_t bufferLength, uint32_t* copied);
KERBIT_API int kerbitGetColumn(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                               uint32_t bufferLength, uint32_t* copied);
KERBIT_API int kerbitGetInput(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                              uint32_t bufferLength, uint32_t* copied);

/* Sends the block's stored settings to the device and reads one result byte per cell and
   vector: the cells are the pairs (rows[i], columns[i]), the vectors the stored inputs. The
   buffer receives the first *count = min(bufferLength, cells x vectors) bytes. 22 for a NULL
   count (or a NULL buffer with bufferLength above 0), then 4, 8 or 16 when an array is
   missing and 21 when out of memory, all before anything is sent; 20 when the device fails,
   with buffer and count untouched. */
KERBIT_API int kerbitGetOutput(KerbitHandle handle, uint8_t block, uint8_t* buffer,
                               uint32_t bufferLength, uint32_t* count);

/* The first context, oldest first, whose handle equals `handle` (never for 0) or whose logical
   name equals `name`; when a path is given, its system path decides in place of the name. Keys
   match exactly and case-sensitively; NULL when none. Callers pass one key at a time. */
KERBIT_API KerbitContext* FindKerbitContext(KerbitHandle handle, const char* name,
                                            const char* path);

/* The meaning of a status, for messages: a static text, "unknown status" for any other value.
   Header-only, so that it needs nothing from the library. */
static inline const char* kerbitStatusText(int status) {
    switch (status) {
    case KERBIT_OK:
        return "success";
    case KERBIT_INVALID_HANDLE:
        return "no open device has this handle";
    case KERBIT_INVALID_BLOCK:
        return "the block is neither 0x00 nor 0x80";
    case KERBIT_INVALID_ROW:
        return "no row addresses are set for the block";
    case KERBIT_INVALID_COLUMN:
        return "no column addresses are set for the block";
    case KERBIT_INVALID_INPUT:
        return "no input vectors are set for the block";
    case KERBIT_OPEN_FAILED:
        return "no name given, name open too often, or no free device could be opened";
    case KERBIT_IO_FAILED:
        return "the device failed a write or a read";
    case KERBIT_NO_MEMORY:
        return "out of memory";
    case KERBIT_INVALID_ARGUMENT:
        return "a pointer argument the call needs is NULL";
    default:
        return "unknown status";
    }
}

#ifdef __cplusplus
}
#endif

#endif /* KERBIT_H */
