// An error that ends a TST read: the tool prints `text` on its stream and exits with `status`.
#pragma once

#include <cstdio>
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
