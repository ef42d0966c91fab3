/*
 * Splits a file or a text in memory into lines that end with LF, CR or CR LF. Unread input sits in
 * `pending`, a view either into `chunk`, which refill loads from the file, or into the caller's
 * text. readLine copies a line into `buffer` and ends it with a zero, while takeLineInPlace hands
 * out the bytes inside `chunk` without a copy. Both consume `pending`, so calls to them can be
 * mixed on one reader.
 */
#include "LineReader.h"

#include "TstError.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr size_t blockSize = 64;

// The result npos means that the line goes on in the next piece, not that the input has ended.
size_t findLineEnd(std::string_view text) {
    for (size_t at = 0; at < text.size(); ++at)
        if (text[at] == '\n' || text[at] == '\r')
            return at;
    return std::string_view::npos;
}

// Takes the next piece of the file into `pending`; false at the end of the file.
bool refill(LineReader& reader) {
    // A text reader has its whole input in `pending` from the start, so there is nothing to fetch.
    if (!reader.file)
        return false;
    const size_t got = std::fread(reader.chunk.data(), 1, reader.chunk.size(), reader.file);
    if (got == 0) {
        // A failing read must not pass for the end of the file: the file would read as shorter.
        if (std::ferror(reader.file))
            throw TstError{-1, false, -1, "Error reading file : " + reader.path + "\n"};
        return false;
    }
    reader.fileBytesRead += got;
    reader.pending = std::string_view(reader.chunk.data(), got);
    return true;
}

// Makes room for `length` characters and the terminator, a block of 64 at a time.
void reserveLine(LineReader& reader, size_t length) {
    const size_t needed = length + 1;
    if (needed <= reader.buffer.size())
        return;
    // Rounds up: 64 characters need 65 bytes, which gives 2 blocks and a buffer of 128.
    const size_t blocks = (needed + blockSize - 1) / blockSize;
    allocateOrFail(false, "realloc failed!\n", [&] { reader.buffer.resize(blocks * blockSize); });
    reader.blockCount = static_cast<int32_t>(blocks);
}

// readLine writes a terminator at index 0 at the end of the input without reserving room, so the
// buffer must never be empty.
void allocateBuffer(LineReader& reader) {
    allocateOrFail(false, "Malloc failed!|\n", [&] { reader.buffer.assign(blockSize, '\0'); });
}

} // namespace

bool isWhiteSpace(char c) {
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

LineReader openLineReader(std::FILE* file, const std::string& path) {
    LineReader reader;
    reader.file = file;
    reader.path = path;
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode))
        reader.fileSize = static_cast<uint64_t>(status.st_size);
    allocateBuffer(reader);
    allocateOrFail(false, "Malloc failed!|\n", [&] { reader.chunk.resize(lineReaderBlockSize); });
    return reader;
}

// The text is not copied and must outlive the reading.
LineReader textLineReader(std::string_view text) {
    LineReader reader;
    reader.pending = text;
    allocateBuffer(reader);
    return reader;
}

// What follows the last line end counts as a line even when empty: "a\n" gives "a", then "", and
// only the third call returns false.
bool readLine(LineReader& reader) {
    size_t stored = 0;
    reader.lineTooLong = false;
    if (reader.endOfFile) {
        reader.lineLength = 0;
        reader.buffer[0] = '\0';
        return false;
    }
    for (;;) {
        if (reader.pending.empty() && !refill(reader)) {
            reader.endOfFile = true;
            break;
        }
        const size_t end = findLineEnd(reader.pending);
        const size_t take = end == std::string_view::npos ? reader.pending.size() : end;
        const size_t room = static_cast<size_t>(maximumLineLength) - stored;
        if (take > room) {
            // Reading stops here: what a line that long goes on with is never wanted.
            reserveLine(reader, static_cast<size_t>(maximumLineLength));
            std::memcpy(reader.buffer.data() + stored, reader.pending.data(), room);
            stored += room;
            // The rest of the line stays in `pending`, so another call would go on from the middle
            // of it.
            reader.pending.remove_prefix(room);
            reader.lineTooLong = true;
            break;
        }
        reserveLine(reader, stored + take);
        std::memcpy(reader.buffer.data() + stored, reader.pending.data(), take);
        stored += take;
        if (end == std::string_view::npos) {
            reader.pending = {};
            continue;
        }
        // Read before the refill below, which overwrites the chunk that `pending` points into.
        const char lineEnd = reader.pending[end];
        reader.pending.remove_prefix(end + 1);
        // A CR LF pair is one line end, also when a read splits it.
        if (lineEnd == '\r' && (!reader.pending.empty() || refill(reader)) &&
            reader.pending[0] == '\n')
            reader.pending.remove_prefix(1);
        break;
    }
    reader.buffer[stored] = '\0';
    reader.lineLength = static_cast<int32_t>(stored);
    return true;
}

// An empty span with null data means that nothing was consumed and readLine must take the line; an
// empty line has length 0 but non-null data. The span has no terminator and holds only until the
// next refill.
std::span<char> takeLineInPlace(LineReader& reader) {
    if (!reader.file || reader.pending.empty())
        return {};
    const void* found = std::memchr(reader.pending.data(), '\n', reader.pending.size());
    if (!found)
        return {};
    const size_t end = static_cast<size_t>(static_cast<const char*>(found) - reader.pending.data());
    size_t length = end;
    if (length > 0 && reader.pending[length - 1] == '\r')
        --length;
    // A CR alone ends a line too, and a long line is cut: both are readLine's to handle.
    if (length > static_cast<size_t>(maximumLineLength) ||
        std::memchr(reader.pending.data(), '\r', length) != nullptr)
        return {};
    char* const line = reader.chunk.data() + (reader.pending.data() - reader.chunk.data());
    reader.pending.remove_prefix(end + 1);
    reader.lineTooLong = false;
    reader.lineLength = static_cast<int32_t>(length);
    return {line, length};
}

// UINT64_MAX stands for unknown, also when more was read than the size at opening. With size 1000,
// 600 read and 100 pending, 500 are left.
uint64_t bytesLeft(const LineReader& reader) {
    if (!reader.file)
        return reader.pending.size();
    if (reader.fileSize == UINT64_MAX || reader.fileSize < reader.fileBytesRead)
        return UINT64_MAX;
    return reader.fileSize - reader.fileBytesRead + reader.pending.size();
}

std::span<char> trimLine(std::span<char> line) {
    size_t first = 0;
    size_t last = line.size();
    while (first < last && isWhiteSpace(line[first]))
        ++first;
    while (last > first && isWhiteSpace(line[last - 1]))
        --last;
    // The terminator goes over a trimmed character only; with none trimmed at the end, it would
    // land outside the span.
    if (last < line.size())
        line[last] = '\0';
    return line.subspan(first, last - first);
}
