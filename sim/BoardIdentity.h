// What kerbitsim tells its command about each board it serves: the chip the board carries, as
// the environment variable KERBITSIM_BOARD_<N>, so that a program can record which chip gave
// a result. Nothing else reads or writes it.
#pragma once

#include "SimOptions.h"

#include <string>
#include <string_view>

// "KERBITSIM_BOARD_3".
std::string boardIdentityVariable(int node);

// The pairs, in this order: model=, variation=, seed=, chip=, then param.NAME=VALUE for each
// --param given, blank-separated; every value percent-encoded (percentEncoded).
std::string boardIdentity(const SimOptions& options, int node);

// Each byte outside [A-Za-z0-9._/:+-] as %XX (upper-case hex).
std::string percentEncoded(std::string_view text);
