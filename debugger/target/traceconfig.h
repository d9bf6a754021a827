// Jump trace on the host: the per-space trace configuration. It keeps the buffer settings chosen
// with `tracebuffer` and programs them into the target through the space's trace interface,
// collects the trace words uploaded from the target in an unbounded store, prints settings,
// statistics and the debug unit's registers, and writes and reads the trace files: the data file
// "<name>.trc" (one word a line) and the include file "<name>.in" (the script that rebuilds the
// trace's context). The commands `trace`, `tracebuffer`, `tracedump` and `traceload` are its front.
#pragma once

#include "debugger/engine/traceconfig.h"
#include "debugger/target/tracestore.h"

#include <cstdint>
#include <memory>
#include <string>

class AddressSpace;

class TraceConfig : public SpaceTraceConfig {
  public:
    // Record bits.
    static constexpr int kRecordFrom = 1;
    static constexpr int kRecordTo = 2;
    // The bytes one upload takes from the target at most.
    static constexpr std::uint32_t kUploadBytes = 262144;

    // Settings cleared, an empty store.
    explicit TraceConfig(AddressSpace *space);
    ~TraceConfig() override;

    // The space's TraceOn, then the trace start events go.
    void TraceOn();
    // The space's TraceOff, then the trace start and stop events go.
    void TraceOff();
    // A new empty store; both upload counts 0.
    void Clear();
    // The trace start and stop events go, ResetStore, then the space's TraceReset.
    void Reset();
    // As Clear, and one-shot off.
    void ResetStore();
    // The upload counts and, while the buffer is set up, how tracing starts and stops.
    void Print();
    // Print, then the second-generation debug unit's registers.
    void PrintVerbose();
    void SetSize(std::int32_t words) { size_ = words; }
    void SetLocation(std::uint32_t address) { location_ = address; }
    void SetRecord(int bits) { record_ = bits; }
    void SetWrap(bool flag) {
        wrap_ = flag;
        oneShot_ = false;
    }
    void SetOneShot() {
        wrap_ = false;
        oneShot_ = true;
    }
    void SetStall(bool flag) { stall_ = flag; }
    // Programs the settings into the target: the space's TraceReset, then its SetJumpTrace.
    void SetJumpTrace();
    // The buffer settings.
    void PrintBuffer();
    // PrintBuffer, then the two jump-trace registers.
    void PrintBufferVerbose();
    // With a name: the data and include files of that name; without: the words printed (jump-from
    // words shown less one). From word start (0 or more), count words (-1: all).
    void Dump(const char *name, bool source, std::int64_t start, std::int64_t count);
    // Runs the include file of the name, then reads its data file into a fresh store.
    void Load(const char *name);
    // Takes the trace from the target into the store.
    void Upload() override;

    // The include file's text.
    std::string IncludeText() const;

    std::int64_t WordsUploaded() const { return wordsUploaded_; }
    std::int64_t BuffersUploaded() const { return buffersUploaded_; }
    int Record() const { return record_; }
    std::uint32_t Location() const { return location_; }
    std::int32_t Size() const { return size_; }
    bool OneShot() const { return oneShot_; }
    bool Wrap() const { return wrap_; }
    bool Stall() const { return stall_; }
    const TraceStore &Store() const { return *store_; }

  private:
    // Removes every event of the table whose action is one of the mask's.
    void RemoveTraceEvents(std::uint32_t actions);
    // The source annotation of a word ("" when no enabled program of the space holds it).
    std::string Annotation(std::uint32_t address) const;

    std::int64_t wordsUploaded_ = 0;
    std::int64_t buffersUploaded_ = 0;
    int record_ = 0;
    std::uint32_t location_ = 0;
    std::int32_t size_ = 0;
    bool oneShot_ = false;
    bool wrap_ = false;
    bool stall_ = false;
    std::unique_ptr<TraceStore> store_;
    std::unique_ptr<TraceReader> reader_;
};

// The trace configuration of a space: error 43 when the space has none.
TraceConfig &TraceConfigOf(AddressSpace *space);

// Installs the trace-configuration factory and the four trace commands.
void InstallTrace();
