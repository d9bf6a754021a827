// The decoder of the third-generation unit's jump trace. The unit's trace engine stores a byte
// stream of compressed jump records (variable-length differences to a running address) in a
// circular buffer in target memory; the decoder turns the words read from that buffer back into
// plain addresses, oldest jump first. A buffer that did not wrap is read forwards from its start; one
// that wrapped is read backwards from its newest byte, because its oldest bytes may begin inside a
// record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bits of the jump-trace status word that shape the stream.
namespace jumptrace {
inline constexpr std::uint32_t kStoreFrom = 1u << 5;
inline constexpr std::uint32_t kStoreTo = 1u << 6;
inline constexpr std::uint32_t kThirdField = 1u << 7;
inline constexpr std::uint32_t kExtraField = 1u << 8;
inline constexpr std::uint32_t kExtraFlag = 1u << 10;
inline constexpr int kPartialCountShift = 20; // bits 20-21: valid bytes of the partial word
} // namespace jumptrace

struct JumpTraceRecord {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint32_t third = 0;
    std::uint32_t extra = 0;
    int extension = 0;
    int flag = 0;
};

struct JumpTraceDecoder {
    static constexpr std::size_t kDataWords = 66560;

    JumpTraceDecoder() : data(kDataWords) {}

    // Prepares a download of a buffer of size words.
    void Init(std::uint32_t size);
    void SetBackward() { backward = true; }

    // Decoders of the words in data (wordsLeft of them, oldest first) and the partial word in
    // currentWord: at most capacity addresses into out, oldest jump first and, within a jump, from
    // before to. The result is the number of words stored.
    int DecodeForward(std::uint32_t *out, int capacity);
    int DecodeBackward(std::uint32_t *out, int capacity);

    bool NextRecordForward(JumpTraceRecord *record);
    bool NextRecordBackward(JumpTraceRecord *record);
    bool ReadNumberForward(std::uint32_t *value, int *extension, bool isSigned);
    bool ReadNumberBackward(std::uint32_t *value, int *extension, bool isSigned);
    bool NextByte(std::uint8_t *out);

    std::uint32_t status = 0;
    std::uint32_t address = 0;     // running jump address
    std::uint32_t third = 0;       // running value of the third field
    std::uint32_t currentWord = 0; // the word whose bytes are being taken
    int bytesLeft = 0;
    int tailTaken = 0;           // forward: byte count of the partial word once it is the current word
    std::uint32_t wordsLeft = 0; // full words still to read from data
    std::vector<std::uint32_t> data;
    std::size_t readPosition = 0;
    bool backward = false;
    std::uint8_t byte = 0; // the byte last taken: the cursor of backward reading
    int tailCount = 0;     // forward: valid bytes of the partial word, taken after the last full word
    std::uint32_t tailWord = 0;

  private:
    bool ReadField(std::uint32_t *value, int *extension, bool isSigned) {
        return backward ? ReadNumberBackward(value, extension, isSigned)
                        : ReadNumberForward(value, extension, isSigned);
    }
    void Extra(JumpTraceRecord *record, std::uint32_t value, int extension) const;
    // A status word that selects no field makes records of no bytes: the stream holds none.
    bool HasFields() const {
        using namespace jumptrace;
        return (status & (kStoreFrom | kStoreTo | kThirdField | kExtraField)) != 0;
    }
    int PartialCount() const { return static_cast<int>((status >> jumptrace::kPartialCountShift) & 3); }
    // Never more words than data holds from the read position on.
    void ClampWords();
};
