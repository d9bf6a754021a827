// The properties of the project elements: the base entries of the element's file, and what each kind
// adds.
#include "projectmanager/model/properties.h"

#include "platform/kit/exceptions.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/projelem.h"

#include <ctime>

namespace pwb {

namespace {

// Fills a properties window with the texts that describe one project element. SetPropertiesTitle
// sets the title, calls the element's virtual FillProperties and shows the window if it is not
// shown yet. Each override creates its set of pages first, then adds the entries common to all
// these kinds through AddBase, and then its own. The window is reached only through the
// propertiesTarget interface.
const kit::Name kFilename("Filename"), kAttributes("Attributes"), kLastModified("LastModifiedDate"),
    kType("Type"), kOptions("Options"), kDependencies("Dependencies"), kBuildDirectory("BuildDirectory"),
    kOptionsFolder("OptionsFolder");

// The text of a missing file's date, blanks included.
const char *const kNoFile = "The file does not exist              ";

// An element without a path gets an empty file name and the same date text as a missing file.
void AddBase(const projectElement &e, propertiesTarget &window) {
    const kit::Path *path = e.GetPath();
    window.AddProperty(kFilename, path ? path->ToString() : std::string());
    window.AddProperty(kAttributes, e.GetFileStatusString(std::string()));
    if (!path || !path->Exists()) {
        window.AddProperty(kLastModified, kNoFile);
        return;
    }
    try {
        window.AddProperty(kLastModified, PropertyDateText(path->ModifiedTime()));
    } catch (const kit::FileSystemError &) {
        // A file that exists but cannot be examined shows no date.
    }
}

// Dependencies are loaded when the properties are filled, and each becomes an entry of its own
// under the same name; without a list none is added.
void AddBuildProperties(projectElement &e, propertiesTarget &window, const char *type) {
    window.CreatePages(3);
    AddBase(e, window);
    window.AddProperty(kType, type);
    window.AddProperty(kOptions, e.HasBuildOptions() ? "Specific options have been set" : "No specific options set");
    if (std::optional<PathList> dependencies = e.LoadDisplayDependencies())
        for (const kit::Path &d : *dependencies)
            window.AddProperty(kDependencies, d.ToString());
}

// Without a project only the base entries appear. The build and options folders are added only
// when set, as absolute paths.
void AddProjectProperties(projectElement &e, const project *p, propertiesTarget &window) {
    window.CreatePages(1);
    AddBase(e, window);
    if (!p)
        return;
    if (const std::optional<kit::Path> &build = p->GetBuildDirectory())
        window.AddProperty(kBuildDirectory, p->GetAbsolutePath(*build).ToString());
    if (const std::optional<kit::Path> &folder = p->GetOptionsFolder())
        window.AddProperty(kOptionsFolder, p->GetAbsolutePath(*folder).ToString());
    // Every project it references, by its root's path.
    project *self = const_cast<project *>(p);
    // The tag list can hold the project's own tag, which is skipped so that it does not show as
    // its own dependency. A tag that finds no project, or one whose root has no path, adds
    // nothing.
    for (kit::Name tag : p->GetProjectTagList()) {
        if (tag == p->Tag())
            continue;
        project *other = self->FindProject(tag);
        projectElement *root = other ? other->Root() : nullptr;
        if (root && root->GetPath())
            window.AddProperty(kDependencies, root->GetPath()->ToString());
    }
}

} // namespace

std::string PropertyDateText(const kit::Date &date) {
    std::time_t t = static_cast<std::time_t>(date.seconds);
    std::tm local{};
    ::localtime_r(&t, &local);
    // The format gives 19 characters for a four-digit year, 20 with the terminator, so 32 bytes
    // leave room.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Kinds that do not override this get a title but no pages or entries.
void projectElement::FillProperties(propertiesTarget &) {}

void projectElement::SetPropertiesTitle(propertiesTarget &window) {
    window.SetPropertiesTitle("Properties of " + GetTag().Text());
    FillProperties(window);
    // A window already on screen is just refilled; a new one appears only after its entries are in
    // place.
    if (!window.IsPropertiesShown())
        window.ShowProperties();
}

void projectModule::FillProperties(propertiesTarget &window) { AddBuildProperties(*this, window, "Module"); }
void projectSource::FillProperties(propertiesTarget &window) { AddBuildProperties(*this, window, "Source"); }

// Shows neither options nor further dependencies, unlike a module or a source.
void projectDependency::FillProperties(propertiesTarget &window) {
    window.CreatePages(2);
    AddBase(*this, window);
    window.AddProperty(kType, "Dependency");
}

void projectRoot::FillProperties(propertiesTarget &window) { AddProjectProperties(*this, Project(), window); }
void projectReference::FillProperties(propertiesTarget &window) {
    AddProjectProperties(*this, GetProject(), window);
}

} // namespace pwb
