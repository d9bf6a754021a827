// The pSOS+ query commands qc, qd, qm, qo, qp, qq, qr, qs, qt and qv, and the pSOS+ form of Print:
// listings and dumps of the kernel's configuration, clock and objects. Text goes out through the
// target services' Printf; a command fails through CommandServices::RaiseError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "osaware/psos.h"

class PsosCommands {
  public:
    explicit PsosCommands(C2PsosInterface &rtos) : rtos_(rtos) {}

    // The ten commands, with the awareness object as their user word.
    static void Register(CommandServices &commands, C2PsosInterface *rtos);
    static void Remove(CommandServices &commands);

    void Qc();
    void Qd();
    [[noreturn]] void Qm();
    void Qo();
    void Qp();
    void Qq();
    void Qr();
    void Qs();
    void Qt();
    void Qv();
    // The object whose ID is the word at the address, printed as one object of its command; 1 when
    // something was printed.
    int Print(std::uint32_t address);

  private:
    void Out(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Flush();
    [[noreturn]] void Fail(const char *text);
    [[noreturn]] void SanityFail(char letter);
    void Dashes(int count);

    std::int32_t Arguments();
    void NoMoreThan(std::int32_t allowed);
    // Argument i as a text, or false when it is a number.
    bool Text(int index, std::string &text);
    PsosSelection Object(int index);
    // The failure letter of a selection: by ID, by name, all.
    static char Letter(const PsosSelection &selection, const char letters[3]);
    void Collect(PsosType type, const PsosSelection &selection, std::vector<PsosRecord> &records, char letter,
                 std::uint32_t messageBuffers = 0);
    [[noreturn]] void NoMatch(const char *what);
    std::uint32_t MessageBuffers(char letter);
    std::uint32_t ConfigWord(int index, char letter);

    void TaskQueue(const PsosRecord &record);
    void TaskLine(const PsosRecord &task, const std::vector<PsosEntry> &objects);
    // One object with its details, as a command that names it prints it.
    void OneTask(const PsosRecord &task, const std::vector<PsosEntry> &objects);
    void TaskHeader();
    void QueueHeader();
    void QueueLine(const PsosRecord &queue);
    // false when a read failed.
    bool QueueDump(const PsosRecord &queue, bool data);
    void RegionHeader();
    void RegionLine(const PsosRecord &region, std::uint32_t regionZeroStart, std::uint32_t largest);
    void OneRegion(const PsosRecord &region, std::uint32_t regionZeroStart, std::uint32_t largest,
                   const std::vector<PsosSegment> &segments);
    void SemaphoreHeader();
    void SemaphoreLine(const PsosRecord &semaphore);
    void OneSemaphore(const PsosRecord &semaphore);
    void PartitionHeader();
    void PartitionLine(const PsosRecord &partition);
    void OnePartition(const PsosRecord &partition);
    void ConfigTable(const char *const *labels, std::size_t count, std::uint32_t address,
                     const char *unreadable);

    C2PsosInterface &rtos_;
    std::string out_;
};
