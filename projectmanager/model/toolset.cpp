/*
 * Builds a toolset from its resource description and the user's configuration file, then answers
 * questions about its actions, tools, filename extensions and per-project settings. Many settings
 * live in tables with one toolset-wide value and further values keyed by project tag; the
 * toolset's own tag selects the toolset-wide value only where a method tests for it. Toolset
 * setters usually end in ToolsetChanged, and project setters call NotifyProject when asked; those
 * two mark the change and tell the shell. The constructor's order matters: actions come before the
 * macro table, and the plug-in before its checks.
 */
#include "projectmanager/model/toolset.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/model/userfiles.h"

#include <algorithm>

namespace pwb {

namespace {

// Strips leading spaces only: "  out " becomes "out ". Blank text gives an empty string and leaves
// path unset, which the path getters report as no directory.
buildDirectorySetting MakeBuildDirectory(const std::string &text) {
    buildDirectorySetting s;
    size_t a = text.find_first_not_of(' ');
    s.text = a == std::string::npos ? std::string() : text.substr(a);
    if (!s.text.empty())
        s.path = kit::Path(s.text);
    return s;
}

// The configuration holds only texts, so each path starts out enabled. A null pointer gives an
// empty list.
PathRecordList EnabledPaths(const std::vector<std::string> *texts) {
    PathRecordList list;
    if (texts)
        for (const std::string &t : *texts)
            list.push_back({t, 1});
    return list;
}

bool Holds(const ExtensionList *list, const std::string &e) {
    return list && std::find(list->begin(), list->end(), e) != list->end();
}

// These give the getters that return references something lasting to refer to when no setting
// exists.
const std::optional<kit::Path> kNoPath;
const std::string kNoText;

} // namespace

// ---- construction ----

toolset::toolset(const kit::ResDict &resources, const kit::ResDict *preferences, kit::Name tag,
                 const kit::Path &configurationPath, const std::string &version)
    : tag_(tag), version_(version) {
    Shell &shell = GetShell();
    try {
        const kit::ResDict &description = resources.GetDict(tag.Text());
        const kit::ResDict &structure = description.GetDict("structure");
        if (const std::string *s = structure.FindString("search"))
            searchName_ = *s;
        description_ = GetToolsetDescription(resources, tag);
        if (!shell.HasMenuBar())
            throw kit::ArgumentError("the main window has no \"Menu Bar\"");
        CreateToolsetMenu(description, "ActionsMenu", 2, "ActionsTip");
        CreateToolsetMenu(description, "OptionsMenu", 5, "OptionsTip");
        kit::ResDict configuration = ReadUserResourceFile(configurationPath);
        const kit::ResDict &entry = configuration.GetDict(tag.Text());
        const std::string *v = entry.FindString("Version number");
        // A configuration without a version counts as 1.05, which VersionNumber turns into 1050
        // and so triggers the message and the modified flag further down.
        configVersion_ = v ? *v : "1.05";
        // ReadActions fills the list that CreateMacroTable walks, and ReadToolsetSettings then
        // stores macros in that table, so these three calls keep this order.
        ReadActions(structure, entry);
        CreateMacroTable(kit::Name());
        ReadToolsetSettings(entry);
        ReadDependenciesFilenameExtensions(structure, entry);
        ReadProjectFilenameExtensions(structure, entry);
        ReadConversions(structure);
        // The shell is given the address of commands_, already filled; the handler and the
        // destructor withdraw it by the same address.
        shell.AddCommands(&commands_);
        LoadPlugIn(structure);
        if (VersionNumber(configVersion_) == 1050) {
            shell.Display(1, 98, {});
            modified_ = 1;
            shell.PostStateChange(kConfigurationChanged);
        }
        // Optional checks by the plug-in: 0 from the first and 3 from the second call for a
        // message, and the second then also has the variable it names removed.
        if (checkRootVariable_) {
            std::string name;
            if (checkRootVariable_(&name) == 0)
                shell.Display(1, 86, {name});
        }
        if (checkEnvVariable_) {
            std::string name;
            if (checkEnvVariable_(&name) == 3) {
                shell.Display(1, 127, {name});
                RemoveEnvironmentVariable(name);
            }
        }
        // The user's own button bar wins only if the preferences have one under this toolset's
        // tag; otherwise the bar of the description is loaded.
        const kit::ResDict *buttons = &description;
        if (preferences)
            if (const kit::ResDict *pref = preferences->FindDict(tag.Text()); pref && pref->Has("buttonBar"))
                buttons = pref;
        shell.LoadButtonBar(*buttons);
        shell.SetTitle("PWB Make. Current toolset: " + description_.value_or(std::string()));
    } catch (...) {
        // A constructor that throws does not run ~toolset, so this handler has to take back the
        // registered commands and the plug-in itself.
        shell.RemoveCommands(&commands_);
        FreePlugIn();
        if (searchVariable_)
            searchVariable_->Remove(1);
        throw;
    }
}

toolset::~toolset() {
    FreePlugIn();
    if (searchVariable_)
        searchVariable_->Remove(1);
    // The calls below go by the addresses of members, so they have to run before the members are
    // destroyed.
    Shell &shell = GetShell();
    shell.RemoveCommands(&commands_);
    shell.RemoveStates(&actionStates_);
    shell.RemoveStates(&toolStates_);
    shell.CloseFollowingWindows();
}

// A missing "toolset" table is an error, but a tag missing from it only gives nullopt; the title
// then shows no name.
Value toolset::GetToolsetDescription(const kit::ResDict &resources, kit::Name tag) {
    const kit::ResDict *names = resources.FindDict("toolset");
    if (!names)
        throw kit::MissingResourceError("missing resource \"toolset\"");
    const std::string *text = names->FindString(tag.Text());
    return text ? Value(*text) : std::nullopt;
}

void toolset::CreateToolsetMenu(const kit::ResDict &description, const char *menuKey, int position,
                                const char *tipKey) {
    std::unique_ptr<tipMenuData> menu = tipMenuData::Load(description.GetDict(menuKey));
    const std::vector<std::string> &tips = description.GetStrings(tipKey);
    // One index runs through the whole menu, each item followed by its submenu's items. For an
    // item A with entries A1 and A2, then B, tips 0 to 3 go to A, A1, A2, B. Items beyond the last
    // tip get none.
    size_t index = 0;
    auto next = [&](tipMenuData &m, size_t item) {
        if (index < tips.size())
            m.AddTip(item, tips[index]);
        ++index;
    };
    for (size_t i = 0; i < menu->items.size(); ++i) {
        next(*menu, i);
        if (tipMenuData *sub = menu->items[i].submenu.get()) {
            for (size_t j = 0; j < sub->items.size(); ++j)
                next(*sub, j);
            sub->SetStatusBar();
        }
    }
    menu->SetStatusBar();
    GetShell().PlaceMenu(position, std::move(menu));
}

// Each action and each tool gets a command and a state under its own tag, in the order of the
// resource. The states start at 0 and are set by GetActionStates and GetActionSubmenuStates.
void toolset::ReadActions(const kit::ResDict &structure, const kit::ResDict &entry) {
    for (const kit::ResDict &item : structure.GetDicts("action")) {
        actions_.push_back(std::make_unique<action>(item, entry, tag_));
        const action &a = *actions_.back();
        commands_.push_back({a.Tag(), {commandEntry::RunActionCommand, a.Tag()}});
        actionStates_[a.Tag()] = 0;
        for (const auto &t : a.Tools()) {
            commands_.push_back({t->Tag(), {commandEntry::OpenToolOptionsCommand, t->Tag()}});
            toolStates_[t->Tag()] = 0;
        }
    }
}

void toolset::ReadToolsetSettings(const kit::ResDict &entry) {
    if (const std::vector<std::string> *env = entry.FindStrings("environment list"))
        for (const std::string &text : *env) {
            // Put at once, so the variables are in force before the plug-in is loaded later in the
            // constructor.
            environment_.emplace_back(text);
            environment_.back().Put();
        }
    const std::string *dir = entry.FindString("project build directory");
    buildDirectory_.SetToolset(std::make_unique<buildDirectorySetting>(MakeBuildDirectory(dir ? *dir : "")));
    // An absent number falls back on 2 here and on 0 for the encoded options, the same values the
    // toolset getters use when nothing is stored.
    const int32_t *type = entry.FindInteger("makefile path type");
    makefilePathType_.SetToolset(std::make_unique<int>(type ? *type : 2));
    const int32_t *encoded = entry.FindInteger("encoded options macros");
    encodedOptionsMacros_.SetToolset(std::make_unique<int>(encoded ? *encoded : 0));
    searchPaths_.SetToolset(
        std::make_unique<PathRecordList>(EnabledPaths(entry.FindStrings("search paths"))));
    systemDependencies_.SetToolset(
        std::make_unique<PathRecordList>(EnabledPaths(entry.FindStrings("system dependencies"))));
    // The saved dictionary mixes renamed predefined macros with user macros, and each string among
    // them goes through SetMacro; values of other kinds are passed over.
    if (const kit::ResDict *macros = entry.FindDict("macro"))
        for (size_t i = 0; i < macros->Size(); ++i)
            if (const std::string *value = macros->ValueAt(i).If<std::string>())
                macroTables_.GetToolset()->SetMacro(macros->KeyAt(i).Text(), *value);
}

void toolset::ReadDependenciesFilenameExtensions(const kit::ResDict &structure, const kit::ResDict &entry) {
    const kit::ResDict &config = entry.GetDict("dependencies filename extensions");
    for (const kit::ResDict &item : structure.GetDicts("dependencies filename extensions"))
        dependencies_.push_back(std::make_unique<filenameExtensionRecord>(item, &config));
}

// Only the first item is used, hence the test for an empty list before items[0].
void toolset::ReadProjectFilenameExtensions(const kit::ResDict &structure, const kit::ResDict &entry) {
    const std::vector<kit::ResDict> &items = structure.GetDicts("project filename extensions");
    if (items.empty())
        throw kit::MissingResourceError("\"project filename extensions\" has no item");
    projectExtensions_ =
        std::make_unique<filenameExtensionRecord>(items[0], entry.FindDict("project filename extensions"));
}

void toolset::ReadConversions(const kit::ResDict &structure) {
    if (const std::vector<std::string> *list = structure.FindStrings("Conversions list"))
        for (const std::string &t : *list)
            conversions_.push_back(kit::Name(t));
}

// projectExtensions_ is not looked at here; SetToolsetProjectFilenameExtensions sets modified_ as
// well, so its changes are still seen.
int toolset::IsModified() const {
    if (modified_)
        return 1;
    for (const auto &a : actions_)
        if (a->IsModified())
            return 1;
    for (const auto &r : dependencies_)
        if (r->modified)
            return 1;
    return 0;
}

// Passes flag down to the actions, their extensions, the tools with their default options, and the
// extension records. No state change is posted, unlike in ToolsetChanged.
void toolset::SetModified(int flag) {
    modified_ = flag;
    for (auto &a : actions_) {
        a->modified = flag;
        a->Extensions().modified = flag;
        for (auto &t : a->Tools()) {
            t->modified = flag;
            t->Options().SetDefaultsModified(flag);
        }
    }
    for (auto &r : dependencies_)
        r->modified = flag;
    if (projectExtensions_)
        projectExtensions_->modified = flag;
}

void toolset::ToolsetChanged() {
    modified_ = 1;
    GetShell().PostStateChange(kConfigurationChanged);
}

// The project setters call this after storing the new value, so whoever handles the posted changes
// reads the new one. The project's tag goes with the second change only.
void toolset::NotifyProject(kit::Name tag) {
    MarkProjectModified(tag, 1);
    Shell &shell = GetShell();
    shell.PostStateChange(kProjectModified);
    shell.PostStateChange(kOptionsChanged, kit::Name(), kit::Name(), tag);
}

// ---- actions and tools ----

action *toolset::FindAction(kit::Name actionTag) const {
    // Gives a borrowed pointer, or null for an unknown tag; the callers turn null into their own
    // empty answer.
    for (const auto &a : actions_)
        if (a->Tag() == actionTag)
            return a.get();
    return nullptr;
}

// Walks the actions in order, so if two actions had a tool of the same tag, the first would be
// found. GetActionFromTool searches the same way and gives the matching action.
tool *toolset::FindTool(kit::Name toolTag) const {
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            if (t->Tag() == toolTag)
                return t.get();
    return nullptr;
}

action *toolset::GetActionFromTool(kit::Name toolTag) const {
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            if (t->Tag() == toolTag)
                return a.get();
    return nullptr;
}

kit::Name toolset::GetActionTag(kit::Name toolTag) const {
    action *a = GetActionFromTool(toolTag);
    return a ? a->Tag() : kit::Name();
}

std::vector<kit::Name> toolset::GetActionTagList() const {
    std::vector<kit::Name> tags;
    for (const auto &a : actions_)
        tags.push_back(a->Tag());
    return tags;
}

std::vector<kit::Name> toolset::GetToolTagList(kit::Name actionTag) const {
    std::vector<kit::Name> tags;
    if (action *a = FindAction(actionTag))
        for (const auto &t : a->Tools())
            tags.push_back(t->Tag());
    return tags;
}

const std::vector<std::unique_ptr<tool>> *toolset::GetActionTools(kit::Name actionTag) const {
    action *a = FindAction(actionTag);
    return a ? &a->Tools() : nullptr;
}

optionSet *toolset::GetOptionSet(kit::Name toolTag) const {
    tool *t = FindTool(toolTag);
    return t ? &t->Options() : nullptr;
}

const std::string *toolset::GetToolDescription(kit::Name toolTag) const {
    tool *t = FindTool(toolTag);
    return t ? &t->Description() : nullptr;
}

// An index outside the action's tools gives null, as does an unknown action. The test for a
// negative index comes before the cast, which would turn it into a huge value.
const parseData *toolset::GetActionToolParseSettings(kit::Name actionTag, int index) const {
    action *a = FindAction(actionTag);
    if (!a || index < 0 || static_cast<size_t>(index) >= a->Tools().size())
        return nullptr;
    return a->Tools()[static_cast<size_t>(index)]->ParseSettings();
}

int toolset::HasActionToolParseSettings(kit::Name actionTag, int index) const {
    return GetActionToolParseSettings(actionTag, index) ? 1 : 0;
}

int toolset::GetActionRedirectOutput(kit::Name actionTag) const {
    action *a = FindAction(actionTag);
    return a ? a->RedirectOutput() : 0;
}

int toolset::IsBuildAction(kit::Name actionTag) const {
    action *a = FindAction(actionTag);
    return a ? a->IsBuild() : 0;
}

// The first build action in list order that accepts the extension for this project wins, so the
// order in the resource decides between overlapping actions.
kit::Name toolset::GetBuildActionTag(const std::string &extension, kit::Name projectTag) const {
    for (const auto &a : actions_)
        if (a->IsBuild() && a->Extensions().Contains(extension, 2, projectTag))
            return a->Tag();
    return kit::Name();
}

int toolset::IsConversion(kit::Name tag) const {
    return std::find(conversions_.begin(), conversions_.end(), tag) != conversions_.end() ? 1 : 0;
}

// ---- option windows ----

void toolset::SetToolOptionWindow(toolOptionWindow *window, kit::Name toolTag) {
    if (!FindTool(toolTag))
        return;
    // One slot per tool: an existing slot is overwritten, also with null, and a new one is added
    // only for a tool that has none yet.
    for (auto &w : optionWindows_)
        if (w.first == toolTag) {
            w.second = window;
            return;
        }
    optionWindows_.emplace_back(toolTag, window);
}

toolOptionWindow *toolset::GetToolOptionWindow(kit::Name toolTag) const {
    for (const auto &w : optionWindows_)
        if (w.first == toolTag)
            return w.second;
    return nullptr;
}

int toolset::IsOptionWindowOpen() const {
    for (const auto &w : optionWindows_)
        if (w.second && w.second->IsShown())
            return 1;
    return 0;
}

void toolset::CloseOptionWindows() {
    std::vector<std::pair<kit::Name, toolOptionWindow *>> windows;
    // The list is emptied before a window closes, so a Close that calls back into
    // SetToolOptionWindow cannot disturb this loop.
    windows.swap(optionWindows_);
    for (auto &w : windows)
        if (w.second)
            w.second->Close();
    Shell &shell = GetShell();
    shell.ClearOutput();
    shell.CloseFollowingWindows();
}

void toolset::CloseElementOptionWindows(kit::Name elementTag) {
    for (auto &w : optionWindows_)
        if (w.second && w.second->ElementTag() == elementTag) {
            toolOptionWindow *closing = w.second;
            // Cleared before Close, so GetToolOptionWindow no longer hands out the window while it
            // is closing.
            w.second = nullptr;
            closing->Close();
        }
}

// Rebuilds each window's title as action tag, colon and tool description; a tool without a
// description leaves the part after the colon empty. Emptied slots are skipped.
void toolset::RenameElementInOptionWindows(kit::Name oldTag, kit::Name newTag, kit::Name projectTag) {
    for (auto &w : optionWindows_) {
        if (!w.second)
            continue;
        const std::string *description = GetToolDescription(w.first);
        std::string title =
            GetActionTag(w.first).Text() + ": " + (description ? *description : std::string());
        w.second->RenameElement(oldTag, newTag, title, projectTag);
    }
}

// ---- filename extensions ----

std::optional<ExtensionList> toolset::GetActionToolsetFilenameExtensions(kit::Name actionTag) const {
    action *a = FindAction(actionTag);
    if (!a || !a->Extensions().GetToolsetList())
        return std::nullopt;
    return *a->Extensions().GetToolsetList();
}

std::optional<ExtensionList> toolset::GetActionProjectFilenameExtensions(kit::Name actionTag,
                                                                         kit::Name projectTag) const {
    action *a = FindAction(actionTag);
    if (!a)
        return std::nullopt;
    ExtensionList *list = a->Extensions().GetProjectList(projectTag);
    return list ? std::optional<ExtensionList>(*list) : std::nullopt;
}

// Joins the lists of the actions with this object type, in action order; an extension listed by
// two of them appears twice. The toolset's own tag picks the toolset lists.
ExtensionList toolset::GetObjectTypeFilenameExtensions(const std::string &type, kit::Name tag) const {
    ExtensionList all;
    for (const auto &a : actions_) {
        if (a->ObjectType() != type)
            continue;
        const ExtensionList *list =
            tag == tag_ ? a->Extensions().GetToolsetList() : a->Extensions().GetProjectList(tag);
        if (list)
            all.insert(all.end(), list->begin(), list->end());
    }
    return all;
}

ExtensionList toolset::GetToolsetObjectTypeFilenameExtensions(const std::string &type) const {
    return GetObjectTypeFilenameExtensions(type, tag_);
}

// Actions are searched before the dependency records. The project extension record is left out, so
// its macro gives null unless one of the others shares the name.
filenameExtensionRecord *toolset::FindRecordOfMacro(kit::Name macro) const {
    for (const auto &a : actions_)
        if (a->Extensions().Name() == macro)
            return &a->Extensions();
    for (const auto &r : dependencies_)
        if (r->Name() == macro)
            return r.get();
    return nullptr;
}

std::optional<ExtensionList> toolset::GetDefaultExtensionsOfMacro(kit::Name macro) const {
    filenameExtensionRecord *r = FindRecordOfMacro(macro);
    if (!r || !r->GetDefaultList())
        return std::nullopt;
    return *r->GetDefaultList();
}

std::optional<ExtensionList> toolset::GetToolsetExtensionsOfMacro(kit::Name macro) const {
    filenameExtensionRecord *r = FindRecordOfMacro(macro);
    if (!r || !r->GetToolsetList())
        return std::nullopt;
    return *r->GetToolsetList();
}

std::optional<ExtensionList> toolset::GetProjectExtensionsOfMacro(kit::Name macro, kit::Name tag) const {
    filenameExtensionRecord *r = FindRecordOfMacro(macro);
    ExtensionList *list = r ? r->GetProjectList(tag) : nullptr;
    return list ? std::optional<ExtensionList>(*list) : std::nullopt;
}

// Marks the record rather than modified_, and posts the change itself instead of calling
// ToolsetChanged. IsModified finds a dependency record's flag directly.
int toolset::SetToolsetExtensionsOfMacro(kit::Name macro, ExtensionList list) {
    filenameExtensionRecord *r = FindRecordOfMacro(macro);
    if (!r)
        return 0;
    r->SetToolsetList(std::make_unique<ExtensionList>(std::move(list)));
    r->modified = 1;
    GetShell().PostStateChange(kConfigurationChanged);
    return 1;
}

// nullopt as the list passes null to SetProjectList, the same call RemoveProjectSettings makes to
// drop a project's list. An unknown macro gives 0 before anything is changed or announced.
int toolset::SetProjectExtensionsOfMacro(kit::Name macro, kit::Name tag, std::optional<ExtensionList> list,
                                         int notify) {
    filenameExtensionRecord *r = FindRecordOfMacro(macro);
    if (!r)
        return 0;
    r->SetProjectList(list ? std::make_unique<ExtensionList>(std::move(*list)) : nullptr, tag);
    if (notify)
        NotifyProject(tag);
    return 1;
}

ExtensionList *toolset::GetProjectFilenameExtensions(kit::Name tag) const {
    return projectExtensions_->GetProjectList(tag);
}

ExtensionList *toolset::GetToolsetProjectFilenameExtensions() const {
    return projectExtensions_->GetToolsetList();
}

void toolset::SetProjectFilenameExtensions(kit::Name tag, ExtensionList list, int notify) {
    projectExtensions_->SetProjectList(std::make_unique<ExtensionList>(std::move(list)), tag);
    if (notify)
        NotifyProject(tag);
}

void toolset::SetToolsetProjectFilenameExtensions(ExtensionList list) {
    projectExtensions_->SetToolsetList(std::make_unique<ExtensionList>(std::move(list)));
    projectExtensions_->modified = 1;
    ToolsetChanged();
}

std::vector<kit::Name> toolset::GetDependenciesMacroList() const {
    std::vector<kit::Name> names;
    for (const auto &r : dependencies_)
        names.push_back(r->Name());
    return names;
}

kit::Name toolset::GetActionTagOfMacro(kit::Name macro) const {
    for (const auto &a : actions_)
        if (a->Extensions().Name() == macro)
            return a->Tag();
    return kit::Name();
}

kit::Name toolset::GetActionExtensionMacro(kit::Name actionTag) const {
    action *a = FindAction(actionTag);
    return a ? a->Extensions().Name() : kit::Name();
}

const std::string *toolset::GetExtensionDescription(const std::string &extension,
                                                    kit::Name projectTag) const {
    for (const auto &a : actions_)
        if (a->Extensions().Contains(extension, 2, projectTag))
            return &a->Extensions().Description();
    for (const auto &r : dependencies_)
        if (r->Contains(extension, 2, projectTag))
            return &r->Description();
    if (projectExtensions_->Contains(extension, 2, projectTag))
        return &projectExtensions_->Description();
    return nullptr;
}

// Works on the rows passed in, not on the stored lists. Rows past the number of actions are
// ignored, as are rows whose macro belongs to no action.
ExtensionList toolset::GetBuildExtensionsOfType(int type, const ExtensionRows &rows) const {
    ExtensionList list;
    for (size_t i = 0; i < rows.size() && i < actions_.size(); ++i) {
        action *a = FindAction(GetActionTagOfMacro(rows[i].macro));
        if (a && a->IsBuild() && a->Type() == type)
            list.insert(list.end(), rows[i].extensions.begin(), rows[i].extensions.end());
    }
    return list;
}

// Checks a project extension list and names an offender: 1 for a duplicate, 4 for ".opt", 2 for
// one an action already uses, 0 when there is none. With {".c", ".h", ".c"}, i = 0 and j = 2
// match, giving 1 and ".c". Here a null tag, not tag_, means the toolset's lists.
int toolset::ValidateFilenameExtensions(kit::Name tag, const ExtensionList &list, Value &offending) const {
    offending.reset();
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[i] == list[j]) {
                offending = list[i];
                return 1;
            }
    for (const std::string &e : list)
        if (e == ".opt") {
            offending = e;
            return 4;
        }
    for (const auto &a : actions_) {
        const ExtensionList *own =
            tag ? a->Extensions().GetProjectList(tag) : a->Extensions().GetToolsetList();
        if (!own)
            continue;
        for (const std::string &x : *own)
            if (Holds(&list, x)) {
                offending = x;
                return 2;
            }
    }
    return 0;
}

int toolset::ValidateProjectFilenameExtensions(const ExtensionList &list, Value &offending) const {
    return ValidateFilenameExtensions(kit::Name(), list, offending);
}

// Checks the rows as a whole, in this order: 1 for an extension in two build rows, 5 for one in
// the project list, 6 for ".opt", 2 for one of a non-build action that no build action of the same
// type has. The first hit ends the check; rows whose macro belongs to no action take part only in
// the ".opt" test.
int toolset::ValidateActionFilenameExtensions(kit::Name tag, const ExtensionRows &rows,
                                              Value &offending) const {
    offending.reset();
    struct ActionRow {
        const extensionRow *row;
        int type;
    };
    std::vector<ActionRow> build, other;
    for (const extensionRow &r : rows)
        if (action *a = FindAction(GetActionTagOfMacro(r.macro)))
            (a->IsBuild() ? build : other).push_back({&r, a->Type()});
    for (size_t i = 0; i < build.size(); ++i)
        for (const std::string &e : build[i].row->extensions)
            for (size_t j = 0; j < build.size(); ++j)
                if (j != i && Holds(&build[j].row->extensions, e)) {
                    offending = e;
                    return 1;
                }
    const ExtensionList *projectList =
        tag == tag_ ? projectExtensions_->GetToolsetList() : projectExtensions_->GetProjectList(tag);
    for (const std::vector<ActionRow> *group : {&build, &other})
        for (const ActionRow &r : *group)
            for (const std::string &e : r.row->extensions)
                if (Holds(projectList, e)) {
                    offending = e;
                    return 5;
                }
    for (const extensionRow &r : rows)
        for (const std::string &e : r.extensions)
            if (e == ".opt") {
                offending = e;
                return 6;
            }
    // If a non-build row of type 1 lists ".x" and the only build row with ".x" has type 2, the
    // types differ and the result is 2 with ".x".
    for (const ActionRow &r : other)
        for (const std::string &e : r.row->extensions) {
            bool found = false;
            for (const ActionRow &b : build)
                if (b.type == r.type && Holds(&b.row->extensions, e))
                    found = true;
            if (!found) {
                offending = e;
                return 2;
            }
        }
    return 0;
}

// Covers the extension records alone; RenameTag does the same for the other per-project tables and
// the tool options.
void toolset::RenameProjectFilenameExtensions(kit::Name oldTag, kit::Name newTag) {
    for (auto &a : actions_)
        a->Extensions().RenameProject(oldTag, newTag);
    for (auto &r : dependencies_)
        r->RenameProject(oldTag, newTag);
    projectExtensions_->RenameProject(oldTag, newTag);
}

// ---- per-project settings ----

int toolset::GetProjectMakefilePathType(kit::Name tag) const {
    // A project without its own value uses the toolset's, and 2 stands when that is missing too.
    // The getters for encoded options and the build directory fall back the same way, ending in 0
    // and in an empty setting.
    int *v = makefilePathType_.Get(tag);
    return v ? *v : GetToolsetMakefilePathType();
}
int toolset::GetToolsetMakefilePathType() const {
    int *v = makefilePathType_.GetToolset();
    return v ? *v : 2;
}
void toolset::SetProjectMakefilePathType(int type, kit::Name tag, int notify) {
    makefilePathType_.Set(tag, std::make_unique<int>(type));
    if (notify)
        NotifyProject(tag);
}
void toolset::SetToolsetMakefilePathType(int type) {
    makefilePathType_.SetToolset(std::make_unique<int>(type));
    ToolsetChanged();
}

int toolset::GetProjectEncodedOptionsMacros(kit::Name tag) const {
    int *v = encodedOptionsMacros_.Get(tag);
    return v ? *v : GetToolsetEncodedOptionsMacros();
}
int toolset::GetToolsetEncodedOptionsMacros() const {
    int *v = encodedOptionsMacros_.GetToolset();
    return v ? *v : 0;
}
void toolset::SetProjectEncodedOptionsMacros(int value, kit::Name tag, int notify) {
    encodedOptionsMacros_.Set(tag, std::make_unique<int>(value));
    if (notify)
        NotifyProject(tag);
}
void toolset::SetToolsetEncodedOptionsMacros(int value) {
    encodedOptionsMacros_.SetToolset(std::make_unique<int>(value));
    ToolsetChanged();
}

const std::string &toolset::GetProjectBuildDirectoryString(kit::Name tag) const {
    // The returned reference points into the stored setting, so it is good only until that setting
    // is replaced or removed.
    if (buildDirectorySetting *s = buildDirectory_.Get(tag))
        return s->text;
    return GetToolsetBuildDirectoryString();
}
const std::string &toolset::GetToolsetBuildDirectoryString() const {
    buildDirectorySetting *s = buildDirectory_.GetToolset();
    return s ? s->text : kNoText;
}
void toolset::SetProjectBuildDirectory(kit::Name tag, const std::string &text, int notify) {
    buildDirectory_.Set(tag, std::make_unique<buildDirectorySetting>(MakeBuildDirectory(text)));
    if (notify)
        NotifyProject(tag);
}
void toolset::SetToolsetBuildDirectory(const std::string &text) {
    buildDirectory_.SetToolset(std::make_unique<buildDirectorySetting>(MakeBuildDirectory(text)));
    ToolsetChanged();
}
const std::optional<kit::Path> &toolset::GetProjectBuildDirectoryPath(kit::Name tag) const {
    if (buildDirectorySetting *s = buildDirectory_.Get(tag))
        return s->path;
    return GetToolsetBuildDirectoryPath();
}
const std::optional<kit::Path> &toolset::GetToolsetBuildDirectoryPath() const {
    buildDirectorySetting *s = buildDirectory_.GetToolset();
    return s ? s->path : kNoPath;
}
// Takes the path as it is, without the trimming of MakeBuildDirectory, and neither marks nor
// announces the project as modified.
void toolset::SetProjectBuildDirectoryPath(kit::Name tag, const kit::Path &path) {
    auto s = std::make_unique<buildDirectorySetting>();
    s->text = path.ToString();
    s->path = path;
    buildDirectory_.Set(tag, std::move(s));
}

const PathRecordList *toolset::GetProjectSearchPathsList(kit::Name tag) const {
    return searchPaths_.Get(tag);
}
const PathRecordList *toolset::GetToolsetSearchPathsList() const { return searchPaths_.GetToolset(); }
void toolset::SetProjectSearchPathsList(PathRecordList list, kit::Name tag, int notify) {
    // Without a search variable name the paths would have nowhere to go, so the list is dropped
    // and nothing is announced.
    if (!searchName_)
        return;
    searchPaths_.Set(tag, std::make_unique<PathRecordList>(std::move(list)));
    if (notify)
        NotifyProject(tag);
}
void toolset::SetToolsetSearchPathsList(PathRecordList list) {
    if (!searchName_)
        return;
    searchPaths_.SetToolset(std::make_unique<PathRecordList>(std::move(list)));
    ToolsetChanged();
}

const PathRecordList *toolset::GetProjectSystemDependenciesPathsList(kit::Name tag) const {
    return systemDependencies_.Get(tag);
}
const PathRecordList *toolset::GetToolsetSystemDependenciesPathsList() const {
    return systemDependencies_.GetToolset();
}
void toolset::SetProjectSystemDependenciesPathsList(PathRecordList list, kit::Name tag, int notify) {
    systemDependencies_.Set(tag, std::make_unique<PathRecordList>(std::move(list)));
    if (notify)
        NotifyProject(tag);
}
void toolset::SetToolsetSystemDependenciesPathsList(PathRecordList list) {
    systemDependencies_.SetToolset(std::make_unique<PathRecordList>(std::move(list)));
    ToolsetChanged();
}

// Works on a copy: each text has its macros expanded first and environment macros after, so a
// macro's value may itself contain an environment macro. The enabled flag is carried over, and
// nullopt means no list was found for the tag.
std::optional<PathRecordList> toolset::GetProjectExplodedSystemDependenciesPathsList(kit::Name tag) const {
    const PathRecordList *list = systemDependencies_.Get(tag);
    if (!list)
        return std::nullopt;
    MacroList macros;
    if (std::optional<NamedValues> user = GetProjectUserDefinedMacro(tag, 1))
        for (auto &[name, value] : *user)
            macros.emplace_back(name, value.value_or(std::string()));
    PathRecordList exploded;
    for (const pathRecord &r : *list)
        exploded.push_back({ExpandEnvironmentMacros(ExpandMacros(r.text, macros)), r.enabled});
    return exploded;
}

int toolset::IsDefaultBuildDirectory(const kit::Path &projectDirectory, kit::Name projectTag,
                                     const kit::Path &defaultBuildDirectory) const {
    const std::optional<kit::Path> &dir = GetProjectBuildDirectoryPath(projectTag);
    if (!dir)
        return 0;
    // Both sides are resolved against the project directory and made canonical first, so that
    // different spellings of one directory can compare equal. Having no build directory at all
    // gives 0.
    return dir->Resolve(projectDirectory).Canonical() ==
                   defaultBuildDirectory.Resolve(projectDirectory).Canonical()
               ? 1
               : 0;
}

// ---- project tags ----

void toolset::CopyProjectSettings(kit::Name fromTag, kit::Name toTag) {
    bool fromToolset = fromTag == tag_;
    for (auto &a : actions_)
        for (auto &t : a->Tools())
            t->Options().CopyValueTable(fromTag, toTag);
    // Where the source has no list, toTag keeps what it had; copyTable below treats its tables the
    // same way. The build directory is not among them, and macro tables go through CopyMacroTable.
    auto copyList = [&](filenameExtensionRecord &r) {
        const ExtensionList *src = fromToolset ? r.GetToolsetList() : r.GetProjectList(fromTag);
        if (src)
            r.SetProjectList(std::make_unique<ExtensionList>(*src), toTag);
    };
    for (auto &a : actions_)
        copyList(a->Extensions());
    for (auto &r : dependencies_)
        copyList(*r);
    copyList(*projectExtensions_);
    // The copy is made before Set runs, so src need not survive a change to the table.
    auto copyTable = [&](auto &table) {
        auto *src = fromToolset ? table.GetToolset() : table.Get(fromTag);
        if (src)
            table.Set(toTag, std::make_unique<std::remove_reference_t<decltype(*src)>>(*src));
    };
    copyTable(systemDependencies_);
    copyTable(searchPaths_);
    copyTable(makefilePathType_);
    copyTable(encodedOptionsMacros_);
}

void toolset::RenameTag(kit::Name oldTag, kit::Name newTag) {
    for (auto &a : actions_)
        for (auto &t : a->Tools())
            t->Options().RenameValueTable(oldTag, newTag);
    searchPaths_.Rename(oldTag, newTag);
    systemDependencies_.Rename(oldTag, newTag);
    makefilePathType_.Rename(oldTag, newTag);
    encodedOptionsMacros_.Rename(oldTag, newTag);
    buildDirectory_.Rename(oldTag, newTag);
    macroTables_.Rename(oldTag, newTag);
}

// Does not touch tool options or macro tables, which RemoveElementOptions and RemoveMacroTable
// drop. A null list takes the place of the project's list in each extension record.
void toolset::RemoveProjectSettings(kit::Name tag) {
    searchPaths_.Remove(tag);
    systemDependencies_.Remove(tag);
    makefilePathType_.Remove(tag);
    encodedOptionsMacros_.Remove(tag);
    buildDirectory_.Remove(tag);
    for (auto &a : actions_)
        a->Extensions().SetProjectList(nullptr, tag);
    for (auto &r : dependencies_)
        r->SetProjectList(nullptr, tag);
    projectExtensions_->SetProjectList(nullptr, tag);
}

void toolset::RemoveElementOptions(kit::Name elementTag) {
    for (auto &a : actions_)
        for (auto &t : a->Tools())
            t->Options().RemoveValueTable(elementTag, 0);
}

// Keeps modifiedTags_ free of duplicates, so one erase is enough to clear a project.
void toolset::MarkProjectModified(kit::Name tag, int flag) {
    auto it = std::find(modifiedTags_.begin(), modifiedTags_.end(), tag);
    if (flag && it == modifiedTags_.end())
        modifiedTags_.push_back(tag);
    else if (!flag && it != modifiedTags_.end())
        modifiedTags_.erase(it);
}

int toolset::IsProjectSettingsModified(kit::Name tag) const {
    return std::find(modifiedTags_.begin(), modifiedTags_.end(), tag) != modifiedTags_.end() ? 1 : 0;
}

// A project counts as modified through its settings or through one of the tools;
// ClearProjectModified therefore has to clear both.
int toolset::IsProjectModified(kit::Name tag) const {
    if (IsProjectSettingsModified(tag))
        return 1;
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            if (t->IsProjectModified(tag))
                return 1;
    return 0;
}

void toolset::ClearProjectModified(kit::Name tag) {
    for (auto &a : actions_)
        for (auto &t : a->Tools())
            t->ClearProjectModified(tag);
    MarkProjectModified(tag, 0);
}

void toolset::ProjectSaved() { GetShell().PostStateChange(kProjectSaved); }

int toolset::HasElementOptionValues(kit::Name elementTag, kit::Name projectTag,
                                    const std::string &extension) const {
    // Looks at each action that takes the extension, build or not, while
    // HasElementBuildOptionValues looks only at the one GetBuildActionTag picks.
    for (const auto &a : actions_)
        if (a->Extensions().Contains(extension, 2, projectTag))
            for (const auto &t : a->Tools())
                if (t->HasValueTable(elementTag))
                    return 1;
    return 0;
}

int toolset::HasElementBuildOptionValues(kit::Name elementTag, kit::Name projectTag,
                                         const std::string &extension) const {
    action *a = FindAction(GetBuildActionTag(extension, projectTag));
    if (!a)
        return 0;
    for (const auto &t : a->Tools())
        if (t->HasValueTable(elementTag))
            return 1;
    return 0;
}

// ---- environment and search ----

void toolset::CheckEnvironmentList(std::vector<environVariable> &list) {
    // Runs from the end because erase shifts the later entries down; each entry of that name goes,
    // with a message for each.
    auto drop = [&](const std::string &name) {
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].Name() == name) {
                GetShell().Display(1, 1, {name});
                list.erase(list.begin() + static_cast<long>(i));
            }
    };
    // Two names are kept out of the user's list: the one the plug-in reports, if it reports one,
    // and the search variable, which SetSearchVariable manages itself.
    if (checkEnvVariable_) {
        std::string name;
        checkEnvVariable_(&name);
        if (!name.empty())
            drop(name);
    }
    if (searchName_)
        drop(*searchName_);
}

void toolset::SetEnvironmentList(const std::vector<std::string> &texts) {
    std::vector<environVariable> fresh;
    for (const std::string &t : texts)
        fresh.emplace_back(t);
    CheckEnvironmentList(fresh);
    // Compared after the reserved names are dropped, position by position, so a list that differs
    // only in order counts as changed.
    bool differ = fresh.size() != environment_.size();
    for (size_t i = 0; !differ && i < fresh.size(); ++i)
        differ = !fresh[i].Equals(environment_[i]);
    if (!differ)
        return;
    // Old variables go before the new ones are put; the other way round would remove a variable
    // present in both lists.
    for (const environVariable &v : environment_)
        v.Remove(1);
    environment_ = std::move(fresh);
    for (const environVariable &v : environment_)
        v.Put();
    ToolsetChanged();
}

void toolset::RemoveEnvironmentVariable(const std::string &name) {
    environVariable v(name);
    for (const environVariable &e : environment_)
        if (e.Name() == v.Name()) {
            ToolsetChanged();
            break;
        }
    v.Remove(1);
}

void toolset::SetSearchVariable(kit::Name tag) {
    if (!searchName_)
        return;
    const PathRecordList *list = tag == tag_ ? searchPaths_.GetToolset() : searchPaths_.Get(tag);
    if (!list)
        return;
    // The earlier value is withdrawn first, so a failing Put leaves searchVariable_ empty and
    // nothing for the destructor to remove.
    if (searchVariable_) {
        searchVariable_->Remove(1);
        searchVariable_.reset();
    }
    // Builds one NAME=value text from the enabled paths, joined with ';'. With a enabled, b
    // disabled and c enabled the value is a;c, because first stays true only until a path has been
    // added. With none enabled the variable is put with an empty value.
    std::string text = *searchName_ + "=";
    bool first = true;
    for (const pathRecord &r : *list)
        if (r.enabled) {
            if (!first)
                text += ';';
            text += r.text;
            first = false;
        }
    environVariable v(text);
    if (v.Put() != 0)
        throw kit::AbandonError("cannot set " + *searchName_);
    searchVariable_ = v;
}

// ---- states ----

const StateDictionary &toolset::GetActionStates(int type, const std::string *extension,
                                                kit::Name projectTag) {
    // The state is 1 for actions of the given type and, when an extension is given, only for those
    // accepting it for this project. The returned dictionary is the member itself, rewritten by
    // each call.
    for (const auto &a : actions_)
        actionStates_[a->Tag()] =
            a->Type() == type && (!extension || a->Extensions().Contains(*extension, 2, projectTag)) ? 1 : 0;
    return actionStates_;
}

const StateDictionary &toolset::GetActionSubmenuStates(int type, const std::string *extension,
                                                       kit::Name projectTag) {
    // Type 0 turns everything on. Each action adds a key made of its tag and "Submenu", next to
    // its tools' tags, and all of them share the action's state.
    for (const auto &a : actions_) {
        int on = type == 0 || (a->Type() == type &&
                               (!extension || a->Extensions().Contains(*extension, 2, projectTag)))
                     ? 1
                     : 0;
        toolStates_[kit::Name(a->Tag().Text() + "Submenu")] = on;
        for (const auto &t : a->Tools())
            toolStates_[t->Tag()] = on;
    }
    return toolStates_;
}

// Answers 0 for a missing argument and also when Join or Exists throws a kit exception, so a name
// that makes no valid path simply counts as not there.
int IsInDirectory(const kit::Path *directory, const std::string *name) {
    if (!directory || !name)
        return 0;
    try {
        return directory->Join(*name).Exists() ? 1 : 0;
    } catch (const kit::Exception &) {
        return 0;
    }
}

} // namespace pwb
