// The debugging context: the current address space, program, task, frame, location and address
// that commands use unless an option names another, as a stack of records. After every change of
// the current record the command-language variables spaceid, programid, taskid and frameid hold
// its four ids (-1 when undefined).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "debugger/symbols/idd/idd.h"

class SpaceTable;

struct DebugContextRecord {
    int spaceDefined = 0;
    int spaceId = -1;
    int programDefined = 0;
    int programId = -1;
    int taskDefined = 0;
    int taskId = -1;
    int frameDefined = 0;
    int frameId = -1;
    int locationDefined = 0;
    ScopePath location;
    int addressDefined = 0;
    std::uint32_t address = 0;
    std::unique_ptr<DebugContextRecord> below;
};

class DebugContext {
  public:
    explicit DebugContext(SpaceTable &spaces) : spaces_(spaces) {}
    // Frees every record (the variables are left as they are).
    ~DebugContext();
    DebugContext(const DebugContext &) = delete;
    DebugContext &operator=(const DebugContext &) = delete;

    void Push();
    // Error 40 "no context to pop" without a record.
    void Pop();
    // Marks every field of the top record undefined.
    void Clear();
    void SetSpace(int id);   // error 3 for an unknown space
    void SetProgram(int id); // error 0 for an unknown program
    void SetTask(int id);    // error 1 for an unknown task
    void SetFrame(int id);   // error 40 without a task, error 2 for an unknown frame
    void SetLocation(const ScopePath &location);
    void SetAddress(std::uint32_t address);

    // 1 and the value when defined in the top record, else 0.
    int GetSpace(int *id) const;
    int GetProgram(int *id) const;
    int GetTask(int *id) const;
    int GetFrame(int *id) const;
    int GetLocation(ScopePath *location) const;
    int GetAddress(std::uint32_t *address) const;

    // The current program, kept apart from the records.
    void SetCurrentProgram(int id);
    int GetCurrentProgram(int *id) const;
    void ClearCurrentProgram();

    // Prints the context (nothing without a record).
    void Show() const;

    const DebugContextRecord *Top() const { return top_.get(); }

  private:
    DebugContextRecord &Record();
    void SetVariables() const;

    SpaceTable &spaces_;
    std::unique_ptr<DebugContextRecord> top_;
    int currentProgramSet_ = 0;
    int currentProgram_ = -1;
};
