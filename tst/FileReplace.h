// Puts new content in place of a file without losing it or what the file was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// Writes the content that `writeContent` produces to `path`; `writeContent` returns false when
// a write failed. The method is chosen so that the target keeps what it was:
//
// - Refused, and left as it was, when it may not be written: a target that is not a regular
//   file (a FIFO, a device, a socket: such a file is never opened), a regular file in a sticky
//   folder that belongs to neither the writer nor the folder's owner (the kernel's
//   protected_regular rule, whatever the system's setting), a file that may not be written, a
//   folder, a missing folder. The target is checked by name and again on the descriptor
//   opened (O_NOFOLLOW | O_NONBLOCK), and once more just before it is replaced or written: a
//   target swapped for another file meanwhile is refused.
// - Replaced atomically (a new file in the target's folder, the space for the whole content
//   reserved, every write checked, flushed to disk, renamed over the target, the folder
//   flushed) when that keeps everything: the target has a single link, and the new file can be
//   given its owner, group, mode, ACLs and extended attributes. A new target is always created
//   this way, with 0666 less the umask, and never over a file that appeared meanwhile.
// - Otherwise written in place, and only when the file system reserves the whole new size
//   first (fallocate; a file system that cannot is refused): then written, cut to its size and
//   flushed to disk. This is also the way when the disk has no room to reserve a second copy
//   beside the old one, decided before anything is written. A write of the atomic way that
//   failed (no room after all, a disk error) is never followed by an in-place write: the
//   write-back is refused and the target stays as it was.
//
// A symbolic link is followed, the file it points to is written and the link stays; but a
// link in a sticky folder that everyone may write is followed only when it belongs to the
// writer or to the folder's owner, whatever the system's own setting for such links.
// Interrupt, terminate and hang-up signals wait until the write-back has finished or cleaned up.
//
// Returns 0 when all of it reached the file. Returns -1 otherwise, with `reason` (when given)
// saying why in a few words; the target is then as it was (unless an in-place write failed
// half-way after its reservation, which only a disk error can cause) and no other file is
// left behind.
int replaceFileContent(const std::string& path, const std::function<bool(std::FILE*)>& writeContent,
                       std::string* reason = nullptr);

// As replaceFileContent, for content of `size` bytes known beforehand, so that the space is
// reserved without producing the content twice to count it.
int replaceFileContentOfSize(const std::string& path,
                             const std::function<bool(std::FILE*)>& writeContent, uint64_t size,
                             std::string* reason = nullptr);

// Whether replaceFileContent could write `path` now, decided by the same rule, changing
// nothing (except that an empty target that would be written in place gets its first block
// reserved, the probe of whether its file system can reserve at all): 0 when it could, -1
// with `reason` when it would refuse. A run checks its target with it before the work whose
// results the write-back keeps.
int checkReplaceable(const std::string& path, std::string* reason = nullptr);

// Makes a write beyond the process's file-size limit fail instead of killing the process.
// The tool calls it once at start.
void ignoreFileSizeSignal();
