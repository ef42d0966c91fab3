#include "VectorSequence.h"

#include <algorithm>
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

namespace {

// splitmix64: a small, well-mixed generator whose sequence is fixed by its seed.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// An Euler circuit of the complete directed graph with loops (Hierholzer, iterative) from 0:
// from each byte its unused successors are taken in the order `successors` gives.
std::vector<uint8_t> eulerCircuit(const std::vector<std::vector<unsigned>>& successors) {
    const size_t count = successors.size();
    std::vector<size_t> nextSuccessor(count, 0);
    std::vector<unsigned> stack{0};
    std::vector<uint8_t> circuit;
    while (!stack.empty()) {
        unsigned at = stack.back();
        if (nextSuccessor[at] < count) {
            stack.push_back(successors[at][nextSuccessor[at]++]);
            continue;
        }
        circuit.push_back(static_cast<uint8_t>(at));
        stack.pop_back();
    }
    return std::vector<uint8_t>(circuit.rbegin(), circuit.rend());
}

} // namespace

std::vector<uint8_t> allPairsSequence(int inputCount) {
    requireInputCount(inputCount);
    // Successors highest first.
    const unsigned count = 1u << inputCount;
    std::vector<std::vector<unsigned>> successors(count);
    for (auto& list : successors) {
        for (unsigned k = 0; k < count; ++k) {
            list.push_back(count - 1 - k);
        }
    }
    return eulerCircuit(successors);
}

std::vector<uint8_t> seededWalk(int inputCount, uint64_t seed) {
    requireInputCount(inputCount);
    const unsigned count = 1u << inputCount;
    uint64_t state = seed;
    std::vector<std::vector<unsigned>> successors(count);
    for (auto& list : successors) {
        for (unsigned k = 0; k < count; ++k) {
            list.push_back(k);
        }
        // Fisher-Yates with the walk's own generator, the same on every platform.
        for (size_t i = list.size(); i > 1; --i) {
            std::swap(list[i - 1], list[nextRandom(state) % i]);
        }
    }
    std::vector<uint8_t> walk = eulerCircuit(successors);
    for (int i = 0; i < walkTailLength; ++i) {
        walk.push_back(static_cast<uint8_t>(nextRandom(state) % count));
    }
    return walk;
}

uint64_t walkSeed(int circuit, int cell) {
    uint64_t state = (static_cast<uint64_t>(circuit) << 32) ^ static_cast<uint64_t>(cell);
    return nextRandom(state);
}
