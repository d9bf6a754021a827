/*
 * Turns a source position or a code address into label text and back, and compares two of them. A
 * position is a chain of entries: the first holds a module and line, and each later one a line
 * inside the file included at the line before. Parse reads such text and, when asked, has
 * ResolveModule name the deeper entries through engine requests; SetFile and AddLine build a chain
 * directly. Clear, SetFile and Parse keep at least one entry, so the other methods read entries[0]
 * unchecked.
 */
#include "debugger/gui/guilocation.h"

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/gui/gw/gw.h"
#include "support/base/exceptions.h"

using guitext::Cut;

namespace {

MainCodeWindowHook mainCodeWindowHook = nullptr;

constexpr std::size_t kLabelLimit = 543, kModuleLimit = 511, kTextLimit = 255;

} // namespace

void SetMainCodeWindowHook(MainCodeWindowHook hook) { mainCodeWindowHook = hook; }

// Gives 0 while no hook is installed; ResolveModule sends its requests and shows their errors
// under this id.
int MainCodeWindowId() { return mainCodeWindowHook ? mainCodeWindowHook() : 0; }

void GuiLocation::Clear() {
    addressText.clear();
    wptrText.clear();
    entries.assign(1, Entry{});
    count = 1;
    addressForm = 0;
    tail = 0;
    valid = 0;
}

void GuiLocation::SetFile(std::string_view fileName) {
    Clear();
    entries[0] = {Cut(fileName, kModuleLimit), 1};
    valid = 1;
}

// The new entry gets no module name. Once count reaches 99, further lines are dropped silently.
void GuiLocation::AddLine(int line) {
    if (count >= 99)
        return;
    // Trims the vector to count first, so that the pushed entry lands at index count.
    entries.resize(static_cast<std::size_t>(count));
    entries.push_back({std::string(), line});
    ++count;
}

// In address form only the address text decides. Otherwise the deeper module names are not
// compared, as they follow from the first module and the lines.
int GuiLocation::Differs(const GuiLocation &other) const {
    if (addressForm)
        return addressText != other.addressText;
    if (tail != other.tail || count != other.count || entries[0].module != other.entries[0].module)
        return 1;
    // Equal counts were established above, so the same index is valid in both chains.
    for (int i = 0; i < count; ++i)
        if (entries[i].line != other.entries[i].line)
            return 1;
    return 0;
}

std::string GuiLocation::GetLabel() const {
    if (!valid)
        return "(No scope data)";
    if (addressForm)
        return Cut(addressText, kLabelLimit);
    const std::string &module = entries[0].module;
    // A library module is shown by name alone, without lines or tail.
    if (module.find(".lib") != std::string::npos)
        return Cut("<" + module + ">", kLabelLimit);
    std::string label = FormatText("<%s %d", module.c_str(), entries[0].line);
    for (int i = 1; i < count && label.size() < kLabelLimit; ++i)
        label += FormatText(", %d", entries[i].line);
    label += FormatText(" %d>", tail);
    return Cut(label, kLabelLimit);
}

void GuiLocation::Parse(std::string_view text, int resolve) {
    valid = 1;
    tail = 0;
    count = 1;
    addressForm = 0;
    entries.assign(1, {std::string(), 1});
    addressText.clear();
    wptrText.clear();

    std::size_t open = text.find('<');
    // Without '<' the text can only be an address: "at 0x1F40 main" yields "0x1F40". With neither
    // mark the location stays invalid.
    if (open == text.npos) {
        std::size_t hex = text.find("0x");
        if (hex == text.npos) {
            valid = 0;
            return;
        }
        std::string_view address = text.substr(hex);
        addressForm = 1;
        addressText = Cut(address.substr(0, address.find(' ')), kTextLimit);
        entries[0].module.clear();
        return;
    }
    std::string_view rest = text.substr(open + 1);
    std::size_t end = rest.find_first_of(" >");
    entries[0].module = Cut(rest.substr(0, end), kModuleLimit);
    if (end == rest.npos || rest[end] == '>')
        return;
    rest.remove_prefix(end);

    // The lines: one character skipped before each (the blank, or the blank after a comma), each
    // number ended by ',', '>' or a blank.
    count = 0;
    char ended = 0;
    // For " 12, 34 0>" the passes read 12, ended by a comma, then 34, ended by a blank, which
    // leaves " 0>" for the tail.
    while (!rest.empty()) {
        rest.remove_prefix(1);
        std::size_t stop = rest.find_first_of(",> ");
        int line = guitext::Decimal(rest.substr(0, stop));
        // Lines beyond the limit are still consumed, so that the tail after them is found.
        if (count < kMaxEntries) {
            if (count == 0)
                entries[0].line = line;
            else
                entries.push_back({std::string(), line});
            ++count;
        }
        if (stop == rest.npos) {
            ended = 0;
            break;
        }
        ended = rest[stop];
        rest.remove_prefix(stop);
        if (ended != ',')
            break;
        rest.remove_prefix(1); // the comma; the blank after it is skipped at the top
    }
    if (count == 0)
        count = 1;
    if (ended == ' ') {
        rest.remove_prefix(1);
        tail = guitext::Decimal(rest.substr(0, rest.find('>')));
    }
    if (resolve)
        ResolveModule();
}

void GuiLocation::ResolveModule() {
    for (int k = 1; k < count; ++k) {
        entries[k].module.clear();
        std::string request = FormatText("%s <%s ", "modules", entries[0].module.c_str());
        for (int i = 0; i < k; ++i)
            request += FormatText("%d, ", entries[i].line);
        request += FormatText("%d", entries[k].line);
        request += " 0>";
        CommandOutput output;
        int ran = 0;
        // A raised failure ends the naming quietly; the names found so far stay.
        if (GuardedRegion([&] { ran = cmdManager.Request(MainCodeWindowId(), request, output, 0); }) != 0)
            return;
        if (!ran) {
            // A data context without a program (a task window's) has no modules to ask about: the
            // level stays unnamed, and a window's refresh shows no box for it. Other failures show.
            if (cmdManager.lastErrorCode != kErrorUnknownProgram)
                cmdManager.DisplayLastError(MainCodeWindowId());
            return;
        }
        for (const std::string &line : output.lines) {
            std::size_t at = line.find("source:");
            if (at == std::string::npos)
                continue;
            std::string_view rest = std::string_view(line).substr(at);
            guitext::NextWord(rest); // "source:" and whatever is joined to it
            rest = guitext::SkipBlanks(rest);
            // The engine prints "<NULL>" where it knows no include file; "<>" means the same.
            if (rest.empty() || guitext::Contains(rest, "<>") || guitext::Contains(rest, "<NULL>"))
                gwErrorReporter.Message(0, "No include file on line %d in '%s'", entries[k - 1].line,
                                        entries[k - 1].module.c_str());
            else
                entries[k].module = Cut(rest.substr(0, rest.find(' ')), kModuleLimit);
            break;
        }
        // An unnamed level ends the search, so the message above always has a resolved name for
        // level k - 1.
        if (entries[k].module.empty())
            return;
    }
}
