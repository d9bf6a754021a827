// Kernel images for the KO/44 awareness tests: lays the kernel's data structures into target memory
// from a text description, with the symbols, peripheral words and processor registers a debugger
// would see.
//
// The description has one statement a line ('#' starts a comment); numbers are decimal or 0x hex:
//   core c1|c2                the processor (default c2); on c1 the kernel keeps its C1 structures:
//                             9-word task descriptors, the task queue state, the software timer
//                             list, exception vectors and blocks
//   version 1|2|none|N        interface version word (none: no version symbol; N: a bad value)
//   priorities N              number of task priorities
//   levels N                  interrupt levels
//   task NAME [state=S] [priority=P] [nodesc] [size=N] [data=W] [joiner=TASK] [noname]
//   semaphore fifo|priority|fifo_immortal|fifo_timeout|priority_timeout|binary [waiters=A,B,...]
//   channel soft|hard [waiter=TASK] [unreadable]
//   preempted PRIORITY TASK   a preempted task in the kernel's task queue (areg/breg/creg fixed)
//   trap N                    a trap handler with its stack (exception N, 0 to 7)
//   interrupt L [low] [exec] [interrupted=TASK] [nested=L2]   (c1: exec marks the handler active in
//                             its vector; nested: the handler interrupted the handler of level L2)
//   executing TASK | interrupted TASK | scheduled TASK | timer TASK   the processor's processes
//                             (c1: scheduled is the descriptor queue, timer the kernel's timer list)
//   handling L                (c1) the processor executes the handler of interrupt level L
//   register NAME VALUE
//   damage cyclic | omit SYMBOL | unmapped-task | unmapped-semaphore | unmapped-channel | illegal-class
//   mqueue [timeout] [sent=N] [free=N] [receivers=TASK,...] [freewaiters=TASK,...]
//   partition fixed|simple|heap [size=N] [blocksize=N] [free=N]   (free: blocks, or bytes if simple)
//   variable NAME TYPE OBJECT  a variable of the program whose type is an alias TYPE (of int) placed
//                              over a task's task_t or an object (semaphoreN, channelN, mqueueN,
//                              partitionN, counted from 0 in the order described)
// A task's state is the raw version-1 state word or version-2 state byte (default 1, active).
//
// pSOS+ (beside the KO/44 structures, which the pSOS+ awareness falls back on):
//   psos [prepc] [pna] [nmsgbuf=N]   the anchor, node and configuration tables, system data, object table
//   ptask NAME [index=N] [flags=F] [priority=P] [mode=M] [awaits=INDEX] [ticks=T] [events=E] [timers=N]
//         [running]                  a task: its tcb (status flags F), timers and stack
//   pqueue NAME [index=N] [own=N] [limit=N] [prio] [variable] [messages=LEN,LAID/CLAIMED,...] [waiters=T,...]
//   psemaphore NAME [index=N] [count=N] [prio] [waiters=T,...]
//   pregion NAME [index=N] [unitsize=N] [map=UNITS,-UNITS,...] [tail=BYTES] [prio] [deleteoverride]
//           [waiters=T,...]          a unit map of free (positive) and used (negative) segments
//   ppartition NAME [index=N] [bufsize=N] [buffers=N] [free=N] [deleteoverride]
//   pclock date=Y-M-D time=H:M:S [tickrate=N] [ticks=N]   the time of day is set (else not)
//   pversion KF_VER|psos_id TEXT
//   pvariable NAME OBJECT      an int variable of the program holding the object's ID
//   damage unreadable-node | looping-bucket | queue-overflow   (no anchor: damage omit anchor)
// Objects take the next index of their type (regions from 0, the others from 1) unless given one.
// uC/OS:
//   ucos                       the workspace range table and the priority table of control blocks
//   utask PRIORITY [state=S] [status=W]   a task, named T<priority> for executing and the others
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkkernel {

// What the generator lays out. The words hold every mapped RAM word (name strings included);
// `strings` repeats the task names by address for readers that take strings whole.
struct Image {
    std::string processor = "qp44c2";
    std::map<std::uint32_t, std::uint32_t> words;
    std::map<std::uint32_t, std::uint32_t> peripherals;
    std::map<std::string, std::uint32_t> symbols;
    std::map<std::uint32_t, std::string> strings;
    std::map<std::string, std::uint32_t> registers;
    // Stack ranges and workspace pointers of the described tasks, by name.
    struct Task {
        std::uint32_t taskAddress = 0;
        std::uint32_t stackBase = 0;
        std::uint32_t stackSize = 0;
        std::uint32_t wptr = 0;
        std::uint32_t iptr = 0;
        // The task descriptor (0: none).
        std::uint32_t descriptor = 0;
    };
    std::map<std::string, Task> tasks;
    // The control blocks of the pSOS+ objects (tasks included) by name, and the first message buffer
    // of each queue.
    std::map<std::string, std::uint32_t> objects;
    std::map<std::string, std::uint32_t> messages;
    // Typed variables of the generated program (module kernel.c): an int, or an alias of int by
    // its name.
    struct Variable {
        std::string name;
        std::uint32_t address = 0;
        std::string type = "int";
    };
    std::vector<Variable> variables;
    // The pSOS+ object IDs by name.
    std::map<std::string, std::uint32_t> ids;
};

class DescriptionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The image of a description; a malformed line raises DescriptionError naming it.
Image Build(const std::string &description);

// The debugger form of an image, as the contents of four files named after a base name:
// - `script`: the dump script `core -load` runs: the processor, a RAM segment over every laid word, a
//   PERIPHERAL segment at 0x20000000 for the interrupt handler words and the exec register, `fill`
//   of the hex image, and a `modify -register` line per processor register;
// - `hex`: the two segments' contents in hex records;
// - `linkedUnit` and `debugFile`: the base name's .lku and .dbg; the debug file carries every kernel
//   symbol, globals as plain data symbols and "name:file" symbols as statics of module file.
struct DebuggerFiles {
    std::string script;
    std::string hex;
    std::vector<unsigned char> linkedUnit;
    std::vector<unsigned char> debugFile;
};
// `imageName` is the name the script's `fill` line gives the hex image.
DebuggerFiles DebuggerForm(const Image &image, const std::string &imageName);

// The fuzz target's input form of an image: the words of `kRegisters` in order, the addresses of
// `kSymbols` in order (0xffffffff: not defined), then (address, value) word pairs of memory, pairs
// at 0x20000000 to 0x200001ff being peripheral words. Words are little-endian.
extern const std::vector<std::string> kRegisters;
extern const std::vector<std::string> kSymbols;
std::string FuzzInput(const Image &image);
// The same form with the symbols of another kernel: those of pSOS+ and uC/OS.
extern const std::vector<std::string> kPsosSymbols;
std::string FuzzInput(const Image &image, const std::vector<std::string> &symbols);

} // namespace mkkernel
