// A broken promise found by a fuzz target: say which one, then abort so the fuzzer keeps the
// input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzzFailure(const char* promise, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, promise);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzFailure(#condition, __FILE__, __LINE__);                                           \
    } while (false)
