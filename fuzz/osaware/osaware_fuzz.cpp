// Target memory and registers as the kernel-awareness plug-in reads them: every bare variant's
// IdentifyTask, a whole task iteration and c2rtlws's Print over registers and memory words taken
// from the input. Queues and lists may point anywhere, cycles included.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "osaware/tests/fakes.h"
#include "osaware/variants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const char *const kRegisters[] = {"status", "iptr",   "wptr",   "areg",   "breg",   "creg",  "priority",
                                             "shstatus", "shiptr", "shwptr", "shareg", "shbreg", "shcreg", "fptr0",
                                             "bptr0",  "fptr1",  "bptr1",  "timer0", "timer1", "tdesc", "gptr"};
    auto word = [&](std::size_t index) -> std::uint32_t {
        std::uint32_t value = 0;
        if (4 * index + 4 <= size)
            std::memcpy(&value, data + 4 * index, 4);
        return value;
    };
    FakeTargetServices target;
    FakeCommandServices commands;
    std::size_t next = 0;
    for (const char *name : kRegisters)
        target.registers[name] = word(next++);
    // The rest: memory words at 0x80000000 upward, folded into a small window so links hit them.
    for (std::size_t i = next; 4 * i + 4 <= size && i < next + 4096; ++i)
        target.words[0x80000000u + 4 * static_cast<std::uint32_t>(i - next)] = word(i);
    target.symbols = {{"taskList", 0x80000000u},        {"channelList", 0x80000004u}, {"semaphoreList", 0x80000008u},
                      {"TaskWorkSpaceRanges", 0x80000010u}, {"OSTCBPrioTbl", 0x80000400u}};
    for (const char *name : {"c2rtl", "c2rtlmulti", "c2rtlws", "c1rtl", "c1tdesc", "sc1rtl", "c2ucos"}) {
        RtosInterface *rtos = CreateRTOSIF(&target, &commands, name, 0);
        if (!rtos)
            continue;
        rtos->IdentifyTask();
        rtos->IdentifyTask(word(0), word(1));
        rtos->FindTasks();
        for (int n = 0; n < 5000; ++n) {
            std::unique_ptr<RtosTask> task = rtos->CurrentTask();
            if (!task)
                break;
            rtos->NextTask();
        }
        rtos->EndTaskIteration();
        for (const char *type : {"Semaphore", "Channel", "Task"})
            rtos->Print(type, 0x8000000cu);
        DeleteRTOSIF(rtos);
    }
    return 0;
}
