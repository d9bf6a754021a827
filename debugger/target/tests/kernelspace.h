// A core-dump space whose trace interface and words are those of a JTAG kernel, so that a trace
// configuration can be driven over the kernel without a target space around it.
#pragma once

#include "debugger/engine/coredump.h"
#include "debugger/target/tapkernel.h"

class KernelSpace : public CoreDumpSpace {
  public:
    explicit KernelSpace(TapKernel *kernel) : kernel_(kernel) {}
    void SetJumpTrace(const std::uint32_t *words) override { kernel_->SetJumpTrace(words); }
    void TraceOn() override { kernel_->TraceOn(); }
    void TraceOff() override { kernel_->TraceOff(); }
    int TraceGetTrace(unsigned char *buffer, std::uint32_t size) override {
        return kernel_->TraceGetTrace(buffer, size);
    }
    void TraceReset() override { kernel_->TraceReset(); }
    int IsTraceBufferSetup() override { return kernel_->IsTraceBufferSetup(); }
    int GetTraceState() override { return kernel_->GetTraceState(); }
    std::uint32_t PeekWord(std::uint32_t address, int device) override {
        return kernel_->PeekWord(address, device);
    }

  private:
    TapKernel *kernel_;
};
