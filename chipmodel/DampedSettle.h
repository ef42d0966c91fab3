// The fallback where plain Newton fails: the group settles from its previous voltages, each
// node hanging on a conductance to where it stood at the last accepted step.
#pragma once

#include "Newton.h"

#include <cstdint>
#include <vector>

// Newton steps the fallback may take in all; a group that oscillates ends there and reads its
// last voltages.
inline constexpr int settleStepBudget = 300;

// Settles group `group` for `input` from `held` (the previous voltages) into `v`. True once
// a plain step (no settling conductance left) converges.
bool settleGroup(const GroupNewton& newton, int group, uint8_t input, std::vector<double>& v,
                 const std::vector<double>& held);
