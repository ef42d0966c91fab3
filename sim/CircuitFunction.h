// The fault-free logic function of each circuit of the catalogue.
#pragma once

#include <cstdint>

// Output bits of the fault-free circuit for one input byte: bit k is output Yk. Input A is bit 0
// of the input byte, B bit 1 and so on. False when the circuit number names no circuit.
bool faultFreeOutputs(int circuit, uint8_t input, uint8_t* outputs);
