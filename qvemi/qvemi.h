// qvemi, the memory-interface configuration tool: its settings, its option table and the writer of
// configuration procedures.
#pragma once

#include "qvemi/chip.h"
#include "support/base/inputfiles.h"
#include "support/base/options.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qvemi {

// The run's state: the configuration with its settings, and the front end's own settings.
struct Tool {
    EmiConfiguration config;
    bool Done = false;        // a help, version or usage page was printed outside interactive mode
    bool Interactive = false; // the interactive loop runs
    bool ReadMode = false;
    std::optional<std::string> OutputPath;
    std::string ProcName = "configEmi";
    std::string PokeName = "poke";
    std::optional<std::string> ReadPath;
    std::optional<std::string> ReadProcName;
    // A requested configuration that could not be written (the exit status becomes 1).
    bool WriteFailed = false;
    // An option value was refused, or an option reported an error outside the interactive loop:
    // the run writes no file at its end and its status is 1.
    bool Refused = false;
    // The interactive loop reads option lines: their errors only print their messages.
    bool InLoop = false;
    // Where the tool's `poke` command records pokes during a read; none outside it.
    std::FILE *PokeStream = nullptr;
    // The files the run reads (script files, the file of -read, option files): no output is
    // written over one of them.
    InputFiles Inputs;
};

// Whether the named output may be written: false after "<tool>: Error: can't open <what> <name>:
// it is the same file as ..." when it is one of the run's inputs.
bool OutputIsNoInput(const std::string &name, const char *what);

// The one instance the option handlers work on.
Tool &tool();

// Prints the error message of an option; outside the interactive loop the run is refused with it.
void OptionError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The option table, in its binding order (a name that begins another name comes after it).
const std::vector<OptionEntry> &optiontable();

// The whole program: the exit status.
int run(int argc, const char *const *argv);

// Writes the configuration procedure to the path: false (after its message) when a requested file
// could not be written. Without a path (outside interactive and read mode) "no output file given".
bool WriteConfigurationFile(const std::optional<std::string> &path);
// The banner, the procedure with its register lines, and the closing warnings on standard output.
void WriteProcedure(std::FILE *stream);

// The command language: a text run with clexecute; an error ends the program with status 1 after
// "%s: Error: file %s at line %d, %s\n%s" (or without the file).
void RunText(const std::string &text);
// The names of the procedure and of the poke command are written into the procedure's text and run
// as commands: only a command-language name (a letter or '_', then letters, digits and '_') is
// taken. False after "invalid <what> name <name>".
bool CheckCommandName(const std::string &name, const char *what);

// Runs a file through an include whose path is one quoted word.
void IncludeFile(const std::string &name);
// Runs the text (a procedure name, the user's own command) followed by a newline.
void RunProcedure(const std::string &name);

} // namespace qvemi
