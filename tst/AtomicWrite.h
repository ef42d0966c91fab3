// The one way our programs put a whole file in place: a new file in the target's folder, every
// write, flush and close checked, renamed over the target, then the folder flushed. Readers see
// the old file or the whole new one, never a part, and a crash leaves no half file under the
// target's name. POSIX only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Writes what `writeContent` writes to the descriptor it is given (returning false when a write
// failed) as `name` inside the open folder `folder`. `name` is one file name, no slashes. The
// new file is made with `mode` less the umask. Returns true when the file and its folder entry
// reached the disk; otherwise false with `reason` saying why, the target as it was and no
// temporary file left behind.
bool replaceAtomicallyAt(int folder, const std::string& name,
                         const std::function<bool(int fd)>& writeContent, unsigned mode,
                         std::string* reason);

// The same with a whole text.
bool writeFileAtomicallyAt(int folder, const std::string& name, std::string_view text,
                           std::string* reason, unsigned mode = 0666);

// The same for a path: the file is made in the path's own folder (the current one for a bare
// name). With `exactMode` the file gets `mode` whatever the umask (a key file that must be 0600).
// On failure `reason` names the path.
bool writeFileAtomically(const std::string& path, std::string_view text, std::string* reason,
                         unsigned mode = 0666, bool exactMode = false);

// Whether `entry` is the name of a temporary file these routines make for `name`: what a
// crash in the middle of a write leaves beside the target.
bool isTemporaryOf(std::string_view entry, std::string_view name);

// Writes all of `text` to `fd`, going on after short writes and EINTR. False on a failed write.
bool writeAll(int fd, std::string_view text);

// Flushes an open folder's entries to disk. False, with errno set, when that failed.
bool syncFolder(int folder);
