// The parts of the extension module, each binding one library.
#pragma once

#include <pybind11/pybind11.h>

namespace py = pybind11;

void bindErrors(py::module_& module);
void bindCatalogue(py::module_& module);
void bindTst(py::module_& module);
void bindBoard(py::module_& module);
