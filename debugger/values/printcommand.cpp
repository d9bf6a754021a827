// The commands over typed values: `print` and `entry`, and the expression step of `sizeof` and
// `addressof`.
#include <iterator>

#include "debugger/engine/commands.h"
#include "debugger/engine/debugger.h"
#include "debugger/engine/output.h"
#include "debugger/symbols/program.h"
#include "debugger/symbols/programhooks.h"
#include "debugger/symbols/statement.h"
#include "debugger/values/evaluate.h"
#include "debugger/values/task.h"
#include "support/cl/cl.h"

const char kPrintHelp[] =
    "print [taskid] cexpr -f[rame] f -u[gly] -n[ostruct] -x -o[ctal] -b[inary] -a[scii]\n"
    "      -s[tring] -e[lems] num -scope statement -q[uiet] -r[tos]\n"
    "  print the value of a C expression\n";
const char kEntryHelp[] = "entry expression\n"
                          "  print the source position of the definition of an object\n";

// Two argument forms are accepted, the expression alone or a task id and the expression. The scope
// starts from the debugger's context and the options then override parts of it, so what is not
// named on the command line keeps its context value. The expression is parsed and evaluated
// against that final scope.
void PrintCommand() {
    std::int32_t taskid = 0, frameid = 0, elements = 0;
    std::int32_t hasFrame = 0, ugly = 0, nostruct = 0, hex = 0, octal = 0, binary = 0, ascii = 0, strings = 0,
                 hasElements = 0, hasScope = 0, quiet = 0, rtos = 0;
    const char *text = nullptr;
    const char *statement = nullptr;
    const CLArgSpec expressionOnly[] = {{kCLArgString, &text}};
    const CLArgSpec withTask[] = {{kCLArgInt, &taskid}, {kCLArgString, &text}};
    const CLArgForm forms[] = {{1, expressionOnly}, {2, withTask}};
    const CLArgSpec flag = {kCLArgFlag, nullptr};
    const CLArgSpec frame = {kCLArgInt, &frameid};
    const CLArgSpec count = {kCLArgInt, &elements};
    const CLArgSpec scopeText = {kCLArgString, &statement};
    // Short and long names share their variables, so either spelling has the same effect. An
    // option with a value has two: the presence flag and the variable its spec points to, which
    // keeps its initial value when the option is absent.
    const CLOption options[] = {{"f", &hasFrame, frame},
                                {"frame", &hasFrame, frame},
                                {"u", &ugly, flag},
                                {"ugly", &ugly, flag},
                                {"n", &nostruct, flag},
                                {"nostruct", &nostruct, flag},
                                {"x", &hex, flag},
                                {"o", &octal, flag},
                                {"octal", &octal, flag},
                                {"b", &binary, flag},
                                {"binary", &binary, flag},
                                {"a", &ascii, flag},
                                {"ascii", &ascii, flag},
                                {"s", &strings, flag},
                                {"string", &strings, flag},
                                {"e", &hasElements, count},
                                {"elems", &hasElements, count},
                                {"scope", &hasScope, scopeText},
                                {"q", &quiet, flag},
                                {"quiet", &quiet, flag},
                                {"r", &rtos, flag},
                                {"rtos", &rtos, flag}};
    const CLArgDescriptor descriptor = {2, forms, static_cast<int>(std::size(options)), options};
    // The result is the index of the matched form, so 1 means the form with a task id.
    bool hasTask = clparseargs(&descriptor, 0, nullptr) == 1;
    theDebugger->commandTable->EnterCommand("print");

    FormatOptions format;
    // When several format flags are given, the first in this chain wins: with -b -o the value is
    // octal. Without any of them it is decimal.
    format.format = hex      ? kHexFormat
                    : octal  ? kOctalFormat
                    : ascii  ? kCharFormat
                    : binary ? kBinaryFormat
                             : kDecimalFormat;
    format.pretty = !ugly;
    format.expand = !nostruct;
    // A count of 0 passes; only a negative one is refused, and only when the option was given.
    if (hasElements && elements < 0)
        DebugError(36, "negative number of array elements requested");

    ExpressionScope scope = ExpressionScope::FromContext();
    if (!scope.program)
        DebugError(40, "program must be set");
    if (hasScope) {
        scope.position = ParseStatement(statement);
        scope.hasPosition = true;
        // The lookup fills the unit and block straight into the scope, which is why it can be
        // marked resolved here. A position given this way takes precedence over the reset in the
        // next branch.
        scope.program->FindBlockAtPosition(scope.position, &scope.scuId, &scope.blockId);
        scope.resolved = true;
    } else if (hasTask || hasFrame) {
        // A task or frame named on the command line is where the locals are, whatever position the
        // context holds.
        scope.hasPosition = false;
        scope.resolved = false;
    }
    // The task and frame are set whether or not -scope was given, so a statement can decide which
    // names are visible while the command line decides which task and frame are used.
    if (hasTask) {
        scope.hasTask = true;
        scope.taskid = taskid;
    }
    if (hasFrame) {
        scope.hasFrame = true;
        scope.frameid = frameid;
    }

    ExpressionNode node;
    ParseExpression(scope, text, &node);
    ValueReader reader = ScopeReader(scope);
    // The limit is -1 when the option is absent, which keeps it distinct from an explicit 0.
    reader.options.elementLimit = hasElements ? elements : -1;
    reader.options.strings = strings != 0;
    reader.options.rtos = rtos != 0;
    NodeValue result;
    // A true answer means the result is a place in the target that still has to be read with its
    // type and bit offset; otherwise the value is already in the result and is moved out.
    TypedValue value = EvaluateNode(reader, node, &result)
                           ? reader.Read(result.type, result.address, result.bitOffset)
                           : std::move(result.value);
    // A value of kind kShown gets no line here. The quiet flag suppresses only the text: the
    // command result below is still set.
    if (!quiet && value.kind != TypedValue::kShown)
        DebugOutput(FormatTypedValue(value, format) + "\n");
    // Only integers and pointers become the command's result, cut to 32 bits; for the other kinds
    // no result is set here.
    if (value.kind == TypedValue::kInteger || value.kind == TypedValue::kPointer)
        clsetresultint(static_cast<std::int32_t>(value.value));
}

// Evaluates the expression as an address in the context's scope. Only the source position is used;
// the address, size and type are computed because the shared evaluation step delivers them
// together.
void EntryCommand() {
    const char *text = nullptr;
    const CLArgSpec expression[] = {{kCLArgString, &text}};
    const CLArgForm forms[] = {{1, expression}};
    const CLArgDescriptor descriptor = {1, forms, 0, nullptr};
    clparseargs(&descriptor, 0, nullptr);
    theDebugger->commandTable->EnterCommand("entry");
    Programs().Current();
    ExpressionScope scope = ExpressionScope::FromContext();
    std::uint32_t address = 0, size = 0;
    DebugType type;
    ScopePath position;
    bool hasPosition = false;
    EvaluateAddress(scope, text, &address, &type, &size, &position, &hasPosition);
    DebugOutput(position.Format() + "\n");
}

void InstallTypedValues() {
    programHooks.evaluateAddress = [](const char *text, std::uint32_t *address, std::uint32_t *size) {
        // The scope is taken at each call, not at installation, so the hook follows later changes
        // of the context. The type and the position are dropped, since the hook hands back only
        // address and size.
        ExpressionScope scope = ExpressionScope::FromContext();
        DebugType type;
        ScopePath position;
        bool hasPosition = false;
        EvaluateAddress(scope, text, address, &type, size, &position, &hasPosition);
    };
    SetCommandHandler("print", PrintCommand, kPrintHelp);
    SetCommandHandler("entry", EntryCommand, kEntryHelp);
}
