// Puts new content in place of a file without losing it or what the file was.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Writes the content that `writeContent` produces to `path`; `writeContent` returns false when
// a write failed. The method is chosen so that the target keeps what it was:
//
// - Replaced atomically (a new file in the target's folder, every write checked, flushed to
//   disk, renamed over the target, the folder flushed) when that keeps everything: the target
//   has a single link, and the new file can be given its owner, group, mode, ACLs and
//   extended attributes. A new target is always created this way, with 0666 less the umask.
// - Otherwise written in place: the new size is reserved first, so that a full disk fails
//   before anything is overwritten; then written, cut to its size and flushed to disk. This is
//   also the way when the disk has no room for the new file beside the old one.
// - Refused, and left as it was, when it can be written neither way: a file that may not be
//   written, a folder, a missing folder.
// - A target that is not a regular file (a terminal, a pipe, a device) takes the text directly.
//
// A symbolic link is followed, the file it points to is written and the link stays; but a
// link in a sticky folder that everyone may write is followed only when it belongs to the
// writer or to the folder's owner, whatever the system's own setting for such links.
// Interrupt, terminate and hang-up signals wait until the write-back has finished or cleaned up.
//
// Returns 0 when all of it reached the file. Returns -1 otherwise, with `reason` (when given)
// saying why in a few words; the target is then as it was (unless an in-place write failed
// half-way, which a full disk can no longer cause) and no other file is left behind.
int replaceFileContent(const std::string& path, const std::function<bool(std::FILE*)>& writeContent,
                       std::string* reason = nullptr);

// Whether replaceFileContent could write `path` now, decided by the same rule, changing
// nothing: 0 when it could, -1 with `reason` when it would refuse. A run checks its target
// with it before the work whose results the write-back keeps.
int checkReplaceable(const std::string& path, std::string* reason = nullptr);

// Makes a write beyond the process's file-size limit fail instead of killing the process.
// The tool calls it once at start.
void ignoreFileSizeSignal();
