#include "tests/tools/mkkernel/mkkernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "memory/imagefiles.h"
#include "support/base/byteorder.h"
#include "tests/tools/zobjgen/zobjgen.h"

namespace mkkernel {
namespace {

constexpr std::uint32_t kNoProcess = 0x80000000u;
constexpr std::uint32_t kTrapBlocks = 0x80000040u;
constexpr std::uint32_t kInterruptWords = 0x20000000u;
constexpr std::uint32_t kExecRegister = 0x20000100u;
// Where nothing is mapped: damaged links point here.
constexpr std::uint32_t kUnmapped = 0x7ff00000u;
constexpr std::uint32_t kStackSize = 0x400;

struct SemaphoreClass {
    const char *name;
    bool software;
    const char *version1;
    const char *version2;
};

constexpr SemaphoreClass kSemaphoreClasses[] = {
    {"fifo", false, "semaphore_fifo_class:fifo_c.c", "semaphore_class_fifo_create"},
    {"priority", false, "semaphore_priority_class:prio_c.c", "semaphore_class_priority_create"},
    {"fifo_immortal", false, nullptr, "semaphore_class_fifo_immortal_create"},
    {"fifo_timeout", true, "semaphore_fifo_timeout_class:fifo_ct.c", "semaphore_class_fifo_timeout_create"},
    {"priority_timeout", true, "semaphore_priority_timeout_class:prio_ct.c",
     "semaphore_class_priority_timeout_create"},
    {"binary", true, nullptr, "semaphore_class_binary_create"},
};

std::uint32_t Number(const std::string &text, int line) {
    char *end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0')
        throw DescriptionError("line " + std::to_string(line) + ": not a number: " + text);
    return static_cast<std::uint32_t>(value);
}

struct TaskSpec {
    std::string name;
    std::uint32_t state = 1;
    std::uint32_t priority = 1;
    bool descriptor = true;
    std::uint32_t size = kStackSize;
    std::uint32_t data = 0;
    std::string joiner;
    bool named = true;
};

struct SemaphoreSpec {
    const SemaphoreClass *kind = nullptr;
    std::vector<std::string> waiters;
};

struct ChannelSpec {
    bool soft = true;
    std::string waiter;
    bool unreadable = false;
};

struct InterruptSpec {
    int level = 0;
    bool low = false;
    bool exec = false;
    std::string interrupted;
};

struct Description {
    int version = 2;
    bool versionSymbol = true;
    std::uint32_t versionWord = 2;
    std::uint32_t priorities = 16;
    std::uint32_t levels = 8;
    std::vector<TaskSpec> tasks;
    std::vector<SemaphoreSpec> semaphores;
    std::vector<ChannelSpec> channels;
    std::vector<std::pair<std::uint32_t, std::string>> preempted;
    std::vector<int> traps;
    std::vector<InterruptSpec> interrupts;
    std::vector<std::pair<std::string, std::string>> processes;
    std::vector<std::pair<std::string, std::uint32_t>> registers;
    bool cyclic = false;
    bool unmappedTask = false;
    bool unmappedSemaphore = false;
    bool unmappedChannel = false;
    bool illegalClass = false;
    std::vector<std::string> omitted;
};

// "key=value" or a bare flag.
std::pair<std::string, std::string> Option(const std::string &word) {
    std::size_t equals = word.find('=');
    if (equals == std::string::npos)
        return {word, ""};
    return {word.substr(0, equals), word.substr(equals + 1)};
}

Description Parse(const std::string &text) {
    Description d;
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    while (std::getline(lines, raw)) {
        ++line;
        if (std::size_t hash = raw.find('#'); hash != std::string::npos)
            raw.erase(hash);
        std::istringstream in(raw);
        std::vector<std::string> words;
        for (std::string word; in >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        auto bad = [&]() {
            return DescriptionError("line " + std::to_string(line) + ": cannot read: " + raw);
        };
        auto need = [&](std::size_t count) {
            if (words.size() < count)
                throw bad();
        };
        const std::string &what = words[0];
        if (what == "version") {
            need(2);
            if (words[1] == "none") {
                d.versionSymbol = false;
            } else {
                d.versionWord = Number(words[1], line);
                d.version = d.versionWord == 1 ? 1 : 2;
            }
        } else if (what == "priorities") {
            need(2);
            d.priorities = Number(words[1], line);
        } else if (what == "levels") {
            need(2);
            d.levels = Number(words[1], line);
        } else if (what == "task") {
            need(2);
            TaskSpec task;
            task.name = words[1];
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "state")
                    task.state = Number(value, line);
                else if (key == "priority")
                    task.priority = Number(value, line);
                else if (key == "nodesc")
                    task.descriptor = false;
                else if (key == "size")
                    task.size = Number(value, line);
                else if (key == "data")
                    task.data = Number(value, line);
                else if (key == "joiner")
                    task.joiner = value;
                else if (key == "noname")
                    task.named = false;
                else
                    throw bad();
            }
            d.tasks.push_back(task);
        } else if (what == "semaphore") {
            need(2);
            SemaphoreSpec semaphore;
            for (const SemaphoreClass &kind : kSemaphoreClasses)
                if (words[1] == kind.name)
                    semaphore.kind = &kind;
            if (!semaphore.kind)
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key != "waiters")
                    throw bad();
                std::istringstream names(value);
                for (std::string name; std::getline(names, name, ',');)
                    semaphore.waiters.push_back(name);
            }
            d.semaphores.push_back(semaphore);
        } else if (what == "channel") {
            need(2);
            ChannelSpec channel;
            if (words[1] != "soft" && words[1] != "hard")
                throw bad();
            channel.soft = words[1] == "soft";
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "waiter")
                    channel.waiter = value;
                else if (key == "unreadable")
                    channel.unreadable = true;
                else
                    throw bad();
            }
            d.channels.push_back(channel);
        } else if (what == "preempted") {
            need(3);
            d.preempted.emplace_back(Number(words[1], line), words[2]);
        } else if (what == "trap") {
            need(2);
            std::uint32_t n = Number(words[1], line);
            if (n > 7)
                throw bad();
            d.traps.push_back(static_cast<int>(n));
        } else if (what == "interrupt") {
            need(2);
            InterruptSpec interrupt;
            interrupt.level = static_cast<int>(Number(words[1], line));
            if (interrupt.level > 31)
                throw bad();
            for (std::size_t i = 2; i < words.size(); ++i) {
                auto [key, value] = Option(words[i]);
                if (key == "low")
                    interrupt.low = true;
                else if (key == "exec")
                    interrupt.exec = true;
                else if (key == "interrupted")
                    interrupt.interrupted = value;
                else
                    throw bad();
            }
            d.interrupts.push_back(interrupt);
        } else if (what == "executing" || what == "interrupted" || what == "scheduled" || what == "timer") {
            need(2);
            d.processes.emplace_back(what, words[1]);
        } else if (what == "register") {
            need(3);
            d.registers.emplace_back(words[1], Number(words[2], line));
        } else if (what == "damage") {
            need(2);
            if (words[1] == "cyclic")
                d.cyclic = true;
            else if (words[1] == "omit" && words.size() >= 3)
                d.omitted.push_back(words[2]);
            else if (words[1] == "unmapped-task")
                d.unmappedTask = true;
            else if (words[1] == "unmapped-semaphore")
                d.unmappedSemaphore = true;
            else if (words[1] == "unmapped-channel")
                d.unmappedChannel = true;
            else if (words[1] == "illegal-class")
                d.illegalClass = true;
            else
                throw bad();
        } else {
            throw bad();
        }
    }
    return d;
}

class Layout {
  public:
    explicit Layout(Image &image) : image_(image) {}

    std::uint32_t Allocate(std::uint32_t bytes) {
        std::uint32_t at = next_;
        next_ += (bytes + 15) & ~15u;
        for (std::uint32_t offset = 0; offset < bytes; offset += 4)
            image_.words.emplace(at + offset, 0);
        return at;
    }
    void Word(std::uint32_t address, std::uint32_t value) { image_.words[address] = value; }
    void String(std::uint32_t address, const std::string &text) {
        image_.strings[address] = text;
        for (std::size_t i = 0; i <= text.size(); i += 4) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4 && i + b < text.size(); ++b)
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + b])) << (8 * b);
            Word(address + static_cast<std::uint32_t>(i), word);
        }
    }
    void Symbol(const std::string &name, std::uint32_t address) { image_.symbols[name] = address; }

  private:
    Image &image_;
    std::uint32_t next_ = 0x80001000u;
};

const Image::Task &Find(const Image &image, const std::string &name) {
    auto found = image.tasks.find(name);
    if (found == image.tasks.end())
        throw DescriptionError("no task named " + name);
    return found->second;
}

} // namespace

Image Build(const std::string &description) {
    Description d = Parse(description);
    Image image;
    Layout layout(image);
    const bool v1 = d.version == 1;

    // The processor's queues are empty unless described.
    for (const char *name : {"fptr0", "bptr0", "fptr1", "bptr1", "timer0", "timer1"})
        image.registers[name] = kNoProcess;
    for (const char *name : {"status", "shstatus", "priority"})
        image.registers[name] = 0;

    // The trap blocks live in the processor's reserved words at the bottom of RAM.
    for (std::uint32_t offset = 0; offset < 0x1000; offset += 4)
        image.words[0x80000000u + offset] = 0;
    for (std::uint32_t i = 0; i < 8; ++i)
        image.words[0x80000000u + 4 * i] = kNoProcess;

    auto global = [&](const std::string &name, std::uint32_t value) {
        std::uint32_t at = layout.Allocate(4);
        layout.Word(at, value);
        layout.Symbol(name, at);
        return at;
    };
    if (d.versionSymbol)
        global(v1 ? "ko44_interface_version" : "kernel_version_interface", d.versionWord);
    global(v1 ? "ko44_num_task_priorities" : "task_priorities", d.priorities);
    global("InterruptLevels", d.levels);
    std::uint32_t taskClass = global(v1 ? "task_class_create:create.c" : "task_class_create", 0);
    std::uint32_t channelClass = global(v1 ? "chan_class:chan_c.c" : "chan_class_create", 0);

    // Tasks: the task_t, the descriptor and the stack, whose first bytes hold the name.
    std::vector<std::uint32_t> taskAddresses;
    for (const TaskSpec &spec : d.tasks) {
        Image::Task task;
        task.taskAddress = layout.Allocate(9 * 4);
        task.stackSize = spec.size;
        task.stackBase = layout.Allocate(spec.size);
        task.wptr = task.stackBase + spec.size / 2;
        task.iptr = 0x40000000u + task.taskAddress;
        layout.Word(task.wptr - 4, task.iptr);
        layout.Word(task.wptr - 8, kNoProcess);
        layout.Word(task.wptr - 16, kNoProcess);
        if (spec.named)
            layout.String(task.stackBase, spec.name);
        std::uint32_t t = task.taskAddress;
        layout.Word(t, taskClass);
        if (v1)
            layout.Word(t + 4, spec.state);
        else
            layout.Word(t + 8, spec.state);
        if (spec.descriptor) {
            std::uint32_t tdesc = layout.Allocate(6 * 4);
            layout.Word(tdesc + 4, task.wptr);
            layout.Word(tdesc + 8, task.iptr);
            layout.Word(tdesc + 16, spec.priority);
            layout.Word(t + 12, tdesc);
        }
        layout.Word(t + 16, task.stackBase);
        layout.Word(t + 20, spec.size);
        layout.Word(t + 28, spec.data);
        image.tasks[spec.name] = task;
        taskAddresses.push_back(t);
    }
    for (const TaskSpec &spec : d.tasks)
        if (!spec.joiner.empty())
            layout.Word(image.tasks[spec.name].taskAddress + 32, Find(image, spec.joiner).wptr);
    const std::uint32_t nextTask = v1 ? 8 : 4;
    for (std::size_t i = 0; i + 1 < taskAddresses.size(); ++i)
        layout.Word(taskAddresses[i] + nextTask, taskAddresses[i + 1]);
    if (!taskAddresses.empty()) {
        std::uint32_t last = taskAddresses.back() + nextTask;
        if (d.cyclic)
            layout.Word(last, taskAddresses.front());
        else if (d.unmappedTask)
            layout.Word(last, kUnmapped);
    }
    global(v1 ? "TaskListHead" : "task_list",
           taskAddresses.empty() ? (d.unmappedTask ? kUnmapped : 0) : taskAddresses.front());

    // Semaphores with their queues: hardware queues link at wptr - 8, software ones at wptr + 8
    // (version 1) or + 12 (version 2), and an empty software queue's front is the semaphore itself.
    std::map<const SemaphoreClass *, std::uint32_t> classes;
    std::vector<std::uint32_t> semaphores;
    for (const SemaphoreSpec &spec : d.semaphores) {
        if (!classes.count(spec.kind)) {
            const char *symbol = v1 ? spec.kind->version1 : spec.kind->version2;
            if (!symbol)
                throw DescriptionError(std::string("no version-1 class ") + spec.kind->name);
            classes[spec.kind] = global(symbol, 0);
        }
        std::uint32_t s = layout.Allocate(6 * 4);
        layout.Word(s, d.illegalClass ? 0x1234u : classes[spec.kind]);
        std::uint32_t front = spec.kind->software ? s : kNoProcess;
        std::uint32_t back = spec.kind->software ? s : kNoProcess;
        const std::uint32_t link = spec.kind->software ? (v1 ? 8u : 12u) : static_cast<std::uint32_t>(-8);
        for (std::size_t i = 0; i < spec.waiters.size(); ++i) {
            std::uint32_t w = Find(image, spec.waiters[i]).wptr;
            if (i == 0)
                front = w;
            back = w;
            std::uint32_t next = i + 1 < spec.waiters.size() ? Find(image, spec.waiters[i + 1]).wptr
                                                             : (spec.kind->software ? s : kNoProcess);
            layout.Word(w + link, next);
        }
        layout.Word(s + (v1 ? 8 : 12), front);
        layout.Word(s + (v1 ? 12 : 16), back);
        semaphores.push_back(s);
    }
    const std::uint32_t nextSemaphore = v1 ? 20 : 4;
    for (std::size_t i = 0; i + 1 < semaphores.size(); ++i)
        layout.Word(semaphores[i] + nextSemaphore, semaphores[i + 1]);
    if (d.unmappedSemaphore && !semaphores.empty())
        layout.Word(semaphores.back() + nextSemaphore, kUnmapped);
    global(v1 ? "ko44_semaphore_head" : "semaphore_list",
           semaphores.empty() ? (d.unmappedSemaphore ? kUnmapped : 0) : semaphores.front());

    // Channels: a soft channel points at its own soft channel word, a hard one at a channel word.
    std::vector<std::uint32_t> channels;
    for (const ChannelSpec &spec : d.channels) {
        std::uint32_t c = layout.Allocate(4 * 4);
        layout.Word(c, channelClass);
        std::uint32_t waiter = spec.waiter.empty() ? kNoProcess : Find(image, spec.waiter).wptr;
        std::uint32_t softWord = c + (v1 ? 8 : 12);
        std::uint32_t pointer = softWord;
        if (spec.soft) {
            layout.Word(softWord, waiter);
            if (spec.unreadable)
                throw DescriptionError("a soft channel's pointer is always readable");
        } else {
            pointer = spec.unreadable ? kUnmapped : layout.Allocate(4);
            if (!spec.unreadable)
                layout.Word(pointer, waiter);
            layout.Word(softWord, kNoProcess);
        }
        layout.Word(c + (v1 ? 4 : 8), pointer);
        channels.push_back(c);
    }
    const std::uint32_t nextChannel = v1 ? 12 : 4;
    for (std::size_t i = 0; i + 1 < channels.size(); ++i)
        layout.Word(channels[i] + nextChannel, channels[i + 1]);
    if (d.unmappedChannel && !channels.empty())
        layout.Word(channels.back() + nextChannel, kUnmapped);
    global(v1 ? "ko44_chan_head" : "chan_list",
           channels.empty() ? (d.unmappedChannel ? kUnmapped : 0) : channels.front());

    // The kernel's task queue: one 14-word record per priority.
    // Damaged counts stay small in memory: what lies past the laid records is unmapped.
    constexpr std::uint32_t kMostRecords = 64;
    std::uint32_t records = d.priorities < kMostRecords ? d.priorities : kMostRecords;
    std::uint32_t queue = layout.Allocate(56 * records);
    layout.Symbol("TaskQueue:kernel.c", queue);
    for (const auto &[priority, name] : d.preempted) {
        if (priority >= records)
            throw DescriptionError("preempted priority out of range");
        const Image::Task &task = Find(image, name);
        std::uint32_t record = queue + 56 * priority;
        layout.Word(record + 8, 1);
        layout.Word(record + 20, task.wptr);
        layout.Word(record + 24, task.iptr);
        layout.Word(record + 28, 0xa0000000u + priority);
        layout.Word(record + 32, 0xb0000000u + priority);
        layout.Word(record + 36, 0xc0000000u + priority);
    }

    // Exception stacks: version 2 one pair per exception, version 1 one per interrupt level only.
    std::uint32_t exceptions = d.levels + 8;
    std::uint32_t pairs = v1 ? d.levels : exceptions;
    if (pairs > kMostRecords)
        pairs = kMostRecords;
    std::uint32_t table = layout.Allocate(8 * pairs);
    layout.Symbol(v1 ? "InterruptStack" : "exception_stack", table);
    auto stackPair = [&](std::uint32_t n, std::uint32_t base) {
        std::uint32_t index = v1 ? n - 8 : n;
        if (v1 && n < 8)
            throw DescriptionError("version 1 keeps no trap stacks");
        if (index >= pairs)
            throw DescriptionError("exception outside the interrupt levels");
        layout.Word(table + 8 * index, base);
        layout.Word(table + 8 * index + 4, kStackSize);
    };
    for (int n : d.traps) {
        std::uint32_t base = layout.Allocate(kStackSize);
        stackPair(static_cast<std::uint32_t>(n), base);
        std::uint32_t block = kTrapBlocks + 32u * static_cast<std::uint32_t>(n);
        layout.Word(block + 8, base + kStackSize / 2);
        layout.Word(block + 12, 0x40000100u + static_cast<std::uint32_t>(n));
    }
    std::uint32_t exec = 0;
    for (std::uint32_t level = 0; level < 32; ++level)
        image.peripherals[kInterruptWords + 4 * level] = 0;
    for (const InterruptSpec &spec : d.interrupts) {
        std::uint32_t base = layout.Allocate(kStackSize);
        stackPair(8u + static_cast<std::uint32_t>(spec.level), base);
        std::uint32_t block = base + kStackSize / 2;
        std::uint32_t wdesc = (block + 32) | (spec.low ? 1u : 0u);
        image.peripherals[kInterruptWords + 4u * static_cast<std::uint32_t>(spec.level)] = wdesc;
        layout.Word(block + 28, 0x40000200u + static_cast<std::uint32_t>(spec.level));
        if (spec.exec)
            exec |= 1u << spec.level;
        if (!spec.interrupted.empty()) {
            const Image::Task &task = Find(image, spec.interrupted);
            layout.Word(block, 0x80000000u);
            layout.Word(block + 4, task.wptr);
            layout.Word(block + 8, task.iptr);
            layout.Word(block + 12, 0xa1);
            layout.Word(block + 16, 0xb1);
            layout.Word(block + 20, 0xc1);
        }
    }
    image.peripherals[kExecRegister] = exec;

    // The processor's processes and queues.
    std::uint32_t back0 = kNoProcess;
    std::uint32_t timerBack = kNoProcess;
    for (const auto &[kind, name] : d.processes) {
        const Image::Task &task = Find(image, name);
        if (kind == "executing" || kind == "interrupted") {
            const std::string prefix = kind == "executing" ? "" : "sh";
            image.registers[prefix + "status"] = 0x80000000u;
            image.registers[prefix + "iptr"] = task.iptr;
            image.registers[prefix + "wptr"] = task.wptr;
            image.registers[prefix + "areg"] = 0xa2;
            image.registers[prefix + "breg"] = 0xb2;
            image.registers[prefix + "creg"] = 0xc2;
        } else if (kind == "scheduled") {
            if (back0 == kNoProcess)
                image.registers["fptr0"] = task.wptr;
            else
                layout.Word(back0 - 8, task.wptr);
            back0 = task.wptr;
            image.registers["bptr0"] = task.wptr;
        } else {
            if (timerBack == kNoProcess)
                image.registers["timer0"] = task.wptr;
            else
                layout.Word(timerBack - 16, task.wptr);
            timerBack = task.wptr;
        }
    }
    for (const auto &[name, value] : d.registers)
        image.registers[name] = value;

    for (const std::string &name : d.omitted)
        image.symbols.erase(name);
    return image;
}

const std::vector<std::string> kRegisters = {
    "status", "iptr",   "wptr",   "areg",  "breg",  "creg",  "priority", "shstatus", "shiptr", "shwptr",
    "shareg", "shbreg", "shcreg", "fptr0", "bptr0", "fptr1", "bptr1",    "timer0",   "timer1"};

const std::vector<std::string> kSymbols = {"kernel_version_interface",
                                           "ko44_interface_version",
                                           "ko44_num_task_priorities",
                                           "task_priorities",
                                           "TaskListHead",
                                           "task_list",
                                           "ko44_semaphore_head",
                                           "semaphore_list",
                                           "InterruptStack",
                                           "exception_stack",
                                           "InterruptLevels",
                                           "TaskQueue:kernel.c",
                                           "ko44_chan_head",
                                           "chan_list",
                                           "chan_class:chan_c.c",
                                           "chan_class_create",
                                           "task_class_create:create.c",
                                           "task_class_create",
                                           "semaphore_fifo_class:fifo_c.c",
                                           "semaphore_class_fifo_create",
                                           "semaphore_fifo_timeout_class:fifo_ct.c",
                                           "semaphore_class_fifo_timeout_create",
                                           "semaphore_class_binary_create",
                                           "semaphore_class_priority_create"};

std::string FuzzInput(const Image &image) {
    std::string out;
    auto word = [&](std::uint32_t value) {
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>(value >> (8 * b) & 0xff);
    };
    for (const std::string &name : kRegisters) {
        auto found = image.registers.find(name);
        word(found == image.registers.end() ? 0 : found->second);
    }
    for (const std::string &name : kSymbols) {
        auto found = image.symbols.find(name);
        word(found == image.symbols.end() ? 0xffffffffu : found->second);
    }
    for (const auto &[address, value] : image.peripherals) {
        word(address);
        word(value);
    }
    for (const auto &[address, value] : image.words) {
        word(address);
        word(value);
    }
    return out;
}

namespace {

constexpr std::uint32_t kRamBase = 0x80000000u;
constexpr std::uint32_t kPeripheralSize = 0x200;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The bytes of a range of words, zero where nothing is laid.
std::vector<unsigned char> Bytes(const std::map<std::uint32_t, std::uint32_t> &words, std::uint32_t base,
                                 std::uint32_t size) {
    std::vector<unsigned char> bytes(size);
    for (auto at = words.lower_bound(base); at != words.end() && at->first - base < size; ++at)
        if (at->first - base + 4 <= size)
            PutU32LE(&bytes[at->first - base], at->second);
    return bytes;
}

// The debug file: one data section over the RAM segment; module 0 is kernel.c, every other file
// named by a "name:file" symbol is a module of its own (the symbol's static "name@file").
std::string DebugDescription(const Image &image, std::uint32_t ramSize) {
    std::vector<std::string> files = {"kernel.c"};
    for (const auto &[name, address] : image.symbols)
        if (std::size_t colon = name.find(':'); colon != std::string::npos) {
            std::string file = name.substr(colon + 1);
            if (std::find(files.begin(), files.end(), file) == files.end())
                files.push_back(file);
        }
    std::ostringstream d;
    d << "DEBUG_FILE\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\n"
      << "HEADER_SECTION \"header\" " << Hex(kRamBase) << "\n"
      << "RAW_DEBUG \"debug\" <>\nPATCH_BYTES \"patch\" <00 00 00 00>\n"
      << "SECTION_TABLE \"sections\"\nROW 0 \".data\" " << Hex(kRamBase) << " " << Hex(ramSize)
      << " 3\nEND_TABLE\nSYMBOL_TABLE \"symbols\"\n";
    int id = 1;
    for (const auto &[name, address] : image.symbols) {
        if (address < kRamBase || address - kRamBase >= ramSize)
            continue;
        std::string text = name;
        std::size_t module = 0;
        if (std::size_t colon = name.find(':'); colon != std::string::npos) {
            text = name.substr(0, colon) + "@" + name.substr(colon + 1);
            module = static_cast<std::size_t>(std::find(files.begin(), files.end(), name.substr(colon + 1)) -
                                              files.begin());
        }
        d << "ROW 0x200 \"" << text << "\" " << module << " " << id++ << " \"\" 0 " << Hex(address - kRamBase)
          << "\n";
    }
    d << "END_TABLE\nMODULE_MAP \"modules\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string object = files[i].substr(0, files[i].rfind('.')) + ".zob";
        d << "ROW \"" << object << "\" \"/kernel\" \"" << files[i] << "\" \"\" \"\" \"/kernel\" @m" << i
          << " -1 0 0 0 0\n";
    }
    d << "END_TABLE\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        d << "START_MODULE 0x0E1E66FF 0x7E042 2 \"m" << i << "\"\nMARK m" << i << "\nEND_MODULE\n";
    d << "END_MODULE\n";
    return d.str();
}

// The linked unit: its region record names the RAM segment, which its data section fills.
std::string LinkedUnitDescription(std::uint32_t ramSize) {
    auto bytes = [](std::uint32_t value) {
        std::string text;
        char piece[4];
        for (int b = 0; b < 4; ++b) {
            std::snprintf(piece, sizeof piece, " %02x", value >> (8 * b) & 0xff);
            text += piece;
        }
        return text;
    };
    std::ostringstream d;
    d << "LINKED_UNIT\nSTART_MODULE 0x0E1E66FF 0x7E042 2 \"1st\"\nVERSION \"qp44link\" \"kernel\"\n"
      << "SYMBOL 0x82 \"origin\"\nSECTION 2 0 \"region\" " << Hex(kRamBase + ramSize) << " :region\n"
      << "SET_LOAD_POINT $region\nLOAD_TEXT <00 00 00 00 00 00 00 00" << bytes(kRamBase) << bytes(ramSize)
      << ">\nDEFINE_SYMBOL 0 " << Hex(kRamBase) << "\nDEFINE_MAIN 0\n"
      << "SECTION 0x33 0 \".data\" " << Hex(kRamBase) << " :data\nSET_LOAD_POINT $data\nADJUST_POINT "
      << Hex(ramSize) << "\nEND_MODULE\n";
    return d.str();
}

} // namespace

DebuggerFiles DebuggerForm(const Image &image, const std::string &imageName) {
    std::uint32_t ramEnd = kRamBase;
    for (auto at = image.words.lower_bound(kRamBase); at != image.words.end(); ++at)
        ramEnd = at->first + 4;
    const std::uint32_t ramSize = ((ramEnd - kRamBase) + 0xfff) & ~0xfffu;

    DebuggerFiles files;
    std::vector<unsigned char> ram = Bytes(image.words, kRamBase, ramSize);
    std::vector<unsigned char> peripherals = Bytes(image.peripherals, kInterruptWords, kPeripheralSize);
    FormatHexRecords(files.hex, kInterruptWords, peripherals.data(), peripherals.size());
    FormatHexRecords(files.hex, kRamBase, ram.data(), ram.size());

    std::ostringstream script;
    script << "processor " << image.processor << "\n"
           << "memory ram " << Hex(kRamBase) << " " << ramSize << " RAM\n"
           << "memory peripheral " << Hex(kInterruptWords) << " " << kPeripheralSize << " PERIPHERAL\n"
           << "fill " << imageName << "\n";
    for (const auto &[name, value] : image.registers)
        script << "modify -register " << name << " " << Hex(value) << "\n";
    files.script = script.str();

    zobjgen::Generator generator;
    files.debugFile = generator.Render(DebugDescription(image, ramSize));
    files.linkedUnit = generator.Render(LinkedUnitDescription(ramSize));
    return files;
}

} // namespace mkkernel
