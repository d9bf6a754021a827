#include "mapview/dbgview/dbgview.h"

namespace {

std::map<unsigned, MapDisplay *> &Registry() {
    static std::map<unsigned, MapDisplay *> displays;
    return displays;
}

struct ApplicationState {
    std::string resourceLibrary;
    std::string iconName;
};

ApplicationState &Application() {
    static ApplicationState state;
    return state;
}

} // namespace

// ---- The map window ----

MapWindowFrame::MapWindowFrame(unsigned windowKey) : key(windowKey) {
    // Views in the order the window makes them: the list (right pane), then the tree.
    document.AddView(&list);
    document.AddView(&tree);
    // Their first update, with no map yet.
    list.OnUpdate(nullptr, "", false);
    tree.OnUpdate(nullptr, "", false);
}

bool MapWindowFrame::IsEnabled(int command) const {
    if (command == kCommandLocateSymbol || command == kCommandSetBreakpoint)
        return list.FirstSelected() >= 0;
    return true;
}

void MapWindowFrame::OnCommand(int command) {
    auto notify = [this](MapCommandId id) {
        if (MapDisplay *display = FindMapDisplay(key))
            display->NotifyApplication(id);
    };
    switch (command) {
    case kCommandClose:
        state = State::Hidden;
        notify(MapCommandClose);
        break;
    case kCommandSaveAsDefault:
        notify(MapCommandSaveAsDefault);
        break;
    case kCommandLocateSymbol:
        if (IsEnabled(command))
            notify(MapCommandLocateSymbol);
        break;
    case kCommandSetBreakpoint:
        if (IsEnabled(command))
            notify(MapCommandSetBreakpoint);
        break;
    case kCommandFindNext:
        frame.Find(false);
        break;
    case kCommandFind:
        frame.OpenFindDialog();
        break;
    case kCommandSearchCombo:
        frame.Find(true);
        break;
    default:
        break;
    }
}

// ---- MapDisplay ----

MapDisplay::MapDisplay(MapInterface::Factory factory, void *argument) {
    MapInterface::m_CreateMapInterface = factory;
    interface_ = factory ? factory(argument) : nullptr;
}

MapDisplay::~MapDisplay() {
    delete interface_;
    if (window_) {
        auto found = Registry().find(window_->key);
        if (found != Registry().end() && found->second == this)
            Registry().erase(found);
    }
}

void MapDisplay::CreateMapWindow(int key) {
    window_ = std::make_unique<MapWindowFrame>(static_cast<unsigned>(key));
    Registry()[window_->key] = this;
    window_->icon = Application().iconName;
}

void MapDisplay::Update(const char *text) {
    mapEntry *root = interface_ ? interface_->BuildMap(text) : nullptr;
    window_->document.SetTree(root);
    if (text)
        window_->document.UpdateAllViews(nullptr, "all", true);
    else
        window_->document.UpdateAllViews(nullptr, "", false);
}

void MapDisplay::Open() {
    window_->state = MapWindowFrame::State::Shown;
    ++window_->raised;
}

void MapDisplay::Raise() { ++window_->raised; }

void MapDisplay::Close() { window_->state = MapWindowFrame::State::Minimised; }

void MapDisplay::SetPosition(int x, int y, int width, int height) { window_->rect = {x, y, width, height}; }

void MapDisplay::GetPosition(int *x, int *y, int *width, int *height) const {
    *x = window_->rect.x;
    *y = window_->rect.y;
    *width = window_->rect.width;
    *height = window_->rect.height;
}

void MapDisplay::SetStatusText(const char *text) { window_->frame.statusText = text ? text : ""; }

void MapDisplay::SetTitle(const char *text) { window_->title = text ? text : ""; }

std::optional<std::string> MapDisplay::GetSelectedSymbol() const {
    long first = window_ ? window_->list.FirstSelected() : -1;
    if (first < 0)
        return std::nullopt;
    return window_->list.ItemText(static_cast<std::size_t>(first), 0);
}

void MapDisplay::NotifyApplication(MapCommandId id) {
    if (interface_)
        interface_->OnMapCommand(id);
}

MapDisplay *FindMapDisplay(unsigned key) {
    auto found = Registry().find(key);
    return found == Registry().end() ? nullptr : found->second;
}

// ---- dbgviewApplication ----

void dbgviewApplication::InitApplication(const char *resourceLibrary, const char *iconName) {
    Application().resourceLibrary = resourceLibrary ? resourceLibrary : "";
    Application().iconName = iconName ? iconName : "";
}

int dbgviewApplication::FilterMessage(const void *) { return 0; }

int dbgviewApplication::PerformIdle(int count) {
    if (count <= 0)
        for (auto &[key, display] : Registry())
            if (display->Window())
                display->Window()->UpdateCommandStates();
    return 0;
}

const std::string &dbgviewApplication::ResourceLibrary() { return Application().resourceLibrary; }

const std::string &dbgviewApplication::IconName() { return Application().iconName; }
