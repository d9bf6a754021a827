/*
 * Runs the dialogs for a new, an imported and a saved-as project, from menu command to finished
 * request. BindDialogCommands creates the pwbDialogs object and ties the menu commands to it; a
 * command fetches its dialog, fills the fields, sets the apply function and opens it modally. The
 * apply function checks the typed paths, reports a bad one in a message box and otherwise calls
 * the project command. Browse buttons borrow the single file chooser of the program, which writes
 * its choice into the dialog's text item. A label that shortens long paths to its width is here as
 * well.
 */
#include "projectmanager/shell/templatedialogs.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/kitui/graphics.h"
#include "platform/kitui/layout.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/propertiesdialog.h"
#include "projectmanager/shell/projectsettings.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/shell/selectiondialogs.h"
#include "projectmanager/shell/settingswindow.h"
#include "projectmanager/shell/settings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/choosers.h"
#include "projectmanager/widgets/messages.h"

#include <cerrno>
#include <sys/stat.h>

namespace pwb {

namespace {

int Show(int number, std::vector<std::string> arguments = {}) { return GetShell().Display(1, number, arguments); }

// Gives null when the item has another type than the one asked for, so the dialogs test their item
// pointers before using them and a layout may leave items out.
template <class T> T *Find(kitui::ItemHost &host, std::string_view tag) {
    return dynamic_cast<T *>(host.FindItem(kit::Name(tag)));
}

// The text of an item, or empty when there is none.
std::string TextOf(const kitui::TextItem *item) { return item ? item->GetText() : std::string(); }

// Examines the path under the frame of the dialog checks: the name and file-system exceptions give
// the message and none; any other exception goes on to the caller.
bool Examined(const kit::Path &path, int message) {
    try {
        ExamineFile(path);
        return true;
    } catch (const kit::NameError &) {
    } catch (const kit::FileSystemError &) {
        // A directory that cannot be searched is answered like a missing one, not by ending the
        // program.
    }
    Show(message);
    return false;
}

// The typed path of a text item checked: empty gives 93 with the argument, an unusable directory (or
// file, for a template) the message given.
std::optional<kit::Path> CheckTypedPath(const kitui::TextItem *item, const char *what, bool examineFile,
                                        int message) {
    const std::string text = TextOf(item);
    // TextOf reads a missing item as empty, so that case also ends in message 93.
    if (text.empty()) {
        Show(93, {what});
        return std::nullopt;
    }
    kit::Path path = AbsoluteTypedPath(text);
    // For a project only the directory has to exist, since the file may be about to be made:
    // /work/new.mk passes if /work is there. A template is itself examined because it is going to
    // be read.
    if (!Examined(examineFile ? path : path.Parent(), message))
        return std::nullopt;
    return path;
}

} // namespace

// Turns what the user typed into an absolute path, so that later steps do not depend on the
// working directory. It does not look at the disk; ExamineFile does that.
kit::Path AbsoluteTypedPath(const std::string &text) {
    kit::Path path(text);
    if (!path.IsAbsolute())
        path = path.Absolute();
    return path;
}

// Returns quietly when the path exists and reports by exception otherwise. The two exception types
// let a caller tell a name that leads nowhere from a file system that refuses to answer, such as a
// directory without search permission.
void ExamineFile(const kit::Path &path) {
    struct stat st;
    const std::string text = path.ToString();
    if (::stat(text.c_str(), &st) == 0)
        return;
    // Saved at once, because building the message strings below may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG)
        throw kit::NameError("no such file or directory: " + text);
    throw kit::FileSystemError(error, text);
}

// ---- browse buttons

namespace {

// Lends the shared file chooser to one button. The button's target becomes the chooser's client,
// which ApplyChosenPath fills in later, and the closed hook has to undo both settings made here.
void OpenChooserFor(templateBrowseButton &button, int type, const char *title,
                    std::function<void(pwbfilechsr &)> closed) {
    kitui::Dialog *dialog = button.DetermineDialog();
    pwbfilechsr *chooser = general::GetFileChooser();
    chooser->client = button.Target();
    // A modal dialog would keep input from the chooser, so modality is lifted while the chooser is
    // open; ChooserClosed puts it back.
    if (dialog)
        dialog->SetModal(false);
    chooser->OpenWith(type, 1, button.ChooserOptions(), "Project", ApplyChosenPath, title, std::move(closed));
}

} // namespace

void templateBrowseButton::Press() {
    auto *dialog = chooseTemplateWindow::CastDown(DetermineDialog());
    // The chooser carries the dialog's own title, so it reads "New project" or "Import project"
    // according to the command that opened the dialog. With no title kept, null is passed.
    std::string title = dialog && dialog->KeptTitle() ? *dialog->KeptTitle() : std::string();
    OpenChooserFor(*this, kitui::FileChooser::kOpen, title.empty() ? nullptr : title.c_str(), TemplateChooserClosed);
}

// The chooser starts on the name typed so far, else on the project's own file.
void saveProjectAsBrowseButton::Press() {
    const std::string typed = Target() ? Target()->GetText() : std::string();
    pwbApplication *app = pwbApplication::Current();
    project *p = app ? app->Project() : nullptr;
    if (!typed.empty())
        general::GetFileChooser()->SetFile(AbsoluteTypedPath(typed));
    else if (p && p->GetDirectory())
        general::GetFileChooser()->SetFile(p->GetDirectory()->Join(p->MakefileName()));
    OpenChooserFor(*this, kitui::FileChooser::kSave, "Save project as", SaveAsChooserClosed);
}

// The cast is unchecked: client must be null or point to a text item, as OpenChooserFor arranges.
// With no client the choice is dropped, and the result is true either way.
bool ApplyChosenPath(pwbfilechsr &chooser, const kit::Path &path) {
    if (auto *target = static_cast<kitui::TextItem *>(chooser.client))
        target->SetText(path.ToString());
    return true;
}

namespace {
// Clears the hook and the client because the chooser is shared, and its next user must not write
// into this dialog's field.
void ChooserClosed(pwbfilechsr &chooser, kitui::Dialog *dialog) {
    chooser.SetCloseHook(nullptr);
    chooser.client = nullptr;
    if (dialog)
        dialog->SetModal(true);
}
pwbDialogs *Dialogs() {
    pwbApplication *a = pwbApplication::Current();
    return a ? a->dialogs.get() : nullptr;
}
} // namespace

// The dialog is looked up when the chooser closes instead of being remembered from the button
// press, so one released in the meantime is not touched. A null result merely skips the modality.
void TemplateChooserClosed(pwbfilechsr &chooser) {
    pwbDialogs *d = Dialogs();
    ChooserClosed(chooser, d ? d->TemplateChooser() : nullptr);
}

void SaveAsChooserClosed(pwbfilechsr &chooser) {
    pwbDialogs *d = Dialogs();
    ChooserClosed(chooser, d ? d->SaveProjectAsChooser() : nullptr);
}

// ---- chooseTemplateWindow

void chooseTemplateWindow::LoadInit(const kit::ResDict &layout) {
    // The browse buttons are requested before the base class loads the layout, since that load
    // creates the items. The lookups below can only succeed after it.
    RequestSubLoad<templateBrowseButton>(kit::Name("ProjectBrowse"));
    RequestSubLoad<templateBrowseButton>(kit::Name("TemplateBrowse"));
    kitui::ConfirmDialog::LoadInit(layout);
    projectEdit_ = Find<kitui::TextItem>(*this, "ProjectEdit");
    projectLabel_ = Find<kitui::Label>(*this, "ProjectLabel");
    checkTemplate_ = Find<kitui::Toggle>(*this, "CheckTemplate");
    templateLabel_ = Find<kitui::Label>(*this, "TemplateLabel");
    templateEdit_ = Find<kitui::TextItem>(*this, "TemplateEdit");
    templateSave_ = Find<kitui::Toggle>(*this, "TemplateSave");
    templateSaveLabel_ = Find<kitui::Label>(*this, "TemplateSaveLabel");
    projectBrowse_ = Find<templateBrowseButton>(*this, "ProjectBrowse");
    templateBrowse_ = Find<templateBrowseButton>(*this, "TemplateBrowse");
    if (projectBrowse_)
        projectBrowse_->SetTarget(projectEdit_, kitui::FileChooser::kDirectoryMustExist);
    // The template has to be an existing file, while for the project above an existing directory
    // is enough, matching the checks made when the dialog is applied.
    if (templateBrowse_)
        templateBrowse_->SetTarget(templateEdit_, kitui::FileChooser::kMustExist);
    if (checkTemplate_)
        checkTemplate_->observer = [this](kitui::Item &) { EnableTemplateItems(checkTemplate_->GetValue() == 1); };
    if (templateSave_)
        templateSave_->observer = [this](kitui::Item &) { UpdateDefaultTemplate(); };
    title_.reset();
    Centre();
}

void chooseTemplateWindow::SetTitle(std::string_view title) {
    // Kept besides being shown, because the browse button reads it back for the chooser's title.
    title_ = std::string(title);
    kitui::ConfirmDialog::SetTitle(title);
    if (projectLabel_)
        projectLabel_->SetTitle(title);
}

void chooseTemplateWindow::EnableTemplateItems(bool enabled) {
    // The "CheckTemplate" toggle is left out on purpose: it is the switch for these items, and if
    // disabled it could not turn them on again.
    for (kitui::Item *item : std::initializer_list<kitui::Item *>{templateBrowse_, templateEdit_, templateLabel_,
                                                                  templateSave_, templateSaveLabel_})
        if (item)
            item->SetEnabled(enabled);
}

// Puts the dialog into its opening state. This is needed at each command because one window serves
// both New and Import and would otherwise show the previous entries. A stored default template
// switches the template part on and fills in its path.
void chooseTemplateWindow::ResetFields() {
    if (projectEdit_)
        projectEdit_->SetText("");
    const std::optional<std::string> &defaultTemplate = Settings().defaultTemplate;
    if (checkTemplate_)
        checkTemplate_->SetValue(defaultTemplate ? 1 : 0);
    EnableTemplateItems(defaultTemplate.has_value());
    if (templateEdit_)
        templateEdit_->SetText(defaultTemplate ? *defaultTemplate : std::string());
    if (templateSave_)
        templateSave_->SetValue(0);
}

std::optional<kit::Path> chooseTemplateWindow::CheckProjectPath() {
    return CheckTypedPath(projectEdit_, "project", false, 94);
}

// An empty result has two meanings, which wanted tells apart: 0 means that no template was asked
// for, 1 that the check failed and the user has been told.
std::optional<kit::Path> chooseTemplateWindow::CheckTemplatePath(int &wanted) {
    wanted = checkTemplate_ ? checkTemplate_->GetValue() : 0;
    if (wanted != 1) {
        wanted = 0;
        return std::nullopt;
    }
    return CheckTypedPath(templateEdit_, "template", true, 95);
}

// Runs when the "TemplateSave" toggle changes and stores the text as typed at that moment, without
// checking it. Switching the toggle on over an empty field removes the default; switching it off
// changes nothing.
void chooseTemplateWindow::UpdateDefaultTemplate() {
    if (!templateSave_ || templateSave_->GetValue() != 1)
        return;
    std::string text = TextOf(templateEdit_);
    if (text.empty())
        Settings().defaultTemplate.reset();
    else
        Settings().defaultTemplate = text;
}

// ---- saveProjectAsWindow

void saveProjectAsWindow::LoadInit(const kit::ResDict &layout) {
    RequestSubLoad<saveProjectAsBrowseButton>(kit::Name("ProjectBrowse"));
    kitui::ConfirmDialog::LoadInit(layout);
    projectEdit_ = Find<kitui::TextItem>(*this, "ProjectEdit");
    projectBrowse_ = Find<saveProjectAsBrowseButton>(*this, "ProjectBrowse");
    if (projectBrowse_)
        projectBrowse_->SetTarget(projectEdit_, kitui::FileChooser::kDirectoryMustExist);
    projectFormat_ = Find<kitui::OptionMenu>(*this, "ProjectFormat");
    Centre();
}

void saveProjectAsWindow::ClearProjectEdit() {
    if (projectEdit_)
        projectEdit_->SetText("");
}

void saveProjectAsWindow::SetProjectFormat(int format) {
    // Formats count from 1 and menu entries from 0. Format 2 selects entry 1, GetProjectFormat
    // returns 1, and ApplySaveProjectAs adds 1 to get 2 again. Without a menu the result is format
    // 1.
    if (projectFormat_)
        projectFormat_->SetChosen(format - 1);
}

int saveProjectAsWindow::GetProjectFormat() const { return projectFormat_ ? projectFormat_->GetChosen() : 0; }

std::optional<kit::Path> saveProjectAsWindow::CheckProjectPath() {
    return CheckTypedPath(projectEdit_, "project", false, 94);
}

// ---- pathLabel

std::string ShortenPathText(const std::string &text, const std::function<bool(const std::string &)> &fits) {
    // The width test is passed in as a function, so the shortening itself needs no font or window.
    if (fits(text))
        return text;
    // Element 0 is the root of an absolute path, else the first name.
    const bool rooted = !text.empty() && text.front() == '/';
    std::vector<std::string> elements;
    if (rooted)
        elements.push_back("/");
    for (std::size_t start = rooted ? 1 : 0; start <= text.size();) {
        // Cuts the text at each slash and skips empty pieces, so doubled or trailing slashes add
        // no element. "/a/b/c/d" gives "/", "a", "b", "c" and "d".
        std::size_t slash = text.find('/', start);
        std::size_t end = slash == std::string::npos ? text.size() : slash;
        if (end > start)
            elements.push_back(text.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    const std::size_t n = elements.size();
    // With three elements or fewer there is no middle part to leave out, so the text is returned
    // whole even though it does not fit.
    if (n <= 3)
        return text;
    // The head is the first two elements, joined without doubling the slash of the root. For
    // "/a/b/c/d" it is "/a", and the passes try "/a/.../c/d" and then "/a/.../d"; "a/b/c/d" has
    // the head "a/b" and gives "a/b/.../d".
    const std::string head = rooted ? "/" + elements[1] : elements[0] + "/" + elements[1];
    std::string shown = text;
    // Each pass leaves one more element out after the head, down to the last element alone.
    for (std::size_t first = 3; first <= n - 1; ++first) {
        shown = head + "/...";
        for (std::size_t i = first; i < n; ++i)
            shown += "/" + elements[i];
        if (fits(shown))
            break;
    }
    // If no attempt fitted, this is the shortest one, which may still be wider than the label.
    return shown;
}

void pathLabel::SetPath(const std::string &text) {
    path_ = kit::Path(text);
    // Recorded before the text is worked out, because UpdateDisplayText measures against
    // lastWidth_ and not against the current bounds.
    lastWidth_ = Bounds().width;
    UpdateDisplayText();
    SetTitle(displayText_);
}

void pathLabel::UpdateDisplayText() {
    if (!path_)
        return;
    const kitui::Font font = kitui::DefaultFont();
    const int width = lastWidth_;
    displayText_ = ShortenPathText(path_->ToString(),
                                   [&](const std::string &s) { return font.StringWidth(s) <= width; });
}

void pathLabel::FitTo(int width) {
    // Measuring is repeated only for a new width. The width is recorded even before a path has
    // been set, while the title is left alone until then.
    if (width != lastWidth_) {
        lastWidth_ = width;
        UpdateDisplayText();
    }
    if (path_)
        SetTitle(displayText_);
}

void pathLabel::BoundsChanged() {
    // The base class handles the change first; the path is then fitted to the new width.
    kitui::Label::BoundsChanged();
    FitTo(Bounds().width);
}

// ---- the apply hooks

namespace {
// The checked project and template paths handed to the command; false when a check failed or the
// command was not done.
bool ApplyTemplateChooser(kitui::ConfirmDialog &dialog,
                          int (*command)(void *, const kit::Path &, const std::optional<kit::Path> &)) {
    chooseTemplateWindow *w = chooseTemplateWindow::CastDown(&dialog);
    if (!w)
        return false;
    // The project is checked first and a failure ends the attempt, so the user gets at most one
    // message from these checks.
    std::optional<kit::Path> path = w->CheckProjectPath();
    if (!path)
        return false;
    int wanted = 0;
    std::optional<kit::Path> templatePath = w->CheckTemplatePath(wanted);
    // Without this test a failed template check would look like no template at all, and the
    // project would be made without the one the user asked for.
    if (wanted == 1 && !templatePath)
        return false;
    return command(&dialog, *path, templatePath) != 0;
}
} // namespace

bool ApplyNewProject(kitui::ConfirmDialog &dialog) { return ApplyTemplateChooser(dialog, NewProject); }
bool ApplyImportProject(kitui::ConfirmDialog &dialog) { return ApplyTemplateChooser(dialog, ImportProject); }

bool ApplySaveProjectAs(kitui::ConfirmDialog &dialog) {
    saveProjectAsWindow *w = saveProjectAsWindow::CastDown(&dialog);
    if (!w)
        return false;
    std::optional<kit::Path> path = w->CheckProjectPath();
    if (!path)
        return false;
    return SaveProjectAs(&dialog, *path, w->GetProjectFormat() + 1) != 0;
}

// ---- pwbDialogs

pwbDialogs::pwbDialogs(pwbApplication &application) : application_(application) {}
pwbDialogs::~pwbDialogs() { Release(); }

// Destroys the windows but keeps the object, so the commands bound to it stay usable and the two
// choosers here are built again on demand. The toolset tag is cleared along with the window it
// describes.
void pwbDialogs::Release() {
    propertyWindow_.reset();
    settingsWindow_.reset();
    toolsetWindow_.reset();
    templateChooser_.reset();
    saveAsChooser_.reset();
    saveAsToolset_ = kit::Name();
}

namespace {
template <class T> std::unique_ptr<T> MakeDialog(const kit::ResDict &layout, std::string_view name) {
    auto dialog = std::make_unique<T>();
    dialog->Load(layout, name);
    // The main window becomes the dialog's leader when there is one; without it the dialog is
    // still returned, only with no leader set.
    if (pwbApplication *a = pwbApplication::Current())
        if (kitui::Window *main = a->Main())
            dialog->SetLeader(main);
    return dialog;
}
} // namespace

// Built at first use and then kept. New and Import share the window, so each command must set the
// title, fields and apply function again before opening it.
chooseTemplateWindow *pwbDialogs::GetTemplateChooser() {
    if (!templateChooser_)
        templateChooser_ = MakeDialog<chooseTemplateWindow>(
            kitui::FindLayout(application_.Kit().Resources(), "Template chooser"), "Template chooser");
    return templateChooser_.get();
}

saveProjectAsWindow *pwbDialogs::GetSaveProjectAsChooser() {
    toolset *ts = application_.Toolset();
    const kit::Name tag = ts ? ts->Tag() : kit::Name();
    // A toolset can bring its own layout for this dialog, so the kept window is good only for the
    // toolset it was built for. With no toolset the tag is an empty name, which is compared in the
    // same way.
    if (saveAsChooser_ && saveAsToolset_ == tag)
        return saveAsChooser_.get();
    // Dropped before the new layout is looked up, so if the lookup or the load throws, no window
    // of the old toolset remains under this object.
    saveAsChooser_.reset();
    const kit::ResDict &resources = application_.Kit().Resources();
    const kit::ResDict *layout = nullptr;
    if (ts)
        if (const kit::ResDict *own = resources.FindDict(ts->Tag().Text()))
            layout = own->FindDict("Save project as chooser");
    if (!layout)
        layout = &kitui::FindLayout(resources, "Save project as chooser");
    saveAsChooser_ = MakeDialog<saveProjectAsWindow>(*layout, "Save project as chooser");
    // Set only after the window was built, which keeps the tag and the window in step.
    saveAsToolset_ = tag;
    return saveAsChooser_.get();
}

namespace {
// Modality is set at each opening because the window is reused and the browse button switches it
// off for a while. Focus is given last, once the window is open and raised.
void OpenModal(kitui::ConfirmDialog &dialog, const char *tag, kitui::TextItem *first) {
    dialog.SetTag(kit::Name(tag));
    dialog.SetModal(true);
    dialog.Open();
    dialog.Raise();
    // What the user types goes into the project path at once.
    if (first)
        first->SetFocus();
}
} // namespace

bool pwbDialogs::NewProjectCommand() {
    chooseTemplateWindow *w = GetTemplateChooser();
    w->SetTitle("New project");
    w->ResetFields();
    w->applyFunction = ApplyNewProject;
    OpenModal(*w, "New project dialog", w->ProjectEdit());
    return true;
}

bool pwbDialogs::ImportProjectCommand() {
    chooseTemplateWindow *w = GetTemplateChooser();
    w->SetTitle("Import project");
    w->ResetFields();
    w->applyFunction = ApplyImportProject;
    OpenModal(*w, "Import project dialog", w->ProjectEdit());
    return true;
}

bool pwbDialogs::SaveProjectAsCommand() {
    project *p = application_.Project();
    if (!p)
        return false;
    toolset *ts = application_.Toolset();
    // Either window being open is enough to refuse.
    if ((ts && ts->IsOptionWindowOpen()) || p->IsSettingsWindowOpen()) {
        // The cause is the open window, whose edits would go to the project's old name.
        GetShell().Beep();
        GetShell().Display(3, 134, {});
        // The command counts as handled although no dialog was opened; false is returned only when
        // there is no project.
        return true;
    }
    // Fetched before the fields are set, since the call may replace the window after a change of
    // toolset.
    saveProjectAsWindow *w = GetSaveProjectAsChooser();
    w->SetTitle("Save project As");
    w->ClearProjectEdit();
    w->SetProjectFormat(p->MakefileFormat());
    w->applyFunction = ApplySaveProjectAs;
    OpenModal(*w, "Save project as dialog", w->ProjectEdit());
    return true;
}

// Ties class names used in layouts to their C++ classes. It has to run before a layout that names
// them is loaded, so BindDialogCommands calls it first.
void RegisterDialogKinds() {
    kitui::KindRegistry::Register<templateBrowseButton>("templateBrowseButton");
    kitui::KindRegistry::Register<saveProjectAsBrowseButton>("saveProjectAsBrowseButton");
    kitui::KindRegistry::Register<pathLabel>("pathLabel");
    kitui::KindRegistry::Register<projectList>("projectList");
    RegisterSelectionKinds();
    RegisterPropertyKinds();
}

void BindDialogCommands(pwbApplication &application) {
    RegisterDialogKinds();
    application.dialogs = std::make_unique<pwbDialogs>(application);
    // The commands below hold this bare pointer, so they may run only while application.dialogs
    // owns the same object. Whoever replaces that object must bind the commands again.
    pwbDialogs *d = application.dialogs.get();
    pwbshellWindow *main = application.Main();
    // Without a main window there is nothing to bind to, but the kinds are registered and the
    // dialogs object exists.
    if (!main)
        return;
    main->BindCommand("New project", [d](kitui::Attributes &) { return d->NewProjectCommand(); });
    main->BindCommand("Import project", [d](kitui::Attributes &) { return d->ImportProjectCommand(); });
    main->BindCommand("Save project as", [d](kitui::Attributes &) { return d->SaveProjectAsCommand(); });
    main->BindCommand("Settings", [d](kitui::Attributes &) { return d->SettingsCommand(); });
    main->BindCommand("Select toolset", [d](kitui::Attributes &) { return d->SelectToolsetCommand(); });
    main->BindCommand("Properties", [d](kitui::Attributes &) { return d->PropertiesCommand(); });
}

} // namespace pwb
