// The error browser: a window of its own listing the errors and warnings of the commands run so far
// as a tree (one node per command line, under it the "Errors" and "Warnings" groups, under those one
// node per message), with writing the tree to a file and clearing selected nodes or everything. The
// application's own error window reports its opening and closing as state changes and opens the file
// and line of a double-clicked message in the editor. And the hand-over of a finished command's output
// to it.
#pragma once

#include "platform/kitui/graphics.h"
#include "projectmanager/shell/application.h"
#include "projectmanager/shell/toolparse.h"
#include "projectmanager/widgets/menuwindow.h"
#include "projectmanager/widgets/treeview.h"

#include <optional>
#include <string>
#include <vector>

namespace pwb {

class toolset;

// A node of the error tree: its text is its data; message nodes keep the directory their command ran in.
class htreeErrorItem : public htreeItem {
  public:
    enum ImageKind { kCommandLine = 0, kError = 1, kWarning = 2, kGroup = 3 };
    static htreeErrorItem *CastDown(htreeItem *item) { return dynamic_cast<htreeErrorItem *>(item); }

    int imageKind = kCommandLine;
    std::optional<std::string> baseDirectory;
};

// The error tree: a tree whose command, error and warning nodes have pictures of their own ("Error
// images" of the application resources; a missing one is left out).
class htreeError : public htree {
  public:
    const char *ClassName() const override { return "htreeError"; }
    static htreeError *CastDown(kitui::Object *object) { return dynamic_cast<htreeError *>(object); }
    // Registers the class under "htreeError".
    static void CreateRegistered();

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    const kitui::Image *GetItemImage(htreeItem *item) override;
    // Removes the item with its rows and its descendants.
    void RemoveItem(htreeItem *item) { htree::RemoveItem(item); }

  private:
    std::optional<kitui::Image> commandLineImage_, errorImage_, warningImage_;
};

class errorWindow;

// Enables "Clear selected" while a row of the tree is selected.
class errorWindowBaseObserver : public kitui::ListObserver {
  public:
    explicit errorWindowBaseObserver(errorWindow *window) : window_(window) {}
    void ObserveSelect(kitui::List &list, int state) override;

  private:
    errorWindow *window_;
};

class errorWindow : public menuWindow {
  public:
    // The entries of its menus, with their help texts.
    static const TipPair kHelpTexts[7];

    ~errorWindow() override;
    // Loads the layout with an error tree as its item "Tree"; the window never restores or stores
    // "Maximized".
    void LoadInit(const kit::ResDict &layout) override;
    void SetUpCommands();
    htreeError *Tree() const { return tree_; }

    virtual void Open();
    void ShowMessageBar() override;
    void HideMessageBar() override;
    // The tree's bottom to the message bar's top (1, shown) or to the window's bottom (2, hidden).
    void RelayoutTree(int how);

    void SetClearSelectedEnabled(bool enabled);
    bool IsClearSelectedEnabled() const;

  private:
    htreeError *tree_ = nullptr;
    errorWindowBaseObserver *observer_ = nullptr; // owned by the tree's list
    int statesIndex_ = -1;
};

// Adds one command's parsed output: a command run again replaces its node; its messages stand in the
// order of the output lines, the "Errors" group before the "Warnings" group.
void AddToErrorTree(const toolOutputErrors &record, htreeError &tree);
// Removes every command node.
void ClearErrorTree(errorWindow &window);
// Writes "Error file: " and the indented texts of the command and message nodes; 0 when the file
// cannot be opened (message 14), else 1 (a failed write: message 14 and a line on standard error).
int WriteErrorFile(errorWindow &window, const kit::Path &path);
// The window's commands.
bool WriteToFileCommand(errorWindow &window);
// Removes the selected node with what lies below it; beeps on the root.
bool ClearSelectedCommand(errorWindow &window);
bool ClearAllCommand(errorWindow &window);

// The application's error window: opening and closing post the state changes 9 and 10, closing
// empties it; a double click on message rows opens their files at their lines in the editor.
class myErrorWindow : public errorWindow {
  public:
    static constexpr int kOpened = 9, kClosed = 10;
    explicit myErrorWindow(shellApplication &application) : application_(application) {}
    void LoadInit(const kit::ResDict &layout) override;
    void Open() override;
    shellApplication &Application() const { return application_; }

  protected:
    // Closed (whichever way): emptied, and the state change 10 posted.
    void OnClosed() override;

  private:
    shellApplication &application_;
};

// Opens the file and line of each selected message row on a double click.
class errorWindowObserver : public kitui::ListObserver {
  public:
    errorWindowObserver(htreeError *view, shellApplication &application) : view_(view), application_(application) {}
    void ObserveSelect(kitui::List &list, int state) override;

  private:
    htreeError *view_;
    shellApplication &application_;
};

// The application's error window and its tree (null until first shown), and their end.
myErrorWindow *ErrorWindow();
htreeError *ErrorTree();
void DeleteErrorWindow();

// Parses a command's output with the settings of the tool at the index of the action, and when the
// "Show error window" preference asks for it adds it to the error window (made on first use, the main
// window its leader) and opens it, raised when "Automatic raising" is on. Answers whether it showed it.
bool ShowErrorWindow(shellApplication &application, const toolset &ts, kit::Name actionTag, int toolIndex,
                     const std::string &commandLine, const std::vector<std::string> &lines,
                     const std::string &baseDirectory);
// The application command "OpenErrorBrowser": its entries "ToolIndex", "LastCommandLine",
// "LastOutputCommand" and "BaseDirectory" handed to ShowErrorWindow for the active toolset. Always 1.
int OpenErrorBrowserCommand(shellApplication &application, const commandAttributes &attributes,
                            kit::Name actionTag);

} // namespace pwb
