/* The seam between the library's common part and its platform back-end. Internal. */
#ifndef KERBIT_BACKEND_H
#define KERBIT_BACKEND_H

#include "Kerbit.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KerbitBackend {
    /* Find the first device, in the back-end's own order, whose system path no context holds
       (FindKerbitContext by path) and open it for reading and writing. On success returns
       KERBIT_OK with *handle set and *path a malloc'd copy the common part then owns. On
       failure returns 17, 20 or 21; writes 0 into *handle only when no free device was found. */
    int (*findFreeDevice)(KerbitHandle* handle, char** path);

    /* Send one packet in one write. 0 when the write succeeded (the count accepted is not
       checked), -1 when it failed. */
    int (*writePacket)(KerbitHandle handle, const uint8_t* bytes, uint32_t length);

    /* One read that asks for exactly `length` bytes: the number of bytes read, or -1. */
    int64_t (*readBytes)(KerbitHandle handle, uint8_t* bytes, uint32_t length);

    /* Close the handle; the result is ignored. */
    void (*closeDevice)(KerbitHandle handle);
} KerbitBackend;

/* The back-end of this platform, filled by KerbitLinux.cpp or KerbitWindows.cpp. */
extern const KerbitBackend kerbitPlatformBackend;

/* Test entry point: make the common part use `backend` (NULL restores the platform's).
   Returns the back-end used before. Never exported from the shared library. */
const KerbitBackend* kerbitInstallBackend(const KerbitBackend* backend);

/* How the common part obtains memory for contexts, text copies, stored arrays and result areas.
   An allocator returns memory that free() releases, or NULL; it is never asked for 0 bytes. */
typedef void* (*KerbitAllocator)(size_t size);

/* Test entry point: make the common part obtain memory through `allocator` (NULL restores
   malloc). Returns the allocator used before. Never exported from the shared library. */
KerbitAllocator kerbitInstallAllocator(KerbitAllocator allocator);

#ifdef __cplusplus
}
#endif

#endif /* KERBIT_BACKEND_H */
