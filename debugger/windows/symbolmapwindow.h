// The symbol map window: the memory map of the parent code window's space and program as a tree of
// the space's segments, the program's sections inside them and the program's symbols at their
// addresses, shown by the map display. The window builds the tree from the engine's listings and
// carries out the display's commands (close, save as default, locate, breakpoint). The map manager
// keeps the kind's windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debugger/windows/element.h"
#include "debugger/windows/syminfo.h"

class CodeWindow;
class MapDisplay;

// A segment of the space or a section of the program: its name and its address range as printed.
struct MapRangeRecord {
    std::string name;
    std::string start;
    std::string end;
};

// The records of the lines of "space <id>" (its first and last lines skipped; words 1, 4 and 6) and
// of "program <id>" (its first line skipped; words 2, 3 and 5). A line with fewer words is skipped.
std::vector<MapRangeRecord> ParseSegmentLines(const std::vector<std::string> &lines);
std::vector<MapRangeRecord> ParseSectionLines(const std::vector<std::string> &lines);

class SymbolMapWindow : public DebuggerWindow {
  public:
    SymbolMapWindow();
    ~SymbolMapWindow() override;

    void Hide() override;
    void Close(int) override { Hide(); }
    void GetSettings(WindowOptions &settings) override;
    void Open(WindowOptions &settings, CodeWindow *parent);
    void Show() override { visible = 1; }
    void Redraw() override;
    int ApplySettings(WindowOptions &settings) override;
    void SetGeometry(const WindowOptions &settings) override;
    void Raise() override;
    int GetKind() override { return kKindMap; }
    void Update() override { Update(nullptr); }
    void Update(int) override { Update(nullptr); }
    void UpdateWith(WindowOptions &settings, int) override { Update(&settings); }
    void Update(const WindowOptions *settings);

    int Create(const WindowOptions &settings);
    void Reset();
    void SetTitle();
    void Closed();
    int SelectSymbol();
    void LocateSymbol();
    void SetBreakpoint();
    // The readers BuildMap uses; none when there is nothing to read or the request failed.
    std::optional<std::vector<std::string>> ReadSymbols();
    std::optional<std::vector<MapRangeRecord>> ReadSegments();
    std::optional<std::vector<MapRangeRecord>> ReadSections();
    std::optional<std::string> SymbolAddress(const std::string &name);

    // Made with the window (its factory makes the host side of the display for this window).
    std::unique_ptr<MapDisplay> m_Display;
    int m_Number = 0;
    CodeWindow *m_Parent = nullptr;
    int m_Filled = 0;
    SymbolInfo m_Symbol;

    static inline int nextNumber = 0;

  private:
    // The request's lines in the window's data context; none when it failed or raised (a raise
    // hides the window).
    std::optional<std::vector<std::string>> Lines(const std::string &command);
    int m_Retrying = 0;
};

class MapManager : public WindowManagerOf<SymbolMapWindow> {
  public:
    MapManager();
    ~MapManager() override;

    void OpenWindow(WindowOptions &settings) override;
    SymbolMapWindow *OpenWindow(WindowOptions &settings, CodeWindow *parent);
    int CloseWindow(int id) override { return CloseShown(id); }
    int Update(int id) override { return UpdateShown(id); }
};

MapManager *TheMapManager();
// Registers the map manager in place of the kind's stand-in.
void InstallSymbolMapWindows();
