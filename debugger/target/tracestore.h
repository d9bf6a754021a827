// The host side's store of jump-trace words: an unbounded sequence of 32-bit words in a chain of
// fixed-size blocks, a cursor that walks it, and the reader of trace data files (one "0x%x" word at
// the start of each line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

// One block of the chain: its words and its neighbours.
struct TraceBlock {
    std::unique_ptr<std::uint32_t[]> words;
    TraceBlock *next = nullptr;
    TraceBlock *previous = nullptr;
};

class TraceStore {
  public:
    // The words one block holds.
    static constexpr std::size_t kBlockWords = 0x10000;

    TraceStore() = default;
    TraceStore(const TraceStore &) = delete;
    TraceStore &operator=(const TraceStore &) = delete;

    // Appends a word; a new block is linked behind the last when that is full (or there is none).
    // std::bad_alloc when the block cannot be had; the store is then as it was.
    void Append(std::uint32_t word) {
        if (lastCount_ == kBlockWords)
            AddBlocks(1);
        last_->words[lastCount_++] = word;
        ++total_;
    }
    // Appends all the words, or none of them (std::bad_alloc when the blocks cannot be had).
    void Append(std::span<const std::uint32_t> words);

    TraceBlock *First() const { return blocks_.empty() ? nullptr : blocks_.front().get(); }
    TraceBlock *Last() const { return last_; }
    // The block holding word n (below Total()).
    TraceBlock *BlockAt(std::size_t n) const { return blocks_[n / kBlockWords].get(); }
    // The number of words in the last block (0 without blocks).
    std::size_t LastCount() const { return last_ ? lastCount_ : 0; }
    std::size_t Capacity() const { return kBlockWords; }
    std::size_t Total() const { return total_; }
    std::size_t BlockCount() const { return blocks_.size(); }

  private:
    // Links count new blocks behind the last; the last of them becomes the last block, empty.
    void AddBlocks(std::size_t count);

    std::vector<std::unique_ptr<TraceBlock>> blocks_;
    TraceBlock *last_ = nullptr;
    std::size_t lastCount_ = kBlockWords; // no room until there is a block
    std::size_t total_ = 0;
};

// A cursor over one store.
class TraceReader {
  public:
    explicit TraceReader(const TraceStore *store) : store_(store) { Rewind(); }

    // On the first word; at the end when the store is empty.
    void Rewind();
    // On word n: false (and the cursor unchanged) when n is negative, not below the total, or the
    // store is empty.
    bool Seek(std::int64_t n);
    // One word on: at the end after the last word held.
    void Advance() {
        if (atEnd_)
            return;
        if (index_ + 1 < BlockWords()) {
            ++index_;
        } else if (block_->next) {
            block_ = block_->next;
            index_ = 0;
        } else {
            atEnd_ = true;
        }
    }

    bool AtEnd() const { return atEnd_; }
    // The word under the cursor, 0 when the cursor has no block.
    std::uint32_t Word() const { return block_ ? block_->words[index_] : 0; }
    TraceBlock *Block() const { return block_; }
    std::size_t Index() const { return index_; }

  private:
    // The words held by the current block.
    std::size_t BlockWords() const {
        return block_ == store_->Last() ? store_->LastCount() : TraceStore::kBlockWords;
    }

    const TraceStore *store_;
    TraceBlock *block_ = nullptr;
    std::size_t index_ = 0;
    bool atEnd_ = true;
};

// What reading a trace data file came to.
enum class TraceFileStatus {
    kEnd,       // the whole file was read
    kReadError, // reading stopped before the end of the file
    kNoMemory,  // a block for the words could not be had
};

// The longest part of a data file line that is looked at; the rest of a longer line is skipped.
inline constexpr std::size_t kTraceLineLength = 255;

// The characters a word takes at the start of a data file line ("0x%08x").
inline constexpr std::size_t kTraceWordLength = 10;
// Writes a word as a data file line starts it: "0x" and eight lower-case hexadecimal digits.
inline void FormatTraceWord(std::uint32_t word, char *out) {
    constexpr char kDigits[] = "0123456789abcdef";
    out[0] = '0';
    out[1] = 'x';
    for (int i = 9; i >= 2; --i, word >>= 4)
        out[i] = kDigits[word & 15];
}

// The word at the start of a data file line: true when the line begins with a number read as "0x%x".
bool ParseTraceLine(const char *line, std::uint32_t *word);

// Reads a trace data file to its end: every line's word is appended to the store and counted in
// *count. The words appended before a failure stay.
TraceFileStatus ReadTraceData(std::FILE *file, TraceStore &store, std::int64_t *count);
