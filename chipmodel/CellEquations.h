// The electrical equations of one cell: its transistors (with subthreshold conduction), junction
// leakage, resistors, input drivers, gate stubs and the hold conductances that stand for its
// node capacitances, stamped group by group for Newton's method, and the read-out (supply
// current, output levels) at a solution. Nodes are the cell's nets.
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

// The hold conductances stand for 10 fF per terminal over some 100 us, far longer than the
// board applies a vector (its settle time, 20 ns, as the ngspice check's decks hold each
// vector). Junction leakage moves a node without a DC path as far as it would within the
// settle time: the solve takes its currents at this share; the read-out counts them in full.
inline constexpr double boardSettleTime = 20e-9; // seconds
inline constexpr double junctionShareInSolve = boardSettleTime * holdPerTerminal / 10e-15;

// Reverse saturation current of one diffusion junction at the parameters' temperature:
// junctionLeakage at 27 degrees Celsius, scaled by T^3 exp(-Eg / kT) with the silicon gap.
double junctionSaturationAt(const ModelParameters& parameters);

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
    // The reverse-biased junction of one diffusion terminal with its bulk.
    struct Junction {
        int node, bulk;
        bool pType; // a pMOS diffusion in its n-well
    };
    // A floating gate stub at coupling[0] V(drain) + coupling[1] V(source) + coupling[2] V(bulk).
    struct Stub {
        int node, drain, source, bulk;
    };

    CellEquations(const CellNetlist& cell, const ModelParameters& parameters);

    double vdd() const { return vdd_; }
    size_t nodeCount() const { return fixedLevel_.size(); }
    const GroupPlan& plan() const { return plan_; }
    const std::vector<Mos>& mos() const { return mos_; }
    const std::vector<int>& outputNodes() const { return outputNodes_; }

    // Every node at 0 V, rails and fixed nets at their level.
    std::vector<double> powerUpVoltages() const;
    // Puts the rails and fixed nodes of `v` at their levels.
    void fixLevels(std::vector<double>& v) const;

    // Stamps group `group` at the voltages `v`: the current leaving each of its nodes, negated,
    // into system.rhs and its derivatives by the group's voltages into system.matrix. Returns
    // the sum of the squared residuals.
    double assemble(int group, const StepConditions& conditions, const std::vector<double>& v,
                    DenseSystem& system) const;

    // Supply current and output levels at a solution.
    DcResult read(uint8_t input, const std::vector<double>& v) const;

    // Reverse current of one junction, from its n side to its p side, and its derivative by
    // the reverse voltage.
    double junctionCurrent(double reverseVolts, double* derivative) const;

  private:
    // A group's elements with their places in the group worked out once (-1: a node outside
    // it), so that a Newton step only evaluates and adds.
    struct MosStamp {
        int index;
        int drain, gate, source;
    };
    struct LinkStamp {
        int a, b; // nodes
        int localA, localB;
        double conductance;
        int inputBit; // -1 for a resistor, else b is the input's driver rail per byte
    };
    struct StubTerm {
        int node, column;
        double weight; // stubRowScale times the divider's weight
    };
    struct StubStamp {
        int row;
        StubTerm terms[4];
    };
    struct JunctionStamp {
        int index, row;
    };
    struct GroupStamps {
        std::vector<MosStamp> mos;
        std::vector<JunctionStamp> junctions;
        std::vector<LinkStamp> links; // resistors, then input drivers
        std::vector<StubStamp> stubs;
    };

    int driverRail(uint8_t input, size_t bit) const;
    void planStamps();

    double vdd_;
    double driverConductance_;
    bool monitorsDrivers_;
    double junctionSaturation_; // amperes per junction at the chip's temperature
    double thermalVoltage_;
    double stubChannel_;             // share of a stub's coupling to each of drain and source
    std::vector<double> fixedLevel_; // per node: volts when fixed, negative when solved
    std::vector<double> holdConductance_;
    std::vector<Mos> mos_;
    std::vector<Link> links_;
    std::vector<Junction> junctions_;
    std::vector<Stub> stubs_;
    std::vector<int> inputNodes_;
    std::vector<int> outputNodes_;
    GroupPlan plan_;
    std::vector<GroupStamps> stamps_; // per group
};
