// Window defaults ("qp44parm.def" in the home directory) and session files: both are `window`
// command lines that recreate the windows when included.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "debugger/engine/textformat.h"
#include "debugger/engine/userfiles.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guiexceptions.h"
#include "debugger/gui/guivalues.h"
#include "support/base/exceptions.h"
#include "support/base/replacefile.h"
#include "support/base/startup.h"
#include "support/base/stringops.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"

namespace {

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// The kinds in the order their defaults are taken and written, and the order of session lines.
constexpr int kTakeOrder[] = {kKindCommand, kKindExecution, kKindTarget, kKindTask, kKindEvent,
                              kKindRegister, kKindMemory, kKindVariable, kKindProfile, kKindCode,
                              kKindSymbol, kKindMap, kKindCallstack, kKindTrace, kKindTraceGen};
constexpr int kDefaultsOrder[] = {kKindCommand, kKindExecution, kKindTarget, kKindTask, kKindRegister,
                                  kKindVariable, kKindMemory, kKindProfile, kKindCode, kKindSymbol,
                                  kKindMap, kKindCallstack, kKindTrace, kKindTraceGen, kKindEvent};
constexpr int kSessionOrder[] = {kKindCode, kKindCommand, kKindTarget, kKindTask, kKindRegister,
                                 kKindMemory, kKindVariable, kKindProfile, kKindSymbol, kKindMap,
                                 kKindCallstack, kKindTrace, kKindTraceGen, kKindEvent, kKindExecution};

// A font name in double quotes, '\' and '"' escaped, so that it reads back as one word.
std::string QuotedFont(const std::string &name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The colour lines' six values, shifted right by 8 while any exceeds 255 (16-bit values become 8-bit).
std::string ColourLine() {
    int values[6];
    for (int i = 0; i < 3; ++i) {
        values[i] = gwApplication.backgroundColour[i];
        values[i + 3] = gwApplication.textColour[i];
    }
    auto tooBig = [&] {
        for (int v : values)
            if (v > 255)
                return true;
        return false;
    };
    while (tooBig())
        for (int &v : values)
            v >>= 8;
    return FormatText("window -color -background %d,%d,%d -text %d,%d,%d\n", values[0], values[1], values[2],
                      values[3], values[4], values[5]);
}

// The name under which a file's new contents are written, by name and in more than one go: the
// file the ReplacingFile made beside it, closed and named so that it can be opened again, or, for
// a device, the name itself.
std::string NewContentsName(ReplacingFile &replacing, const std::string &name) {
    if (!replacing.IsOpen() || !replacing.Close() || !replacing.NameTemporary())
        ThrowException(kGuiFileFailed);
    return replacing.temporary().empty() ? name : replacing.temporary();
}

} // namespace

void CmdManager::SaveWndDefaults(const WindowOptions &settings, int windowId, int take) {
    if (Tracing())
        InfoPrintf("+++ CmdManager::SaveWndDefaults()\n");
    ManagerRegistry *managers = Managers();
    if (take && managers) {
        if (windowId > 0) {
            if (DebuggerWindow *window = FindWindowById(windowId)) {
                WindowOptions taken;
                window->GetSettings(taken);
                if (KindManager *manager = managers->Get(window->GetKind()))
                    manager->SetDefaults(taken);
            }
        } else if (settings.kind == 0) {
            for (int kind : kTakeOrder) {
                KindManager *manager = managers->Get(kind);
                WindowOptions taken;
                if (manager->GetVisibleSettings(taken))
                    manager->SetDefaults(taken);
            }
        } else if (KindManager *manager = managers->Get(settings.kind)) {
            WindowOptions taken;
            if (manager->GetVisibleSettings(taken))
                manager->SetDefaults(taken);
        }
    }

    const char *home = GetHomeDirectory();
    if (!home || !*home) {
        gwErrorReporter.Message(CommandWindowId(), "%s",
                                "Error saving default window information\nHOME directory not specified");
        return;
    }
    std::string directory = home;
    if (directory.back() != '/')
        directory += '/';
    std::string path = directory + "qp44parm.def";
    // The defaults file is the debugger's own: it is written again while it runs (a value it set
    // that the screen cannot hold is stored held), which is safe, as its text was read whole before
    // it ran and the new file takes its place by a rename. So only what it is matters here, not
    // that the run reads it.
    if (std::string why = NotARegularFile(path); !why.empty()) {
        gwErrorReporter.Message(CommandWindowId(), "Error saving default window information\n%s: %s",
                                path.c_str(), why.c_str());
        return;
    }
    // Written beside the file and put in its place once complete, so a failure never leaves a
    // truncated defaults file.
    int failed = GuardedRegion([&] {
        ReplacingFile replacing(path);
        SessionFile file(NewContentsName(replacing, path), "w");
        for (int kind : kDefaultsOrder)
            if (KindManager *manager = managers ? managers->Get(kind) : (kind == kKindCommand ? this : nullptr))
                manager->WriteDefaults(file);
        file.Write(FormatText("window -filedlgsize %dx%d\n", gwApplication.fileDialogWidth,
                              gwApplication.fileDialogHeight));
        file.Write(ColourLine());
        file.Write("window -codefont " + QuotedFont(gwApplication.fixedFontName) +
                   FormatText(" -codesize %d -labelfont ", gwApplication.fixedFontSize) +
                   QuotedFont(gwApplication.labelFontName) +
                   FormatText(" -labelsize %d\n", gwApplication.labelFontSize));
        file.Close();
        if (!replacing.Replace())
            ThrowException(kGuiFileFailed);
    });
    if (failed)
        gwErrorReporter.Message(CommandWindowId(), "%s", "Error saving default window information");
}

void CmdManager::SaveDefaults() {
    GuardedRegion([&] {
        CommandOutput output;
        Request(CommandWindowId(), "window -savedefault", output, 1);
    });
}

int CmdManager::SaveSession(const std::string &file) {
    CommandOutput output;
    return Request(CommandWindowId(), "window -savesession " + QuoteCommandWord(file), output, 1);
}

int CmdManager::SetColour(const int rgb[3], int background) {
    int *current = background ? gwApplication.backgroundColour : gwApplication.textColour;
    if (current[0] == rgb[0] && current[1] == rgb[1] && current[2] == rgb[2])
        return 0;
    GwWindow *reference = commandWindow ? commandWindow->window : nullptr;
    gwApplication.SetResources(reference,
                               {background ? kGwBackgroundColour : kGwTextColour, static_cast<const void *>(rgb), 0});
    RedrawAllWindows();
    SaveWndDefaults(WindowOptions(), 0, 0);
    return 1;
}

void CmdManager::FontsChanged() {
    RedrawAllWindows();
    SaveWndDefaults(WindowOptions(), 0, 0);
}

std::string SessionFileName(std::string name) {
    std::size_t separator = name.find_last_of("/\\");
    std::string last = separator == std::string::npos ? name : name.substr(separator + 1);
    if (last.empty())
        name += "qp44.ses";
    else if (last.find('.') == std::string::npos)
        name += ".ses";
    return name;
}

void CmdManager::SaveSessionCommand(const std::string &given) {
    ManagerRegistry *managers = Managers();
    if (managers) {
        managers->Profile().SaveProfileOption();
        managers->Trace().SaveUnsavedTraces();
    }
    std::string name = SessionFileName(given);
    int saved = 0;
    // Only a regular file (or none yet) takes a session: a pipe would hold every window until a
    // reader came, and a device is no file to keep.
    std::string why = UserFileWriteRefusal(name);
    errno = 0;
    int failed = !why.empty() || GuardedRegion([&] {
        // The whole session, the engine's lines and the windows' ones, is written beside the file
        // and takes its place only once complete, so a failed save leaves the old session whole.
        ReplacingFile replacing(name);
        if (!replacing.IsOpen())
            why = replacing.why(); // the user's protection or the folder's reason
        const std::string part = NewContentsName(replacing, name);
        CommandOutput output;
        if (!Request(0, "session " + QuoteCommandWord(part), output, 0)) {
            // The engine's error, about the file the user named rather than the one beside it.
            if (lastErrorText && part != name)
                for (std::size_t at = 0; (at = lastErrorText->find(part, at)) != std::string::npos;
                     at += name.size())
                    lastErrorText->replace(at, part.size(), name);
            ShowLastError(CommandWindowId());
            return;
        }
        SessionFile file(part, "a");
        for (int kind : kSessionOrder)
            if (KindManager *manager = managers ? managers->Get(kind) : (kind == kKindCommand ? this : nullptr))
                manager->WriteSession(file);
        file.Close();
        if (!replacing.Replace()) {
            why = replacing.why();
            ThrowException(kGuiFileFailed);
        }
        saved = 1;
    });
    if (failed && why.empty() && errno != 0)
        why = std::strerror(errno);
    if (failed && why.empty())
        gwErrorReporter.Message(CommandWindowId(), "Error saving session information\n%s", name.c_str());
    else if (failed)
        gwErrorReporter.Message(CommandWindowId(), "Error saving session information\n%s: %s", name.c_str(),
                                why.c_str());
    // A failed save keeps the debugger running, so the session the user wanted kept is not lost.
    if (!saved)
        quitAfterSaving = 0;
    if (quitAfterSaving)
        QuitDebugger();
}

namespace {

// The session names a statement reads: every "(name_N)" in it, as the session's writers put them.
std::vector<std::string> ReadSessionNames(const std::string &statement) {
    std::vector<std::string> names;
    for (std::size_t open = statement.find('('); open != std::string::npos;
         open = statement.find('(', open + 1)) {
        std::size_t close = statement.find(')', open);
        if (close == std::string::npos)
            break;
        std::string name = statement.substr(open + 1, close - open - 1);
        if (IsSessionName(name))
            names.push_back(name);
    }
    return names;
}

// The program file a session statement loads ("prog_2 = load x.lku", "prog_2 = program -new x.lku"),
// unquoted; empty for any other statement.
std::string SessionProgramFile(const std::string &statement, const std::string &name) {
    for (const char *verb : {" = load ", " = program -new "}) {
        std::string head = name + verb;
        if (statement.rfind(head, 0) != 0)
            continue;
        std::string word = statement.substr(head.size());
        while (!word.empty() && (word.back() == ' ' || word.back() == '\t'))
            word.pop_back();
        if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
            std::string plain;
            for (std::size_t i = 1; i + 1 < word.size(); ++i) {
                if (word[i] == '\\' && i + 2 < word.size())
                    ++i;
                plain += word[i];
            }
            return plain;
        }
        return word.find_first_of(" \t\"") == std::string::npos ? word : std::string();
    }
    return {};
}

// The id of the space's program loaded from the file (compared whole, then by base name), or -1.
int ProgramOfSpace(int spaceId, const std::string &file) {
    int found = -1;
    GuardedRegion([&] {
        std::unique_ptr<GwObjectList> programs = ReadProgramList(spaceId);
        auto base = [](const std::string &path) { return std::filesystem::path(path).filename().string(); };
        for (int i = 0; programs && i < programs->count && found == -1; ++i) {
            auto *program = static_cast<GuiProgram *>(programs->At(i));
            if (program->name == file || base(program->name) == base(file))
                found = program->id;
        }
    });
    return found;
}

} // namespace

void CmdManager::RunSession(const std::string &path, int currentSpace) {
    std::string why;
    std::optional<std::vector<SessionStatement>> statements = SessionStatements(path, &why);
    if (!statements) {
        // Nothing is read of what is not a regular file: a named pipe would hold every window.
        gwErrorReporter.Message(CommandWindowId(), "Cannot restore the session %s: %s", path.c_str(), why.c_str());
        return;
    }
    std::set<std::string> assigned;
    for (const SessionStatement &statement : *statements)
        if (std::string name = SessionAssignedName(statement.text); !statement.unclosed && !name.empty())
            assigned.insert(name);
    // Names whose statement failed or was left out: a statement that reads one is left out too,
    // quietly, as the failure that caused it has been shown once.
    std::set<std::string> missing;
    // The space the programs that follow go to: the one kept, or the one the session built last.
    int programSpace = currentSpace;
    // A failure names the session's file and the line of the statement, as the language names them.
    auto report = [&](int line, std::string error) {
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        DisplayText(FormatText("%s(%d): ", path.c_str(), line) + error + "\n", 0);
    };
    for (const SessionStatement &each : *statements) {
        const std::string &statement = each.text;
        std::string name = SessionAssignedName(statement);
        if (each.unclosed) {
            // A '{' that nothing closes would swallow every statement after it: its line is left out.
            report(each.line, "error-more input required: the '{' of \"" + statement +
                                  "\" is never closed, the line is left out");
            if (!name.empty())
                missing.insert(name);
            continue;
        }
        std::vector<std::string> reads = ReadSessionNames(statement);
        if (std::any_of(reads.begin(), reads.end(),
                        [&](const std::string &n) { return missing.contains(n); })) {
            if (!name.empty())
                missing.insert(name);
            continue;
        }
        CommandOutput output;
        int ran = 0;
        // On a space that already holds a program (a dump whose script loads it, or the space the
        // user kept), the same program is not loaded a second time: the session's name stands for
        // the one there.
        if (programSpace != -1 && name.rfind("prog_", 0) == 0)
            if (std::string file = SessionProgramFile(statement, name); !file.empty())
                if (int id = ProgramOfSpace(programSpace, file); id != -1) {
                    GuardedRegion([&] { Request(0, name + FormatText(" = %d", id), output, 0); });
                    continue;
                }
        GuardedRegion([&] {
            // A session that builds no space (saved on a core dump before sessions recorded the dump)
            // is given the current space, and brings its windows back on it.
            for (const std::string &read : reads)
                if (currentSpace != -1 && read.rfind("space_", 0) == 0 &&
                    !assigned.contains(read)) {
                    Request(0, read + FormatText(" = %d", currentSpace), output, 0);
                    assigned.insert(read);
                }
            ran = RequestStatement(0, statement, output, 0);
        });
        // What the session says of itself shows in the console, as a failure does, in one line each.
        for (const std::string &line : output.lines)
            DisplayText(line + "\n", 0);
        if (ran) {
            // The space a statement built becomes the current one; the programs after it go there.
            if (name.rfind("space_", 0) == 0)
                GuardedRegion([&] { programSpace = ReadContextSpaceId(); });
            continue;
        }
        if (!name.empty())
            missing.insert(name);
        report(each.line, lastErrorText.value_or(""));
    }
}
