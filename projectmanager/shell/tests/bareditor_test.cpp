// The bar editor and the button editor on the headless backend: edits act on the bar at once, cancel
// goes back to the last applied state; the button editor's pages, its refusals, its events, the icon
// lists and the image editor.
#include "projectmanager/shell/bareditor.h"
#include "projectmanager/shell/tests/barfixture.h"
#include "platform/os/process.h"

namespace pwb {
namespace {

// Builds one button record of the kind LoadButtons reads. One text serves as both the command name
// and the description, so a test that later changes the description can still tell the button by
// its name, as "Build it" keeps the tag "Build".
kit::ResDict Record(const std::string &name, bool enabled) {
    kit::ResDict r;
    r.Set(kit::Name("Name"), kit::ResValue(kit::Name(name)));
    r.Set(kit::Name("Description"), kit::ResValue(name));
    r.Set(kit::Name("Enabled"), kit::ResValue(enabled));
    return r;
}

// Opens the bar editor on a bar of three known buttons and drives it by clicks and keys. Rows()
// reads the button list, switched-off buttons included, while OnBar() reads what is laid out on
// the bar; comparing the two shows whether an edit reached the bar.
class Editors : public BarTest {
  protected:
    // Loads "Build" (on), "Rebuild" (off) and "Open project" (on), in that order; the tests count
    // rows from this, so a newly added button is row 3. A fatal failure here keeps the test body
    // from running.
    void SetUp() override {
        BarTest::SetUp();
        Start();
        w = Window<buttonBarWindow>();
        w->BuildCommandList();
        bar = w->GetButtonBar();
        kit::ResDict set;
        set.Set(kit::Name("buttonBar"), kit::ResValue(std::vector<kit::ResDict>{
                                            Record("Build", true), Record("Rebuild", false), Record("Open project", true)}));
        bar->LoadButtons(&set);
        bar->OpenEditor();
        driver->Pump();
        editor = bar->Editor();
        // The assertion has to come before the next line, which reads the list view through this
        // pointer.
        ASSERT_TRUE(editor && editor->IsOpen());
        list = editor->ListView();
    }
    // Gives the descriptions in list order, with " (off)" after a switched-off button. The set
    // loaded in SetUp reads "Build", "Rebuild (off)", "Open project".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int r = 0; r < bar->GetButtonList()->RowCount(); ++r) {
            buttonBarButton *b = bar->GetButtonList()->ButtonAt(r);
            rows.push_back(b->description + (b->enabled ? "" : " (off)"));
        }
        return rows;
    }
    // Reads the items laid out on the bar, so a switched-off button is absent: the loaded set
    // gives "Build", "Open project". The cast result is used at once, so the bar must hold nothing
    // but buttonBarButton items.
    std::vector<std::string> OnBar() {
        std::vector<std::string> d;
        for (int i = 0; i < bar->ItemCount(); ++i)
            d.push_back(buttonBarButton::CastDown(bar->ItemAt(i))->description);
        return d;
    }
    // Finds an item by its path in the bar editor; Field() does the same in the button editor, so
    // it needs that one to have been made.
    kitui::Item *Control(std::string_view path) { return driver->FindItem(*editor, path); }
    void Press(std::string_view toolbarButton) {
        driver->Click(*Control(std::string("Notebook/Toolbar/") + std::string(toolbarButton)));
        driver->Pump();
    }
    // Clicks 10 units in from the row's right edge, at half its height, to stay clear of the check
    // box: a click in the box would switch the button as well.
    void SelectRow(int row) {
        kitui::Rect cell = list->CellRect({row, 0});
        driver->ClickAt(*list, {cell.x + cell.width - 10, cell.y + cell.height / 2});
    }
    // Asks the list view itself where the box lies in the cell, so the click follows the box if
    // the layout of a row changes.
    void ClickBox(int row) {
        kitui::Rect box = buttonBarEditorListView::CheckBox(list->CellRect({row, 0}));
        driver->ClickAt(*list, {box.x + box.width / 2, box.y + box.height / 2});
    }
    // Gives the descriptions held in the snapshot, the state a cancel goes back to. Unlike Rows()
    // it adds no " (off)", so a switched-off "Rebuild" reads plain "Rebuild" here.
    std::vector<std::string> SnapshotRows() {
        std::vector<std::string> rows;
        for (int r = 0; r < editor->Snapshot()->RowCount(); ++r)
            rows.push_back(editor->Snapshot()->ButtonAt(r)->description);
        return rows;
    }
    buttonBarButtonEditor *ButtonEditor() { return editor->ButtonEditor(); }
    kitui::Item *Field(std::string_view path) { return driver->FindItem(*ButtonEditor(), path); }
    std::string Text(std::string_view tag) { return ButtonEditor()->FieldText(tag); }
    void SetText(std::string_view tag, const std::string &text) { ButtonEditor()->SetFieldText(tag, text); }
    // Pages count from 0. Page 0 is the application page the refusals return to, and page 1 holds
    // the icon lists.
    int CurrentPage() {
        return static_cast<kitui::Notebook *>(ButtonEditor()->Find("Notebook"))->CurrentIndex();
    }

    buttonBarWindow *w = nullptr;
    buttonBar *bar = nullptr;
    // Set once in SetUp and not refreshed: after the bar editor closes, bar->Editor() is null and
    // then a new object, while this pointer and list still name the old one.
    buttonBarEditor *editor = nullptr;
    buttonBarEditorListView *list = nullptr;
};

TEST_F(Editors, CancelGoesBackToTheLastAppliedStateButKeepsTheTipColoursAndFont) {
    // Applied once: the state to go back to.
    bar->SetButtonSize(1);
    editor->ShowSettings();
    driver->Click(*editor->RowButton(kitui::ConfirmDialog::kApplyId));
    ASSERT_EQ(SnapshotRows(), (std::vector<std::string>{"Build", "Rebuild", "Open project"}));
    // Then: a button added, one removed, the order changed, one switched off, size, tips and delay.
    bar->GetButtonList()->Append(new buttonBarButton);
    // The list is now Build, Rebuild (off), Open project, New Button (off). Removing row 0 leaves
    // Rebuild first; moving row 1 up puts Open project before it; the click in box 0 then switches
    // Open project off. That gives the three rows expected below.
    SelectRow(0);
    Press("RemoveHurl");
    SelectRow(1);
    Press("MoveUp");
    ClickBox(0);
    static_cast<kitui::Notebook *>(Control("Notebook"))->SelectPage(1);
    static_cast<sizeCntrl *>(Control("Notebook/View/ButtonSize"))->Select(Control("Notebook/View/ButtonSize/LargeButtons"));
    // The choice was made from code, not by a click, so the test calls ObserveDialogItem itself to
    // pass the new value on; the slider below is handled the same way.
    Control("Notebook/View/ButtonSize")->ObserveDialogItem();
    auto *tipsToggle = static_cast<kitui::Toggle *>(Control("Notebook/View/ShowTooltips"));
    driver->Click(*tipsToggle);
    auto *slider = static_cast<kitui::Slider *>(Control("Notebook/View/DelaySlider"));
    // 31 tenths are 3.1 seconds, well apart from the 5 tenths the cancel has to bring back.
    slider->SetValue(31);
    slider->ObserveDialogItem();
    // The colour is written to the bar directly and the font set through ApplyTipFont, with no
    // Apply after either. Both are expected to outlive the cancel, unlike the size, the tips
    // switch and the delay.
    bar->tipForeground = wsys::Rgb(1, 2, 3);
    ApplyTipFont(kitui::Font(kitui::FontKey{"serif", 12}), editor);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"Open project (off)", "Rebuild (off)", "New Button (off)"}));
    ASSERT_EQ(bar->GetButtonSize(), 2);
    ASSERT_FALSE(w->GetTipsEnabled());
    // The three remaining buttons are off, so nothing is laid out although the list still has
    // three rows.
    EXPECT_TRUE(OnBar().empty());

    driver->Click(*editor->RowButton(kitui::ConfirmDialog::kCancelId));
    driver->Pump();
    // The cancel undoes the list edits together: the removed "Build" is back on top, the appended
    // button is gone, and "Open project" is last and on again.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Build", "Rebuild (off)", "Open project"}));
    EXPECT_EQ(OnBar(), (std::vector<std::string>{"Build", "Open project"}));
    EXPECT_EQ(bar->GetButtonSize(), 1);
    EXPECT_TRUE(w->GetTipsEnabled());
    int seconds = -1, tenths = -1;
    w->GetTipDelay(seconds, tenths);
    // The delay is compared as one number of tenths: 0 seconds and 5 tenths make 5. The starting
    // values of -1 would give -11 if GetTipDelay wrote nothing.
    EXPECT_EQ(seconds * 10 + tenths, 5);
    EXPECT_EQ(bar->tipForeground, wsys::Rgb(1, 2, 3));
    ASSERT_TRUE(bar->tipFont);
    EXPECT_EQ(bar->tipFont->Key().family, "serif");
    EXPECT_EQ(bar->Editor(), nullptr) << "closed: the next request makes a new editor";
    driver->Pump();
    bar->OpenEditor();
    EXPECT_NE(bar->Editor(), nullptr);
}

TEST_F(Editors, AClickInARowsBoxSwitchesTheButtonAndBesideItOnlySelects) {
    SelectRow(1);
    EXPECT_EQ(editor->SelectedRow(), 1);
    EXPECT_EQ(Rows()[1], "Rebuild (off)") << "beside the box: only selected";
    // "Rebuild" was loaded switched off, so this first click turns it on and the bar grows from
    // two buttons to three, in list order.
    ClickBox(1);
    EXPECT_EQ(Rows()[1], "Rebuild");
    EXPECT_EQ(OnBar(), (std::vector<std::string>{"Build", "Rebuild", "Open project"})) << "the bar rebuilt at once";
    ClickBox(0);
    EXPECT_EQ(OnBar(), (std::vector<std::string>{"Rebuild", "Open project"}));
    // By keys: Down to the next row, Space switches its button.
    driver->Key(wsys::kKeyDown);
    driver->Key(wsys::kKeySpace);
    // The last click was in the box of row 0. Reaching row 1 with one Down shows that a click in
    // the box also selects its row; had the selection stayed on row 1, Down would have gone past
    // it.
    EXPECT_EQ(editor->SelectedRow(), 1);
    EXPECT_EQ(OnBar(), (std::vector<std::string>{"Open project"}));
    EXPECT_EQ(Rows()[1], "Rebuild (off)");
}

TEST_F(Editors, ADoubleClickEditsTheRowAndASecondRequestWaits) {
    kitui::Rect cell = list->CellRect({2, 0});
    driver->DoubleClickAt(*list, {cell.x + cell.width - 10, cell.y + cell.height / 2});
    driver->Pump();
    ASSERT_TRUE(editor->IsButtonEditorOpen());
    EXPECT_TRUE(editor->IsEditingExisting());
    // Compares pointers: the button editor works on the list's own button, not on a copy of it.
    EXPECT_EQ(ButtonEditor()->Button(), bar->GetButtonList()->ButtonAt(2));
    for (const char *tag : {"AddHurl", "EditHurl", "RemoveHurl"})
        EXPECT_FALSE(Control(std::string("Notebook/Toolbar/") + tag)->IsEnabled()) << tag;
    // The toolbar's edit button is off by now, so the second request is made by a direct call. It
    // must leave the open editor on row 2 and not move it to row 0.
    editor->EditButton(bar->GetButtonList()->ButtonAt(0), true);
    EXPECT_EQ(ButtonEditor()->Button(), bar->GetButtonList()->ButtonAt(2)) << "ignored while open";
    driver->Click(*ButtonEditor()->RowButton(kitui::ConfirmDialog::kCancelId));
    driver->Pump();
    EXPECT_FALSE(editor->IsButtonEditorOpen());
    EXPECT_TRUE(Control("Notebook/Toolbar/EditHurl")->IsEnabled());
    EXPECT_EQ(Rows().size(), 3u) << "an existing button is not deleted by a cancel";
}

TEST_F(Editors, TheSliderSetsTheDelayInTenthsAndApplyingTwiceKeepsTheState) {
    auto *slider = static_cast<delayCntrl *>(Control("Notebook/View/DelaySlider"));
    EXPECT_EQ(slider->GetValue(), 5);
    EXPECT_EQ(slider->Maximum(), 50);
    // The slider counts tenths of a second, up to 50 for 5.0 seconds. 25 shows as "2.5" and splits
    // into 2 seconds and 5 tenths; 7 shows as "0.7" and splits into 0 and 7, which covers a delay
    // below one second.
    for (auto [value, label, seconds, tenths] : {std::tuple{25, "2.5", 2, 5}, std::tuple{7, "0.7", 0, 7}}) {
        slider->SetValue(value);
        slider->ObserveDialogItem();
        EXPECT_EQ(Control("Notebook/View/DelayLabel")->Title(), label);
        int s = -1, t = -1;
        w->GetTipDelay(s, t);
        EXPECT_EQ(s, seconds);
        EXPECT_EQ(t, tenths);
    }
    editor->HandleApply();
    // The tuple holds its own copy of the snapshot's rows and settings, so the second HandleApply
    // can't change what was recorded after the first.
    auto first = std::tuple{SnapshotRows(), editor->SnapshotSize(), editor->SnapshotTips(), editor->SnapshotSeconds(),
                            editor->SnapshotTenths()};
    editor->HandleApply();
    auto second = std::tuple{SnapshotRows(), editor->SnapshotSize(), editor->SnapshotTips(), editor->SnapshotSeconds(),
                             editor->SnapshotTenths()};
    EXPECT_EQ(first, second);
    // Element 4 is the tenths. The last pass of the loop left the slider at 7, so this shows the
    // snapshot took the edited delay and not the initial 5.
    EXPECT_EQ(std::get<4>(second), 7);
}

TEST_F(Editors, ListActionsWithoutASelectionRefuseAndTheEndsStay) {
    // No row is selected when the editor opens. Clearing the messages before each action makes the
    // comparison exact: one message, of kind 3 and number 11, without arguments.
    for (const char *action : {"EditHurl", "RemoveHurl", "MoveUp", "MoveDown"}) {
        shell.messages.clear();
        Press(action);
        EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{3, 11, {}}})) << action;
    }
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Build", "Rebuild (off)", "Open project"}));
    // Moving the first row up or the last row down changes nothing; the rows do not wrap round to
    // the other end.
    SelectRow(0);
    Press("MoveUp");
    SelectRow(2);
    Press("MoveDown");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Build", "Rebuild (off)", "Open project"}));
    // Row 2 is still selected after the MoveDown that had no effect, so "Rebuild" moves from row 2
    // to row 1... and "Open project" takes its place.
    Press("MoveUp");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Build", "Open project", "Rebuild (off)"}));
    // "Rebuild" is switched off, so its change of place in the list does not show on the bar.
    EXPECT_EQ(OnBar(), (std::vector<std::string>{"Build", "Open project"}));
    shell.messages.clear();
    SelectRow(0);
    Press("RemoveHurl");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Open project", "Rebuild (off)"}));
    EXPECT_TRUE(shell.messages.empty());
}

TEST_F(Editors, ANewProgramButtonAppliedJoinsTheBarAndOneCancelledIsGone) {
    Press("AddHurl");
    ASSERT_TRUE(editor->IsButtonEditorOpen());
    EXPECT_FALSE(editor->IsEditingExisting());
    buttonBarButtonEditor &be = *ButtonEditor();
    // A new button is a menu command: switch to a program and type its location.
    driver->Click(*Field("Notebook/Application/CheckBox/ShellToggle"));
    EXPECT_TRUE(be.Find("ShellContainer")->IsShown());
    EXPECT_FALSE(be.Find("MenuContainer")->IsShown());
    // The click puts the keys in the location field, so that Type() writes there.
    driver->Click(*Field("Notebook/Application/ShellContainer/LocationField"));
    driver->Type("lint");
    // The description, tooltip and status texts follow the location while it is typed, none of
    // them having been filled in by hand.
    EXPECT_EQ(Text("DescriptionField"), "lint");
    EXPECT_EQ(Text("TooltipField"), "lint");
    EXPECT_EQ(Text("StatusField"), "lint");
    SetText("ParametersField", "-q %sn");
    driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId));
    driver->Pump();
    EXPECT_FALSE(editor->IsButtonEditorOpen());
    ASSERT_EQ(Rows().size(), 4u);
    buttonBarButton *added = bar->GetButtonList()->ButtonAt(3);
    EXPECT_EQ(added->description, "lint");
    // The name comes from the description, while the tag is "ShellCommand" for a button that
    // starts a program; a menu button's tag is the name of its command.
    EXPECT_EQ(added->name, kit::Name("lint"));
    EXPECT_EQ(added->Tag(), kit::Name("ShellCommand"));
    EXPECT_EQ(added->path, "lint");
    EXPECT_EQ(added->options, "-q %sn");
    EXPECT_TRUE(added->enabled && added->isShellCmd);
    EXPECT_EQ(OnBar().back(), "lint") << "laid out";
    // The button editor is already closed here but is still read through the reference, so the
    // object has to outlive its window.
    ASSERT_TRUE(added->icon && be.DefaultIcon());
    EXPECT_EQ(added->icon->Width(), be.DefaultIcon()->Width()) << "the default pictures";
    EXPECT_TRUE(Control("Notebook/Toolbar/AddHurl")->IsEnabled());
    // Another new one, cancelled.
    Press("AddHurl");
    driver->Click(*ButtonEditor()->RowButton(kitui::ConfirmDialog::kCancelId));
    driver->Pump();
    // The count stays at the 4 reached above: a cancelled new button leaves no row, whereas
    // cancelling the edit of an existing button keeps its row.
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(Editors, AnExistingButtonChangesInPlace) {
    editor->EditButton(bar->GetButtonList()->ButtonAt(0), true);
    EXPECT_EQ(Text("DescriptionField"), "Build");
    EXPECT_FALSE(ButtonEditor()->Find("ShellContainer")->IsShown());
    SetText("DescriptionField", "Build it");
    SetText("TooltipField", "Builds");
    driver->Click(*ButtonEditor()->RowButton(kitui::ConfirmDialog::kOkId));
    driver->Pump();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Build it", "Rebuild (off)", "Open project"}));
    // The tag still names the command although the description has changed, so renaming a button
    // does not change what it is bound to.
    EXPECT_EQ(bar->GetButtonList()->ButtonAt(0)->Tag(), kit::Name("Build"));
    EXPECT_EQ(*bar->GetButtonList()->ButtonAt(0)->tips->Tip(), "Builds");
}

TEST_F(Editors, ChoosingAMenuCommandNamesTheButtonAndPicksItsPictures) {
    Press("AddHurl");
    buttonBarButtonEditor &be = *ButtonEditor();
    ASSERT_TRUE(be.LargePreview()->GetImage() && be.DefaultIcon());
    EXPECT_EQ(be.LargePreview()->GetImage()->Name(), be.DefaultIcon()->Name()) << "no images: the defaults";
    myCombo &combo = *be.Combo();
    kitui::List &commands = *combo.GetList();
    // Returns the first row with this title, or -1 when there is none. The callers pass the result
    // straight on to CellRect, so the title has to be in the command list.
    auto rowOf = [&](const std::string &title) {
        for (int r = 0; r < commands.RowCount(); ++r)
            if (*kitui::CellText(commands.GetCellValue(r, 0)) == title)
                return r;
        return -1;
    };
    kitui::Rect cell = combo.CellRect({rowOf("Save project"), 0});
    driver->ClickAt(combo, {cell.x + 5, cell.y + cell.height / 2});
    EXPECT_EQ(Text("DescriptionField"), "Save project");
    EXPECT_EQ(Text("TooltipField"), "Save project");
    EXPECT_EQ(Text("Textitem"), "Save project");
    EXPECT_EQ(be.LargePreview()->GetImage()->Name(), "Save project");
    EXPECT_EQ(be.SmallPreview()->GetImage()->Name(), "Save project");
    // A command without a picture of its own: the first picture selected, the previews kept.
    combo.ScrollToCell({rowOf("Order by name"), 0});
    // The cell's rectangle is asked for again after the scroll, as scrolling can move the row; the
    // rectangle of the earlier row would send the click elsewhere.
    cell = combo.CellRect({rowOf("Order by name"), 0});
    driver->ClickAt(combo, {cell.x + 5, cell.y + cell.height / 2});
    // The selection in the large picture list goes to its first cell, yet the preview still shows
    // "Save project". The two may differ, and OK takes the preview's picture, as the icon name
    // checked at the end shows.
    EXPECT_EQ(be.LargeList()->GetList()->GetSelectedCell(), (kitui::Cell{0, 0}));
    EXPECT_EQ(be.LargePreview()->GetImage()->Name(), "Save project");
    driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId));
    driver->Pump();
    buttonBarButton *added = bar->GetButtonList()->ButtonAt(3);
    EXPECT_EQ(added->Tag(), kit::Name("Order by name"));
    EXPECT_FALSE(added->isShellCmd);
    EXPECT_EQ(added->icon->Name(), "Save project");
}

TEST_F(Editors, TheRefusalsBringTheApplicationPageToTheFront) {
    Press("AddHurl");
    buttonBarButtonEditor &be = *ButtonEditor();
    auto *notebook = static_cast<kitui::Notebook *>(be.Find("Notebook"));
    // A menu command without a command chosen.
    notebook->SelectPage(2);
    // Another page was brought to the front first, so finding page 0 afterwards proves that the
    // refusal switched pages. The program case below does the same from page 1.
    driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId));
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{3, 11, {}}}));
    EXPECT_EQ(CurrentPage(), 0);
    EXPECT_TRUE(be.IsOpen());
    // A program without a location.
    shell.messages.clear();
    be.ShowShell(true);
    notebook->SelectPage(1);
    driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId));
    EXPECT_EQ(shell.messages, (std::vector<RecordingShell::Message>{{3, 51, {"add "}}}));
    EXPECT_EQ(CurrentPage(), 0);
    EXPECT_TRUE(be.IsOpen());
    // Still the three loaded rows: a new button is not in the list while its editor is open and OK
    // has been refused.
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(Editors, AChosenProgramWithABlankIsQuoted) {
    Press("AddHurl");
    // No chooser window is opened. The apply hook is called directly on a local chooser, and it
    // finds the fields to fill through the chooser's client, which therefore has to be set first.
    pwbfilechsr chooser;
    chooser.client = ButtonEditor();
    ApplyShellCommandPath(chooser, kit::Path("/opt/my tools/lint"));
    EXPECT_EQ(Text("LocationField"), "\"/opt/my tools/lint\"");
    EXPECT_EQ(Text("DescriptionField"), "\"/opt/my tools/lint\"");
    ApplyShellCommandPath(chooser, kit::Path("/usr/bin/lint"));
    // The second path has no blank, so it replaces the first one without quotes.
    EXPECT_EQ(Text("LocationField"), "/usr/bin/lint");
}

// A typed location is kept as a chosen one is: one word of the command line the button starts,
// however it was typed.
TEST_F(Editors, ATypedProgramLocationWithABlankIsQuotedAsAChosenOneIs) {
    // typed goes into the location field, path is what the button must keep, and program is the
    // first word after the command line is split. The cases cover a blank inside, quotes already
    // typed, which must not be doubled, blanks around the path, which are dropped, and a bare
    // name.
    struct Case {
        const char *typed, *path, *program;
    } cases[] = {
        {"/opt/my tools/args", "\"/opt/my tools/args\"", "/opt/my tools/args"},
        {"\"/opt/my tools/args\"", "\"/opt/my tools/args\"", "/opt/my tools/args"},
        {"  /usr/bin/lint ", "/usr/bin/lint", "/usr/bin/lint"},
        {"lint", "lint", "lint"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        Press("AddHurl");
        ButtonEditor()->ShowShell(true);
        SetText("LocationField", c.typed);
        SetText("ParametersField", "-x app.mak");
        driver->Click(*ButtonEditor()->RowButton(kitui::ConfirmDialog::kOkId));
        driver->Pump();
        // Each pass adds one more button at the end of the list, so the new one is the last row
        // and not a fixed row number.
        buttonBarButton *added = bar->GetButtonList()->ButtonAt(bar->GetButtonList()->RowCount() - 1);
        ASSERT_TRUE(added->path);
        EXPECT_EQ(*added->path, c.path);
        // With its quotes, "/opt/my tools/args" stays one word and the line splits into three.
        // Without them it would split at the blank into four: /opt/my, tools/args, -x and app.mak.
        std::vector<std::string> words = SplitCommandLine(*added->path + " " + added->options);
        EXPECT_EQ(words, (std::vector<std::string>{c.program, "-x", "app.mak"}));
    }
}

TEST_F(Editors, AnImageEditedInTheIconEditorShowsInThePreview) {
    editor->EditButton(bar->GetButtonList()->ButtonAt(0), true);
    buttonBarButtonEditor &be = *ButtonEditor();
    static_cast<kitui::Notebook *>(be.Find("Notebook"))->SelectPage(1);
    driver->Pump();
    driver->Click(*Field("Notebook/Icons/EditSmallIcon"));
    iconEditor *images = be.GetIconEditor();
    ASSERT_TRUE(images && images->IsOpen());
    // While the image editor is open, both picture lists and both edit buttons are off, not just
    // those of the small picture being edited.
    for (const char *tag : {"LargeIconList", "SmallIconList", "EditLargeIcon", "EditSmallIcon"})
        EXPECT_FALSE(be.Find(tag)->IsEnabled()) << tag;
    images->Choose(0); // transparent
    images->Paint(0, 0);
    images->Close();
    for (const char *tag : {"LargeIconList", "SmallIconList", "EditLargeIcon", "EditSmallIcon"})
        EXPECT_TRUE(be.Find(tag)->IsEnabled()) << tag;
    // The one painted pixel, at 0,0, must have reached the preview when the image editor closed;
    // no separate apply step is made.
    EXPECT_TRUE(be.SmallPreview()->GetImage()->IsTransparent(0, 0));
    images->Choose(1);
    driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId));
    driver->Pump();
    // The button gets the edited picture when OK is pressed; until then the test has looked only
    // at the preview.
    ASSERT_TRUE(bar->GetButtonList()->ButtonAt(0)->smallIcon);
    EXPECT_TRUE(bar->GetButtonList()->ButtonAt(0)->smallIcon->IsTransparent(0, 0));
}

// By keys: Enter on "Edit large..." opens the image editor with the keys, Escape closes it, and the
// keys are back on the button, which the editor had turned off while it was open.
TEST_F(Editors, TheIconEditorClosedByEscapeGivesTheKeysBackToItsButton) {
    editor->EditButton(bar->GetButtonList()->ButtonAt(0), true);
    buttonBarButtonEditor &be = *ButtonEditor();
    static_cast<kitui::Notebook *>(be.Find("Notebook"))->SelectPage(1);
    kitui::Item *edit = Field("Notebook/Icons/EditLargeIcon");
    // The focus is set first so that Enter presses this button; the test later expects the focus
    // back on this same item.
    edit->SetFocus();
    driver->Key(wsys::kKeyEnter);
    iconEditor *images = be.GetIconEditor();
    ASSERT_TRUE(images && images->IsOpen());
    EXPECT_EQ(wsys::GetActiveWindow(), images->Handle());
    driver->Key(wsys::kKeyEscape);
    EXPECT_FALSE(images->IsOpen());
    // The active window must be the button editor, not the bar editor that opened it, and the
    // focus must be on the very item that had it before.
    EXPECT_EQ(wsys::GetActiveWindow(), be.Handle());
    EXPECT_EQ(wsys::GetFocus(), edit->Handle());
}

// By keys: Enter on "Add..." opens the button editor, Escape closes it, and the keys are back on
// "Add...", which the bar editor turns off while the button editor is open.
TEST_F(Editors, TheButtonEditorClosedByEscapeGivesTheKeysBackToTheButtonThatOpenedIt) {
    kitui::Item *add = Control("Notebook/Toolbar/AddHurl");
    add->SetFocus();
    driver->Key(wsys::kKeyEnter);
    driver->Pump();
    ASSERT_TRUE(editor->IsButtonEditorOpen());
    EXPECT_EQ(wsys::GetActiveWindow(), ButtonEditor()->Handle());
    // The button that had the keys is off while the button editor is open, so it has to be on
    // again before the keys can return to it.
    EXPECT_FALSE(add->IsEnabled());
    driver->Key(wsys::kKeyEscape);
    driver->Pump();
    EXPECT_FALSE(editor->IsButtonEditorOpen());
    EXPECT_EQ(wsys::GetActiveWindow(), editor->Handle());
    EXPECT_EQ(wsys::GetFocus(), add->Handle());
}

// The image editor opened from the button editor closes with it, whichever way the button editor
// closes, and gives the icon lists and edit buttons back.
TEST_F(Editors, TheIconEditorClosesWithTheButtonEditorHoweverItCloses) {
    // Each route closes the button editor in its own way, and the checks after it are the same for
    // them all. OK and Cancel go through the dialog's buttons; the other two close the window
    // without pressing either.
    const std::vector<std::pair<const char *, std::function<void(buttonBarButtonEditor &)>>> routes{
        {"OK", [&](buttonBarButtonEditor &be) { driver->Click(*be.RowButton(kitui::ConfirmDialog::kOkId)); }},
        {"Cancel", [&](buttonBarButtonEditor &be) { driver->Click(*be.RowButton(kitui::ConfirmDialog::kCancelId)); }},
        {"the close box", [&](buttonBarButtonEditor &be) { driver->Layer().RequestClose(be.Handle()); }},
        {"its leader closing its followers", [&](buttonBarButtonEditor &) {
             // Works on a copy of the follower list, so that windows closing during the loop can't
             // disturb the walk.
             const std::vector<kitui::Window *> followers = editor->Followers();
             for (kitui::Window *f : followers)
                 f->Close();
         }},
    };
    for (const auto &[route, close] : routes) {
        SCOPED_TRACE(route);
        // A request is ignored while a button editor is open, so each pass depends on the one
        // before having really closed it.
        editor->EditButton(bar->GetButtonList()->ButtonAt(0), true);
        buttonBarButtonEditor &be = *ButtonEditor();
        ASSERT_TRUE(be.IsOpen());
        static_cast<kitui::Notebook *>(be.Find("Notebook"))->SelectPage(1);
        driver->Pump();
        driver->Click(*Field("Notebook/Icons/EditSmallIcon"));
        iconEditor *images = be.GetIconEditor();
        ASSERT_TRUE(images && images->IsOpen());
        close(be);
        driver->Pump();
        EXPECT_FALSE(be.IsOpen());
        EXPECT_FALSE(images->IsOpen());
        // The items are looked up in the button editor after it has closed: the lists and buttons
        // must be on again by then, or the next opening would start with them greyed out.
        for (const char *tag : {"LargeIconList", "SmallIconList", "EditLargeIcon", "EditSmallIcon"})
            EXPECT_TRUE(be.Find(tag)->IsEnabled()) << tag;
        EXPECT_TRUE(Control("Notebook/Toolbar/EditHurl")->IsEnabled()) << "the bar editor's list is free again";
    }
}

} // namespace
} // namespace pwb
