// The kernel-awareness interface as the debugger sees it: the task and kernel objects that a
// kernel-awareness plug-in makes, and the entry points of the plug-in, which the program installs at
// start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PluginServices;

class RtosTask {
  public:
    virtual void SetName(const char *name) = 0;
    // Appends " \"name\"" (or " \"unknown\"") and returns the length appended.
    virtual int DescribeName(char *buffer, int size) = 0;
    virtual void SetState(const char *state) = 0;
    virtual int DescribeState(char *buffer, int size) = 0;
    virtual int DescribeDetails(char *buffer, int size) = 0;
    virtual void SetStack(std::uint32_t low, std::uint32_t high) = 0;
    virtual void GetStack(std::uint32_t *low, std::uint32_t *high) = 0;
    virtual int SameTask(RtosTask *other) = 0;
    virtual void VariantOperation1() = 0;
    virtual std::uint32_t Iptr() = 0;
    virtual std::uint32_t Wptr() = 0;
    virtual int CanSuspend() = 0;
    virtual void Suspend() = 0;
    virtual void VariantOperation2() = 0;
    virtual ~RtosTask() = default;
};

// A saved register set: (register name, value) pairs.
using RtosRegisterSet = std::vector<std::pair<std::string, std::uint32_t>>;

class RtosInterface {
  public:
    // The task at that point, or the kernel's current task; owned by the caller, or none.
    virtual RtosTask *IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) = 0;
    virtual RtosTask *IdentifyTask() = 0;
    // Brings the target task up to date after its saved registers were altered.
    virtual void AfterAlter(const RtosRegisterSet &registers) = 0;
    virtual void FindTasks() = 0;
    virtual RtosTask *FirstTask() = 0;
    virtual void NextTask() = 0;
    virtual void EndTaskIteration() = 0;
    // Non-zero when the plug-in printed the value of that type at the address itself.
    virtual int Print(const char *typeName, std::uint32_t address) = 0;
    virtual ~RtosInterface() = default;
};

// The plug-in's entry points: the object for a run-time system name (or none), and its release.
struct AwarenessPlugin {
    RtosInterface *(*create)(PluginServices *services, const char *name, int verbose) = nullptr;
    void (*release)(RtosInterface *object) = nullptr;
};

// Installs the plug-in the spaces use; a default one makes no objects and deletes what it is given.
void SetAwarenessPlugin(const AwarenessPlugin &plugin);
const AwarenessPlugin &CurrentAwarenessPlugin();
