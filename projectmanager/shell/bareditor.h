// The editors of the button bar: the bar editor ("Bar Editor": the bar's buttons with their check
// boxes, add, edit, remove and reorder on the page "Toolbar"; the button size, the tips switch, the tip
// delay, colours and font on the page "View"), which acts on the bar at once and goes back to its
// snapshot when cancelled; and the button editor ("Button Editor": program or menu command, pictures
// and tip texts of one button), with the icon lists and the image editor for a button's pictures.
#pragma once

#include "platform/kitui/dialogs.h"
#include "platform/kitui/imageeditor.h"
#include "platform/kitui/listview.h"
#include "platform/kitui/slider.h"
#include "projectmanager/shell/buttonbar.h"
#include "projectmanager/widgets/choosers.h"

namespace pwb {

class buttonBarEditor;
class buttonBarButtonEditor;

// ---- The bar editor's controls

class buttonBarEditorListView : public kitui::ListView {
  public:
    const char *ClassName() const override { return "buttonBarEditorListView"; }
    // The button's check box (ticked when it is on the bar) and its description.
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    // A click in a row's box switches the button on or off; so does Space on the row the keys are on.
    void ButtonDown(const kitui::PointerEvent &event) override;
    bool KeyDown(const kitui::KeyEvent &event) override;
    // A double click edits the row's button.
    void ObserveDialogItem() override;
    // The check box of a cell's rectangle.
    static kitui::Rect CheckBox(const kitui::Rect &cell);
    buttonBarEditor *editor = nullptr;

  private:
    void SwitchButton(kitui::Cell cell);
};

// The Toolbar page's buttons and the View page's controls, each acting on its editor when used.
template <int Action> class barEditorButton : public kitui::Button {
  public:
    void ObserveDialogItem() override;
    buttonBarEditor *editor = nullptr;
};
enum { kAddAction, kEditAction, kRemoveAction, kMoveUpAction, kMoveDownAction, kForegroundAction,
       kBackgroundAction, kFontAction };
using addButton = barEditorButton<kAddAction>;
using editButton = barEditorButton<kEditAction>;
using removeButton = barEditorButton<kRemoveAction>;
using moveupButton = barEditorButton<kMoveUpAction>;
using movedownButton = barEditorButton<kMoveDownAction>;
using setTooltipForegroundButton = barEditorButton<kForegroundAction>;
using setTooltipBackgroundButton = barEditorButton<kBackgroundAction>;
using setTooltipFontButton = barEditorButton<kFontAction>;

// The tip delay in tenths of a second; its label shows seconds "." tenths.
class delayCntrl : public kitui::Slider {
  public:
    void ObserveDialogItem() override;
    kitui::Item *label = nullptr;
    buttonBarEditor *editor = nullptr;
};

class sizeCntrl : public kitui::ExclusiveGroup {
  public:
    void ObserveDialogItem() override;
    // The size code of the toggle on: "SmallButtons" 0, "RegularButtons" 1, any other 2.
    int SizeCode() const;
    void SelectSize(int code);
    buttonBarEditor *editor = nullptr;
};

class showTipsCntrl : public kitui::Toggle {
  public:
    void ObserveDialogItem() override;
    buttonBarEditor *editor = nullptr;
};

// The tip colour and font choosers' hooks: the chosen colour or font becomes the bar's when the
// chooser's leader is a bar editor.
wsys::Colour ApplyTipForeground(kitui::ColourChooser &chooser, buttonBarEditor *leader);
wsys::Colour ApplyTipBackground(kitui::ColourChooser &chooser, buttonBarEditor *leader);
bool ApplyTipFont(const kitui::Font &font, buttonBarEditor *leader);

class buttonBarEditor : public kitui::ConfirmDialog {
  public:
    // Loaded from the resource's "Bar Editor", on the bar's own button list.
    buttonBarEditor(const kit::ResDict &resource, buttonBar *bar);
    ~buttonBarEditor() override;
    static buttonBarEditor *CastDown(kitui::Object *object) { return dynamic_cast<buttonBarEditor *>(object); }

    void Show();
    // Opens the button editor on the button (existing: one of the list's; else a new one).
    void EditButton(buttonBarButton *button, bool existing);
    bool IsButtonEditorOpen() const;
    bool IsEditingExisting() const { return editingExisting_; }

    // Apply takes a new snapshot; Cancel and Reset go back to it.
    void HandleOk() override;
    void HandleApply() override;
    void HandleCancel() override;
    void HandleReset() override;

    // The Toolbar page's actions.
    void AddButton();
    void EditSelected();
    void RemoveSelected();
    void MoveSelected(int by);
    // The selected row (-1 when none).
    int SelectedRow() const;
    // Enables or disables "AddHurl", "EditHurl" and "RemoveHurl".
    void EnableListButtons(bool enable);

    buttonBar *Bar() const { return bar_; }
    buttonBarWindow *BarWindow() const;
    buttonBarButtonsList *Snapshot() const { return snapshot_.get(); }
    int SnapshotSize() const { return snapshotSize_; }
    bool SnapshotTips() const { return snapshotTips_; }
    int SnapshotSeconds() const { return snapshotSeconds_; }
    int SnapshotTenths() const { return snapshotTenths_; }
    buttonBarEditorListView *ListView() const { return listView_; }
    buttonBarButtonEditor *ButtonEditor() const { return buttonEditor_.get(); }
    // The controls set from the bar and the window.
    void ShowSettings();

  protected:
    // Closed (whichever way): the button editor goes with it, and the dialog is deleted once the loop
    // is done with it.
    void OnClosed() override;

  private:
    void TakeSnapshot();
    void ShowList(buttonBarButtonsList *list);
    const kit::ResDict &resource_;
    buttonBar *bar_;
    std::unique_ptr<buttonBarButtonEditor> buttonEditor_;
    std::unique_ptr<buttonBarButtonsList> snapshot_;
    int snapshotSize_ = 0, snapshotSeconds_ = 0, snapshotTenths_ = 5;
    bool snapshotTips_ = true;
    bool editingExisting_ = false;
    bool closing_ = false;
    buttonBarEditorListView *listView_ = nullptr;
    delayCntrl *slider_ = nullptr;
    sizeCntrl *size_ = nullptr;
    showTipsCntrl *tips_ = nullptr;
};

// ---- The button editor

// Posted by the button editor when it is applied and when it is cancelled or closed.
class buttonEditedEvent : public kitui::Event {
  public:
    buttonEditedEvent(buttonBarEditor *editor, buttonBarButton *button) : editor_(editor), button_(button) {}
    void Handle() override;

  private:
    buttonBarEditor *editor_;
    buttonBarButton *button_;
};

class buttonEditCancelledEvent : public kitui::Event {
  public:
    buttonEditCancelledEvent(buttonBarEditor *editor, buttonBarButton *button) : editor_(editor), button_(button) {}
    void Handle() override;

  private:
    buttonBarEditor *editor_;
    buttonBarButton *button_;
};

// A framed box showing an image centred (the previews of a button's pictures).
class iconBox : public kitui::Box {
  public:
    const char *ClassName() const override { return "iconBox"; }
    wsys::WindowClass LayerClass() const override { return wsys::WindowClass::kPlain; }
    void SetImage(std::optional<kitui::Image> image);
    const std::optional<kitui::Image> &GetImage() const { return image_; }
    std::optional<kitui::Image> &Image() { return image_; }
    void Draw(kitui::Graphics &graphics) override;

  private:
    std::optional<kitui::Image> image_;
};

// A row of images (the list's user owns them), each tagged with the command it suits; a double click
// shows a copy of one in the preview box.
class iconListView : public kitui::ListView {
  public:
    ~iconListView() override;
    void Fill(const kit::ResDict &resource);
    void SelectByTag(std::string_view tag);
    const kitui::Image *ImageAt(int column) const;
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    void ObserveDialogItem() override;
    iconBox *preview = nullptr;

  protected:
    void DeleteImages();
    // The side of the square cells (the view's rows and columns).
    void SetCellSide(int side);
    int cellSide_ = ListView::kDefaultRowHeight;
};

class largeIconListView : public iconListView {
  public:
    const char *ClassName() const override { return "largeIconListView"; }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
};

class smallIconListView : public iconListView {
  public:
    const char *ClassName() const override { return "smallIconListView"; }
    void LoadInit(const kit::ResDict &entry, kitui::LoadContext &context) override;
};

// The image editor on a preview's picture: the icon lists and the edit buttons are off while it is open.
class iconEditor : public kitui::ImageEditor {
  public:
    explicit iconEditor(buttonBarButtonEditor &owner) : owner_(owner) {}
    void Open() override;

  protected:
    void OnClosed() override;

  private:
    buttonBarButtonEditor &owner_;
};

class commandCntrl : public kitui::ExclusiveGroup {
  public:
    void ObserveDialogItem() override;
    buttonBarButtonEditor *editor = nullptr;
};

// The program's location: what is typed names the button, its tip and its status.
class shellTextItem : public kitui::TextItem {
  public:
    wsys::Word HandleMessage(wsys::MessageType type, wsys::Word w, wsys::Word l) override;
    buttonBarButtonEditor *editor = nullptr;
};

class browseShellCommandButton : public kitui::Button {
  public:
    void ObserveDialogItem() override;
    buttonBarButtonEditor *editor = nullptr;
};

// The menu commands (column 0 the title, column 1 the command); choosing one names the button after it
// and selects the pictures tagged with its command.
class myCombo : public kitui::ListView {
  public:
    const char *ClassName() const override { return "myCombo"; }
    void DrawCellContents(kitui::Graphics &graphics, kitui::Cell cell, bool selected, const kitui::Rect &r) override;
    void ObserveSelect(int state) override;
    kitui::TextItem *text = nullptr;
    buttonBarButtonEditor *editor = nullptr;
};

template <bool Large> class editIconButton : public kitui::Button {
  public:
    void ObserveDialogItem() override;
    buttonBarButtonEditor *editor = nullptr;
};
using editLargeIconButton = editIconButton<true>;
using editSmallIconButton = editIconButton<false>;

// The file chooser's hook of "Browse": the path (quoted when it holds a blank) names the program and
// the button.
bool ApplyShellCommandPath(pwbfilechsr &chooser, const kit::Path &path);
// A program's location as a button keeps it: blanks at its ends dropped, and between double quotes
// when it holds a blank, so that the command line it starts names the program as one word.
std::string QuotedProgramLocation(std::string location);

class buttonBarButtonEditor : public kitui::ConfirmDialog {
  public:
    explicit buttonBarButtonEditor(const kit::ResDict &resource);
    ~buttonBarButtonEditor() override;
    static buttonBarButtonEditor *CastDown(kitui::Object *object) {
        return dynamic_cast<buttonBarButtonEditor *>(object);
    }

    void SetCommandList(const kitui::List &list);
    void SetButton(buttonBarButton *button);
    void SetEvents(std::unique_ptr<buttonEditedEvent> edited, std::unique_ptr<buttonEditCancelledEvent> cancelled);
    void Show();
    iconEditor *GetIconEditor() const { return iconEditor_.get(); }
    void SetIconEditor(std::unique_ptr<iconEditor> editor) { iconEditor_ = std::move(editor); }
    buttonBarButton *Button() const { return button_; }

    // Writes the dialog into the button and posts the edited event; false (the dialog stays open) for
    // a program without a location or a menu command not chosen.
    bool Apply();
    void HandleOk() override;
    void HandleApply() override;
    void HandleCancel() override;
    void HandleReset() override;
    // Ends an edit still pending at once (its cancel handled now, not posted): the bar editor is
    // going away.
    void Discard();

    // The shell or the menu container shown.
    void ShowShell(bool shell);
    // The text into the description, tip and status fields.
    void NameAfter(const std::string &text);
    void SetFieldText(std::string_view tag, const std::string &text);
    std::string FieldText(std::string_view tag) const;
    kitui::Item *Find(std::string_view tag) const;
    void BringApplicationToFront();
    iconListView *LargeList() const { return large_; }
    iconListView *SmallList() const { return small_; }
    iconBox *LargePreview() const { return largeBox_; }
    iconBox *SmallPreview() const { return smallBox_; }
    myCombo *Combo() const { return combo_; }
    const std::optional<kitui::Image> &DefaultIcon() const { return defaultIcon_; }
    const std::optional<kitui::Image> &DefaultSmallIcon() const { return defaultSmallIcon_; }

  protected:
    // Closed (whichever way): an edit still pending is cancelled (its event posted), and the image
    // editor closes with it.
    void OnClosed() override;

  private:
    void PostCancelled();
    std::unique_ptr<buttonEditedEvent> edited_;
    std::unique_ptr<buttonEditCancelledEvent> cancelled_;
    std::optional<kitui::Image> defaultIcon_, defaultSmallIcon_;
    buttonBarButton *button_ = nullptr;
    std::unique_ptr<iconEditor> iconEditor_;
    commandCntrl *command_ = nullptr;
    myCombo *combo_ = nullptr;
    iconListView *large_ = nullptr, *small_ = nullptr;
    iconBox *largeBox_ = nullptr, *smallBox_ = nullptr;
};

} // namespace pwb
