// slowsim: qp44sim with its fast path forced off, so that tests can compare a served run on the
// fast path with the same run on the full path. Otherwise the same program.
#include "simulator/simulator.h"

int main(int argc, char **argv) {
    Simulator simulator;
    simulator.coreState.fast.forceSlow = true;
    simulator.SimulatorStart(argc, argv);
}
