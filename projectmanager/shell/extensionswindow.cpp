/*
 * Edits the filename extensions of the toolset or of one project, with one text item per action
 * macro. Stored lists reach the items through BuildTexts and DisplayTexts, and come back through
 * CollectTexts, ValidateExtensions and StoreExtensions. ShowElement switches the element on
 * display and parks edited texts in pendingTexts_ under the old tag, while modified_ speaks for
 * the items on display. Apply therefore has two sources: the parked texts of other elements and
 * the live items of the current one. Code 1 events announce edits in a project, code 0 events
 * their end.
 */
#include "projectmanager/shell/extensionswindow.h"

#include "platform/kitui/application.h"
#include "platform/kitui/preferences.h"
#include "projectmanager/model/optfolder.h"
#include "projectmanager/model/project.h"
#include "projectmanager/model/strutil.h"
#include "projectmanager/shell/optionwindow.h"
#include "projectmanager/shell/projectsettings.h"
#include "projectmanager/shell/shellwindow.h"
#include "projectmanager/widgets/menuwindow.h"

#include <algorithm>

namespace pwb {

namespace {

const char *const kGeometryKey = "filename extensions";

} // namespace

// The blank after the last extension stays: an empty extension followed by one that quoting leaves
// as .c gives "@ .c ". An empty list gives an empty text, which is how it differs from a list
// holding the empty extension.
std::string ExtensionsText(const ExtensionList &extensions) {
    std::string text;
    for (const std::string &e : extensions)
        text += (e.empty() ? std::string("@") : QuoteFilenameExtension(e)) + " ";
    return text;
}

// ---- construction

filenameExtensionsWindow::filenameExtensionsWindow(const kit::ResDict &layout, toolset &owner)
    : toolset_(owner), toolsetTag_(owner.Tag()), currentElement_(owner.Tag()) {
    Load(layout, "FilenameExtDlg");
    SetTag(kit::Name("Filename ext window"));
    RestoreOptionGeometry(*this, toolsetTag_, kGeometryKey);
}

filenameExtensionsWindow::~filenameExtensionsWindow() {
    // Texts still pending are dropped here without events, unlike in OnClosed.
    pendingTexts_.clear();
    StoreOptionGeometry(*this, toolsetTag_, kGeometryKey);
    if (pwbApplication *app = pwbApplication::Current())
        app->UnregisterWindow(this);
}

// Walks the layout's own item list to give each tagged text entry to optionText before the base
// class loads the same layout. Entries that lack a class or tag, or have another class, get no
// such treatment.
void filenameExtensionsWindow::LoadInit(const kit::ResDict &layout) {
    if (const kit::ResDict *list = layout.FindDict("ItemList"))
        if (const std::vector<kit::ResDict> *objects = list->FindDicts("Objects"))
            for (const kit::ResDict &object : *objects) {
                const std::string *cls = object.FindString("Class");
                const std::string *tag = object.FindString("Tag");
                if (cls && tag && *cls == "text")
                    optionText::AttachTo(*this, kit::Name(*tag));
            }
    ConfirmDialog::LoadInit(layout);
    // Added after the base class has loaded, so the buttons it set up are kept.
    SetButtons(Buttons() | kApply | kDefaults);
}

std::vector<kit::Name> filenameExtensionsWindow::TextItemTags() const {
    std::vector<kit::Name> tags;
    for (int i = 0; i < ItemCount(); ++i)
        if (dynamic_cast<kitui::TextItem *>(ItemAt(i)))
            tags.push_back(ItemAt(i)->Tag());
    return tags;
}

// ---- texts

extensionTextList filenameExtensionsWindow::CollectTexts() const {
    extensionTextList texts;
    for (int i = 0; i < ItemCount(); ++i)
        if (auto *text = dynamic_cast<kitui::TextItem *>(ItemAt(i)))
            texts.emplace_back(text->GetText(), text->Tag());
    return texts;
}

// Defaults come from one level down: the toolset falls back to its default lists, a project to the
// toolset's lists. A macro without a list still gets an entry, with an empty text, so that
// DisplayTexts clears its item.
extensionTextList filenameExtensionsWindow::BuildTexts(bool defaults) const {
    extensionTextList texts;
    for (kit::Name macro : TextItemTags()) {
        std::optional<ExtensionList> list;
        if (defaults)
            list = toolsetLevel_ ? toolset_.GetDefaultExtensionsOfMacro(macro) : toolset_.GetToolsetExtensionsOfMacro(macro);
        else
            list = toolsetLevel_ ? toolset_.GetToolsetExtensionsOfMacro(macro)
                                 : toolset_.GetProjectExtensionsOfMacro(macro, currentElement_);
        texts.emplace_back(list ? ExtensionsText(*list) : std::string(), macro);
    }
    return texts;
}

void filenameExtensionsWindow::DisplayTexts(const extensionTextList &texts) {
    for (const auto &[text, tag] : texts)
        if (auto *item = dynamic_cast<kitui::TextItem *>(ItemHost::FindItem(tag)))
            item->SetText(text);
}

// ---- moving between elements

void filenameExtensionsWindow::ShowElement(kit::Name elementTag, const std::string &title) {
    // The edits must be parked before currentElement_ changes, because the old tag is their key.
    if (modified_) {
        pendingTexts_[currentElement_] = CollectTexts();
        modified_ = false;
    }
    currentElement_ = elementTag;
    toolsetLevel_ = elementTag == toolsetTag_;
    SetTitle("Filename extensions: " + title);
    if (auto it = pendingTexts_.find(elementTag); it != pendingTexts_.end()) {
        DisplayTexts(it->second);
        // These texts are still not applied, so the flag goes up again. Their map entry stays and
        // grows stale as the user types; for the current element the items count, not the entry.
        modified_ = true;
    } else {
        DisplayTexts(BuildTexts(false));
    }
}

void filenameExtensionsWindow::ShowProject(kit::Name projectTag) {
    if (IsShown() && projectTag)
        ShowElement(projectTag, projectTag.Text());
}

void filenameExtensionsWindow::MarkModified() {
    modified_ = true;
    if (!toolsetLevel_)
        Post(1, currentElement_);
}

void filenameExtensionsWindow::Post(int code, kit::Name element) const {
    optionChangeEvent::Post(code, element, element, kit::Name(kKey));
}

bool filenameExtensionsWindow::DiscardPendingChanges(bool post) {
    bool current = false;
    for (const auto &[tag, texts] : pendingTexts_) {
        if (post)
            Post(0, tag);
        current = current || tag == currentElement_;
    }
    pendingTexts_.clear();
    return current;
}

void filenameExtensionsWindow::Reload() {
    bool current = DiscardPendingChanges(true);
    DisplayTexts(BuildTexts(false));
    // A current element that was among the pending ones has had its event from
    // DiscardPendingChanges; this avoids a second one.
    if (modified_ && !current)
        Post(0, currentElement_);
    modified_ = false;
}

void filenameExtensionsWindow::Open() {
    if (IsIconified())
        Uniconify();
    Raise();
    Window::Open();
}

void filenameExtensionsWindow::OnClosed() {
    bool current = DiscardPendingChanges(true);
    if (modified_ && !current)
        Post(0, currentElement_);
    modified_ = false;
}

void filenameExtensionsWindow::HandleOk() {
    // When a check fails the window stays open with the edits in place.
    if (Apply())
        Close();
}

void filenameExtensionsWindow::OrderButtons(std::vector<kitui::Button *> &row) {
    ConfirmDialog::OrderButtons(row);
    MoveHelpButtonLast(*this, row);
}

void filenameExtensionsWindow::HandleDefaults() {
    // Only the items change here; the defaults are stored by Apply like typed texts.
    DisplayTexts(BuildTexts(true));
    MarkModified();
}

// ---- checking and storing

std::optional<ExtensionRows> filenameExtensionsWindow::ValidateExtensions(const extensionTextList &texts,
                                                                          kit::Name elementTag) const {
    ExtensionRows parsed;
    // The first failing check decides the message: duplicates within one macro, then the toolset's
    // check, then the project's. Later checks are skipped once error is set.
    int error = 0;
    std::string offending;
    for (const auto &[text, macro] : texts) {
        // Each extension is looked up among those before it. For .c .h .c the third is found at
        // index 0, so error becomes 3 and .c is reported.
        ExtensionList list = ParseExtensions(text);
        // Extensions are compared as written: ".C" and ".c" are two.
        for (std::size_t i = 0; i < list.size() && !error; ++i)
            if (std::find(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i), list[i]) !=
                list.begin() + static_cast<std::ptrdiff_t>(i)) {
                error = 3;
                offending = list[i];
            }
        parsed.push_back({std::move(list), macro});
        if (error)
            break;
    }
    if (!error) {
        Value refused;
        error = toolset_.ValidateActionFilenameExtensions(elementTag, parsed, refused);
        if (error)
            offending = refused.value_or("");
    }
    // The toolset's own lists skip this step, and so does an element whose project is not found in
    // the open tree.
    if (!error && elementTag != toolsetTag_)
        if (pwbApplication *app = pwbApplication::Current(); app && app->Project())
            if (project *p = app->Project()->FindProject(elementTag)) {
                std::vector<std::pair<std::vector<std::string>, kit::Name>> settings;
                for (const extensionRow &row : parsed)
                    settings.emplace_back(row.extensions, row.macro);
                std::string extension;
                // Only the result 4 refuses the lists; other results let them pass.
                if (p->FindDisallowedExtension(settings, &extension) == 4) {
                    error = 4;
                    offending = extension;
                }
            }
    if (!error)
        return parsed;
    // Indexed by error, so 3 shows message 63 and 4 shows message 62. Entry 0 is not reached, and
    // codes from the toolset's check must stay within 1 to 6.
    static const int numbers[] = {0, 60, 61, 63, 62, 108, 110};
    // The place stands in a sentence ("Filename extensions <place>: ..."), so the toolset's own lists
    // are named too.
    const std::string place = elementTag == toolsetTag_ ? "of the toolset" : "in project " + elementTag.Text();
    GetShell().Display(3, numbers[error], {place, offending.empty() ? std::string("@") : offending});
    return std::nullopt;
}

bool filenameExtensionsWindow::StoreExtensions(ExtensionRows parsed, kit::Name elementTag) {
    bool stored = false;
    const bool atToolset = elementTag == toolsetTag_;
    for (extensionRow &row : parsed) {
        std::optional<ExtensionList> now = atToolset ? toolset_.GetToolsetExtensionsOfMacro(row.macro)
                                                     : toolset_.GetProjectExtensionsOfMacro(row.macro, elementTag);
        // A macro that has no list yet is stored even when the new list is empty.
        if (now && *now == row.extensions)
            continue;
        if (atToolset)
            toolset_.SetToolsetExtensionsOfMacro(row.macro, std::move(row.extensions));
        else
            toolset_.SetProjectExtensionsOfMacro(row.macro, elementTag, std::move(row.extensions), 1);
        stored = true;
    }
    return stored;
}

bool filenameExtensionsWindow::Apply() {
    std::vector<std::pair<kit::Name, ExtensionRows>> checked;
    for (const auto &[tag, texts] : pendingTexts_) {
        // The entry of the current element may be older than its items, which are read below
        // instead.
        if (tag == currentElement_)
            continue;
        std::optional<ExtensionRows> parsed = ValidateExtensions(texts, tag);
        if (!parsed)
            return false;
        checked.emplace_back(tag, std::move(*parsed));
    }
    if (modified_) {
        std::optional<ExtensionRows> parsed = ValidateExtensions(CollectTexts(), currentElement_);
        if (!parsed)
            return false;
        checked.emplace_back(currentElement_, std::move(*parsed));
        // All checks have passed by now and nothing below returns false, so the flag can go down
        // before the lists are stored.
        modified_ = false;
    }
    for (auto &[tag, parsed] : checked) {
        StoreExtensions(std::move(parsed), tag);
        // The event goes out even if StoreExtensions found no difference, since the project's
        // edits are no longer pending either way.
        if (tag != toolsetTag_)
            Post(0, tag);
    }
    pendingTexts_.clear();
    return true;
}

} // namespace pwb
