// The toolset's configuration entry written back, version numbers, and the macro tables.
#include "projectmanager/model/toolset.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/resource.h"
#include "projectmanager/model/userfiles.h"
#include "support/base/replacefile.h"
#include "support/base/userfile.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pwb {

namespace {

// The rule for a list of strings: made when absent, rewritten (resized) only when the toolset is modified.
void WriteStrings(kit::ResDict &entry, const char *key, const std::vector<std::string> &texts, int modified) {
    // A value of another type counts as absent and is replaced, even when modified is 0. A list
    // already stored is left alone in that case, even if it differs from texts.
    kit::ResValue *stored = entry.Find(kit::Name(key));
    if (!stored || !stored->Is<std::vector<std::string>>()) {
        entry.Set(kit::Name(key), kit::ResValue(texts));
    } else if (modified) {
        auto &list = *stored->If<std::vector<std::string>>();
        list.resize(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            list[i] = texts[i];
    }
}

// Keeps only the text of each record; the enabled flag is not stored, and ReadToolsetSettings
// reads each path back as enabled.
std::vector<std::string> Texts(const PathRecordList &list) {
    std::vector<std::string> texts;
    for (const pathRecord &r : list)
        texts.push_back(r.text);
    return texts;
}

} // namespace

// The configuration file is the user's: a file that is no configuration, or one that cannot be read
// or written whole, fails the save (0, for the shell's message) and stays as it was. The new text is
// written beside it and takes its name only once written whole.
int toolset::SaveConfiguration(const kit::Path *path) {
    // Cleared first so that the text left after a return of 0 belongs to this call. It is filled
    // only when the file could not be written; the other failures leave it empty.
    configurationWriteFailure_.clear();
    if (!path)
        return 0;
    // A device or a named pipe is no configuration file: it is neither read nor written.
    if (!NotARegularFile(path->ToString()).empty())
        return 0;
    bool filled = false; // the actions and records have cleared their modified flags
    try {
        // The whole file is read and later written back, so entries under other tags survive. A
        // missing file starts from an empty dictionary. entry refers into file, so filling it
        // changes what is formatted below.
        kit::ResDict file = path->Exists() ? ReadUserResourceFile(*path) : kit::ResDict();
        kit::ResDict &entry = file.EnsureDict(tag_.Text());
        // The version is written on each save, unlike the settings below, which are left alone
        // when present and modified_ is 0.
        entry.Set(kit::Name("Version number"), kit::ResValue(version_));
        if (!entry.Has("project build directory") || modified_)
            entry.Set(kit::Name("project build directory"), kit::ResValue(GetToolsetBuildDirectoryString()));
        if (!entry.Has("makefile path type") || modified_)
            entry.Set(kit::Name("makefile path type"), kit::ResValue(int32_t(GetToolsetMakefilePathType())));
        if (!entry.Has("encoded options macros") || modified_)
            entry.Set(kit::Name("encoded options macros"),
                      kit::ResValue(int32_t(GetToolsetEncodedOptionsMacros())));
        if (const PathRecordList *search = searchPaths_.GetToolset())
            WriteStrings(entry, "search paths", Texts(*search), modified_);
        if (const PathRecordList *system = systemDependencies_.GetToolset())
            WriteStrings(entry, "system dependencies", Texts(*system), modified_);
        std::vector<std::string> environment;
        for (const environVariable &v : environment_)
            environment.push_back(v.Assignment());
        WriteStrings(entry, "environment list", environment, modified_);

        kit::ResDict macros;
        const macroTable &table = *macroTables_.GetToolset();
        // Predefined rows occupy the first GetPredefinedCount() places of Rows(). Only those whose
        // current name differs from the default are stored, under the default name, so unchanged
        // rows add nothing; a missing current name is stored as empty text.
        for (int i = 0; i < table.GetPredefinedCount(); ++i) {
            const macroTable::Row &r = table.Rows()[static_cast<size_t>(i)];
            if (r.current != r.defaultName && r.defaultName)
                macros.Set(kit::Name(*r.defaultName), kit::ResValue(r.current.value_or(std::string())));
        }
        NamedValues user;
        // The 0 goes where GetProjectUserDefinedMacro passes withImported, so the table is asked
        // for its user macros without the imported ones.
        table.GetUserDefinedMacros(user, 0);
        for (const auto &[name, value] : user)
            macros.Set(kit::Name(name), kit::ResValue(value.value_or(std::string())));
        // The macro dictionary is replaced as a whole, whatever modified_ says, so a macro deleted
        // from the table also leaves the file.
        entry.Set(kit::Name("macro"), kit::ResValue(std::move(macros)));

        // Set before the first call, not after the last: if one of them throws midway, the earlier
        // ones have already cleared their flags, and the block at the end must set them again.
        filled = true;
        for (auto &a : actions_)
            a->SaveConfiguration(entry.EnsureDict(a->Tag().Text()));
        kit::ResDict &dependencies = entry.EnsureDict("dependencies filename extensions");
        for (auto &r : dependencies_)
            r->SaveConfiguration(dependencies);
        if (projectExtensions_)
            projectExtensions_->SaveConfiguration(entry.EnsureDict("project filename extensions"));

        const std::string text = kit::FormatResourceText(file);
        ReplacingFile out(path->ToString());
        // The tests run in this order: a file that did not open is not written to, and Commit is
        // reached only after the full length went out. modified_ is cleared only after Commit
        // succeeds.
        if (out.IsOpen() && std::fwrite(text.data(), 1, text.size(), out.file()) == text.size() && out.Commit()) {
            modified_ = 0;
            GetShell().PostStateChange(kConfigurationSaved);
            return 1;
        }
        // errno may be 0 after a failure, and strerror would then describe success, so EIO stands
        // in.
        configurationWriteFailure_ = std::strerror(errno ? errno : EIO);
    } catch (const kit::Exception &) {
        // a file that is no configuration, or whose entry has keys of other kinds
    }
    // modified_ itself needs no repair here, because only the successful path clears it.
    if (filled) {
        // What the entry was filled from counts as not saved: the next save writes it in full.
        for (auto &a : actions_) {
            a->modified = 1;
            a->Extensions().modified = 1;
            for (auto &t : a->Tools())
                t->Options().SetDefaultsModified(1);
        }
        for (auto &r : dependencies_)
            r->modified = 1;
        if (projectExtensions_)
            projectExtensions_->modified = 1;
    }
    return 0;
}

// Returns the number between dots, counting fields from 0. In "2.10.3" field 1 starts at position
// 2 and ends at the dot at position 4, giving "10" and so 10; field 3 finds no further dot and
// gives 0. Parsing is decimal, so "05" is 5, and a field without leading digits gives 0.
int toolset::GetVersionField(const std::string &text, int field) {
    size_t start = 0;
    for (int i = 0; i < field; ++i) {
        size_t dot = text.find('.', start);
        if (dot == std::string::npos)
            return 0;
        start = dot + 1;
    }
    size_t end = text.find('.', start);
    std::string f = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (f.empty())
        return 0;
    return static_cast<int>(std::strtol(f.c_str(), nullptr, 10));
}

// Packs the three parts into one number for comparing: parts 1, 5 and 0 give (1 * 100 + 5) * 10 +
// 0 = 1050, the value the constructor tests for. A minor part of 100 or more, or a release of 10
// or more, runs into the part above it.
int toolset::VersionNumber(const std::string &text) {
    // Worked out wide and held to int's range: a version text from a file may hold any digits.
    const long long number =
        (static_cast<long long>(GetVersionMajor(text)) * 100 + GetVersionMinor(text)) * 10 + GetVersionRelease(text);
    return static_cast<int>(std::clamp<long long>(number, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

// ---- macro tables ----

kit::Name toolset::Level(kit::Name tag) const {
    // Both a null tag and the toolset's own tag mean the toolset's table, so callers may pass
    // either. Other tags pass through unchanged.
    return !tag || tag == tag_ ? tagTable<macroTable>::ToolsetKey() : tag;
}

macroTable *toolset::GetMacroTable(kit::Name tag) const { return macroTables_.Get(Level(tag)); }

void toolset::AddPredefined(kit::Name tag, kit::Name kind, kit::Name toolTag, const std::string &name,
                            const std::string &description) {
    if (macroTable *t = GetMacroTable(tag))
        t->AddPredefinedMacro(kind, toolTag, name, description);
}

Value toolset::PredefinedName(kit::Name tag, kit::Name kind, kit::Name toolTag) const {
    macroTable *t = GetMacroTable(tag);
    return t ? t->GetPredefinedName(kind, toolTag) : std::nullopt;
}

// Replaces whatever table the tag had. Rows are added as all tool commands, then all tool options,
// then the build directory and the environment. A project's rows take the names now in the
// toolset's table and fall back on the built-in ones, so the toolset's table has to exist first
// for its names to be inherited.
void toolset::CreateMacroTable(kit::Name tag) {
    // Stored while still empty, because add reaches the table through GetMacroTable.
    macroTables_.Set(Level(tag), std::make_unique<macroTable>());
    bool project = Level(tag) != tagTable<macroTable>::ToolsetKey();
    auto add = [&](kit::Name kind, kit::Name toolTag, const std::string &name,
                   const std::string &description) {
        if (project)
            AddPredefined(tag, kind, toolTag, PredefinedName(kit::Name(), kind, toolTag).value_or(name),
                          description);
        AddPredefined(tag, kind, toolTag, name, description);
    };
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            add(macroTable::CommandKey(), t->Tag(), optionSet::GetCommandMacroName(t->Tag()),
                t->Description());
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            add(macroTable::OptionKey(), t->Tag(), optionSet::GetOptionMacroName(t->Tag(), kit::Name(), 0),
                t->Description());
    add(macroTable::BuildDirectoryKey(), kit::Name(), "PWB_BUILD_DIRECTORY", "Build directory");
    add(macroTable::EnvironmentKey(), kit::Name(), "PWB_INCLUDE", "Environment");
}

void toolset::RemoveMacroTable(kit::Name tag) {
    if (macroTable *t = GetMacroTable(tag))
        t->DestroyStrings();
    macroTables_.Remove(Level(tag));
}

// Builds toTag's table from the toolset's and, unless fromTag is the toolset, from fromTag's. The
// new table is complete before Set is called, so the source may be the table being replaced.
// Without a toolset table nothing happens.
void toolset::CopyMacroTable(kit::Name fromTag, kit::Name toTag) {
    const macroTable *defaults = macroTables_.GetToolset();
    if (!defaults)
        return;
    auto table = std::make_unique<macroTable>();
    table->CopyFrom(*defaults, fromTag == tag_ ? nullptr : macroTables_.Get(fromTag));
    macroTables_.Set(Level(toTag), std::move(table));
}

// This getter and those below differ only in the tag and key they look up. Each gives nullopt when
// the table is absent, and a null project tag reads the toolset's table.
Value toolset::GetProjectToolCommandMacro(kit::Name p, kit::Name t) const {
    return PredefinedName(p, macroTable::CommandKey(), t);
}
Value toolset::GetToolsetToolCommandMacro(kit::Name t) const {
    return PredefinedName(kit::Name(), macroTable::CommandKey(), t);
}
Value toolset::GetProjectToolOptionMacro(kit::Name p, kit::Name t) const {
    return PredefinedName(p, macroTable::OptionKey(), t);
}
Value toolset::GetToolsetToolOptionMacro(kit::Name t) const {
    return PredefinedName(kit::Name(), macroTable::OptionKey(), t);
}
Value toolset::GetProjectBuildDirectoryMacro(kit::Name p) const {
    return PredefinedName(p, macroTable::BuildDirectoryKey(), kit::Name());
}
Value toolset::GetToolsetBuildDirectoryMacro() const {
    return PredefinedName(kit::Name(), macroTable::BuildDirectoryKey(), kit::Name());
}
Value toolset::GetProjectEnvironmentMacro(kit::Name p) const {
    return PredefinedName(p, macroTable::EnvironmentKey(), kit::Name());
}
Value toolset::GetToolsetEnvironmentMacro() const {
    return PredefinedName(kit::Name(), macroTable::EnvironmentKey(), kit::Name());
}

namespace {
std::string Described(const toolset &ts, kit::Name toolTag) {
    const std::string *d = ts.GetToolDescription(toolTag);
    return d ? *d : std::string();
}
} // namespace

void toolset::AddToolsetToolCommandMacro(kit::Name t, const std::string &name) {
    AddPredefined(kit::Name(), macroTable::CommandKey(), t, name, Described(*this, t));
}
void toolset::AddProjectToolCommandMacro(kit::Name p, kit::Name t, const std::string &name) {
    AddPredefined(p, macroTable::CommandKey(), t, name, Described(*this, t));
}
void toolset::AddToolsetToolOptionMacro(kit::Name t, const std::string &name) {
    AddPredefined(kit::Name(), macroTable::OptionKey(), t, name, Described(*this, t));
}
void toolset::AddProjectToolOptionMacro(kit::Name p, kit::Name t, const std::string &name) {
    AddPredefined(p, macroTable::OptionKey(), t, name, Described(*this, t));
}
void toolset::AddToolsetBuildDirectoryMacro(const std::string &name) {
    AddPredefined(kit::Name(), macroTable::BuildDirectoryKey(), kit::Name(), name, "Build directory");
}
void toolset::AddProjectBuildDirectoryMacro(kit::Name p, const std::string &name) {
    AddPredefined(p, macroTable::BuildDirectoryKey(), kit::Name(), name, "Build directory");
}
void toolset::AddToolsetEnvironmentMacro(const std::string &name) {
    AddPredefined(kit::Name(), macroTable::EnvironmentKey(), kit::Name(), name, "Environment");
}
void toolset::AddProjectEnvironmentMacro(kit::Name p, const std::string &name) {
    AddPredefined(p, macroTable::EnvironmentKey(), kit::Name(), name, "Environment");
}

// nullopt means the tag has no table; a table without user macros gives an empty list.
std::optional<NamedValues> toolset::GetProjectUserDefinedMacro(kit::Name projectTag, int withImported) const {
    macroTable *t = GetMacroTable(projectTag);
    if (!t)
        return std::nullopt;
    NamedValues list;
    t->GetUserDefinedMacros(list, withImported);
    return list;
}

std::optional<NamedValues> toolset::GetToolsetUserDefinedMacro() const {
    return GetProjectUserDefinedMacro(kit::Name(), 1);
}

void toolset::AddProjectUserMacro(kit::Name projectTag, const std::string &name, const Value &value) {
    if (macroTable *t = GetMacroTable(projectTag))
        t->AddUserDefinedMacro(name, value);
}

void toolset::SetProjectUserMacro(kit::Name projectTag, const std::string &name, const Value &value) {
    if (macroTable *t = GetMacroTable(projectTag))
        t->SetUserDefinedMacro(name, value);
}

void toolset::SetProjectImportedMacros(kit::Name projectTag, NamedValues macros) {
    if (macroTable *t = GetMacroTable(projectTag))
        t->AddImportedMacros(std::move(macros));
}

int toolset::SetProjectImportedMacroFile(kit::Name projectTag, const Value &name) {
    macroTable *t = GetMacroTable(projectTag);
    if (!t)
        return 0;
    t->SetImportedMacroFile(name);
    return 1;
}

Value toolset::GetProjectImportedMacroFile(kit::Name projectTag) const {
    macroTable *t = GetMacroTable(projectTag);
    return t ? t->GetImportedMacroFile() : std::nullopt;
}

std::optional<macroEditLists> toolset::GetToolsetMacroEditLists() const {
    return GetProjectMacroEditLists(kit::Name());
}

std::optional<macroEditLists> toolset::GetProjectMacroEditLists(kit::Name projectTag) const {
    macroTable *t = GetMacroTable(projectTag);
    return t ? std::optional<macroEditLists>(t->GetEditLists()) : std::nullopt;
}

// Relies on the toolset's table that the constructor creates. Unlike SetProjectMacros, it
// announces the change on each call.
void toolset::SetToolsetMacros(macroEditLists lists) {
    macroTables_.GetToolset()->ApplyEditLists(std::move(lists));
    ToolsetChanged();
}

void toolset::SetProjectMacros(kit::Name projectTag, macroEditLists lists, int notify) {
    macroTable *t = GetMacroTable(projectTag);
    if (!t)
        return;
    t->ApplyEditLists(std::move(lists));
    if (notify)
        NotifyProject(projectTag);
}

// Compares with the names derived from the tool tags, not with the current names in a macro table,
// so renaming a command macro does not change the answer.
int toolset::IsToolCommandMacroName(const std::string &name) const {
    for (const auto &a : actions_)
        for (const auto &t : a->Tools())
            if (optionSet::GetCommandMacroName(t->Tag()) == name)
                return 1;
    return 0;
}

} // namespace pwb
