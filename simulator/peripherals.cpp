// Peripheral-model libraries: loading, the signal list and its per-event receivers, event delivery,
// the actions of result bits, and the two callbacks a library gets at its initialisation.
#include "simulator/peripherals.h"

#include "isa/processor.h"
#include "platform/os/library.h"
#include "simulator/simulator.h"
#include "support/base/searchpath.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <limits>

namespace {
// The lowest signal level that receives each event (index = event).
constexpr std::array<int, PeripheralLibraries::kEventCount> kEventLevel = {0, 0, 3, 4, 4, 4, 1, 1, 2, 2, 3,
                                                                           5, 5, 7, 1, 1, 6, 6, 6, 6, 6};
// Event bits (a result shifted down by 2).
enum EventBit : std::uint32_t {
    // A signal or memory function's result carries the report level in its low two bits and these
    // bits above them. A result of 0x22 is level 2 with 0x22 >> 2 = 8, kInterruptRequest.
    kReset = 1u << 0,
    kRestart = 1u << 1,
    kExit = 1u << 2,
    kInterruptRequest = 1u << 3,
    kRaiseLevel = 1u << 4,
    kProductId = 1u << 5,
    kBootAddress = 1u << 6,
    kChannelDone = 1u << 8,
    kHighTick = 1u << 9,
    kLowTick = 1u << 10,
    kQueryAnswer = 1u << 11,
    kC1Tick = 1u << 12,
    kOutstanding = 1u << 13,
    kTrap = 1u << 14,
    kBreakpointTrap = 1u << 15,
};
// These bits mark that a receiver has written an answer into the slot. They ask for no action, so
// CarryOut and CarryOutCommon mask them off, and Deliver hands them to its caller instead.
constexpr std::uint32_t kAnswerBits = kProductId | kBootAddress | kQueryAnswer;

// The simulator whose libraries are initialised: the callbacks a library gets carry no context.
Simulator *g_librarySimulator = nullptr;

// Runs a callback's body; an exit met inside it ends the process here, without unwinding through
// the library's frames (they are C).
template <class F> std::uint32_t AtBoundary(F &&body) {
    try {
        return body();
    } catch (const SimulatorExit &e) {
        std::exit(e.status);
    } catch (...) {
        std::exit(1);
    }
}

// Moves a block between the library's buffer and simulated memory, then answers the pending word:
// report level in bits 0-1, event bits from bit 2 up.
std::uint32_t MemoryCallback(std::uint32_t address, void *buffer, std::uint32_t length, std::uint32_t kind) {
    return AtBoundary([&]() -> std::uint32_t {
        Simulator *sim = g_librarySimulator;
        if (!sim)
            return 0;
        // A null buffer or a zero length skips the transfer, so such a call just reads the pending
        // word.
        if (buffer && length)
            sim->BlockTransfer(address, static_cast<unsigned char *>(buffer), length, static_cast<int>(kind));
        return sim->peripherals.pending;
    });
}

// Reads or writes simulator state by tag: one item, or with tag 0 the whole set. Answers 0 when
// done or when there is nothing to do, and 1 for an unmapped tag or a null value.
std::uint32_t RegisterCallback(std::int32_t tag, std::uint32_t *value, std::uint32_t operation) {
    return AtBoundary([&]() -> std::uint32_t {
        Simulator *sim = g_librarySimulator;
        if (!sim || tag == -1 || operation == 0)
            return 0;
        const bool c1 = sim->ProcessorType == 4;
        // The state items depend on the core: processor type 4 has tags 1-8, 21 and 22, the others
        // 1-20 and 23-25. GetState and SetState are reached only with a tag that passes this test.
        auto mapped = [&](int t) {
            return c1 ? (t >= 1 && t <= 8) || t == 21 || t == 22
                      : (t >= 1 && t <= 20) || (t >= 23 && t <= 25);
        };
        const auto model = isa::ModelFromSimulatorProcessorType(sim->ProcessorType);
        // A processor type with no known model is numbered as a C2.
        const int code = isa::PeripheralCoreNumber(isa::FamilyOf(model.value_or(isa::CoreModel::C2)));
        auto access = [&](int t, std::uint32_t *word) {
            // Operation 0 was turned away above, so whatever is not a read is carried out as a
            // write.
            if (operation == QP44_REGISTER_READ)
                *word = sim->GetState(t);
            else
                sim->SetState(t, *word);
        };
        if (tag == 0) {
            if (!value)
                return 1;
            // The caller's array is indexed by tag and must hold QP44_REGISTER_SLOTS words. Slots
            // of unmapped tags are skipped and keep their contents.
            for (int t = 1; t < QP44_REGISTER_SLOTS; ++t)
                if (mapped(t))
                    access(t, &value[t]);
            // Slot 0 has no state item; it gives the library the core number, after a write as
            // well as after a read.
            value[0] = static_cast<std::uint32_t>(code);
            return 0;
        }
        if (!mapped(tag)) {
            sim->SimWarning(
                "ignoring access to register tag %d which is not mapped to processor type QP44-C%d\n",
                static_cast<int>(tag), code);
            return 1;
        }
        if (!value)
            return 1;
        access(tag, value);
        return 0;
    });
}

// dlerror hands out its text once and clears it, so call this once per failure, before any other
// dl call. The text is copied because the loader may reuse its buffer.
std::string SystemText() {
    const char *text = dlerror();
    return text && *text ? text : "no info available";
}
} // namespace

PeripheralLibraries::~PeripheralLibraries() {
    // The callbacks answer 0 once this is null, so a callback arriving later does not reach a
    // destroyed simulator. Another simulator's registration is left alone.
    if (g_librarySimulator == &sim_)
        g_librarySimulator = nullptr;
    // After ClosePeripherals the list is empty and nothing is closed twice. The libraries' own
    // close functions are not called from here.
    for (auto &m : modules_)
        if (m->handle)
            dlclose(m->handle);
}

// Each call adds its own library entry, with its own parameters and user data, but entries naming
// the same file share one module and one loader handle.
PeripheralLibrary *PeripheralLibraries::LoadPeripheralLibrary(const std::string &file,
                                                              const std::string &init, const std::string &tag,
                                                              const std::string &close,
                                                              const std::string &parameters,
                                                              std::uint32_t interruptLevel) {
    std::string name = file;
    const std::size_t slash = name.rfind('/');
    // Only the part after the last slash is searched for a dot, so "libs.d/uart" becomes
    // "libs.d/uart.so" while "uart.1" keeps its name.
    if (name.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos)
        name += ".so";
    std::vector<std::string> directories;
    int count = 0;
    const char *const *entries = GetSearchDirectories(&count);
    for (int i = 0; i < count; ++i)
        directories.emplace_back(entries[i]);
    const std::string found = FindLibrary(name, directories);

    auto library = std::make_unique<PeripheralLibrary>();
    library->file = file;
    PeripheralModule *module = nullptr;
    std::string canonical;
    if (!found.empty()) {
        // Resolving links and relative parts gives one spelling per file, so a second name for a
        // loaded file finds the existing module. The buffer comes from malloc, hence the free.
        if (char *real = realpath(found.c_str(), nullptr)) {
            canonical = real;
            std::free(real);
        } else {
            canonical = found;
        }
        for (auto &m : modules_)
            if (m->path == canonical)
                module = m.get();
    }
    if (!module) {
        // The loader opens what it is given and would wait for ever on a named pipe: only a regular
        // file is handed to it.
        if (std::string why = NotARegularFile(!found.empty() ? found : name.find('/') != std::string::npos ? name : "");
            !why.empty()) {
            sim_.SimFatal("unable to open dll file %s: %s", file.c_str(), why.c_str());
            return nullptr;
        }
        // Clears an error left by an earlier call, so that the text read below belongs to this
        // one.
        dlerror();
        void *handle = nullptr;
        std::string text;
        if (!found.empty()) {
            // RTLD_NOW makes a missing function symbol fail here rather than in the middle of a
            // simulation. RTLD_LOCAL keeps one library's symbols from satisfying another's
            // references.
            handle = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                text = SystemText();
        } else if (name.find('/') != std::string::npos) {
            // Nothing there: the system's own text for the name as given.
            handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            text = SystemText();
        } else {
            // A bare name is never handed to the system's own search.
            text = name + ": cannot open shared object file: No such file or directory";
        }
        if (!handle) {
            sim_.SimFatal("unable to open dll file %s: %s", file.c_str(), text.c_str());
            return nullptr;
        }
        modules_.push_back(std::make_unique<PeripheralModule>());
        module = modules_.back().get();
        module->path = canonical;
        module->handle = handle;
        // Marks the entry whose call opened the module; an entry that finds the module already
        // loaded does not get the mark.
        library->loadedHere = true;
    }
    library->module = module;
    library->initName = init;
    library->closeName = close;
    library->parameters = parameters;
    library->interruptLevel = interruptLevel;
    if (!tag.empty()) {
        // A repeated tag does not stop the load: the new library stays untagged and the tag goes
        // on naming the earlier one.
        if (LibraryWithTag(tag))
            sim_.SimWarning("dll tag %s multiply defined\n", tag.c_str());
        else
            library->tag = tag;
    }
    // The entry is owned through a pointer, so the reference taken next stays good when the vector
    // grows. The local pointer is empty after the move and must not be used.
    libraries_.push_back(std::move(library));
    PeripheralLibrary &l = *libraries_.back();
    l.init = reinterpret_cast<QP44InitFunction>(Resolve(l, init));
    if (!close.empty())
        l.close = reinterpret_cast<QP44CloseFunction>(Resolve(l, close));
    sim_.peripheralLibraryLoaded = true;
    // The core reaches this class through these hooks. The lambdas capture nothing and find the
    // object through the simulator they are passed, so setting them again at each load changes
    // nothing.
    CoreHooks &hooks = sim_.coreState.hooks;
    hooks.NotifyPeripherals = [](Simulator &sim, int event, std::uint32_t value) {
        sim.peripherals.NotifyPeripherals(event, value);
    };
    hooks.ExternalChannelRequest = [](Simulator &sim, int direction, std::uint32_t channel,
                                      std::uint32_t pointer, std::int32_t count, int priority) {
        return sim.peripherals.ExternalChannelRequest(direction, channel, pointer,
                                                      static_cast<std::uint32_t>(count),
                                                      static_cast<std::uint32_t>(priority));
    };
    return &l;
}

// Looks a symbol up once per module and remembers its address; libraries sharing a module share
// the remembered addresses too. A null address counts as a failure.
void *PeripheralLibraries::Resolve(PeripheralLibrary &library, const std::string &name) {
    PeripheralModule &m = *library.module;
    for (const auto &f : m.functions)
        if (f.name == name)
            return f.address;
    dlerror();
    void *address = dlsym(m.handle, name.c_str());
    if (!address) {
        const std::string text = SystemText();
        sim_.SimFatal("unable to resolve dll symbol %s in library %s: %s\n", name.c_str(),
                      library.file.c_str(), text.c_str());
        return nullptr;
    }
    m.functions.push_back({name, address});
    return address;
}

QP44MemoryFunction PeripheralLibraries::ResolveMemoryFunction(PeripheralLibrary &library,
                                                              const std::string &name) {
    return reinterpret_cast<QP44MemoryFunction>(Resolve(library, name));
}

PeripheralLibrary *PeripheralLibraries::LibraryWithTag(const std::string &tag) {
    for (auto &l : libraries_)
        if (l->tag == tag)
            return l.get();
    return nullptr;
}

void PeripheralLibraries::BindSignalFunction(PeripheralLibrary &library, const std::string &name, int flags,
                                             std::uint32_t pollInterval, std::int32_t signalLevel) {
    // There is one controller at most. A later claimant is bound as an ordinary signal function,
    // which then gets its events by way of the controller and not from Deliver.
    if ((flags & PeripheralLibrary::kController) && controller_) {
        sim_.SimWarning("previous dll controller function %s supercedes %s\n",
                        controller_->signalName.c_str(), name.c_str());
        flags = (flags & ~PeripheralLibrary::kController) | PeripheralLibrary::kSignal;
    }
    library.signal = reinterpret_cast<QP44SignalFunction>(Resolve(library, name));
    if (!library.signal)
        return;
    library.signalName = name;
    library.flags |= flags;
    // The countdown starts full: with an interval of 3 the function is called at the third poll,
    // then the sixth. An interval of 0 means it is not polled.
    library.pollInterval = library.countdown = pollInterval;
    library.signalLevel = signalLevel;
    if (flags & PeripheralLibrary::kController) {
        controller_ = &library;
        signalList_.insert(signalList_.begin(), &library);
    } else {
        signalList_.push_back(&library);
    }
    // The receiver lists and the wants_ flags are derived from the signal list, so a change to the
    // list or the controller must be followed by this call.
    ComputeReceivers();
}

// Builds, for each level, the list of libraries that take events of that level. A signal level of
// 3 puts a library in lists 0 to 3, so it receives event 2 (level 3) but not event 3 (level 4).
void PeripheralLibraries::ComputeReceivers() {
    for (std::size_t level = 0; level < receivers_.size(); ++level) {
        auto &r = receivers_[level];
        r.clear();
        for (PeripheralLibrary *l : signalList_) {
            // With a controller bound, it alone receives; the others are handed to it as entries
            // in InitialisePeripherals.
            if (controller_ && l != controller_)
                continue;
            // The cast keeps the comparison signed. Against an unsigned level, a signal level of
            // -1 would count as huge and receive everything.
            if (l->signal && l->signalLevel >= static_cast<std::int32_t>(level))
                r.push_back(l);
        }
    }
    for (int event = 1; event < kEventCount; ++event)
        wants_[static_cast<std::size_t>(event)] =
            !receivers_[static_cast<std::size_t>(kEventLevel[event])].empty();
    // Being at level 0 is not enough for event 1: it is wanted only if some receiver has a poll
    // interval, which spares a delivery in which nobody would be called.
    bool polled = false;
    for (PeripheralLibrary *l : receivers_[0])
        polled = polled || l->pollInterval != 0;
    wants_[1] = polled;
}

void PeripheralLibraries::InitialisePeripherals() {
    if (initialised_ || libraries_.empty())
        return;
    // Set before the library calls, so a nested call returns at once. ClosePeripherals clears it
    // again.
    initialised_ = true;
    g_librarySimulator = &sim_;
    auto initialise = [&](PeripheralLibrary &l, const QP44ControllerInfo *info) {
        // Set before the call, so ClosePeripherals also runs the close function of a library whose
        // initialise function reported an error.
        l.initialised = true;
        ++depth_;
        const std::uint32_t result =
            l.init(&l.user, l.parameters.c_str(), l.interruptLevel, MemoryCallback, info, RegisterCallback);
        --depth_;
        if (result == 2)
            sim_.SimFatal("error returned from dll initialise function %s\n", l.initName.c_str());
    };
    // The controller comes last: its entries copy each library's user pointer, which that
    // library's own initialise function fills in.
    for (auto &l : libraries_)
        if (l.get() != controller_)
            initialise(*l, nullptr);
    if (controller_) {
        controllerEntries_.clear();
        for (PeripheralLibrary *l : signalList_)
            if (l != controller_)
                controllerEntries_.push_back({l->interruptLevel, l->user, l->signal, l->signalName.c_str()});
        // The address is taken only after the last push_back, which could have moved the entries.
        // The library is given pointers into this object, so the entries must stay unchanged until
        // the libraries are closed.
        controllerInfo_ = {static_cast<std::uint32_t>(controllerEntries_.size()), controllerEntries_.data()};
        initialise(*controller_, &controllerInfo_);
    }
}

void PeripheralLibraries::ClosePeripherals() {
    // Taken out first: a close function that fails ends the process, which comes back here.
    std::vector<std::unique_ptr<PeripheralLibrary>> libraries = std::move(libraries_);
    std::vector<std::unique_ptr<PeripheralModule>> modules = std::move(modules_);
    libraries_.clear();
    modules_.clear();
    signalList_.clear();
    controller_ = nullptr;
    // With the signal list empty this clears the receivers and the wants_ flags, so an event
    // raised while a close function runs is not delivered to a library being torn down.
    ComputeReceivers();
    bool failed = false;
    std::string failedName;
    for (auto &l : libraries) {
        if (!l->close || !l->initialised)
            continue; // a library that was never initialised has nothing to close
        ++depth_;
        const std::uint32_t result = l->close(l->user);
        --depth_;
        // Only the first failure is remembered; the remaining close functions still run.
        if (result == 2 && !failed) {
            failed = true;
            failedName = l->closeName;
        }
    }
    // Every close function has run: the texts and entries handed to the libraries may go.
    for (auto &m : modules)
        if (m->handle)
            dlclose(m->handle);
    modules.clear();
    libraries.clear();
    controllerEntries_.clear();
    controllerInfo_ = {0, nullptr};
    // Kept until now so that the callbacks still work inside the close functions.
    if (g_librarySimulator == &sim_)
        g_librarySimulator = nullptr;
    initialised_ = false;
    // Reported last, when the state is already reset, because the report may end the process.
    if (failed)
        sim_.SimFatal("error returned from dll close function %s\n", failedName.c_str());
}

// The slot goes both ways: the function reads the event's value there and may overwrite it with an
// answer.
std::uint32_t PeripheralLibraries::CallSignal(PeripheralLibrary &library, int event, std::uintptr_t *slot) {
    ++depth_;
    const std::uint32_t result =
        library.signal(library.user, &status, static_cast<std::uint32_t>(event), slot);
    --depth_;
    return result;
}

// Delivers the event to its receivers with the value in the slot; answers the answer bits the
// receivers set (the slot holds what they wrote).
std::uintptr_t PeripheralLibraries::Deliver(int event, std::uintptr_t value, std::uint32_t *answerBits) {
    // One slot serves the whole round, so a receiver sees what the one before it wrote, and the
    // caller gets the last value written.
    std::uintptr_t slot = value;
    std::uint32_t answers = 0;
    status.call_cycles = sim_.stats.StatsActive() ? 0 : -1;
    bool aluSet = false;
    // By index: no result's action changes the receivers (only an exit, which does not come back).
    const std::vector<PeripheralLibrary *> &receivers =
        receivers_[static_cast<std::size_t>(kEventLevel[event])];
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        PeripheralLibrary *l = receivers[i];
        if (event == QP44_EVENT_POLL) {
            if (l->pollInterval == 0 || --l->countdown != 0)
                continue;
            l->countdown = l->pollInterval;
            // The cycle count of the last instruction is worked out once per round, and only if a
            // kAlu library is due. It goes back to -1 after the loop so that other events do not
            // see a stale count.
            if ((l->flags & PeripheralLibrary::kAlu) && !aluSet) {
                aluSet = true;
                status.instruction_cycles =
                    sim_.stats.StatsActive() ? sim_.stats.LastInstructionCycles(sim_) : -1;
            }
        }
        const std::uint32_t result = CallSignal(*l, event, &slot);
        // Level 1 is reported and the result's actions still follow. Level 2 or 3 ends the round:
        // this result's actions are dropped and later receivers are not called.
        if (const int level = static_cast<int>(result & 3u); level != 0) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "reported from dll signal function %s invoked with signal value 0x%x",
                          l->signalName.c_str(), static_cast<unsigned>(event));
            Report(level, text);
            if (level >= 2)
                break;
        }
        if (result == 0)
            continue;
        // A result of 0x80 gives 0x80 >> 2 = 0x20, kProductId: it is recorded as an answer here
        // and asks nothing of CarryOut.
        answers |= (result >> 2) & kAnswerBits;
        CarryOut(result, slot);
    }
    if (aluSet)
        status.instruction_cycles = -1;
    if (answerBits)
        *answerBits = answers;
    return slot;
}

void PeripheralLibraries::Report(int level, const std::string &text) {
    // With noMemoryCheck set, a fatal level is softened to the warning below, which
    // noMemoryWarning can silence in turn.
    if (level >= 2 && !sim_.memoryConfig.noMemoryCheck) {
        std::fprintf(sim_.errorStream, "\n%s: FATAL ERROR %s\n", "qp44sim", text.c_str());
        std::fflush(sim_.errorStream);
        sim_.ReportSimulationError(14, static_cast<std::uint32_t>(-1));
        return;
    }
    if (!sim_.memoryConfig.noMemoryWarning)
        sim_.SimWarning("%s\n", text.c_str());
}

// Performs the actions that need the slot or apply only to signal functions, clearing each bit as
// it is served, and leaves the rest to CarryOutCommon.
void PeripheralLibraries::CarryOut(std::uint32_t result, std::uintptr_t slot) {
    std::uint32_t bits = (result >> 2) & ~kAnswerBits;
    // The word a slot points to (bits 8 and 14); an empty slot leaves the bit unperformed.
    auto pointed = [&]() { return *reinterpret_cast<const std::uint32_t *>(slot); };
    if (bits & kBreakpointTrap) {
        bits &= ~kBreakpointTrap;
        sim_.ActiveCore.RaiseBreakpointTrap(sim_);
    }
    // With an empty slot the bit stays set and ends up in pending, since CarryOutCommon has no
    // action for it.
    if ((bits & kTrap) && slot) {
        bits &= ~(kTrap | kOutstanding);
        sim_.ActiveCore.RaiseTrap(sim_, pointed());
    }
    // The low byte of the slot is the level, so 0x105 raises level 5. The plain request bit is
    // cleared with it, or the same result would also leave an interrupt request pending.
    if (bits & kRaiseLevel) {
        bits &= ~(kRaiseLevel | kInterruptRequest);
        sim_.raiseInterrupt(static_cast<int>(slot & 0xFFu));
    } else if ((bits & kChannelDone) && slot) {
        bits &= ~(kChannelDone | 1u << 7);
        c2c4::DoneIo(sim_, pointed());
        // Served at once: a process waiting on its only transfer would otherwise wait for ever.
        if (sim_.ProcessorType != 4)
            c2c4::ServiceDoneIo(sim_);
    }
    // Puts the report level above the 30 event bits: a result of 5 is level 1 with bit 0, passed
    // on as 0x40000001.
    CarryOutCommon(bits | (result & 3u) << 30);
}

// The actions a memory function's result may also request; `bits` holds event bits, with the
// report level in bits 30-31.
void PeripheralLibraries::CarryOutCommon(std::uint32_t bits) {
    const std::uint32_t level = bits >> 30;
    bits &= 0x3FFFFFFFu & ~kAnswerBits;
    if (bits & kC1Tick) {
        // The C1 core's timeslice tick; the C2/C4 core has none.
        if (sim_.ProcessorType == 4)
            c1::TimesliceTick(sim_);
        bits &= ~kC1Tick;
    }
    if ((bits & (kHighTick | kLowTick)) && sim_.ProcessorType == 4) {
        bits &= ~(kHighTick | kLowTick); // the C1 core has neither clock (nor state item 23)
    } else if (bits & (kHighTick | kLowTick)) {
        // Each tick is run with the priority item set to its own value, 0 for high and 1 for low.
        // The running priority is saved first and put back afterwards.
        const std::uint32_t priority = sim_.GetState(kTagPriority);
        if (bits & kHighTick) {
            sim_.SetState(kTagPriority, 0);
            c2c4::AdvanceClocks(sim_, 10);
        }
        if (bits & kLowTick) {
            sim_.SetState(kTagPriority, 1);
            c2c4::AdvanceClocks(sim_, 10);
        }
        sim_.SetState(kTagPriority, priority);
        bits &= ~(kHighTick | kLowTick);
    }
    if (bits & kOutstanding) {
        bits &= ~kOutstanding;
        // A receiver may answer the outstanding event with this same bit. Without the flag that
        // would recurse without end; instead the bit is noted in pending and dealt with once the
        // round is over.
        if (inOutstandingRound_) {
            pending |= kOutstanding << 2; // the round under way sees it still pending
        } else {
            inOutstandingRound_ = true;
            Deliver(QP44_EVENT_OUTSTANDING, kOutstanding, nullptr);
            inOutstandingRound_ = false;
            if (pending & kOutstanding << 2) {
                pending &= ~(kOutstanding << 2);
                Outstanding(kOutstanding);
            }
        }
    }
    if (bits & (kRestart | kExit)) {
        sim_.SimInfo("closing down because received dll event EVENT_RESTART or EVENT_EXIT\n");
        sim_.ExitSimulator(0);
    }
    if (bits & kReset) {
        bits &= ~kReset;
        sim_.ActiveCore.ResetCore(sim_);
    }
    // Whatever found no action here waits in pending, in the layout of a result: kInterruptRequest
    // (8) is stored as 0x20. PeripheralStep picks it up.
    pending |= bits << 2 | level;
}

// Last stop for bits that nobody served. A lone library without a signal function gets its
// interrupt request raised at its configured level; other bits are warned about and dropped.
void PeripheralLibraries::Outstanding(std::uint32_t bits) {
    if (signalList_.empty() && (bits & kInterruptRequest) && libraries_.size() == 1) {
        bits &= ~kInterruptRequest;
        sim_.raiseInterrupt(static_cast<int>(libraries_.front()->interruptLevel & 0xFFu));
    }
    if (bits)
        sim_.SimWarning("Outstanding dll events value=0x%x at icnt %.0f ignored\n",
                        static_cast<unsigned>(bits), sim_.instructionCount);
    pending = 0;
}

void PeripheralLibraries::NotifyPeripherals(int event, std::uint32_t value) {
    // The range test comes first because it guards the index into wants_. Most uninteresting
    // events stop here without touching a library.
    if (event <= 0 || event >= kEventCount || !wants_[static_cast<std::size_t>(event)])
        return;
    Deliver(event, value, nullptr);
}

std::uint32_t PeripheralLibraries::QueryPeripherals(std::uint32_t fallback, std::uint32_t argument1,
                                                    std::uint32_t argument2) {
    if (!wants_[QP44_EVENT_QUERY])
        return fallback;
    // The slot carries the address of this local, so a library may use it only during the call.
    // The answer pointer refers into the struct itself and can be set only once the struct exists.
    QP44Query query{nullptr, fallback, argument1, argument2};
    query.answer = &query.answer_word;
    std::uint32_t answers = 0;
    Deliver(QP44_EVENT_QUERY, reinterpret_cast<std::uintptr_t>(&query), &answers);
    // A word written without the kQueryAnswer bit is ignored.
    return answers & kQueryAnswer ? query.answer_word : fallback;
}

// Goes straight to the first library that lists the channel, past the receiver lists and so past a
// controller. Answers false if no library lists it.
bool PeripheralLibraries::ExternalChannelRequest(int direction, std::uint32_t channel, std::uint32_t buffer,
                                                 std::uint32_t count, std::uint32_t priority) {
    const int event = direction == 1 ? QP44_EVENT_CHANNEL_IN : QP44_EVENT_CHANNEL_OUT;
    for (auto &l : libraries_) {
        bool named = false;
        for (std::uint32_t c : l->channels)
            named = named || c == channel;
        if (!named)
            continue;
        if (l->signal && l->signalLevel >= kEventLevel[event]) {
            QP44ChannelRequest request{channel, buffer, count, priority};
            std::uintptr_t slot = reinterpret_cast<std::uintptr_t>(&request);
            status.call_cycles = sim_.stats.StatsActive() ? 0 : -1;
            const std::uint32_t result = CallSignal(*l, event, &slot);
            if (const int level = static_cast<int>(result & 3u); level != 0) {
                char text[256];
                std::snprintf(text, sizeof text,
                              "reported from dll signal function %s invoked with signal value 0x%x",
                              l->signalName.c_str(), static_cast<unsigned>(event));
                Report(level, text);
                if (level >= 2)
                    return true;
            }
            CarryOut(result, slot);
        }
        // The channel belongs to this library even if it has no signal function or too low a level
        // for the event; the request then counts as taken though nothing was called.
        return true;
    }
    return false;
}

std::uint32_t PeripheralLibraries::PeripheralDeviceId() {
    std::uint32_t answers = 0;
    const std::uintptr_t slot =
        wants_[QP44_EVENT_PRODUCT_ID] ? Deliver(QP44_EVENT_PRODUCT_ID, 0, &answers) : 0;
    if (!(answers & kProductId))
        return 0x05200011u;
    std::uint32_t id = static_cast<std::uint32_t>(slot);
    // Bit 0x200000 is forced on in a library's answer: 0x05000011 becomes 0x05200011. The warning
    // is given once, the correction on each call.
    if (!(id & 0x200000u)) {
        if (!prodidWarned_) {
            prodidWarned_ = true;
            sim_.SimWarning("bit 0x%x set in dll prodid of 0x%x to identify running on qp44sim\n", 0x200000u,
                            static_cast<unsigned>(id));
        }
        id |= 0x200000u;
    }
    return id;
}

void PeripheralLibraries::CheckBootAddress(std::uint32_t startIptr) {
    if (!wants_[QP44_EVENT_BOOT_ADDRESS])
        return;
    std::uint32_t answers = 0;
    // The slot starts out holding the start address, so a receiver that sets the bit without
    // writing a value causes no warning. The answer is only compared, not adopted.
    const std::uintptr_t slot = Deliver(QP44_EVENT_BOOT_ADDRESS, startIptr, &answers);
    const std::uint32_t answer = static_cast<std::uint32_t>(slot);
    if ((answers & kBootAddress) && answer != startIptr)
        sim_.SimWarning("dll bootaddr value of 0x%x does not match start iptr value of 0x%x\n",
                        static_cast<unsigned>(answer), static_cast<unsigned>(startIptr));
}

// One service: refreshes the status the libraries see, reports watched changes, polls, offers
// pending bits to the receivers, and finally books the cycles the libraries asked for.
void PeripheralLibraries::PeripheralStep() {
    status.instruction_count = sim_.instructionCount;
    status.total_cycles = sim_.stats.TotalCycles();
    if (!signalList_.empty()) {
        if (sim_.ProcessorType == 4) {
            // Events 11 and 12: ioreg and tdesc changed since the previous service.
            if (!watchStarted_) {
                watchStarted_ = true;
                watchedTdesc_ = sim_.UndefinedValue; // the values after a reset
                watchedIoreg_ = 0;
            }
            // Both items are read before either event goes out, so a tdesc change made while event
            // 11 is handled is reported at the next service.
            const std::uint32_t ioreg = sim_.GetState(22), tdesc = sim_.GetState(21);
            if (ioreg != watchedIoreg_) {
                watchedIoreg_ = ioreg;
                NotifyPeripherals(11, ioreg);
            }
            if (tdesc != watchedTdesc_) {
                watchedTdesc_ = tdesc;
                NotifyPeripherals(12, tdesc);
            }
        }
        if (wants_[QP44_EVENT_POLL])
            Deliver(QP44_EVENT_POLL, 0, nullptr);
        // Receivers may answer with new bits, which land in pending again; three rounds bound that
        // exchange. If nobody wants the event the bits are put back, and either way the remainder
        // goes to Outstanding.
        for (int rounds = 0; (pending >> 2) != 0 && rounds < 3; ++rounds) {
            const std::uint32_t bits = pending >> 2;
            pending &= 3u;
            if (wants_[QP44_EVENT_OUTSTANDING])
                Deliver(QP44_EVENT_OUTSTANDING, bits, nullptr);
            else
                pending |= bits << 2;
        }
    }
    if (pending >> 2)
        Outstanding(pending >> 2);
    if (status.cycles_to_add != 0) {
        sim_.stats.AddToTotalCycles(status.cycles_to_add);
        status.total_cycles = sim_.stats.TotalCycles();
        // Cleared once booked, or the next service would add the same cycles again.
        status.cycles_to_add = 0;
    }
}

// Tells how many steps may run before the libraries need service: 1 if bits or cycles are waiting,
// otherwise the smallest poll countdown, or the largest integer if nothing is polled.
std::int64_t PeripheralLibraries::StepsBeforeService() const {
    if (pending != 0 || status.cycles_to_add != 0)
        return 1;
    std::int64_t steps = std::numeric_limits<std::int64_t>::max();
    if (wants_[QP44_EVENT_POLL])
        for (const PeripheralLibrary *l : receivers_[0])
            if (l->pollInterval != 0)
                steps = std::min<std::int64_t>(steps, l->countdown);
    return steps;
}

void PeripheralLibraries::ServiceAfterSteps(std::int64_t steps) {
    if (steps <= 0)
        return;
    // Catches up the steps that ran unserviced; PeripheralStep counts the last one. With
    // countdowns 5 and 3 and steps = 3, they drop to 3 and 1, and the poll then calls the second
    // library. More steps than StepsBeforeService allowed would wrap the unsigned countdown.
    if (wants_[QP44_EVENT_POLL])
        for (PeripheralLibrary *l : receivers_[0])
            if (l->pollInterval != 0)
                l->countdown -= static_cast<std::uint32_t>(steps - 1); // stays above 0 (StepsBeforeService)
    PeripheralStep();
}

void PeripheralLibraries::PeripheralIdle() {
    status.total_cycles = sim_.stats.TotalCycles();
    // The cast to 32 bits keeps the value at 0xFFFFFFFF in a 64-bit slot instead of filling the
    // upper half as well.
    if (wants_[QP44_EVENT_IDLE])
        Deliver(QP44_EVENT_IDLE, static_cast<std::uint32_t>(-1), nullptr);
}

void PeripheralLibraries::PeripheralMemoryAccess(std::uint32_t address, unsigned char *buffer,
                                                 std::uint32_t length, int kind, MemoryBinding &binding) {
    // Marks the binding for as long as its function runs, so code reached from inside the function
    // can tell that this binding is in use.
    binding.flags |= MemoryBinding::kBusy;
    status.call_cycles = sim_.stats.StatsActive() ? binding.cycles : -1;
    ++depth_;
    const std::uint32_t result = binding.memoryFunction(binding.library->user, &status, address, buffer,
                                                        length, static_cast<std::uint32_t>(kind));
    --depth_;
    const int level = static_cast<int>(result & 3u);
    if (level != 0) {
        char text[256];
        std::snprintf(
            text, sizeof text, "reported from dll memory function %s invoked with %s access to address 0x%x",
            binding.memoryName.c_str(), kind >= 4 ? "read" : "write", static_cast<unsigned>(address));
        Report(level, text);
    }
    // There is no slot here, so only the common actions apply, and level 2 drops them. A result of
    // 0x11 is level 1 with 0x11 >> 2 = 4, kExit, passed as 0x40000004.
    if (level != 2)
        CarryOutCommon((result >> 2) | static_cast<std::uint32_t>(level) << 30);
    binding.flags &= ~MemoryBinding::kBusy;
}
