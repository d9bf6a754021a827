// The "Environment variables" window: a list container of assignment texts with a "Get button" that
// fetches a variable's current value, in a container window kept while shown; applying it hands the
// assignments to the toolset.
#pragma once

#include "projectmanager/widgets/containers.h"

namespace pwb {

class listEnvironContainer : public listButtonContainer {
  public:
    const char *ClassName() const override { return "listEnvironContainer"; }
    static listEnvironContainer *CastDown(kitui::Object *object) {
        return dynamic_cast<listEnvironContainer *>(object);
    }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // "PWBM_HOME" and "PWBM_INI" cannot be added (message 1,71).
    bool AcceptText(const std::string &text, Operation operation) override;
    // Two entries of one variable name (compared exactly) clash: message 1,2 on an Add, 1,7 on a Rename.
    bool CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                        std::optional<std::string> &messageArgument, Operation operation, bool otherRow) override;
    // Percent references expanded; "$(", ")" or an unpaired "%" refused (message 3,124).
    bool PrepareText(std::string &text, Operation operation) override;
};

// Fills the entry field's variable name in with its current value (message 1,4 when it is empty).
class getButton : public kitui::Button {
  public:
    void Press() override;
};

// The "Environment variables" command: a shown window is raised; a hidden one is made anew.
bool OpenEnvironmentWindow();
// The window while it exists (none otherwise).
containerWindow *EnvironmentWindow();
// Deletes the window (at the application's end).
void DeleteEnvironmentWindow();

} // namespace pwb
