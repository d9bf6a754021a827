// The target window (kind 6, "Targets"): the targets the engine knows, the address spaces that
// exist and the details of the selected one; from it the user connects, disconnects, deletes,
// copies and compares spaces, loads a core dump, identifies a run-time system and opens a code
// window. There is one, kept by the target manager.
#pragma once

#include <memory>
#include <string>

#include "debugger/gui/managers.h"

class TargetWindow;

// One line of the `target` listing.
class TargetEntry : public GwObject {
  public:
    // "target <name> <description...>": 1 with name and description taken (a single blank when
    // there is no description), else 0.
    int Parse(const char *line);
    // " %-12s %s" with name and description; none when either is missing.
    std::optional<std::string> FormatLine() const;
    // "connect <name>" through the request channel: the new space's id, or -1 after an error,
    // which is shown in the window.
    int Connect(int windowId);

    std::optional<std::string> name;
    std::optional<std::string> description;
};

class TargetManager : public KindManager {
  public:
    TargetManager();
    // Makes the one target window, hidden.
    void CreateWindow();
    // Shows the window (initialised from the settings and the defaults) or raises it.
    void OpenWindow(WindowOptions &settings) override;

    TargetWindow *window = nullptr;
};

class TargetWindow : public DebuggerWindow {
  public:
    TargetWindow();
    ~TargetWindow() override;

    void Hide() override;
    void GetSettings(WindowOptions &settings) override;
    void Initialise(WindowOptions &settings) override;
    void Update() override;
    int GetKind() override { return kKindTarget; }

    // Builds the window and its three panes, hidden: 1, or 0 when no Gw window was made.
    int Create();
    void UpdateMenus();
    void SpaceSelected(GwListSelection *selection);
    void TargetSelected(GwListSelection *selection);
    // The popup menu of the sensitive entries at the screen point.
    void PopupMenu(int x, int y);
    void Connect();
    void Disconnect();
    void DeleteSpace();
    void CopySpace();
    void CompareSpace();
    void OpenCodeWindow();
    void LoadCore(const char *path);
    // The File menu's Close and the close box: hides the window; with no other window shown while
    // code windows are not built, the debugger ends.
    void CloseFromMenu();

    GwListSubwindow *targetList = nullptr;
    GwListSubwindow *spaceList = nullptr;
    GwRichTextSubwindow *detailsPane = nullptr;
    std::unique_ptr<GwFileDialog> loadCoreDialog;
    std::unique_ptr<TargetEntry> selectedTarget;

  private:
    // Copy and compare: the other spaces offered, the picked one's id in the command.
    void WithOtherSpace(const char *word, const char *title, const char *prompt);
};

// Loads a core dump script into a new core-dump space and opens a code window on it.
void LoadCoreDump(int windowId, const char *fileName);
// Asks which run-time system the window's space runs and selects it.
void IdentifyRuntime(DebuggerWindow *window);
