// What the virtual board's chip model predicts for the vectors of a report.
#pragma once

#include "Detections.h"
#include "ModelParameters.h"

#include <string>
#include <vector>

// Replays the run as defect testing makes it on a board just powered up: the reference cell
// first, then each tested cell, every cell given all vectors in file order (in the tool's
// chunks of 32), with the block's current monitor on for `method` current. A vector detects
// a defect where the cell's answer, masked to the method's quantity, differs from the
// reference cell's. Throws ReportError when the parameters make no model.
DetectionGrid predictDetections(int circuit, const std::vector<int>& cells,
                                const std::vector<std::string>& inputs, Method method,
                                const ModelParameters& parameters);
