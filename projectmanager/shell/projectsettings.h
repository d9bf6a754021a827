// The list of projects on the "Project" page of the Settings dialog: one row per project of the tree
// (the main project first, then the projects it references), an editable copy of each project's
// filename extensions, build directory, makefile path type and option encoding, the page's items
// always showing the selected row's copy. The toolset's tables change only when the page is applied.
// Also the text form of an extension list that the "Extensions" items use.
#pragma once

#include "platform/kit/name.h"
#include "platform/kitui/items.h"
#include "platform/kitui/listview.h"
#include "projectmanager/model/values.h"

#include <string>
#include <vector>

namespace pwb {

class project;
class toolset;

using ExtensionList = std::vector<std::string>;

// Reads an extension text: tokens split at blanks (a double-quoted stretch stays one token); "@" is the
// empty extension; a token without a leading "." gets one; a dot followed by a quoted text loses the
// quotes. The extensions keep their case.
ExtensionList ParseExtensions(const std::string &text);
// Each extension followed by one blank, the empty one written "@".
std::string ExtensionText(const ExtensionList &list);
// The application's toolset and main project (none without them).
toolset *ApplicationToolset();
project *ApplicationProject();

// Whether the lengths differ or an entry of the first is not in the second.
bool ListsDiffer(const ExtensionList &first, const ExtensionList &second);

class projectList : public kitui::ListView {
  public:
    // One project's settings as edited.
    struct record {
        kit::Name tag;
        ExtensionList extensions;
        std::string buildDirectory;
        int pathType = 0;
        int encodedMacros = 0;
    };

    const char *ClassName() const override { return "projectList"; }
    static projectList *CastDown(kitui::Object *o) { return dynamic_cast<projectList *>(o); }
    // The item of the tag in the dialog's next layout will be a projectList.
    static projectList *RegisterAsSubLoad(kitui::Dialog &dialog, kit::Name tag);

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void SetList(std::unique_ptr<kitui::List> list);
    // Only a selection the user made: the shown values go into the row left, the new row is shown.
    void ObserveSelect(int state) override;

    // Finds the page's six items in the container.
    void BindItems(kitui::ItemHost &container);
    // The rows and records of the current project's tree; the row of the project selected in the main
    // window (the first when none) selected and shown.
    void Fill();
    void ShowRecord(int row);
    void SaveShownRecord();
    // An error code 0 to 5; tag and extension: the failing record's tag and the offending extension.
    int CheckAll(kit::Name &tag, Value &extension);
    // Every changed setting into the toolset.
    void ApplyAll();
    int GetSelectedRow() const;
    void SelectRow(int row);
    int FindRow(kit::Name tag) const;

    const std::vector<record> &Records() const { return records_; }
    int CurrentRow() const { return currentRow_; }

  private:
    std::vector<record> records_;
    kitui::Item *boxItem_ = nullptr;
    kitui::TextItem *extensionsText_ = nullptr;
    kitui::TextItem *buildText_ = nullptr;
    kitui::Item *buildLabel_ = nullptr;
    kitui::OptionMenu *pathsMenu_ = nullptr;
    kitui::Toggle *encodingToggle_ = nullptr;
    int currentRow_ = 0;
};

} // namespace pwb
