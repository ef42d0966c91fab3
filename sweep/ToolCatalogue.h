// What kerbitsweep learns from kerbittest's listings: the circuits, their cells and inputs,
// and the boards present. kerbitsweep links none of the tool's code; it reads what it prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CircuitInfo {
    int number = 0;
    std::string name;
};

// "-list": the circuits in catalogue order.
std::vector<CircuitInfo> parseCircuitListing(const std::string& text);

// "-list -circuit N [-saf_defects]": the numbers of the defective cells listed.
std::vector<int> parseDefectListing(const std::string& text);

// "-devlist": how many boards it named.
int parseDeviceListing(const std::string& text);

// An AG model file: the number of inputs its STAT line declares; none without one.
std::optional<int> parseAgModelInputs(const std::string& text);

// The queries themselves, each a run of kerbittest. On failure they return none and say why.
class ToolCatalogue {
  public:
    explicit ToolCatalogue(std::string kerbittest, std::string scratchFolder)
        : kerbittest(std::move(kerbittest)), scratchFolder(std::move(scratchFolder)) {}

    std::optional<std::vector<CircuitInfo>> circuits(std::string& error) const;
    std::optional<std::vector<int>> defects(int circuit, bool safOnly, std::string& error) const;
    std::optional<int> inputCount(int circuit, std::string& error) const;
    std::optional<int> boardCount(std::string& error) const;

  private:
    std::string kerbittest;
    std::string scratchFolder; // where the AG model is written and removed again
};
