// dbgview: the map display library of the debugger. The debugger creates one `MapDisplay` per symbol
// map, fills it through the `MapInterface` it implements (building the map-entry tree, carrying out
// the window's commands) and places and labels its window. The window here is a model of the frame
// (its document, tree, symbol list, search bar and state); the window layer draws it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "mapview/mapdoc.h"
#include "mapview/mapentry.h"
#include "mapview/mapframe.h"
#include "mapview/mapwindow.h"

enum MapCommandId {
    MapCommandClose = 0,
    MapCommandSaveAsDefault = 1,
    MapCommandLocateSymbol = 2,
    MapCommandSetBreakpoint = 3,
};

// What the debugger implements for a map display.
class MapInterface {
  public:
    using Factory = MapInterface *(*)(void *argument);

    MapInterface() = default;
    // The display deletes its interface object through this class.
    virtual ~MapInterface() = default;
    // A complete tree for the text (none for an empty map); the display's document takes it over.
    virtual mapEntry *BuildMap(const char *text) = 0;
    // Carries out a command given in the map window.
    virtual void OnMapCommand(MapCommandId id) = 0;

    static void InitInterface(Factory factory) { m_CreateMapInterface = factory; }
    // The factory last given to InitInterface or to a display.
    static inline Factory m_CreateMapInterface = nullptr;
};

class MapDisplay;
class MapWindowFrame;

// The library's menus: the menu bar (100) and the context menu (110).
MapMenu DbgviewMenu(int id);

// The real frame of a map window: the splitter with the tree (column 0) and the symbol list
// (column 1) between the search bar and the status bar.
class LibraryMapWindow : public MapFrameWindow {
  public:
    explicit LibraryMapWindow(MapWindowFrame &frame);
    ~LibraryMapWindow() override;

    wsys::Handle Splitter() const { return splitter_; }
    MapTreeControl &Tree() { return *tree_; }
    SymbolListControl &List() { return *list_; }

  protected:
    wsys::Handle CreateClient(wsys::Handle top) override;
    bool OnFrameCommand(int command) override;
    bool IsCommandEnabled(int command) const override;
    void OnCloseRequest() override;
    bool OnClientNotify(wsys::NotifyData &notice, wsys::Word &answer) override;
    MapDocView *ActiveView() override;

  private:
    MapWindowFrame &frame_;
    wsys::Handle splitter_ = 0;
    std::unique_ptr<SymbolListControl> list_;
    std::unique_ptr<MapTreeControl> tree_;
};

// The debugger's map window: the tree beside the list of the symbols below the selected entry.
class MapWindowFrame {
  public:
    enum class State { Hidden, Shown, Minimised };
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };

    explicit MapWindowFrame(unsigned key);
    MapWindowFrame(const MapWindowFrame &) = delete;
    MapWindowFrame &operator=(const MapWindowFrame &) = delete;

    // A command of the menu bar, the context menu, the search bar or the close box (40006).
    void OnCommand(int command);
    // Commands 33000 and 33001 are enabled only while an item of the symbol list is selected.
    bool IsEnabled(int command) const;
    // Brings the enabled states that the menus and the tool bar show up to date (idle processing).
    void UpdateCommandStates() { symbolCommandsEnabled = IsEnabled(kCommandLocateSymbol); }

    CMapDoc document;
    CSymbolView list{document, MapVariant::Library};
    CMapView tree{document, MapVariant::Library};
    CMapWindow frame{MapVariant::Library, list, [this](const std::string &m) { Report(m); }};

    unsigned key;
    std::string title;
    std::string icon;
    State state = State::Hidden;
    Rect rect;
    int raised = 0; // how often the window was brought to the top
    // The message boxes shown ("Symbol not found").
    std::vector<std::string> messages;
    // Whether "Locate symbol" and "Set breakpoint" show enabled, as of the last idle update.
    bool symbolCommandsEnabled = false;
    // The real frame, made when a window system runs (declared last, so destroyed first: its
    // controls let go of the views before the views go).
    std::unique_ptr<LibraryMapWindow> window;

  private:
    void Report(const std::string &message);
};

class MapDisplay {
  public:
    // Stores the factory and keeps the interface it makes for the argument.
    MapDisplay(MapInterface::Factory factory, void *argument);
    // Deletes the interface and the window, and forgets the window's key.
    ~MapDisplay();
    MapDisplay(const MapDisplay &) = delete;
    MapDisplay &operator=(const MapDisplay &) = delete;

    // Makes the (hidden) window and registers this display under the key.
    void CreateMapWindow(int key);
    // Builds the tree for the text and shows it ("all" with rebuild; with none, "" without).
    void Update(const char *text);
    void Open();
    void Raise();
    void Close();
    void Repaint() {}
    void SetPosition(int x, int y, int width, int height);
    void GetPosition(int *x, int *y, int *width, int *height) const;
    void SetStatusText(const char *text);
    void SetTitle(const char *text);
    // The name of the first selected symbol of the list, or none.
    std::optional<std::string> GetSelectedSymbol() const;
    void NotifyApplication(MapCommandId id);

    MapWindowFrame *Window() const { return window_.get(); }

  private:
    MapInterface *interface_;
    std::unique_ptr<MapWindowFrame> window_;
};

// The display registered under a window key, or none.
MapDisplay *FindMapDisplay(unsigned key);

// What the debugger's message loop calls.
class dbgviewApplication {
  public:
    // Keeps the resource library and the icon name for the windows made later.
    static void InitApplication(const char *resourceLibrary, const char *iconName);
    // Whether the library consumed a message taken from the queue (a `WindowMessage`): Enter in a map
    // window's search field, and the keys of an open find dialog.
    static int FilterMessage(const void *message);
    // Brings the enabled states of every map window up to date; 0: no more idle work wanted.
    static int PerformIdle(int count);

    static const std::string &ResourceLibrary();
    static const std::string &IconName();
    // The icon loaded by InitApplication, or none.
    static const wsys::Image *Icon();
};
