#include "AnswerTable.h"

// A new field must be compared here too, or a model with it changed would answer from the
// table.
static_assert(sizeof(ModelParameters) == 12 * sizeof(double));

bool sameModelParameters(const ModelParameters& a, const ModelParameters& b) {
    return a.vdd == b.vdd && a.bridgeResistance == b.bridgeResistance &&
           a.currentThreshold == b.currentThreshold && a.nmosVto == b.nmosVto &&
           a.nmosKp == b.nmosKp && a.nmosWOverL == b.nmosWOverL && a.nmosLambda == b.nmosLambda &&
           a.pmosVto == b.pmosVto && a.pmosKp == b.pmosKp && a.pmosWOverL == b.pmosWOverL &&
           a.pmosLambda == b.pmosLambda && a.inputDriverResistance == b.inputDriverResistance;
}
