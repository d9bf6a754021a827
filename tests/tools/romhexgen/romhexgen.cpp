/*
 * Builds test input for a lister: a ROM hex image, the raw code of its small program, one
 * instruction for each row of the instruction tables, and pseudo-random code. Image assembles the
 * program first, because the boot area begins by loading the address of its entry label, then cuts
 * code and boot area into addressed lines, applying the switches for malformed shapes on the way.
 * The same options give the same bytes, and a request that cannot be met throws GenerationError.
 */
#include "tests/tools/romhexgen/romhexgen.h"

#include "isa/instructions.h"
#include "tests/tools/qasm/qasm.h"

#include <cstdio>

namespace romhexgen {
namespace {

// One past the highest address, 0x7FFFFFFF; the boot area is laid out backwards from here.
constexpr std::uint64_t kTop = 0x80000000u;
constexpr std::size_t kBootBlock = 56;

void Append(Bytes &to, const Bytes &bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The function code is the high nibble of an instruction byte, hence the shift.
Bytes Encode(int function, std::int32_t operand) { return qasm::Encode(function << 4, operand); }

void PutBigEndian(std::uint8_t *p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void PutLittleEndian(std::uint8_t *p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The program: a routine, then the bootstrap entry that calls it.
qasm::Image Program(const Options &options) {
    char org[32];
    std::snprintf(org, sizeof org, ".org 0x%X\n", static_cast<unsigned>(options.base));
    std::string source = org;
    source += "main:\n ajw -2\n ldc 0x1234\n stl 0\n ldl 0\n adc 1\n ajw 2\n ldc 3\n ldc 4\n add\n ldl 1\n"
              " stnl 0\n j done\ndone:\n ldc 0\n cj done2\ndone2:\n ldlp 0\n";
    source += "entry:\n ajw -4\n";
    // Each pair takes three bytes, two for ldc 0x55 and one for stl 1, so twenty pairs put 60
    // bytes before the call, more than the 48 that three code lines hold.
    if (options.nocall)
        for (int i = 0; i < 20; ++i)
            source += " ldc 0x55\n stl 1\n";
    source += " ldc 0\n stl 1\n ldlp 0\n";
    source += options.core == isa::CoreFamily::C1 ? " fcall main\n" : " call main\n";
    source += " ldc 0x7FFF\n stl 2\nstop:\n j stop\n";
    qasm::Options assemble;
    // C4 is assembled with the C2 family here; C1 differs in using fcall above.
    assemble.family = options.core == isa::CoreFamily::C1 ? isa::CoreFamily::C1 : isa::CoreFamily::C2;
    qasm::Result result = qasm::Assemble(source, assemble);
    if (!result.ok)
        throw GenerationError("the program does not assemble: " + result.error);
    return result.image;
}

struct Line {
    std::uint32_t address;
    Bytes bytes;
};

std::string Text(const std::vector<Line> &lines) {
    std::string text;
    char piece[16];
    for (const Line &line : lines) {
        std::snprintf(piece, sizeof piece, "%08X", static_cast<unsigned>(line.address));
        text += piece;
        for (std::uint8_t byte : line.bytes) {
            std::snprintf(piece, sizeof piece, " %02X", static_cast<unsigned>(byte));
            text += piece;
        }
        text += '\n';
    }
    return text;
}

} // namespace

Bytes ProgramCode(const Options &options) {
    // The addresses are dropped, so the result matches the layout only while the program is one
    // run without gaps.
    Bytes code;
    for (const auto &[address, byte] : Program(options).bytes)
        code.push_back(byte);
    return code;
}

std::string Image(const Options &options) {
    if (options.core == isa::CoreFamily::C2)
        throw GenerationError("ROM hex images are made for C1 or C4");
    if (options.name.size() > 16)
        throw GenerationError("the linked unit's name is longer than 16 characters");
    qasm::Image program = Program(options);
    std::uint32_t entry = program.symbols.at("entry");

    // The boot area, from the bootstrap "ldc" to the top.
    Bytes boot = Encode(isa::kLdc, static_cast<std::int32_t>(entry));
    Append(boot, Encode(isa::kOpr, options.core == isa::CoreFamily::C1 ? 0xD : 0x6)); // jab or gcall
    // The 60 bytes are the block of 56, two zero bytes and the two-byte jump. With the default
    // base, ldc takes eight bytes and the operate instruction one, so the area is 69 bytes long
    // and starts at 0x7FFFFFBB.
    std::uint32_t bootstart = static_cast<std::uint32_t>(kTop - 60 - boot.size());
    std::uint8_t block[kBootBlock] = {};
    PutBigEndian(block, 0x00012345u);      // heap size
    PutBigEndian(block + 4, 0x80010000u);  // heap base
    PutBigEndian(block + 8, 0x00000600u);  // stack size
    PutBigEndian(block + 12, 0x80020000u); // stack base
    for (int i = 16; i < 32; ++i)
        block[i] = 0xEE;
    PutLittleEndian(block + 32, 0x00001234u); // static size
    PutLittleEndian(block + 36, 0x80030000u); // static base
    // Sixteen characters fill offsets 40 to 55, the end of the block. A shorter name is followed
    // by zeros, a full one by no terminator.
    for (std::size_t i = 0; i < options.name.size(); ++i)
        block[40 + i] = static_cast<std::uint8_t>(options.name[i]);
    std::size_t ldcsize = boot.size();
    boot.insert(boot.end(), block, block + kBootBlock);
    boot.push_back(0);
    boot.push_back(0);
    // The operand counts from the byte after the jump, which is kTop, so it is minus the length of
    // the boot area: -69 for a nine-byte bootstrap. The forward pair is a prefix of 1 and a j of
    // 0, an operand of 16.
    Bytes jump =
        options.forward
            ? Bytes{0x21, 0x00}
            : Encode(isa::kJ, static_cast<std::int32_t>(static_cast<std::int64_t>(bootstart) - kTop));
    // bootstart was worked out for a jump of two bytes; another length would move the end of the
    // area off the top.
    if (jump.size() != 2)
        throw GenerationError("the final jump is not two bytes");
    Append(boot, jump);

    std::vector<Line> lines;
    // The code, 16 bytes a line.
    Bytes code = ProgramCode(options);
    if (options.fill) {
        // Without this test, resize would cut code off instead of padding it. Code that ends
        // exactly at bootstart passes.
        if (bootstart < options.base + code.size())
            throw GenerationError("the code reaches into the boot area");
        code.resize(bootstart - options.base, 0);
    }
    for (std::size_t at = 0; at < code.size(); at += 16) {
        Line line{static_cast<std::uint32_t>(options.base + at), {}};
        line.bytes.assign(code.begin() + static_cast<long>(at),
                          code.begin() + static_cast<long>(std::min(code.size(), at + 16)));
        bool holdsentry = entry >= line.address && entry < line.address + line.bytes.size();
        if (!(options.noentry && holdsentry))
            lines.push_back(std::move(line));
    }
    // The boot area in its lines.
    std::vector<std::size_t> sizes;
    if (options.bootlines == 4) {
        sizes = {ldcsize, 20, 20, 20};
    } else if (options.bootlines == 3) {
        // The remainder goes to the first line, so the sizes add up to the whole area: 67 bytes
        // split into 23, 22 and 22.
        std::size_t third = boot.size() / 3;
        sizes = {boot.size() - 2 * third, third, third};
    } else {
        throw GenerationError("the boot area takes 3 or 4 lines");
    }
    // Only the addresses move; the ldc operand, the block and the jump keep their bytes.
    std::uint32_t address = bootstart - (options.nottop ? 16 : 0);
    std::size_t at = 0;
    for (std::size_t size : sizes) {
        Line line{address,
                  Bytes(boot.begin() + static_cast<long>(at), boot.begin() + static_cast<long>(at + size))};
        address += static_cast<std::uint32_t>(size);
        at += size;
        lines.push_back(std::move(line));
    }
    if (options.shortrun) {
        // Address and bytes change together, so the line still ends where it did; with four boot
        // lines it holds 19 bytes instead of 20.
        Line &last = lines.back();
        last.address += 1;
        last.bytes.erase(last.bytes.begin());
    }
    return Text(lines);
}

Bytes TableRows(int variant) {
    if (variant < 0 || variant > 2)
        throw GenerationError("the variants are 0, 1 and 2");
    Bytes bytes;
    // The direct functions with operands of their own; pfix alone is the byte 0x20 (its operand 0
    // ends it), opr with a code of no table is the direct "opr", nfix comes last.
    const std::pair<int, std::int32_t> directs[] = {
        {isa::kJ, 5},   {isa::kLdlp, 1}, {isa::kLdnl, 2},   {isa::kLdc, 0x100}, {isa::kLdnlp, 3},
        {isa::kLdl, 4}, {isa::kAdc, -1}, {isa::kCall, -16}, {isa::kCj, 0x40},   {isa::kAjw, -3},
        {isa::kEqc, 7}, {isa::kStl, 8},  {isa::kStnl, 9},   {isa::kOpr, 0x200},
    };
    bytes.push_back(0x20);
    for (auto [function, operand] : directs)
        Append(bytes, Encode(function, operand));
    std::vector<isa::OperateRow> rows;
    if (variant == 0)
        rows = isa::OperateView(isa::CoreFamily::C2, isa::kListerList);
    else if (variant == 1)
        rows = isa::OperateView(isa::CoreFamily::C1, isa::kListerList);
    else
        rows = isa::C1VariantRows();
    for (const isa::OperateRow &row : rows)
        Append(bytes, Encode(isa::kOpr, row.code));
    for (const isa::OperateRow &row : isa::FloatingPointEntryRows()) {
        Append(bytes, Encode(isa::kLdc, row.code));
        Append(bytes, Encode(isa::kOpr, 0xAB));
    }
    // Has to stay last: in front of another instruction this prefix would become part of it and
    // change its operand.
    bytes.push_back(0x60);
    return bytes;
}

Bytes RandomCode(std::size_t size, std::uint32_t seed) {
    std::vector<isa::OperateRow> rows = isa::OperateView(isa::CoreFamily::C2, isa::kListerList);
    static const int functions[] = {isa::kJ,   isa::kLdlp, isa::kLdnl, isa::kLdc, isa::kLdnlp,
                                    isa::kLdl, isa::kAdc,  isa::kCall, isa::kCj,  isa::kAjw,
                                    isa::kEqc, isa::kStl,  isa::kStnl};
    std::uint32_t state = seed;
    auto next = [&state] {
        // The low bits of such a generator repeat with short periods, so a draw uses only the
        // upper 24.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    Bytes bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        std::uint32_t pick = next();
        if (pick % 10 < 4) {
            Append(bytes, Encode(isa::kOpr, rows[next() % rows.size()].code));
        } else {
            // The mask keeps four bits per nibble, so three nibbles give 0xFFF. Eight is set apart
            // because shifting a 32-bit value by 32 is undefined; 0u - 1 gives all ones instead.
            int nibbles = 1 + static_cast<int>(next() % 8);
            auto operand =
                static_cast<std::int32_t>(next() & ((nibbles == 8 ? 0u : (1u << (4 * nibbles))) - 1));
            if (next() % 4 == 0)
                operand = -operand;
            Append(bytes, Encode(functions[next() % std::size(functions)], operand));
        }
    }
    // The last instruction can run past size. The surplus is cut, so the data may end inside an
    // instruction.
    bytes.resize(size);
    return bytes;
}

} // namespace romhexgen
