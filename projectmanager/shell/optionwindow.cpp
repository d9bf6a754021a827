/*
 * Shows and edits tool options, with one window per tool, for a toolset, a project or a project
 * element. optionWindows answers the commands, makes a window on first use and opens it for a tag;
 * ShowElement then moves it to another element. DisplayValues carries values from the optionSet
 * into the controls and CollectValues reads them back. Edits to elements left behind wait in
 * pendingValues_ until Apply writes them or closing drops them. Posted optionChangeEvent objects
 * later mark the elements in the project, looking them up by tag.
 */
#include "projectmanager/shell/optionwindow.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/layout.h"
#include "platform/kitui/preferences.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/shell/extensionswindow.h"
#include "projectmanager/shell/macroeditor.h"
#include "projectmanager/shell/searchwindows.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/menuwindow.h"

#include <algorithm>

namespace pwb {

namespace {

// Stays null until InitWindowList points it at a function-local static, so go through WindowList()
// instead of reading it directly.
std::vector<optionWindow *> *windowList = nullptr;

// The result points into the layout itself and lives no longer than it does. It is null when
// either the item list or its objects are absent, which callers have to test.
const std::vector<kit::ResDict> *ObjectsOf(const kit::ResDict &owner) {
    const kit::ResDict *list = owner.FindDict("ItemList");
    return list ? list->FindDicts("Objects") : nullptr;
}

// The item classes of a page that hold an option's value or companion.
bool IsOptionItemClass(const std::string &name) {
    return name == "toggle" || name == "text" || name == "optionmenu" || name == "list" || name == "button";
}

// Builds the tag of a helper control by plain appending: tag "Foo" with suffix "Browser" gives
// "FooBrowser". The layout has to use exactly that spelling, or FindLoadPlace will not find the
// helper on a notebook page.
kit::Name Companion(kit::Name tag, const char *suffix) { return kit::Name(tag.Text() + suffix); }

} // namespace

std::string ToolsetTitle(const toolset &ts) { return ts.Description() ? *ts.Description() : ts.Tag().Text(); }

shownElement FirstShownElement(pwbApplication &app, const toolset &ts) {
    // The selected project is asked for only when a project is open; without either one, the
    // toolset itself is what gets shown.
    if (project *selected = app.Project() ? app.SelectedProject() : nullptr)
        return {selected->Tag(), selected->Tag().Text()};
    return {ts.Tag(), ToolsetTitle(ts)};
}

// ---- geometry

void RestoreOptionGeometry(kitui::Window &window, kit::Name toolsetTag, const std::string &key) {
    kitui::Application *app = kitui::Application::Current();
    // The rectangle sits three levels deep: toolset tag, then "option", then the window's key.
    // Reading uses FindDict at each level, so a missing level ends the restore and leaves the
    // window's rectangle alone without adding empty dictionaries.
    const kit::ResDict *byToolset = app ? app->Prefs().Dict().FindDict(toolsetTag.Text()) : nullptr;
    const kit::ResDict *options = byToolset ? byToolset->FindDict("option") : nullptr;
    if (!options)
        return;
    // GetRect works on a Preferences object, not on a bare dictionary, so the nested dictionary is
    // copied into a temporary one first.
    kitui::Preferences scratch;
    scratch.Dict() = *options;
    kitui::Rect r;
    if (scratch.GetRect(key, r, ScreenRect().height))
        window.SetRect(StoredRectOnScreen(window, r));
}

void StoreOptionGeometry(const kitui::Window &window, kit::Name toolsetTag, const std::string &key) {
    kitui::Application *app = kitui::Application::Current();
    // A window without a handle stores nothing, which keeps the rectangle saved earlier.
    if (!app || !window.Handle())
        return;
    // EnsureDict returns a reference into the live preferences. The whole dictionary is copied
    // out, one key is set and the whole is copied back, so the rectangles of the toolset's other
    // windows survive.
    kit::ResDict &options = app->Prefs().Dict().EnsureDict(toolsetTag.Text()).EnsureDict("option");
    kitui::Preferences scratch;
    scratch.Dict() = options;
    scratch.SetRect(key, window.GetRect(), ScreenRect().height);
    // SetRect changed only the temporary copy; without this assignment the new rectangle would be
    // lost.
    options = scratch.Dict();
}

// ---- the list of open windows

void optionWindow::InitWindowList() {
    static std::vector<optionWindow *> list;
    windowList = &list;
}

std::vector<optionWindow *> &optionWindow::WindowList() {
    if (!windowList)
        InitWindowList();
    return *windowList;
}

// ---- construction

optionWindow::optionWindow(const kit::ResDict &layout, std::string_view layoutName, kit::Name toolsetTag,
                           optionSet *set, const kitui::Image *checkImage)
    : set_(set), toolsetTag_(toolsetTag) {
    // The image is copied into the window because the combo views are later handed a pointer to
    // it; that pointer must refer to this member, not to the caller's image.
    if (checkImage)
        checkImage_ = *checkImage;
    // A window without an option set has a count of zero, and the methods below use that count to
    // avoid touching set_.
    optionCount_ = set_ ? set_->Count() : 0;
    struct browserPair {
        optionBrowser *button;
        optionText *text;
        const option *description;
    };
    struct togglePair {
        optionTextToggle *toggle;
        optionText *text;
        const option *description;
        optionBrowser *button;
    };
    // Links between controls are gathered here as pointers during the loop and made after Load.
    // The description pointers refer to the set's own options.
    std::vector<browserPair> browsers;
    std::vector<togglePair> toggles;
    std::vector<optionComboView *> combos;

    // A control is registered for a tag only when some page of the layout holds the tag.
    auto place = [&](kit::Name tag) { return FindLoadPlace(layout, tag); };
    // Returns null when the option has no browse type or no page holds the helper's tag. For a
    // word list the browser is the appending kind, otherwise the substituting kind.
    auto browserFor = [&](const option &d) -> optionBrowser * {
        if (!(d.Type() & kTypeBrowse))
            return nullptr;
        kit::Name tag = Companion(d.Tag(), "Browser");
        kitui::Dialog *p = place(tag);
        if (!p)
            return nullptr;
        if (d.Type() & kTypeWordList)
            return optionAppendBrowser::AttachTo(*p, tag);
        return optionSubstituteBrowser::AttachTo(*p, tag);
    };
    for (int i = 0; i < optionCount_; ++i) {
        const option &d = set_->Description(i);
        const uint32_t type = d.Type();
        kitui::Dialog *p = place(d.Tag());
        if (!p)
            continue;
        // The rows are tested in order; a later row's control for the same tag replaces an earlier
        // one, and the companions of a replaced text go with it.
        const bool menu = (type & kTypeMenu) != 0, combo = (type & (kTypeList | kTypeLetters)) != 0;
        if (type == 0) {
            optionToggle::AttachTo(*p, d.Tag());
        } else if (!(type & kTypeToggleText) && (type & kTypeText)) {
            if (!menu && !combo) {
                optionText *text = optionText::AttachTo(*p, d.Tag());
                if (optionBrowser *button = browserFor(d))
                    browsers.push_back({button, text, &d});
            }
        } else if (type & kTypeToggleText) {
            if (!menu && !combo) {
                optionText *text = optionText::AttachTo(*p, d.Tag());
                optionTextToggle *toggle = nullptr;
                if (kitui::Dialog *tp = place(Companion(d.Tag(), "Toggle")))
                    toggle = optionTextToggle::AttachTo(*tp, Companion(d.Tag(), "Toggle"));
                optionBrowser *button = browserFor(d);
                // With a toggle, the browser travels in the toggle's record, since the toggle is
                // given both the text and the button. Without one, the browser is linked to the
                // text as for a plain text option.
                if (toggle)
                    toggles.push_back({toggle, text, &d, button});
                else if (button)
                    browsers.push_back({button, text, &d});
            }
        }
        if (menu && !combo)
            optionMenu::AttachTo(*p, d.Tag());
        if (combo)
            combos.push_back(optionComboView::AttachTo(*p, d.Tag()));
    }
    // An empty tag tells FindLoadPlace to drop its page tables. After this, a search in a notebook
    // layout finds nothing, because the tables are not built a second time.
    if (optionCount_ > 0)
        FindLoadPlace(layout, kit::Name());

    // The AttachTo calls above come before Load and the links between controls after it; a new
    // kind of control has to keep to the same order.
    Load(layout, layoutName);

    for (const browserPair &b : browsers)
        b.button->SetTarget(b.text, b.description);
    for (const togglePair &t : toggles) {
        t.toggle->SetItems(t.text, t.button);
        if (t.button)
            t.button->SetTarget(t.text, t.description);
    }
    for (optionComboView *c : combos)
        c->SetCheckImage(checkImage_ ? &*checkImage_ : nullptr);

    // The geometry kept under the toolset's tag, "option" and the window's tag.
    RestoreOptionGeometry(*this, toolsetTag_, GeometryKey());
}

// The list holds plain pointers, so the window must leave it here. std::erase takes out every
// entry for this window, where DropOpening removes a single one. The geometry is stored while the
// window's base parts still exist.
optionWindow::~optionWindow() {
    std::erase(WindowList(), this);
    StoreOptionGeometry(*this, toolsetTag_, GeometryKey());
    if (pwbApplication *app = pwbApplication::Current())
        app->UnregisterWindow(this);
}

// Also the last key of the stored geometry, so changing the tag or layout name of a window makes
// it lose its saved place.
std::string optionWindow::GeometryKey() const { return Tag() ? Tag().Text() : std::string(LayoutName()); }

// Answers whether the layout has a place for the tag: the result is this window or null, not the
// page itself. The layout is scanned on the first call with a real tag, and later calls use the
// tables from that scan, whatever layout they pass.
kitui::Dialog *optionWindow::FindLoadPlace(const kit::ResDict &layout, kit::Name tag) {
    if (!tag) {
        pageTags_.clear();
        return nullptr;
    }
    if (!placesFound_) {
        placesFound_ = true;
        const std::vector<kit::ResDict> *objects = ObjectsOf(layout);
        const kit::ResDict *first = objects && !objects->empty() ? &objects->front() : nullptr;
        const std::string *cls = first ? first->FindString("Class") : nullptr;
        // Only the first object of the layout is examined, so a notebook placed after another item
        // is treated as a plain layout.
        notebook_ = cls && *cls == "notebook";
        if (notebook_) {
            // The page tables grow with the layout: every page of a notebook gets its controls.
            if (const std::vector<kit::ResDict> *pages = ObjectsOf(*first))
                for (const kit::ResDict &page : *pages) {
                    std::map<kit::Name, bool, tagOrder> tags;
                    if (const std::vector<kit::ResDict> *items = ObjectsOf(page))
                        for (const kit::ResDict &item : *items) {
                            const std::string *itemClass = item.FindString("Class");
                            const std::string *itemTag = item.FindString("Tag");
                            if (itemClass && itemTag && IsOptionItemClass(*itemClass))
                                tags[kit::Name(*itemTag)] = true;
                        }
                    pageTags_.push_back(std::move(tags));
                }
            placePages_ = static_cast<int>(pageTags_.size());
        } else {
            placePages_ = 1;
        }
    }
    // A plain layout is not searched: each real tag is accepted, even one the layout does not
    // contain.
    if (!notebook_)
        return this;
    for (const auto &tags : pageTags_)
        if (tags.count(tag))
            return this;
    return nullptr;
}

void optionWindow::LoadInit(const kit::ResDict &layout) {
    ConfirmDialog::LoadInit(layout);
    // The base class sets its buttons first; Apply and Defaults are added to that set, not put in
    // its place.
    SetButtons(Buttons() | kApply | kDefaults);
}

// Taking the button out before appending it keeps it from appearing twice. A help button that is
// missing or hidden leaves the row unchanged.
void MoveHelpButtonLast(const kitui::ItemHost &host, std::vector<kitui::Button *> &row) {
    if (auto *help = dynamic_cast<kitui::Button *>(host.FindItem(kit::Name("help pwb")));
        help && help->IsShown()) {
        std::erase(row, help);
        row.push_back(help);
    }
}

void optionWindow::OrderButtons(std::vector<kitui::Button *> &row) {
    ConfirmDialog::OrderButtons(row);
    MoveHelpButtonLast(*this, row);
}

// ---- finding items

kitui::Item *optionWindow::FindOptionWindowItem(kit::Name tag) const {
    // With a notebook, the pages are searched in order and the first match wins; items outside the
    // pages are not found. Without one, the window's own items are searched.
    auto *notebook = dynamic_cast<kitui::Notebook *>(ItemHost::FindItem(kit::Name("Notebook")));
    if (!notebook)
        return ItemHost::FindItem(tag);
    for (int i = 0; i < notebook->PageCount(); ++i)
        if (kitui::NotebookPage *page = notebook->PageAt(i))
            if (kitui::Item *item = page->FindItem(tag))
                return item;
    return nullptr;
}

// Null means either that no item has the tag or that the item is not an option control, so callers
// test for both at once.
optionControlItem *optionWindow::FindOptionItem(kit::Name tag) const {
    return dynamic_cast<optionControlItem *>(FindOptionWindowItem(tag));
}

// ---- values

void optionWindow::DisplayValues(kit::Name tag) {
    if (optionCount_ == 0)
        return;
    // Sources are tried in order: unsaved edits of this element, its own stored table, unsaved
    // edits of its project, and last whatever GetValueTable returns. An element without its own
    // table thus shows what its project would have after Apply. The local table must outlive the
    // pointer, which may refer to it.
    OptValueArray own;
    const ValueArray *shown = nullptr;
    if (auto it = pendingValues_.find(tag); it != pendingValues_.end()) {
        shown = &it->second;
        // Coming back to an element with waiting edits makes the window modified again, so that
        // moving on or applying does not overlook them.
        modified_ = true;
    } else if ((own = set_->FindValueTable(tag))) {
        shown = &*own;
    } else if (kit::Name projectPart = optionSet::GetProjectTagFromElementTag(tag);
               projectPart && pendingValues_.count(projectPart)) {
        shown = &pendingValues_.find(projectPart)->second;
    } else {
        own = set_->GetValueTable(tag);
        shown = own ? &*own : nullptr;
    }
    for (int i = 0; i < optionCount_; ++i) {
        const option &d = set_->Description(i);
        optionControlItem *item = FindOptionItem(d.Tag());
        if (!item)
            continue;
        // A table may be shorter than the option count; options past its end get an empty Value.
        Value v = shown && static_cast<std::size_t>(i) < shown->size() ? (*shown)[static_cast<std::size_t>(i)]
                                                                       : Value();
        d.SetControlValue(*item, v);
    }
    // The baseline is read back from the controls, not taken from the table, because a control may
    // report a value in another form than the stored one. Later comparisons then see only what the
    // user changed. The stored form is kept beside it for OnlyEdited.
    displayed_ = CollectValues();
    shownValues_ = shown ? *shown : ValueArray();
}

// Puts the stored value back wherever a control still reads as it did when displayed. Say the
// stored values are "-O" and empty, the controls report "-O" and "", and the user changes the
// first to "-g": the result is "-g" and empty, not "-g" and "". While the element is marked for
// reset, the collected values are returned whole.
ValueArray optionWindow::OnlyEdited(ValueArray collected) const {
    if (!displayed_ || resetTags_.count(currentElement_))
        return collected;
    for (size_t i = 0; i < collected.size() && i < displayed_->size(); ++i)
        if (collected[i] == (*displayed_)[i])
            collected[i] = i < shownValues_.size() ? shownValues_[i] : Value();
    return collected;
}

OptValueArray optionWindow::CollectValues() const {
    if (optionCount_ == 0)
        return std::nullopt;
    // Slots follow the option numbering of the set. An option without a control in this layout
    // keeps an empty Value, so indexes stay aligned with the descriptions.
    ValueArray values(static_cast<std::size_t>(optionCount_));
    for (int i = 0; i < optionCount_; ++i) {
        const option &d = set_->Description(i);
        if (const optionControlItem *item = FindOptionItem(d.Tag()))
            values[static_cast<std::size_t>(i)] = d.GetControlValue(*item);
    }
    return values;
}

void optionWindow::Post(int code, kit::Name element, kit::Name projectTag) const {
    optionChangeEvent::Post(code, element, projectTag, toolTag_);
}

// When the toolset's own options are shown there is no project tag, and the change is noted in the
// window without posting an event.
void optionWindow::MarkModified() {
    modified_ = true;
    if (projectTag_)
        Post(1, currentElement_, projectTag_);
}

void optionWindow::DiscardPendingChanges() {
    for (auto &[tag, table] : pendingValues_) {
        // A tag without a project part is a project's own tag, so it serves as both element and
        // project in the event.
        kit::Name projectPart = optionSet::GetProjectTagFromElementTag(tag);
        Post(0, tag, projectPart ? projectPart : tag);
        // Clearing the flag here keeps the current element from being reported a second time after
        // the loop.
        if (tag == currentElement_)
            modified_ = false;
    }
    pendingValues_.clear();
    pendingTitles_.clear();
    resetTags_.clear();
    if (modified_) {
        Post(0, currentElement_, projectTag_);
        modified_ = false;
    }
}

// ---- moving between elements

void optionWindow::OpenFor(kit::Name elementTag, const std::string &title, kit::Name projectTag) {
    // Element, project and title have to be set before Open, which displays the values of
    // currentElement_.
    currentElement_ = elementTag;
    projectTag_ = projectTag;
    SetTitle(title);
    Open();
    WindowList().push_back(this);
}

void optionWindow::Open() {
    if (IsIconified())
        Uniconify();
    // A window already open is only raised; its controls are not refilled, so unsaved input stays.
    if (IsOpen()) {
        Raise();
        return;
    }
    modified_ = false;
    DisplayValues(currentElement_);
    pendingValues_.clear();
    pendingTitles_.clear();
    resetTags_.clear();
    Window::Open();
}

void optionWindow::ShowElement(kit::Name elementTag, const std::string &title, kit::Name projectTag) {
    // Edits must be put aside while currentElement_ still names the old element, since both the
    // map key and OnlyEdited depend on it. The title is kept too, so that a refusal at Apply can
    // name an element no longer on screen.
    if (modified_)
        if (OptValueArray values = CollectValues()) {
            pendingValues_[currentElement_] = OnlyEdited(std::move(*values));
            pendingTitles_[currentElement_] = Title();
        }
    projectTag_ = projectTag;
    currentElement_ = elementTag;
    // Has to precede DisplayValues, which sets the flag again if the new element has waiting
    // edits.
    modified_ = false;
    SetTitle(title);
    DisplayValues(elementTag);
}

void optionWindow::ShowElement(projectElement &element, project &owner) {
    // Only a window that is open follows the selection, once per opening it is listed for.
    for (optionWindow *w : std::vector<optionWindow *>(WindowList())) {
        if (w != this)
            continue;
        toolset *ts = pwbApplication::Current() ? pwbApplication::Current()->Toolset() : nullptr;
        if (!ts)
            return;
        const std::string *description = ts->GetToolDescription(toolTag_);
        Value title =
            element.GetOptionsWindowTitle(ts->GetActionTag(toolTag_), description ? *description : "");
        // An element that yields no title leaves the window on the element it showed before.
        if (title)
            ShowElement(element.GetOptionTag(), *title, owner.Tag());
    }
}

// Moves the reset mark, the waiting values and their title to the new tag, so that a later Apply
// writes under the new name. The table is moved out before its entry is erased, as erasing ends
// the life of what the iterator refers to. An empty title leaves the window's title as it is.
void optionWindow::RenameElement(kit::Name oldTag, kit::Name newTag, const std::string &title,
                                 kit::Name projectTag) {
    if (resetTags_.erase(oldTag))
        resetTags_[newTag] = true;
    if (auto it = pendingValues_.find(oldTag); it != pendingValues_.end()) {
        ValueArray table = std::move(it->second);
        pendingValues_.erase(it);
        pendingValues_[newTag] = std::move(table);
        if (auto t = pendingTitles_.find(oldTag); t != pendingTitles_.end()) {
            std::string kept = std::move(t->second);
            pendingTitles_.erase(t);
            pendingTitles_[newTag] = std::move(kept);
        }
    }
    if (currentElement_ == oldTag) {
        currentElement_ = newTag;
        if (!title.empty())
            SetTitle(title);
        projectTag_ = projectTag;
    }
}

void optionWindow::Reload() {
    // The waiting edits must go first, or DisplayValues would prefer them to the values in the
    // set.
    DiscardPendingChanges();
    DisplayValues(currentElement_);
}

bool optionWindow::IsShown() const { return Window::IsShown(); }

// Both branches are meant to reach DropOpening: an open window through OnClosed, one that is not
// open by the direct call. Unsaved edits are dropped either way.
void optionWindow::Close() {
    if (IsOpen())
        Window::Close();
    else
        DropOpening();
}

void optionWindow::OnClosed() { DropOpening(); }

void optionWindow::DropOpening() {
    DiscardPendingChanges();
    auto &list = WindowList();
    if (auto it = std::find(list.begin(), list.end(), this); it != list.end())
        list.erase(it);
}

void optionWindow::HandleCancel() { Close(); }

void optionWindow::HandleOk() {
    HandleApply();
    // After a refusal the window stays open, because closing would discard the very text the user
    // has to correct.
    if (!applyRefused_)
        Close();
}

// ---- Apply and Defaults

bool optionWindow::Refused(const ValueArray &values, const std::string &elementTitle) const {
    // Refused at entry as both builds would refuse it, the project's macros counting as references;
    // the refusal names the element whose text it is.
    MacroList macros;
    // Macros are looked up only when a project is concerned. A macro without a value is passed on
    // with an empty string, so its name still counts as defined.
    if (toolset *ts = projectTag_ ? GetShell().ActiveToolset() : nullptr)
        if (std::optional<NamedValues> user = ts->GetProjectUserDefinedMacro(projectTag_, 1))
            for (const auto &[name, value] : *user)
                macros.emplace_back(name, value.value_or(std::string()));
    const std::string reason =
        OptionTextRefusal("\"" + elementTitle + "\"", set_->OptionStringOf(values), macros);
    // An empty reason means the text is accepted.
    if (reason.empty())
        return false;
    GetShell().Beep();
    GetShell().Display(3, 21, {reason});
    return true;
}

// Works in two stages: first all waiting tables and the current controls are checked, then resets
// and values are written. One refusal therefore leaves the option set untouched and the edits in
// place.
void optionWindow::HandleApply() {
    applyRefused_ = false;
    if (!set_)
        return;
    // Option text that ends the tool's command is refused as the build would refuse it; the edits
    // stay in the window to be mended.
    OptValueArray current = CollectValues();
    for (const auto &[tag, table] : pendingValues_) {
        auto title = pendingTitles_.find(tag);
        if ((applyRefused_ = Refused(table, title != pendingTitles_.end() ? title->second : tag.Text())))
            return;
    }
    if (current && (applyRefused_ = Refused(*current, Title())))
        return;
    // Must be worked out before resetTags_ is cleared. After Defaults the controls equal the
    // displayed values, so the reset mark is what makes the element count as edited.
    const bool edited = current && (resetTags_.count(currentElement_) || current != displayed_);
    // Resets come before the writes below, which would otherwise be undone. Tags without a project
    // part, those of a project or the toolset, are not reset here.
    for (const auto &[tag, on] : resetTags_)
        if (optionSet::GetProjectTagFromElementTag(tag))
            set_->ResetValues(tag);
    resetTags_.clear();
    std::map<kit::Name, ValueArray, tagOrder> pending = std::move(pendingValues_);
    // A moved-from map has no guaranteed content, so it is emptied explicitly.
    pendingValues_.clear();
    pendingTitles_.clear();
    for (auto &[tag, table] : pending) {
        kit::Name projectPart = optionSet::GetProjectTagFromElementTag(tag);
        Post(0, tag, projectPart ? projectPart : tag);
        if (tag == currentElement_)
            modified_ = false;
        // held as a reopened project reads them back, so that no later save changes their text
        set_->SetValueTable(tag, set_->NormalisedValues(table), 1, 0);
    }
    if (modified_) {
        Post(0, currentElement_, projectTag_);
        modified_ = false;
    }
    // Written after the waiting tables, so that for an element present in both, the controls on
    // screen win. Displaying again renews the baseline, and a second Apply without changes writes
    // nothing.
    if (edited) {
        set_->SetValueTable(currentElement_, set_->NormalisedValues(OnlyEdited(*current)), 1, 0);
        DisplayValues(currentElement_);
    }
}

void optionWindow::HandleDefaults() {
    if (optionCount_ == 0)
        return;
    // Defaults come from one level up: an element takes its project's values, a project takes the
    // toolset's, and the toolset takes those under "Default".
    kit::Name from;
    if (currentElement_ == toolsetTag_)
        from = kit::Name("Default");
    else if (currentElement_ == projectTag_)
        from = toolsetTag_;
    else
        from = projectTag_;
    // This fills the controls but stores nothing; the set changes only at Apply. The reset mark
    // below lets Apply act even though no control differs from what was just displayed.
    DisplayValues(from);
    MarkModified();
    resetTags_[currentElement_] = true;
}

// ---- the change event

void optionChangeEvent::Post(int code, kit::Name elementTag, kit::Name projectTag, kit::Name key) {
    // Without a main event loop the notice is simply dropped.
    if (kitui::EventLoop *loop = kitui::EventLoop::Main())
        loop->Post(std::make_unique<optionChangeEvent>(code, elementTag, projectTag, key));
}

void optionChangeEvent::Handle() {
    pwbApplication *app = pwbApplication::Current();
    project *main = app ? app->Project() : nullptr;
    // Nothing is marked without an open project, without an element tag, or for the toolset's own
    // options, which belong to no project element.
    if (!main || !elementTag_ || (app->Toolset() && elementTag_ == app->Toolset()->Tag()))
        return;
    // The event carries tags, not pointers, because the project or element may be gone by the time
    // it is handled. A failed lookup ends it quietly.
    project *owner = main->FindProject(projectTag_);
    projectElement *element = owner ? owner->FindElement(elementTag_) : nullptr;
    if (!element)
        return;
    element->SetSpecificOptionsMark(code_, key_);
}

// ---- the windows of the application

optionWindows::optionWindows(pwbApplication &app)
    : app_(app), search_(std::make_unique<searchWindows>(app)) {}

optionWindows::~optionWindows() {
    // DeleteWindows still calls search_, so the search windows can be released only afterwards.
    DeleteWindows(toolset_);
    search_.reset();
}

searchWindow *optionWindows::SearchWindow(bool systemPaths) const { return search_->Window(systemPaths); }

bool optionWindows::SearchCommand(bool systemPaths) { return search_->Command(systemPaths); }

bool optionWindows::IsSettingsWindowShown() const {
    if (extensions_ && extensions_->IsShown())
        return true;
    searchWindow *system = search_->Window(true);
    if (macroSetWindow *macros = MacroEditorWindow(); macros && macros->IsShown())
        return true;
    return system && system->IsShown();
}

bool optionWindows::ExtensionsCommand() {
    toolset *ts = app_.Toolset();
    if (!ts)
        return false;
    // The window is built with a reference to its toolset, so a change of toolset calls for a new
    // window.
    if (ts != extensionsToolset_) {
        extensions_.reset();
        extensionsToolset_ = ts;
    }
    if (!extensions_) {
        const kit::ResDict *byToolset = app_.Kit().Resources().FindDict(ts->Tag().Text());
        const kit::ResDict *layout = byToolset ? byToolset->FindDict("FilenameExtDlg") : nullptr;
        if (!layout)
            return false;
        extensions_ = std::make_unique<filenameExtensionsWindow>(*layout, *ts);
        if (app_.Main())
            extensions_->SetLeader(app_.Main());
        // The application receives a plain pointer; ownership stays with extensions_.
        app_.RegisterWindow(extensions_.get());
    }
    shownElement shown = FirstShownElement(app_, *ts);
    extensions_->ShowElement(shown.tag, shown.title);
    extensions_->Open();
    return true;
}

optionWindow *optionWindows::WindowOf(kit::Name toolTag) const {
    auto it = windows_.find(toolTag);
    return it == windows_.end() ? nullptr : it->second.get();
}

void optionWindows::DeleteWindows(toolset *owner) {
    for (auto &[tag, window] : windows_) {
        // The toolset's pointer is cleared only if it still refers to this window, so a window set
        // there by other code is left alone.
        if (owner && owner->GetToolOptionWindow(tag) == window.get())
            owner->SetToolOptionWindow(nullptr, tag);
        // Closing before destruction lets the window drop its unsaved edits and report them while
        // it is still whole.
        if (window->IsOpen())
            window->Close();
    }
    windows_.clear();
    toolset_ = nullptr;
    if (extensions_ && extensions_->IsOpen())
        extensions_->Close();
    extensions_.reset();
    extensionsToolset_ = nullptr;
    search_->ToolsetGoing();
    DeleteMacroEditorWindow();
}

bool optionWindows::ToolOptionsCommand(kit::Name toolTag) {
    toolset *ts = app_.Toolset();
    if (!ts)
        return false;
    if (ts != toolset_) {
        // Windows of a toolset that went without telling: their option sets are gone with it.
        for (auto &[tag, window] : windows_)
            if (window->IsOpen())
                window->Close();
        windows_.clear();
        toolset_ = ts;
    }
    optionSet *set = ts->GetOptionSet(toolTag);
    const std::string *description = ts->GetToolDescription(toolTag);
    if (!set || !description)
        return false;

    // 1: the title.
    project *main = app_.Project();
    Value title;
    kit::Name optionTag, projectTag;
    // Without a project the window addresses the toolset: description "Compiler" and toolset title
    // "X" give "Compiler: X", and projectTag stays empty. With a project but no selected element
    // the title stays empty, and step 3 opens nothing.
    if (!main) {
        title = *description + ": " + ToolsetTitle(*ts);
        optionTag = ts->Tag();
    } else if (project *selected = app_.SelectedProject()) {
        projectElement *element = selected->GetSelectedElement();
        if (element) {
            title = element->GetOptionsWindowTitle(ts->GetActionTag(toolTag), *description);
            optionTag = element->GetOptionTag();
            projectTag = selected->Tag();
        }
    }

    // 2: the window, made on first use from the layout named by the tool in the toolset's resource.
    optionWindow *window = WindowOf(toolTag);
    if (!window) {
        const kit::ResDict *resources = &app_.Kit().Resources();
        const kit::ResDict *byToolset = resources->FindDict(ts->Tag().Text());
        const kit::ResDict *layout = byToolset ? byToolset->FindDict(toolTag.Text()) : nullptr;
        if (!layout || !layout->FindDict("ItemList"))
            return false;
        // The flag records the attempt, not the success, so a missing image is looked up only
        // once.
        if (!checkLoaded_) {
            checkLoaded_ = true;
            checkImage_ = kitui::Image::Find(app_.Kit().Resources(), "check icon");
        }
        auto made = std::make_unique<optionWindow>(*layout, toolTag.Text(), ts->Tag(), set,
                                                   checkImage_ ? &*checkImage_ : nullptr);
        // The tool tag goes into posted events and into the title lookup of ShowElement, so it is
        // set before the window is opened.
        made->SetToolTag(toolTag);
        if (app_.Main())
            made->SetLeader(app_.Main());
        app_.RegisterWindow(made.get());
        // The plain pointer must be taken before the next line moves ownership into the map.
        window = made.get();
        windows_[toolTag] = std::move(made);
    }
    if (ts->GetToolOptionWindow(toolTag) != window)
        ts->SetToolOptionWindow(window, toolTag);

    // 3: opened for the element.
    if (title)
        window->OpenFor(optionTag, *title, projectTag);
    return true;
}

std::unique_ptr<optionWindows> InstallOptionWindows(pwbApplication &app) {
    // Done before windows can be made from layouts that use these control kinds.
    RegisterOptionControlKinds();
    auto windows = std::make_unique<optionWindows>(app);
    optionWindows *raw = windows.get();
    // The earlier handler is copied into the new one, so commands other than tool options still
    // reach it.
    auto previous = app.toolsetCommandHandler;
    // The handler and the bound commands hold a plain pointer to the returned object. The caller
    // must keep that object alive for as long as these commands can be called.
    app.toolsetCommandHandler = [raw, previous](const commandEntry &entry, kitui::Attributes &a) {
        if (entry.kind == commandEntry::OpenToolOptionsCommand)
            return raw->ToolOptionsCommand(entry.tag);
        return previous ? previous(entry, a) : false;
    };
    if (pwbshellWindow *main = app.Main()) {
        main->BindCommand("Filename extensions",
                          [raw](kitui::Attributes &) { return raw->ExtensionsCommand(); });
        main->BindCommand("Search paths", [raw](kitui::Attributes &) { return raw->SearchCommand(false); });
        main->BindCommand("System dependencies paths",
                          [raw](kitui::Attributes &) { return raw->SearchCommand(true); });
    }
    return windows;
}

} // namespace pwb
