/*
 * Keeps procedures and their call arcs in lists that grow at the head, and turns the whole tree
 * into a flat run of 32-bit words and back. Pack sorts first, because an arc is written as its
 * callee's position in the sorted list. Unpack rebuilds the tree through AddProcedure and AddArc,
 * resolving those positions to pointers before it sorts. Sorting is lazy: adding a procedure
 * clears isSorted_, and Sort, which Pack and FindProcedure both call, does nothing while that flag
 * is set.
 */
#include "profiletree/profiletree.h"

#include <algorithm>

#include "support/base/byteorder.h"

namespace {

constexpr std::size_t kHeaderWords = 10;
constexpr std::size_t kTrailerWords = 4;

// Reads words from a buffer, refusing to run past its end.
class WordReader {
  public:
    WordReader(const std::uint8_t *data, std::size_t words) : data_(data), words_(words) {}
    std::size_t Left() const { return words_ - next_; }
    // Does not test for the end itself: the caller first compares Left() with the number of words
    // it is about to read.
    std::uint32_t Next() { return GetU32LE(data_ + 4 * next_++); }

  private:
    const std::uint8_t *data_;
    std::size_t words_;
    std::size_t next_ = 0;
};

} // namespace

// The public counters and idle settings stay as they are; Reset sets those. Procedure pointers
// handed out earlier dangle after this, since the list owns the procedures.
void ProfileTree::Free() {
    procedures_.clear();
    idleTrace_.clear();
    arcCount_ = 0;
    isSorted_ = false;
}

void ProfileTree::Reset() {
    Free();
    tickTime = unknownCount = idleCount = idleStart = 0;
    idleMode = 1;
    idleCapacity = 1000;
    idleEntries = idleStartTime = sampleMode = samplePeriod = idleAnalysis = sampling = 0;
}

ProfileProcedure *ProfileTree::AddProcedure(std::uint32_t low, std::uint32_t high, std::uint32_t id) {
    auto procedure = std::make_unique<ProfileProcedure>();
    procedure->low = low;
    procedure->high = high;
    procedure->id = id;
    // The list holds owning pointers, so the returned address stays good when later adds or a sort
    // move the entries about.
    procedures_.push_front(std::move(procedure));
    isSorted_ = false;
    return procedures_.front().get();
}

ProfileArc *ProfileTree::AddArc(ProfileProcedure *procedure, ProfileProcedure *callee) {
    procedure->arcs.push_front(ProfileArc{callee, 0, 0});
    ++arcCount_;
    return &procedure->arcs.front();
}

void ProfileTree::Sort() {
    if (procedures_.empty() || isSorted_)
        return;
    // Ranges that contain one another keep their list order: a stable sort on (low, high).
    std::stable_sort(procedures_.begin(), procedures_.end(), [](const auto &a, const auto &b) {
        return a->low != b->low ? a->low < b->low : a->high < b->high;
    });
    // Pack writes these numbers in place of callee pointers, so they must match the positions in
    // the list.
    std::uint32_t index = 0;
    for (auto &procedure : procedures_)
        procedure->index = index++;
    isSorted_ = true;
}

std::vector<IdleEntry> ProfileTree::IdleEntriesInOrder() const {
    std::vector<IdleEntry> entries;
    std::size_t ring = idleTrace_.size();
    // idleEntries is set apart from the ring's size, so the smaller of the two is used. An empty
    // ring gives 0, and the loop with its modulo never runs.
    std::size_t count = std::min<std::size_t>(idleEntries, ring);
    // A ring that has filled starts at its oldest entry; otherwise at slot 0.
    std::size_t first = idleEntries >= idleCapacity && ring ? idleStart % ring : 0;
    // With three slots, three entries and idleStart 2, the slots are read in the order 2, 0, 1.
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(idleTrace_[(first + i) % ring]);
    return entries;
}

std::vector<std::uint8_t> ProfileTree::Pack() {
    Sort();
    std::vector<IdleEntry> idle = IdleEntriesInOrder();
    // This sum must match the words written below, as put has no bounds check. Three procedures
    // with three arcs in all and two idle entries give 14 + 4 + 3 * 6 + 3 * 3 = 45 words, or 180
    // bytes.
    std::size_t words = kHeaderWords + kTrailerWords + 2 * idle.size();
    for (const auto &procedure : procedures_)
        words += 5 + 1 + 3 * procedure->arcs.size();
    std::vector<std::uint8_t> buffer(4 * words);
    std::size_t at = 0;
    auto put = [&](std::uint32_t word) {
        PutU32LE(buffer.data() + at, word);
        at += 4;
    };
    std::uint32_t arcs = 0;
    for (const auto &procedure : procedures_)
        arcs += static_cast<std::uint32_t>(procedure->arcs.size());
    for (std::uint32_t word : {static_cast<std::uint32_t>(buffer.size()), ProcedureCount(), arcs, idleCount,
                               unknownCount, tickTime, sampleMode, samplePeriod, idleAnalysis, sampling})
        put(word);
    for (const auto &p : procedures_)
        for (std::uint32_t word : {p->low, p->high, p->id, p->reserved, p->count})
            put(word);
    for (const auto &p : procedures_) {
        put(static_cast<std::uint32_t>(p->arcs.size()));
        for (const ProfileArc &arc : p->arcs) {
            put(arc.callee ? arc.callee->index : 0);
            put(arc.count);
            put(arc.reserved);
        }
    }
    // idleStart is not written: the entries go out oldest first, so an unpacked ring starts at
    // slot 0.
    for (std::uint32_t word : {idleCapacity, idleMode, static_cast<std::uint32_t>(idle.size()), idleStartTime})
        put(word);
    for (const IdleEntry &entry : idle) {
        put(entry.busy);
        put(entry.idle);
    }
    return buffer;
}

std::unique_ptr<ProfileTree> ProfileTree::Unpack(const std::uint8_t *buffer, std::size_t length) {
    // This tree stays empty and is what a rejected buffer returns. The data goes into a second
    // tree, so a half-filled one never reaches the caller.
    auto tree = std::make_unique<ProfileTree>();
    // Every count is checked against the words really there before anything is read or allocated.
    if (!buffer || length % 4 != 0 || length / 4 < kHeaderWords || GetU32LE(buffer) != length)
        return tree;
    WordReader in(buffer, length / 4);
    in.Next(); // the length
    std::uint32_t procedureCount = in.Next();
    in.Next(); // the arc count is counted again
    auto read = std::make_unique<ProfileTree>();
    read->idleCount = in.Next();
    read->unknownCount = in.Next();
    read->tickTime = in.Next();
    read->sampleMode = in.Next();
    read->samplePeriod = in.Next();
    read->idleAnalysis = in.Next();
    read->sampling = in.Next();
    // Without procedures the trailer is not read: the header values are returned and the idle
    // fields keep their defaults.
    if (procedureCount == 0)
        return read;
    // Dividing the words left avoids overflow in 5 * procedureCount: 0x40000000 * 5 would wrap to
    // 0x40000000 in 32 bits.
    if (procedureCount > in.Left() / 5)
        return tree;
    // Callee numbers refer to the buffer's order, while AddProcedure builds the list in reverse,
    // so this keeps the procedures as they were read.
    std::vector<ProfileProcedure *> byRead;
    byRead.reserve(procedureCount);
    for (std::uint32_t i = 0; i < procedureCount; ++i) {
        // Declarators are evaluated from left to right, which reading the words in order depends
        // on; function arguments would not guarantee that.
        std::uint32_t low = in.Next(), high = in.Next(), id = in.Next();
        ProfileProcedure *procedure = read->AddProcedure(low, high, id);
        procedure->reserved = in.Next();
        procedure->count = in.Next();
        byRead.push_back(procedure);
    }
    for (ProfileProcedure *procedure : byRead) {
        if (in.Left() < 1)
            return tree;
        std::uint32_t arcs = in.Next();
        if (arcs > in.Left() / 3)
            return tree;
        for (std::uint32_t a = 0; a < arcs; ++a) {
            std::uint32_t callee = in.Next(), count = in.Next(), reserved = in.Next();
            if (callee >= procedureCount)
                continue; // a callee outside the tree
            ProfileArc *arc = read->AddArc(procedure, byRead[callee]);
            arc->count = count;
            arc->reserved = reserved;
        }
    }
    read->Sort();
    if (in.Left() < kTrailerWords)
        return tree;
    read->idleCapacity = in.Next();
    read->idleMode = in.Next();
    read->idleEntries = in.Next();
    read->idleStartTime = in.Next();
    if (read->idleCapacity > kMaxIdleCapacity) {
        // A ring that cannot be allocated.
        read->idleCapacity = 0;
        read->idleEntries = 0;
    }
    // The ring is filled by index below, so entries beyond its capacity are cut: 5000 entries in a
    // ring of 4 count as 4.
    read->idleEntries = std::min(read->idleEntries, read->idleCapacity);
    if (read->idleEntries > in.Left() / 2)
        return tree;
    read->idleTrace_.resize(read->idleCapacity);
    for (std::uint32_t i = 0; i < read->idleEntries; ++i) {
        read->idleTrace_[i].busy = in.Next();
        read->idleTrace_[i].idle = in.Next();
    }
    return read;
}

ProfileProcedure *ProfileTree::FindProcedure(std::uint32_t address) {
    Sort();
    auto after = std::upper_bound(procedures_.begin(), procedures_.end(), address,
                                  [](std::uint32_t a, const auto &p) { return a < p->low; });
    if (after == procedures_.begin())
        return nullptr;
    // The last procedure whose low is at or below the address. With ranges starting at 0x100,
    // 0x200 and 0x300, address 0x250 picks the one at 0x200, and its high then decides.
    ProfileProcedure *candidate = std::prev(after)->get();
    return address <= candidate->high ? candidate : nullptr;
}
