// The macro editor: a buffer window whose value per element (a project, or the toolset level) is the
// element's macro table in the form of edit lists. Its notebook has a page for the predefined macros
// (given names of the user's own, or their default names back), one for the user-defined macros
// (NAME = value) and, with a project open, one for the imported macro file and the macros read from
// it. Each page is a list container whose list edits one list of the window's current edit lists;
// the entered texts are checked against the other lists before they are taken, and Apply refuses
// macros that refer to themselves through one another.
#pragma once

#include "projectmanager/model/macrotable.h"
#include "projectmanager/shell/searchwindows.h"

#include "platform/kitui/ruler.h"

#include <optional>
#include <string>
#include <vector>

namespace pwb {

// The editor's classes keep their names in a namespace of their own: the model's MacroList is the
// list of (name, value) rows that macro expansion takes.
namespace macroedit {

class macroSetWindow;
class MacroList;

// The three pages, by the set each edits.
enum class macroSetKind { kPredefined, kUserDefined, kImported };

// The two headings over a page's list: their widths are kept in the preferences, shared by the
// pages, and the list's two columns follow them. A ruler stores its widths when it goes only when
// the user dragged one of its edges, so that the pages' other rulers, removed with it, do not write
// their unchanged widths over the ones dragged.
class MacroListRuler : public kitui::Ruler {
  public:
    static constexpr const char *kLengthKey = "macro ruler length";
    static constexpr const char *kItemsKey = "macro ruler items length";

    ~MacroListRuler() override;
    const char *ClassName() const override { return "MacroListRuler"; }
    static MacroListRuler *CastDown(kitui::Object *object) { return dynamic_cast<MacroListRuler *>(object); }

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // The stored width and item widths come back (the ruler's width without sharing out the change).
    void Restore();
    void Store() const;
    void SetList(MacroList *list) { list_ = list; }
    void SetTitles(const char *first, const char *second);
    // A dragged edge: the other item takes up the difference, unless it would reach its minimum,
    // when the dragged item gets its former width back.
    void ItemChanged(int index, int code) override;

  protected:
    // A change of the ruler's width is shared between the items in proportion to their widths.
    void BoundsChanged() override;

  private:
    void Record();
    void FollowList() const;

    MacroList *list_ = nullptr;
    int widths_[2] = {0, 0};
    int oldWidth_ = -1;
    bool busy_ = false, dragged_ = false;
};

// A page's list: two columns (description and name, or name and value) of one list of the window's
// current edit lists; the row operations of the editing buttons act on that list.
class MacroList : public multiList {
  public:
    const char *ClassName() const override { return "MacroList"; }
    static MacroList *CastDown(kitui::Object *object) { return dynamic_cast<MacroList *>(object); }

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    // Shows the page's list of the window's current edit lists (nothing without them).
    void ShowRows();
    // Drops the rows shown (the edit lists are the window's).
    void Clear();
    void AttachRuler(MacroListRuler *ruler);
    // The columns take the ruler's item widths.
    void FollowRuler();

    // "NAME = value": 0 with the name and the value (trimmed of blanks and tabs), or message 99 (no
    // "=", an empty name or value) or 100 (a blank inside the name).
    static int ParseMacroDefinition(const std::string &text, std::string &name, std::string &value);

    // ---- row operations
    const std::string *GetRowValue(int row) const override;
    void SetRowValue(std::string value, int row) override;
    void FreeRowValue(int row) override;
    void InsertRow(int row, std::string value) override;
    void RemoveRow(int row) override;
    // Rows past the end are not selected.
    void SelectRow(int row) override;
    // The columns keep the ruler's widths.
    void SetList(std::unique_ptr<kitui::List> list) override;

    // The list never shows or takes the keys: Tab passes it, and a click on a row leaves them in the
    // page's field, which the row's text fills.
    void DrawCellFocus(kitui::Graphics &graphics, kitui::Cell cell, const kitui::Rect &r) override;
    std::uint32_t LayerStyle() const override { return multiList::LayerStyle() & ~wsys::kStyleTabStop; }

  protected:
    void BoundsChanged() override;

  private:
    macroSetWindow *Window() const;
    macroSetKind Kind() const;
    void SetCells(int row, const std::string &first, const std::string &second);

    // The user-defined rows as "NAME = value".
    std::vector<std::string> display_;
    MacroListRuler *ruler_ = nullptr;
};

// Restores the selected predefined macro's default name.
class defaultButton : public kitui::Button {
  public:
    void Press() override;
};

// One page: the label, the entry field, the list under its ruler and the buttons.
class MacroSet : public listButtonContainer {
  public:
    const char *ClassName() const override { return "MacroSet"; }
    static MacroSet *CastDown(kitui::Object *object) { return dynamic_cast<MacroSet *>(object); }

    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
    void SetKind(macroSetKind kind) { kind_ = kind; }
    macroSetKind Kind() const { return kind_; }
    MacroList *List() const { return MacroList::CastDown(ListItem()); }
    MacroListRuler *Ruler() const;
    macroSetWindow *Window() const;

    // 0: Add usable, Rename and Delete not; 1: the other way round; other values change nothing.
    void SetImportButtons(int state);
    void SetRulerTitles();
    void EnableButton(const char *tag, bool enabled);

    // ---- checks of the entered text
    bool AcceptText(const std::string &text, Operation operation) override;
    bool CompareWithRow(const std::string &text, const std::string &rowText, int &messageNumber,
                        std::optional<std::string> &messageArgument, Operation operation, bool otherRow) override;
    bool CanApply() override { return true; }
    bool PrepareText(std::string &, Operation) override { return true; }

  private:
    macroSetKind kind_ = macroSetKind::kPredefined;
};

class macroSetWindow : public bufferWindow {
  public:
    static constexpr const char *kName = "macro editor window";
    static constexpr const char *kWindowTag = "Macros editor dialog";

    class editListsValue : public value {
      public:
        explicit editListsValue(macroEditLists l) : lists(std::move(l)) {}
        macroEditLists lists;
    };

    ~macroSetWindow() override;
    static macroSetWindow *CastDown(kitui::Object *object) { return dynamic_cast<macroSetWindow *>(object); }

    void LoadInit(const kit::ResDict &layout) override;
    // The pages (the imported one only when asked: a project is open); pages shown before go first.
    // However the window closes, its pages and edit lists go with it.
    void InitPages(bool withImported);
    void RemovePages();
    MacroSet *Page(macroSetKind kind) const { return pages_[static_cast<int>(kind)]; }
    kitui::Notebook *Notebook() const { return notebook_; }

    // ---- the buffer window's hooks
    void ShowValue(const value *shown) override;
    std::unique_ptr<value> CollectValue() const override;
    void StoreValue(const value &stored, kit::Name elementTag) override;
    // The self-reference check of the user-defined and imported macros (message 3,121).
    bool CanApplyValues() override;

    // The model's lists of an element (none when it has no table).
    std::optional<macroEditLists> GetTableEditLists(kit::Name elementTag) const;
    // The lists shown (none before the first element is shown).
    macroEditLists *EditLists() { return current_ ? &*current_ : nullptr; }
    const macroEditLists *EditLists() const { return current_ ? &*current_ : nullptr; }
    bool AtToolsetLevel() const { return currentElement_ == toolsetTag_; }

    // The checks of the pages: 0, or the number of the message a clash gives.
    int CheckEntry(macroSetKind kind, const std::string &name, const std::string *value) const;
    // Reads the file for the Imported page; true when its macros wait to be shown.
    bool PrepareImport(const std::string &fileName);
    // The macros of the last import check take the imported list's place, the file its name's.
    void SetImportedMacros(const std::string &fileName);
    void ClearImportedMacroFile();
    const std::string &ImportedMacroFileText() const;
    // The selected predefined row's default name back (message 1,11 without a selected row).
    void RestoreDefaultName();

  private:
    void ShowEditLists();
    void UnloadEditLists();

    kitui::Notebook *notebook_ = nullptr;
    MacroSet *pages_[3] = {nullptr, nullptr, nullptr};
    std::optional<macroEditLists> current_;
    std::optional<NamedValues> prepared_;
    std::string importedFileText_;
};

} // namespace macroedit

using macroedit::macroSetWindow;

// The "Macro editor" command: the window of the selected project (or of the toolset without a
// project); refused when a project is open and none is selected. A shown window is raised.
bool OpenMacroEditor();
// The window while it exists (none otherwise).
macroSetWindow *MacroEditorWindow();
// Deletes the window (before its toolset goes, and at the application's end).
void DeleteMacroEditorWindow();
// Registers the editor's classes under their kind names.
void RegisterMacroEditorKinds();

} // namespace pwb
