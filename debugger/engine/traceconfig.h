// The trace configuration of an address space. Each space makes one when it is constructed, through
// the factory that the target connection installs at start-up; until then a space gets this
// do-nothing configuration.
#pragma once

#include <memory>

class AddressSpace;

class TraceConfig {
  public:
    explicit TraceConfig(AddressSpace *space) : space_(space) {}
    virtual ~TraceConfig() = default;
    TraceConfig(const TraceConfig &) = delete;
    TraceConfig &operator=(const TraceConfig &) = delete;

    AddressSpace *Space() const { return space_; }
    // Reads the trace the target gathered; nothing until the space has a trace configuration.
    virtual void Upload() {}

  private:
    AddressSpace *space_;
};

// Makes the trace configuration of a new space.
using TraceConfigFactory = std::unique_ptr<TraceConfig> (*)(AddressSpace *space);

// Installs the factory that later spaces are made with; none restores the do-nothing configuration.
void SetTraceConfigFactory(TraceConfigFactory factory);
// The trace configuration of a new space, from the installed factory.
std::unique_ptr<TraceConfig> MakeTraceConfig(AddressSpace *space);
