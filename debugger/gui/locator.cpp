#include "debugger/gui/locator.h"

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "debugger/engine/textformat.h"
#include "debugger/engine/userfiles.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guivalues.h"
#include "debugger/gui/managers.h"
#include "support/base/exceptions.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"

namespace {

constexpr std::size_t kPathLimit = 512;

// The remembered records, made at the first call and released at exit.
GwObjectList &Remembered() {
    static GwObjectList list;
    return list;
}

// Debug information written on other hosts names files with '\'.
std::string ForwardSlashes(std::string text) {
    for (char &c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// Only a regular file no larger than the bound of whole-file readers is opened: a source view
// takes the whole file.
std::FILE *OpenForReading(const std::string &path, std::string &why) {
    return OpenBoundedUserFile(path, why);
}

std::FILE *OpenForReading(const std::string &path) {
    std::string why;
    return OpenForReading(path, why);
}

// The module's directory as the `modules` listing gives it ("directory: <path>"), or empty.
std::string ModuleDirectory(const char *fileName, int programId) {
    if (!Routines().moduleInfoQuery)
        return {};
    std::optional<std::string> info = Routines().moduleInfoQuery(fileName, programId, 0);
    if (!info)
        return {};
    std::size_t at = info->find("directory:");
    if (at == std::string::npos)
        return {};
    std::size_t start = info->find(':', at) + 1;
    std::size_t end = info->find('\n', start);
    std::string directory = info->substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!directory.empty() && directory.front() == ' ')
        directory.erase(0, 1);
    return directory;
}

// The file beside the program as it was loaded (the path the `program` listing gives, taken from the
// working directory when relative): a name with a directory keeps it there, an absolute one is
// looked for by its base name. Empty when the program is not known or was loaded without a directory.
std::string BesideProgram(const std::string &name, int programId) {
    // Asked quietly: a program the engine no longer knows leaves the user's question to come.
    GuiProgram program;
    int known = 0;
    GuardedRegion([&] {
        CommandOutput output;
        if (cmdManager.Request(0, FormatText("%s %d", "program", programId), output, 0) &&
            output.LineCount() > 0)
            known = program.Parse(output.lines[0]);
    });
    if (!known)
        return {};
    std::string directory = std::filesystem::path(ForwardSlashes(program.name)).parent_path().string();
    if (directory.empty())
        return {};
    std::string relative = name.front() == '/' ? std::string(BaseName(name.c_str())) : name;
    return (directory + "/" + relative).substr(0, kPathLimit - 1);
}

SourceDirectoryRecord *FindRecord(const std::string &fileName) {
    GwListIterator it(Remembered());
    while (GwObject *object = it.Next()) {
        auto *record = static_cast<SourceDirectoryRecord *>(object);
        if (record->fileName == fileName)
            return record;
    }
    return nullptr;
}

} // namespace

std::FILE *LocateSourceFile(const char *fileName, int programId, DebuggerWindow *owner, int *status,
                            int remember, std::string *why) {
    int ignored = 0;
    int &result = status ? *status : ignored;
    result = kSourceFound;
    std::string refused;
    std::string &reason = why ? *why : refused;
    reason.clear();
    std::string given = fileName ? fileName : "";
    std::string name = ForwardSlashes(given.substr(0, kPathLimit));
    if (name.empty()) {
        result = kSourceNoWayToAsk;
        return nullptr;
    }
    if (std::FILE *file = OpenForReading(name, reason))
        return file;
    // Something is there by the name but cannot be read as a text: that is the answer, not a
    // reason to look elsewhere or to ask.
    if (struct stat there{}; ::stat(name.c_str(), &there) == 0) {
        result = kSourceRefused;
        return nullptr;
    }
    reason.clear();
    std::string along;
    if (std::FILE *file = OpenUserFileAlongSearchPath(name, along))
        return file;
    if (programId == -1) {
        result = kSourceNoWayToAsk;
        reason = "there is no such file";
        return nullptr;
    }
    std::string directory = ModuleDirectory(given.c_str(), programId);
    if (!directory.empty()) {
        std::string path = ForwardSlashes(directory + "/" + name).substr(0, kPathLimit - 1);
        if (std::FILE *file = OpenForReading(path))
            return file;
    }

    std::string beside = BesideProgram(name, programId);
    if (!beside.empty())
        if (std::FILE *file = OpenForReading(beside))
            return file;

    SourceDirectoryRecord *found = FindRecord(given);
    if (found && !found->path.empty())
        if (std::FILE *file = OpenForReading(found->path))
            return file;
    if (found && found->path.empty() && remember) {
        result = kSourceDeclined;
        return nullptr;
    }
    if (!owner || !owner->window) {
        result = kSourceNoWayToAsk;
        return nullptr;
    }

    std::string baseName = BaseName(name.c_str());
    std::string title = "Select directory for: " + given;
    for (;;) {
        char *chosen = AskFileName(&gwApplication, owner->window, title.c_str(), baseName.c_str());
        if (!chosen)
            break;
        std::string chosenDirectory = std::string(chosen).substr(0, kPathLimit);
        std::free(chosen);
        std::string path = (chosenDirectory + "/" + baseName).substr(0, kPathLimit - 1);
        std::string cannot;
        if (std::FILE *file = OpenForReading(path, cannot)) {
            if (Routines().addSearchDirectory)
                Routines().addSearchDirectory(chosenDirectory.c_str());
            // A found record takes the new path where it stands; only a new one is added, so each
            // record is held (and freed) once.
            SourceDirectoryRecord *record = found;
            if (!record) {
                record = new SourceDirectoryRecord;
                record->fileName = given.substr(0, kPathLimit);
                Remembered().Append(record);
            }
            record->path = path;
            return file;
        }
        gwErrorReporter.Message(owner->window->id, "Cannot open: %s: %s\n", path.c_str(), cannot.c_str());
    }
    if (!found && remember) {
        auto *record = new SourceDirectoryRecord;
        record->fileName = given.substr(0, kPathLimit);
        Remembered().Append(record);
    }
    result = kSourceDeclined;
    return nullptr;
}
