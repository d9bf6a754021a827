/*
 * Builds the settings notebook and moves values between its items and the settings record, the
 * active toolset or the open projects. SettingsCommand creates the window, has each page's init
 * routine attach its callbacks, and runs the load callbacks before opening. On confirmation the
 * check callbacks run for all pages before the first apply callback, so a refused field leaves the
 * stored values as they were. Items are found by tag at each use, and a missing one reads as empty
 * or 0. The editor chooser and the file chooser make the window modeless while they are up; their
 * close hooks make it modal again.
 */
#include "projectmanager/shell/settingswindow.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/projectsettings.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/selectiondialogs.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/shell/templatedialogs.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"

namespace pwb {

namespace {

// Fixes the message kind at 1, so the checks below pass just the number and the texts that go with
// it.
int Show(int number, std::vector<std::string> arguments = {}) { return GetShell().Display(1, number, arguments); }

// A null host, an unknown tag and an item of another type all give null, so callers need a single
// test.
template <class T> T *Find(const kitui::ItemHost *host, std::string_view tag) {
    return host ? dynamic_cast<T *>(host->FindItem(kit::Name(tag))) : nullptr;
}

// The container a page shows.
kitui::Container *Content(containerPage &page) { return dynamic_cast<kitui::Container *>(page.GetContainer()); }

// A missing item gives the same empty text as an unfilled field, so the checks that demand a value
// refuse in both cases.
std::string Text(kitui::ItemHost *host, std::string_view tag) {
    kitui::TextItem *t = Find<kitui::TextItem>(host, tag);
    return t ? t->GetText() : std::string();
}
void SetText(kitui::ItemHost *host, std::string_view tag, const std::string &text) {
    if (kitui::TextItem *t = Find<kitui::TextItem>(host, tag))
        t->SetText(text);
}
// A missing toggle reads as 0. The apply steps compare with 1, so such a setting is stored as
// false.
int ToggleValue(kitui::ItemHost *host, std::string_view tag) {
    kitui::Toggle *t = Find<kitui::Toggle>(host, tag);
    return t ? t->GetValue() : 0;
}
void SetValue(kitui::ItemHost *host, std::string_view tag, int value) {
    if (kitui::Toggle *t = Find<kitui::Toggle>(host, tag))
        t->SetValue(value);
}
// Needs no cast to a specific item type, because it serves text fields and buttons alike.
void Enable(kitui::ItemHost *host, std::string_view tag, bool enabled) {
    if (kitui::Item *i = host ? host->FindItem(kit::Name(tag)) : nullptr)
        i->SetEnabled(enabled);
}
// The field of the page is empty and may not be: message 12, the focus on it; the check fails (0).
int RefuseEmptyField(kitui::ItemHost *host, std::string_view tag) {
    Show(12);
    FocusEmptyField(host ? host->FindItem(kit::Name(tag)) : nullptr);
    return 0;
}


// The window made last by SettingsCommand, not owned here. SettingsBrowseClosed gets just the file
// chooser as its argument and reaches the settings window through this pointer, so the destructor
// must clear it.
settingsWindow *current = nullptr;

int CloseCallback(containerPage &) { return 1; }

// Names a page and gives it its own apply, check and load steps; closing is the same on every page.
int SetPageSteps(containerPage &page, const char *title, containerPage::Callback apply,
                 containerPage::Callback check, containerPage::Callback load) {
    page.SetTitle(title);
    page.applyCallback = std::move(apply);
    page.closeCallback = CloseCallback;
    page.checkCallback = std::move(check);
    page.loadCallback = std::move(load);
    return 1;
}

} // namespace

settingsWindow *CurrentSettingsWindow() { return current; }

// Example: "-logfileBrowser" has 15 characters, so the first 8 remain, "-logfile". The size test
// keeps the unsigned subtraction from wrapping below zero on short tags. The ending itself is not
// compared with "Browser", so a button must follow the naming to find its field.
std::string ItemTagOfBrowser(const std::string &buttonTag) {
    return buttonTag.size() <= 6 ? buttonTag : buttonTag.substr(0, buttonTag.size() - 7);
}

// ---- settingsWindow

settingsWindow::~settingsWindow() {
    // The chooser goes first, while this object is still whole, because its apply and close hooks
    // capture this.
    editorWindow_.reset();
    // The comparison keeps a window that is not the current one from clearing the pointer of its
    // successor.
    if (current == this)
        current = nullptr;
}

// Puts the window back to having no chooser. Dropping the list copy here means the next chooser
// starts again from the editor list in the settings.
void settingsWindow::LoadInit(const kit::ResDict &layout) {
    notebookWindow::LoadInit(layout);
    editorWindow_.reset();
    editorTarget_ = nullptr;
    editorList_.reset();
    browseOpened_ = browseClosed_ = false;
}

containerWindow *settingsWindow::OpenEditorChooser(const std::string &itemTag, kitui::TextItem *target) {
    editorWindow_.reset();
    auto w = std::make_unique<containerWindow>();
    w->Load(kitui::FindLayout(*kitui::ApplicationResources(), "Container window"), "Container window");
    w->PlaceContainer<editorContainer>("Browse container");
    // The chooser's confirmation lands in ApplyEditorChoice, which uses the target and list copy
    // set further down, so both must be in place before the caller opens the window.
    w->applyFunction = [this](kitui::ConfirmDialog &) { return ApplyEditorChoice(); };
    editorWindow_ = std::move(w);
    // Has to follow the assignment of editorWindow_: state 0 puts the close hook on that window,
    // and without the hook the settings window would stay modeless after the chooser closes.
    SetModalState(0);
    editorWindow_->SetModal(true);
    editorWindow_->SetLeader(this);
    // Copied once per settings window, not per chooser. Rows edited while picking the general
    // editor are therefore seen when the error editor is picked next, and they reach the settings
    // only through ApplyGeneralPage.
    if (!editorList_)
        editorList_ = Settings().editorList;
    // One row for each editor command, in a single column; ApplyEditorChoice reads the same column
    // 0 back.
    auto rows = std::make_unique<kitui::List>(static_cast<int>(editorList_->size()), 1);
    for (std::size_t i = 0; i < editorList_->size(); ++i)
        rows->SetCellValue(static_cast<int>(i), 0, (*editorList_)[i]);
    editorWindow_->SetList(std::move(rows));
    // The only column takes the full width of the list's view.
    if (simpleList *l = editorWindow_->GetContainer() ? editorWindow_->GetContainer()->ListItem() : nullptr)
        l->SetColumnWidth(0, l->ViewWidth());
    editorWindow_->SetText(target ? target->GetText() : std::string());
    // Two cases are told apart by this one test: a tag other than "-generalEditor" gets the error
    // editor's label and title.
    const bool general = itemTag == "-generalEditor";
    editorWindow_->SetLabel(general ? "Select general editor:" : "Select error editor:");
    editorWindow_->SetTitle(general ? "General Editor" : "Error Editor");
    // A plain pointer to an item of the General page; ApplyEditorChoice writes the chosen command
    // through it later.
    editorTarget_ = target;
    return editorWindow_.get();
}

// States 0 and 1 form a pair around the life of the chooser: 0 when it is made, 1 when it has
// closed. States 2 and 3 touch just the chooser and do nothing without one. Other values are
// ignored.
void settingsWindow::SetModalState(int state) {
    switch (state) {
    case 0:
        SetModal(false);
        if (editorWindow_)
            editorWindow_->SetCloseHook([this](kitui::Window &) { EditorChooserClosed(); });
        break;
    case 1:
        if (editorWindow_)
            editorWindow_->SetCloseHook(nullptr);
        SetModal(true);
        break;
    case 2:
        if (editorWindow_)
            editorWindow_->SetModal(true);
        break;
    case 3:
        if (editorWindow_)
            editorWindow_->SetModal(false);
        break;
    default:
        break;
    }
}

// Writes the text first and then takes over the rows. It returns true in every case, so the choice
// is not refused here, not even an empty one; CheckGeneralPage catches an empty field later.
bool settingsWindow::ApplyEditorChoice() {
    std::optional<std::string> text = editorWindow_ ? editorWindow_->GetText() : std::nullopt;
    SetEditorTargetText(text.value_or(std::string()));
    // The chooser's list edits are kept for the General page's apply.
    if (editorWindow_ && editorList_)
        if (kitui::List *rows = editorWindow_->GetList()) {
            // The copy is rebuilt from the rows instead of being patched, so added, removed and
            // reordered rows all carry over. Cells without text are left out, and the copy may
            // then be shorter than the row count.
            editorList_->clear();
            for (int r = 0; r < rows->RowCount(); ++r)
                if (const std::string *s = kitui::CellText(rows->GetCellValue(r, 0)))
                    editorList_->push_back(*s);
        }
    return true;
}

void settingsWindow::SetEditorTargetText(const std::string &text) {
    if (editorTarget_)
        editorTarget_->SetText(text);
}

// Each flag swallows one close notice: it is cleared and the settings window stays modeless. With
// browseOpened_ set, for instance, the first close only clears it and the second makes the
// settings window modal again.
void settingsWindow::EditorChooserClosed() {
    if (browseOpened_) {
        browseOpened_ = false;
        return;
    }
    if (browseClosed_) {
        browseClosed_ = false;
        return;
    }
    SetModalState(1);
}

// ---- item callbacks

void BrowseEditor(kitui::Item &button) {
    const std::string tag = ItemTagOfBrowser(button.Tag().Text());
    auto *host = dynamic_cast<kitui::ItemHost *>(button.Host());
    kitui::TextItem *target = Find<kitui::TextItem>(host, tag);
    // Null when the button sits in another kind of dialog; without the settings window there is
    // nobody to own the chooser, so the click does nothing.
    settingsWindow *w = settingsWindow::CastDown(button.DetermineDialog());
    if (!target || !w)
        return;
    if (containerWindow *chooser = w->OpenEditorChooser(tag, target))
        chooser->Open();
}

// Serves the log file and the build directory buttons. The field to fill is derived from the
// button's tag and travels in the chooser's client pointer to QuotePathIntoTarget.
void BrowseForItem(kitui::Item &button) {
    const std::string buttonTag = button.Tag().Text();
    kitui::TextItem *target = Find<kitui::TextItem>(button.Host(), ItemTagOfBrowser(buttonTag));
    if (!target)
        return;
    pwbfilechsr *chooser = general::GetFileChooser();
    chooser->client = target;
    // A modal settings window would hold the input back from the file chooser.
    // SettingsBrowseClosed restores the modality, so the two must stay in step.
    if (kitui::Dialog *d = button.DetermineDialog())
        d->SetModal(false);
    // The build directory button asks for a directory, the log file button for a file.
    const unsigned options = buttonTag == "-buildBrowser" ? kitui::FileChooser::kChooseDirectory : 0;
    chooser->OpenWith(kitui::FileChooser::kOpen, 1, options, "Default", QuotePathIntoTarget, "Browser",
                      SettingsBrowseClosed);
}

bool QuotePathIntoTarget(pwbfilechsr &chooser, const kit::Path &path) {
    // The cast is unchecked and relies on BrowseForItem having stored a text item in client. A
    // cleared client leaves the field alone and still counts as success.
    if (auto *target = static_cast<kitui::TextItem *>(chooser.client))
        target->SetText(QuotedPath(path.ToString()));
    return true;
}

void SettingsBrowseClosed(pwbfilechsr &chooser) {
    // The hook and the client belong to this one browse. Clearing them keeps a later use of the
    // chooser from reaching a field of the settings window.
    chooser.SetCloseHook(nullptr);
    chooser.client = nullptr;
    // The settings window may be gone by the time the chooser closes.
    if (current)
        current->SetModal(true);
}

// Keeps the file name field and its browse button usable only while logging is on. LoadActionsPage
// sets the same two items itself when the page is filled.
void LogFileToggled(kitui::Item &toggle) {
    auto *t = dynamic_cast<kitui::Toggle *>(&toggle);
    const bool on = t && t->GetValue() == 1;
    Enable(toggle.Host(), "-logfile", on);
    Enable(toggle.Host(), "-logfileBrowser", on);
}

// ---- General page

int InitGeneralSettingsPage(containerPage &page) {
    kitui::Container *c = Content(page);
    // The observers are attached to items of the placed layout, so this routine must run after
    // PlaceContainer.
    for (const char *tag : {"-generalEditorBrowser", "-errorEditorBrowser"})
        if (kitui::Item *b = c ? c->FindItem(tag) : nullptr)
            b->observer = BrowseEditor;
    return SetPageSteps(page, "General", ApplyGeneralPage, CheckGeneralPage, LoadGeneralPage);
}

int LoadGeneralPage(containerPage &page) {
    kitui::Container *c = Content(page);
    const applicationSettings &s = Settings();
    // An editor that was not set is shown as an empty field, which CheckGeneralPage refuses, so
    // the dialog can't be confirmed until both commands are filled in.
    SetText(c, "-errorEditor", s.editorError.value_or(""));
    SetText(c, "-generalEditor", s.editorGeneral.value_or(""));
    if (auto *m = Find<kitui::OptionMenu>(c, "Show error window"))
        m->SetChosen(s.showErrorWindow);
    SetValue(c, "Automatic raising", s.automaticRaising);
    SetValue(c, "Keep history", s.keepHistory);
    return 1;
}

int CheckGeneralPage(containerPage &page) {
    kitui::Container *c = Content(page);
    // Stops at the first empty field: with both empty, the general editor is the one reported and
    // focused.
    for (const char *tag : {"-generalEditor", "-errorEditor"})
        if (Text(c, tag).empty())
            return RefuseEmptyField(c, tag);
    return 1;
}

int ApplyGeneralPage(containerPage &page) {
    kitui::Container *c = Content(page);
    applicationSettings &s = Settings();
    // A missing menu leaves the setting as it is, unlike the toggles below, which fall back to
    // false.
    if (auto *m = Find<kitui::OptionMenu>(c, "Show error window"))
        s.showErrorWindow = m->GetChosen();
    s.automaticRaising = ToggleValue(c, "Automatic raising") == 1;
    s.keepHistory = ToggleValue(c, "Keep history") == 1;
    s.editorGeneral = Text(c, "-generalEditor");
    s.editorError = Text(c, "-errorEditor");
    // The list copy exists only if a chooser was opened in this window; otherwise the stored
    // editor list stays untouched.
    if (settingsWindow *w = settingsWindow::CastDown(page.DetermineDialog()); w && w->GetEditorList())
        s.editorList = *w->GetEditorList();
    return 1;
}

// ---- Actions page

int InitActionSettingsPage(containerPage &page) {
    kitui::Container *c = Content(page);
    if (kitui::Item *b = c ? c->FindItem("-logfileBrowser") : nullptr)
        b->observer = BrowseForItem;
    if (kitui::Item *t = c ? c->FindItem("-logfileControl") : nullptr)
        t->observer = LogFileToggled;
    return SetPageSteps(page, "Actions", ApplyActionsPage, CheckActionsPage, LoadActionsPage);
}

int LoadActionsPage(containerPage &page) {
    kitui::Container *c = Content(page);
    const applicationSettings &s = Settings();
    SetValue(c, "Stop on error", s.stopOnError);
    SetValue(c, "Simulate build", s.simulateBuild);
    SetValue(c, "Wait for completion", s.waitForCompletion);
    SetValue(c, "-logfileControl", s.logFile);
    SetText(c, "Buffer size", std::to_string(s.bufferSize));
    SetText(c, "-logfile", s.logFileString);
    Enable(c, "-logfile", s.logFile);
    Enable(c, "-logfileBrowser", s.logFile);
    return 1;
}

int CheckActionsPage(containerPage &page) {
    kitui::Container *c = Content(page);
    int result = 1;
    // GetInteger throws on text it can't read as a number. The value is dropped here, since only
    // its readability matters; ApplyActionsPage reads it again with no handler of its own and so
    // depends on this check.
    try {
        if (auto *size = Find<kitui::TextItem>(c, "Buffer size"))
            (void)size->GetInteger();
    } catch (const kit::Exception &) {
        Show(85);
        result = 0;
    }
    // The name is demanded only while logging is on. An earlier buffer size fault does not return
    // at once, so one confirmation can report both.
    if (ToggleValue(c, "-logfileControl") == 1 && Text(c, "-logfile").empty())
        result = RefuseEmptyField(c, "-logfile");
    return result;
}

int ApplyActionsPage(containerPage &page) {
    kitui::Container *c = Content(page);
    applicationSettings &s = Settings();
    s.stopOnError = ToggleValue(c, "Stop on error") == 1;
    s.simulateBuild = ToggleValue(c, "Simulate build") == 1;
    s.logFile = ToggleValue(c, "-logfileControl") == 1;
    // With logging off the stored name is kept, so it is there again when logging is turned back
    // on.
    if (s.logFile)
        s.logFileString = Text(c, "-logfile");
    s.waitForCompletion = ToggleValue(c, "Wait for completion") == 1;
    if (auto *size = Find<kitui::TextItem>(c, "Buffer size"))
        s.bufferSize = static_cast<int>(size->GetInteger());
    // Hands the new size to the output side at once, so it takes effect without a restart.
    if (pwbApplication *a = pwbApplication::Current())
        a->Output().linesToShow = s.bufferSize;
    return 1;
}

// ---- Project page

int InitProjectSettingsPage(containerPage &page) {
    return SetPageSteps(page, "Project", ApplyProjectPage, CheckProjectPage, LoadProjectPage);
}

// Three cases: with a project the list shows the projects' values, without one the items show the
// toolset's, and with neither they keep what the layout gave them.
int LoadProjectPage(containerPage &page) {
    kitui::Container *c = Content(page);
    toolset *ts = ApplicationToolset();
    if (ApplicationProject()) {
        if (projectList *list = Find<projectList>(c, "Project list")) {
            list->BindItems(*c);
            list->Fill();
        }
    } else if (ts) {
        if (kitui::Item *box = c ? c->FindItem("Box item") : nullptr)
            box->SetTitle("No active project");
        // A null list means the toolset has no extensions of its own and is shown as empty text.
        const ExtensionList *e = ts->GetToolsetProjectFilenameExtensions();
        SetText(c, "Extensions", ExtensionText(e ? *e : ExtensionList()));
        const std::string &build = ts->GetToolsetBuildDirectoryString();
        SetText(c, "-build", build);
        // An empty directory gives the label "Build directory (default)"; otherwise the path is in
        // the field and the label carries no remark.
        if (kitui::Item *label = c ? c->FindItem("Build label") : nullptr)
            label->SetTitle(std::string("Build directory ") + (build.empty() ? "(default)" : ""));
        if (auto *m = Find<kitui::OptionMenu>(c, "Paths"))
            m->SetChosen(ts->GetToolsetMakefilePathType());
        SetValue(c, "Encoding", ts->GetToolsetEncodedOptionsMacros());
    }
    // Attached on loading, unlike the buttons of the other two pages, which get their observers in
    // the init routine.
    if (kitui::Item *b = c ? c->FindItem("-buildBrowser") : nullptr)
        b->observer = BrowseForItem;
    return 1;
}

// Gathers one fault code from the project list or the toolset, then turns it into a message. Code
// 0 passes, which is also the outcome when the project list item is missing.
int CheckProjectPage(containerPage &page) {
    kitui::Container *c = Content(page);
    toolset *ts = ApplicationToolset();
    const bool withProject = ApplicationProject() != nullptr;
    int code = 0;
    kit::Name tag;
    pwb::Value extension;
    if (withProject) {
        if (projectList *list = Find<projectList>(c, "Project list"))
            code = list->CheckAll(tag, extension);
    } else {
        // Empty text is code 5 straight away and is not passed to the toolset, so it is refused
        // even when no toolset is active.
        const std::string text = Text(c, "Extensions");
        if (text.empty())
            code = 5;
        else if (ts)
            code = ts->ValidateProjectFilenameExtensions(ParseExtensions(text), extension);
    }
    if (code == 0)
        return 1;
    // The message needs something visible in place of an absent or empty extension, hence the "@".
    std::string e = extension.value_or("");
    if (e.empty())
        e = "@";
    // The messages by code, with a project and without one.
    static constexpr int kWith[] = {0, 79, 78, 81, 111, 80};
    // Both tables are indexed by the fault code: code 2 shows message 78 with a project and 77
    // without. A 0 in this table refuses the page without a message.
    static constexpr int kWithout[] = {0, 109, 77, 0, 112, 12};
    // Guards the table lookups; a code outside 1 to 5 still refuses the page, but silently.
    if (code < 1 || code > 5)
        return 0;
    if (withProject)
        Show(kWith[code], {tag.Text(), e});
    else if (code == 5)
        RefuseEmptyField(c, "Extensions");
    else if (kWithout[code])
        Show(kWithout[code], {e});
    return 0;
}

int ApplyProjectPage(containerPage &page) {
    kitui::Container *c = Content(page);
    toolset *ts = ApplicationToolset();
    // The two ways exclude each other: with a project open the toolset's own values are not
    // written from this page.
    if (ApplicationProject()) {
        if (projectList *list = Find<projectList>(c, "Project list"))
            list->ApplyAll();
        return 1;
    }
    // Nothing to write to, but the answer is 1 so that the remaining pages are still applied.
    if (!ts)
        return 1;
    ExtensionList extensions = ParseExtensions(Text(c, "Extensions"));
    const ExtensionList *own = ts->GetToolsetProjectFilenameExtensions();
    // Each value below is compared first, so confirming an unchanged page calls none of the
    // toolset's setters. A null list counts as empty, just as in LoadProjectPage.
    if (ListsDiffer(extensions, own ? *own : ExtensionList()))
        ts->SetToolsetProjectFilenameExtensions(std::move(extensions));
    const std::string build = Text(c, "-build");
    if (build != ts->GetToolsetBuildDirectoryString())
        ts->SetToolsetBuildDirectory(build);
    if (auto *m = Find<kitui::OptionMenu>(c, "Paths"); m && m->GetChosen() != ts->GetToolsetMakefilePathType())
        ts->SetToolsetMakefilePathType(m->GetChosen());
    // The toggle's presence is tested as well, because ToggleValue gives 0 for a missing one and
    // that 0 would otherwise overwrite a stored 1.
    if (int encoded = ToggleValue(c, "Encoding"); Find<kitui::Toggle>(c, "Encoding") &&
                                            encoded != ts->GetToolsetEncodedOptionsMacros())
        ts->SetToolsetEncodedOptionsMacros(encoded);
    return 1;
}

// ---- the window's hooks

namespace {
containerPage *PageAt(notebookWindow &window, int index) {
    return dynamic_cast<containerPage *>(window.GetPage(index));
}
} // namespace

// Two separate passes. With three pages the order is index 2, 1, 0, so the Project page is the
// first to complain. A page without a callback counts as passed. An apply that returns 0 stops the
// second pass, with the pages already applied keeping their new values.
int ApplyApplicationSettings(notebookWindow &window) {
    const int count = window.GetPageCount();
    for (int i = count - 1; i >= 0; --i)
        if (containerPage *p = PageAt(window, i); p && p->checkCallback && p->checkCallback(*p) == 0)
            return 0;
    for (int i = count - 1; i >= 0; --i)
        if (containerPage *p = PageAt(window, i); p && p->applyCallback && p->applyCallback(*p) == 0)
            return 0;
    // Set after each successful confirmation, whether or not an editor or toolset value changed.
    Settings().editorToolsetChanged = true;
    // The settings are the user's now: a damaged preference file kept so far is written over.
    ReplaceDamagedPreferences();
    return 1;
}

// The answer is that of the last callback run, or the page count when no page has one.
int CloseSettingsPages(notebookWindow &window) {
    int answer = window.GetPageCount();
    for (int i = 0; i < window.GetPageCount(); ++i)
        if (containerPage *p = PageAt(window, i); p && p->closeCallback)
            answer = p->closeCallback(*p);
    return answer;
}

// ---- the "Settings" command

bool pwbDialogs::SettingsCommand() {
    // Blocked here and unblocked at the end; an early return added in between would have to
    // unblock the main window too.
    pwbshellWindow *main = application_.Main();
    if (main)
        main->Block();
    int remembered = 0;
    if (settingsWindow_) {
        // The dialog is rebuilt at each call but comes back on the page last shown. The lower
        // bound turns a negative index into the first page.
        remembered = std::max(settingsWindow_->GetPageIndex(settingsWindow_->GetCurrentPage()), 0);
        settingsWindow_.reset();
    }
    auto w = std::make_unique<settingsWindow>();
    // Set after the old window is destroyed, whose destructor clears the pointer.
    current = w.get();
    const kit::ResDict &resources = application_.Kit().Resources();
    w->Load(kitui::FindLayout(resources, "Notebook window"), "Notebook window");
    w->RestoreGeometry("settings window");
    struct pageKind {
        const char *layout, *title;
        int (*init)(containerPage &);
    };
    for (const pageKind &k : {pageKind{"General settings", "General", InitGeneralSettingsPage},
                              pageKind{"Action settings", "Actions", InitActionSettingsPage},
                              pageKind{"Project settings", "Project", InitProjectSettingsPage}}) {
        auto page = std::make_unique<containerPage>();
        containerPage *p = page.get();
        // The tab takes the title the page has when it is added.
        p->SetTitle(k.title);
        w->AppendPage(std::move(page));
        // Has to come before the layout is placed, so that its "Project list" item is built as a
        // projectList; the Project page looks for exactly that type.
        if (k.init == InitProjectSettingsPage)
            projectList::RegisterAsSubLoad(*w, kit::Name("Project list"));
        p->PlaceContainer<kitui::Container>(*w, k.layout);
        // Runs once the container is in place, since the init routines look up items in it.
        k.init(*p);
    }
    w->SetTitle("Settings");
    // A refused check or a failed apply is reported to the dialog as false.
    w->applyFunction = [](kitui::ConfirmDialog &d) {
        auto *n = dynamic_cast<notebookWindow *>(&d);
        return n && ApplyApplicationSettings(*n) != 0;
    };
    w->SetCloseHook([](kitui::Window &d) {
        if (auto *n = dynamic_cast<notebookWindow *>(&d))
            CloseSettingsPages(*n);
    });
    w->SetModal(true);
    if (main)
        w->SetLeader(main);
    // Limited to the last page: with three pages the highest index is 2.
    w->SelectPage(w->GetPage(std::min(remembered, w->GetPageCount() - 1)));
    w->SetTag(kit::Name("Settings dialog"));
    settingsWindow_ = std::move(w);
    // The items are filled before Open, so the dialog appears with its values already in place.
    // The callbacks' results are not used.
    for (int i = 0; i < settingsWindow_->GetPageCount(); ++i)
        if (containerPage *p = PageAt(*settingsWindow_, i); p && p->loadCallback)
            p->loadCallback(*p);
    settingsWindow_->Open();
    if (main)
        main->Unblock();
    return true;
}

} // namespace pwb
