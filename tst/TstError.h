// An error that ends a TST read: the tool prints `text` on its stream and exits with `status`.
#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

struct TstError {
    int status;           // 14 for content errors, -1 for file and memory errors
    bool onStandardError; // false: standard output
    int line;             // the offending line, -1 when none
    std::string text;     // the message exactly as printed, line ends included

    void print() const {
        std::FILE* stream = onStandardError ? stderr : stdout;
        std::fputs(text.c_str(), stream);
        std::fflush(stream);
    }
};

// Returns what `allocate` makes. Memory that cannot be had, or a size beyond any allocation,
// throws TstError with `text`, status -1, on standard error or standard output as chosen.
template <class Allocate>
auto allocateOrFail(bool onStandardError, const char* text, Allocate allocate) {
    try {
        return allocate();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    throw TstError{-1, onStandardError, -1, text};
}
