// Target memory as the KO/44 awareness reads it: the processor's registers, the kernel's symbols and
// memory words taken from the input (in the form mkkernel writes), then for each of c2ko44 and c1ko44
// over the same memory the construction, a whole task iteration, both IdentifyTask forms and the
// object printers. Lists, queues and counts may be anything.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "osaware/tests/fakes.h"
#include "tests/tools/mkkernel/mkkernel.h"

namespace {

void Exercise(FakeTargetServices &target, const char *variant) {
    RtosInterface *rtos = CreateRTOSIF(&target, nullptr, variant, 0);
    if (!rtos)
        return;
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
    // The object printers, each at the heads of the kernel's lists and at a few mapped words.
    std::vector<std::uint32_t> addresses = {0};
    for (const char *list : {"task_list", "semaphore_list", "chan_list"})
        if (auto found = target.symbols.find(list); found != target.symbols.end())
            addresses.push_back(target.words.count(found->second) ? target.words[found->second]
                                                                  : found->second);
    for (auto at = target.words.begin(); at != target.words.end() && addresses.size() < 8; ++at)
        addresses.push_back(at->first);
    for (const char *type : {"task_t", "semaphore_t", "message_queue_t", "chan_t", "partition_t"})
        for (std::uint32_t address : addresses)
            rtos->Print(type, address);
    DeleteRTOSIF(rtos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Small bounds keep one input fast; the walks' own bounds are what is exercised.
    setenv("KO44MaxLoopIterations", "64", 1);
    FakeTargetServices target;
    LoadFuzzInput(target, data, size, mkkernel::kSymbols);
    // Task names are read from the first words of each stack: any mapped word starts a short name.
    for (const auto &[where, bits] : target.words)
        if (target.strings.size() < 64)
            target.strings[where] = std::string(1, static_cast<char>('A' + bits % 26));

    Exercise(target, "c2ko44");
    Exercise(target, "c1ko44");
    return 0;
}
