// Command-line pieces shared by the programs that look at single cells of the chip model.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef KERBIT_VERSION
#define KERBIT_VERSION "unknown"
#endif

// --help or --version as the only argument: prints the help text or the version line on
// standard output and returns true, so that main ends with 0 (1 if the text could not be
// written).
inline bool answeredStandardOption(int argc, char** argv, const char* program, const char* help,
                                   int* status) {
    if (argc != 2) {
        return false;
    }
    const std::string option = argv[1];
    if (option == "--help") {
        std::fputs(help, stdout);
    } else if (option == "--version") {
        std::printf("%s %s\n", program, KERBIT_VERSION);
    } else {
        return false;
    }
    *status = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}

// A circuit or cell number: plain decimal digits, at most 1000.
inline bool parseCellNumber(const char* text, int* number) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 1000) {
        return false;
    }
    *number = static_cast<int>(value);
    return true;
}

// Hands each leading NAME=VALUE argument to `take`, which returns false for one it refuses.
// Returns the index of the first other argument, or -1 after naming the refused one on stderr.
template <class Take> int takeSettings(int argc, char** argv, const char* program, Take take) {
    int argument = 1;
    for (; argument < argc; ++argument) {
        const std::string text = argv[argument];
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            break;
        }
        if (!take(text.substr(0, equals), text.substr(equals + 1))) {
            std::fprintf(stderr, "%s: bad parameter '%s'\n", program, text.c_str());
            return -1;
        }
    }
    return argument;
}
