// The profile tree: the procedures of the profiled programs with their counts and the calls between
// them, and the target's idle periods. The debugger builds it and sends it packed to whoever counts
// (the simulator or a target module); the counting side sends it back, packed in the same form, with
// the counts filled in. The packed form is a wire format of 32-bit little-endian words.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct ProfileProcedure;

struct ProfileArc {
    ProfileProcedure *callee = nullptr;
    std::uint32_t count = 0;
    std::uint32_t reserved = 0;
};

struct ProfileProcedure {
    std::uint32_t low = 0;  // first address
    std::uint32_t high = 0; // last address, inclusive
    std::uint32_t reserved = 0;
    std::uint32_t count = 0;
    std::uint32_t id = 0;
    // Newest first: each arc is added at the head.
    std::deque<ProfileArc> arcs;
    std::uint32_t index = 0; // position once sorted
};

struct IdleEntry {
    std::uint32_t busy = 0; // microseconds the target ran
    std::uint32_t idle = 0; // microseconds it was idle after that
};

class ProfileTree {
  public:
    // The largest idle ring a packed tree may ask for (entries); a larger one counts as a ring that
    // cannot be allocated.
    static constexpr std::uint32_t kMaxIdleCapacity = 1u << 20;

    ProfileTree() = default;
    ProfileTree(const ProfileTree &) = delete;
    ProfileTree &operator=(const ProfileTree &) = delete;

    // Back to the defaults: no procedures, no idle ring, idleCapacity 1000, idleMode 1.
    void Reset();
    // Deletes every procedure and arc and the idle ring.
    void Free();

    // A new procedure at the head of the list.
    ProfileProcedure *AddProcedure(std::uint32_t low, std::uint32_t high, std::uint32_t id);
    // A new arc (count 0) at the head of the procedure's arcs.
    ProfileArc *AddArc(ProfileProcedure *procedure, ProfileProcedure *callee);
    // Orders the procedures by low, then high (stable), and numbers them 0, 1, ...
    void Sort();
    // The packed form (sorts first).
    std::vector<std::uint8_t> Pack();
    // A tree from a packed buffer. A buffer whose first word is not its length, that is no whole
    // number of words, or whose counts run past its end gives the empty tree.
    static std::unique_ptr<ProfileTree> Unpack(const std::uint8_t *buffer, std::size_t length);
    // The procedure holding the address (binary search over the sorted procedures), or none.
    ProfileProcedure *FindProcedure(std::uint32_t address);

    // The procedures: in index order once sorted, else newest first.
    const std::deque<std::unique_ptr<ProfileProcedure>> &Procedures() const { return procedures_; }
    std::uint32_t ProcedureCount() const { return static_cast<std::uint32_t>(procedures_.size()); }
    std::uint32_t ArcCount() const { return arcCount_; }
    // The idle ring: idleCapacity slots, idleEntries of them used, the oldest at idleStart.
    std::vector<IdleEntry> &IdleTrace() { return idleTrace_; }
    const std::vector<IdleEntry> &IdleTrace() const { return idleTrace_; }
    // The recorded idle entries, oldest first.
    std::vector<IdleEntry> IdleEntriesInOrder() const;
    bool IsSorted() const { return isSorted_; }

    std::uint32_t tickTime = 0;
    std::uint32_t unknownCount = 0;
    std::uint32_t idleCount = 0;
    std::uint32_t idleStart = 0;
    std::uint32_t idleMode = 1;
    std::uint32_t idleCapacity = 1000;
    std::uint32_t idleEntries = 0;
    std::uint32_t idleStartTime = 0;
    std::uint32_t sampleMode = 0;
    std::uint32_t samplePeriod = 0;
    std::uint32_t idleAnalysis = 0;
    std::uint32_t sampling = 0;

  private:
    std::deque<std::unique_ptr<ProfileProcedure>> procedures_;
    std::vector<IdleEntry> idleTrace_;
    std::uint32_t arcCount_ = 0;
    bool isSorted_ = false;
};
