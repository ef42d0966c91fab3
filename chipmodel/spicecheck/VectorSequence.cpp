#include "VectorSequence.h"

#include <stdexcept>

namespace {

void requireInputCount(int inputCount) {
    if (inputCount < 1 || inputCount > 8) {
        throw std::out_of_range("input count " + std::to_string(inputCount) + " not in 1..8");
    }
}

} // namespace

std::vector<uint8_t> exhaustiveVectors(int inputCount) {
    requireInputCount(inputCount);
    std::vector<uint8_t> vectors;
    for (unsigned byte = 0; byte < (1u << inputCount); ++byte) {
        vectors.push_back(static_cast<uint8_t>(byte));
    }
    return vectors;
}

std::vector<uint8_t> allPairsSequence(int inputCount) {
    requireInputCount(inputCount);
    // An Euler circuit of the complete directed graph with loops (Hierholzer, iterative): from
    // each byte the unused successors are taken in turn, highest first.
    const unsigned count = 1u << inputCount;
    std::vector<unsigned> nextSuccessor(count, 0);
    std::vector<unsigned> stack{0};
    std::vector<uint8_t> circuit;
    while (!stack.empty()) {
        unsigned at = stack.back();
        if (nextSuccessor[at] < count) {
            stack.push_back(count - 1 - nextSuccessor[at]++);
            continue;
        }
        circuit.push_back(static_cast<uint8_t>(at));
        stack.pop_back();
    }
    return std::vector<uint8_t>(circuit.rbegin(), circuit.rend());
}
