// The configuration scripts: the order in which they run, the simulator's commands, and how a
// failing line is reported.
#include "simulator/simulator.h"

#include "support/base/searchpath.h"
#include "support/base/startup.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"
#include "support/cl/toolhooks.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {
// Execution modes of a configuration text.
enum ConfigMode : int { kFileInclude = 2, kProcedureCall = 4, kStatementExecute = 8 };

// Only the trace line in ExecuteConfigText uses these names. The modes are separate bits because
// that method tests them against the trace flags.
const char *ModeName(int mode) {
    switch (mode) {
    case kFileInclude:
        return "file include";
    case kProcedureCall:
        return "procedure call";
    case kStatementExecute:
        return "statement execute";
    default:
        return "unknown";
    }
}

// The user word is the `this` pointer that RunConfigurationScripts hands over when it registers
// the commands, so that simulator must still exist whenever one of them runs.
Simulator &Of(std::intptr_t userWord) { return *reinterpret_cast<Simulator *>(userWord); }

// Takes exactly four words: name, base, size and attribute. The command language's integers are
// signed, so a base of 0x80000000 arrives as a negative number and the cast restores the same 32
// bits.
void MemoryCommand(std::intptr_t user) {
    const char *name = nullptr;
    const char *attribute = nullptr;
    std::int32_t base = 0, size = 0;
    const CLArgSpec specs[] = {{kCLArgString, &name}, {kCLArgInt, &base}, {kCLArgInt, &size}, {kCLArgString, &attribute}};
    const CLArgForm forms[] = {{4, specs}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    Of(user).MemoryStatement(name ? name : "", static_cast<std::uint32_t>(base), static_cast<std::uint32_t>(size),
                             attribute ? attribute : "");
}

void ProcessorCommand(std::intptr_t user) {
    const char *name = nullptr;
    const CLArgSpec specs[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, specs}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    Of(user).ProcessorStatement(name ? name : "");
}

// Shared body of addressof and sizeof; `size` chooses which of the two SegmentAddress is asked
// for. A result is set only when it returns a value, and the cast keeps the bits of addresses from
// 0x80000000 up.
void SegmentQuery(std::intptr_t user, bool size) {
    const char *name = nullptr;
    const CLArgSpec specs[] = {{kCLArgString, &name}};
    const CLArgForm forms[] = {{1, specs}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    if (auto value = Of(user).SegmentAddress(name ? name : "", size))
        clsetresultint(static_cast<std::int32_t>(*value));
}

void AddressofCommand(std::intptr_t user) { SegmentQuery(user, false); }
void SizeofCommand(std::intptr_t user) { SegmentQuery(user, true); }

// Accepts an iptr alone or an iptr and a wptr. The parser's answer is the index of the form that
// matched, so 1 means both were given; with one word startWptr keeps its earlier value.
void StartstateCommand(std::intptr_t user) {
    std::int32_t iptr = 0, wptr = 0;
    const CLArgSpec one[] = {{kCLArgInt, &iptr}};
    const CLArgSpec two[] = {{kCLArgInt, &iptr}, {kCLArgInt, &wptr}};
    const CLArgForm forms[] = {{1, one}, {2, two}};
    const CLArgDescriptor descriptor = {2, forms, 0, nullptr};
    int form = clparseargs(&descriptor, 0, nullptr);
    Simulator &sim = Of(user);
    sim.startIptr = static_cast<std::uint32_t>(iptr);
    if (form == 1)
        sim.startWptr = static_cast<std::uint32_t>(wptr);
}

// Gathers the words and options of one simdll statement and passes them on in a single
// SimdllStatement call. Alternative spellings such as "sig" and "signal" are parsed into separate
// variables, so which one wins is decided below and not by their order in the statement.
void SimdllCommand(std::intptr_t user) {
    const char *words[2] = {nullptr, nullptr};
    const char *file = nullptr, *init = nullptr, *tag = nullptr, *close = nullptr, *parm = nullptr;
    const char *signal = nullptr, *signal2 = nullptr, *controller = nullptr, *controller2 = nullptr;
    std::int32_t level = 511, level2 = 511, signalLevel = 0, poll = 0, pollAll = 0, alu = 0;
    // The flags tell an explicit channel number 0 from an option that was not given.
    std::int32_t given[4] = {0, 0, 0, 0}, channels[4] = {0, 0, 0, 0};
    std::int32_t levelGiven = 0, level2Given = 0, pollGiven = 0;
    const CLArgSpec two[] = {{kCLArgString, &words[0]}, {kCLArgString, &words[1]}};
    const CLArgForm forms[] = {{0, nullptr}, {2, two}};
    const CLOption options[] = {
        {"file", nullptr, {kCLArgString, &file}},
        {"init", nullptr, {kCLArgString, &init}},
        {"tag", nullptr, {kCLArgString, &tag}},
        {"close", nullptr, {kCLArgString, &close}},
        {"parm", nullptr, {kCLArgString, &parm}},
        {"i", &levelGiven, {kCLArgInt, &level}},
        {"ilevel", &level2Given, {kCLArgInt, &level2}},
        {"sig", nullptr, {kCLArgString, &signal}},
        {"signal", nullptr, {kCLArgString, &signal2}},
        {"siglevel", nullptr, {kCLArgInt, &signalLevel}},
        {"cont", nullptr, {kCLArgString, &controller}},
        {"controller", nullptr, {kCLArgString, &controller2}},
        {"poll", &pollGiven, {kCLArgInt, &poll}},
        {"poll_all", &pollAll, {kCLArgFlag, nullptr}},
        {"alu", &alu, {kCLArgFlag, nullptr}},
        {"chan0", &given[0], {kCLArgInt, &channels[0]}},
        {"chan1", &given[1], {kCLArgInt, &channels[1]}},
        {"chan2", &given[2], {kCLArgInt, &channels[2]}},
        {"chan3", &given[3], {kCLArgInt, &channels[3]}},
    };
    // The option count follows the table by itself, but the 2 must be kept equal to the number of
    // entries in `forms`.
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    // A negative result means that no form fitted, and the statement ends before it changes
    // anything.
    if (clparseargs(&descriptor, 0, nullptr) < 0)
        return;
    Simulator::SimdllOptions o;
    // The named option goes before the positional word, and an empty string stands for neither.
    o.file = file ? file : words[0] ? words[0] : "";
    o.init = init ? init : words[1] ? words[1] : "";
    o.tag = tag ? tag : "";
    o.close = close ? close : "";
    o.parameters = parm ? parm : "";
    if (levelGiven || level2Given) {
        // A level the controller does not have would be refused at every raise: it is refused here, once.
        const std::int32_t given = levelGiven ? level : level2;
        // Until the end of this block `given` is the chosen level and hides the array of channel
        // flags. If both spellings are used, "i" wins over "ilevel".
        const std::int32_t levels = Of(user).GetInterruptController().levels;
        // With 16 levels, 0 to 15 pass and 16 is refused. The initial 511 never gets here, because
        // the block is entered only when a level was given.
        if (given < 0 || given >= levels) {
            Of(user).ConfigError("interrupt level %d is not one of the levels 0 to %d\n", given, levels - 1);
            return;
        }
        // Without a level option this is skipped and the field keeps the default of SimdllOptions.
        o.interruptLevel = static_cast<std::uint32_t>(given);
    }
    o.signal = signal ? signal : signal2 ? signal2 : "";
    o.controller = controller ? controller : controller2 ? controller2 : "";
    o.signalLevel = signalLevel;
    // "poll_all" overrides "poll": with a poll of 10 and poll_all together the interval is 1. With
    // neither it is 0.
    o.pollInterval = pollAll ? 1u : static_cast<std::uint32_t>(poll);
    o.alu = alu != 0;
    // Channels are packed in option order, whatever their order in the statement: chan3 7 and
    // chan1 5 give the list 5, 7. The position in the list therefore doesn't tell which option a
    // number came from.
    for (int i = 0; i < 4; ++i)
        if (given[i])
            o.channels.push_back(static_cast<std::uint32_t>(channels[i]));
    Of(user).SimdllStatement(o);
}

// Takes one to three words plus options. Numeric options are parsed straight into `o`, so those
// left out keep the defaults of SimmemOptions; strings and flags go through locals because their
// types differ from the fields'.
void SimmemCommand(std::intptr_t user) {
    const char *words[3] = {nullptr, nullptr, nullptr};
    Simulator::SimmemOptions o;
    const char *memory = nullptr, *tag = nullptr;
    std::int32_t ro = 0, wo = 0;
    const CLArgSpec one[] = {{kCLArgString, &words[0]}};
    const CLArgSpec two[] = {{kCLArgString, &words[0]}, {kCLArgString, &words[1]}};
    const CLArgSpec three[] = {{kCLArgString, &words[0]}, {kCLArgString, &words[1]}, {kCLArgString, &words[2]}};
    const CLArgForm forms[] = {{1, one}, {2, two}, {3, three}};
    // Unlike in simdll, both spellings of an option, such as "r" and "read", write the same field.
    const CLOption options[] = {
        {"cycles", nullptr, {kCLArgInt, &o.cycles}}, {"ro", &ro, {kCLArgFlag, nullptr}},
        {"wo", &wo, {kCLArgFlag, nullptr}},          {"mem", nullptr, {kCLArgString, &memory}},
        {"tag", nullptr, {kCLArgString, &tag}},      {"bw", nullptr, {kCLArgInt, &o.busWidth}},
        {"p", nullptr, {kCLArgInt, &o.pipe}},        {"pipe", nullptr, {kCLArgInt, &o.pipe}},
        {"r", nullptr, {kCLArgInt, &o.read}},        {"read", nullptr, {kCLArgInt, &o.read}},
        {"w", nullptr, {kCLArgInt, &o.write}},       {"write", nullptr, {kCLArgInt, &o.write}},
        {"pm", nullptr, {kCLArgInt, &o.pageWords}},  {"pmdram", nullptr, {kCLArgInt, &o.pageWords}},
    };
    const CLArgDescriptor descriptor = {3, forms, static_cast<int>(std::size(options)), options};
    if (clparseargs(&descriptor, 0, nullptr) < 0)
        return;
    o.readOnly = ro != 0;
    o.writeOnly = wo != 0;
    o.memoryFunction = memory ? memory : "";
    o.tag = tag ? tag : "";
    // Only the words that were given are passed on, so the length of the list tells
    // SimmemStatement which form was used.
    std::vector<std::string> arguments;
    for (const char *w : words)
        if (w)
            arguments.emplace_back(w);
    Of(user).SimmemStatement(arguments, o);
}
} // namespace

// Registers the commands, prepares the search path and the interpreter, then runs the scripts in a
// fixed order: root startup, qp44sim.cfg, user startup, the RSIM_CFG file and the RSIM_PROC text.
// Each one can build on what the earlier ones set.
void Simulator::RunConfigurationScripts() {
    static const struct {
        const char *name;
        CLUserHandler handler;
        const char *help;
    } kCommands[] = {
        {"memory", MemoryCommand, "set up memory regions"},
        {"processor", ProcessorCommand, "define target processor"},
        {"simdll", SimdllCommand, "simulator dll interface"},
        {"simmem", SimmemCommand, "simulator memory model"},
        {"addressof", AddressofCommand, "return the address of a segment"},
        {"sizeof", SizeofCommand, "return the size of a segment"},
        {"startstate", StartstateCommand, "set up start iptr and wptr"},
    };
    for (const auto &c : kCommands) {
        clremovecommand(c.name); // a command stays bound to the simulator that registered it last
        claddusercommand(c.name, c.handler, c.help, reinterpret_cast<std::intptr_t>(this));
    }

    // Only the presence of the setting counts. It turns off the standard search path and both
    // startup scripts, while qp44sim.cfg is still included.
    bool standard = !GetSetting("RSIM_LNOSTD");
    if (standard)
        InitSearchPath();
    // Added even when the standard path is off, and before the first include, so that qp44sim.cfg
    // can be looked up there too.
    if (auto dir = GetSetting("RSIM_LDIR"))
        AddSearchDirectoryPath(dir->c_str());
    clinit(ConsoleOutputHook, nullptr, nullptr);
    if (GetSetting("RSIM_DEBUG"))
        ExecuteConfigText("clinfo 4\n", kStatementExecute);
    // The startup scripts come as text that the caller must free, or as null when there is nothing
    // to run.
    auto runOwned = [&](char *text) {
        if (text) {
            ExecuteConfigText(text, kFileInclude);
            std::free(text);
        }
    };
    if (standard)
        runOwned(RootStartupScript());
    ExecuteConfigText("include qp44sim.cfg\n", kFileInclude);
    if (standard)
        runOwned(UserStartupScript());
    // The name is stored before the file runs, so that an error in a file nested inside it can
    // name it as the includer. Quoting keeps a path with blanks as one word.
    if (auto cfg = GetSetting("RSIM_CFG")) {
        topConfigFile = *cfg;
        ExecuteConfigText("include " + QuoteCommandWord(*cfg) + "\n", kFileInclude);
    }
    // The setting is command text, not a file name. It runs after the files, so it can call
    // procedures they define.
    if (auto proc = GetSetting("RSIM_PROC"))
        ExecuteConfigText(*proc + "\n", kProcedureCall);
    // Must come last, since any of the scripts above may set these variables.
    ReadDebugUnitSettings();
}

// Runs one piece of configuration text and reports a failure through ConfigErrorAt. The mode
// affects only tracing: trace flags of 2 show file includes but not procedure calls, whose bit is
// 4.
void Simulator::ExecuteConfigText(const std::string &text, int mode) {
    if (traceFlags & static_cast<std::uint32_t>(mode))
        InfoPrintf("qp44sim cfg %s: %s\n", ModeName(mode), text.c_str());
    if (clexecute(text.c_str(), nullptr))
        return;
    CheckBreak(); // a file whose reading a break gave up: the run ends as a break ends it
    const char *message = nullptr, *file = nullptr, *statement = nullptr, *detail = nullptr;
    int line = 0;
    // The pointers start as null, so that parts the interpreter doesn't supply are left out of the
    // report. A null message is replaced because a std::string can't be built from it.
    cllasterror(&message, &file, &statement, &line, &detail);
    ConfigErrorAt(file, line, statement, message ? message : "");
}

// For errors that a command finds while its statement runs: the position is the interpreter's
// current one, where ExecuteConfigText asks for that of the last error. Messages are cut to 1,023
// characters.
void Simulator::ConfigError(const char *format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ConfigErrorAt(clcurrentfile(), clcurrentline(), clcurrentcommand(), message);
}

void Simulator::ConfigErrorAt(const char *file, int line, const char *statement, const std::string &message) {
    std::string context = "Parsing indirect file";
    if (file && *file) {
        char position[1200];
        std::snprintf(position, sizeof position, "name %s, line number %d", file, line);
        context += position;
        // The includer is left out when the error lies in the top file itself, or when no RSIM_CFG
        // file has been named yet.
        if (!topConfigFile.empty() && topConfigFile != file)
            context += " (included by " + topConfigFile + ")";
    }
    if (statement && *statement)
        context += ", " + std::string(statement) + " statement";
    // Both texts are passed as arguments and not as the format, so a percent sign in a file name
    // or message prints as it is.
    SimFatal("%s : %s", context.c_str(), message.c_str());
}

namespace {
// The variables a configuration sets to describe the debug unit and the handler files.
const char *const kDebugUnitVariables[] = {"DCUType", "DCUBase", "TrapHandler", "InformHandler"};
} // namespace

// Removes the variables from the interpreter, which keeps them outside this object; otherwise a
// later ReadDebugUnitSettings could pick up values from an earlier configuration.
void Simulator::ForgetDebugUnitSettings() {
    for (const char *name : kDebugUnitVariables)
        clremovevariable(name);
}

// Copies element 0 of each variable into the simulator. Settings that the scripts left out keep
// the values they already have.
void Simulator::ReadDebugUnitSettings() {
    const char *type = clgetstringvariable("DCUType[0]");
    // Only the exact text "DCU3" counts. With any other type, or none, DCUBase isn't read and both
    // fields stay as they were.
    if (type && std::strcmp(type, "DCU3") == 0) {
        dcuType = 2;
        dcuBase = static_cast<std::uint32_t>(clgetintvariable("DCUBase[0]"));
    }
    if (const char *trap = clgetstringvariable("TrapHandler[0]"))
        trapHandlerFile = trap;
    if (const char *inform = clgetstringvariable("InformHandler[0]"))
        informHandlerFile = inform;
}
