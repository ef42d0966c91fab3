/* The public header and the shared library as a C program sees them, with no device present. */
#include "Kerbit.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* ctest reads this exit status as "skipped". */
#define SKIPPED 77

/* Adds up failed checks over the whole run; main turns it into the exit status. */
static int failures = 0;

/* Reports a failure and carries on, so one run shows the later failures too. */
static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

static int anyDeviceNode(void) {
    /* Room for the longest name: "/dev/kerbit" is 11 characters, 255 adds 3 and the terminating
       null 1, which makes 15. */
    char path[15];
    for (int i = 0; i < 256; ++i) {
        snprintf(path, sizeof path, "/dev/kerbit%d", i);
        /* F_OK asks only whether the node exists, so one that this user may not open still counts
           as present. */
        if (access(path, F_OK) == 0) {
            return 1;
        }
    }
    return 0;
}

int main(void) {
    if (anyDeviceNode()) {
        printf("a /dev/kerbit node is present; this test needs a machine without one\n");
        return SKIPPED;
    }
    const int statuses[] = {KERBIT_OK,
                            KERBIT_INVALID_HANDLE,
                            KERBIT_INVALID_BLOCK,
                            KERBIT_INVALID_ROW,
                            KERBIT_INVALID_COLUMN,
                            KERBIT_INVALID_INPUT,
                            KERBIT_OPEN_FAILED,
                            KERBIT_IO_FAILED,
                            KERBIT_NO_MEMORY,
                            KERBIT_INVALID_ARGUMENT};
    /* Paired with statuses by position: KERBIT_OPEN_FAILED, the seventh, must be 17. The loop
       takes its length from statuses, so a new status needs its number here at the same place. */
    const int numbers[] = {0, 1, 2, 4, 8, 16, 17, 20, 21, 22};
    for (unsigned i = 0; i < sizeof statuses / sizeof statuses[0]; ++i) {
        check(statuses[i] == numbers[i], "status numbers");
        check(strcmp(kerbitStatusText(statuses[i]), "unknown status") != 0, "status texts");
    }
    /* 3 lies in the gap between 2 and 4, so it must get the fallback text. */
    check(strcmp(kerbitStatusText(3), "unknown status") == 0, "text of an unknown status");
    check(KERBIT_VERSION_MAJOR >= 1 && KERBIT_VERSION_MINOR >= 0 && KERBIT_VERSION_PATCH >= 0,
          "version macros");
    check(KerbitContextFirst == NULL && KerbitContextLast == NULL, "empty context list");

    /* 42 is a marker: still 42 means the handle was left alone, 0 means it was written. The check
       for 42 has to come before the open that sets 0. */
    KerbitHandle handle = 42;
    check(kerbitOpen(&handle, NULL) == KERBIT_OPEN_FAILED, "open without a name gives 17");
    check(kerbitOpen(NULL, "Kerbit0") == KERBIT_INVALID_ARGUMENT, "open without a handle gives 22");
    check(handle == 42, "open without a name leaves the handle");
    check(kerbitOpen(&handle, "Kerbit0") == KERBIT_OPEN_FAILED, "open with no device gives 17");
    check(handle == 0, "open with no device writes handle 0");
    check(KerbitContextFirst == NULL && KerbitContextLast == NULL, "a failed open adds nothing");

    uint8_t bytes[4] = {1, 2, 3, 4};
    /* This 7 and the 1 in bytes[0] are markers too: a getter that failed but still wrote its
       results would change them. */
    uint32_t out = 7;
    /* 0 is what the failed open above left in the handle, so these are the calls of a program that
       went on regardless. */
    check(kerbitClose(0) == KERBIT_INVALID_HANDLE, "kerbitClose(0)");
    check(kerbitGetDeviceInformation(0) == NULL, "kerbitGetDeviceInformation(0)");
    check(kerbitSetBicmState(0, 0x00, 1) == KERBIT_INVALID_HANDLE, "kerbitSetBicmState(0)");
    check(kerbitSetRow(0, 0x00, bytes, 4) == KERBIT_INVALID_HANDLE, "kerbitSetRow(0)");
    check(kerbitSetColumn(0, 0x80, bytes, 4) == KERBIT_INVALID_HANDLE, "kerbitSetColumn(0)");
    check(kerbitSetInput(0, 0x01, bytes, 4) == KERBIT_INVALID_HANDLE, "kerbitSetInput(0)");
    check(kerbitGetRow(0, 0x00, bytes, 4, &out) == KERBIT_INVALID_HANDLE, "kerbitGetRow(0)");
    check(kerbitGetColumn(0, 0x00, bytes, 4, &out) == KERBIT_INVALID_HANDLE, "kerbitGetColumn(0)");
    check(kerbitGetInput(0, 0x00, bytes, 4, &out) == KERBIT_INVALID_HANDLE, "kerbitGetInput(0)");
    check(kerbitGetOutput(0, 0x00, bytes, 4, &out) == KERBIT_INVALID_HANDLE, "kerbitGetOutput(0)");
    check(out == 7 && bytes[0] == 1, "failed calls write no output");
    check(FindKerbitContext(0, "Kerbit0", NULL) == NULL, "FindKerbitContext by name");
    check(FindKerbitContext(0, NULL, "/dev/kerbit0") == NULL, "FindKerbitContext by path");

    if (failures == 0) {
        printf("all checks passed\n");
    }
    /* 1 however many checks failed: a count used as exit status keeps only its low 8 bits, and 256
       failures would read as success. */
    return failures == 0 ? 0 : 1;
}
