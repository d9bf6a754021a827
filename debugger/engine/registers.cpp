/*
 * Holds the registers and register groups of an address space in two lists searched by name. A
 * register points at its group without owning it, so Delete and Clear remove registers before the
 * groups they point to. A group and a register may share a name, and List and Delete then take the
 * group.
 */
#include "debugger/engine/registers.h"

#include <algorithm>

#include "debugger/engine/output.h"
#include "support/base/byteorder.h"

RegisterDef::RegisterDef(const char *name, std::uint32_t address, int size, int access, RegisterGroup *group,
                         const char *procedure)
    : RegisterTableEntry(name) {
    Set(address, size, access, group, procedure);
}

// Overwrites everything but the name, which lets a register be redefined in place while pointers
// to it stay valid.
void RegisterDef::Set(std::uint32_t newAddress, int newSize, int newAccess, RegisterGroup *newGroup,
                      const char *newProcedure) {
    address = newAddress;
    size = newSize;
    access = newAccess;
    group = newGroup;
    // Kept apart from the text because an empty procedure name is still a procedure, while null
    // means none.
    hasProcedure = newProcedure != nullptr;
    procedure = newProcedure ? newProcedure : "";
}

// A read-only register "ctrl" of size 2 at 0x20 gives "ctrl(00000020) halfword accessed readonly".
// Cpu registers show neither address nor size.
std::string RegisterDef::Describe() const {
    std::string line = name;
    if (access == kCpu) {
        line += " cpu register";
    } else {
        const char *sizeWord = size == 1 ? "byte" : size == 2 ? "halfword" : size == 4 ? "word" : "";
        const char *accessWord = access == kReadOnly    ? "readonly"
                                 : access == kWriteOnly ? "writeonly"
                                                        : "readwrite";
        // The address without its 0x prefix: eight hexadecimal digits.
        line += "(" + FormatHex32(address).substr(2) + ") " + sizeWord + " accessed " + accessWord;
    }
    if (group)
        line += " in group " + group->name;
    if (hasProcedure)
        line += " display procedure " + procedure;
    line += "\n";
    return line;
}

void RegisterDef::Print() const { DebugOutput(Describe()); }

void RegisterTable::Add(std::unique_ptr<RegisterDef> reg) {
    if (FindRegister(reg->name.c_str()))
        DebugError(50, "register name already defined");
    registers_.push_back(std::move(reg));
}

void RegisterTable::AddGroup(std::unique_ptr<RegisterGroup> group) {
    if (FindGroup(group->name.c_str()))
        DebugError(50, "register group name already defined");
    groups_.push_back(std::move(group));
}

// A null name finds nothing. The pointer stays valid while other registers are added, since the
// vector moves only the owning pointers.
RegisterDef *RegisterTable::FindRegister(const char *name) const {
    for (const auto &reg : registers_)
        if (name && reg->name == name)
            return reg.get();
    return nullptr;
}

RegisterGroup *RegisterTable::FindGroup(const char *name) const {
    for (const auto &group : groups_)
        if (name && group->name == name)
            return group.get();
    return nullptr;
}

// A group with no registers gives false, even when a register of the same name exists.
bool RegisterTable::List(const char *name) const {
    bool printed = false;
    if (RegisterGroup *group = FindGroup(name)) {
        for (const auto &reg : registers_)
            if (reg->group == group) {
                reg->Print();
                printed = true;
            }
    } else if (RegisterDef *reg = FindRegister(name)) {
        reg->Print();
        printed = true;
    }
    return printed;
}

void RegisterTable::Delete(const char *name) {
    if (RegisterGroup *group = FindGroup(name)) {
        // Members are matched by group pointer, so they have to go while the group still exists.
        std::erase_if(registers_, [group](const auto &reg) { return reg->group == group; });
        std::erase_if(groups_, [group](const auto &g) { return g.get() == group; });
        return;
    }
    std::erase_if(registers_, [name](const auto &reg) { return name && reg->name == name; });
}

void RegisterTable::Clear() {
    registers_.clear();
    groups_.clear();
}
