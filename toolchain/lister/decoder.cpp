// The lister's instruction decoder over abstract i/o handles.
#include "toolchain/lister/decoder.h"

#include "isa/instructions.h"

#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr int kOpr = isa::kOpr;
constexpr int kLdc = isa::kLdc;
constexpr int kPfix = isa::kPfix;
constexpr int kNfix = isa::kNfix;
constexpr std::int32_t kFpEntry = 0xAB;

// Decoder state between calls. The kept sequence is meaningful only while readahead is set, and
// atend stays set until the decoder is opened again.
struct DecoderState {
    bool atend;
    bool readahead;
    RawInstruction kept;
    int variant;
};

// The operate names of one variant, taken once from isa/ and indexed by code, so the lookup of
// every decoded instruction is one array access (codes outside the indexed range are searched).
class OperateNames {
  public:
    // Relies on rows ordered by code, since the first and last give the range. Codes 5 to 9, for
    // example, give five slots, and a code without a row leaves its slot null.
    explicit OperateNames(std::vector<isa::OperateRow> rows) : rows_(std::move(rows)) {
        if (rows_.empty())
            return;
        low_ = rows_.front().code;
        names_.resize(static_cast<std::size_t>(rows_.back().code - low_ + 1));
        for (std::int32_t code = low_; code <= rows_.back().code; ++code)
            if (const isa::OperateRow *row = isa::FindOperate(rows_, code))
                names_[static_cast<std::size_t>(code - low_)] = row->name;
    }
    // Gives null for a code outside the range of the rows, for a gap inside it and for an empty
    // table. The subtraction is done in 64 bits because a very negative code minus the lowest one
    // could overflow 32.
    const char *Find(std::int32_t code) const {
        std::int64_t index = std::int64_t{code} - low_;
        if (index < 0 || index >= static_cast<std::int64_t>(names_.size()))
            return nullptr;
        return names_[static_cast<std::size_t>(index)];
    }

  private:
    std::vector<isa::OperateRow> rows_;
    std::int32_t low_ = 0;
    std::vector<const char *> names_;
};

struct Tables {
    OperateNames c2{isa::OperateView(isa::CoreFamily::C2, isa::kListerList)};
    OperateNames c1{isa::OperateView(isa::CoreFamily::C1, isa::kListerList)};
    OperateNames c1plus{isa::C1VariantRows()};
};

// Built on the first call and kept for the rest of the program, so later lookups cost no setup.
const Tables &tables() {
    static const Tables instance;
    return instance;
}

const OperateNames &OperateTable(int variant) {
    const Tables &t = tables();
    switch (variant) {
    case kVariantC1:
        return t.c1;
    case kVariantC1Plus:
        return t.c1plus;
    default:
        return t.c2;
    }
}

// A null handle and a handle without decoder state both give null, so callers can reject the two
// with one test.
DecoderState *State(AioHandle *handle) {
    return handle == nullptr ? nullptr : static_cast<DecoderState *>(handle->decoderstate);
}

// Names the sequence; the pairing with a following fpentry is done by the caller.
void Name(const DecoderState &state, const RawInstruction &raw, DecodedInstruction *out) {
    out->operand = static_cast<std::int32_t>(raw.operand);
    out->length = raw.count;
    // A sequence longer than the buffer is not recorded in part: recorded keeps the 0 the caller
    // has set, which tells a dump that the bytes are not available.
    if (raw.count <= kKeptBytes) {
        std::memcpy(out->bytes, raw.bytes, static_cast<std::size_t>(raw.count));
        out->recorded = static_cast<int>(raw.count);
    }
    // An operate code without a name falls through to the direct name of the function, and its
    // operand is then shown as a number.
    if (raw.function == kOpr) {
        if (const char *name = operatemnemonic(state.variant, out->operand)) {
            out->mnemonic = name;
            out->direct = false;
            return;
        }
    }
    out->mnemonic = directmnemonic(state.variant, raw.function);
    out->direct = true;
}

} // namespace

// The further C1-based set shares the direct names of C1; only its operate codes have a table of
// their own.
const char *directmnemonic(int variant, int function) {
    return isa::DirectName(variant == kVariantC2C4 ? isa::CoreFamily::C2 : isa::CoreFamily::C1, function);
}

const char *operatemnemonic(int variant, std::int32_t code) {
    return OperateTable(variant).Find(code);
}

int decoderopen(AioHandle *handle, int variant) {
    if (handle == nullptr)
        return AIO_FAILURE;
    if (variant < kVariantC2C4 || variant > kVariantC1Plus) {
        aioerror(handle, AIO_FATAL, "Invalid parameter value", 0, 0);
        return AIO_FAILURE;
    }
    void *block = nullptr;
    if (aiodecoderstate(handle, sizeof(DecoderState), &block) != AIO_SUCCESS)
        return AIO_FAILURE;
    // The whole state is overwritten, so opening a handle again also drops a sequence still kept
    // from earlier use.
    auto *state = static_cast<DecoderState *>(block);
    *state = DecoderState{false, false, RawInstruction{}, variant};
    return AIO_SUCCESS;
}

int readinstruction(AioHandle *handle, RawInstruction *instruction) {
    DecoderState *state = State(handle);
    if (state == nullptr || instruction == nullptr) {
        aioerror(handle, AIO_FATAL, "Invalid parameter value", 0, 0);
        return AIO_FAILURE;
    }
    if (state->atend)
        return AIO_END;
    std::uint32_t operand = 0;
    long count = 0;
    int function = 0;
    for (;;) {
        unsigned char byte = 0;
        int status = aioreadbyte(handle, &byte, 0);
        // The end before any byte is a plain end. After at least one prefix the cut sequence is
        // still delivered with the function of its last byte, and the next call returns AIO_END
        // from the flag without reading.
        if (status == AIO_END) {
            state->atend = true;
            if (count == 0)
                return AIO_END;
            break;
        }
        if (status != AIO_SUCCESS)
            return status;
        if (count < kKeptBytes)
            instruction->bytes[count] = byte;
        ++count;
        // Each byte adds its low four bits below those gathered so far: prefixes 1 and 2 before a
        // final 3 give 0x1, 0x12, 0x123. A negative prefix 1 gives ~1 = 0xFFFFFFFE, and a
        // following 0 makes it 0xFFFFFFE0, which is -32. A pfix that leaves the operand at zero
        // ends the loop and is delivered as an instruction by itself.
        operand = (operand << 4) | (byte & 0xFu);
        function = byte >> 4;
        if (function == kNfix)
            operand = ~operand;
        else if (function != kPfix || operand == 0)
            break;
    }
    instruction->function = function;
    instruction->operand = operand;
    instruction->count = count;
    return AIO_SUCCESS;
}

int decodeinstruction(AioHandle *handle, DecodedInstruction *instruction, int endiserror) {
    DecoderState *state = State(handle);
    if (state == nullptr || instruction == nullptr) {
        aioerror(handle, AIO_FATAL, "Invalid parameter value", 0, 0);
        return AIO_FAILURE;
    }
    RawInstruction raw;
    int status = AIO_SUCCESS;
    // The kept sequence must go first. It may be the last one of the input, with atend already
    // set, and reading instead would lose it.
    if (state->readahead) {
        raw = state->kept;
        state->readahead = false;
    } else {
        status = readinstruction(handle, &raw);
    }
    if (status == AIO_END) {
        if (endiserror)
            aioerror(handle, AIO_ERROR, "Unexpected end of input", 0, 0);
        return AIO_END;
    }
    if (status != AIO_SUCCESS)
        return status;
    *instruction = DecodedInstruction{};
    Name(*state, raw, instruction);
    if (raw.function != kLdc || state->variant == kVariantC1)
        return AIO_SUCCESS;
    // An ldc may open a floating-point entry pair: look at the next sequence.
    if (state->atend) {
        instruction->readahead = -1;
        return AIO_SUCCESS;
    }
    RawInstruction next;
    status = readinstruction(handle, &next);
    if (status == AIO_END) {
        instruction->readahead = -1;
        return AIO_SUCCESS;
    }
    if (status != AIO_SUCCESS)
        return status;
    // Both halves must fit: the second sequence is the entry operate code, and the operand of the
    // ldc is found among the entry codes. Otherwise the ldc stands alone.
    const isa::OperateRow *entry = nullptr;
    if (next.function == kOpr && next.operand == kFpEntry)
        entry = isa::FindOperate(isa::FloatingPointEntryRows(), static_cast<std::int32_t>(raw.operand));
    if (entry != nullptr) {
        instruction->mnemonic = entry->name;
        instruction->direct = false;
        instruction->length = raw.count + next.count;
        // The buffer holds two full sequences, so parts of at most 16 bytes each fit: 2 and 2 give
        // 4 recorded bytes. If either part is longer, none are recorded, which keeps recorded
        // equal to length or zero.
        if (instruction->recorded == raw.count && next.count <= kKeptBytes) {
            std::memcpy(instruction->bytes + raw.count, next.bytes, static_cast<std::size_t>(next.count));
            instruction->recorded += static_cast<int>(next.count);
        } else {
            instruction->recorded = 0;
        }
        return AIO_SUCCESS;
    }
    // The sequence just read was no partner, so it is saved whole for the next call, which may
    // itself find an ldc there and try to pair it. Its size is reported because the input position
    // is already that many bytes past this instruction.
    state->kept = next;
    state->readahead = true;
    instruction->readahead = next.count;
    return AIO_SUCCESS;
}
