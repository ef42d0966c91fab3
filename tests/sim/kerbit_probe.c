/* Drives the real device library, step by step, from its command line, and prints one line
   per step, so that end-to-end tests of the virtual board can script any sequence of calls.

   Steps (NAME is a logical name, BLOCK 0x00 or 0x80, HEX bytes as hex pairs or "-"):
     open NAME                 -> open NAME STATUS HANDLE PATH
     close NAME                -> close NAME STATUS
     bicm NAME BLOCK STATE     -> bicm NAME STATUS
     rows|columns|inputs NAME BLOCK HEX  -> rows NAME STATUS
     output NAME BLOCK         -> output NAME STATUS COUNT HEX
     close-stdin               -> close-stdin
   HANDLE is printed as a number; the probe only checks that it is not 0. */
#define _POSIX_C_SOURCE 200809L
#include "Kerbit.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { maxNames = 64, maxBytes = 4096 };

static struct {
    const char* name;
    KerbitHandle handle;
} opened[maxNames];
static int openedCount;

static KerbitHandle handleOf(const char* name) {
    for (int i = 0; i < openedCount; ++i) {
        if (strcmp(opened[i].name, name) == 0) {
            return opened[i].handle;
        }
    }
    return 0;
}

static void remember(const char* name, KerbitHandle handle) {
    for (int i = 0; i < openedCount; ++i) {
        if (strcmp(opened[i].name, name) == 0) {
            opened[i].handle = handle;
            return;
        }
    }
    if (openedCount < maxNames) {
        opened[openedCount].name = name;
        opened[openedCount].handle = handle;
        ++openedCount;
    }
}

static uint8_t parseBlock(const char* text) {
    return (uint8_t)strtoul(text, NULL, 0);
}

/* Hex pairs into bytes; "-" is no bytes. Returns the count, or -1 for bad text. */
static long parseHex(const char* text, uint8_t* bytes) {
    if (strcmp(text, "-") == 0) {
        return 0;
    }
    size_t length = strlen(text);
    if (length % 2 != 0 || length / 2 > maxBytes) {
        return -1;
    }
    for (size_t i = 0; i < length / 2; ++i) {
        char pair[3] = {text[2 * i], text[2 * i + 1], 0};
        char* end = NULL;
        bytes[i] = (uint8_t)strtoul(pair, &end, 16);
        if (*end != '\0') {
            return -1;
        }
    }
    return (long)(length / 2);
}

static void printHex(const uint8_t* bytes, uint32_t count) {
    if (count == 0) {
        fputs("-", stdout);
    }
    for (uint32_t i = 0; i < count; ++i) {
        printf("%02x", bytes[i]);
    }
}

static int usage(void) {
    fputs("kerbit_probe: bad step; see the comment at the top of kerbit_probe.c\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    static uint8_t bytes[maxBytes];
    static uint8_t result[maxBytes];
    setvbuf(stdout, NULL, _IOLBF, 0);
    for (int i = 1; i < argc;) {
        const char* step = argv[i];
        int left = argc - i - 1;
        if (strcmp(step, "open") == 0 && left >= 1) {
            KerbitHandle handle = -1;
            int status = kerbitOpen(&handle, argv[i + 1]);
            KerbitDeviceInformation* info = status == 0 ? kerbitGetDeviceInformation(handle) : NULL;
            if (status == 0) {
                remember(argv[i + 1], handle);
            }
            printf("open %s %d %d %s\n", argv[i + 1], status, handle, info ? info->path : "-");
            i += 2;
        } else if (strcmp(step, "close") == 0 && left >= 1) {
            printf("close %s %d\n", argv[i + 1], kerbitClose(handleOf(argv[i + 1])));
            i += 2;
        } else if (strcmp(step, "bicm") == 0 && left >= 3) {
            int status = kerbitSetBicmState(handleOf(argv[i + 1]), parseBlock(argv[i + 2]),
                                            (uint8_t)atoi(argv[i + 3]));
            printf("bicm %s %d\n", argv[i + 1], status);
            i += 4;
        } else if ((strcmp(step, "rows") == 0 || strcmp(step, "columns") == 0 ||
                    strcmp(step, "inputs") == 0) &&
                   left >= 3) {
            long count = parseHex(argv[i + 3], bytes);
            if (count < 0) {
                return usage();
            }
            KerbitHandle handle = handleOf(argv[i + 1]);
            uint8_t block = parseBlock(argv[i + 2]);
            int status = step[0] == 'r'   ? kerbitSetRow(handle, block, bytes, (uint32_t)count)
                         : step[0] == 'c' ? kerbitSetColumn(handle, block, bytes, (uint32_t)count)
                                          : kerbitSetInput(handle, block, bytes, (uint32_t)count);
            printf("%s %s %d\n", step, argv[i + 1], status);
            i += 4;
        } else if (strcmp(step, "output") == 0 && left >= 2) {
            uint32_t count = 0;
            int status = kerbitGetOutput(handleOf(argv[i + 1]), parseBlock(argv[i + 2]), result,
                                         sizeof result, &count);
            printf("output %s %d %u ", argv[i + 1], status, status == 0 ? count : 0);
            printHex(result, status == 0 ? count : 0);
            putchar('\n');
            i += 3;
        } else if (strcmp(step, "close-stdin") == 0) {
            close(0);
            puts("close-stdin");
            i += 1;
        } else {
            return usage();
        }
    }
    return 0;
}
