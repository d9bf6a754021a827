// The trace configuration of an address space, as the engine sees it. Each space makes one when it
// is constructed, through the factory that the target connection installs at start-up; until then
// a space gets this do-nothing configuration. The real configuration (`TraceConfig`, with the
// buffer settings, the trace store and the trace files) lives with the target connection.
#pragma once

#include <memory>

class AddressSpace;

class SpaceTraceConfig {
  public:
    explicit SpaceTraceConfig(AddressSpace *space) : space_(space) {}
    virtual ~SpaceTraceConfig() = default;
    SpaceTraceConfig(const SpaceTraceConfig &) = delete;
    SpaceTraceConfig &operator=(const SpaceTraceConfig &) = delete;

    AddressSpace *Space() const { return space_; }
    // Reads the trace the target gathered; nothing until the space has a trace configuration.
    virtual void Upload() {}

  private:
    AddressSpace *space_;
};

// Makes the trace configuration of a new space.
using TraceConfigFactory = std::unique_ptr<SpaceTraceConfig> (*)(AddressSpace *space);

// Installs the factory that later spaces are made with; none restores the do-nothing configuration.
void SetTraceConfigFactory(TraceConfigFactory factory);
// The trace configuration of a new space, from the installed factory.
std::unique_ptr<SpaceTraceConfig> MakeTraceConfig(AddressSpace *space);
