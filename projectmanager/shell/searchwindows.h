// The list windows of per-element settings: bufferWindow shows the value of one element at a time (the
// toolset or a project), keeps the edits of other elements pending until Apply and marks those
// projects in the project tree; searchWindow edits the search paths and the system dependencies paths
// as lists of ticked paths.
#pragma once

#include "projectmanager/model/toolset.h"
#include "projectmanager/shell/optioncontrols.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/widgets/containers.h"

#include <map>
#include <memory>

namespace pwb {

class bufferWindow : public containerWindow, public applicationWindow {
  public:
    // A value of a derived window (what it shows of one element).
    class value {
      public:
        virtual ~value() = default;
    };

    ~bufferWindow() override;
    static bufferWindow *CastDown(kitui::Object *object) { return dynamic_cast<bufferWindow *>(object); }

    // The name: the key of the window's geometry and of its change events.
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string &Name() const { return name_; }
    void SetToolset(toolset *owner);
    kit::Name CurrentElement() const { return currentElement_; }
    bool IsModified() const { return modified_; }
    bool HasPending(kit::Name tag) const { return pendingValues_.count(tag) != 0; }

    virtual void ShowElement(kit::Name elementTag, const std::string &title);
    // Null: the model's value of the current element.
    virtual void ShowValue(const value *shown) { (void)shown; }
    virtual std::unique_ptr<value> CollectValue() const { return nullptr; }
    virtual void StoreValue(const value &stored, kit::Name elementTag) { (void)stored, (void)elementTag; }
    virtual bool CanApplyValues() { return true; }
    // Apply: false when the window refused it.
    bool Apply();
    void ListChanged() override;
    void Open();

    // ---- applicationWindow
    Kind WindowKind() const override { return Kind::kBuffer; }
    bool IsShown() const override { return Window::IsShown(); }
    void ShowProject(kit::Name projectTag) override;
    void Reload() override;
    void CloseWindow() override { Close(); }

    void LoadInit(const kit::ResDict &layout) override;
    void HandleCancel() override { Close(); }

  protected:
    // Closing drops the edits not applied (their code-0 events posted), then the close hook runs.
    void OnClosed() override;
    // Drops the pending values (posting their code-0 events when asked); true when the current element
    // was among them.
    bool FreePendingValues(bool post);
    void Post(int code, kit::Name element) const;

    std::string name_;
    toolset *toolset_ = nullptr;
    kit::Name toolsetTag_, currentElement_;
    bool modified_ = false;
    std::map<kit::Name, std::unique_ptr<value>, tagOrder> pendingValues_;
};

// The path lists: the search paths and the system dependencies paths.
class searchWindow : public bufferWindow {
  public:
    static constexpr const char *kSearchPaths = "search paths window";
    static constexpr const char *kSystemPaths = "system dependencies paths window";

    class pathsValue : public value {
      public:
        explicit pathsValue(PathRecordList l) : list(std::move(l)) {}
        PathRecordList list;
    };

    ~searchWindow() override;
    static searchWindow *CastDown(kitui::Object *object) { return dynamic_cast<searchWindow *>(object); }

    // The toolset's list for the element (none for a window of another name).
    const PathRecordList *GetModelList(kit::Name elementTag) const;
    void SetModelList(PathRecordList list, kit::Name elementTag);
    void PutList(const PathRecordList *list);
    // The list the container shows.
    PathRecordList ShownList() const;

    void ShowValue(const value *shown) override;
    std::unique_ptr<value> CollectValue() const override;
    void StoreValue(const value &stored, kit::Name elementTag) override;
};

// The application's path windows, made on first use.
class searchWindows {
  public:
    explicit searchWindows(pwbApplication &app) : app_(app) {}
    ~searchWindows();
    // The "Search paths" (or "System dependencies paths") command.
    bool Command(bool systemPaths);
    searchWindow *Window(bool systemPaths) const { return windows_[systemPaths ? 1 : 0].get(); }
    // The windows take the new toolset (their pending edits go).
    void ToolsetGoing();

  private:
    pwbApplication &app_;
    std::unique_ptr<searchWindow> windows_[2];
};

} // namespace pwb
