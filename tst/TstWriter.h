// Writes a PatternSet as a TST file.
#pragma once

#include "PatternSet.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the file at `path` without ever losing what was there or what it was (the rule is
// replaceFileContent's, in FileReplace.h): 0 when the whole file reached the disk, -1 when it
// could not be written, with `reason` (when given) saying why. Prints nothing. The tool
// ignores the file-size signal (ignoreFileSizeSignal), so that a size limit gives -1 instead
// of a killed process.
int writeTstFile(const PatternSet& set, const std::string& path, std::string* reason = nullptr);

// The number of bytes writeTstSections writes for the set, worked out without writing them.
uint64_t tstFileSize(const PatternSet& set);

// The sections, in the order written; each writes its part or nothing and returns false when
// a write failed.
bool writeVectorCount(std::FILE* file, const PatternSet& set);
bool writeLfsrBlocks(std::FILE* file, const PatternSet& set);
bool writePatterns(std::FILE* file, const PatternSet& set);
bool writeFaultTable(std::FILE* file, const PatternSet& set);
bool writeFaultSummary(std::FILE* file, const PatternSet& set);
bool writeCoverage(std::FILE* file, const PatternSet& set);

// All six in order.
bool writeTstSections(std::FILE* file, const PatternSet& set);
