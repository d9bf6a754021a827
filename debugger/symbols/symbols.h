// The symbols layer of the debugger: programs and the program list, and the commands over them
// (`program`, `symbols`, `modules`, `searchpath`, `sizeof`, `addressof`).
#pragma once

// Fills the engine's hooks that reach programs and supplies the command rows of this layer. Called
// once at start-up, before the debugger's command table is made.
void InstallSymbols();

// The command handlers and their help texts.
void ProgramCommand();
void SymbolsCommand();
void ModulesCommand();
void SearchpathCommand();
void SizeofCommand();
void AddressofCommand();
void StatementCommand();

extern const char kProgramHelp[];
extern const char kSymbolsHelp[];
extern const char kModulesHelp[];
extern const char kSearchpathHelp[];
extern const char kSizeofHelp[];
extern const char kAddressofHelp[];
extern const char kStatementHelp[];
