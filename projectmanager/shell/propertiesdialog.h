// The properties dialog: a notebook whose pages are made anew for each element from one of four page
// layouts; the element chooses the page set and puts each property under the item of its name. While
// open it follows the selection in the project tree. A double click on a row of a list of properties
// opens that file in the editor.
#pragma once

#include "platform/kitui/listview.h"
#include "platform/kitui/items.h"
#include "platform/kitui/window.h"
#include "projectmanager/model/properties.h"
#include "projectmanager/widgets/treeview.h"

#include <memory>

namespace pwb {

class propertyWindow;

// A list of properties; a double click opens the row's file with the general editor.
class editListView : public kitui::ListView {
  public:
    const char *ClassName() const override { return "editListView"; }
    static editListView *CastDown(kitui::Object *o) { return dynamic_cast<editListView *>(o); }
    void ObserveSelect(int state) override;
};

// Refills the window with each element selected in the tree, while active.
class propertyObserver : public pwbTreeObserver {
  public:
    propertyObserver(kitui::ListView *view, propertyWindow &window) : pwbTreeObserver(view), window_(window) {}
    void SelectItem(const kitui::CellWord &value) override;
    void SetActive(bool active) { active_ = active; }
    bool IsActive() const { return active_; }

  private:
    propertyWindow &window_;
    bool active_ = false;
};

class propertyWindow : public kitui::Dialog, public propertiesTarget {
  public:
    // Loads the layout "PropertyWindow" of the resources and installs its observer on the view's list.
    propertyWindow(const kit::ResDict &resources, kitui::ListView *projectView);
    ~propertyWindow() override;
    const char *ClassName() const override { return "propertyWindow"; }
    static propertyWindow *CastDown(kitui::Object *o) { return dynamic_cast<propertyWindow *>(o); }

    void LoadInit(const kit::ResDict &layout) override;
    void Open();

    kitui::Notebook *GetNotebook() const { return notebook_; }
    // Every page removed and deleted, the lists' rows first.
    void ClearPages();
    // An item of the pages by its tag, the first page holding one winning.
    kitui::Item *FindPageItem(kit::Name tag) const;
    propertyObserver &Observer() { return *observer_; }

    // ---- propertiesTarget
    void CreatePages(int set) override;
    void AddProperty(kit::Name name, const std::string &text) override;
    void SetPropertiesTitle(const std::string &title) override { SetTitle(title); }
    bool IsPropertiesShown() const override { return IsOpen(); }
    void ShowProperties() override { Open(); }

  protected:
    // Closed (whichever way): it no longer follows the selection, and its pages go.
    void OnClosed() override;

  private:
    kitui::Notebook *notebook_ = nullptr;
    const kit::ResDict *dependencyPageLayout_ = nullptr, *projectDependenciesPageLayout_ = nullptr,
                       *projectPageLayout_ = nullptr, *projectElementPageLayout_ = nullptr;
    std::unique_ptr<propertyObserver> observer_;
    kitui::ListView *view_ = nullptr;
};

// Registers the dialog's item classes under their layout names.
void RegisterPropertyKinds();

} // namespace pwb
