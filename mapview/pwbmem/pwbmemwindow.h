// pwbmem's frame on the window layer: the shared map frame with the viewer's panes (the symbol list
// beside the tree over the memory diagram), its menus and its commands. The application object
// decides every rule; the frame shows its state and hands it the user's commands.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mapview/mapwindow.h"
#include "mapview/pwbmem/diagramwindow.h"
#include "mapview/pwbmem/pwbmem.h"

// The title of the viewer's message boxes.
inline constexpr const char *kPwbBoxTitle = "PWB Memory";

// The viewer's own strings: menu prompts and the "Page up" button's prompt and tip.
const std::map<int, std::string> &PwbStrings();

// The viewer's context menu (110): "&Properties" and "&Size".
MapMenu PwbContextMenu();
// "&Open...": the file chooser for a map file; none when cancelled.
std::optional<std::string> ChoosePwbMapFile(wsys::Handle owner);

class PwbmemWindow : public MapFrameWindow {
  public:
    // Makes the frame, not shown, at the application's placement.
    explicit PwbmemWindow(PwbmemApplication &app);
    ~PwbmemWindow() override;

    wsys::Handle OuterSplitter() const { return outer_; }
    wsys::Handle InnerSplitter() const { return inner_; }
    wsys::Handle Diagram() const { return diagram_->Window(); }
    MemoryDiagramWindow &DiagramWindow() { return *diagram_; }
    SymbolListControl &List() { return *list_; }
    MapTreeControl &Tree() { return *tree_; }

    // Shows the frame and brings title, panes and menus up to the application's state.
    void Show();
    // Carries the application's title, hidden row and diagram changes over to the windows.
    void Sync();
    // The loop's idle step: the command states and Sync.
    void OnIdle();
    // The frame's restored rectangle as the application's placement record.
    void StorePlacement();
    // What a drop-down of the menu bar shows: the check marks of "&Display" and "&Format", "&Format"
    // and "&Zoom" greyed without a diagram, and the recent files in "&File".
    void UpdateMenuStates();
    // Paints at once what waits to be painted, the place a closed menu or dialog left included:
    // reading a map takes a while, and the frame would show a grey hole there until it ends. Done
    // whenever the application starts such a work (its busy notice).
    void PaintPending();

  protected:
    wsys::Handle CreateClient(wsys::Handle top) override;
    bool OnFrameCommand(int command) override;
    bool IsCommandEnabled(int command) const override;
    void OnCloseRequest() override;
    bool OnClientNotify(wsys::NotifyData &notice, wsys::Word &answer) override;
    MapDocView *ActiveView() override;
    void OnMenuPopup() override { UpdateMenuStates(); }
    // The tree, the diagram, the symbol list and the search field.
    std::vector<wsys::Handle> KeyPanes() const override;
    void OnPaneFocused(wsys::Handle pane) override;

  private:
    void ShowRecentFiles();
    // The keys to the tree (to the diagram while the tree is hidden).
    void FocusTree();
    // How many pixels wider than at the given size the frame must be for the symbol list to show
    // every column (0 when it shows them); the frame is laid out at that size.
    int ListWidthWanting(int width, int height);

    PwbmemApplication &app_;
    wsys::Handle outer_ = 0, inner_ = 0;
    int shownHiddenRow_ = -1;
    std::unique_ptr<SymbolListControl> list_;
    std::unique_ptr<MapTreeControl> tree_;
    std::unique_ptr<MemoryDiagramWindow> diagram_;
    // The application's busy notice before the frame joined it; given back when the frame goes.
    std::function<void(bool busy)> previousBusy_;
};
