// The profiler: the profiling state of an address space, the tree it sends to whoever counts, the
// merge of the counts that come back, the analysis of the call graph (self time charged to each
// function, descendants' time shared out to callers by calls, mutually recursive functions merged into
// cycles) and the reports: totals, flat profiles, call graph and idle periods.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profiletree/profiletree.h"

class AddressSpace;
class DebugProgram;
struct ProfileEdge;

// A function of a profiled program, or a cycle record.
struct ProfileFunction {
    std::string name; // empty for a cycle record
    bool isCycle = false;
    std::int32_t scuId = -1;
    std::int32_t sectionId = -1;
    std::int32_t start = 0;
    std::int32_t end = 0; // inclusive
    bool callsKnown = false;
    std::uint64_t calls = 0;
    std::uint64_t recursiveCalls = 0;
    int topoNumber = -1; // -2 while being visited
    int index = -1;
    int cycleNumber = -1;
    double self = 0;
    double descendants = 0;
    double total = 0;
    std::deque<ProfileEdge *> callers; // newest first
    std::deque<ProfileEdge *> callees; // newest first
    ProfileFunction *cycleHead = nullptr;
    ProfileFunction *nextMember = nullptr;
};

struct ProfileEdge {
    ProfileFunction *caller = nullptr;
    ProfileFunction *callee = nullptr;
    std::uint64_t count = 0;
    double selfShare = 0;
    double descendantsShare = 0;
    double totalShare = 0;
};

// The profile data of one program; everything it holds goes with it.
struct ProfileUnit {
    std::string name;
    std::deque<ProfileFunction> functions;
    std::vector<ProfileFunction *> byTopology;
    std::vector<ProfileFunction *> byTotal;
    std::deque<ProfileFunction> cycles;
    std::deque<ProfileEdge> edges;
    std::int32_t lkuId = -1;
    double total = 0;
    int indexCount = 0;
    std::uint64_t maxCalls = 0;
    std::uint32_t idleStartTime = 0;
    std::vector<IdleEntry> idle;

    // A function as a plain record (name, section, start and end offsets).
    struct Plain {
        std::string name;
        std::int32_t section = 0;
        std::int32_t start = 0;
        std::int32_t end = 0;
    };
    static std::unique_ptr<ProfileUnit> FromFunctions(const std::string &name,
                                                      const std::vector<Plain> &functions);
};

// The unit of a linked unit from the debug-information database; none (after "DATABASE ERROR : %s\n")
// when the database fails, or when it has no code symbol.
std::unique_ptr<ProfileUnit> BuildProfileUnit(std::int32_t lkuId);
ProfileEdge *FindEdge(ProfileFunction *caller, ProfileFunction *callee);
ProfileEdge *AddEdge(ProfileUnit &unit, ProfileFunction *caller, ProfileFunction *callee);
inline void AddSelf(ProfileFunction *function, double value) { function->self += value; }
inline void AddCalls(ProfileEdge *edge, std::uint64_t count) { edge->count += count; }
// 1, or 0 when the analysis failed (its reason printed).
int AnalyseProfileUnit(ProfileUnit &unit);

struct ProfileUnitNode {
    DebugProgram *program = nullptr;
    std::unique_ptr<ProfileUnit> unit;
    int index = 0;
};

// The profiling state of a space, held by the space while profiling.
class ProfileState {
  public:
    // Merges a returned tree into the units and the totals.
    void Merge(ProfileTree &tree);
    // The tree to send: every function of every unit at its section's address.
    std::unique_ptr<ProfileTree> BuildTree() const;
    ProfileUnitNode *Node(int index);
    // Adds a unit for a program (newest first, indexes in creation order).
    void AddUnit(DebugProgram *program, std::unique_ptr<ProfileUnit> unit);

    double totalTime = 0;
    double idleTime = 0;
    double unknownTime = 0;
    std::deque<ProfileUnitNode> units; // newest first
    int nextUnitIndex = 0;
    std::uint32_t maxProcedures = 0;
    int unitCount = 0;
    std::uint32_t sampleMode = 0;
    std::uint32_t period = 1000;
    std::uint32_t samplePeriod = 0;
    std::uint32_t idleMode = 1;
    std::uint32_t idleCapacity = 1000;
    int both = 1;
    int idleOnly = 0;
    int samplingOnly = 0;
    int on = 0;
    AddressSpace *space = nullptr;
};

// Prints the report through the writer: the totals, then per unit the parts chosen.
void PrintProfileReport(ProfileState &state, bool flat, bool call, bool idle,
                        const std::function<void(const std::string &)> &write);
// The time text of a value in nanoseconds.
std::string ProfileTimeText(double nanoseconds);

void ProfileCommand();
extern const char kProfileHelp[];
// Fills the space hook that frees a space's profiling state.
void InstallProfiler();
