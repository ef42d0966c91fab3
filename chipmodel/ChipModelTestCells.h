// Cells by their defect name, for the tests of the chip model and of its ngspice check.
#pragma once

#include "Catalogue.h"

#include <gtest/gtest.h>

#include <string>

// Cell number of the defective cell of that name; a test failure, and 0, when there is none.
inline int cellNamed(int circuit, const std::string& name) {
    for (int k = 0; k < circuitTable[circuit].cellCount; ++k) {
        const char* cellName = circuitTable[circuit].cells[k].name;
        if (cellName != nullptr && name == cellName) {
            return k;
        }
    }
    ADD_FAILURE() << "no cell " << name << " in circuit " << circuit;
    return 0;
}
