// The named registers of an address space: memory-mapped device registers with a size and an access
// kind, and processor registers; registers may be put into named groups ("cpu" holds the cpu
// registers).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RegisterTableEntry {
  public:
    explicit RegisterTableEntry(const char *name) : name(name ? name : "") {}
    virtual ~RegisterTableEntry() = default;
    RegisterTableEntry(const RegisterTableEntry &) = delete;
    RegisterTableEntry &operator=(const RegisterTableEntry &) = delete;

    std::string name;
};

class RegisterGroup : public RegisterTableEntry {
  public:
    using RegisterTableEntry::RegisterTableEntry;
};

class RegisterDef : public RegisterTableEntry {
  public:
    // Access kinds.
    static constexpr int kReadOnly = 0;
    static constexpr int kWriteOnly = 1;
    static constexpr int kReadWrite = 2;
    static constexpr int kCpu = 3;

    // procedure: the name of a display procedure, or none.
    RegisterDef(const char *name, std::uint32_t address, int size, int access, RegisterGroup *group,
                const char *procedure);

    void Set(std::uint32_t address, int size, int access, RegisterGroup *group, const char *procedure);
    // The definition line, through the debugger's output.
    void Print() const;
    // The definition line as text.
    std::string Describe() const;

    std::uint32_t address = 0;
    int size = 4;
    int access = kReadWrite;
    RegisterGroup *group = nullptr; // not owned
    bool hasProcedure = false;
    std::string procedure;
};

class RegisterTable {
  public:
    RegisterTable() = default;
    RegisterTable(const RegisterTable &) = delete;
    RegisterTable &operator=(const RegisterTable &) = delete;

    // Appends; a register (group) of that name already present is error 50.
    void Add(std::unique_ptr<RegisterDef> reg);
    void AddGroup(std::unique_ptr<RegisterGroup> group);
    RegisterDef *FindRegister(const char *name) const;
    RegisterGroup *FindGroup(const char *name) const;
    // Prints the registers of the group of that name, else the register of that name; whether
    // anything was printed.
    bool List(const char *name) const;
    // Deletes the registers of the group of that name and the group, else every register of that name.
    void Delete(const char *name);
    // Deletes every register and then every group.
    void Clear();

    const std::vector<std::unique_ptr<RegisterDef>> &Registers() const { return registers_; }
    const std::vector<std::unique_ptr<RegisterGroup>> &Groups() const { return groups_; }

  private:
    std::vector<std::unique_ptr<RegisterDef>> registers_;
    std::vector<std::unique_ptr<RegisterGroup>> groups_;
};
