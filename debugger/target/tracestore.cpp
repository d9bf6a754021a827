/*
 * Keeps a growing sequence of words in linked blocks, walks it with a cursor and fills it from
 * text files. ReadTraceData turns lines into words with ParseTraceLine and passes them in batches
 * to Append, which gets its blocks from AddBlocks. The vector owns the blocks and finds one by
 * number, while the raw links serve the walk. TraceReader asks the store for its counts as it
 * steps, so words appended during a walk are still reached until the cursor has come to its end.
 */
#include "debugger/target/tracestore.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

// ---- TraceStore ----

void TraceStore::AddBlocks(std::size_t count) {
    // Every block is had before any is linked, so a failure leaves the store as it was.
    std::vector<std::unique_ptr<TraceBlock>> fresh;
    fresh.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto block = std::make_unique<TraceBlock>();
        block->words = std::make_unique_for_overwrite<std::uint32_t[]>(kBlockWords);
        fresh.push_back(std::move(block));
    }
    // Room is made here because push_back below must not throw once the links have begun to
    // change.
    blocks_.reserve(blocks_.size() + count);
    for (auto &block : fresh) {
        block->previous = last_;
        if (last_)
            last_->next = block.get();
        last_ = block.get();
        blocks_.push_back(std::move(block));
    }
    lastCount_ = 0;
}

void TraceStore::Append(std::span<const std::uint32_t> words) {
    const std::size_t size = words.size();
    // With 65000 words in the last block, 1000 more split into 536 for it and 464 for one new
    // block. Without blocks lastCount_ equals kBlockWords, so first is 0 and the null oldLast is
    // never written through.
    const std::size_t first = std::min(kBlockWords - lastCount_, size); // what the last block takes
    const std::size_t rest = size - first;
    TraceBlock *const oldLast = last_;
    const std::size_t oldCount = lastCount_;
    if (rest > 0)
        AddBlocks((rest + kBlockWords - 1) / kBlockWords);
    // Copying waits until AddBlocks has succeeded, and uses the saved count because AddBlocks sets
    // lastCount_ to 0.
    if (first > 0)
        std::memcpy(oldLast->words.get() + oldCount, words.data(), first * sizeof(std::uint32_t));
    if (rest == 0) {
        lastCount_ = oldCount + first;
    } else {
        std::size_t done = first;
        for (TraceBlock *block = oldLast ? oldLast->next : First(); done < size; block = block->next) {
            const std::size_t n = std::min(kBlockWords, size - done);
            std::memcpy(block->words.get(), words.data() + done, n * sizeof(std::uint32_t));
            done += n;
            lastCount_ = n;
        }
    }
    total_ += size;
}

// ---- TraceReader ----

void TraceReader::Rewind() {
    block_ = store_->First();
    index_ = 0;
    atEnd_ = store_->Total() == 0;
}

bool TraceReader::Seek(std::int64_t n) {
    if (n < 0 || store_->Total() == 0 || static_cast<std::uint64_t>(n) >= store_->Total())
        return false;
    const auto at = static_cast<std::size_t>(n);
    block_ = store_->BlockAt(at);
    index_ = at % TraceStore::kBlockWords;
    // Seek also revives a cursor that had run off the end, which Advance alone would leave there.
    atEnd_ = false;
    return true;
}

// ---- Trace data files ----

bool ParseTraceLine(const char *line, std::uint32_t *word) {
    if (line[0] != '0' || line[1] != 'x')
        return false;
    // The common line: at most eight digits right after the prefix. Anything else (blanks, a sign,
    // a second prefix, more digits) is read exactly as "0x%x" reads it.
    const char *p = line + 2;
    // from_chars would stop after the 0 of "0x0x12" and report 0, where sscanf takes the second
    // prefix and gives 0x12.
    if (!(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        std::uint32_t value = 0;
        const auto [end, error] = std::from_chars(p, p + std::strlen(p), value, 16);
        if (error == std::errc() && end - p <= 8) {
            *word = value;
            return true;
        }
    }
    unsigned int value = 0;
    if (std::sscanf(line, "0x%x", &value) != 1)
        return false;
    *word = value;
    return true;
}

TraceFileStatus ReadTraceData(std::FILE *file, TraceStore &store, std::int64_t *count) {
    std::vector<std::uint32_t> batch;
    batch.reserve(4096);
    auto flush = [&]() -> bool {
        try {
            store.Append(batch);
        } catch (const std::bad_alloc &) {
            return false;
        }
        *count += static_cast<std::int64_t>(batch.size());
        batch.clear();
        return true;
    };
    char line[kTraceLineLength + 1];
    while (std::fgets(line, sizeof line, file)) {
        const std::size_t length = std::strlen(line);
        // A longer line is read to its end; only its first part is looked at.
        if (length == kTraceLineLength && line[length - 1] != '\n') {
            int c;
            while ((c = getc_unlocked(file)) != EOF && c != '\n') {
            }
        }
        std::uint32_t word = 0;
        if (!ParseTraceLine(line, &word))
            continue;
        batch.push_back(word);
        if (batch.size() == batch.capacity() && !flush())
            return TraceFileStatus::kNoMemory;
    }
    // Stores the last partial batch, also after a read error, before ferror tells the two endings
    // apart.
    if (!flush())
        return TraceFileStatus::kNoMemory;
    return std::ferror(file) ? TraceFileStatus::kReadError : TraceFileStatus::kEnd;
}
