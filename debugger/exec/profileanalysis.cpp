// Building profile units, the call-graph analysis and the reports.
#include <algorithm>
#include <cstdio>

#include "debugger/engine/output.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/profile.h"
#include "debugger/symbols/idd/idd.h"
#include "support/base/error.h"

namespace {

// Builds a profile unit from the symbol database, works out how time spreads over its call graph,
// and prints the results. PrintProfileReport takes the units one at a time: AnalyseProfileUnit
// numbers the functions, gathers mutual callers into cycle records, passes time from callees up to
// callers and orders the entries, and Report then formats them. The index given by the ordering
// ties the parts together, since an entry without one is left out of the listings. The analysis
// adds to the fields it reads, so it must run once per unit, after the counts are merged.
double Percent(double part, double whole) { return whole == 0 ? 0.0 : 100.0 * part / whole; }

std::string Separator() { return std::string(80, '-') + "\n"; }

// Zero counts as one digit, and 1234 gives 4. CallGraph sizes its call columns with this.
int Digits(std::uint64_t value) {
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// True of members and of the cycle record itself, but only from step 4 of Analyse on, where the
// numbers are given out.
bool InCycle(const ProfileFunction *f) { return f->cycleNumber != -1; }

} // namespace

// The blank after "s" makes that unit as wide as "ns", "us" and "ms", so right-aligned columns
// keep their digits in line. For example, 1500 gives "1.500 us" and 2.5e9 gives "2.500 s ".
std::string ProfileTimeText(double ns) {
    if (ns == 0)
        return "0.000 s ";
    if (ns < 1000)
        return FormatText("%.0f ns", ns);
    if (ns < 1e6)
        return FormatText("%.3f us", ns / 1000);
    if (ns < 1e9)
        return FormatText("%.3f ms", ns / 1e6);
    return FormatText("%.3f s ", ns / 1e9);
}

// ---- Units ----

std::unique_ptr<ProfileUnit> ProfileUnit::FromFunctions(const std::string &name,
                                                        const std::vector<Plain> &plain) {
    // The ends are taken as given, not worked out from the next start as in BuildProfileUnit, and
    // the database ids stay at -1.
    auto unit = std::make_unique<ProfileUnit>();
    unit->name = name;
    for (const Plain &p : plain) {
        ProfileFunction f;
        f.name = p.name;
        f.sectionId = p.section;
        f.start = p.start;
        f.end = p.end;
        unit->functions.push_back(std::move(f));
    }
    return unit;
}

std::unique_ptr<ProfileUnit> BuildProfileUnit(std::int32_t lkuId) {
    auto fail = [] {
        DebugOutput(FormatText("DATABASE ERROR : %s\n", ErrorMessage));
        return std::unique_ptr<ProfileUnit>();
    };
    IddLinkedUnitInfo info{};
    if (!IddLinkedUnit(lkuId, &info))
        return fail();
    std::int32_t count = IddSymbolCount(lkuId);
    auto unit = std::make_unique<ProfileUnit>();
    unit->name = info.fileName ? info.fileName : "";
    unit->lkuId = lkuId;
    for (std::int32_t i = 0; i < count; ++i) {
        SymbolEntry symbol{};
        // One failed read drops the whole unit, including the functions collected so far, so a
        // caller does not get a partial list.
        if (!IddSymbolByAddressOrder(lkuId, i, &symbol))
            return fail();
        if (symbol.kind != kCodeSymbol)
            continue;
        ProfileFunction f;
        f.name = symbol.name ? symbol.name : "";
        f.scuId = symbol.scuId;
        f.sectionId = symbol.section;
        f.start = symbol.start;
        unit->functions.push_back(std::move(f));
    }
    if (unit->functions.empty())
        return nullptr;
    // A function ends where the next one of its section starts, or at its section's end.
    for (std::size_t i = 0; i < unit->functions.size(); ++i) {
        // This relies on the address order of the symbols, with those of one section next to each
        // other. Starts 0, 40 and 100 in a section of size 160 give the inclusive ends 39, 99 and
        // 159.
        ProfileFunction &f = unit->functions[i];
        if (i + 1 < unit->functions.size() && unit->functions[i + 1].sectionId == f.sectionId) {
            f.end = unit->functions[i + 1].start - 1;
            continue;
        }
        SectionEntry section{};
        if (!IddSection(f.sectionId, &section))
            return fail();
        f.end = section.size - 1;
    }
    return unit;
}

ProfileEdge *FindEdge(ProfileFunction *caller, ProfileFunction *callee) {
    for (ProfileEdge *edge : caller->callees)
        if (edge->callee == callee)
            return edge;
    return nullptr;
}

// Makes an edge without looking for an existing one, so callers try FindEdge first. Both functions
// must belong to the unit: the edge is stored there, and their lists hold bare pointers to it.
ProfileEdge *AddEdge(ProfileUnit &unit, ProfileFunction *caller, ProfileFunction *callee) {
    unit.edges.push_back(ProfileEdge{caller, callee, 0, 0, 0, 0});
    // The address stays good while more edges are added, because a deque does not move its
    // elements when it grows at the end.
    ProfileEdge *edge = &unit.edges.back();
    caller->callees.push_front(edge);
    callee->callers.push_front(edge);
    return edge;
}

// ---- Analysis ----

namespace {

// Numbers the functions in topological order (callees first), merging the functions that call
// each other into cycles. The depth-first visit keeps its own stack, so that call chains of any depth
// are numbered without deep host recursion. False when a cycle's head cannot be found.
bool NumberTopologically(ProfileUnit &unit) {
    // Numbers start at 1, so they differ from -1 for not visited and -2 for being visited.
    int counter = 0;
    std::vector<ProfileFunction *> visiting; // the visiting stack
    struct Frame {
        ProfileFunction *function;
        std::size_t nextCallee;
    };
    // Frames and the visiting stack are pushed and popped together; a frame also remembers which
    // callee comes next, so a function can be resumed after a callee is finished.
    std::vector<Frame> frames;

    // A call back to g, which is being visited or belongs to a cycle being built.
    auto cycleTo = [&](ProfileFunction *g) {
        // A function already in a cycle is represented by its head, so that a new call back
        // extends that cycle and does not begin a second one.
        ProfileFunction *head = g->cycleHead ? g->cycleHead : g;
        std::size_t found = visiting.size();
        for (std::size_t i = visiting.size(); i-- > 0;) {
            ProfileFunction *e = visiting[i];
            // g itself may have left the stack while its cycle is still open, keeping -2 until the
            // head is finished. The head or another member then marks the place.
            if (e == g || e == head || e->cycleHead == head) {
                found = i;
                break;
            }
        }
        if (found == visiting.size()) {
            std::string text = "Hmmm. Cannot find myself when looking for cycles (Proc " + g->name + ")\n";
            for (std::size_t i = visiting.size(); i-- > 0;)
                text += "Stack entry \"" + visiting[i]->name + "\"\n";
            DebugOutput(text);
            return false;
        }
        if (found == visiting.size() - 1)
            return true; // a function that calls itself
        // New members go at the end of the head's chain, so the end is looked up first.
        ProfileFunction *tail = head;
        while (tail->nextMember)
            tail = tail->nextMember;
        for (std::size_t i = found + 1; i < visiting.size(); ++i) {
            ProfileFunction *f = visiting[i];
            // With A, B and C on the stack and C already in B's cycle, a call from C to A moves B
            // and C under A together. C then has a head when its own turn comes and is skipped;
            // linking it again would make the chain loop.
            if (f == head || f->cycleHead)
                continue;
            // f joins with its own chain.
            for (ProfileFunction *m = f; m; m = m->nextMember)
                m->cycleHead = head;
            // The tail moves to the end of the chain just added, or the next function would cut
            // off the members behind it.
            tail->nextMember = f;
            while (tail->nextMember)
                tail = tail->nextMember;
        }
        return true;
    };

    for (ProfileFunction &start : unit.functions) {
        // Both stacks are empty between starts, so cycleTo cannot find this function: it prints
        // its message and the numbering fails.
        if (start.topoNumber == -2) {
            if (!cycleTo(&start))
                return false;
            continue;
        }
        if (start.topoNumber != -1)
            continue;
        start.topoNumber = -2;
        visiting.push_back(&start);
        frames.push_back({&start, 0});
        while (!frames.empty()) {
            Frame &frame = frames.back();
            ProfileFunction *f = frame.function;
            if (frame.nextCallee < f->callees.size()) {
                // The position moves on before a callee is pushed, because pushing may move the
                // frames in memory and leave `frame` dangling. The loop fetches it anew on each
                // round.
                ProfileFunction *callee = f->callees[frame.nextCallee++]->callee;
                if (callee->topoNumber == -2) {
                    if (!cycleTo(callee))
                        return false;
                } else if (callee->topoNumber == -1) {
                    callee->topoNumber = -2;
                    visiting.push_back(callee);
                    frames.push_back({callee, 0});
                }
                continue;
            }
            frames.pop_back();
            visiting.pop_back();
            // A member waits for its head, which numbers the whole chain alike. If A calls B, and
            // B and C call each other, C leaves without a number, then B and C both get 1 and A
            // gets 2.
            if (!f->cycleHead) {
                ++counter;
                for (ProfileFunction *m = f; m; m = m->nextMember)
                    m->topoNumber = counter;
            }
        }
    }
    return true;
}

// Works in place: calls are reduced and descendants added to, so a second run on the same unit
// would give wrong figures. On false, the later steps have not run or are incomplete.
bool Analyse(ProfileUnit &unit) {
    // 1. Calls.
    for (ProfileFunction &f : unit.functions) {
        // A function without callers keeps callsKnown false, and the reports print "?" for its
        // calls.
        if (f.callsKnown || f.callers.empty())
            continue;
        f.calls = 0;
        for (ProfileEdge *edge : f.callers)
            f.calls += edge->count;
        f.callsKnown = true;
    }
    // 2. Topological numbering.
    if (!NumberTopologically(unit))
        return false;
    unit.byTopology.clear();
    for (ProfileFunction &f : unit.functions)
        unit.byTopology.push_back(&f);
    // Members of a cycle share a number, and the stable sort leaves them in the unit's order.
    std::stable_sort(unit.byTopology.begin(), unit.byTopology.end(),
                     [](auto *a, auto *b) { return a->topoNumber < b->topoNumber; });
    // 3. Self-recursion.
    for (ProfileFunction &f : unit.functions)
        if (ProfileEdge *self = FindEdge(&f, &f)) {
            // Calls from itself are split off, so that its time is divided among the other callers
            // only: 10 calls, 3 of them its own, become 7 and 3. The min keeps the unsigned count
            // from wrapping below zero.
            f.calls -= std::min(f.calls, self->count);
            f.recursiveCalls += self->count;
        }
    // 4. Cycle records.
    int k = 0;
    for (ProfileFunction &head : unit.functions) {
        // A head has followers but no head of its own. A function that only calls itself has no
        // followers and gets no record.
        if (head.cycleHead || !head.nextMember)
            continue;
        ProfileFunction record;
        record.isCycle = true;
        record.topoNumber = head.topoNumber;
        record.cycleNumber = k;
        // The record goes in front of the chain, so walking on from it meets the head and then the
        // other members.
        record.nextMember = &head;
        unit.cycles.push_back(std::move(record));
        ProfileFunction *c = &unit.cycles.back();
        c->cycleHead = c;
        for (ProfileFunction *m = &head; m; m = m->nextMember) {
            // Until here cycleHead named the head function; from now on it names the record. This
            // also keeps the later members from being taken for heads.
            m->cycleHead = c;
            m->cycleNumber = k;
        }
        // A second pass is needed because the test below reads the callers' cycle numbers, which
        // must be set for the whole chain first. With A calling B 4 times, B calling C 10 times
        // and C calling B 9 times, the record gets 4 calls and 19 recursive ones.
        for (ProfileFunction *m = &head; m; m = m->nextMember)
            for (ProfileEdge *edge : m->callers) {
                if (edge->caller == m)
                    continue;
                if (edge->caller->cycleNumber != k) {
                    c->calls += edge->count;
                    c->callsKnown = true;
                } else {
                    c->recursiveCalls += edge->count;
                }
            }
        ++k;
    }
    // Functions outside cycles point to no cycle record.
    for (ProfileFunction &f : unit.functions)
        if (f.cycleNumber == -1)
            f.cycleHead = nullptr;
    // 5. Propagation, callees before callers.
    for (ProfileFunction *f : unit.byTopology) {
        for (ProfileEdge *edge : f->callees) {
            ProfileFunction *callee = edge->callee;
            // A self call passes no time on, and a callee with no calls left would have nothing to
            // divide by.
            if (callee == f || edge->count == 0 || callee->calls == 0)
                continue;
            // A cycle passes its time on as a whole: the caller gets a share of the record,
            // measured against the calls that enter the cycle from outside.
            ProfileFunction *child = InCycle(callee) ? callee->cycleHead : callee;
            if (InCycle(f) && child == f->cycleHead)
                continue;
            // The callee's figures must be final before they are shared out, and a lower number
            // shows that it was handled earlier in this loop.
            if (f->topoNumber < child->topoNumber || child->topoNumber < 0) {
                DebugOutput("Topological sorting has gone wrong!!\n");
                return false;
            }
            double fraction =
                child->calls ? static_cast<double>(edge->count) / static_cast<double>(child->calls) : 0;
            // A child with self 60 and descendants 40, called 20 times, 5 of them over this edge,
            // gives shares of 15 and 10, so 25 is added to the caller's descendants.
            edge->selfShare = child->self * fraction;
            edge->descendantsShare = child->descendants * fraction;
            edge->totalShare = edge->selfShare + edge->descendantsShare;
            f->descendants += edge->totalShare;
        }
        f->total = f->descendants + f->self;
        if (InCycle(f)) {
            // The record collects from its members as they are finished. Callers outside have
            // higher numbers, so they read it only when it is complete.
            f->cycleHead->self += f->self;
            f->cycleHead->descendants += f->descendants;
            f->cycleHead->total += f->total;
        }
    }
    return true;
}

// 6 and 7: the report order and the index numbers.
void Order(ProfileUnit &unit) {
    unit.byTotal.clear();
    for (ProfileFunction &f : unit.functions)
        unit.byTotal.push_back(&f);
    for (ProfileFunction &c : unit.cycles)
        unit.byTotal.push_back(&c);
    std::stable_sort(unit.byTotal.begin(), unit.byTotal.end(), [](auto *a, auto *b) {
        // On equal totals the higher number goes first, which puts callers ahead of their callees.
        return a->total != b->total ? a->total > b->total : a->topoNumber > b->topoNumber;
    });
    int index = 0;
    unit.maxCalls = 0;
    for (ProfileFunction *f : unit.byTotal) {
        // An entry with neither time nor calls keeps index -1, and the reports leave it out. The
        // others are numbered from 1 in the order of the list.
        if (f->total == 0 && f->calls == 0)
            continue;
        f->index = ++index;
        unit.maxCalls = std::max(unit.maxCalls, f->calls);
    }
    unit.indexCount = index;
}

} // namespace

// Order runs even after a failure, because the flat reports need the indexes. The result tells
// PrintProfileReport whether the call graph can be shown.
int AnalyseProfileUnit(ProfileUnit &unit) {
    bool ok = Analyse(unit);
    if (!ok) {
        // The flat profile still needs its order and indexes: a function's total is its self.
        for (ProfileFunction &f : unit.functions)
            if (f.total == 0)
                f.total = f.self;
    }
    Order(unit);
    return ok ? 1 : 0;
}

// ---- Reports ----

namespace {

class Report {
  public:
    // Both arguments are kept as references and must outlive the report.
    Report(ProfileState &state, const std::function<void(const std::string &)> &write)
        : s_(state), write_(write) {}

    void Totals() {
        std::string out = Separator();
        // The two layouts follow the units of the figures: nanoseconds here, samples in the other
        // branch, where SampleTime works out a time for each.
        if (!s_.sampleMode) {
            out += FormatText("-- Total          : %-9s (%.1f%%)\n", ProfileTimeText(s_.totalTime).c_str(),
                              100.0);
            for (ProfileUnitNode &node : s_.units)
                out += FormatText("-- %-14s : %-9s (%.1f%%) \n", node.unit->name.c_str(),
                                  ProfileTimeText(node.unit->total).c_str(),
                                  Percent(node.unit->total, s_.totalTime));
            out += FormatText("-- Idle           : %-9s (%5.1f%%)\n", ProfileTimeText(s_.idleTime).c_str(),
                              Percent(s_.idleTime, s_.totalTime));
            out += FormatText("-- Unknown        : %-9s (%5.1f%%)\n", ProfileTimeText(s_.unknownTime).c_str(),
                              Percent(s_.unknownTime, s_.totalTime));
        } else {
            out += FormatText("-- Total                  : %9.0f samples  %10s  (%5.1f%%)\n", s_.totalTime,
                              SampleTime(s_.totalTime).c_str(), 100.0);
            for (ProfileUnitNode &node : s_.units)
                out +=
                    FormatText("-- %-14s         : %9.0f samples  %10s  (%5.1f%%) \n",
                               node.unit->name.c_str(), node.unit->total,
                               SampleTime(node.unit->total).c_str(), Percent(node.unit->total, s_.totalTime));
            out += FormatText("-- Idle                   : %9.0f samples  %10s  (%5.1f%%)\n", s_.idleTime,
                              SampleTime(s_.idleTime).c_str(), Percent(s_.idleTime, s_.totalTime));
            out += FormatText("-- Unknown                : %9.0f samples  %10s  (%5.1f%%)\n", s_.unknownTime,
                              SampleTime(s_.unknownTime).c_str(), Percent(s_.unknownTime, s_.totalTime));
            out += FormatText("-- Average Sample Period  : %lu us  (%.2f Hz)\n",
                              static_cast<unsigned long>(s_.samplePeriod),
                              s_.samplePeriod ? 1e6 / s_.samplePeriod : 0.0);
        }
        out += Separator();
        write_(out);
    }

    void FlatByTime(ProfileUnit &unit) {
        std::string out;
        bool first = true;
        for (ProfileFunction *f : BySelf(unit)) {
            if (f->index < 0)
                continue;
            // The heading waits for the first function with an index, so a unit without one prints
            // nothing at all.
            if (first) {
                out += "\n" + Separator();
                out += FormatText("-- Flat profile for linked unit \"%s\" (time %s)\n", unit.name.c_str(),
                                  ProfileTimeText(unit.total).c_str());
                out += Separator() + FormatText("%-5s   %10s   %12s\n", "%time", "Time", "Calls");
                first = false;
            }
            // Calls a function makes to itself were split off by the analysis and are added back
            // for this column.
            std::string calls =
                f->callsKnown ? FormatText("%12lu", static_cast<unsigned long>(f->calls + f->recursiveCalls))
                              : FormatText("%12s", "?");
            out += FormatText("%5.1f   %10s   %12s     %s  %s\n", Percent(f->self, unit.total),
                              ProfileTimeText(f->self).c_str(), calls.c_str(), f->name.c_str(),
                              IndexText(f).c_str());
        }
        write_(out);
    }

    void FlatBySamples(ProfileUnit &unit) {
        std::string out;
        bool first = true;
        for (ProfileFunction *f : BySelf(unit)) {
            if (f->index < 0)
                continue;
            if (first) {
                out += "\n" + Separator();
                out += FormatText("-- Flat profile for linked unit \"%s\" (%.0f samples)\n",
                                  unit.name.c_str(), unit.total);
                out += Separator() + FormatText("%-5s     %10s     %10s\n", "%samples", "Samples", "Time");
                first = false;
            }
            // The percentage is of the whole run, with idle and unknown samples included, whereas
            // FlatByTime takes it of the unit's own total.
            out += FormatText("%5.1f         %9.0f     %10s     %s  %s\n", Percent(f->self, s_.totalTime),
                              f->self, SampleTime(f->self).c_str(), f->name.c_str(), IndexText(f).c_str());
        }
        write_(out);
    }

    void Idle(ProfileUnit &unit) {
        std::string out = "\n" + Separator();
        out += FormatText("-- Idle period summary for linked unit \"%s\"\n", unit.name.c_str());
        out += Separator() + "start time (us)    duration (us)    run state\n";
        // Only the first start time is stored; the others follow by adding up. From 100, an entry
        // of 30 busy and 20 idle prints busy at 100 and idle at 130, and the next entry begins at
        // 150.
        std::uint64_t t = unit.idleStartTime;
        for (const IdleEntry &entry : unit.idle) {
            out += FormatText("%10lu         %10lu         busy\n", static_cast<unsigned long>(t),
                              static_cast<unsigned long>(entry.busy));
            out +=
                FormatText("%10lu         %10lu         idle\n", static_cast<unsigned long>(t + entry.busy),
                           static_cast<unsigned long>(entry.idle));
            // The cast makes the two lengths add up in 64 bits.
            t += static_cast<std::uint64_t>(entry.busy) + entry.idle;
        }
        write_(out);
    }

    void CallGraph(ProfileUnit &unit) {
        // Both widths must be set before any EdgeLine call, which reads them. The index column
        // fits the highest index: 1234 gives "[1234]" and a width of 6.
        indexWidth_ = std::max(5, static_cast<int>(FormatText("[%d]", unit.indexCount).size()));
        callsWidth_ = Digits(unit.maxCalls);
        const int w = callsWidth_;
        std::string out;
        bool first = true;
        for (ProfileFunction *entry : unit.byTotal) {
            if (entry->index < 0)
                continue;
            if (first) {
                out += "\n" + Separator();
                out += FormatText("-- Results for linked unit \"%s\" (time %s)\n", unit.name.c_str(),
                                  ProfileTimeText(unit.total).c_str());
                out += Separator();
                out += FormatText("%-*s %-*s  %*s  %*s  %*s  %*s%-*s\n", indexWidth_, "Index", 5, "%time", 10,
                                  "Total", 10, "Self", 10, "Desc", w, "", w + 1, "Calls");
                first = false;
            }
            std::vector<ProfileEdge *> callers(entry->callers.begin(), entry->callers.end());
            SortEdges(callers);
            // Callers are printed in reverse, so the largest share stands right above the entry's
            // line; callees go in sorted order, with the largest right below it.
            for (auto edge = callers.rbegin(); edge != callers.rend(); ++edge)
                out += EdgeLine(entry, *edge, (*edge)->caller, entry);
            // The star marks an entry with no callers. A cycle record has it too, since edges hang
            // on the members and not on the record.
            std::string index = FormatText("[%d]", entry->index) + (entry->callers.empty() ? "*" : "");
            std::string calls;
            // All three forms fill 2w + 1 characters, as does the heading, so the names behind
            // them line up.
            if (entry->recursiveCalls != 0)
                calls = FormatText("%*lu+%-*lu", w, static_cast<unsigned long>(entry->calls), w,
                                   static_cast<unsigned long>(entry->recursiveCalls));
            else if (entry->callsKnown)
                calls = FormatText("%*lu%*s", w + 1, static_cast<unsigned long>(entry->calls), w, "");
            else
                calls = FormatText("%*s%*s", w + 1, "?", w, "");
            std::string name = entry->isCycle ? FormatText("<cycle %d as a whole> [%d]",
                                                           entry->cycleNumber + 1, entry->index)
                                              : FormatText("%s [%d]", entry->name.c_str(), entry->index);
            out += FormatText("%-*s %5.1f  %10s  %10s  %10s  %s  %s\n", indexWidth_, index.c_str(),
                              Percent(entry->total, unit.total), ProfileTimeText(entry->total).c_str(),
                              ProfileTimeText(entry->self).c_str(),
                              ProfileTimeText(entry->descendants).c_str(), calls.c_str(), name.c_str());
            if (entry->isCycle) {
                std::vector<ProfileFunction *> members;
                // The record's own chain starts at the head function, so the record is not listed
                // among its members.
                for (ProfileFunction *m = entry->nextMember; m; m = m->nextMember)
                    members.push_back(m);
                std::stable_sort(members.begin(), members.end(), [](auto *a, auto *b) {
                    return a->total != b->total ? a->total > b->total : a->calls > b->calls;
                });
                // A member's count still includes calls from the other members, so these may add
                // up to more than the calls on the cycle's line.
                for (ProfileFunction *m : members)
                    out += FormatText(
                        "%*s %5s  %10s  %10s  %10s  %*lu%*s     %s <cycle %d> [%d]\n", indexWidth_, "", "",
                        ProfileTimeText(m->total).c_str(), ProfileTimeText(m->self).c_str(),
                        ProfileTimeText(m->descendants).c_str(), w + 1, static_cast<unsigned long>(m->calls),
                        w, "", m->name.c_str(), m->cycleNumber + 1, m->index);
            }
            std::vector<ProfileEdge *> callees(entry->callees.begin(), entry->callees.end());
            SortEdges(callees);
            for (ProfileEdge *edge : callees)
                out += EdgeLine(entry, edge, edge->callee, edge->callee);
            out += Separator();
        }
        write_(out);
    }

  private:
    std::string SampleTime(double samples) const {
        // The period is in microseconds, and the factor 1000 turns it into nanoseconds: 5 samples
        // at 1000 give 5000000 and print as "5.000 ms".
        return ProfileTimeText(static_cast<double>(s_.samplePeriod) * samples * 1000);
    }
    static std::string IndexText(const ProfileFunction *f) { return FormatText("[%d]", f->index); }

    static std::vector<ProfileFunction *> BySelf(ProfileUnit &unit) {
        std::vector<ProfileFunction *> functions;
        // Cycle records are left out, because their self is the sum of their members' and would
        // show the same time twice.
        for (ProfileFunction &f : unit.functions)
            functions.push_back(&f);
        std::stable_sort(functions.begin(), functions.end(), [](auto *a, auto *b) {
            if (a->self != b->self)
                return a->self > b->self;
            return a->calls + a->recursiveCalls > b->calls + b->recursiveCalls;
        });
        return functions;
    }

    // Edges between different functions or cycles first (by share, then count), then edges inside
    // one cycle (by count), then an edge of a function to itself.
    static void SortEdges(std::vector<ProfileEdge *> &edges) {
        auto rank = [](const ProfileEdge *e) {
            if (e->caller == e->callee)
                return 2;
            if (InCycle(e->caller) && e->caller->cycleNumber == e->callee->cycleNumber)
                return 1;
            return 0;
        };
        std::stable_sort(edges.begin(), edges.end(), [&](const ProfileEdge *a, const ProfileEdge *b) {
            int ra = rank(a), rb = rank(b);
            if (ra != rb)
                return ra < rb;
            if (ra == 0 && a->totalShare != b->totalShare)
                return a->totalShare > b->totalShare;
            // The comparison has to call two such edges equal, as the sort needs a strict order.
            if (ra == 2)
                return false;
            return a->count > b->count;
        });
    }

    // A caller or callee line of the entry: `other` is the function at the edge's other end,
    // `called` the function whose calls divide the count.
    std::string EdgeLine(ProfileFunction *entry, ProfileEdge *edge, ProfileFunction *other,
                         ProfileFunction *called) {
        // A function without an index has no entry to refer to, and an edge with a count of 0
        // carried no calls.
        if (other->index < 0 || edge->count == 0)
            return "";
        const int w = callsWidth_;
        // Inside a cycle, or for a self call, no time was shared out, so the time columns stay
        // blank and only the count is shown.
        bool related = other == entry || (InCycle(entry) && other->cycleNumber == entry->cycleNumber);
        std::string columns;
        // The count is set against the calls of the called function, so 4 of its 20 calls print as
        // 4/20. For a callee in a cycle these are the member's calls, while the shares were
        // divided by the calls into the whole cycle.
        if (!related)
            columns = FormatText(
                "%10s  %10s  %10s  %*lu/%-*lu", ProfileTimeText(edge->totalShare).c_str(),
                ProfileTimeText(edge->selfShare).c_str(), ProfileTimeText(edge->descendantsShare).c_str(), w,
                static_cast<unsigned long>(edge->count), w, static_cast<unsigned long>(called->calls));
        else
            columns = FormatText("%10s  %10s  %10s  %*lu%*s", "", "", "", w + 1,
                                 static_cast<unsigned long>(edge->count), w, "");
        std::string name = InCycle(other) ? FormatText("%s <cycle %d> [%d]", other->name.c_str(),
                                                       other->cycleNumber + 1, other->index)
                                          : FormatText("%s [%d]", other->name.c_str(), other->index);
        return FormatText("%*s %5s  %s     %s\n", indexWidth_, "", "", columns.c_str(), name.c_str());
    }

    ProfileState &s_;
    const std::function<void(const std::string &)> &write_;
    // CallGraph sets both widths again for each unit.
    int indexWidth_ = 5;
    int callsWidth_ = 1;
};

} // namespace

void PrintProfileReport(ProfileState &state, bool flat, bool call, bool idle,
                        const std::function<void(const std::string &)> &write) {
    Report report(state, write);
    report.Totals();
    for (ProfileUnitNode &node : state.units) {
        ProfileUnit &unit = *node.unit;
        // Runs for every unit whatever parts were chosen, because the flat reports depend on its
        // indexes as well.
        bool ok = AnalyseProfileUnit(unit) != 0;
        // The call graph appears only for exact counts and the idle periods only in sample mode; a
        // part chosen for the other mode is passed over without a message.
        if (!state.sampleMode) {
            if (call && ok)
                report.CallGraph(unit);
            if (flat)
                report.FlatByTime(unit);
        } else {
            if (flat)
                report.FlatBySamples(unit);
            if (idle)
                report.Idle(unit);
        }
    }
}
