// The trace configuration of an address space. Each space makes one when it is constructed.
#pragma once

class AddressSpace;

class TraceConfig {
  public:
    explicit TraceConfig(AddressSpace *space) : space_(space) {}
    virtual ~TraceConfig() = default;
    TraceConfig(const TraceConfig &) = delete;
    TraceConfig &operator=(const TraceConfig &) = delete;

    AddressSpace *Space() const { return space_; }

  private:
    AddressSpace *space_;
};
