// Target memory as the pSOS+ and uC/OS awareness read it: the processor's registers, the kernels'
// symbols and memory words taken from the input (in the form `mkkernel --fuzz-psos` writes), then
// the c2psos and c2ucos constructions, a whole task iteration of each, both IdentifyTask forms,
// Print, and every query command with a fixed table of arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

void Iterate(RtosInterface &rtos) {
    rtos.FindTasks();
    for (int n = 0; n < 2000; ++n) {
        std::unique_ptr<RtosTask> task = rtos.CurrentTask();
        if (!task)
            break;
        std::string text;
        task->PrintRegisters(text);
        task->PrintState(text);
        rtos.NextTask();
    }
    rtos.EndTaskIteration();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    setenv("KO44MaxLoopIterations", "64", 1);
    FakeTargetServices target;
    LoadFuzzInput(target, data, size, mkkernel::kPsosSymbols);
    for (const char *symbol : {"KF_VER", "psos_id"})
        if (auto found = target.symbols.find(symbol); found != target.symbols.end())
            target.strings[found->second] = "version";

    // Output of the commands goes nowhere: the fake keeps it, and a failure is an exception.
    FakeCommandServices commands;
    if (RtosInterface *rtos = CreateRTOSIF(&target, &commands, "c2psos", 1)) {
        rtos->IdentifyTask();
        rtos->IdentifyTask(target.registers["iptr"], target.registers["wptr"]);
        Iterate(*rtos);
        rtos->Print("int", target.symbols.count("anchor") ? target.symbols["anchor"] : 0);
        const std::vector<std::vector<std::string>> lines = {{"qc"},
                                                             {"qc", "psos"},
                                                             {"qc", "prepc"},
                                                             {"qc", "pna"},
                                                             {"qd"},
                                                             {"qo"},
                                                             {"qp"},
                                                             {"qq"},
                                                             {"qq", "'QUE1"},
                                                             {"qr"},
                                                             {"qr", "0"},
                                                             {"qs"},
                                                             {"qs", "0x10000"},
                                                             {"qt"},
                                                             {"qt", "0x10000"},
                                                             {"qv"},
                                                             {"qm"}};
        for (const auto &line : lines) {
            commands.arguments.clear();
            for (std::size_t i = 1; i < line.size(); ++i) {
                CLValueRecord argument;
                argument.kind = 1;
                argument.text = line[i].c_str();
                commands.arguments.push_back(argument);
            }
            try {
                commands.Run(line[0]);
            } catch (const FakeCommandServices::CommandError &) {
            }
            target.printed.clear();
        }
        DeleteRTOSIF(rtos);
    }
    if (RtosInterface *rtos = CreateRTOSIF(&target, &commands, "c2ucos", 0)) {
        rtos->IdentifyTask();
        Iterate(*rtos);
        DeleteRTOSIF(rtos);
    }
    return 0;
}
