/*
 * Runs the where command and turns its text into frame lines, then picks the source location,
 * program and instruction address out of a single line. BacktraceQuery does the first part and
 * hands out its lines only on full success. BacktraceLineReader does the second and keeps the
 * space's program list between lines, while ParseBacktraceLine is a one-line use of it. Engine
 * calls run inside GuardedRegion, whose result is turned into a return code or a new exception.
 */
#include "debugger/windows/backtrace.h"

#include <cstdlib>
#include <new>

#include "debugger/engine/textformat.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "support/base/exceptions.h"

namespace {

constexpr int kBacktraceFailed = 9, kBacktraceNoTask = 10, kBacktraceNoMemory = 13;
constexpr std::size_t kAddressLimit = 255, kProgramNameLimit = 511;

// The word after position (blank-separated), empty when none.
std::string_view WordAfter(std::string_view text, std::size_t position) {
    std::size_t start = text.find_first_not_of(' ', position);
    if (start == std::string_view::npos)
        return {};
    // With the text "> main iptr" and position 1, start is 2 and end is 6, which gives "main". A
    // last word without a blank behind it runs to the end of the text. The result points into the
    // caller's text and must not outlive it.
    std::size_t end = text.find(' ', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Thrown inside the location part when it is malformed.
struct Malformed {};

} // namespace

int BacktraceQuery(int taskId, std::vector<std::string> &lines, int byTask, int shortForm) {
    lines.clear();
    int result = kBacktraceFailed;
    std::string command;
    if (byTask) {
        if (taskId == -1)
            return kBacktraceNoTask;
        int known = 0;
        // The region's result is not needed: if Refresh throws, known stays 0 and the task counts
        // as missing.
        GuardedRegion([&] {
            GuiTask task;
            task.id = taskId;
            known = task.Refresh(1);
        });
        if (!known)
            return kBacktraceNoTask;
        command =
            shortForm ? FormatText("%s %d", "where", taskId) : FormatText("%s %d -a -r", "where", taskId);
    } else {
        command = shortForm ? std::string("where") : FormatText("%s -a -r", "where");
    }
    std::vector<std::string> kept;
    int failed = GuardedRegion([&] {
        CommandOutput output;
        // The error code is copied at once, and the early return leaves kept empty.
        if (!cmdManager.Request(0, command, output, 0)) {
            result = cmdManager.lastErrorCode;
            return;
        }
        try {
            kept.reserve(output.lines.size());
            for (std::string &line : output.lines) {
                std::size_t start = line.find_first_not_of(" \t");
                // Headings and other text are dropped here; a line such as "  12 main" is kept as
                // "12 main".
                if (start == std::string::npos || line[start] < '0' || line[start] > '9')
                    continue;
                // The output is not used again: the line is taken rather than copied.
                line.erase(0, start);
                kept.push_back(std::move(line));
            }
        } catch (const std::bad_alloc &) {
            // Caught inside the region so that lack of memory gets its own code instead of the
            // general 9.
            result = kBacktraceNoMemory;
            return;
        }
        // Set last, so an exception anywhere above leaves the failure code in place.
        result = 0;
    });
    if (failed || result != 0)
        return failed && result == 0 ? kBacktraceFailed : result;
    lines = std::move(kept);
    return 0;
}

namespace {

// The location part of a frame line: " at <", the '>' that closes it and the program name after it.
struct LocationPart {
    enum Kind { kNone, kUnclosed, kFound } kind = kNone;
    std::size_t open = 0, close = 0;
    std::string_view name; // in the line; empty when no word follows the '>'
};

LocationPart FindLocationPart(const std::string &line) {
    LocationPart part;
    std::size_t at = line.find(" at <");
    if (at == std::string::npos)
        return part;
    // The mark " at <" has five characters, so adding 4 lands on the '<' itself; open and close
    // are the positions of the two brackets.
    part.open = at + 4;
    part.close = line.find('>', part.open);
    if (part.close == std::string::npos) {
        part.kind = LocationPart::kUnclosed;
        return part;
    }
    part.kind = LocationPart::kFound;
    part.name = WordAfter(line, part.close + 1);
    return part;
}

} // namespace

int BacktraceFrameNumber(const std::string &line) {
    std::size_t start = line.find_first_not_of(' ');
    // A blank line gives 0, and so does a first word that is not a number, so 0 alone does not
    // prove that the line is frame 0.
    return start == std::string::npos ? 0 : std::atoi(line.c_str() + start);
}

BacktraceLineReader::BacktraceLineReader(int spaceId) : spaceId(spaceId) {}

BacktraceLineReader::~BacktraceLineReader() = default;

bool BacktraceLineReader::TakeNamed(std::string_view name, GuiProgram &program) {
    if (!programsRead) {
        programs = ReadProgramList(spaceId);
        // Set even when the list came back null, so later lines do not ask again. If the read
        // throws, the flag stays false and the next named line tries once more.
        programsRead = true;
    }
    if (!programs)
        return false;
    GwListIterator it(*programs);
    while (GwObject *o = it.Next()) {
        auto *candidate = static_cast<GuiProgram *>(o);
        // The comparison uses the full name; only the copy handed out is cut to 511 characters.
        // Without a match the caller's program is left as it was.
        if (candidate->name == name) {
            program.id = candidate->id;
            program.name = candidate->name.substr(0, kProgramNameLimit);
            return true;
        }
    }
    return false;
}

int BacktraceLineReader::Parse(const std::string &line, GuiLocation &location, GuiProgram &program,
                               int *frame) {
    if (frame)
        *frame = -1;
    location.Clear();
    std::string addressText;

    // The instruction address: after "iptr", searched from the word that follows the first '>'.
    std::size_t from = 0;
    std::size_t mark = line.find('>');
    if (mark != std::string::npos) {
        // Skipping two characters passes the '>' and the blank after it, and the next blank then
        // ends the program name. In "0 f at <a.c 5> iptrtest iptr 100" the search therefore starts
        // behind "iptrtest" and does not mistake the name for the mark. When no such blank exists,
        // the whole line is searched.
        std::size_t next = line.find(' ', mark + 2 <= line.size() ? mark + 2 : line.size());
        from = next == std::string::npos ? 0 : next;
    }
    std::size_t iptr = line.find("iptr", from);
    if (iptr != std::string::npos) {
        addressText = std::string(WordAfter(line, iptr + 4).substr(0, kAddressLimit));
        location.addressForm = 1;
    }

    // The source location and the program.
    bool malformed = false;
    int failed = GuardedRegion([&] {
        LocationPart part = FindLocationPart(line);
        // A line without a location part is valid: the address and the frame number are still
        // delivered, and the program stays untouched.
        if (part.kind == LocationPart::kNone)
            return;
        if (part.kind == LocationPart::kUnclosed) {
            // A flag is used because leaving the lambda does not leave Parse; the result is
            // decided after the region.
            malformed = true;
            return;
        }
        location.Parse(std::string_view(line).substr(part.open, part.close - part.open + 1), 1);
        if (part.name.empty()) {
            malformed = true;
            return;
        }
        TakeNamed(part.name, program);
    });
    if (malformed) {
        location.addressText.clear();
        return 0;
    }
    if (failed)
        ThrowException(kGuiNoEngineData);
    location.addressText = addressText;
    if (frame)
        *frame = BacktraceFrameNumber(line);
    return 1;
}

bool BacktraceLineReader::TakeProgram(const std::string &line, GuiProgram &program) {
    bool taken = false;
    int failed = GuardedRegion([&] {
        LocationPart part = FindLocationPart(line);
        // Missing and malformed location parts both end as false here, without an exception.
        if (part.kind == LocationPart::kFound && !part.name.empty())
            taken = TakeNamed(part.name, program);
    });
    if (failed)
        ThrowException(kGuiNoEngineData);
    return taken;
}

int ParseBacktraceLine(int spaceId, const std::string &line, GuiLocation &location, GuiProgram &program,
                       int *frame) {
    // The reader lives for one call, so each line that names a program reads the program list
    // anew. Callers with many lines should keep a BacktraceLineReader.
    return BacktraceLineReader(spaceId).Parse(line, location, program, frame);
}
