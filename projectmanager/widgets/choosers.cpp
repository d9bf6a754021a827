/*
 * Serves many openers with one shared file chooser, disposes of colour and font choosers after
 * use, and builds the numbered status texts. OpenWith and ProcessWith put an opener's settings and
 * hooks into the shared chooser through Configure, so each opening replaces the hooks of the one
 * before; the start file and folder are dropped again afterwards. RegisterFileFilters loads the
 * status dictionary and has to run before ShowStatus can find a text, and SetStatusWindow names
 * the window that displays it.
 */
#include "projectmanager/widgets/choosers.h"

#include "platform/kit/exceptions.h"
#include "platform/kitui/application.h"
#include "platform/window/fontface.h"
#include "platform/window/window.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/messages.h"

#include <algorithm>

namespace pwb {

namespace {

kit::ResDict statusTexts;
menuWindow *statusWindow = nullptr;

// The deletion is posted to the loop, so the object outlives the calls of its own methods that are
// still on the stack.
void DeleteLater(std::function<void()> deleter) {
    if (kitui::Application *app = kitui::Application::Current())
        app->Loop().Post(std::move(deleter));
}

} // namespace

// ---- pwbfilechsr

pwbfilechsr::pwbfilechsr(const kit::ResDict &filters) { AddFiltersFrom(filters); }

pwbfilechsr::~pwbfilechsr() {
    // The state goes into the application's preferences, so it is stored only if the chooser is
    // destroyed while there is a current application.
    if (kitui::Application *app = kitui::Application::Current()) {
        StoreState(app->Prefs().Dict());
        WritePreferences();
    }
}

void pwbfilechsr::Configure(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                            const char *title, CloseHook close) {
    if (kitui::Application *app = kitui::Application::Current())
        ReadState(app->Prefs().Dict());
    SetType(type);
    SetSelectMethod(selectMethod);
    SetOptions(options);
    apply_ = std::move(apply);
    closeHook_ = std::move(close);
    if (filter)
        SelectFilter(filter);
    if (!HasApply() && !(options & kChooseDirectory))
        SetApply(true);
    SetTitle(title ? title : "");
    // Unless its opener set a file or a folder to start on, the chooser starts in the open project's
    // folder, where the project's files are, rather than in the working directory.
    if (File().IsEmpty() && Directory().IsEmpty())
        if (project *p = GetShell().CurrentProject(); p && p->GetDirectory())
            SetDirectory(*p->GetDirectory());
}

// The start set for one opening is used by that opening only.
void pwbfilechsr::ForgetStart() {
    // Left set, these would fail Configure's test for an empty start at the next opening, and the
    // project's folder would not be used.
    SetFile(kit::Path());
    SetDirectory(kit::Path());
}

void pwbfilechsr::OpenWith(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                           const char *title, CloseHook close) {
    Configure(type, selectMethod, options, filter, std::move(apply), title, std::move(close));
    Open();
    ForgetStart();
}

bool pwbfilechsr::ProcessWith(int type, int selectMethod, unsigned options, const char *filter, ApplyHook apply,
                              const char *title, CloseHook close) {
    Configure(type, selectMethod, options, filter, std::move(apply), title, std::move(close));
    bool chosen;
    // The start must be forgotten on an exception too, since the chooser lives on for the next
    // opener.
    try {
        chosen = Process();
    } catch (...) {
        ForgetStart();
        throw;
    }
    ForgetStart();
    return chosen;
}

void pwbfilechsr::SelectFilter(const char *name) { SetActiveFilter(name ? name : ""); }

// The path goes to the hook as chosen: its capitals are part of the name on this file system.
bool pwbfilechsr::HookApplyFile(const kit::Path &path) { return apply_ ? apply_(*this, path) : true; }

bool pwbfilechsr::HandleApply(const kit::Path &path) {
    Block();
    bool result;
    // An exception must not leave the shared chooser blocked, so it is unblocked before the
    // exception goes on.
    try {
        result = kitui::FileChooser::HandleApply(path);
    } catch (...) {
        Unblock();
        throw;
    }
    Unblock();
    return result;
}

void pwbfilechsr::Close() {
    // The hook finds the chooser already closed by the base class. It is not cleared here, so it
    // stays until Configure or SetCloseHook replaces it.
    kitui::FileChooser::Close();
    if (closeHook_)
        closeHook_(*this);
}

// ---- Colour and font

void pwbcolorchsr::ObserveApplyColor(wsys::Colour colour) {
    Block();
    kitui::ColourChooser::ObserveApplyColor(colour);
    Unblock();
}

void pwbcolorchsr::Close() {
    pwbcolorchsr *self = this;
    DeleteLater([self] { delete self; });
}

void pwbfontchsr::Preset(const kitui::FontKey &key) {
    // The name is kept unless it resolves to something else. The answer may list several families:
    // if the first is not installed and the second is, the second is shown; if none is, the
    // original name stays.
    std::string family = key.family;
    const std::string stands = wsys::ResolveFace(key.family, 0, false, 1, wsys::InterfaceFontFamily()).family;
    if (stands != key.family) {
        const std::vector<std::string> installed = wsys::FontFamilies();
        for (const std::string &one : wsys::SplitFamilies(stands))
            if (std::find(installed.begin(), installed.end(), one) != installed.end()) {
                family = one;
                break;
            }
    }
    SetFont(family, key.points);
}

bool pwbfontchsr::HookApplyFont(const std::string &face, int points) {
    Block();
    bool result = kitui::FontChooser::HookApplyFont(face, points);
    Unblock();
    return result;
}

void pwbfontchsr::Close() {
    pwbfontchsr *self = this;
    DeleteLater([self] { delete self; });
}

// ---- General services

void RegisterFileFilters(const kit::ResDict &resource) {
    general::Start(resource);
    // Emptied first, so a resource without a "message" dictionary leaves no texts from an earlier
    // registration.
    statusTexts = kit::ResDict();
    if (const kit::ResDict *m = resource.FindDict("message"))
        statusTexts = *m;
    pwbfilechsr *chooser = general::GetFileChooser();
    chooser->AddFilterByProc("source", "Source files", [](const kit::Path &p) { return SourceFileFilter(p) != 0; });
    chooser->AddFilterByProc("module", "Module files", [](const kit::Path &p) { return ModuleFileFilter(p) != 0; });
    chooser->AddFilterByProc("Project", "Project files", [](const kit::Path &p) { return ProjectFileFilter(p) != 0; });
}

void FinalCleanup() {
    general::Stop();
    statusTexts = kit::ResDict();
}

void SetStatusWindow(menuWindow *window) { statusWindow = window; }

bool StatusText(int number, const char *const *arguments, std::string &text) {
    const std::string *found = statusTexts.FindString(std::to_string(number));
    if (!found)
        return false;
    // Each marker is a '%' and the character after it (a lone '%' at the end is a marker of one).
    const std::string &s = *found;
    text.clear();
    // The character after '%' is not looked at, so "%%" takes an argument as well. "Built %s in
    // %s" with the single argument "main" gives "Built main in ": markers beyond the end of the
    // arguments yield nothing.
    const char *const *next = arguments;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            text += s[i];
            continue;
        }
        if (next && *next)
            text += *next++;
        else
            next = nullptr;
        // Together with the loop's own step this passes both characters; after a lone '%' at the
        // end it just ends the loop.
        ++i; // the marker's second character
    }
    return true;
}

void ShowStatus(int number, const char *const *arguments) {
    std::string text;
    if (!StatusText(number, arguments, text))
        return;
    if (statusWindow)
        statusWindow->SetStatusText(text);
}

} // namespace pwb
