// Fakes of the debugger's side for the plug-in's tests: target services over sparse little-endian
// memory, registers by name and symbols, with captured output; and command services that record
// registrations and take scripted arguments.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "osaware/rtos.h"
#include "tests/tools/mkkernel/mkkernel.h"

class FakeTargetServices : public TargetServices {
  public:
    // A word at any address: an unaligned one is put together from the two words it spans.
    int ReadWord(std::uint32_t address, std::uint32_t *value, int) override {
        ++reads;
        const std::uint32_t shift = 8 * (address & 3);
        auto low = words.find(address & ~3u);
        if (low == words.end())
            return 0;
        if (shift == 0) {
            *value = low->second;
            return 1;
        }
        auto high = words.find((address & ~3u) + 4);
        if (high == words.end())
            return 0;
        *value = low->second >> shift | high->second << (32 - shift);
        return 1;
    }
    int WriteWord(std::uint32_t address, std::uint32_t value, int) override {
        words[address] = value;
        return 1;
    }
    int ReadPeripheral(std::uint32_t address, int, std::uint32_t *value) override {
        ++reads;
        auto found = peripherals.find(address);
        if (found == peripherals.end())
            return 0;
        *value = found->second;
        return 1;
    }
    int ReadWords(std::uint32_t address, int count, std::uint32_t *buffer) override {
        ++reads;
        for (int i = 0; i < count; ++i) {
            auto found = words.find(address + 4 * static_cast<std::uint32_t>(i));
            if (found == words.end())
                return 0;
            buffer[i] = found->second;
        }
        return 1;
    }
    int LookupSymbol(const char *name, std::uint32_t *address) override {
        auto found = symbols.find(name);
        if (found == symbols.end())
            return 0;
        *address = found->second;
        return 1;
    }
    int GetRegister(const char *name, std::uint32_t *value) override {
        auto found = registers.find(name);
        if (found == registers.end())
            return 0;
        *value = found->second;
        return 1;
    }
    int SetRegister(const char *name, std::uint32_t value) override {
        registers[name] = value;
        return 1;
    }
    int ReadString(std::uint32_t address, std::string *text) override {
        auto found = strings.find(address);
        if (found == strings.end())
            return 0;
        *text = found->second;
        return 1;
    }
    // Takes the task over and writes a fixed text with its wptr and state.
    std::string DescribeTask(std::unique_ptr<RtosTask> task) override {
        std::string state;
        task->PrintState(state);
        char text[64];
        std::snprintf(text, sizeof text, "task wptr 0x%x %s", static_cast<unsigned>(task->Wptr()),
                      state.c_str());
        described.push_back(std::move(task));
        return text;
    }
    void Printf(const char *format, ...) override {
        va_list args;
        va_start(args, format);
        char *text = nullptr;
        if (vasprintf(&text, format, args) >= 0) {
            printed += text;
            std::free(text);
        }
        va_end(args);
    }
    void SelectProgram(int id) override { program = id; }

    // A saved process at wptr: its iptr at wptr - 4 and its links.
    void Process(std::uint32_t wptr, std::uint32_t iptr, std::uint32_t next = 0x80000000u,
                 std::uint32_t timerNext = 0x80000000u) {
        words[(wptr & ~1u) - 4] = iptr;
        words[(wptr & ~1u) - 8] = next;
        words[(wptr & ~1u) - 16] = timerNext;
    }

    std::map<std::uint32_t, std::uint32_t> words;
    std::map<std::uint32_t, std::uint32_t> peripherals;
    std::map<std::string, std::uint32_t> registers;
    std::map<std::string, std::uint32_t> symbols;
    std::map<std::uint32_t, std::string> strings;
    std::string printed;
    std::vector<std::unique_ptr<RtosTask>> described;
    int program = -2;
    // Calls of ReadWord, ReadWords and ReadPeripheral.
    int reads = 0;
};

// Fills a fake target with a generated kernel image.
inline void LoadImage(FakeTargetServices &target, const mkkernel::Image &image) {
    target.words = image.words;
    target.peripherals = image.peripherals;
    target.symbols = image.symbols;
    target.strings = image.strings;
    target.registers = image.registers;
}

// Fills a fake target from a fuzz input in the form mkkernel writes: the words of
// mkkernel::kRegisters, the addresses of `symbols` (0xffffffff: not defined), then (address, value)
// word pairs, those at 0x20000000 to 0x200001ff being peripheral words. At most `pairs` pairs.
inline void LoadFuzzInput(FakeTargetServices &target, const std::uint8_t *data, std::size_t size,
                          const std::vector<std::string> &symbols, int pairs = 8192) {
    std::size_t at = 0;
    auto word = [&](std::uint32_t *value) {
        if (at + 4 > size)
            return false;
        std::memcpy(value, data + at, 4);
        at += 4;
        return true;
    };
    std::uint32_t value = 0;
    for (const std::string &name : mkkernel::kRegisters)
        target.registers[name] = word(&value) ? value : 0;
    for (const std::string &name : symbols)
        if (word(&value) && value != 0xffffffffu)
            target.symbols[name] = value;
    std::uint32_t address = 0;
    for (int n = 0; n < pairs && word(&address) && word(&value); ++n) {
        if (address >= 0x20000000u && address < 0x20000200u)
            target.peripherals[address] = value;
        else
            target.words[address & ~3u] = value;
    }
}

class FakeCommandServices : public CommandServices {
  public:
    int RegisterCommand(const char *name, CLUserHandler handler, const char *help,
                        std::intptr_t user) override {
        commands[name] = {handler, user};
        helps[name] = help;
        return 1;
    }
    int RemoveCommand(const char *name) override { return static_cast<int>(commands.erase(name)); }
    std::int32_t ArgumentCount() override { return static_cast<std::int32_t>(arguments.size()); }
    std::int32_t Argument(int index, CLValueRecord *value) override {
        *value = arguments[static_cast<std::size_t>(index)];
        return 1;
    }
    void SetResult(int, const CLValueRecord &value) override { result = value.integer; }
    // The language raises an error; here the text is recorded and thrown.
    [[noreturn]] void RaiseError(const char *message) override {
        error = message;
        throw CommandError{message};
    }
    struct CommandError {
        std::string text;
    };
    // Runs a registered command with the arguments set.
    void Run(const std::string &name) { commands.at(name).first(commands.at(name).second); }

    std::map<std::string, std::pair<CLUserHandler, std::intptr_t>> commands;
    std::map<std::string, std::string> helps;
    std::vector<CLValueRecord> arguments;
    std::int32_t result = -1;
    std::string error;
};

// Sets an environment variable for one scope (none: removes it).
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    std::string old_;
    bool hadOld_ = false;
};
