// List containers and their editing buttons: a container of a list ("Simple list"), an entry field
// ("Textitem") and a title ("Label"), with Add, Delete and Rename; Browse, which fills the entry field
// from the shared file chooser; Move up and Move down. Each button does its whole job when pressed and
// reports refused edits through numbered messages. A container is shown in a container window or on a
// page of a notebook window; both keep their rectangle in the preferences under a key.
#pragma once

#include "platform/kitui/dialogs.h"
#include "platform/kitui/items.h"
#include "platform/kitui/layout.h"
#include "projectmanager/widgets/lists.h"

#include <functional>

namespace pwb {

class listContainer;

// The list container that holds the item (its host, when that is one).
listContainer *ContainerOf(const kitui::Item &item);
// Loads a container of the class from the layout of that name into a host, and fits it (margins kept
// through every resize of the host).
void FitContainer(kitui::ItemHost &host, kitui::Item &container);
template <class T> T *LoadContainer(kitui::ItemHost &host, kitui::Dialog &dialog, std::string_view layoutName);
// A field the dialog cannot do without was found empty ("A required field is empty."): the keyboard
// focus goes to it, the notebook pages that hold it brought to the front first. Nothing for none.
void FocusEmptyField(kitui::Item *field);

class addListButton : public kitui::Button {
  public:
    void Press() override;
};
class deleteButton : public kitui::Button {
  public:
    void Press() override;
};
class renameButton : public kitui::Button {
  public:
    void Press() override;
};
class moveUpButton : public kitui::Button {
  public:
    void Press() override;
};
class moveDownButton : public kitui::Button {
  public:
    void Press() override;
};
// The chosen path replaces the entry field (with "/" appended for a directory); quoted when it holds a
// blank.
class browseButton : public kitui::Button {
  public:
    void Press() override;
};
// The chosen path is inserted at the entry field's selection; quoted when it holds a blank.
class browseInsertButton : public kitui::Button {
  public:
    void Press() override;
};

class listContainer : public kitui::Container {
  public:
    // Mode bits: the entry field must not be empty when applied; Browse chooses a directory.
    static constexpr unsigned kNotEmpty = 1, kDirectories = 2;
    enum Operation { kAdd = 0, kRename = 1 };

    const char *ClassName() const override { return "listContainer"; }
    static listContainer *CastDown(kitui::Object *object) { return dynamic_cast<listContainer *>(object); }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;

    simpleList *ListItem() const;
    kitui::TextItem *EntryField() const;
    // The entry field comes first in the Tab order: a name is typed before Add or Rename is pressed.
    const kitui::Item *LeadingTabStop() const override;
    void SetList(std::unique_ptr<kitui::List> list);
    kitui::List *GetList() const;
    int GetSelectedRow() const;
    void SelectRow(int row);
    void SetFocusRow(int row);
    void SetText(std::string_view text);
    std::string GetText() const;
    void SetModifiable(bool modifiable);
    void SetLabel(std::string_view text);
    void SetMode(unsigned mode) { mode_ = mode; }
    unsigned Mode() const { return mode_; }

    // ---- Checks of an edit
    // The last check of an Add or a Rename; false cancels (the override reports).
    virtual bool AcceptText(const std::string &text, Operation operation);
    // The text against one row; false is a clash, reported with the number and argument set (no
    // argument: the entry text). otherRow: the row is not the one a Rename changes.
    virtual bool CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                                std::optional<std::string> &messageArgument, Operation operation, bool otherRow);
    // Before the dialog is applied: message 12 and false for an empty entry field in mode kNotEmpty.
    virtual bool CanApply();
    // May replace the text before it is used; false cancels.
    virtual bool PrepareText(std::string &text, Operation operation);

  private:
    unsigned mode_ = kNotEmpty;
};

class listButtonContainer : public listContainer {
  public:
    const char *ClassName() const override { return "listButtonContainer"; }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
};

// Its rows are paths: two texts naming the same file after resolving against the working directory
// clash.
class listBrowseContainer : public listButtonContainer {
  public:
    const char *ClassName() const override { return "listBrowseContainer"; }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    bool CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                        std::optional<std::string> &messageArgument, Operation operation, bool otherRow) override;
};

class orderedListBrowseContainer : public listBrowseContainer {
  public:
    const char *ClassName() const override { return "orderedListBrowseContainer"; }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void SetTickImage(const kitui::Image *image);
};

// What the container and notebook windows share: centred when loaded, their rectangle stored under
// a key, Ok and Apply only while their content lets them, and a hook told whenever they close.
class containerDialog : public kitui::ConfirmDialog {
  public:
    using CloseHook = std::function<void(kitui::Window &)>;
    ~containerDialog() override;
    void LoadInit(const kit::ResDict &layout) override;
    void Open();
    void HandleOk() override;
    void HandleApply() override;
    // Return in a list container's entry field that holds a text the list does not have yet (typed,
    // not added) adds it, as the container's Add button does, and the dialog stays; elsewhere, or with
    // nothing to add, Return is the dialog's OK.
    void EnterPressed() override;
    // The rectangle stored under the key comes back (limited to the screen); stored again at the end.
    virtual void RestoreGeometry(std::string_view key);
    CloseHook SetCloseHook(CloseHook hook);

  protected:
    // Whether the content lets the dialog apply.
    virtual bool CanApply() = 0;
    // The close hook, once each time the dialog closes, whichever way.
    void OnClosed() override;

  private:
    CloseHook closeHook_;
    std::string geometryKey_;
};

// A dialog window that shows one list container in its "Inside container".
class containerWindow : public containerDialog {
  public:
    static containerWindow *CastDown(kitui::Object *object) { return dynamic_cast<containerWindow *>(object); }

    void LoadInit(const kit::ResDict &layout) override;
    // An editing button changed the list.
    virtual void ListChanged() {}

    template <class T> T *PlaceContainer(std::string_view layoutName) {
        T *c = LoadContainer<T>(Host(), *this, layoutName);
        container_ = c;
        return c;
    }
    listContainer *GetContainer() const { return container_; }
    kitui::List *GetList() const;
    void SetList(std::unique_ptr<kitui::List> list);
    void SetText(std::string_view text);
    void SetLabel(std::string_view text);
    std::optional<std::string> GetText() const;

  protected:
    // Whether the placed container lets the dialog apply.
    bool CanApply() override;

  private:
    kitui::ItemHost &Host();
    listContainer *container_ = nullptr;
};

// A notebook page that shows one container, with the four callbacks its window's users set.
class containerPage : public kitui::NotebookPage {
  public:
    using Callback = std::function<int(containerPage &)>;
    const char *ClassName() const override { return "containerPage"; }
    template <class T> T *PlaceContainer(kitui::Dialog &dialog, std::string_view layoutName) {
        T *c = LoadContainer<T>(*this, dialog, layoutName);
        container_ = c;
        return c;
    }
    kitui::Item *GetContainer() const { return container_; }
    bool CanApply();
    Callback applyCallback, closeCallback, checkCallback, loadCallback;

  private:
    kitui::Item *container_ = nullptr;
};

// A dialog window with a notebook ("Notebook") of container pages.
class notebookWindow : public containerDialog {
  public:
    void LoadInit(const kit::ResDict &layout) override;

    kitui::Notebook *GetNotebook() const { return notebook_; }
    containerPage *AppendPage(std::unique_ptr<containerPage> page);
    int GetPageCount() const;
    kitui::NotebookPage *GetPage(int index) const;
    kitui::NotebookPage *GetCurrentPage() const;
    int GetPageIndex(const kitui::NotebookPage *page) const;
    void SelectPage(kitui::NotebookPage *page);

  protected:
    // Whether every page lets the dialog apply.
    bool CanApply() override;

  private:
    kitui::Notebook *notebook_ = nullptr;
};

// Registers the widgets' classes under their layout names.
void RegisterWidgetKinds();

template <class T> T *LoadContainer(kitui::ItemHost &host, kitui::Dialog &dialog, std::string_view layoutName) {
    const kit::ResDict *resources = kitui::ApplicationResources();
    const kit::ResDict &layout = kitui::FindLayout(*resources, layoutName);
    auto made = std::make_unique<T>();
    if (const std::vector<int32_t> *rect = layout.FindIntegers("Rect"); rect && rect->size() == 4)
        made->SetBounds({(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
    T *c = static_cast<T *>(host.AppendItem(std::move(made)));
    kitui::LoadContext context(dialog, std::string(layoutName));
    c->LoadInit(layout, context);
    FitContainer(host, *c);
    return c;
}

} // namespace pwb
