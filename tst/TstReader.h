// Reads a TST file into a PatternSet.
//
// The caller primes the set first (primedPatternSet): inputCount and outputCount from the
// circuit, width -1, extraCount 0, everything else as in a new PatternSet. The reader takes the
// vector count, the generator and analyzer values and the vectors, and stops at the first
// ".TABLE", ".FAULTS" or ".COVERAGE" line.
//
// After a successful read:
// - vectorCount is 0 or more, and the file held at least vectorCount vector lines;
// - `vectors` is absent when the file had no vector line (then vectorCount is 0); otherwise it
//   holds vectorCount + 1 rows, at least one: rows 0 .. vectorCount - 1 are the vectors, each of
//   exactly `width` characters with its output letters turned into '0'/'1', and the last row is
//   `width` NUL characters (empty text) unless a vector filled it, as a file without a
//   ".VECTORS" line does with its single row;
// - rows are sized for the file's `width`: a step that widens the vectors must enlarge them.
//
// Every failure throws TstError with the exact text to print, its stream and exit status:
// content errors are "\nError at line %d: %s!\n" on standard error with status 14; a file that
// cannot be opened or read, or memory that cannot be had, gives status -1. The progress line
// "\nReading test patterns ... " is printed before reading, "OK\n" after a successful read
// (neither when quiet); nothing is printed between the progress line and the error.
#pragma once

#include "PatternSet.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A new set primed for a read: the circuit's counts, the width still to be learnt.
PatternSet primedPatternSet(int32_t inputCount, int32_t outputCount);

PatternSet& readTstFile(PatternSet& set, const std::string& path, bool quiet);
PatternSet& readTstText(PatternSet& set, std::string_view text, bool quiet);

// As readTstFile, but a result file is read whole: after the vectors, the fault table, the
// fault summary and the coverage line (TstResultReader.h gives the rules and the errors).
PatternSet& readTstResultFile(PatternSet& set, const std::string& path, bool quiet);
PatternSet& readTstResultText(PatternSet& set, std::string_view text, bool quiet);

// The steps of a read, in the order the reader uses them.

enum class ReaderState { expectKeyword, patterns, stopped };

// The section number of the keyword that starts the line, if any (case-sensitive).
std::optional<int> matchKeyword(std::string_view line);

// Handles one line of a section: a keyword line's argument, or a vector line of ".PATTERNS".
// `bytesAfter` bounds the vector lines still to come (UINT64_MAX when unknown).
ReaderState handleSectionLine(PatternSet& set, std::span<char> text, int section, bool keywordLine,
                              uint64_t bytesAfter);

// True when every character is '0' or '1'; the empty text is accepted.
bool checkBitString(std::string_view text);

// Checks one vector line against the counts, converts its output letters in place and updates
// the counts. False when the line is rejected.
bool checkVector(PatternSet& set, std::span<char> line);

// Checks and stores one vector line; ends the read with "Bad input vector" when rejected.
ReaderState storeVector(PatternSet& set, std::span<char> line, uint64_t bytesAfter);
