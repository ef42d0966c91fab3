// The user's vector file and the campaign's vector sets, read and checked before anything
// starts: a file every job would refuse is refused once, up front.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// At most this much is read of a vector file: far above any real set (a million vectors of
// 16 inputs is 17 MB), so that memory stays bounded whatever the path names.
inline constexpr std::size_t vectorFileLimit = std::size_t(256) << 20;

// Reads `path` whole: opened without waiting (a FIFO is refused, not waited on), and only a
// plain file of at most vectorFileLimit bytes. False with `error` otherwise.
bool readVectorFile(const std::string& path, std::string& text, std::string& error);

// The number of vectors circuit `circuit` runs from `text`, as the tool's reader reads it (its
// line bound included); none, with the reader's message in `error`, when the tool would refuse
// the text.
std::optional<int> vectorCount(std::string_view text, int circuit, std::string& error);
