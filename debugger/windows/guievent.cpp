/*
 * Translates between the debugger's textual event listing and GuiEvent objects, and sends the
 * commands that create, change, enable, disable or delete an event. An object made from a listing
 * line parses that line for its id, derives a condition kind, then asks for the event's details
 * and reads them on top. In the other direction, AppendOptions turns the fields back into command
 * options, which New and Modify both use. Requests go through cmdManager under the parent window's
 * id. Step events can be filtered out of a listing, and enabled code and data events can be marked
 * in a source view.
 */
#include "debugger/windows/guievent.h"

#include <cstdio>
#include <cstdlib>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "support/base/exceptions.h"
#include "support/base/trace.h"

namespace {

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// A plain substring test, so a keyword also matches inside a longer word or phrase. Chains of
// these tests must therefore check the longer phrase before a shorter one that it contains.
bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// The decimal number at the start of the text, 0 when there is none.
int LeadingDecimal(std::string_view text) {
    // strtol needs a terminated string, which a view does not promise, hence the copy. Reading
    // stops at the first character that is not a digit, so "12:" gives 12.
    std::string copy(text);
    return static_cast<int>(std::strtol(copy.c_str(), nullptr, 10));
}

// The words of a listing line, taken one at a time; the position after the last word taken lets the
// parser read a location label or a parameter list that holds blanks.
class Words {
  public:
    // Keeps a view, not a copy, so the line must outlive this object and the words taken from it.
    explicit Words(std::string_view text) : text_(text) {}
    // The next word, empty at the end.
    std::string_view Next() {
        // Only blanks separate words; a tab would be part of a word.
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ')
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Begins right after the last word taken, so it normally starts with the blank that ended that
    // word.
    std::string_view Rest() const { return text_.substr(pos_); }
    // Stops at the end of the text when asked to go further.
    void Skip(std::size_t count) { pos_ = std::min(text_.size(), pos_ + count); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A hexadecimal number with an optional "0x": false when the word is none.
bool ReadHex(std::string_view word, unsigned long &value) {
    std::string copy(word);
    if (copy.empty())
        return false;
    char *end = nullptr;
    value = std::strtoul(copy.c_str(), &end, 16);
    // Succeeds when at least one digit was read, even if other characters follow. "0x10" and "10"
    // both give 16, while "-" fails.
    return end != copy.c_str();
}

} // namespace

// Compares whole words, unlike Parse. The state words are accepted at most once and in this order,
// so "disabled oneshot steprange 5" counts as a step event.
bool IsStepEventLine(std::string_view line) {
    Words words(line);
    std::string_view token = words.Next();
    for (std::string_view state : {"disabled", "oneshot", "continue"})
        if (token == state)
            token = words.Next();
    return token == "steprange" || token == "stepout";
}

// Keeps the remaining lines unchanged and in their order.
std::vector<std::string> UserEventLines(const std::vector<std::string> &lines) {
    std::vector<std::string> kept;
    for (const std::string &line : lines)
        if (!IsStepEventLine(line))
            kept.push_back(line);
    return kept;
}

// The order of the three calls matters. Parse supplies the id that Describe asks about, and the
// condition kind is set before Describe so that a "hardware implemented" detail can still turn it
// into the hardware kind.
GuiEvent::GuiEvent(int parentWindow, int eventIndex, std::string_view line)
    : parentWindowId(parentWindow), index(eventIndex) {
    if (Tracing())
        InfoPrintf("new GuiEvent - parentWndId = %d, eventIndex = %d, dataString = '%s'\n", parentWindow,
                   eventIndex, std::string(line).c_str());
    Parse(line);
    SetConditionKind();
    Describe();
}

// Makes an empty event that refers to nothing in the debugger: the id is -1, and it is neither
// enabled nor visible.
GuiEvent::GuiEvent(int parentWindow) : enabled(0), visible(0), parentWindowId(parentWindow) { id = -1; }

// The copy belongs to the window given here, not to the source's window, so later commands go out
// under the new parent.
GuiEvent::GuiEvent(int parentWindow, const GuiEvent &source) : parentWindowId(parentWindow) {
    task = source.task;
    space = source.space;
    id = source.id;
    enabled = source.enabled;
    address = source.address;
    highAddress = source.highAddress;
    procedure = source.procedure;
    watchedExpression = source.watchedExpression;
    location = source.location;
    type = source.type;
    access = source.access;
    visible = source.visible;
    index = source.index;
    frame = source.frame;
    selected = source.selected;
    oneshot = source.oneshot;
    hardware = source.hardware;
    inverted = source.inverted;
    conditionKind = source.conditionKind;
    continueAfter = source.continueAfter;
    traceAction = source.traceAction;
    triggerOut = source.triggerOut;
}

// Leaves out parentWindowId, so the same event held by two windows can compare equal. The index
// and the selection do count.
int GuiEvent::Equals(const GuiEvent &o) const {
    return enabled == o.enabled && address == o.address && highAddress == o.highAddress &&
           procedure == o.procedure && watchedExpression == o.watchedExpression &&
           !location.Differs(o.location) && type == o.type && access == o.access && visible == o.visible &&
           index == o.index && selected == o.selected && oneshot == o.oneshot && hardware == o.hardware &&
           inverted == o.inverted && conditionKind == o.conditionKind && continueAfter == o.continueAfter &&
           traceAction == o.traceAction && triggerOut == o.triggerOut && counter == o.counter &&
           frame == o.frame && length == o.length && dataValue == o.dataValue && expression == o.expression &&
           enableEvent == o.enableEvent && disableEvent == o.disableEvent && task == o.task &&
           space == o.space;
}

// Reads a line as optional state words, a type word, fixed words that depend on the type, the id,
// then the place. Fixed words are skipped by count without being checked. In "oneshot code event
// 3: address 1000", oneshot is set, "code" gives the type, "event" is skipped, "3:" gives id 3 and
// "1000" becomes the address.
void GuiEvent::Parse(std::string_view line) {
    // The fields below are reset at each call. Others, such as oneshot, continueAfter, length and
    // location, are only written when the line mentions them, so they keep what an earlier pass
    // found.
    type = kGuiEventOther;
    enabled = 1;
    id = 0;
    selected = 0;
    access = kAccessNone;
    visible = 1;
    address.clear();
    highAddress.clear();
    procedure.clear();
    watchedExpression.clear();
    bool labelled = Contains(line, ">");

    Words words(line);
    std::string_view token = words.Next();
    if (Contains(token, "disabled")) {
        enabled = 0;
        token = words.Next();
    }
    if (Contains(token, "oneshot")) {
        oneshot = 1;
        token = words.Next();
    }
    if (Contains(token, "continue")) {
        continueAfter = 1;
        token = words.Next();
    }
    if (Contains(token, "code")) {
        type = kGuiEventCode;
        words.Next();
        token = words.Next();
    } else if (Contains(token, "data")) {
        type = kGuiEventData;
        // The word after "data" is either an access kind or already the fixed word before the id.
        // Only in the first case is there one more word to skip.
        std::string_view accessWord = words.Next();
        if (Contains(accessWord, "read"))
            access = kAccessRead;
        else if (Contains(accessWord, "write"))
            access = kAccessWrite;
        else if (Contains(accessWord, "access"))
            access = kAccessBoth;
        if (access != kAccessNone)
            words.Next();
        token = words.Next();
    } else if (Contains(token, "trigger")) {
        type = kGuiEventTrigger;
        words.Next();
        token = words.Next();
    } else if (Contains(token, "frame")) {
        type = kGuiEventFrame;
        // A frame event has two words between its type and its id, where a code event has one.
        words.Next();
        words.Next();
        token = words.Next();
    } else if (Contains(token, "steprange")) {
        type = kGuiEventStepRange;
        token = words.Next();
    }
    // A line that ends before the number leaves id at 0 and the place empty.
    if (token.empty())
        return;
    id = LeadingDecimal(token);

    // A location label after the current word: the text up to its '>'.
    auto readLabel = [&] {
        // Works on the remaining text, not on words, because a label may contain blanks. When no
        // '>' follows, the position does not move and word reading continues as before.
        std::string_view rest = words.Rest();
        std::size_t close = rest.find('>');
        if (close == std::string_view::npos)
            return;
        std::string label(rest.substr(0, close));
        label.erase(0, label.find_first_not_of(' '));
        // The closing '>' was left out of the cut text, so it is put back before the label is
        // parsed.
        location.Parse(label + ">", 1);
        words.Skip(close + 1);
    };
    // "range low - high": the addresses and, when both are numbers, the length.
    auto readRange = [&] {
        address = std::string(words.Next());
        // Drops the dash between the two addresses.
        words.Next();
        highAddress = std::string(words.Next());
        unsigned long low = 0, high = 0;
        // Both ends belong to the range, hence the 1: from 1000 to 10ff, in hexadecimal, gives a
        // length of 256.
        if (ReadHex(address, low) && ReadHex(highAddress, high))
            length = static_cast<int>(high - low + 1);
    };

    token = words.Next();
    if (type == kGuiEventCode) {
        if (Contains(token, "at") && labelled) {
            readLabel();
            token = words.Next();
        }
        if (Contains(token, "in")) {
            std::string_view rest = words.Rest();
            // The min covers a remainder made up of blanks, where the search finds nothing and the
            // whole view has to go.
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            std::size_t open = rest.find('(');
            std::size_t close = open == std::string_view::npos ? open : rest.find(')', open);
            if (close != std::string_view::npos) {
                // The stored name is cut at the limit, but the skip below uses the full length, so
                // a long parameter list does not upset the words after it.
                procedure = std::string(rest.substr(0, std::min(close + 1, kEventProcedureLimit)));
                // The pointer difference is the number of blanks removed above. For " f(int, char)
                // address 10" that is 1, the ')' is at 11, and 13 characters are skipped, which
                // leaves " address 10".
                words.Skip(static_cast<std::size_t>(rest.data() - words.Rest().data()) + close + 1);
            } else {
                // Without a complete parameter list, the name is a single word.
                procedure = std::string(words.Next());
            }
            token = words.Next();
        }
        if (Contains(token, "range"))
            readRange();
        else if (Contains(token, "address"))
            address = std::string(words.Next());
    } else if (type == kGuiEventData) {
        if (Contains(token, "on")) {
            watchedExpression = std::string(words.Next());
            if (labelled)
                readLabel();
            token = words.Next();
        }
        if (Contains(token, "range")) {
            readRange();
        } else if (Contains(token, "address")) {
            address = std::string(words.Next());
            // Takes a word whether or not it is "for". After "for", one more word is passed over
            // and the next is the value.
            if (Contains(words.Next(), "for")) {
                words.Next();
                dataValue = std::string(words.Next());
                // Replaces the access kind read earlier, so that SetConditionKind picks the value
                // condition and AppendOptions writes the value after -d.
                access = kAccessValue;
            }
        }
    }
}

// Maps type and access to the condition that AppendOptions later writes. Frame, step range and
// other events, and data events without an access kind, stay at kConditionNone and add no
// condition option.
void GuiEvent::SetConditionKind() {
    conditionKind = kConditionNone;
    if (type == kGuiEventCode)
        conditionKind = hardware ? kConditionHardware : kConditionBreak;
    else if (type == kGuiEventTrigger)
        conditionKind = kConditionTrigger;
    else if (type == kGuiEventData)
        switch (access) {
        case kAccessRead:
            conditionKind = kConditionRead;
            break;
        case kAccessWrite:
            conditionKind = kConditionWrite;
            break;
        case kAccessBoth:
            conditionKind = kConditionAccess;
            break;
        case kAccessValue:
            conditionKind = kConditionValue;
            break;
        default:
            break;
        }
}

// Handles one detail line, and a line that matches nothing is ignored. The numbers given to from
// count from the start of the line, so a phrase with a value is expected to open it: "counter
// value " is 14 characters long, so "counter value 20" gives 20.
void GuiEvent::ReadDetail(const std::string &line) {
    // The number or text after the detail's fixed words and one blank.
    auto from = [&](std::size_t position) {
        return position < line.size() ? line.substr(position) : std::string();
    };
    if (line == "continue once hit") {
        continueAfter = 1;
    } else if (line == "start tracing") {
        traceAction = 1;
    } else if (line == "stop tracing") {
        traceAction = 2;
    } else if (Contains(line, "counter value")) {
        counter = LeadingDecimal(from(14));
    } else if (Contains(line, "hardware implemented")) {
        // A data event the debug unit implements keeps its access kind; only a code breakpoint
        // becomes a hardware one.
        hardware = 1;
        if (type == kGuiEventCode)
            conditionKind = kConditionHardware;
    } else if (Contains(line, "inverted range")) {
        // Has to be tested before the plain "range" case below, which this phrase also contains.
        inverted = 1;
    } else if (Contains(line, "enable event")) {
        enableEvent = LeadingDecimal(from(13));
    } else if (Contains(line, "disable event")) {
        disableEvent = LeadingDecimal(from(14));
    } else if (Contains(line, "data value")) {
        dataValue = from(11);
    } else if (Contains(line, "trigger-out pulse")) {
        triggerOut = 1;
    } else if (Contains(line, "trigger-out level")) {
        triggerOut = 2;
    } else if (Contains(line, "range")) {
        unsigned int low = 0, high = 0;
        // The bounds are hexadecimal and inclusive: "range 200 - 203" gives a length of 4. When
        // either is unreadable, the old length stays.
        if (std::sscanf(from(6).c_str(), "%x - %x", &low, &high) == 2)
            length = static_cast<int>(high - low + 1);
    } else if (Contains(line, "specific to task")) {
        int value = 0;
        // A line without a readable number leaves the task as it was.
        if (std::sscanf(from(17).c_str(), "%d", &value) == 1)
            task = value;
    } else if (Contains(line, "on frame")) {
        int value = 0;
        if (std::sscanf(from(9).c_str(), "%d", &value) == 1)
            frame = value;
    }
}

void GuiEvent::Describe() {
    // An error during the request is caught here, so the event keeps what the listing line
    // provided.
    GuardedRegion([&] {
        CommandOutput output;
        if (!cmdManager.Request(parentWindowId, FormatText("events %d\n", id), output, 1) ||
            output.lines.empty())
            return;
        // The first line of the reply has the listing's form and is parsed again, which resets the
        // basic fields. The condition kind is not derived anew; the detail lines can change it.
        Parse(output.lines[0]);
        for (std::size_t i = 1; i < output.lines.size(); ++i)
            ReadDetail(output.lines[i]);
    });
}

// Every option starts with its own blank, so the result can be appended directly to a command.
// Numeric fields use -1 for "not set", which lets task 0 be written. A read event for task 3 with
// length 4 and nothing else set gives " -r -task 3 -stop -l 4".
std::string GuiEvent::AppendOptions() const {
    std::string tail;
    switch (conditionKind) {
    case kConditionBreak:
        tail += " -b";
        break;
    case kConditionHardware:
        tail += " -hardwarebreakpoint";
        break;
    case kConditionRead:
        tail += " -r";
        break;
    case kConditionWrite:
        tail += " -w";
        break;
    case kConditionAccess:
        tail += " -a";
        break;
    case kConditionValue:
        tail += FormatText(" -d %s", dataValue.c_str());
        break;
    default:
        break;
    }
    if (task != -1)
        tail += FormatText(" -task %d", task);
    if (oneshot == 1)
        tail += " -o";
    if (inverted == 1)
        tail += " -invertedbreakrange";
    if (traceAction == 1)
        tail += " -traceon";
    else if (traceAction == 2)
        tail += " -traceoff";
    // Whether to stop or continue is stated only for events that do not control tracing.
    if (traceAction == 0)
        tail += continueAfter ? " -continue" : " -stop";
    if (triggerOut == 1)
        tail += " -triggeroutpulse";
    else if (triggerOut == 2)
        tail += " -triggeroutlevel";
    if (counter != -1)
        tail += FormatText(" -c %d", counter);
    if (length != -1)
        tail += FormatText(" -l %d", length);
    if (frame != -1)
        tail += FormatText(" -frame %d", frame);
    if (enableEvent != -1)
        tail += FormatText(" -enable %d", enableEvent);
    if (disableEvent != -1)
        tail += FormatText(" -disable %d", disableEvent);
    return tail;
}

// A trigger event is written as -ti and one without a condition has no subject; the rest use
// expression. With the expression "main", a break condition and no other options, the command is
// "break  main  -b -stop", where the doubled blanks come from the format and the parts each adding
// one.
std::string GuiEvent::CreatingCommand() const {
    std::string condition = conditionKind == kConditionTrigger ? " -ti"
                            : conditionKind == kConditionNone  ? std::string()
                                                               : " " + expression;
    std::string tail = AppendOptions();
    if (space != -1)
        return FormatText("%s -space %d %s %s\n", "break", space, condition.c_str(), tail.c_str());
    return FormatText("%s %s %s\n", "break", condition.c_str(), tail.c_str());
}

int GuiEvent::New() {
    if (Tracing())
        InfoPrintf("GuiEvent::New()\n");
    CommandOutput output;
    // The reply is collected in a local and dropped, so id is not updated from it.
    return cmdManager.Request(parentWindowId, CreatingCommand(), output, 1);
}

// Names the event by its id and sends the options alone; the expression and the space are not part
// of the command.
int GuiEvent::Modify() {
    if (Tracing())
        InfoPrintf("GuiEvent::Modify - id=%d\n", id);
    return cmdManager.Submit(parentWindowId,
                             FormatText("%s %d%s\n", "break -modify", id, AppendOptions().c_str()));
}

// Puts the space before the event number when one is set: in space 2, enabling event 5 sends
// "enable -space 2 5".
int GuiEvent::SubmitWord(const char *word) {
    if (space != -1)
        return cmdManager.Submit(parentWindowId, FormatText("%s -space %d %d\n", word, space, id));
    return cmdManager.Submit(parentWindowId, FormatText("%s %d\n", word, id));
}

int GuiEvent::Enable() {
    if (Tracing())
        InfoPrintf("GuiEvent::Enable - id=%d\n", id);
    int result = SubmitWord("enable");
    // Keeps the local flag in step with the command, since DrawMarker reads it and the listing is
    // not requested again here.
    enabled = 1;
    return result;
}

int GuiEvent::Disable() {
    if (Tracing())
        InfoPrintf("GuiEvent::Disable - id=%d\n", id);
    int result = SubmitWord("disable");
    enabled = 0;
    return result;
}

// Sends the command and leaves the object's fields alone; removing the object is up to whoever
// holds it.
int GuiEvent::Delete() {
    if (Tracing())
        InfoPrintf("GuiEvent::Delete - id=%d\n", id);
    return SubmitWord("delete");
}

// Draws nothing for disabled events or for types other than code and data. A source view is
// matched by module and line, an instruction view by address.
void GuiEvent::DrawMarker(GwSourceWindow *view, const char *fileName, int instructionView) {
    if (!view || !enabled || (type != kGuiEventCode && type != kGuiEventData))
        return;
    int marker = type == kGuiEventCode ? kGwMarkBreakpoint : kGwMarkWatchpoint;
    if (!instructionView) {
        // count serves as a position starting at 1, so it is checked against both ends before it
        // indexes entries. A count of 3 selects entries[2].
        if (location.count < 1 || location.count > static_cast<int>(location.entries.size()) || !fileName)
            return;
        const GuiLocation::Entry &entry = location.entries[location.count - 1];
        if (entry.module == fileName)
            view->SetMarker(marker, entry.line);
        // A source view ends here even without a match, so the address search is kept for
        // instruction views.
        return;
    }
    // Gives -1 when the view does not show the address, and then no marker is set.
    int line = view->FindAddress(address.c_str());
    if (line != -1)
        view->SetMarker(marker, line);
}

void GuiEvent::Dump() {
    if (Tracing())
        InfoPrintf("Event %d: address=%s, bEnabled=%d, loc='%s', \n\tindex=%d, selected=%d, \n\ttype=%d, "
                   "visible=%d\n",
                   id, address.c_str(), enabled, location.GetLabel().c_str(), index, selected, type, visible);
}
