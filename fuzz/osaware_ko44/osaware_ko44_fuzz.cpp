// Target memory as the KO/44 awareness reads it: the processor's registers, the kernel's symbols and
// memory words taken from the input (in the form mkkernel writes), then the c2ko44 construction, a
// whole task iteration and both IdentifyTask forms. Lists, queues and counts may be anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Small bounds keep one input fast; the walks' own bounds are what is exercised.
    setenv("KO44MaxLoopIterations", "64", 1);
    FakeTargetServices target;
    LoadFuzzInput(target, data, size, mkkernel::kSymbols);
    // Task names are read from the first words of each stack: any mapped word starts a short name.
    for (const auto &[where, bits] : target.words)
        if (target.strings.size() < 64)
            target.strings[where] = std::string(1, static_cast<char>('A' + bits % 26));

    RtosInterface *rtos = CreateRTOSIF(&target, nullptr, "c2ko44", 0);
    if (!rtos)
        return 0;
    rtos->IdentifyTask();
    rtos->IdentifyTask(target.registers["iptr"], target.registers["wptr"]);
    rtos->FindTasks();
    for (int n = 0; n < 5000; ++n) {
        std::unique_ptr<RtosTask> task = rtos->CurrentTask();
        if (!task)
            break;
        std::string text;
        task->PrintRegisters(text);
        task->PrintState(text);
        rtos->NextTask();
    }
    rtos->EndTaskIteration();
    DeleteRTOSIF(rtos);
    return 0;
}
