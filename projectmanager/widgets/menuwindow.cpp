/*
 * Moves and shrinks stored rectangles onto the screen, writes the preferences, and runs the
 * top-level windows and the start-up logo. A window reads its rectangle and flags when its layout
 * loads, applies the rectangle again at its first opening, tracks moves and sizes while it lives,
 * and writes the result back once, at the latest in its destructor. Menu messages pass through the
 * window to its tip menus, which share its message bar. The logo posts its start procedure to the
 * event loop after its first paint.
 */
#include "projectmanager/widgets/menuwindow.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/items.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/messages.h"

#include <algorithm>
#include <cstdio>

namespace pwb {

namespace {

const kit::Name kStatusBar("Status Bar");
// Tag given to the history entries in the "File" menu; the preference key for the same list is
// spelled "last project".
const kit::Name kLastProject("Last project");

// Null when no application exists, so each caller tests the result before reading or storing.
kitui::Preferences *Prefs() {
    kitui::Application *app = kitui::Application::Current();
    return app ? &app->Prefs() : nullptr;
}

// A stored flag: a boolean, or an integer other than 0.
const bool *FindFlag(const kit::ResDict &dict, std::string_view key, bool &value) {
    if (const bool *b = dict.FindBoolean(key))
        return &(value = *b);
    if (const int32_t *i = dict.FindInteger(key))
        return &(value = *i != 0);
    return nullptr;
}

} // namespace

kitui::Rect ScreenRect() {
    wsys::Point s = wsys::ScreenSize();
    return {0, 0, s.x, s.y};
}

// The size is cut first, because clamp needs a lower bound no greater than its upper one. With
// bounds 0 to 1000 across, x 900 and width 300 give x 700; a width of 1200 becomes 1000 and forces
// x to 0.
kitui::Rect LimitRect(kitui::Rect r, const kitui::Rect &bounds) {
    r.width = std::min(r.width, bounds.width);
    r.height = std::min(r.height, bounds.height);
    r.x = std::clamp(r.x, bounds.x, bounds.Right() - r.width);
    r.y = std::clamp(r.y, bounds.y, bounds.Top() - r.height);
    return r;
}

kitui::Rect StoredRectOnScreen(const kitui::Window &window, kitui::Rect r) {
    const kitui::Rect screen = ScreenRect();
    const wsys::Point least = wsys::GetMinimumSize(window.Handle());
    // Kit coordinates grow upwards: the top edge is where a user sees the window stand.
    const int top = r.Top();
    // The least size is itself capped by the screen, otherwise a layout larger than the screen
    // would give clamp reversed bounds.
    r.width = std::clamp(r.width, std::min(least.x, screen.width), screen.width);
    r.height = std::clamp(r.height, std::min(least.y, screen.height), screen.height);
    // Growing the height must lower the bottom edge, not raise the top. With y 50, height 200 and
    // a least height of 300, the top stays at 250 and y becomes -50; LimitRect then lifts y to 0,
    // so the top moves to 300.
    r.y = top - r.height;
    return LimitRect(r, screen);
}

void WritePreferences() {
    kitui::Preferences *prefs = Prefs();
    if (!prefs || prefs->Store().ToString().empty())
        return;
    // Said once for each reason, in a notice while the program runs (the preferences are written
    // on many occasions), on the error stream once the windows are gone.
    static std::string said;
    std::string why;
    if (prefs->Write(why)) {
        // A successful write forgets the last reason, so the same failure is reported again if it
        // comes back later.
        said.clear();
        return;
    }
    if (why == said)
        return;
    // Remembered before the notice is shown, so a further write that fails for the same reason
    // while the notice is up stays silent.
    said = why;
    const std::string store = prefs->Store().ToString();
    // Display answers -2 when another notice is already open or the message text is missing; the
    // reason then goes to the error stream instead of being lost.
    if (general::IsStarted() && GetShell().Display(3, 132, {store, why}) != -2)
        return;
    std::fprintf(stderr, "The file %s cannot be written: %s.\n", store.c_str(), why.c_str());
}

void SayUnreadPreferences() {
    kitui::Preferences *prefs = Prefs();
    if (prefs && !prefs->ReadFailure().empty())
        GetShell().Display(3, 130, {prefs->Store().ToString(), prefs->ReadFailure()});
}

// ---- menuWindow

menuWindow::~menuWindow() {
    // A window that has already stored its state, or that never got a tag from a layout, writes
    // nothing here. The base part still exists at this point, so its handle and rectangle can be
    // read.
    if (!stored_ && tag_)
        StoreState();
}

// The order matters: the tag must be set before RestoreState looks up the rectangle under it, and
// the message bar must be found before RestoreState shows or hides it.
void menuWindow::LoadInit(const kit::ResDict &layout) {
    kitui::Dialog::LoadInit(layout);
    tag_ = Tag() ? Tag() : kit::Name(LayoutName());
    if (kitui::MenuBar *bar = GetMenuBar()) {
        for (int i = 0; i < bar->MenuCount(); ++i) {
            kitui::Menu *menu = bar->MenuAt(i);
            if (tipMenu::CastDown(menu))
                continue;
            bool history = menu->Tag() == kit::Name("File") || menu->Tag() == kit::Name("Window");
            std::unique_ptr<tipMenu> made =
                history ? std::make_unique<historyMenu>() : std::make_unique<tipMenu>();
            made = tipMenu::Adopt(*menu, std::move(made));
            // The first history index is the number of entries the menu has after adoption, so
            // entries from the layout stay in front of the history.
            if (auto *h = historyMenu::CastDown(made.get()))
                h->SetFirstIndex(h->EntryCount());
            // Taking out the old menu and inserting the new one at the same index keeps the order
            // of the bar and lets the loop go on undisturbed. The bar is rebuilt once, after all
            // replacements.
            bar->RemoveMenu(i);
            bar->InsertMenu(i, std::move(made));
        }
        bar->Rebuild();
    }
    statusBar_ = FindItem(kStatusBar);
    RestoreState();
}

// Only the tag is taken over here, so a copy stores its rectangle under the same key as its
// source.
void menuWindow::CopyInit(const kitui::Dialog &source) {
    kitui::Dialog::CopyInit(source);
    if (auto *m = dynamic_cast<const menuWindow *>(&source))
        tag_ = m->tag_;
}

kitui::Item *menuWindow::FindItem(kit::Name tag) const {
    if (kitui::Item *item = ItemHost::FindItem(tag))
        return item;
    for (int i = 0; i < ItemCount(); ++i)
        if (auto *container = dynamic_cast<kitui::Container *>(ItemAt(i)))
            if (kitui::Item *inner = container->ItemHost::FindItem(tag))
                return inner;
    return nullptr;
}

void menuWindow::SetStatusText(std::string_view text) {
    statusText_ = text;
    SetItemText(statusBar_, text);
}

void menuWindow::ShowTipText(std::string_view text) { SetItemText(statusBar_, text); }

// The rectangle has a key for each window tag, while "Maximized" and "ShowMessage" are single keys
// shared by all these windows. "Maximized" is read only when a rectangle was found; without one
// the window is centred and starts unmaximized.
void menuWindow::RestoreState() {
    rememberMaximized_ = true;
    maximized_ = false;
    kitui::Preferences *prefs = Prefs();
    kitui::Rect r;
    kitui::Rect screen = ScreenRect();
    if (prefs && prefs->GetRect(tag_.Text(), r, screen.height)) {
        // The rectangle is kept as it was read, before fitting, so that Open can fit it afresh
        // against the final least size.
        restored_ = r;
        r = StoredRectOnScreen(*this, r);
        lastRect_ = previousRect_ = r;
        SetRect(r);
        bool value = false;
        if (FindFlag(prefs->Dict(), "Maximized", value))
            maximized_ = value;
    } else {
        Centre();
        lastRect_ = previousRect_ = GetRect();
    }
    bool show = true;
    if (prefs && FindFlag(prefs->Dict(), "ShowMessage", show)) {
        // This goes through the virtual methods and ShowBar, so a stored flag is also written back
        // and passed to followers; the default case below only sets the bar and writes nothing.
        if (show)
            ShowMessageBar();
        else
            HideMessageBar();
    } else {
        messageBarShown_ = true;
        if (statusBar_)
            statusBar_->Show();
    }
}

void menuWindow::ShowBar(bool show) {
    if (statusBar_) {
        if (show)
            statusBar_->Show();
        else
            statusBar_->Hide();
    }
    messageBarShown_ = show;
    if (kitui::Preferences *prefs = Prefs()) {
        prefs->Dict().Set(kit::Name("ShowMessage"), kit::ResValue(static_cast<int32_t>(show ? 1 : 0)));
        WritePreferences();
    }
    // Followers are switched through their own virtual methods, so the change travels on to their
    // followers too. Followers that are not a menuWindow are passed over.
    for (kitui::Window *follower : Followers())
        if (menuWindow *m = CastDown(follower)) {
            if (show)
                m->ShowMessageBar();
            else
                m->HideMessageBar();
        }
}

void menuWindow::ShowMessageBar() { ShowBar(true); }
void menuWindow::HideMessageBar() { ShowBar(false); }

void menuWindow::SetMenuTips(const TipPair *pairs, int count) {
    kitui::MenuBar *bar = GetMenuBar();
    if (!bar)
        return;
    // Each pair is tried on each menu, so a tag found in two menus gets its tip in both, and a tag
    // found in none is skipped.
    auto feed = [&](tipMenu &menu) {
        menu.SetStatusItem(statusBar_);
        menu.SetStatusWindow(this);
        for (int i = 0; i < count; ++i)
            if (kitui::MenuEntry *entry = menu.FindEntry(kit::Name(pairs[i].tag)))
                menu.AddTip(entry, pairs[i].tip);
    };
    for (int m = 0; m < bar->MenuCount(); ++m) {
        tipMenu *menu = tipMenu::CastDown(bar->MenuAt(m));
        if (!menu)
            continue;
        feed(*menu);
        // Besides the menus of the bar, only their direct submenus are fed; deeper ones get no
        // tips here.
        for (int e = 0; e < menu->EntryCount(); ++e)
            if (tipMenu *sub = tipMenu::CastDown(menu->EntryAt(e)->Submenu()))
                feed(*sub);
    }
}

historyMenu *menuWindow::FileHistory() const {
    kitui::MenuBar *bar = GetMenuBar();
    return bar ? historyMenu::CastDown(bar->FindMenu(kit::Name("File"))) : nullptr;
}

void menuWindow::AddLastProject(const std::string &path) {
    if (historyMenu *h = FileHistory())
        h->Add(path, kLastProject, true);
}

void menuWindow::EnableLastProjects() {
    if (historyMenu *h = FileHistory())
        h->EnableEntries();
}

void menuWindow::RestoreLastProjects(const kit::ResDict &preferences) {
    historyMenu *h = FileHistory();
    if (!h)
        return;
    // A missing list leaves the history as it is.
    if (const std::vector<std::string> *paths = preferences.FindStrings("last project"))
        h->Load(*paths, kLastProject);
}

void menuWindow::SaveLastProjects(kit::ResDict &preferences) {
    if (historyMenu *h = FileHistory())
        h->Store(preferences, "last project");
}

// Only the first opening applies the stored rectangle; later ones keep the place the window has.
// HoldLeastSize comes first because StoredRectOnScreen reads the least size from the window.
void menuWindow::Open() {
    if (restored_ && !IsOpen()) {
        HoldLeastSize();
        SetRect(StoredRectOnScreen(*this, *restored_));
        lastRect_ = previousRect_ = GetRect();
    }
    restored_.reset();
    if (maximized_ && rememberMaximized_)
        Maximize();
    kitui::Dialog::Open();
}

void menuWindow::TrackRect() {
    if (!Handle())
        return;
    kitui::Rect now = GetRect();
    // One maximizing can send several messages. Without this test the second would copy the
    // maximized rectangle into previousRect_ and the normal one would be lost.
    if (now == lastRect_)
        return;
    previousRect_ = lastRect_;
    lastRect_ = now;
}

void menuWindow::StoreState() {
    // Set even when nothing can be stored, so the destructor does not try again.
    stored_ = true;
    kitui::Preferences *prefs = Prefs();
    if (!prefs || !Handle())
        return;
    int screenHeight = ScreenRect().height;
    bool max = IsMaximized();
    // A maximized window stores the rectangle it had before. If it stood at 800 by 600 and was
    // then maximized, lastRect_ holds the full size and previousRect_ the 800 by 600 that is
    // saved.
    prefs->SetRect(tag_.Text(), max ? previousRect_ : GetRect(), screenHeight);
    if (rememberMaximized_)
        prefs->Dict().Set(kit::Name("Maximized"), kit::ResValue(static_cast<int32_t>(max ? 1 : 0)));
    WritePreferences();
}

// Searches depth first through the submenus; an entry without one ends its branch with null.
kitui::Menu *menuWindow::MenuOfHandle(kitui::Menu *menu, wsys::Handle handle) const {
    if (!menu)
        return nullptr;
    if (menu->Handle() == handle)
        return menu;
    for (int i = 0; i < menu->EntryCount(); ++i)
        if (kitui::Menu *found = MenuOfHandle(menu->EntryAt(i)->Submenu(), handle))
            return found;
    return nullptr;
}

wsys::Word menuWindow::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    switch (type) {
    case wsys::kMsgMenuSelect: {
        int flags = wsys::HighUnsigned(w);
        kitui::MenuBar *bar = GetMenuBar();
        if (!bar)
            break;
        if (flags & wsys::kMenuSelectPopup) {
            // The pointer is on the entry that opens a submenu (a drop-down of the bar: nothing).
            kitui::Menu *parent = nullptr;
            for (int i = 0; i < bar->MenuCount() && !parent; ++i)
                parent = MenuOfHandle(bar->MenuAt(i), static_cast<wsys::Handle>(l));
            // For a submenu entry the low word is its position in the parent menu, whereas for a
            // plain entry it is a command id, looked up below with EntryForId.
            if (tipMenu *tips = tipMenu::CastDown(parent))
                tips->Highlight(nullptr, tips->EntryAt(wsys::LowUnsigned(w)));
        } else if (flags & wsys::kMenuSelectNone) {
            kitui::Menu *menu = nullptr;
            for (int i = 0; i < bar->MenuCount() && !menu; ++i)
                menu = MenuOfHandle(bar->MenuAt(i), static_cast<wsys::Handle>(l));
            if (tipMenu *tips = tipMenu::CastDown(menu))
                tips->Highlight(nullptr, nullptr);
        } else if (kitui::MenuEntry *entry = EntryForId(wsys::LowUnsigned(w))) {
            if (tipMenu *tips = tipMenu::CastDown(entry->ParentMenu()))
                tips->Highlight(entry, nullptr);
        }
        break;
    }
    case wsys::kMsgMenuClosed:
        if (kitui::MenuBar *bar = GetMenuBar()) {
            // The search ends at the first menu whose Release returns true.
            for (int i = 0; i < bar->MenuCount(); ++i)
                if (tipMenu *tips = tipMenu::CastDown(bar->MenuAt(i)); tips && tips->Release())
                    break;
        }
        break;
    default:
        break;
    }
    wsys::Word result = kitui::Dialog::HandleMessage(type, w, l);
    // Tracked after the base class has handled the message, so GetRect is read once that handling
    // is done.
    if (type == wsys::kMsgMove || type == wsys::kMsgSize ||
        (type == wsys::kMsgShowState && (w == wsys::kMaximized || w == wsys::kRestored)))
        TrackRect();
    return result;
}

// ---- logoDialog

void logoDialog::LoadInit(const kit::ResDict &layout) {
    kitui::Dialog::LoadInit(layout);
    Centre();
}

void logoDialog::StartWith(StartProcedure procedure) {
    // The procedure is kept before the logo opens, since the first paint, which posts the start
    // event, may come as soon as it is open.
    start_ = std::move(procedure);
    kitui::Dialog::Open();
    Block();
}

void logoDialog::OnClosed() {
    logoDialog *self = this;
    // Deletion is posted because this runs inside one of the logo's own methods, which must return
    // before the object goes.
    if (kitui::Application *app = kitui::Application::Current())
        app->Loop().Post([self] { delete self; });
}

wsys::Word logoDialog::HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) {
    wsys::Word result = kitui::Dialog::HandleMessage(type, w, l);
    // The start procedure runs once the logo has been shown and painted: the first paint posts it.
    if (type == wsys::kMsgPaint && !posted_ && IsOpen()) {
        posted_ = true;
        if (kitui::Application *app = kitui::Application::Current())
            app->Loop().Post(std::make_unique<logoStartEvent>(this));
    }
    return result;
}

void logoStartEvent::Handle() {
    if (logo_->start_) {
        // Set before the call, so Started() is already true inside the procedure; with an empty
        // procedure it stays false.
        logo_->started_ = true;
        logo_->start_(*logo_);
    }
}

} // namespace pwb
