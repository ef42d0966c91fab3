// Reads a TST text line by line, from a file or from text in memory, with LF, CR and CR LF ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The longest line read, far above any real vector, table or polynomial line: a longer one
// is refused, so that memory stays bounded whatever the input (an endless line, /dev/zero).
inline constexpr int32_t maximumLineLength = 1024 * 1024;

// A file is read in blocks of this many bytes.
inline constexpr size_t lineReaderBlockSize = 1024 * 1024;

struct LineReader {
    std::FILE* file = nullptr;      // null when the whole text is in `pending`
    std::string_view pending;       // characters read but not yet taken into a line
    std::vector<char> chunk;        // what the last read from `file` brought
    uint64_t fileSize = UINT64_MAX; // size of a regular file, else unknown
    uint64_t fileBytesRead = 0;
    int32_t blockCount = 1; // the line buffer holds 64 * blockCount characters
    bool endOfFile = false;
    bool lineTooLong = false; // the line read last went on past maximumLineLength
    int32_t lineLength = 0;
    std::string buffer; // the line read last, NUL-terminated
    std::string path;   // for messages
};

// A reader of an open file; `path` names it in messages. Throws TstError when the line
// buffer cannot be allocated.
LineReader openLineReader(std::FILE* file, const std::string& path);

// A reader of text in memory, which must outlive the reader.
LineReader textLineReader(std::string_view text);

// Reads the next line into `buffer` (without its line end) and sets lineLength. Returns false,
// with lineLength 0, when the text was already at its end. Meeting the end sets endOfFile, so
// a text that ends with a line end yields one more, empty, line. A line longer than
// maximumLineLength sets lineTooLong and keeps only its first maximumLineLength characters;
// the rest is not read. Throws TstError when the buffer cannot grow or the file cannot be read.
bool readLine(LineReader& reader);

// The next line when it lies whole in what was read from a file and ends with LF or CR LF:
// its characters in place, which the caller may change, and lineLength set as readLine would.
// Empty, with nothing taken, when readLine must read it instead. Lines come out the same
// either way; this way saves copying each of them.
std::span<char> takeLineInPlace(LineReader& reader);

// The bytes not yet read, UINT64_MAX when unknown (a pipe, for example).
uint64_t bytesLeft(const LineReader& reader);

// Space, tab, LF, VT, FF or CR: what a line is trimmed of, and what may precede a count.
bool isWhiteSpace(char c);

// The line without white space at either end.
std::span<char> trimLine(std::span<char> line);
