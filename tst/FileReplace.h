// Puts new content in place of a file without ever leaving it half written.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Writes the content through `writeContent` into a new file in the target's folder, flushes it
// to disk and renames it over the target. `writeContent` returns false when a write failed.
//
// - A symbolic link is followed: the file it points to is replaced and the link stays.
// - A rewritten file keeps its permissions (and, where allowed, its owner); a new one gets
//   0666 less the umask.
// - An existing target that may not be written is refused and left alone.
// - A target that is not a regular file (a terminal, a pipe, a device) is written in place.
// Returns 0 when all of it reached the file, -1 otherwise; on -1 the target is as it was and
// no other file is left behind.
int replaceFileContent(const std::string& path,
                       const std::function<bool(std::FILE*)>& writeContent);

// Makes a write beyond the process's file-size limit fail instead of killing the process.
// The tool calls it once at start.
void ignoreFileSizeSignal();
