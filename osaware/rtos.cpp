// The task classes every variant shares, the forwarders to the target services, and the exports.
#include "osaware/rtos.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "osaware/variants.h"

// ---- RegisterTask ----

RegisterTask::RegisterTask() {
    // The order is fixed: the setters, PrintRegisters, Iptr and Wptr reach the pairs by index, 0
    // for iptr up to 4 for creg, so a new pair belongs at the end.
    registers = {{"iptr", 0xdeadbeef},
                 {"wptr", 0xdeadbeef},
                 {"areg", 0xdeadbeef},
                 {"breg", 0xdeadbeef},
                 {"creg", 0xdeadbeef}};
}

void RegisterTask::PrintRegisters(std::string &out) {
    // The two groups print independently. After SetPointers alone, the output is the iptr and wptr
    // lines, and the 0xdeadbeef marks of the other three stay hidden.
    if (pointersValid) {
        AppendRegisterLine(out, registers[0]);
        AppendRegisterLine(out, registers[1]);
    }
    if (registersValid)
        for (std::size_t i = 2; i < 5; ++i)
            AppendRegisterLine(out, registers[i]);
}

void RegisterTask::SetPointers(std::uint32_t iptr, std::uint32_t wptr) {
    registers[0].value = iptr;
    registers[1].value = wptr;
    // Only this call raises the flag; writing to the pairs directly changes the values but not
    // whether they print.
    pointersValid = true;
}

void RegisterTask::SetWorkRegisters(std::uint32_t areg, std::uint32_t breg, std::uint32_t creg) {
    registers[2].value = areg;
    registers[3].value = breg;
    registers[4].value = creg;
    registersValid = true;
}

// ---- Forwarders ----

std::uint32_t RtosInterface::ReadWord(std::uint32_t address, int flag) {
    // A failed read gives the "no process" mark, which ends any queue walk.
    std::uint32_t value = 0x80000000u;
    // The mark is set again on failure because the target may have changed value before it failed.
    if (!target_->ReadWord(address, &value, flag))
        value = 0x80000000u;
    return value;
}

int RtosInterface::WriteWord(std::uint32_t address, std::uint32_t value, int flag) {
    return target_->WriteWord(address, value, flag);
}

int RtosInterface::ReadPeripheral(std::uint32_t address, int size) {
    std::uint32_t value = 0;
    return target_->ReadPeripheral(address, size, &value);
}

int RtosInterface::ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) {
    return target_->ReadWords(address, count, buffer);
}

int RtosInterface::LookupSymbol(const char *name, std::uint32_t *address) {
    return target_->LookupSymbol(name, address);
}

std::uint32_t RtosInterface::GetRegister(const char *name) {
    // A failed read gives 0: no current process.
    std::uint32_t value = 0;
    if (!target_->GetRegister(name, &value))
        value = 0;
    return value;
}

int RtosInterface::SetRegister(const char *name, std::uint32_t value) {
    return target_->SetRegister(name, value);
}

std::string RtosInterface::ReadString(std::uint32_t address) {
    std::string text;
    // A failed read drops any partial text, so the caller cannot tell it from an empty string.
    if (!target_->ReadString(address, &text))
        text.clear();
    if (text.size() > 255)
        text.resize(255);
    return text;
}

std::string RtosInterface::DescribeTask(std::unique_ptr<RtosTask> task) {
    // Ownership moves on to the target's task table, leaving the caller's pointer empty.
    return target_->DescribeTask(std::move(task));
}

// ---- Exports ----

extern "C" RtosInterface *CreateRTOSIF(TargetServices *target, CommandServices *commands, const char *name,
                                       int verbose) {
    if (!name)
        return nullptr;
    std::unique_ptr<RtosInterface> made = MakeVariant(target, commands, name, verbose);
    // Ownership leaves the smart pointer here, so the caller must end with DeleteRTOSIF. An empty
    // result from MakeVariant comes out as a null pointer.
    return made.release();
}

extern "C" void ListRTOS(AwarenessPrinter printer) {
    // These names are written out by hand, apart from MakeVariant, so the two must be kept in
    // step.
    for (const char *line : {"c1rtl\n", "c2rtl\n", "c2rtlmulti\n", "c2ko44\n", "c1ko44\n", "c1tdesc\n",
                             "c2psos\n", "sc1rtl\n", "c2ucos\n"})
        printer(line);
}

// The virtual destructor lets this base pointer destroy the whole variant object.
extern "C" void DeleteRTOSIF(RtosInterface *object) { delete object; }
