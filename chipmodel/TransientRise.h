// Backward-Euler time steps of the groups that decide where a loop settles, from a given
// state with an input byte applied, until the cell is at rest: which of several operating
// points a cell reaches depends on the path there.
#pragma once

#include "Newton.h"

#include <cstdint>
#include <vector>

// How the rise steps in time: the first step, the largest change of a node in one step (or it
// is retaken 4 times shorter), the change below which the next step is `growth` times longer,
// and the step and change that find the cell at rest.
struct RiseSteps {
    double first, largestChange, smallChange, growth, resting, restingChange;
    int maxSteps;
};

// Each node carries this much capacitance per terminal. Only the ratios between nodes shape
// the path, so the value sets the time scale and nothing else.
inline constexpr double unitCapacitance = 10e-15; // farads

// The rise as the answer takes it: steps from 0.1 ps, well below the input drivers' RC. A step
// of at least `resting` that moves no node by more than restingChange, and less than the step
// before, finds the cell at rest: what still moves creeps towards its DC level, which the final
// solve reaches. A loop leaving an unstable point would move more with every step.
inline constexpr RiseSteps fullRise{1e-13, 0.5, 0.25, 2.0, 1e-9, 1e-3, 5000};
// A coarse rise, a few long steps, that shows which operating point the cell heads for; one
// that is not at rest within its few steps leaves the choice to the full rise.
inline constexpr RiseSteps quickRise{1e-11, 5.0, 2.0, 10.0, 1e-8, 1e-1, 40};

// Steps the equations' rising groups from the voltages in `v` (per net) with `input` applied.
// False when the cell is still moving at the step bound.
bool riseToRest(const GroupNewton& newton, uint8_t input, std::vector<double>& v,
                const RiseSteps& steps);
