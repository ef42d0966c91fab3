// The tool's three run modes on an open board, with results as numpy arrays.
#pragma once

#include "Binding.h"
#include "Board.h"

void bindRuns(py::module_& module, py::class_<Board>& board);
