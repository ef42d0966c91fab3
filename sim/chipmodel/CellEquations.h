// The electrical equations of one cell: its transistors, resistors, input drivers and the
// hold conductances that stand for its node capacitances, stamped group by group for Newton's
// method, and the read-out (supply current, output levels) at a solution.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"
#include "Mosfet.h"
#include "NodeGroups.h"

#include <cstdint>
#include <vector>

// Conductance that ties a node to its previous voltage, per unit of capacitance. Far below any
// DC path, so it only decides the voltage of nodes that have none (and shares charge in
// proportion to capacitance where such nodes meet).
inline constexpr double holdPerTerminal = 1e-10; // siemens

struct DcResult {
    uint8_t outputs = 0;      // bit k = output Yk above vdd / 2
    double supplyCurrent = 0; // drawn from vdd, input drivers included, amperes
    bool converged = true;    // false when some group ended at the step bound
};

// One group's Newton system: the Jacobian (row-major, n by n) and the negated residuals.
struct DenseSystem {
    std::vector<double> matrix;
    std::vector<double> rhs;
};

// What one solve step holds fixed besides the input byte.
struct StepConditions {
    uint8_t input = 0;
    const std::vector<double>* held = nullptr; // per node: where the hold conductances pull
    double holdScale = 1.0; // multiplies each hold conductance (C / h in a time step)
    double settling = 0.0;  // conductance of every node of the group to `anchor`
    const std::vector<double>* anchor = nullptr; // per place in the group
};

class CellEquations {
  public:
    struct Mos {
        int drain, gate, source;
        MosfetModel model;
    };
    struct Link {
        int a, b;
        double conductance;
    };

    CellEquations(const CellNetlist& cell, const ModelParameters& parameters);

    double vdd() const { return vdd_; }
    size_t nodeCount() const { return nodeOf_.size(); }
    const GroupPlan& plan() const { return plan_; }
    const std::vector<Mos>& mos() const { return mos_; }
    const std::vector<int>& outputNodes() const { return outputNodes_; }

    // Every node at 0 V, rails and fixed nets at their level.
    std::vector<double> powerUpVoltages() const;
    // Puts the rails and fixed nodes of `v` at their levels.
    void fixLevels(std::vector<double>& v) const;
    // Gives every net the voltage of the node it is (a net tied to a rail is the rail).
    void spreadToNets(std::vector<double>& v) const;

    // Stamps group `group` at the voltages `v`: the current leaving each of its nodes, negated,
    // into system.rhs and its derivatives by the group's voltages into system.matrix. Returns
    // the sum of the squared residuals.
    double assemble(int group, const StepConditions& conditions, const std::vector<double>& v,
                    DenseSystem& system) const;

    // Supply current and output levels at a solution.
    DcResult read(uint8_t input, const std::vector<double>& v) const;

  private:
    int driverRail(uint8_t input, size_t bit) const;

    double vdd_;
    double driverConductance_;
    std::vector<int> nodeOf_;        // per net: node whose voltage it has (ties go to a rail)
    std::vector<double> fixedLevel_; // per node: volts when fixed, negative when solved
    std::vector<double> holdConductance_;
    std::vector<Mos> mos_;
    std::vector<Link> links_;
    std::vector<int> inputNodes_;
    std::vector<int> outputNodes_;
    GroupPlan plan_;
};
