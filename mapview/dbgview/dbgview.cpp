/*
 * Connects the debugger with its map windows. A MapDisplay owns the debugger's interface object
 * and a window model, and a registry from window key to display leads a command given in a window
 * back to that interface. Text for a map goes the other way: the interface builds a tree, the
 * document takes it and the views are updated. The model keeps its state even when no real window
 * exists. InitApplication has to run before CreateMapWindow for the icon to reach the window, and
 * CreateMapWindow before the calls that update, show, place or label it.
 */
#include "mapview/dbgview/dbgview.h"

#include <dlfcn.h>

#include "mapview/mapresources.h"
#include "platform/window/backend.h"
#include "platform/os/library.h"
#include "platform/qp44res/qp44res.h"

namespace {

// The map is made on first use and holds plain pointers that own nothing; a display removes its
// own entry when it is destroyed.
std::map<unsigned, MapDisplay *> &Registry() {
    static std::map<unsigned, MapDisplay *> displays;
    return displays;
}

struct ApplicationState {
    std::string resourceLibrary;
    std::string iconName;
    std::optional<wsys::Image> icon;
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

// The message is recorded first, so it can be read from the model even when there is no real
// window to show it.
void MapWindowFrame::Report(const std::string &message) {
    messages.push_back(message);
    if (window)
        window->Report(message);
}

bool MapWindowFrame::IsEnabled(int command) const {
    // FirstSelected gives a negative number when nothing is selected; index 0 is a valid
    // selection. Commands other than these two count as enabled.
    if (command == kCommandLocateSymbol || command == kCommandSetBreakpoint)
        return list.FirstSelected() >= 0;
    return true;
}

void MapWindowFrame::OnCommand(int command) {
    // The display is looked up by key at each command, so a frame whose key is not registered
    // drops the notification quietly.
    auto notify = [this](MapCommandId id) {
        if (MapDisplay *display = FindMapDisplay(key))
            display->NotifyApplication(id);
    };
    switch (command) {
    case kCommandClose:
        // The state and the real window change before the application is told, so its handler
        // already finds the map hidden.
        state = State::Hidden;
        if (window)
            wsys::ShowWindow(window->Top(), wsys::Show::kHide);
        notify(MapCommandClose);
        break;
    case kCommandSaveAsDefault:
        notify(MapCommandSaveAsDefault);
        break;
    case kCommandLocateSymbol:
        // Tested again here because the enabled state shown in the menus dates from the last idle
        // update and the selection may have gone since.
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
    // This static member is shared by all displays, so the latest display's factory replaces the
    // earlier one. The interface itself belongs to this display; without a factory it is null, and
    // the display then shows an empty map and passes no commands on.
    MapInterface::m_CreateMapInterface = factory;
    interface_ = factory ? factory(argument) : nullptr;
}

MapDisplay::~MapDisplay() {
    delete interface_;
    if (window_) {
        // The entry is erased only if it still points to this display. A later display created
        // under the same key has taken the entry over and must stay reachable.
        auto found = Registry().find(window_->key);
        if (found != Registry().end() && found->second == this)
            Registry().erase(found);
    }
}

void MapDisplay::CreateMapWindow(int key) {
    window_ = std::make_unique<MapWindowFrame>(static_cast<unsigned>(key));
    // A key already in use is taken over by the newest display. The key is stored unsigned, so -1
    // becomes the largest unsigned value and has to be looked up as that.
    Registry()[window_->key] = this;
    window_->icon = Application().iconName;
    window_->title = MapString(kStringMapWindow);
    if (wsys::WindowSystemRunning()) {
        window_->window = std::make_unique<LibraryMapWindow>(*window_);
        // If the real window could not be made, it is dropped and the display carries on with the
        // model alone, as when no window system runs.
        if (!window_->window->Top())
            window_->window.reset();
        else if (Application().icon)
            wsys::SetIcon(window_->window->Top(), *Application().icon);
    }
}

void MapDisplay::Update(const char *text) {
    // Building and listing a big map takes a while: the wait cursor shows meanwhile.
    std::optional<wsys::Cursor> previous;
    if (window_->window)
        previous = wsys::SetCursor(wsys::Cursor::kWait);
    mapEntry *root = interface_ ? interface_->BuildMap(text) : nullptr;
    // The document takes over the tree, so the root is not deleted here. A null root, from a
    // missing interface or an empty map, is passed on as well.
    window_->document.SetTree(root);
    if (text)
        window_->document.UpdateAllViewsNamingNone(nullptr, true);
    else
        window_->document.UpdateAllViews(nullptr, "", false);
    // Set only if the cursor was changed above, so the optional also records whether there is
    // anything to restore.
    if (previous)
        wsys::SetCursor(*previous);
}

void MapDisplay::Open() {
    window_->state = MapWindowFrame::State::Shown;
    ++window_->raised;
    if (LibraryMapWindow *window = window_->window.get()) {
        wsys::Handle top = window->Top();
        // An iconified window is restored before it is shown and raised, so that Open also brings
        // back a map put away by Close.
        if (wsys::IsIconic(top))
            wsys::ShowWindow(top, wsys::Show::kRestore);
        wsys::ShowWindow(top, wsys::Show::kShow);
        wsys::RaiseWindow(top);
        wsys::UpdateWindow(top);
    }
}

void MapDisplay::Raise() {
    ++window_->raised;
    if (window_->window)
        wsys::RaiseWindow(window_->window->Top());
}

void MapDisplay::Close() {
    // Close reduces the window to an icon, unlike the window's own close command, which hides it
    // and notifies the application.
    window_->state = MapWindowFrame::State::Minimised;
    if (window_->window)
        wsys::ShowWindow(window_->window->Top(), wsys::Show::kIconify);
}

void MapDisplay::SetPosition(int x, int y, int width, int height) {
    window_->rect = {x, y, width, height};
    if (window_->window)
        wsys::MoveWindow(window_->window->Top(), x, y, width, height);
}

void MapDisplay::GetPosition(int *x, int *y, int *width, int *height) const {
    // The real window's rectangle wins, as the window may have been moved since SetPosition, and
    // the model is refreshed with it. Without a real window the last SetPosition values are
    // returned, or zeros if there were none. The method can be const because the frame is reached
    // through a pointer.
    if (window_->window) {
        wsys::Rect r = wsys::GetWindowRect(window_->window->Top());
        window_->rect = {r.left, r.top, r.Width(), r.Height()};
    }
    *x = window_->rect.x;
    *y = window_->rect.y;
    *width = window_->rect.width;
    *height = window_->rect.height;
}

void MapDisplay::SetStatusText(const char *text) {
    window_->frame.statusText = text ? text : "";
    if (window_->window)
        window_->window->SetStatusText(window_->frame.statusText);
}

void MapDisplay::SetTitle(const char *text) {
    window_->title = text ? text : "";
    if (window_->window)
        wsys::SetText(window_->window->Top(), window_->title);
}

std::optional<std::string> MapDisplay::GetSelectedSymbol() const {
    // A display whose window has not been created yet is treated like one without a selection.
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
    ApplicationState &state = Application();
    state.resourceLibrary = resourceLibrary ? resourceLibrary : "";
    state.iconName = iconName ? iconName : "";
    // Cleared before loading, so a failed load leaves no icon from an earlier call behind.
    state.icon.reset();
    // The icon is copied out of the library, which is let go again; any failure leaves no icon.
    std::string path = FindLibrary(state.resourceLibrary);
    void *library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;
    // dlsym gives null when the library does not export the lookup function, which the next line
    // tests before calling it.
    auto lookup = reinterpret_cast<Qp44ResLookup>(::dlsym(library, kQp44ResLookup));
    const Qp44ResImage *found = lookup && iconName ? lookup(iconName) : nullptr;
    // The sizes are tested before the copy because a negative one would turn into a huge element
    // count.
    if (found && found->width > 0 && found->height > 0 && found->pixels) {
        wsys::Image image;
        image.name = state.iconName;
        image.width = found->width;
        image.height = found->height;
        // The pixels are copied while the library is still loaded, since the pointer may be
        // invalid after dlclose. The cast makes the product a size_t: a 32 by 32 image copies 1024
        // elements.
        image.pixels.assign(found->pixels, found->pixels + static_cast<std::size_t>(found->width) * found->height);
        state.icon = std::move(image);
    }
    ::dlclose(library);
}

int dbgviewApplication::FilterMessage(const void *message) {
    if (!message)
        return 0;
    // The pointer arrives untyped, so the caller must pass a WindowMessage.
    const auto &m = *static_cast<const WindowMessage *>(message);
    if (m.type != wsys::kMsgKeyDown)
        return 0;
    // The first frame that consumes the key ends the search, and the frames after it do not see
    // the message.
    for (MapFrameWindow *frame : MapFrameWindow::Frames())
        if (frame->PreTranslate(m))
            return 1;
    return 0;
}

int dbgviewApplication::PerformIdle(int count) {
    // The work is done on the first pass of an idle period, with count 0; later passes return at
    // once.
    if (count > 0)
        return 0;
    for (auto &[key, display] : Registry()) {
        MapWindowFrame *frame = display->Window();
        if (!frame)
            continue;
        // The model's states are updated for hidden windows too; just the drawing of them below
        // depends on visibility.
        frame->UpdateCommandStates();
        // Hidden and iconified frames show no states: they are brought up to date when shown.
        if (LibraryMapWindow *window = frame->window.get()) {
            wsys::Handle top = window->Top();
            if (wsys::IsVisible(top) && !wsys::IsIconic(top))
                window->UpdateCommandStates();
        }
    }
    return 0;
}

// The pointer leads into the shared state, so it must not be kept across another InitApplication
// call, which resets the icon.
const wsys::Image *dbgviewApplication::Icon() { return Application().icon ? &*Application().icon : nullptr; }

const std::string &dbgviewApplication::ResourceLibrary() { return Application().resourceLibrary; }

const std::string &dbgviewApplication::IconName() { return Application().iconName; }
