// Adaptive diagnosis: the vectors that best split a class of candidates when run with
// kerbittest -table on a board started afresh.
#pragma once

#include "ModelParameters.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// At most `limit` input bytes, chosen greedily: each step appends the vector, or the two-vector
// sequence (a stuck-open needs one vector to set a node and the next to show it), whose outputs
// leave the smallest expected class size over `names` (null: the defect-free cell). Stops early
// when no vector or pair tells any of the remaining classes apart.
// `progress`, when given, hears the number of vectors chosen so far before each step.
std::vector<uint8_t> chooseNextVectors(int circuit, const std::vector<const char*>& names,
                                       const ModelParameters& parameters, int limit,
                                       const std::function<void(size_t)>& progress = {});

// The vectors as a TST file kerbittest reads: one line per vector, the first input first.
std::string nextVectorsFile(int circuit, const std::vector<uint8_t>& inputs);
