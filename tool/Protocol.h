// What the tool and a board agree on for one exchange of defect testing. The tool, the virtual
// board, the report's replay of a run and the sweep's estimates all read these two facts here.
#pragma once

#include <chrono>
#include <cstddef>

// The tool sends at most this many vectors to a cell in one exchange.
inline constexpr std::size_t kVectorsPerChunk = 32;

// The chip needs this long after a chunk's inputs are stored before its answers are read.
inline constexpr std::chrono::milliseconds kChunkPause{10};
