// The KO/44 object printers behind Print of the KO/44 variants: "task_t", "semaphore_t",
// "message_queue_t", "partition_t" and, on the C2 core, "chan_t". Each reads the object at an
// address, classifies it with the class table and builds a text of at most 1,024 characters naming
// its kind, its state and the tasks waiting on it, described by the debugger's own task lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "osaware/ko44.h"

class Ko44Printer {
  public:
    // `channelClasses` is the C2 channel class table; none on the C1 core, which has no channels.
    Ko44Printer(RtosInterface &rtos, TargetServices &target, Ko44Kernel &kernel,
                const std::array<std::uint32_t, 2> *channelClasses);

    // Prints the object of a known type name and answers 1; 0 for any other name.
    int Print(const char *typeName, std::uint32_t address);

  private:
    // The text's characters left of its 1,024.
    std::size_t Left() const;
    // Appends what fits of the text.
    void Append(const std::string &text);
    void Appendf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Warn(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The debugger's line of the task identified by iptr and wptr, given the state.
    void Describe(std::uint32_t iptr, std::uint32_t wptr, const std::string &state);

    // The common handling of address 0, an unreadable object and a class outside the noun's group;
    // false when the text is complete. `kind` gets the class's kind text.
    bool Classify(std::uint32_t address, std::uint32_t *words, int count, const char *noun,
                  const char *structure, const char *unreadable, const char *classNoun, const char **kind,
                  const char *(*find)(Ko44Printer &, std::uint32_t));
    const char *SemaphoreKind(std::uint32_t classWord) const;

    void Task(std::uint32_t address);
    void Semaphore(std::uint32_t address);
    void MessageQueue(std::uint32_t address);
    void Channel(std::uint32_t address);
    void Partition(std::uint32_t address);
    void WaitingTasks(const std::uint32_t *semaphore, std::uint32_t address, const char *text,
                      const char *state, std::size_t reserve, bool timeout);
    // The walks over the queue of the semaphore at `a` on the C2 and the C1 core; false when a
    // warning ended the walk.
    bool WaitingWorkspaces(std::uint32_t a, std::uint32_t front, std::uint32_t back, const char *state,
                           std::size_t reserve, bool timeout);
    bool WaitingDescriptors(std::uint32_t a, std::uint32_t front, std::uint32_t back, const char *state,
                            std::size_t reserve, bool timeout);

    RtosInterface &rtos_;
    TargetServices &target_;
    Ko44Kernel &kernel_;
    const std::array<std::uint32_t, 2> *channelClasses_;
    std::string text_;
};
