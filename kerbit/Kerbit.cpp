// The common part of the device library: contexts, stored settings and the exchange with a device.
// It reaches the platform only through the back-end table, and never lets an exception or a C++
// type cross the C interface: every allocation is malloc-style and a failure becomes status 21.
#include "Kerbit.h"

#include "KerbitBackend.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

KerbitContext* KerbitContextFirst = nullptr;
KerbitContext* KerbitContextLast = nullptr;

namespace {

const KerbitBackend* activeBackend = &kerbitPlatformBackend;
KerbitAllocator activeAllocator = nullptr;

// Block select and BiCM switch bytes, and the leading byte of each packet kind.
constexpr uint8_t selectBlock0x00 = 0x30;
constexpr uint8_t selectBlock0x80 = 0x40;
constexpr uint8_t bicmOn = 0x50;
constexpr uint8_t bicmOff = 0x60;
constexpr uint8_t rowPacket = 0x00;
constexpr uint8_t columnPacket = 0x10;
constexpr uint8_t inputPacket = 0x20;

constexpr uint32_t maxCellsPerPacket = 16;
constexpr uint32_t maxVectorsPerPacket = 32;

// Never asks for 0 bytes, so an empty array is still a present one.
void* obtain(size_t size) {
    if (size == 0) {
        size = 1;
    }
    return activeAllocator ? activeAllocator(size) : std::malloc(size);
}

char* copyText(const char* text) {
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(obtain(size));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

uint32_t smaller(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// One of the three arrays of a block, with the status a getter reports while it is absent.
struct BlockArray {
    uint8_t* KerbitBlockData::*bytes;
    uint32_t KerbitBlockData::*length;
    int absentStatus;
};

constexpr BlockArray rowArray{&KerbitBlockData::rows, &KerbitBlockData::rowLength,
                              KERBIT_INVALID_ROW};
constexpr BlockArray columnArray{&KerbitBlockData::columns, &KerbitBlockData::columnLength,
                                 KERBIT_INVALID_COLUMN};
constexpr BlockArray inputArray{&KerbitBlockData::inputs, &KerbitBlockData::inputLength,
                                KERBIT_INVALID_INPUT};

// The handle is checked before the block, so an unknown handle with a bad block yields 1.
int selectBlock(KerbitHandle handle, uint8_t block, KerbitBlockData** data) {
    KerbitContext* found = FindKerbitContext(handle, nullptr, nullptr);
    if (!found) {
        return KERBIT_INVALID_HANDLE;
    }
    if (block != 0x00 && block != 0x80) {
        return KERBIT_INVALID_BLOCK;
    }
    *data = &found->blocks[block == 0x00 ? 0 : 1];
    return KERBIT_OK;
}

// An array or buffer is needed only when it holds bytes; a NULL one of length 0 is accepted.
bool usable(const void* bytes, uint32_t length) {
    return bytes != nullptr || length == 0;
}

int setArray(KerbitHandle handle, uint8_t block, const BlockArray& array, const uint8_t* bytes,
             uint32_t length) {
    KerbitBlockData* data;
    int status = selectBlock(handle, block, &data);
    if (status != KERBIT_OK) {
        return status;
    }
    if (!usable(bytes, length)) {
        return KERBIT_INVALID_ARGUMENT;
    }
    std::free(data->*array.bytes);
    data->*array.bytes = nullptr;
    // On failure the array stays absent and its length keeps the old value.
    uint8_t* copy = static_cast<uint8_t*>(obtain(length));
    if (!copy) {
        return KERBIT_NO_MEMORY;
    }
    if (length > 0) {
        std::memcpy(copy, bytes, length);
    }
    data->*array.bytes = copy;
    data->*array.length = length;
    return KERBIT_OK;
}

int getArray(KerbitHandle handle, uint8_t block, const BlockArray& array, uint8_t* buffer,
             uint32_t bufferLength, uint32_t* copied) {
    KerbitBlockData* data;
    int status = selectBlock(handle, block, &data);
    if (status != KERBIT_OK) {
        return status;
    }
    if (!copied || !usable(buffer, bufferLength)) {
        return KERBIT_INVALID_ARGUMENT;
    }
    if (!(data->*array.bytes)) {
        return array.absentStatus;
    }
    uint32_t count = smaller(data->*array.length, bufferLength);
    if (count > 0) {
        std::memcpy(buffer, data->*array.bytes, count);
    }
    *copied = count;
    return KERBIT_OK;
}

void releaseBlock(KerbitBlockData& data) {
    std::free(data.rows);
    std::free(data.columns);
    std::free(data.inputs);
}

void releaseContext(KerbitContext* context) {
    std::free(context->name);
    std::free(context->path);
    std::free(context->info.name);
    std::free(context->info.path);
    for (KerbitBlockData& data : context->blocks) {
        releaseBlock(data);
    }
    std::free(context);
}

bool send(KerbitHandle handle, const uint8_t* packet, uint32_t length) {
    return activeBackend->writePacket(handle, packet, length) == 0;
}

// Builds a packet of its kind byte and `count` bytes in the fixed `buffer`, and sends it.
bool sendPacket(KerbitHandle handle, uint8_t* buffer, uint8_t kind, const uint8_t* bytes,
                uint32_t count) {
    buffer[0] = kind;
    std::memcpy(buffer + 1, bytes, count);
    return send(handle, buffer, 1 + count);
}

// Sends one block's settings and reads every answer into `results` (cells x vectors bytes).
// Packets and reads alternate strictly; both loops run at least once, so an empty array still
// sends its packet.
int exchange(KerbitHandle handle, uint8_t block, const KerbitBlockData& data, uint32_t cells,
             uint32_t vectors, uint8_t* results) {
    const uint8_t select = block == 0x00 ? selectBlock0x00 : selectBlock0x80;
    const uint8_t bicm = data.bicmState != 0 ? bicmOn : bicmOff;
    if (!send(handle, &select, 1) || !send(handle, &bicm, 1)) {
        return KERBIT_IO_FAILED;
    }
    uint8_t addressBuffer[1 + maxCellsPerPacket];
    uint8_t inputBuffer[1 + maxVectorsPerPacket];
    uint8_t* fill = results;
    uint32_t cell = 0;
    do {
        const uint32_t n = smaller(maxCellsPerPacket, cells - cell);
        if (!sendPacket(handle, addressBuffer, rowPacket, data.rows + cell, n) ||
            !sendPacket(handle, addressBuffer, columnPacket, data.columns + cell, n)) {
            return KERBIT_IO_FAILED;
        }
        uint32_t vector = 0;
        do {
            const uint32_t k = smaller(maxVectorsPerPacket, vectors - vector);
            if (!sendPacket(handle, inputBuffer, inputPacket, data.inputs + vector, k)) {
                return KERBIT_IO_FAILED;
            }
            const uint32_t expected = n * k;
            if (activeBackend->readBytes(handle, fill, expected) != int64_t{expected}) {
                return KERBIT_IO_FAILED;
            }
            fill += expected;
            vector += k;
        } while (vector < vectors);
        cell += n;
    } while (cell < cells);
    return KERBIT_OK;
}

} // namespace

extern "C" {

const KerbitBackend* kerbitInstallBackend(const KerbitBackend* backend) {
    const KerbitBackend* previous = activeBackend;
    activeBackend = backend ? backend : &kerbitPlatformBackend;
    return previous;
}

KerbitAllocator kerbitInstallAllocator(KerbitAllocator allocator) {
    KerbitAllocator previous = activeAllocator;
    activeAllocator = allocator;
    return previous;
}

KerbitContext* FindKerbitContext(KerbitHandle handle, const char* name, const char* path) {
    for (KerbitContext* context = KerbitContextFirst; context; context = context->next) {
        if (handle != 0 && handle == context->handle) {
            return context;
        }
        bool match = false;
        if (name) {
            match = std::strcmp(context->name, name) == 0;
        }
        if (path) {
            match = std::strcmp(context->path, path) == 0;
        }
        if (match) {
            return context;
        }
    }
    return nullptr;
}

int kerbitOpen(KerbitHandle* handle, const char* name) {
    if (!name) {
        return KERBIT_OPEN_FAILED;
    }
    if (!handle) {
        return KERBIT_INVALID_ARGUMENT;
    }
    if (KerbitContext* open = FindKerbitContext(0, name, nullptr)) {
        // The count must not wrap: one close would then release the device under every open.
        if (open->openCount == UINT16_MAX) {
            return KERBIT_OPEN_FAILED;
        }
        ++open->openCount;
        *handle = open->handle;
        return KERBIT_OK;
    }
    // The back-end writes 0 here when no device is free; every other failure leaves the
    // caller's handle as it was.
    KerbitHandle found = *handle;
    char* path = nullptr;
    int status = activeBackend->findFreeDevice(&found, &path);
    if (status != KERBIT_OK) {
        if (status == KERBIT_OPEN_FAILED) {
            *handle = found;
        }
        return status;
    }
    // Out of memory once the device is open: give the device back and create nothing, so the
    // caller sees a plain failure and no half-built context stays in the list.
    KerbitContext* context = static_cast<KerbitContext*>(obtain(sizeof(KerbitContext)));
    if (context) {
        std::memset(context, 0, sizeof(KerbitContext));
        context->path = path;
        path = nullptr;
        context->name = copyText(name);
        context->info.name = copyText(name);
        context->info.path = copyText(context->path);
    }
    if (!context || !context->name || !context->info.name || !context->info.path) {
        std::free(path);
        if (context) {
            releaseContext(context);
        }
        activeBackend->closeDevice(found);
        return KERBIT_NO_MEMORY;
    }
    context->openCount = 1;
    context->handle = found;
    context->info.handle = found;
    context->prev = KerbitContextLast;
    if (KerbitContextLast) {
        KerbitContextLast->next = context;
    } else {
        KerbitContextFirst = context;
    }
    KerbitContextLast = context;
    *handle = found;
    return KERBIT_OK;
}

int kerbitClose(KerbitHandle handle) {
    KerbitContext* context = FindKerbitContext(handle, nullptr, nullptr);
    if (!context) {
        return KERBIT_INVALID_HANDLE;
    }
    if (context->openCount > 1) {
        --context->openCount;
        return KERBIT_OK;
    }
    if (context->prev) {
        context->prev->next = context->next;
    } else {
        KerbitContextFirst = context->next;
    }
    if (context->next) {
        context->next->prev = context->prev;
    } else {
        KerbitContextLast = context->prev;
    }
    const KerbitHandle device = context->handle;
    releaseContext(context);
    activeBackend->closeDevice(device);
    return KERBIT_OK;
}

KerbitDeviceInformation* kerbitGetDeviceInformation(KerbitHandle handle) {
    KerbitContext* context = FindKerbitContext(handle, nullptr, nullptr);
    return context ? &context->info : nullptr;
}

int kerbitSetBicmState(KerbitHandle handle, uint8_t block, uint8_t state) {
    KerbitBlockData* data;
    int status = selectBlock(handle, block, &data);
    if (status == KERBIT_OK) {
        data->bicmState = state;
    }
    return status;
}

int kerbitSetRow(KerbitHandle handle, uint8_t block, const uint8_t* rows, uint32_t length) {
    return setArray(handle, block, rowArray, rows, length);
}

int kerbitSetColumn(KerbitHandle handle, uint8_t block, const uint8_t* columns, uint32_t length) {
    return setArray(handle, block, columnArray, columns, length);
}

int kerbitSetInput(KerbitHandle handle, uint8_t block, const uint8_t* inputs, uint32_t length) {
    return setArray(handle, block, inputArray, inputs, length);
}

int kerbitGetRow(KerbitHandle handle, uint8_t block, uint8_t* buffer, uint32_t bufferLength,
                 uint32_t* copied) {
    return getArray(handle, block, rowArray, buffer, bufferLength, copied);
}

int kerbitGetColumn(KerbitHandle handle, uint8_t block, uint8_t* buffer, uint32_t bufferLength,
                    uint32_t* copied) {
    return getArray(handle, block, columnArray, buffer, bufferLength, copied);
}

int kerbitGetInput(KerbitHandle handle, uint8_t block, uint8_t* buffer, uint32_t bufferLength,
                   uint32_t* copied) {
    return getArray(handle, block, inputArray, buffer, bufferLength, copied);
}

int kerbitGetOutput(KerbitHandle handle, uint8_t block, uint8_t* buffer, uint32_t bufferLength,
                    uint32_t* count) {
    KerbitBlockData* data;
    int status = selectBlock(handle, block, &data);
    if (status != KERBIT_OK) {
        return status;
    }
    if (!count || !usable(buffer, bufferLength)) {
        return KERBIT_INVALID_ARGUMENT;
    }
    const BlockArray* const required[] = {&rowArray, &columnArray, &inputArray};
    for (const BlockArray* array : required) {
        if (!(data->*array->bytes)) {
            return array->absentStatus;
        }
    }
    const uint32_t cells = smaller(data->rowLength, data->columnLength);
    const uint32_t vectors = data->inputLength;
    const uint64_t total = uint64_t{cells} * vectors;
    // A result area the address space cannot hold is as unobtainable as a failed allocation.
    if (total > SIZE_MAX) {
        return KERBIT_NO_MEMORY;
    }
    uint8_t* results = static_cast<uint8_t*>(obtain(static_cast<size_t>(total)));
    if (!results) {
        return KERBIT_NO_MEMORY;
    }
    status = exchange(handle, block, *data, cells, vectors, results);
    if (status == KERBIT_OK) {
        const uint32_t copied = total < bufferLength ? static_cast<uint32_t>(total) : bufferLength;
        if (copied > 0) {
            std::memcpy(buffer, results, copied);
        }
        *count = copied;
    }
    std::free(results);
    return status;
}

} // extern "C"
