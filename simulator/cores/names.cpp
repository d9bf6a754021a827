// The simulator's names of the C2/C4 instructions: the direct functions, operate codes 0 to 383
// and the negative operate codes 0 to -132. Unassigned codes read "???".
#include "simulator/cores/c2c4.h"

#include <array>

namespace c2c4 {
namespace {

struct NamedCode {
    int code;
    const char *name;
};

constexpr NamedCode kNamedCodes[] = {
    {-132, "ldprodid"},
    {-131, "reboot"},
    {-68, "stclock"},
    {-67, "ldclock"},
    {-66, "clockdis"},
    {-65, "clockenb"},
    {-64, "nop"},
    {-44, "devmove"},
    {-34, "restart"},
    {-33, "causeerror"},
    {-17, "iret"},
    {-16, "swapqueue"},
    {-15, "swaptimer"},
    {-14, "insertqueue"},
    {-13, "timeslice"},
    {-12, "signal"},
    {-11, "wait"},
    {-10, "trapdis"},
    {-9, "trapenb"},
    {-5, "tret"},
    {-4, "ldshadow"},
    {-3, "stshadow"},
    {0, "rev"},
    {1, "lb"},
    {2, "bsub"},
    {3, "endp"},
    {4, "diff"},
    {5, "add"},
    {6, "gcall"},
    {8, "prod"},
    {9, "gt"},
    {10, "wsub"},
    {12, "sub"},
    {13, "startp"},
    {16, "seterr"},
    {19, "csub0"},
    {21, "stopp"},
    {22, "ladd"},
    {23, "stlb"},
    {24, "sthf"},
    {25, "norm"},
    {26, "ldiv"},
    {27, "ldpi"},
    {28, "stlf"},
    {29, "xdble"},
    {30, "ldpri"},
    {31, "rem"},
    {32, "ret"},
    {33, "lend"},
    {34, "ldtimer"},
    {41, "testerr"},
    {42, "testpranal"},
    {43, "tin"},
    {44, "div"},
    {46, "dist"},
    {47, "disc"},
    {48, "diss"},
    {49, "lmul"},
    {50, "not"},
    {51, "xor"},
    {52, "bcnt"},
    {53, "lshr"},
    {54, "lshl"},
    {55, "lsum"},
    {56, "lsub"},
    {57, "runp"},
    {58, "xword"},
    {59, "sb"},
    {60, "gajw"},
    {61, "savel"},
    {62, "saveh"},
    {63, "wcnt"},
    {64, "shr"},
    {65, "shl"},
    {66, "mint"},
    {67, "alt"},
    {68, "altwt"},
    {69, "altend"},
    {70, "and"},
    {71, "enbt"},
    {72, "enbc"},
    {73, "enbs"},
    {74, "move"},
    {75, "or"},
    {76, "csngl"},
    {77, "ccnt1"},
    {78, "talt"},
    {79, "ldiff"},
    {80, "sthb"},
    {81, "taltwt"},
    {82, "sum"},
    {83, "mul"},
    {84, "sttimer"},
    {85, "stoperr"},
    {86, "cword"},
    {87, "clrhalterr"},
    {88, "sethalterr"},
    {89, "testhalterr"},
    {90, "dup"},
    {91, "move2dinit"},
    {92, "move2dall"},
    {93, "move2dnonzero"},
    {94, "move2dzero"},
    {95, "gtu"},
    {99, "unpacksn"},
    {100, "slmul"},
    {101, "sulmul"},
    {104, "satadd"},
    {105, "satsub"},
    {106, "satmul"},
    {108, "postnormsn"},
    {109, "roundsn"},
    {110, "ldtraph"},
    {111, "sttraph"},
    {113, "ldinf"},
    {114, "fmul"},
    {115, "cflerr"},
    {116, "crcword"},
    {117, "crcbyte"},
    {118, "bitcnt"},
    {119, "bitrevword"},
    {120, "bitrevnbits"},
    {121, "pop"},
    {126, "ldmemstartval"},
    {129, "wsubdb"},
    {156, "fptesterr"},
    {176, "settimeslice"},
    {184, "xbword"},
    {185, "lbx"},
    {186, "cb"},
    {187, "cbu"},
    {193, "ssub"},
    {196, "intdis"},
    {197, "intenb"},
    {198, "ldtrapped"},
    {199, "cir"},
    {200, "ss"},
    {202, "ls"},
    {203, "sttrapped"},
    {204, "ciru"},
    {205, "gintdis"},
    {206, "gintenb"},
    {240, "devlb"},
    {241, "devsb"},
    {242, "devls"},
    {243, "devss"},
    {244, "devlw"},
    {245, "devsw"},
    {248, "xsword"},
    {249, "lsx"},
    {250, "cs"},
    {251, "csu"},
    {380, "lddevid"},
    {7, "in"}, {11, "out"}, {14, "outbyte"}, {15, "outword"}, {18, "resetch"},
    {122, "timerdisableh"}, {123, "timerdisablel"}, {124, "timerenableh"}, {125, "timerenablel"},
    {132, "fpstnldb"}, {138, "fpldnldb"}, {177, "break"}, {178, "clrj0break"}, {179, "setj0break"},
    {180, "testj0break"},
};

constexpr const char *kDirectNames[16] = {"j",   "ldlp", "pfix", "ldnl", "ldc", "ldnlp", "nfix", "ldl",
                                          "adc", "call", "cj",   "ajw",  "eqc", "stl",   "stnl", "opr"};

struct NameTables {
    std::array<const char *, 384> operate{};
    std::array<const char *, 133> negative{};
};

constexpr NameTables MakeNameTables() {
    NameTables t{};
    for (auto &n : t.operate)
        n = "???";
    for (auto &n : t.negative)
        n = "???";
    for (const NamedCode &e : kNamedCodes) {
        if (e.code >= 0)
            t.operate[static_cast<std::size_t>(e.code)] = e.name;
        else
            t.negative[static_cast<std::size_t>(-e.code)] = e.name;
    }
    return t;
}

constexpr NameTables kNames = MakeNameTables();

} // namespace

const char *DirectName(int index) { return index >= 0 && index < 16 ? kDirectNames[index] : nullptr; }
const char *OperateName(int index) { return index >= 0 && index < 384 ? kNames.operate[static_cast<std::size_t>(index)] : nullptr; }
const char *NegativeName(int magnitude) {
    return magnitude >= 0 && magnitude < 133 ? kNames.negative[static_cast<std::size_t>(magnitude)] : nullptr;
}

} // namespace c2c4
