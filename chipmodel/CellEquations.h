// The electrical equations of one cell: its transistors (with subthreshold conduction), junction
// leakage, resistors, input drivers, gate stubs and node capacitances, stamped group by group
// for Newton's method. Each stamp evaluates every device of the group once, and the same
// evaluation gives the current the group draws from vdd, so that the read-out of the supply
// current is the solve's own. Nodes are the cell's nets.
#pragma once

#include "CellNetlist.h"
#include "ModelParameters.h"
#include "Mosfet.h"
#include "NodeGroups.h"

#include <cstdint>
#include <vector>

// Each node carries this much capacitance per transistor terminal or reader on it (one unit
// at least): the unit in which nodes share charge.
inline constexpr double unitCapacitance = 10e-15; // farads

// Saturation currents of one diffusion terminal's junction at the parameters' temperature.
struct JunctionSaturation {
    // junctionLeakage at 27 degrees Celsius scaled by T^3 exp(-Eg / kT): as ni^2.
    double diffusion;
    // junctionGeneration at 27 degrees Celsius scaled by T^1.5 exp(-Eg / 2kT): as ni.
    double generation;
};
JunctionSaturation junctionSaturationAt(const ModelParameters& parameters);

struct DcResult {
    uint8_t outputs = 0;      // bit k = output Yk above vdd / 2
    double supplyCurrent = 0; // drawn from vdd, input drivers included, amperes
    bool converged = true;    // false when some step of the solve ended at its bound
};

// One group's Newton system: the Jacobian (row-major, n by n) and the negated residuals, and
// what the group's elements draw from vdd at the voltages stamped.
struct DenseSystem {
    std::vector<double> matrix;
    std::vector<double> rhs;
    double supply = 0;
};

// What one stamp holds fixed besides the voltages.
struct StepConditions {
    const double* drivers = nullptr; // per input bit: the level its driver drives, volts
    // A time step of length h: each node's capacitance carries C / h (a0 v + a1 before +
    // a2 earlier), its voltage now, at the start of the step and one step before that
    // (backward Euler: 1, -1, 0; the second-order backward difference otherwise).
    // inverseStep 0 is an operating point (no capacitance).
    const std::vector<double>* before = nullptr;
    double inverseStep = 0; // 1 / h
    const std::vector<double>* earlier = nullptr;
    double a0 = 1, a1 = -1, a2 = 0;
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
    size_t inputCount() const { return inputNodes_.size(); }
    const GroupPlan& plan() const { return plan_; }
    const std::vector<Mos>& mos() const { return mos_; }
    const std::vector<int>& outputNodes() const { return outputNodes_; }
    // Farads of a solved node; 0 for a gate stub, whose charge is fixed.
    double capacitance(int node) const { return capacitance_[static_cast<size_t>(node)]; }
    // Whether the group holds a gate stub: a node with no capacitance of its own.
    bool hasStub(int group) const { return !stamps_[static_cast<size_t>(group)].stubs.empty(); }

    // Every node at 0 V, rails and fixed nets at their level.
    std::vector<double> powerUpVoltages() const;
    // Puts the rails and fixed nodes of `v` at their levels.
    void fixLevels(std::vector<double>& v) const;
    // Per input bit, the level its driver drives for `input`.
    std::vector<double> driverLevels(uint8_t input) const;

    // Stamps group `group` at the voltages `v`: the current leaving each of its nodes, negated,
    // into system.rhs, its derivatives by the group's voltages into system.matrix, and what the
    // group's elements draw from vdd into system.supply. Returns the sum of the squared
    // residuals.
    double assemble(int group, const StepConditions& conditions, const std::vector<double>& v,
                    DenseSystem& system) const;

    // What the elements outside every group draw from vdd (a transistor or junction whose
    // terminals are all rails or fixed nets), at the gate voltages of `v`.
    double railSupply(const std::vector<double>& v) const;

    // Output logic values at `v`: bit k for output Yk above vdd / 2.
    uint8_t outputsAt(const std::vector<double>& v) const;

    // Reverse current of one junction, from its n side to its p side, and its derivative by
    // the reverse voltage: the diffusion current Is (1 - exp(-Vr / (kT/q))) and the generation
    // current Ig (1 - exp(-Vr / (2 kT/q))).
    double junctionCurrent(double reverseVolts, double* derivative) const;

  private:
    // A group's elements with their places in the group worked out once (-1: a node outside
    // it), so that a Newton step only evaluates and adds.
    struct MosStamp {
        int index;
        int drain, gate, source;
        double drainSupply; // +1 when the drain is vdd, -1 when the source is, else 0
    };
    struct LinkStamp {
        int a, b; // nodes
        int localA, localB;
        double conductance;
        double supplySign; // +1 when b is vdd, -1 when a is
    };
    struct DriverStamp {
        int node, local, bit;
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
        bool fromSupply; // a p diffusion in its well at vdd
    };
    struct GroupStamps {
        std::vector<MosStamp> mos;
        std::vector<JunctionStamp> junctions;
        std::vector<LinkStamp> links;
        std::vector<DriverStamp> drivers;
        std::vector<StubStamp> stubs;
    };

    void planStamps();

    double vdd_;
    double driverConductance_;
    bool monitorsDrivers_;
    JunctionSaturation saturation_; // amperes per junction at the chip's temperature
    double thermalVoltage_;
    double stubChannel_;             // share of a stub's coupling to each of drain and source
    std::vector<double> fixedLevel_; // per node: volts when fixed, negative when solved
    std::vector<double> capacitance_;
    std::vector<Mos> mos_;
    std::vector<Link> links_;
    std::vector<Junction> junctions_;
    std::vector<Stub> stubs_;
    std::vector<int> inputNodes_;
    std::vector<int> outputNodes_;
    GroupPlan plan_;
    std::vector<GroupStamps> stamps_; // per group
    // Elements in no group, for railSupply.
    std::vector<int> railMos_;
    std::vector<int> railJunctions_;
    std::vector<int> railLinks_;
};
