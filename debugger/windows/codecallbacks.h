// The callbacks of the code window's commands: menu entries and popup rows, the execution form's
// buttons, the Find drop-down and the answers of the dialogs that feed the commands.
#pragma once

#include <cstdint>

class GwForm;

namespace codecallbacks {

// Menu entries and popup rows: (window id, item id).
void DialogMenuCB(int windowId, int itemId);
void AddDirectoryMenuCB(int windowId, int itemId);
void LoggingMenuCB(int windowId, int itemId);
void IncludeMenuCB(int windowId, int itemId);
void ExitMenuCB(int windowId, int itemId);
void ExitNoSaveMenuCB(int windowId, int itemId);
void FindProcedureMenuCB(int windowId, int itemId);
void GoMenuCB(int windowId, int itemId);
void StopMenuCB(int windowId, int itemId);
void RestartMenuCB(int windowId, int itemId);
void ChangeExecMenuCB(int windowId, int itemId);
void BreakMenuCB(int windowId, int itemId);
void DeleteBreakMenuCB(int windowId, int itemId);
void DeleteAllMenuCB(int windowId, int itemId);
void StepMenuCB(int windowId, int itemId);
void StepOutMenuCB(int windowId, int itemId);
void StepToMenuCB(int windowId, int itemId);

// The execution form's buttons: (window id, control id, text).
void GoButton(int windowId, int, const char *);
void StopButton(int windowId, int, const char *);
void StepButton(int windowId, int, const char *);
void OverButton(int windowId, int, const char *);
void OutButton(int windowId, int, const char *);
void ToButton(int windowId, int, const char *);
void FindNextButton(int windowId, int, const char *);
// The Find drop-down: a text entered or chosen (freed here).
void FindPicked(GwForm *, char *text, void *owner);

// Dialog answers: (the window's UI description, result, value, 0).
int LoadProgramAnswered(std::intptr_t client, int result, void *value, int);
int LoadDbgAnswered(std::intptr_t client, int result, void *value, int);
int LoadCoreAnswered(std::intptr_t client, int result, void *value, int);
int SaveCoreAnswered(std::intptr_t client, int result, void *value, int);
int IncludeCfgAnswered(std::intptr_t client, int result, void *value, int);
int SaveSessionAnswered(std::intptr_t client, int result, void *value, int);
int RestoreSessionAnswered(std::intptr_t client, int result, void *value, int);
int GotoAnswered(std::intptr_t client, int result, void *value, int);
int LogFileAnswered(std::intptr_t client, int result, void *value, int);
int PreferencesAnswered(std::intptr_t client, int result, void *value, int);
int RestartAnswered(std::intptr_t client, int result, void *value, int);
int ExitAnswered(std::intptr_t client, int result, void *value, int);

} // namespace codecallbacks
