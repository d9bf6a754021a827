// The kernel-awareness plug-in and the debugger, both sides of one interface. The plug-in knows the
// run-time system on the target: which tasks exist, which one the stopped processor was executing,
// their registers, names, states and stack ranges, and how to print a kernel object. It never touches
// the target itself: everything goes through the space's TargetServices, and variants that add
// commands do so through the command language's CommandServices.
//
// The debugger creates one awareness object per address space with CreateRTOSIF and deletes it with
// DeleteRTOSIF. Task objects the plug-in hands out belong to the caller.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/cl/cl.h"

class RtosTask;

// What the plug-in reads and writes the target through; the debugger implements it per space. No
// operation raises: a failure gives the failure result.
class TargetServices {
  public:
    virtual ~TargetServices() = default;
    virtual int ReadWord(std::uint32_t address, std::uint32_t *value, int device) = 0;
    virtual int WriteWord(std::uint32_t address, std::uint32_t value, int device) = 0;
    virtual int ReadPeripheral(std::uint32_t address, int size, std::uint32_t *value) = 0;
    // count target words into buffer, as host words.
    virtual int ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) = 0;
    virtual int LookupSymbol(const char *name, std::uint32_t *address) = 0;
    virtual int GetRegister(const char *name, std::uint32_t *value) = 0;
    virtual int SetRegister(const char *name, std::uint32_t value) = 0;
    // The string at the address, cut to 255 characters.
    virtual int ReadString(std::uint32_t address, std::string *text) = 0;
    // Enters the task into the debugger's task table (which owns it from then on) and gives its
    // one-line description.
    virtual std::string DescribeTask(std::unique_ptr<RtosTask> task) = 0;
    virtual void Printf(const char *format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual void SelectProgram(int id) = 0;
};

// A register of a task as the plug-in read it.
struct RegisterPair {
    const char *name;
    std::uint32_t value;
};

// The description of one task. Its own operations are defined here, in the header, so that each side
// has the class whole (the debugger deletes task objects it never made).
class RtosTask {
  public:
    virtual void SetName(const char *text) {
        hasName = text != nullptr;
        name = text ? text : "";
    }
    // Appends a blank and the name in double quotes, or ` "unknown"` without a name.
    virtual void Describe(std::string &out) {
        out += hasName ? " \"" + name + "\"" : std::string(" \"unknown\"");
    }
    virtual void SetState(const char *text) { state = text; }
    // Appends the state text (nothing without one).
    virtual void PrintState(std::string &out) {
        if (state)
            out += state;
    }
    // Appends one "%s = 0x%08lx\n" line per register pair.
    virtual void PrintRegisters(std::string &out) {
        for (const RegisterPair &pair : registers)
            AppendRegisterLine(out, pair);
    }
    virtual void SetStackRange(std::int32_t low, std::int32_t high) {
        stackLow = low;
        stackHigh = high;
    }
    virtual void GetStackRange(std::int32_t *low, std::int32_t *high) {
        *low = stackLow;
        *high = stackHigh;
    }
    // Nonzero when both describe one task.
    virtual int SameTask(RtosTask *other) = 0;
    // Nonzero when the key belongs to the task.
    virtual int Matches(std::uint32_t key) = 0;
    virtual std::uint32_t Iptr() = 0;
    virtual std::uint32_t Wptr() = 0;
    virtual int CanSuspend() = 0;
    virtual void Suspend() = 0;
    virtual void NoOp() = 0;
    virtual ~RtosTask() = default;

    // The debugger reads and writes the pairs (it alters "iptr" and "wptr", then calls
    // SetTaskRegisters).
    std::vector<RegisterPair> registers;
    std::int32_t stackHigh = 0x7fffffff;
    std::int32_t stackLow = static_cast<std::int32_t>(0x80000000u);
    const char *state = nullptr;
    bool hasName = false;
    std::string name;

    // The pair of that name, or none.
    RegisterPair *FindRegister(const char *pairName) {
        for (RegisterPair &pair : registers)
            if (std::strcmp(pair.name, pairName) == 0)
                return &pair;
        return nullptr;
    }

  protected:
    static void AppendRegisterLine(std::string &out, const RegisterPair &pair) {
        char line[128];
        std::snprintf(line, sizeof line, "%s = 0x%08lx\n", pair.name, static_cast<unsigned long>(pair.value));
        out += line;
    }
};

// The task class under every variant's task class: the pairs "iptr", "wptr", "areg", "breg",
// "creg" (0xdeadbeef, the mark of an unread value), and whether they were read.
class RegisterTask : public RtosTask {
  public:
    RegisterTask();
    void PrintRegisters(std::string &out) override;
    int SameTask(RtosTask *) override { return 1; }
    int Matches(std::uint32_t) override { return 1; }
    std::uint32_t Iptr() override { return registers[0].value; }
    std::uint32_t Wptr() override { return registers[1].value; }
    int CanSuspend() override { return 0; }
    void Suspend() override {}
    void NoOp() override {}

    void SetPointers(std::uint32_t iptr, std::uint32_t wptr);
    void SetWorkRegisters(std::uint32_t areg, std::uint32_t breg, std::uint32_t creg);

    bool registersValid = false;
    bool pointersValid = false;
};

// One awareness object per address space.
class RtosInterface {
  public:
    RtosInterface(TargetServices *target, CommandServices *commands) : target_(target), commands_(commands) {}
    RtosInterface(const RtosInterface &) = delete;
    RtosInterface &operator=(const RtosInterface &) = delete;

    // The task of a process with these registers; the task the stopped processor was executing.
    virtual std::unique_ptr<RtosTask> IdentifyTask(std::uint32_t iptr, std::uint32_t wptr) = 0;
    virtual std::unique_ptr<RtosTask> IdentifyTask() = 0;
    // Writes the task's registers back into the processor.
    virtual void SetTaskRegisters(RtosTask *task) = 0;
    // The iteration over all tasks.
    virtual void FindTasks() = 0;
    virtual std::unique_ptr<RtosTask> CurrentTask() = 0;
    virtual void NextTask() = 0;
    virtual void EndTaskIteration() = 0;
    // Prints the kernel object of that type at the address; 0 when the type name is unknown.
    virtual int Print(const char *typeName, std::uint32_t address) = 0;

    // Forwarders to TargetServices (a failed read gives 0x80000000 and 0, see each).
    std::uint32_t ReadWord(std::uint32_t address, int flag);
    int WriteWord(std::uint32_t address, std::uint32_t value, int flag);
    int ReadPeripheral(std::uint32_t address, int size);
    int ReadWords(std::uint32_t address, int count, std::uint32_t *buffer);
    int LookupSymbol(const char *name, std::uint32_t *address);
    std::uint32_t GetRegister(const char *name);
    int SetRegister(const char *name, std::uint32_t value);
    std::string ReadString(std::uint32_t address);
    std::string DescribeTask(std::unique_ptr<RtosTask> task);

    virtual ~RtosInterface() = default;
    // Makes the task object for a process.
    virtual std::unique_ptr<RtosTask> CreateTask(std::uint32_t iptr, std::uint32_t wptr,
                                                 const char *state) = 0;

  protected:
    TargetServices *target_;
    CommandServices *commands_;
};

// The printer of ListRTOS: one text a line.
using AwarenessPrinter = void (*)(const char *text);

extern "C" {
// The awareness object of a variant name (exact, case-sensitive), or none.
RtosInterface *CreateRTOSIF(TargetServices *target, CommandServices *commands, const char *name, int verbose);
// The listed variant names, one line each.
void ListRTOS(AwarenessPrinter printer);
// Deletes an awareness object; none does nothing.
void DeleteRTOSIF(RtosInterface *object);
}
