// The configuration statements' work, the debug unit and the trap handlers.
#include "simulator/simulator.h"

#include "memory/memoryinterface.h"
#include "memory/memorysegment.h"
#include "platform/trapsvc/trapsvc.h"

#include <cctype>
#include <memory>
#include <utility>

namespace {
// Simulated memory as the trap handler service sees it: privileged accesses that bypass the
// program's checks, trace and statistics. The device flag has no meaning here.
class TargetMemory : public MemoryInterface {
  public:
    // The adapter keeps only a reference, so the simulator must outlive it; InstallTrapHandlers
    // makes one on its stack for the length of a single call.
    explicit TargetMemory(Simulator &sim) : sim_(sim) {}
    void PeekBytes(std::uint32_t address, std::uint32_t length, unsigned char *buffer, int) override {
        sim_.BlockTransfer(address, buffer, length, kPrivilegedRead);
    }
    // The incoming bytes are const while the transfer is handed a writable pointer, so a private
    // copy goes to BlockTransfer and the caller's buffer stays untouched.
    void PokeBytes(std::uint32_t address, std::uint32_t length, const unsigned char *buffer, int) override {
        std::vector<unsigned char> copy(buffer, buffer + length);
        sim_.BlockTransfer(address, copy.data(), length, kPrivilegedWrite);
    }
    std::uint32_t PeekWord(std::uint32_t address, int) override { return sim_.PeekWord(address); }
    void PokeWord(std::uint32_t address, std::uint32_t value, int) override { sim_.PokeWord(address, value); }
    // Goes byte by byte, so neither address nor count needs alignment, and a count of 0 writes
    // nothing.
    void MemSet(std::uint32_t address, std::uint32_t count, unsigned char byte, int) override {
        for (std::uint32_t i = 0; i < count; ++i)
            sim_.PokeByte(address + i, byte);
    }

  private:
    Simulator &sim_;
};
} // namespace

// A duplicate name or a misaligned base or size is reported, yet the statement carries on and
// still inserts the segment; only the two size checks further down return without inserting one.
void Simulator::MemoryStatement(const std::string &name, std::uint32_t base, std::uint32_t size,
                                const std::string &attribute) {
    auto named = [&](const SimSegment &s) { return s.name == name; };
    if (segments.WalkSegments(named) || segments.WalkSubSegments(named))
        ConfigError("%s segment name multiply defined\n", name.c_str());
    if (base % 4)
        ConfigError("%s segment start address 0x%lx not word aligned\n", name.c_str(), static_cast<unsigned long>(base));
    if (size % 4)
        ConfigError("%s segment size 0x%lx is not a multiple of word size\n", name.c_str(),
                    static_cast<unsigned long>(size));
    // A segment lies in the signed address space, from its base up to at most 0x7fffffff: a size
    // of 0, a negative one or one that runs past that top has no place in the map.
    if (static_cast<std::int32_t>(size) <= 0) {
        // The cast through int32_t keeps the sign where long has 64 bits: 0x80000000 prints as
        // -2147483648, not 2147483648.
        ConfigError("%s segment size %ld is not positive\n", name.c_str(),
                    static_cast<long>(static_cast<std::int32_t>(size)));
        return;
    }
    if (RunsPastAddressTop(base, size)) {
        ConfigError("%s segment at 0x%lx with size 0x%lx runs past the top of the address space\n", name.c_str(),
                    static_cast<unsigned long>(base), static_cast<unsigned long>(size));
        return;
    }
    // Several words share one attribute, so the segment doesn't remember which was written:
    // PERIPHERAL becomes the same as DEVICE, DATA and RESERVED the same as RAM, CODE and CONST the
    // same as ROM.
    static const struct {
        const char *text;
        int attribute;
    } kAttributes[] = {{"ROM", kAttrRom},     {"RAM", kAttrRam},   {"DEVICE", kAttrDevice},
                       {"PERIPHERAL", kAttrDevice}, {"DEBUG", kAttrDebug}, {"DATA", kAttrRam},
                       {"CONST", kAttrRom},   {"CODE", kAttrRom},  {"RESERVED", kAttrRam}};
    // -1 marks "no match", which relies on the attribute constants being non-negative. The
    // comparison is case-sensitive, unlike the one for processor names.
    int value = -1;
    for (const auto &a : kAttributes)
        if (attribute == a.text)
            value = a.attribute;
    if (value < 0) {
        ConfigError("%s segment attribute %s is invalid\n", name.c_str(), attribute.c_str());
        value = kAttrRam; // served, the statement goes on with a RAM segment
    }
    segments.InsertSegment(*this, segments.CreateSegment(name, value, base, size));
}

// Case doesn't matter here, and an unknown name is reported as it was typed, with the processor
// type left as it was. The type 4 set for a C1 is what InstallTrapHandlers tests later.
void Simulator::ProcessorStatement(const std::string &name) {
    std::string upper = name;
    // toupper is undefined for negative values other than EOF, hence the step through unsigned
    // char for characters above 0x7F.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "C1")
        SetProcessorType(4);
    else if (upper == "C2")
        SetProcessorType(3);
    else if (upper == "C4")
        SetProcessorType(2);
    else
        ConfigError("invalid processor value of %s\n", name.c_str());
}

// The library is loaded before the signal and controller options are looked at, so it stays loaded
// even when those are absent or contradict each other and nothing is bound.
void Simulator::SimdllStatement(const SimdllOptions &o) {
    if (o.file.empty() || o.init.empty()) {
        ConfigError("missing file or init\n");
        return;
    }
    PeripheralLibrary *library =
        peripherals.LoadPeripheralLibrary(o.file, o.init, o.tag, o.close, o.parameters, o.interruptLevel);
    if (!library)
        return;
    if (!o.signal.empty() && !o.controller.empty()) {
        ConfigError("invalid to specify both -sig and -cont options\n");
        return;
    }
    // With neither option the library is still of use: a simmem statement can take a memory
    // function from it.
    if (o.signal.empty() && o.controller.empty())
        return;
    // Exactly one of the two names is non-empty from here on, so testing the signal alone settles
    // both the flag and the function to bind.
    int flags = o.signal.empty() ? PeripheralLibrary::kController : PeripheralLibrary::kSignal;
    if (o.alu) {
        if (o.pollInterval != 0)
            flags |= PeripheralLibrary::kAlu;
        else
            ConfigError("no signal polling so -alu option is ignored\n");
    }
    peripherals.BindSignalFunction(*library, o.signal.empty() ? o.controller : o.signal, flags, o.pollInterval,
                                   o.signalLevel);
    // The limit counts channels the library already holds; once there are 4, further ones are
    // dropped without a message.
    for (std::uint32_t channel : o.channels)
        if (library->channels.size() < 4)
            library->channels.push_back(channel);
}

// Two forms are accepted: base, size and optional cycles, or a segment name and optional cycles.
// The binding is built locally and added only at the end, so an early return leaves the list of
// bindings unchanged.
void Simulator::SimmemStatement(const std::vector<std::string> &arguments, const SimmemOptions &options) {
    if (arguments.empty())
        return;
    MemoryBinding b;
    std::size_t next = 1;
    const std::string &first = arguments[0];
    // The first character alone decides the form, so a segment whose name starts with a digit
    // can't be named here.
    const bool number = !first.empty() && (first[0] == '#' || first[0] == '%' || first[0] == '-' ||
                                          std::isdigit(static_cast<unsigned char>(first[0])));
    if (number) {
        b.base = ParseSettingNumber(first.c_str());
        // A missing size becomes 0, and a binding of size 0 matches no address in FindBinding.
        b.size = arguments.size() > 1 ? ParseSettingNumber(arguments[1].c_str()) : 0;
        next = 2;
    } else {
        // Only top-level segments are searched, whereas SegmentAddress also looks through the
        // subsegments.
        const SimSegment *s = segments.WalkSegments([&](const SimSegment &x) { return x.name == first; });
        if (!s) {
            ConfigError("no memory statement provided with a segment name %s\n", first.c_str());
            return;
        }
        b.base = s->base;
        b.size = s->size;
        // Recorded only in the named form; BindingOfSegment finds a binding through this name.
        b.segment = first;
    }
    if (options.readOnly && options.writeOnly) {
        ConfigError("invalid to specify both -ro and -wo\n");
        return;
    }
    // `next` is the index after the range, 2 for numbers and 1 for a name; a cycle count given
    // there overrides the option.
    b.cycles = arguments.size() > next ? static_cast<std::int32_t>(ParseSettingNumber(arguments[next].c_str()))
                                       : options.cycles;
    b.flags = (options.readOnly ? MemoryBinding::kReadOnly : 0) | (options.writeOnly ? MemoryBinding::kWriteOnly : 0);
    if (options.memoryFunction.empty()) {
        b.busWidth = options.busWidth;
        b.pipe = options.pipe;
        b.read = options.read;
        b.write = options.write;
        b.pageWords = options.pageWords;
        b.flags |= MemoryBinding::kCycleModel;
    } else {
        PeripheralLibrary *library = nullptr;
        // Without a tag the choice must be unambiguous, so exactly one library has to be loaded.
        if (!options.tag.empty()) {
            library = peripherals.LibraryWithTag(options.tag);
            if (!library) {
                SimFatal("no matching simdll statement with tag %s\n", options.tag.c_str());
                return;
            }
        } else if (peripherals.Libraries().size() == 1) {
            library = peripherals.Libraries().front().get();
        } else {
            SimFatal("either no simdll statements, or no simmem tag option and multiple simdll statements\n");
            return;
        }
        b.memoryFunction = peripherals.ResolveMemoryFunction(*library, options.memoryFunction);
        if (!b.memoryFunction)
            return;
        b.library = library;
        b.memoryName = options.memoryFunction;
        b.flags |= MemoryBinding::kMemoryFunction;
        memoryFunctionsBound = true;
    }
    // Added at the front because FindBinding takes the first match: where ranges overlap, the
    // latest statement wins.
    bindings.insert(bindings.begin(), b);
}

// Kinds 0 to 3 count as writes and all others as reads. A binding that refuses the access is
// passed over, not an error, so a read-only and a write-only binding can share a range.
const MemoryBinding *Simulator::FindBinding(std::uint32_t address, int kind) const {
    const bool write = kind >= 0 && kind <= 3;
    for (const MemoryBinding &b : bindings) {
        // One unsigned subtraction checks both ends. With base 0x1000 and size 0x100, address
        // 0x10FF gives 0xFF and matches, 0x1100 gives 0x100 and fails, and 0xFFF wraps to
        // 0xFFFFFFFF and fails.
        if (b.flags & MemoryBinding::kBusy || address - b.base >= b.size)
            continue;
        // A privileged write still reaches a read-only binding.
        if ((b.flags & MemoryBinding::kReadOnly) && write && kind != kPrivilegedWrite)
            continue;
        if ((b.flags & MemoryBinding::kWriteOnly) && !write)
            continue;
        return &b;
    }
    return nullptr;
}

MemoryBinding *Simulator::FindBinding(std::uint32_t address, int kind) {
    // Casting const away is valid because this overload runs only on a non-const simulator.
    return const_cast<MemoryBinding *>(std::as_const(*this).FindBinding(address, kind));
}

const MemoryBinding *Simulator::BindingOfSegment(const SimSegment &segment) const {
    for (const MemoryBinding &b : bindings)
        if (b.segment == segment.name)
            return &b;
    return nullptr;
}

// An optional is returned because 0 is a valid base and couldn't signal failure.
std::optional<std::uint32_t> Simulator::SegmentAddress(const std::string &name, bool size) {
    auto named = [&](const SimSegment &s) { return s.name == name; };
    SimSegment *s = segments.WalkSegments(named);
    if (!s)
        s = segments.WalkSubSegments(named);
    if (!s) {
        ConfigError("no memory statement provided with a segment name %s\n", name.c_str());
        return std::nullopt;
    }
    return size ? s->size : s->base;
}

void Simulator::InstallTrapHandlers() {
    // Declared before the handler, which holds pointers to both memory and list: locals are
    // destroyed in reverse order, so the handler goes first.
    TargetMemory memory(*this);
    MemorySegmentList list;
    bool c1 = ProcessorType == 4;
    std::unique_ptr<TrapHandler> handler(NewTrapHandler(&memory, c1 ? "c1th" : "c2th", &list, nullptr, nullptr));
    if (!handler)
        return;
    if (dcuType == 2) {
        // A file set by the user takes precedence over the default for the core.
        handler->trapFileName = !trapHandlerFile.empty() ? trapHandlerFile : c1 ? "dcu3c1trap.bin" : "dcu3c2trap.bin";
        handler->informFileName =
            !informHandlerFile.empty() ? informHandlerFile : c1 ? "informdcu3c1.bin" : "informdcu3c2.bin";
        // A refused register only warns; installation still goes ahead.
        if (!handler->SetRegister("dcubaseaddr", dcuBase))
            SimWarning("dcubaseaddr - Non existant breakpoint trap register\n");
    }
    // The handler already has the list's address, so the segments must be in it before Install
    // runs.
    for (const auto &s : segments.List()) {
        auto *m = new MemorySegment(s->name.c_str(), s->base, s->size);
        m->SetAttribute(SegmentAttributeName(s->attribute));
        list.Append(m);
    }
    // On failure the function leaves before the changes to processor state below, so traps aren't
    // enabled without a handler.
    if (!handler->Install(1)) {
        SimWarning("unable to load DCU breakpoint trap handler-%s\n", handler->GetErrorText());
        return;
    }
    if (dcuType == 1)
        PokeWord(0x3004, 0x200000);
    if (c1) {
        // The OR sets one bit and keeps the rest of the status word.
        SetState(kTagStatus, GetState(kTagStatus) | 0x800000u);
    } else {
        SetState(kTagTrapEnablesHigh, 1);
        SetState(kTagTrapEnablesLow, 1);
    }
}
