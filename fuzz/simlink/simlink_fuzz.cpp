// Link messages as either side reads them: the input is one message body, handed to every decoder
// (requests as the simulator reads them, replies and events as the debugger reads them).
#include "simlink/protocol.h"

#include <cstddef>
#include <cstdint>

// Each decoder runs in turn on the same body, whatever the earlier ones returned, so one input
// exercises them all. A result that tests false is skipped; otherwise some of its fields, or each
// element of a list, are read and added to a running sum. The sum is not checked and the function
// returns 0 either way.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace simlink;
    const Body body(data, size);
    // Volatile makes every store to the sum an observable effect, so the compiler cannot discard
    // the additions and the field reads that feed them.
    volatile std::size_t sink = 0;
    if (auto m = DecodeReadMemory(body))
        sink = sink + m->count;
    if (auto m = DecodeWriteMemory(body))
        sink = sink + m->data.size();
    if (auto m = DecodeGetRegister(body))
        sink = sink + *m;
    if (auto m = DecodeSetRegister(body))
        sink = sink + m->value;
    // This decoder takes the tag as an argument, so the body is tried once for each of the three.
    for (std::uint8_t tag : {SIMREQ_SET_BREAKPOINT, SIMREQ_CLEAR_BREAKPOINT, SIMREQ_CLEAR_WATCH})
        if (auto m = DecodeAddressRequest(body, tag))
            sink = sink + *m;
    if (auto m = DecodeSetWatch(body))
        sink = sink + m->kind;
    // A decoded message may still carry no entry, so it is tested before high is read and counts
    // as 0 when absent.
    if (auto m = DecodeClearWatch(body))
        sink = sink + m->address + (m->entry ? m->entry->high : 0);
    if (auto m = DecodeLoadProfile(body))
        sink = sink + *m;
    if (auto m = DecodeReadMemoryReply(body))
        sink = sink + m->size();
    if (auto m = DecodeGetRegisterReply(body))
        sink = sink + *m;
    if (auto m = DecodeRegisterList(body))
        for (const RegisterEntry &e : *m)
            sink = sink + e.name.size() + e.tag;
    if (auto m = DecodeSegmentList(body))
        for (const MappedRange &r : *m)
            sink = sink + r.base + r.size;
    if (auto m = DecodeWatchpoint(body))
        sink = sink + m->address + m->length + static_cast<unsigned>(m->access);
    if (auto m = DecodeSimulationError(body))
        sink = sink + m->size();
    if (auto m = DecodeInform(body))
        sink = sink + m->areg;
    if (auto m = DecodeInformValue(body))
        sink = sink + m->value;
    return 0;
}
