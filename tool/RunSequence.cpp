#include "RunSequence.h"

#include <cstdio>

// Placeholder until test runs are built.
int runSequence(char** argv, int testFileIndex) {
    std::fprintf(stderr, "Test runs are not built yet (test file '%s').\n", argv[testFileIndex]);
    return -1;
}
