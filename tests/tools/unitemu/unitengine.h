// The monitor program of an emulated interface unit: it answers every request of the tap monitor
// protocol over a sparse little-endian target memory, keeps server memory for profile transfers,
// holds or announces debug-unit messages, logs every request, and can be told to misbehave.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using Bytes = std::vector<unsigned char>;

// One request as the unit received it.
struct UnitLogEntry {
    int opcode = 0;
    Bytes bytes; // the whole message, opcode included

    // The little-endian word at a byte offset of the message (0 past its end).
    std::uint32_t WordAt(std::size_t offset) const;
};

enum class FaultKind {
    kDelay,       // answer after a pause
    kDrop,        // do not answer this request
    kDuplicate,   // answer twice
    kWrongOpcode, // first a reply with another opcode, then the right one
    kNegative,    // a negative reply; the text is the unit's error text for request 36
    kDcuFirst,    // a debug-unit message (0x28) before the reply
    kSilence,     // answer nothing from now on
};

// Applies once, to the next request with the opcode (any request when opcode is -1).
struct UnitFault {
    FaultKind kind;
    int opcode = -1;
    int milliseconds = 0;
    std::string text;
    Bytes dcuMessage;

    static UnitFault Delay(int opcode, int milliseconds) {
        return {FaultKind::kDelay, opcode, milliseconds, {}, {}};
    }
    static UnitFault Drop(int opcode) { return {FaultKind::kDrop, opcode, 0, {}, {}}; }
    static UnitFault Duplicate(int opcode) { return {FaultKind::kDuplicate, opcode, 0, {}, {}}; }
    static UnitFault WrongOpcode(int opcode) { return {FaultKind::kWrongOpcode, opcode, 0, {}, {}}; }
    static UnitFault Negative(int opcode, std::string text) {
        return {FaultKind::kNegative, opcode, 0, std::move(text), {}};
    }
    static UnitFault DcuFirst(int opcode, Bytes message) {
        return {FaultKind::kDcuFirst, opcode, 0, {}, std::move(message)};
    }
    static UnitFault Silence(int opcode = -1) { return {FaultKind::kSilence, opcode, 0, {}, {}}; }
};

// A message the unit sends, after a pause when delayMilliseconds is above 0.
struct UnitOutput {
    Bytes bytes;
    int delayMilliseconds = 0;
};

// What stands behind the unit's monitor: a board whose debug unit and processor react to the
// host's requests. Without one the engine is plain memory.
class UnitTarget {
  public:
    virtual ~UnitTarget() = default;
    // The host wrote [address, address + length) with the access flag (1: the debug-unit path).
    virtual void HostWrote(std::uint32_t address, std::uint32_t length, int flag) = 0;
    virtual std::uint32_t JtagControl(std::uint32_t operation, std::uint32_t value) = 0;
    virtual void CoreRequested(std::uint32_t kind, std::uint32_t generation, std::uint32_t base) = 0;
    virtual void ResetRequested() = 0;
    virtual void Disconnected() = 0;
    // The host connected.
    virtual void Connected() {}
    // One turn of the unit's loop: the processor runs its steps.
    virtual void Turn() = 0;
    // True while turns would change something (the loop then turns without waiting for the host).
    virtual bool Runnable() const = 0;
    // The unit has gone: its connections are to close.
    virtual bool Vanished() const = 0;
    // True once after the program ended the run as the simulator's exit ends it: the host's
    // connection is to close, and the next connection finds the board as it powers up.
    virtual bool TakeConnectionEnd() { return false; }
};

class UnitEngine {
  public:
    UnitEngine();

    // Handles one request and gives what the unit sends in answer, in order.
    std::vector<UnitOutput> Handle(const unsigned char *message, std::size_t length);

    // Target memory.
    std::uint32_t ReadWord(std::uint32_t address) const;
    void WriteWord(std::uint32_t address, std::uint32_t value);
    std::uint8_t ReadByte(std::uint32_t address) const;
    void WriteByte(std::uint32_t address, std::uint8_t value);

    // A debug-unit message: held until request 35 on a polled link, else sent at once by the
    // server (TakeUnsolicited).
    void QueueDcuMessage(Bytes message);
    // The messages to send unasked now (event mode only); empties the queue.
    std::vector<Bytes> TakeUnsolicited();
    std::size_t HeldDcuMessages() const { return dcuQueue_.size(); }

    void AddFault(UnitFault fault) { faults_.push_back(std::move(fault)); }

    // The unit's identity and answers.
    std::uint32_t deviceId = 0x1044A02F;
    std::uint32_t privateIds[3] = {0x00440001, 0x0000C0DE, 0x12345678};
    bool connectAnswer = true;
    bool polled = false;
    bool connected = false;

    std::vector<UnitLogEntry> log;
    // The board behind the unit (not owned; none: plain memory). The unit's server gives it a turn
    // after every request and, while it is runnable, whenever the link is quiet.
    UnitTarget *target = nullptr;

  private:
    Bytes Answer(int opcode, const unsigned char *body, std::size_t length, bool negative);
    void ApplyWordOperation(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, int flag, Bytes *reply);

    static constexpr std::uint32_t kPageSize = 4096;
    std::unordered_map<std::uint32_t, std::unique_ptr<unsigned char[]>> pages_;
    std::map<std::uint32_t, Bytes> serverMemory_;
    std::uint32_t nextServerAddress_ = 0x40000000;
    Bytes profileTree_;
    std::deque<Bytes> dcuQueue_;
    std::deque<UnitFault> faults_;
    std::string errorText_ = "no error";
    bool silent_ = false;
};
