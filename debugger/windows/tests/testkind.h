// A window kind for the tests of the element layer: one control of every subkind, a menu bar with
// a command, a toggle, separators and a cascade, a push button and a button of a row that mirror
// menu items.
#pragma once

#include "debugger/windows/element.h"

// These ids tie the tables together: the menu entries carry them, and the element rows of
// TestKindUI refer to them for menu items and for buttons that mirror one.
inline constexpr int kTestTrace = 10001, kTestRun = 10002, kTestMore = 10003, kTestDeepOne = 10004,
                     kTestDeepTwo = 10005, kTestStep = 10006;

// One log for the whole test program, filled by TestMenuCB with the window id and the item id,
// such as "7 10002" for Run in window 7. Nothing here empties it, so entries of earlier tests stay
// until a test clears them.
inline std::vector<std::string> testMenuCalls;
inline void TestMenuCB(int windowId, int itemId) {
    testMenuCalls.push_back(std::to_string(windowId) + " " + std::to_string(itemId));
}

// The cascade is written flat: the entries after More belong to it up to the first kMenuEnd, and
// the menu then goes on with a separator and Step until the second one. Removing the first end
// mark would pull Step into the cascade. More has no callback, since it only opens its entries.
inline constexpr MenuItemDef kTestFileMenu[] = {
    {kTestTrace, "Trace", 'T', kMenuToggle, TestMenuCB, 0, "Trace the run"},
    {kTestRun, "Run", 'R', kMenuCommand, TestMenuCB, 0, "Run the program"},
    {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr},
    {kTestMore, "More", 'M', kMenuCascade, nullptr, 0, "More entries"},
    {kTestDeepOne, "Deep one", 'o', kMenuCommand, TestMenuCB, 0, "First of the cascade"},
    {kTestDeepTwo, "Deep two", 'w', kMenuCommand, TestMenuCB, 0, "Second of the cascade"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
    {kMenuSeparator, nullptr, kNoMnemonic, kMenuCommand, nullptr, 0, nullptr},
    {kTestStep, "Step", 'S', kMenuCommand, TestMenuCB, 0, "One step"},
    {kMenuEnd, nullptr, 0, 0, nullptr, 0, nullptr},
};
// The entry with a null name ends the bar.
inline constexpr MenuBarDef kTestMenuBar[] = {
    {"File", 'F', kTestFileMenu, "The test menu"},
    {nullptr, 0, nullptr, nullptr},
};

// The entry with id 0 ends the list. Element row 19 refers to the first of these buttons.
inline const GwButtonEntry kTestRowButtons[] = {{301, "First"}, {302, "Second"}, {0, nullptr}};
inline const GwButtonTable kTestRow = {1, 2, kTestRowButtons};

// BuildLayout fills the pointers and MapElement reaches the controls through them, so the layout
// must be built before an element is used. They start as null, and stay so when no window can be
// made.
struct TestKindUI {
    GwWindow *window = nullptr;
    DebuggerWindow *owner = nullptr;
    GuiElement element;
    GwForm *form = nullptr;
    GwEdit *edit = nullptr;
    GwStatic *label = nullptr;
    GwComboControl *choice = nullptr;
    GwListSubwindow *list = nullptr;
    GwFileDialog *file = nullptr;
    GwDataDialog *data = nullptr;
    GwPromptDialog *prompt = nullptr;
    GwComboBox *combo = nullptr;
    GwSourceWindow *source = nullptr;
    GwColourDialog *colour = nullptr;
    GwMessageDialog *message = nullptr;
    GwIconButton *button = nullptr;
    GwRichTextSubwindow *pane = nullptr;
    GwEntrySubwindow *entry = nullptr;
    GwButtonWindow *row = nullptr;
    // Entries are added in groups after the controls exist, and the five dialogs share one entry.
    std::vector<std::string> created; // the controls in the order they were made

    // Only the dialogs are deleted here: they are never added to the window as children, unlike
    // the form and the panes. After a failed BuildLayout the pointers are null and the deletes do
    // nothing.
    ~TestKindUI() {
        delete file;
        delete data;
        delete prompt;
        delete colour;
        delete message;
    }

    // Returns 1 when the layout is built and 0 when there is no window. The panes are made from
    // top to bottom because each is attached to the one before it, which must already exist.
    int BuildLayout(const WindowOptions &settings) {
        // Static, so the tables are built once and the pointer handed to the window stays valid
        // after this method returns.
        static const GwMenuTables tables(kTestMenuBar);
        GwWindowDesc desc{0, "Test kind", 560, 600, -1, -1, nullptr, nullptr, 1};
        window = MakeKindWindow(desc, settings, &tables);
        // Nothing else has been made yet, so leaving here needs no cleanup.
        if (!window)
            return 0;
        // The shared element needs the window before MapElement is first called.
        element.window = window;
        form = new GwForm(gwWindowManager.NextId());
        form->Create(this, window, 1, 540, 120, {26, "Form", 0});
        window->AddChild(form);
        created.push_back("form");
        edit = new GwEdit(101);
        edit->Initialise(form, 120, 20, {51, 5, 52, 20, 0});
        label = new GwStatic(102);
        label->Initialise(form, 100, 20, {26, "static", 51, 140, 52, 20, 0});
        choice = new GwComboControl(103);
        choice->Create(form, 0, {26, "Pick", 44, "red", 44, "green", 44, "blue", 51, 250, 52, 20, 0});
        combo = new GwComboBox(104);
        combo->Create(this, form, 100, 0, {51, 5, 52, 60, 0});
        const char *colours[] = {"red", "green"};
        combo->SetItems(colours, 2);
        button = new GwIconButton(105);
        button->Create(form, 60, 24, {26, "Run", 51, 140, 52, 60, 0});
        created.insert(created.end(), {"edit", "static", "choice", "combo", "button"});
        list = new GwListSubwindow(gwWindowManager.NextId());
        // The list hangs on the form, and each pane below hangs on its predecessor in the same
        // way. The cast makes the attached pointer a GwSubwindow *, whatever the control's own
        // class.
        list->Create(window, 540, 90,
                     {26, "List", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(form), 0});
        window->AddChild(list);
        source = new GwSourceWindow(gwWindowManager.NextId());
        source->Initialise(window, 540, 90,
                           {26, "Source", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(list), 0});
        window->AddChild(source);
        pane = new GwRichTextSubwindow(gwWindowManager.NextId());
        pane->Create(window, 540, 70,
                     {26, "Pane", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(source), 0});
        window->AddChild(pane);
        entry = new GwEntrySubwindow(gwWindowManager.NextId());
        entry->Create(window, 540, 45,
                      {26, "Entry", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(pane), 0});
        window->AddChild(entry);
        row = new GwButtonWindow(gwWindowManager.NextId());
        row->Init(window, 540, 40,
                  {36, &kTestRow, 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(entry), 0});
        window->AddChild(row);
        created.insert(created.end(), {"list", "source", "pane", "entry", "row"});
        // The window is managed once all its children are in place, and the dialogs are made after
        // that, as the order in created shows.
        window->Manage(1);
        created.push_back("manage");
        file = new GwFileDialog(&gwApplication);
        file->Initialise(window, {57, "*.lku", 0});
        data = new GwDataDialog(&gwApplication);
        data->Init(window, {66, "GW_PROMPT_DLG", 0});
        prompt = new GwPromptDialog(&gwApplication);
        prompt->Initialise(window, {59, "Name:", 0});
        colour = new GwColourDialog();
        colour->Initialise(&gwApplication, window, {26, "Colour", 0});
        message = new GwMessageDialog(&gwApplication);
        message->Initialise(window, {59, "Sure?", 0});
        created.push_back("dialogs");
        return 1;
    }

    // Turns an index from 1 to 20 into the element for that control. The rows name members and not
    // objects, so one constant table serves each instance and *this supplies the actual controls.
    // Menu items have no member and are found by item id; row 20 points into the cascade. Row 16
    // is a button that mirrors Run. Row 19 has no subkind or control of its own: it names button 1
    // of the row container and mirrors Step.
    GuiElement &MapElement(int index) {
        static constexpr ElementRow<TestKindUI> kTable[] = {
            {1, ElementTitle, 0, nullptr, -1, -1},
            {2, ElementMessageLine, 0, nullptr, -1, -1},
            {3, ElementStatusLine, 0, Field<&TestKindUI::edit>, -1, -1},
            {4, ElementControl, kSubEdit, Field<&TestKindUI::edit>, -1, -1},
            {5, ElementControl, kSubStatic, Field<&TestKindUI::label>, -1, -1},
            {6, ElementControl, kSubComboControl, Field<&TestKindUI::choice>, -1, -1},
            {7, ElementControl, kSubList, Field<&TestKindUI::list>, -1, -1},
            {8, ElementControl, kSubFileDialog, Field<&TestKindUI::file>, -1, -1},
            {9, ElementControl, kSubDataDialog, Field<&TestKindUI::data>, -1, -1},
            {10, ElementControl, kSubPromptDialog, Field<&TestKindUI::prompt>, -1, -1},
            {11, ElementControl, kSubMenuItem, nullptr, kTestTrace, -1},
            {12, ElementControl, kSubComboBox, Field<&TestKindUI::combo>, -1, -1},
            {13, ElementControl, kSubSource, Field<&TestKindUI::source>, -1, -1},
            {14, ElementControl, kSubColourDialog, Field<&TestKindUI::colour>, -1, -1},
            {15, ElementControl, kSubMessageDialog, Field<&TestKindUI::message>, -1, -1},
            {16, ElementControl, kSubButton, Field<&TestKindUI::button>, -1, kTestRun},
            {17, ElementControl, kSubRichText, Field<&TestKindUI::pane>, -1, -1},
            {18, ElementControl, kSubEntry, Field<&TestKindUI::entry>, -1, -1},
            {19, ElementControl, 0, nullptr, 1, kTestStep, Field<&TestKindUI::row>, kContainerButtonRow},
            {20, ElementControl, kSubMenuItem, nullptr, kTestDeepOne, -1},
        };
        return MapElementFrom<TestKindUI>(*this, kTable, index);
    }
};
