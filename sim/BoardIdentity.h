// What kerbitsim tells its command about each board it serves: the chip the board carries, as
// the environment variable KERBITSIM_BOARD_<N>, so that a program can record which chip gave
// a result. Nothing else reads or writes it.
#pragma once

#include "SimOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "KERBITSIM_BOARD_3".
std::string boardIdentityVariable(int node);

// The pairs, in this order: model=, variation=, seed=, chip=, then param.NAME=VALUE for each
// --param given, blank-separated; every value percent-encoded (percent/).
//
// A mystery board (`mysteryCheck`: its board file's check) carries other defects than the
// catalogue's chip of the same seed and number: it says model=mystery and adds mystery=CHECK
// after chip=, so that its results are never taken for that chip's, nor its defects replayed
// from the catalogue. The check tells nothing of the defects.
std::string boardIdentity(const SimOptions& options, int node,
                          std::optional<uint64_t> mysteryCheck = std::nullopt);

