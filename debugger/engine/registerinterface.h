// The interface through which an address space's registers are named, read and written.
#pragma once

#include <cstdint>

class RegisterInterface {
  public:
    virtual ~RegisterInterface() = default;

    // The number of registers and the name of register index (0 to count - 1).
    virtual int GetRegisterSet() = 0;
    virtual const char *GetRegisterName(int index) = 0;
    // 1 on success.
    virtual int SetRegister(const char *name, std::uint32_t value) = 0;
    // 1 when the register exists (and *value holds it).
    virtual int GetRegister(const char *name, std::uint32_t *value) = 0;
};
