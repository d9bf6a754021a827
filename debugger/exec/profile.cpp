// The profiling state of a space, the merge of returned counts, and the `profile` command.
#include "debugger/exec/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/engine/addressspace.h"
#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/engine/spacecommands.h"
#include "debugger/engine/spacehooks.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/userfiles.h"
#include "debugger/symbols/program.h"
#include "support/base/replacefile.h"
#include "support/cl/cl.h"

// Runs the profiling of one address space, from the parsed command to the merged counts. Turning
// it on builds a ProfileState, or takes up the one the space still holds, and sends the functions
// of its units as a numbered tree. Turning it off fetches the tree back, and Merge uses the same
// numbering to add the counts to functions and edges. Several on and off rounds therefore add up,
// until a report prints the state and drops it.
const char kProfileHelp[] = "profile -on -off -p[period] -c[all] -f[lat] -o[utput] file -prof i|s\n"
                            "   -on         turns profiling on\n"
                            "   -off        turns profiling off\n"
                            "   -p[eriod] p sets the sampling period p microsecs (h/w only)\n"
                            "   -c[all]     outputs call graph only\n"
                            "   -f[lat]     outputs flat graph only\n"
                            "   -i[dle]     outputs idle info only\n"
                            "   -o[utput]   output profile (to file)\n"
                            "   -prof i     idle analysis only\n"
                            "   -prof s     sampling only\n"
                            "   -isize      set the maximum idle trace size\n"
                            "   -iwrap      force idle trace to wrap when full\n";

// ---- ProfileState ----

ProfileUnitNode *ProfileState::Node(int index) {
    // Units are stored newest first, so an index is not a position and has to be searched for. An
    // index that was not handed out gives null.
    for (ProfileUnitNode &node : units)
        if (node.index == index)
            return &node;
    return nullptr;
}

void ProfileState::AddUnit(DebugProgram *program, std::unique_ptr<ProfileUnit> unit) {
    // maxProcedures is the stride of the ids in BuildTree and Merge, so it has to cover the
    // largest unit. A unit added between sending a tree and merging it could change the stride and
    // put counts on the wrong functions.
    maxProcedures = std::max(maxProcedures, static_cast<std::uint32_t>(unit->functions.size()));
    ProfileUnitNode node;
    node.program = program;
    node.unit = std::move(unit);
    node.index = nextUnitIndex++;
    units.push_front(std::move(node));
    ++unitCount;
}

std::unique_ptr<ProfileTree> ProfileState::BuildTree() const {
    auto tree = std::make_unique<ProfileTree>();
    for (const ProfileUnitNode &node : units) {
        for (std::size_t f = 0; f < node.unit->functions.size(); ++f) {
            const ProfileFunction &function = node.unit->functions[f];
            const ProgramSection *section = nullptr;
            if (node.program)
                for (const auto &s : node.program->sections)
                    if (s->sectionId == function.sectionId)
                        section = s.get();
            // Without its section a function has no address to send, so it stays out of the tree.
            if (!section)
                continue;
            // The id packs unit and function into one number: with maxProcedures 100, function 5
            // of unit 2 gets 205, and Merge recovers 205 / 100 = 2 and 205 % 100 = 5.
            std::uint32_t id =
                static_cast<std::uint32_t>(node.index) * maxProcedures + static_cast<std::uint32_t>(f);
            tree->AddProcedure(section->start + static_cast<std::uint32_t>(function.start),
                               section->start + static_cast<std::uint32_t>(function.end), id);
        }
    }
    tree->Sort();
    tree->samplePeriod = period;
    // The flags outlast a stop: a start with `-prof i` and a later one with `-prof s` leave both
    // set, which selects both analyses again.
    if (both || (idleOnly && samplingOnly)) {
        tree->idleAnalysis = 1;
        tree->sampling = 1;
    } else if (idleOnly) {
        tree->idleAnalysis = 1;
    } else if (samplingOnly) {
        tree->sampling = 1;
    }
    tree->idleMode = idleMode;
    tree->idleCapacity = idleCapacity;
    return tree;
}

void ProfileState::Merge(ProfileTree &tree) {
    // Taken over before the early return, since the report chooses its layout by sampleMode even
    // when there are no units.
    sampleMode = tree.sampleMode;
    samplePeriod = tree.samplePeriod;
    // With no unit there is nothing to merge into (and nothing to divide ids by).
    if (maxProcedures == 0)
        return;
    auto functionOf = [&](std::uint32_t id, ProfileUnit **unit) -> ProfileFunction * {
        ProfileUnitNode *node = Node(static_cast<int>(id / maxProcedures));
        std::uint32_t f = id % maxProcedures;
        // A smaller unit leaves part of its id range unused: with a stride of 100 and 40 functions
        // in unit 2, id 250 means function 50 and is refused.
        if (!node || f >= node->unit->functions.size())
            return nullptr;
        *unit = node->unit.get();
        return &node->unit->functions[f];
    };
    double tick = tree.tickTime;
    for (const auto &p : tree.Procedures()) {
        ProfileUnit *unit = nullptr;
        ProfileFunction *function = functionOf(p->id, &unit);
        if (!function)
            continue;
        // Self holds samples in sample mode and nanoseconds otherwise; the report formats it
        // accordingly. It is added to, so an earlier round's counts remain.
        AddSelf(function, sampleMode ? static_cast<double>(p->count) : static_cast<double>(p->count) * tick);
        for (const ProfileArc &arc : p->arcs) {
            ProfileUnit *calleeUnit = nullptr;
            ProfileFunction *callee = functionOf(arc.callee->id, &calleeUnit);
            if (!callee || calleeUnit != unit)
                break;
            // One edge is kept for a caller and callee, so that a later round adds to its count
            // instead of making a second edge.
            ProfileEdge *edge = FindEdge(function, callee);
            if (!edge)
                edge = AddEdge(*unit, function, callee);
            AddCalls(edge, arc.count);
        }
    }
    std::vector<IdleEntry> idle =
        tree.ProcedureCount() ? tree.IdleEntriesInOrder() : std::vector<IdleEntry>();
    double busySum = 0, idleSum = 0;
    for (const IdleEntry &entry : idle) {
        busySum += entry.busy;
        idleSum += entry.idle;
    }
    // The idle list belongs to the whole space; each unit gets a copy because the report prints
    // idle periods per unit.
    for (ProfileUnitNode &node : units) {
        node.unit->idle = idle;
        node.unit->idleStartTime = tree.idleStartTime;
    }
    // Totals are summed afresh from the self values, which already hold the earlier rounds; adding
    // to the old totals would count those twice.
    totalTime = 0;
    for (ProfileUnitNode &node : units) {
        node.unit->total = 0;
        for (const ProfileFunction &f : node.unit->functions)
            node.unit->total += f.self;
        totalTime += node.unit->total;
    }
    if (!sampleMode) {
        idleTime = static_cast<double>(tree.idleCount) * tick;
        unknownTime = static_cast<double>(tree.unknownCount) * tick;
        return;
    }
    // Sample mode; a sampling period of 0 gives 0 for every quantity divided by it.
    double period = samplePeriod;
    // The local `period` is the one the tree came back with and hides the member of that name,
    // which is the period asked for.
    auto divide = [&](double value) { return period ? value / period : 0.0; };
    idleTime = divide(tree.idleCount);
    unknownTime = tree.unknownCount;
    if (busySum != 0) {
        // The scale makes the samples fill the measured busy time. With 80 known and 20 unknown
        // samples, a period of 1000 and a busy sum of 200000, it is 200000 / (100 * 1000) = 2.
        double scale = 1;
        if (totalTime != 0 && tree.unknownCount != 0)
            scale = period ? busySum / ((tree.unknownCount + totalTime) * period) : 0.0;
        totalTime *= scale;
        unknownTime *= scale;
        idleTime = divide(idleSum);
        for (ProfileUnitNode &node : units)
            node.unit->total = static_cast<double>(static_cast<long long>(node.unit->total * scale));
        for (const auto &p : tree.Procedures()) {
            ProfileUnit *unit = nullptr;
            // Self already holds this tree's count once, so only the difference is added: at scale
            // 2 a count of 10 adds 10 more and makes 20. Counts of earlier rounds are not scaled
            // again.
            if (ProfileFunction *function = functionOf(p->id, &unit))
                function->self += (scale - 1) * p->count;
        }
        if (totalTime == 0)
            totalTime = divide(busySum);
    }
    totalTime = totalTime + idleTime + unknownTime;
}

// ---- The command ----

namespace {

[[noreturn]] void ProfileError(const char *detail) {
    FormatError(48, "%s", detail);
    RaiseError();
}

void Start(AddressSpace *space, ProfileState &state) {
    // The packed bytes have to live until ProfileSendTree returns, and the tree goes out before
    // counting starts.
    std::vector<std::uint8_t> packed = state.BuildTree()->Pack();
    space->profile->ProfileSendTree(packed.data(), static_cast<std::uint32_t>(packed.size()));
    space->profile->ProfileStart();
    state.on = 1;
}

void Stop(AddressSpace *space, ProfileState &state) {
    space->profile->ProfileStop();
    // Cleared before the fetch, so that profiling counts as off even when no tree comes back.
    state.on = 0;
    unsigned char *buffer = nullptr;
    std::uint32_t length = 0;
    space->profile->ProfileGetTree(&buffer, &length);
    if (!buffer)
        return;
    std::unique_ptr<ProfileTree> tree = ProfileTree::Unpack(buffer, length);
    // The buffer is this function's to free. The tree is still used afterwards, so Unpack must not
    // leave it pointing into the buffer.
    std::free(buffer);
    state.Merge(*tree);
}

std::unique_ptr<ProfileState> BuildState(AddressSpace *space) {
    auto state = std::make_unique<ProfileState>();
    state->space = space;
    for (DebugProgram *program : Programs().Programs(false)) {
        if (program->space != space)
            continue;
        std::unique_ptr<ProfileUnit> unit = BuildProfileUnit(program->lkuId);
        // Programs without functions get no unit. If that leaves none, maxProcedures stays 0 and
        // Merge returns early.
        if (!unit || unit->functions.empty())
            continue;
        state->AddUnit(program, std::move(unit));
    }
    return state;
}

} // namespace

void ProfileCommand() {
    std::int32_t spaceId = 0, on = 0, off = 0, status = 0, hasPeriod = 0, period = 0, hasProf = 0,
                 hasIsize = 0, isize = 0, iwrap = 0, flat = 0, call = 0, idle = 0, output = 0;
    const char *prof = nullptr;
    const char *file = nullptr;
    const CLArgSpec idSpec[] = {{kCLArgInt, &spaceId}};
    const CLArgForm forms[] = {{0, nullptr}, {1, idSpec}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLOption options[] = {
        {"on", &on, flag},
        {"off", &off, flag},
        {"status", &status, flag},
        {"p", &hasPeriod, {kCLArgInt, &period}},
        {"period", &hasPeriod, {kCLArgInt, &period}},
        {"prof", &hasProf, {kCLArgString, &prof}},
        {"isize", &hasIsize, {kCLArgInt, &isize}},
        {"iwrap", &iwrap, flag},
        {"f", &flat, flag},
        {"flat", &flat, flag},
        {"c", &call, flag},
        {"call", &call, flag},
        {"i", &idle, flag},
        {"idle", &idle, flag},
        {"o", &output, {kCLArgString, &file}},
        {"output", &output, {kCLArgString, &file}},
    };
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    bool named = clparseargs(&descriptor, 0, nullptr) == 1;
    AddressSpace *space = named ? theDebugger->spaceTable->Find(spaceId) : CurrentSpace();
    auto *state = space->GetProfileData();

    // A sampling period of 0 would make every sample-mode quantity a division by zero.
    if (hasPeriod && period < 1) {
        FormatError(36, "sampling period must be at least 1 microsecond");
        RaiseError();
    }
    // When several are given, `-on` wins over `-off`, and `-off` over `-status`; the report comes
    // only without all three.
    if (on) {
        if (state && state->on)
            ProfileError("profiling is already on!!!\n");
        if (!state) {
            // The space takes over ownership here; the hook set in InstallProfiler does the
            // delete.
            space->SetProfileData(BuildState(space).release());
            state = space->GetProfileData();
        }
        if (hasPeriod)
            state->period = static_cast<std::uint32_t>(period);
        if (hasProf && prof && prof[0] == 'i') {
            state->idleOnly = 1;
            state->both = 0;
        } else if (hasProf && prof && prof[0] == 's') {
            state->samplingOnly = 1;
            state->both = 0;
        }
        // Without `-isize` the capacity goes back to 1000 on every start, while the period and the
        // wrap mode keep what an earlier start set.
        state->idleCapacity = hasIsize ? static_cast<std::uint32_t>(isize) : 1000;
        if (iwrap)
            state->idleMode = 2;
        Start(space, *state);
        return;
    }
    if (off) {
        if (!state || !state->on)
            ProfileError("profiling is already off!!!\n");
        Stop(space, *state);
        return;
    }
    if (status) {
        DebugOutput(state && state->on ? "Profiling is on\n" : "Profiling is off\n");
        return;
    }
    // The report is written beside an earlier file of the name, which it replaces only once
    // complete; a report that fails on the way leaves the earlier one.
    std::unique_ptr<ReplacingFile> report;
    std::FILE *out = nullptr;
    if (output && file) {
        // Only a regular file (or none yet) takes the report: a device or a pipe is no file to keep.
        std::string why = UserFileWriteRefusal(file);
        if (why.empty()) {
            report = std::make_unique<ReplacingFile>(file);
            out = report->file();
            if (!out)
                why = report->why();
        }
        // A file that cannot be opened does not end the command: `out` stays null and the report
        // goes to the debugger's output.
        if (!out)
            DebugOutput(std::string("unable to open output file ") + file + ": " + why + "\n");
    }
    if (!state)
        ProfileError("profiling has not been started\n");
    // Counts reach the state only through Stop, so a running profile is stopped before it is
    // printed.
    if (state->on)
        Stop(space, *state);
    if (!flat && !call && !idle)
        flat = call = idle = 1;
    PrintProfileReport(*state, flat, call, idle, [&](const std::string &text) {
        if (out)
            std::fwrite(text.data(), 1, text.size(), out);
        else
            DebugOutput(text);
    });
    // The analysis changes the units in place and cannot be repeated on them, so the state goes
    // after one report and the next `-on` builds a new one.
    space->SetProfileData(nullptr);
    if (out && !report->Commit())
        DebugOutput(std::string("unable to write output file ") + file + ": " + report->why() + "\n");
}

void InstallProfiler() {
    spaceHooks.deleteProfileData = [](ProfileState *state) { delete state; };
    SetCommandHandler("profile", ProfileCommand, kProfileHelp);
}
