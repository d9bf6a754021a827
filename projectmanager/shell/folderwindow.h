// The options folder window: a tree of the open projects (one branch each, under the root "Options
// folder") and the options folders every project lists, its active one marked " (active)". Its
// commands activate a folder, save the current options into the active folder or a new file, add a
// folder file to a project's list and remove one; which of them are enabled (and offered by the tree's
// popup menu) follows the selected row. And the reading of an options folder into a project, with the
// apply hooks of the "Save options folder as" and "Open options folder" choosers.
#pragma once

#include "platform/kitui/menus.h"
#include "projectmanager/shell/pwbapp.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/treeview.h"

#include <memory>
#include <optional>
#include <string>

namespace pwb {

class pwbfilechsr;
class folderWindow;

// A row of the tree: the root (node type 1), a project (2) or one of its folders (3).
class folderWindowItem : public htreeItem {
  public:
    static folderWindowItem *CastDown(htreeItem *item) { return dynamic_cast<folderWindowItem *>(item); }

    // The folder's text as the project lists it (a project's tag for a project row); with a project its
    // absolute path is kept and the label follows the path display mode; without one the label is the
    // text itself.
    void SetFolder(kit::Name folder, project *owner);
    // Marks the row active (" (active)" after its label) or gives it its own label back.
    void SetActive(int active);

    project *Project() const { return project_; }
    kit::Name Folder() const { return folder_; }
    const std::optional<kit::Path> &AbsolutePath() const { return absolutePath_; }
    int IsActive() const { return active_; }

  private:
    project *project_ = nullptr;
    std::optional<kit::Path> absolutePath_;
    std::string savedLabel_;
    int active_ = 0;
    kit::Name folder_;
};

// The window's tree: projects and the active folder get the pictures of "Folder images".
class folderWindowView : public pwbTreeView {
  public:
    const char *ClassName() const override { return "folderWindowView"; }
    static folderWindowView *CastDown(kitui::Object *object) { return dynamic_cast<folderWindowView *>(object); }
    static void RegisterKind();

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    const kitui::Image *GetItemImage(htreeItem *item) override;
    bool HasImages() const { return activeImage_ && projectImage_; }

  private:
    std::optional<kitui::Image> activeImage_, projectImage_;
};

// Follows the tree's selection with the window's command states and popup menu.
class folderWindowObserver : public pwbTreeObserver {
  public:
    folderWindowObserver(folderWindow *window, folderWindowView *view) : pwbTreeObserver(view), window_(window) {}
    void SelectItem(const kitui::CellWord &value) override;

  private:
    folderWindow *window_;
};

class folderWindow : public menuWindow, public applicationWindow {
  public:
    // What the selected row is, choosing the command states.
    enum StateKind { kNoFolder = 0, kProject = 1, kInactiveFolder = 2, kActiveFolder = 3 };
    static const TipPair kMenuTips[6];

    folderWindow();
    ~folderWindow() override;
    const char *ClassName() const override { return "folderWindow"; }
    static folderWindow *CastDown(kitui::Object *object) { return dynamic_cast<folderWindow *>(object); }

    // The tree view made for the item "Tree", the layout, the commands and an empty tree model.
    void LoadInit(const kit::ResDict &layout) override;
    // Opened: state change 11. Closed (whichever way): state change 12 and the tree emptied but for
    // its root.
    void Open();

    // Rebuilds the tree for the open project tree, keeping which branches were expanded and the
    // selected row; nothing while the window is closed.
    void Refresh(project *main) override;
    folderWindowItem *GetSelectedItem() const;
    folderWindowView *TreeView() const { return treeView_; }
    folderWindowItem *RootItem() const { return rootItem_; }

    // Installs the state dictionary of the kind, disables "Save folder" and rebuilds the popup menu.
    void SelectCommandStates(int kind);
    void SetCommandState(kit::Name command, bool enabled);
    int InstalledStates() const { return installedKind_; }
    // The enabled entries of the "File" and "Edit" menus up to their first separator; none when no
    // entry is enabled.
    std::unique_ptr<kitui::Menu> BuildPopupMenu();

    // The commands, on the selected row.
    bool SelectFolder();
    bool SaveFolder();
    bool SaveFolderAs();
    bool CloseFolderWindow();
    bool AddFolder();
    bool RemoveFolder();

    // ---- applicationWindow
    Kind WindowKind() const override { return Kind::kFolder; }
    bool IsShown() const override { return isOpen_; }
    void CloseWindow() override { Close(); }

  protected:
    void OnClosed() override;

  private:
    void SetUpCommands();
    // Asks whether the project's changed options are to be saved first (question 5,3); false when the
    // user cancelled.
    bool SaveChangedOptions(project &p);

    folderWindowView *treeView_ = nullptr;
    folderWindowItem *rootItem_ = nullptr;
    std::unique_ptr<htreeModel> treeModel_;
    bool isOpen_ = false;
    kitui::CommandStates inactiveFolderStates_, activeFolderStates_, projectStates_, noFolderStates_;
    int statesIndex_ = -1, saveStatesIndex_ = -1;
    int installedKind_ = kNoFolder;
    folderWindowObserver *observer_ = nullptr; // owned by the tree's list
};

// Reads the options folder file into the project: its macro table made again, the folder read, made
// the project's active one, and state changes 6 (when its options count as saved), 13 and 14 posted.
// 1 when read; 0 when not (the reader showed why, and the project keeps its options and macros).
int OpenOptionsFolder(project &p, const kit::Path &path);
// The apply hooks of the choosers the window opens; the chooser's client is the project (a relative
// path is taken against the current directory).
int ApplySaveOptionsFolderAs(pwbfilechsr &chooser, const kit::Path &path);
int ApplyOpenOptionsFolder(pwbfilechsr &chooser, const kit::Path &path);

// The application's options folder window (made by the first "Options folder") and the main window's
// commands "Options folder" and "OpenFolderWindow".
class folderWindowCommands {
  public:
    explicit folderWindowCommands(pwbApplication &app) : app_(app) {}
    ~folderWindowCommands();
    bool OptionsFolderCommand();
    bool OpenFolderWindowCommand();
    folderWindow *Window() const { return window_.get(); }

  private:
    pwbApplication &app_;
    std::unique_ptr<folderWindow> window_;
};

// Binds the two commands on the main window; the window lives as long as the returned object.
std::unique_ptr<folderWindowCommands> InstallFolderWindow(pwbApplication &app);

} // namespace pwb
