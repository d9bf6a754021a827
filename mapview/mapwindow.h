// The map windows on the window layer: the tree control that shows a CMapView, the report list that
// shows a CSymbolView, the search bar with its history combo, and the common part of a map frame
// (menu bar, context menu, status bar with its prompts, search bar, find dialog, command states and
// command routing). The models decide every rule; these classes show them and take the user's input.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapview/mapdoc.h"
#include "mapview/mapframe.h"
#include "mapview/mapplugin.h"
#include "platform/window/window.h"

// The tree of a map window: items carry their entries as data; image 0 for an item, 1 when selected.
class MapTreeControl : public CMapView::Observer {
  public:
    MapTreeControl(CMapView &view, wsys::Handle parent, int id);
    ~MapTreeControl() override;
    MapTreeControl(const MapTreeControl &) = delete;
    MapTreeControl &operator=(const MapTreeControl &) = delete;

    wsys::Handle Window() const { return tree_; }
    // A notice of the control; false when it is not the tree's.
    bool OnNotify(wsys::NotifyData &notice, wsys::Word &answer);

    void ItemsDeleting() override;
    void RootInserted(CMapView::Item *root) override;
    void ChildrenReplaced(CMapView::Item *item, bool expanded) override;
    void Selected(CMapView::Item *item) override;

  private:
    wsys::TreeItem Insert(CMapView::Item *item, wsys::TreeItem parent);
    void Forget(wsys::TreeItem item); // the item's descendants leave the index
    CMapView::Item *ItemOf(wsys::TreeItem handle) const;

    CMapView &view_;
    wsys::Handle tree_ = 0;
    wsys::ImageList images_ = 0;
    std::unordered_map<wsys::TreeItem, CMapView::Item *> items_;
    bool expanding_ = false; // inside the control's expanding notice
};

// The symbol list of a map window: items carry their entries as data, texts asked on demand. The
// viewer's list is virtual (a count only, however many symbols the map has), and sorts under the
// wait cursor.
class SymbolListControl : public CSymbolView::Control {
  public:
    SymbolListControl(CSymbolView &view, wsys::Handle parent, int id);
    ~SymbolListControl() override;
    SymbolListControl(const SymbolListControl &) = delete;
    SymbolListControl &operator=(const SymbolListControl &) = delete;

    wsys::Handle Window() const { return list_; }
    bool OnNotify(wsys::NotifyData &notice, wsys::Word &answer);
    // The keys came to the list: where they act shows (the first row when no row has it yet).
    void OnKeysArrived();

    void Reload() override;
    void Select(std::size_t index, bool only) override;
    void SelectItems(const std::vector<std::size_t> &items) override;
    void ClearSelection() override;
    bool IsSelected(std::size_t index) const override;
    long NextSelected(long after) const override;
    void Reveal(std::size_t index) override;

  private:
    CSymbolView &view_;
    wsys::Handle list_ = 0;
};

// The search bar: tool bar 501 with bitmap 109, the history combo (104) over its first separator, a
// 12-pixel gap, "Find next" and the program's own command.
class CSearchBar {
  public:
    // text: the program's string of an id (a prompt, then after a line feed the tip).
    CSearchBar(wsys::Handle frame, int programCommand, const std::function<std::string(int id)> &text);
    ~CSearchBar();
    CSearchBar(const CSearchBar &) = delete;
    CSearchBar &operator=(const CSearchBar &) = delete;

    wsys::Handle Bar() const { return bar_; }
    wsys::Handle Combo() const { return combo_; }
    wsys::Handle Edit() const { return wsys::ComboEdit(combo_); }
    // Shows the history: its texts, and its selected entry in the edit field.
    void ShowHistory(const CSearchCombo &history);
    // The commands of the bar's buttons.
    const std::vector<int> &Commands() const { return commands_; }

  private:
    wsys::Handle bar_ = 0, combo_ = 0;
    wsys::ImageList images_ = 0;
    wsys::Font font_ = 0;
    std::vector<int> commands_;
};

// The common part of a map frame. A program's frame derives from it, makes its client windows in
// CreateClient and handles its own commands in OnFrameCommand.
class MapFrameWindow {
  public:
    // boxTitle: the program's name, the title of the frame's message boxes; strings: the program's
    // own prompts and tips by command, before the map windows' common ones.
    MapFrameWindow(CMapDoc &document, CMapWindow &model, MapMenu menuBar, MapMenu contextMenu, int programCommand,
                   std::string boxTitle, std::map<int, std::string> strings = {});
    virtual ~MapFrameWindow();
    MapFrameWindow(const MapFrameWindow &) = delete;
    MapFrameWindow &operator=(const MapFrameWindow &) = delete;

    // The frame behind a top-level window, or none.
    static MapFrameWindow *FromHandle(wsys::Handle window);
    // Every live frame, in creation order.
    static const std::vector<MapFrameWindow *> &Frames();

    wsys::Handle Top() const { return top_; }
    wsys::Handle StatusBar() const { return status_; }
    CSearchBar &SearchBar() { return *searchBar_; }
    const CSearchBar &SearchBar() const { return *searchBar_; }
    wsys::Handle ContextMenu() const { return contextMenu_; }
    wsys::Handle FindDialog() const { return findDialog_; }

    // The host's status text (the pane shows it unless a prompt is showing).
    void SetStatusText(const std::string &text);
    // Brings the enabled states of the menu bar, the context menu and the search bar up to date.
    void UpdateCommandStates();
    // Routes a command: the active view, then the frame, then the document's other views.
    void RouteCommand(int command);
    // The search combo's Enter, and the open find dialog's keys, taken from the queue before they are
    // dispatched: true when the message was handled here.
    bool PreTranslate(const WindowMessage &message);
    // A message box over the frame ("Symbol not found"), titled with the program's name.
    void Report(const std::string &message);
    // Tab and F6 (with Shift: backwards): the keys go to the next pane of KeyPanes that is shown
    // (the search field of the combo); false when the frame has no panes.
    bool MovePaneFocus(bool forward);
    // The pane that has the keys (a pane holding the focus window), or 0.
    wsys::Handle FocusedPane() const;

  protected:
    // Two-step creation: the derived constructor calls Create once its members exist.
    void Create(const std::string &title);
    // The client windows between the bars (filling the rectangle given to Layout).
    virtual wsys::Handle CreateClient(wsys::Handle top) = 0;
    virtual bool OnFrameCommand(int command) = 0;
    virtual bool IsCommandEnabled(int command) const = 0;
    // The close box and Alt+F4.
    virtual void OnCloseRequest() = 0;
    // A notice of a client control; false when not taken.
    virtual bool OnClientNotify(wsys::NotifyData &notice, wsys::Word &answer) = 0;
    // The view whose control has the focus now.
    virtual MapDocView *ActiveView() = 0;
    // The panes the keys go round with Tab and F6, in order (the search bar's combo among them);
    // none: the keys stay where they are.
    virtual std::vector<wsys::Handle> KeyPanes() const { return {}; }
    // The keys have just come to a pane by Tab or F6.
    virtual void OnPaneFocused(wsys::Handle) {}
    // A pane that shows a dotted frame inside its edges while it has the keys (a tree or a list,
    // whose own painting the frame follows).
    static void FrameWhileFocused(wsys::Handle pane);

    void OpenFindDialog();
    void OnSearchEnter();
    // A drop-down of the menu bar is about to open: check marks and labels are brought up to date
    // here, before the enabled states.
    virtual void OnMenuPopup() {}
    wsys::Handle MenuBar() const { return menuBar_; }
    // A command added to the menus after they were made: its enabled state is kept up to date too.
    void TrackCommand(int command);

    CMapDoc &document_;
    CMapWindow &model_;

  private:
    static wsys::Word Procedure(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l);
    static wsys::Word BarProcedure(wsys::Handle h, wsys::MessageType type, wsys::Word w, wsys::Word l);
    wsys::Word Dispatch(wsys::MessageType type, wsys::Word w, wsys::Word l);
    void Layout();
    // Tells the window manager the least size that holds the bars and the panes (the window is given
    // no less).
    void HoldLeastSize();
    void ShowPane(const std::string &text);
    // The string of an id: the program's own, else the map windows' common one; a prompt is its
    // first line.
    std::string Text(int id) const;
    std::string Prompt(int id) const;
    void OnFindRequest(const wsys::FindRequest &request);

    MapMenu menuData_, contextData_;
    int programCommand_;
    std::string boxTitle_;
    std::map<int, std::string> strings_;
    wsys::Handle top_ = 0, client_ = 0, status_ = 0, menuBar_ = 0, contextMenu_ = 0, findDialog_ = 0;
    std::unique_ptr<CSearchBar> searchBar_;
    std::vector<int> commands_; // every command of the menus and the bar
    std::unordered_map<int, bool> shownStates_; // what the menus and the bar show of each
    bool statusSet_ = false;     // the host gave a status text (else "Ready")
    wsys::Procedure barPrevious_ = nullptr;
};
