// The commands that read and write target memory and registers of the current address space and
// set its start state: startstate, memset, modify, display, poke, peek and informs; and mnemonic, which
// names an operation code for the disassembler. Their rows sit in
// the command table at their places.
#pragma once

void StartstateCommand();
void MemsetCommand();
void ModifyCommand();
void DisplayCommand();
void PokeCommand();
void PeekCommand();
void InformsCommand();
void MnemonicCommand();

extern const char kStartstateHelp[];
extern const char kMemsetHelp[];
extern const char kModifyHelp[];
extern const char kDisplayHelp[];
extern const char kPokeHelp[];
extern const char kPeekHelp[];
extern const char kInformsHelp[];
extern const char kMnemonicHelp[];
