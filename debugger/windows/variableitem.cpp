/*
 * Holds one variable or expression of the debugged program as a tree and fills it by sending print
 * commands to the engine and reading the text that comes back. Commands run between a push of the
 * item's own context (space, task, program, frame) and a pop, so reads, assignments and watches
 * depend on that pair staying balanced. SetValue derives the type from the first characters of the
 * answer, and that type decides whether Expand may turn a longer answer into members. Members
 * inherit the context and format of their parent and build their command names through it.
 */
#include "debugger/windows/variableitem.h"

#include <cctype>
#include <functional>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "support/base/exceptions.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"

namespace {

constexpr std::size_t kValueLimit = 511, kAddressLimit = 255;
// Caps the members made from a one-line array when no element count was set.
constexpr int kOneLineLimit = 100;

// Cuts blanks and tabs at both ends but line ends only at the tail: "  a b \r\n" gives "a b".
std::string Trimmed(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// substr clamps to the length of the text, so a text shorter than the start compares unequal
// instead of reading past its end.
bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// A print line that opens an aggregate or a string.
bool OpensAggregate(std::string_view line) {
    return StartsWith(line, "{") || StartsWith(line, "[") || StartsWith(line, "\"");
}

// One character of an ASCII value as the windows show it: the characters that mean something to
// a value's reader escaped with a backslash.
std::string EscapedCharacter(char c) {
    if (c == '\\' || c == '"' || c == '{' || c == '[' || c == '#')
        return std::string("\\") + c;
    return std::string(1, c);
}

// The prefix as commands write it: '$' prints plainly (with -string).
char CommandPrefix(char prefix) { return prefix == '$' ? ' ' : prefix; }

} // namespace

// The text serves only as a hint for the type: "{" in front means a structure, "[" at the end an
// array of structures. It is not stored as the value, which stays "not retrieved" until a read. A
// '*' prefix also makes members join with "->" instead of ".".
VariableItem::VariableItem(VariableItem *parentItem, const std::string &itemName, char itemPrefix,
                           const std::string &itemScope, int itemTask, int itemFormat, int itemFrame,
                           const char *text, int itemSpace, int itemProgram) {
    Reset();
    parent = parentItem;
    name = Trimmed(itemName);
    prefix = itemPrefix;
    scope = itemScope;
    task = itemTask;
    format = itemFormat;
    frame = itemFrame;
    space = itemSpace;
    program = itemProgram;
    if (prefix == '*') {
        type = kVarPointer;
        pointerJoin = 1;
    }
    if (text) {
        std::string_view given = text;
        if (StartsWith(given, "{"))
            type = kVarStructure;
        else if (!given.empty() && given.back() == '[')
            type = kVarStructArray;
    }
}

// -1 marks a context part as unset; ContextText then leaves its option out of the command.
void VariableItem::Reset() {
    id = 0;
    space = task = program = frame = -1;
    prefix = ' ';
    format = kVarHex;
    value = kValueNotRetrieved;
}

void VariableItem::Dump() {
    if (traceFlags & kTraceWindows)
        InfoPrintf("\tVariable '(task %d) %s': value='%s'\n\t\tprefix='%c', expanded=%d, Type=%d\n", task,
                   name.c_str(), value.c_str(), prefix, expanded, type);
}

// Space 2, task 5 and frame 1 without a program give "context -new -s 2 -t 5 -f 1". The scope goes
// along only when it starts with "<"; other scopes are just for display.
std::string VariableItem::ContextText() const {
    std::string text = FormatText("%s -new", "context");
    if (space != -1)
        text += FormatText(" -s %d", space);
    if (task != -1)
        text += FormatText(" -t %d", task);
    if (program != -1)
        text += FormatText(" -p %d", program);
    // A frame is a frame of the task: without the task the engine takes none.
    if (frame != -1 && task != -1)
        text += FormatText(" -f %d", frame);
    if (StartsWith(scope, "<"))
        text += " -l " + scope;
    return text;
}

// Goes down the whole tree, because members carry their own copies of the context and would
// otherwise keep sending the part the engine refused.
void VariableItem::DropContextPart(int code) {
    if (code == kErrorUnknownProgram) {
        program = -1;
    } else {
        // An unknown task takes its frames with it.
        if (code == kErrorUnknownTask)
            task = -1;
        frame = -1;
    }
    for (auto &member : members)
        member->DropContextPart(code);
}

// On 1 the context is left pushed and the caller must pop it; on 0 or a raise it has been popped
// here already. The loop ends because a repeat needs a part that is still set and clears it, and
// nothing sets it again. The parts dropped stay dropped in the item, not just for this call.
int VariableItem::PushContext(int report, int windowId) {
    for (;;) {
        CommandOutput output;
        int ran = 0;
        int failed = GuardedRegion([&] { ran = cmdManager.Request(windowId, ContextText(), output, 0); });
        if (failed) {
            // The space is gone or not connected: the record the push made goes, the error stays.
            PopKeepingError();
            ThrowException(LastExceptionCode());
        }
        if (ran)
            return 1;
        // A program, task or frame the engine no longer knows (the frame of a function that has
        // returned) is dropped and the push repeated; a repeat always sends less.
        const int code = cmdManager.lastErrorCode;
        // The refused part must still be set. Otherwise dropping it would change nothing and the
        // same push would fail again without end.
        const bool repairable = (code == kErrorUnknownProgram && program != -1) ||
                                (code == kErrorUnknownTask && task != -1) ||
                                (code == kErrorUnknownFrame && frame != -1);
        PopKeepingError();
        if (!repairable) {
            if (report)
                cmdManager.DisplayLastError(windowId);
            return 0;
        }
        DropContextPart(code);
    }
}

// The pop is a command too and could replace the error of the command before it, which ShowError
// and PrintText read afterwards.
void VariableItem::PopKeepingError() {
    cmdManager.KeepingLastError([&] { PopContext(); });
}

// Guarded, with the result ignored, so that cleaning up after a failure cannot raise a second one.
void VariableItem::PopContext() {
    GuardedRegion([] {
        CommandOutput output;
        cmdManager.Request(0, FormatText("%s -delete ", "context"), output, 0);
    });
}

// The display form puts two dots before the name for each ancestor. The command form climbs to the
// root and builds the full path: member "x" of an item "p" with prefix '*' becomes "p->x", under a
// plain "s" it becomes "s.x".
std::string VariableItem::QualifiedName(int form) const {
    if (form == kNamePlain)
        return name;
    if (form == kNameDisplay) {
        std::string dots;
        for (const VariableItem *up = parent; up; up = up->parent)
            dots += "..";
        return dots + name;
    }
    if (!parent)
        return name;
    std::string base = parent->QualifiedName(kNameCommand);
    // An element name brings its own bracket, so "a" and "[2].x" join to "a[2].x" without a dot.
    if (base.empty() || StartsWith(name, "["))
        return base + name;
    return base + (parent->pointerJoin ? "->" : ".") + name;
}

std::string VariableItem::ScopeText() const {
    std::string text = scope;
    if (task != -1)
        text += FormatText(" Task:%d", task);
    if (frame != -1)
        text += FormatText(" Frame:%d", frame);
    if (program != -1)
        text += FormatText(" Prog:%d", program);
    return text;
}

// For an address, '&' takes the place of the item's prefix. With a hex format and 10 elements, the
// quoted expression is followed by " -e 10 -x"; a format not listed in the switch adds no option.
std::string VariableItem::BuildPrint(bool wantAddress) const {
    char shown = wantAddress ? '&' : CommandPrefix(prefix);
    std::string text =
        FormatText("%s %s", "print", QuoteCommandString(shown + QualifiedName(kNameCommand)).c_str());
    if (elementCount > 0)
        text += FormatText(" -e %d", elementCount);
    if (rtosView)
        text += " -r";
    switch (format) {
    case kVarBinary:
        text += " -b";
        break;
    case kVarHex:
        text += " -x";
        break;
    case kVarOctal:
        text += " -o";
        break;
    case kVarAscii:
        text += " -a";
        break;
    default:
        break;
    }
    // CommandPrefix has turned '$' into a blank, so this option is all that tells the engine to
    // print a string.
    if (prefix == '$')
        text += " -string";
    return text;
}

// Needs the item's context pushed by the caller. On 0 the lines are empty and the error is still
// in the command manager for ShowError.
int VariableItem::Print(bool wantAddress, std::vector<std::string> &lines) {
    CommandOutput output;
    if (!cmdManager.Request(0, BuildPrint(wantAddress), output, 0)) {
        lines.clear();
        return 0;
    }
    lines = std::move(output.lines);
    return 1;
}

// Members stay in place and are only marked as unread, so an expanded item keeps its shape until
// the next read.
void VariableItem::ForgetValue() {
    value = kValueNotRetrieved;
    valueRetrieved = 0;
    for (auto &member : members)
        member->ForgetValue();
}

void VariableItem::ClearRtosView() {
    rtosView = 0;
    for (auto &member : members)
        member->ClearRtosView();
}

// The new text is shown at once and replaced by the error if the engine refuses it. The assignment
// itself is a print of "target=value" in the item's context.
void VariableItem::Assign(const std::string &text) {
    value = text;
    std::string assigned = text;
    // A single character is sent as its code: 'A' goes out as 65. The unsigned cast keeps codes
    // above 127 from turning negative.
    if (format == kVarAscii && assigned.size() == 1)
        assigned = std::to_string(static_cast<unsigned char>(assigned[0]));
    std::string target = CommandPrefix(prefix) + QualifiedName(kNameCommand);
    auto send = [&](const std::string &right) {
        CommandOutput output;
        return cmdManager.Request(
            0, FormatText("%s %s", "print", QuoteCommandString(target + "=" + right).c_str()), output, 0);
    };
    InContext(0, 0, [&] {
        int done = send(assigned);
        // A quoted text that is refused is tried once more without its quotes, before any error is
        // shown.
        if (!done && assigned.size() >= 2 && assigned.front() == '"' && assigned.back() == '"')
            done = send(assigned.substr(1, assigned.size() - 2));
        if (!done)
            ShowError();
    });
}

// The text, when given, replaces the item's name, and the prefix goes in front of either. Returns
// 0 when the context cannot be pushed, with the error displayed in the window.
int VariableItem::SetWriteWatch(int windowId, const char *text) {
    std::string watched = CommandPrefix(prefix) + std::string(text ? text : name.c_str());
    if (!PushContext(1, windowId))
        return 0;
    CommandOutput output;
    int result = 0;
    int failed = GuardedRegion([&] {
        result = cmdManager.Request(
            windowId, FormatText("%s %s", "break -write", QuoteCommandString(watched).c_str()), output, 1);
    });
    // The pop comes before the raise is passed on; otherwise the pushed context would remain in
    // force for later commands.
    PopKeepingError();
    if (failed)
        ThrowException(failed);
    return result;
}

// Pushes no context, so the print runs in whichever one is current. An error becomes the text in
// parentheses, and the item's own value and type are left alone.
std::string VariableItem::PrintText(int windowId) {
    std::string text = FormatText("(task %d) %c%s = ", task, CommandPrefix(prefix), name.c_str());
    CommandOutput output;
    if (!cmdManager.Request(windowId, BuildPrint(false), output, 0))
        return text + "(" + (cmdManager.lastErrorText ? *cmdManager.lastErrorText : std::string()) + ")\n";
    for (const std::string &line : output.lines)
        text += line + "\n";
    return text;
}

// Sorts the answer by its first characters, and the order of the tests matters: a lone "[" opens
// an array over several lines, while "[" with more after it is a whole array on one line.
// Aggregates store a placeholder as their value and return early. A text that matches no case
// leaves the type as it was.
void VariableItem::SetValue(const std::string &given) {
    std::string text = Trimmed(given);
    if (prefix != '&' && (StartsWith(text, "#") || StartsWith(text, "0x"))) {
        type = kVarPointer;
    } else if (StartsWith(text, "{")) {
        // An item already known as an array whose element starts with "{" is an array of
        // structures.
        if (type == kVarArray) {
            type = kVarStructArray;
            value = "[{...}]";
        } else {
            type = kVarStructure;
            value = "{...}";
        }
        return;
    } else if (text == "[") {
        type = kVarArray;
        value = "[...]";
        return;
    } else if (StartsWith(text, "[")) {
        type = kVarOneLineArray;
    } else if (StartsWith(text, "\\")) {
        // Undoes EscapedCharacter: the character '{' arrives as "\{", passes the structure test
        // above and is stored as "{".
        text.erase(0, 1);
    }
    // Keeps the first line only, at most 511 characters; without a line break find gives npos and
    // the limit wins.
    value = text.substr(0, std::min(text.find('\n'), kValueLimit));
}

// Clearing valueRetrieved also makes the item uneditable, so the error text cannot be edited as if
// it were a value.
void VariableItem::ShowError() {
    value = "(" + cmdManager.ShortErrorText() + ")";
    valueRetrieved = 0;
}

// Runs the action between push and pop. When the push fails, the action does not run and the error
// becomes the value; a raise inside the action is passed on only after the pop.
void VariableItem::InContext(int report, int windowId, const std::function<void()> &action) {
    if (!PushContext(report, windowId)) {
        ShowError();
        return;
    }
    int failed = GuardedRegion(action);
    PopKeepingError();
    if (failed)
        ThrowException(failed);
}

// With push set, it calls itself inside the item's context; without it, the caller must have
// pushed one. An item that has members and is fully read refreshes those members and shows a
// placeholder instead of printing itself.
void VariableItem::ReadValue(int windowId, int push) {
    if (push) {
        InContext(windowId ? 1 : 0, windowId, [&] { ReadValue(windowId, 0); });
        return;
    }
    std::vector<std::string> lines;
    // An answer that opens an aggregate or string ends the RTOS view for the whole tree, and the
    // value is then read again without "-r".
    if (rtosView && Print(false, lines) && !lines.empty() && OpensAggregate(lines[0]))
        ClearRtosView();
    if (rtosView || members.empty() || prefix == '&' || !fullRead) {
        valueRetrieved = 1;
        if (!Print(false, lines)) {
            ShowError();
        } else {
            // The added brace makes SetValue class an RTOS answer of several lines as a structure,
            // so that it can be expanded.
            if (rtosView && lines.size() > 1 && !OpensAggregate(lines[0]))
                lines[0].insert(0, "{");
            // Escaped so that a character such as '{' or '[' is not taken for the start of an
            // aggregate.
            if (format == kVarAscii && type == kVarScalar && lines.size() == 1 && lines[0].size() == 1)
                lines[0] = EscapedCharacter(lines[0][0]);
            for (const std::string &line : lines)
                if (!Trimmed(line).empty()) {
                    SetValue(line);
                    break;
                }
            ReadAddress(0);
        }
    } else {
        value = type == kVarStructArray ? "[{...}]" : "{...}";
        // No push per member: they are read in the context already pushed for this item.
        for (auto &member : members)
            member->ReadValue(0, 0);
    }
}

void VariableItem::UnbindFromFrameWhenStatic() {
    if (frame == -1 || parent)
        return;
    // Read without a task, an expression of statics only (a global) still has a value; one that
    // needs a frame's locals has none.
    VariableItem probe(nullptr, name, prefix, scope, -1, format, -1, nullptr, space, program);
    probe.rtosView = 0;
    int readable = 0;
    // Any repair of the context here changes the probe alone; this item keeps its own parts.
    if (!probe.PushContext(0, 0))
        return;
    int failed = GuardedRegion([&] {
        std::vector<std::string> lines;
        readable = probe.Print(false, lines);
    });
    probe.PopKeepingError();
    if (failed)
        ThrowException(failed);
    // The code for an unknown frame clears the frame here and in the members but leaves the task
    // set.
    if (readable)
        DropContextPart(kErrorUnknownFrame);
}

// A failed or empty print keeps the address read before. Pass 0 when the context is already
// pushed, as ReadValue and Expand do.
void VariableItem::ReadAddress(int push) {
    auto read = [&] {
        std::vector<std::string> lines;
        if (Print(true, lines) && !lines.empty())
            address = lines[0].substr(0, kAddressLimit);
    };
    if (!push) {
        read();
        return;
    }
    // A context that cannot be made leaves the address unread (the value shows why).
    if (!PushContext(0, 0))
        return;
    int failed = GuardedRegion(read);
    PopKeepingError();
    if (failed)
        ThrowException(failed);
}

// The item owns the member; the returned pointer holds until the members are cleared, since
// growing the list moves only the owning pointers.
VariableItem *VariableItem::NewMember(const std::string &memberName, const std::string &memberValue) {
    auto member = std::make_unique<VariableItem>(this, memberName, ' ', scope, task, format, frame, nullptr,
                                                 space, program);
    member->SetValue(memberValue);
    members.push_back(std::move(member));
    return members.back().get();
}

void VariableItem::Expand() {
    // Relies on the expandable types lying next to each other in the enumeration, from the
    // one-line array to the array of structures.
    if (type < kVarOneLineArray || type > kVarStructArray || expanded)
        return;
    // Reading first lets ReadValue drop the RTOS view when the answer is an aggregate, so the
    // print below already uses the right form.
    if (rtosView)
        ReadValue(0, 1);
    members.clear();
    expanded = 1;
    InContext(0, 0, [&] {
        std::vector<std::string> lines;
        if (!Print(false, lines)) {
            value = "(" + cmdManager.ShortErrorText() + ")";
        } else {
            ExpandLines(lines);
            ReadAddress(0);
        }
    });
}

// Takes members from the outermost level by indentation. For the lines "[", "  {", "    x = 1,"
// the bracket turns on element mode, the brace makes element 0 and the last line becomes member
// "[0].x" with value "1". In a plain structure "  a = 1," gives "a".
void VariableItem::ExpandLines(const std::vector<std::string> &lines) {
    bool elementMode = false;
    int element = -1;
    bool several = lines.size() > 1;
    for (const std::string &raw : lines) {
        std::size_t indentation = raw.find_first_not_of(' ');
        if (indentation == std::string::npos)
            continue;
        std::string line = Trimmed(raw);
        if (line.empty() || StartsWith(line, "}") || StartsWith(line, "]"))
            continue;
        if (line == "[") {
            elementMode = true;
            continue;
        }
        if (!several && StartsWith(line, "[")) {
            ExpandOneLine(line);
            break;
        }
        // Deeper lines belong to nested aggregates, which get their own members when they are
        // expanded themselves. Element mode allows 4 blanks instead of 2 because the element's
        // brace takes up a level.
        if (indentation > (elementMode ? 4u : 2u))
            continue;
        if (StartsWith(line, "{")) {
            ++element;
            if (type == kVarArray)
                type = kVarStructArray;
            continue;
        }
        if (type == kVarArray)
            ++element;
        // Without an explicit count, elements from kDefaultElements on are left out.
        if (element >= kDefaultElements && elementCount <= 0)
            continue;
        std::string memberName, memberValue;
        // RTOS lines are not split into name and value; the whole line is the value of a member
        // called ".".
        if (rtosView && several) {
            memberName = ".";
            memberValue = line;
        } else if (type == kVarArray) {
            memberName = FormatText("[%d]", element);
            memberValue = line;
        } else {
            std::size_t equals = line.find('=');
            memberName = Trimmed(line.substr(0, equals));
            memberValue = equals == std::string::npos ? std::string() : Trimmed(line.substr(equals + 1));
            if (elementMode)
                memberName = FormatText("[%d].%s", element, memberName.c_str());
        }
        if (!memberValue.empty() && memberValue.back() == ',')
            memberValue.pop_back();
        NewMember(memberName, memberValue);
    }
}

// "[1, 2, 3]" gives "[0]" = 1, "[1]" = 2 and "[2]" = 3. It stops at the closing bracket or at the
// limit, whichever comes first.
void VariableItem::ExpandOneLine(const std::string &line) {
    int limit = elementCount > 0 ? elementCount : kOneLineLimit;
    type = kVarOneLineArray;
    value = "[...]";
    std::string_view rest = std::string_view(line).substr(1);
    int element = 0;
    if (format == kVarAscii) {
        // Walks by character rather than splitting at commas, since a comma can itself be an
        // element. In "[a, b]" the index goes from 'a' at 0 past the comma and blank to 'b' at 3.
        for (std::size_t i = 0; i < rest.size() && rest[i] != ']' && element < limit; ++i) {
            // The escaped character as it stands: SetValue would drop its backslash.
            NewMember(FormatText("[%d]", element++), "")->value = EscapedCharacter(rest[i]);
            if (i + 1 < rest.size() && rest[i + 1] == ',')
                i += 2; // the ", " after the character
        }
        return;
    }
    while (!rest.empty() && element < limit) {
        std::size_t stop = rest.find_first_of(",]");
        std::string piece(rest.substr(0, stop));
        if (!piece.empty() && piece[0] == ' ')
            piece.erase(0, 1);
        NewMember(FormatText("[%d]", element++), piece);
        if (stop == std::string_view::npos || rest[stop] == ']')
            break;
        rest.remove_prefix(stop + 1);
    }
}

// The members must go before the read: with none left, ReadValue prints the item itself instead of
// refreshing them.
void VariableItem::Collapse() {
    if (!expanded)
        return;
    members.clear();
    expanded = 0;
    ReadValue(0, 1);
}

bool VariableItem::IsEditable() const {
    if (!valueRetrieved || prefix == '&' || prefix == '$')
        return false;
    // Accepted before the name is tested, so a quoted string can be edited even when the name is
    // an expression.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return true;
    // Tests only the item's own name, not its path: "a+b" is refused, while member "x" reached as
    // "p->x" passes.
    if (name.find_first_of("!~+-*/^:?&") != std::string::npos)
        return false;
    if (StartsWith(value, "[") || value == "." || value == kValueNotRetrieved || value == "[...]" ||
        value == "{...}" || value == "[{...}]")
        return false;
    return true;
}
