// Stack frames: the levels of the call chain of a stopped task, found by walking outwards from its
// iptr and wptr with the debug information of the code and the unwinding operations of the space's
// processor core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/symbols/idd/idd.h"

class AddressSpace;
class ProgramSection;

// One level of the call chain.
struct Frame {
    int frameid = 0; // 0 for the outermost frame of its list
    int minimal = 0; // the code's unit has minimal debug information
    std::string functionName;
    std::int32_t functionBlock = -1;
    std::uint32_t frameBase = 0; // wptr plus the workspace adjustments up to the function
    ScopePath position;
    AddressSpace *space = nullptr;
    std::uint32_t iptr = 0;
    std::uint32_t wptr = 0; // as the unwinding found it
    std::int32_t block = -1;
    std::int32_t scuId = -1;
    ProgramSection *section = nullptr; // none after the program was deleted

    bool HasLines() const { return position.Count() > 0; }
};

class FrameList {
  public:
    // Walks from iptr and wptr outwards until the module level, a function named stopFunction or
    // maxFrames frames (0: no limit). An error on the way ends the walk with the frames found.
    FrameList(AddressSpace *space, std::uint32_t iptr, std::uint32_t wptr, const char *stopFunction,
              int maxFrames);

    int Count() const { return static_cast<int>(frames_.size()); }
    // The frame of that id, or none.
    Frame *Find(int frameid);
    // The innermost frame, or none when the list is empty.
    Frame *LastFrame();
    // Lets the innermost frame follow the task within its function: 1 when wptr is the frame's and
    // iptr lies in code of the same unit and function (the frame then takes iptr and its position),
    // else 0 and nothing changes.
    int Relocate(std::uint32_t iptr, std::uint32_t wptr);
    // One line of `where`: " %3d " and the function, with args its parameters, " at " and the
    // position with the program, with regs the frame's wptr and iptr.
    void PrintFrame(const Frame &frame, bool args, bool regs) const;

    // Outermost first: the index is the frameid.
    std::vector<Frame> &Frames() { return frames_; }

  private:
    std::vector<Frame> frames_;
};

// The first definition of a function or of the module on the way from the block (itself first) to
// the root: error 22 when a block cannot be read, -1 when the chain has no such definition.
std::int32_t EnclosingFunction(std::int32_t scuId, std::int32_t blockId);

// The block of the unit: error 22 when it cannot be read.
DebugBlock FetchBlock(std::int32_t scuId, std::int32_t blockId);

// The position of a range block: a line range gives its own, a code-mark range the unit's object
// file without lines; any other kind is error 17.
ScopePath RangePosition(std::int32_t scuId, const DebugBlock &block);
