// Gw forms and their controls, and the radio and button windows. Included by gw.h.
#pragma once

class GwForm;

// A text handed over to its receiver, who frees it with std::free.
char *GwNewText(std::string_view text);

// Shows the subwindow's help text when the pointer comes over another control than last time.
void GwShowHelpOnce(GwSubwindow *subwindow, wsys::Handle control);

// The callback of icon buttons, toggles and edits: (window id, control id or state, text).
using GwControlCallback = void (*)(int windowId, int value, const char *text);
// The callback of combo boxes and combo controls: (form, a new text the callback owns, owner).
using GwComboCallback = void (*)(GwForm *form, char *text, void *owner);

// The base of the controls of a form.
class GwControl : public GwObject {
  public:
    explicit GwControl(int controlId) { id = controlId; }
    ~GwControl() override; // deletes the brush
    void Dump() override;

    // Slot 4: the control draws its text in the label font in use (a font replaced is deleted, so
    // no control may keep it).
    virtual void SetSensitive(int flag);                                                       // 2
    virtual void FixedFontChanged() {}                                                         // 3
    virtual void LabelFontChanged();                                                           // 4
    virtual int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam); // 5

    // The id of the window of the form (0 without a form).
    int WindowId() const;
    // Reads one ArgType every control takes (1, 2, 3, 26, 37, 51, 52; 10-25 and 27 ignored): false
    // when the number is not one of them.
    bool TakeArgType(int argType, GwArgReader &reader);
    // Makes the control's window in the form's frame at (x, y) with the size, the object in its
    // user-data word when `attach`; the brush; added to the form.
    void MakeWindow(GwForm *owningForm, wsys::WindowClass windowClass, std::uint32_t style,
                    const std::string &text, bool attach);

    GwArg callback = nullptr; // a function of the class's own callback type
    std::intptr_t clientData = 0;
    const char *helpText = nullptr;
    std::string label; // at most 139 characters
    GwForm *form = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
    wsys::Brush brush = 0;
};

class GwStatic : public GwControl {
  public:
    explicit GwStatic(int controlId) : GwControl(controlId) {}
    void Initialise(GwForm *form, int width, int height, GwArgs args);
    void Initialise(GwForm *form, int w, int h, GwArgList args) {
        Initialise(form, w, h, GwArgs(args.begin(), args.size()));
    }
    void SetText(const char *text);
};

class GwEdit : public GwControl {
  public:
    explicit GwEdit(int controlId) : GwControl(controlId) {}
    void Initialise(GwForm *form, int width, int height, GwArgs args);
    void Initialise(GwForm *form, int w, int h, GwArgList args) {
        Initialise(form, w, h, GwArgs(args.begin(), args.size()));
    }
    // An edit field draws in the fixed font, not in the label font.
    void FixedFontChanged() override;
    void LabelFontChanged() override {}
    int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    // At most 79 characters into a buffer of 80 bytes.
    void GetText(char *buffer);
    void SetText(const char *text); // at most 79 characters

    int editable = 1;
    GwControlCallback keyCallback = nullptr;
    wsys::Procedure oldProcedure = nullptr;

  private:
    static wsys::Word Procedure(wsys::Handle edit, wsys::MessageType message, wsys::Word wParam,
                                wsys::Word lParam);
};

class GwIconButton : public GwControl {
  public:
    explicit GwIconButton(int controlId) : GwControl(controlId) {}
    void Create(GwForm *form, int width, int height, GwArgs args);
    void Create(GwForm *form, int w, int h, GwArgList args) {
        Create(form, w, h, GwArgs(args.begin(), args.size()));
    }
    int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
};

class GwToggle : public GwControl {
  public:
    explicit GwToggle(int controlId) : GwControl(controlId) {}
    void Initialise(GwForm *form, int width, int height, GwArgs args);
    void Initialise(GwForm *form, int w, int h, GwArgList args) {
        Initialise(form, w, h, GwArgs(args.begin(), args.size()));
    }
    int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    int GetState();
    void SetState(int flag, int = 0);

    int state = 0;
};

class GwComboItem : public GwObject {
  public:
    explicit GwComboItem(std::string_view itemText);
    std::string text; // at most 63 characters
};

class GwComboBox : public GwControl {
  public:
    explicit GwComboBox(int controlId) : GwControl(controlId) { items.owns = 1; }
    void Create(void *owner, GwForm *form, int width, int height, GwArgs args);
    void Create(void *o, GwForm *form, int w, int h, GwArgList args) {
        Create(o, form, w, h, GwArgs(args.begin(), args.size()));
    }
    void LabelFontChanged() override;
    int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;

    void AddItem(const char *text);
    void SetItems(const char *const *texts, int count);
    void SelectItem(int n); // 1-based
    int SelectText(const char *text);
    char *GetText();                // a new text (at most 511 characters), null when empty
    void SetText(const char *text); // at most 127 characters
    void DeleteAllItems();

    GwObjectList items;
    void *owner = nullptr;
    int maxItems = 0;
    int editable = 1;
    wsys::Procedure editProcedure = nullptr;
    wsys::Handle edit = 0;

  private:
    void RemoveOldest();
    std::unordered_map<std::string, int> index_; // how many items hold each text
    static wsys::Word EditProcedure(wsys::Handle edit, wsys::MessageType message, wsys::Word wParam,
                                    wsys::Word lParam);
};

class GwComboControl : public GwControl {
  public:
    explicit GwComboControl(int controlId) : GwControl(controlId) {}
    ~GwComboControl() override; // destroys the list window
    void Create(GwForm *form, int rebuild, GwArgs args);
    void Create(GwForm *form, int rebuild, GwArgList args) {
        Create(form, rebuild, GwArgs(args.begin(), args.size()));
    }
    void SetSensitive(int flag) override;
    void LabelFontChanged() override;
    int MSWndMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    void SelectItem(int n); // 1-based
    int SelectText(const char *text);

    std::vector<std::string> items; // each at most 63 characters
    void *owner = nullptr;
    int comboWidth = 140;
    wsys::Handle labelWindow = 0;
    wsys::Handle listWindow = 0;
};

class GwForm : public GwSubwindow {
  public:
    explicit GwForm(int formId) : GwSubwindow(formId) { placesOwnContent_ = true; }
    void Create(void *owner, GwWindow *window, int flag, int width, int height, GwArgs args);
    void Create(void *o, GwWindow *window, int flag, int w, int h, GwArgList args) {
        Create(o, window, flag, w, h, GwArgs(args.begin(), args.size()));
    }
    void AddControl(GwControl *control);
    void LabelFontChanged() override;
    wsys::Procedure GetOldProcedure() override { return oldProcedure; }
    void FixedFontChanged() override;
    // Places the controls for the fonts they draw with. The places they were made at are meant for
    // the fonts of 8 points: a control whose text needs more room than it was made with gets it, and
    // the controls beside and below it move on by as much, keeping their gaps; a form of a fixed
    // height grows by what its controls grew. With fonts that fit, every control stands where it was
    // made. True when a control or the form's height changed.
    bool Arrange();

    void *owner = nullptr;
    GwObjectList controls;
    wsys::Procedure oldProcedure = nullptr;

  private:
    std::map<wsys::Handle, wsys::Rect> madeAt_; // each control window's place as it was made
    int formHeight_ = -1;                       // the fixed height the form was made with
};

wsys::Word GwFormWndProc(wsys::Handle frame, wsys::MessageType message, wsys::Word wParam, wsys::Word lParam);

// ---- Button groups

struct GwButtonEntry {
    int id;
    const char *label;
};
struct GwButtonTable {
    int rows;
    int columns;
    const GwButtonEntry *entries; // column by column; ends with id 0
};

class GwButtonData : public GwObject {
  public:
    int enabled = 1;
    std::string label; // at most 63 characters
};

// What radio and button windows share: a frame and a grid of buttons from a table.
class GwButtonGroup : public GwSubwindow {
  public:
    explicit GwButtonGroup(int groupId) : GwSubwindow(groupId) { placesOwnContent_ = true; }
    wsys::Procedure GetOldProcedure() override { return oldProcedure; }
    wsys::Word HandleMessage(wsys::MessageType message, wsys::Word wParam, wsys::Word lParam) override;
    int ContainsControl(std::uint32_t control) override;
    void LabelFontChanged() override;
    // `format` names the class in its two messages of SetSensitivity.
    void SetSensitivity(int buttonId, int flag);

    const GwButtonTable *table = nullptr;
    // The width given (ArgType 55), and the width the buttons have: the given one, or more where the
    // widest label needs more in the label font in use.
    int givenWidth = 53, buttonWidth = 53;
    // The buttons' height: 20 pixels, or more where the label font's line needs more; and how much
    // lower than in a font of 8 points the caption's line makes the first row.
    int buttonHeight = 20, captionDrop = 0;
    GwObjectList buttons;
    wsys::Procedure oldProcedure = nullptr;

  protected:
    // Makes the buttons of the table, or reports what is missing; `name` is the class's name.
    void MakeButtons(const char *name, wsys::WindowClass windowClass);
    // Makes the buttons as wide as the widest label needs, at least the given width, and as high as
    // the label font's line needs; a group of a fixed height is at least as high as its rows need.
    void FitButtons();
    void PlaceButtons();
    virtual wsys::Point Place(int column, int row) const = 0;
    GwButtonData *ButtonOf(std::uint32_t handle);
    const char *className_ = "";
    int groupHeight_ = -1; // the fixed height the group was made with
    wsys::WindowClass buttonClass_ = wsys::WindowClass::kPushButton;
};

class GwRadioWindow : public GwButtonGroup {
  public:
    explicit GwRadioWindow(int windowId) : GwButtonGroup(windowId) {}
    void Init(GwWindow *window, int width, int height, GwArgs args);
    void Init(GwWindow *window, int w, int h, GwArgList args) {
        Init(window, w, h, GwArgs(args.begin(), args.size()));
    }
    wsys::Brush ContainedColour(wsys::Canvas *dc, std::uint32_t control) override;
    void Resize(int areaWidth, int areaHeight) override;
    int GetSelected();
    void SetSelected(int index);

  protected:
    wsys::Point Place(int column, int row) const override;
};

class GwButtonWindow : public GwButtonGroup {
  public:
    explicit GwButtonWindow(int windowId) : GwButtonGroup(windowId) {}
    void Init(GwWindow *window, int width, int height, GwArgs args);
    void Init(GwWindow *window, int w, int h, GwArgList args) {
        Init(window, w, h, GwArgs(args.begin(), args.size()));
    }
    wsys::Brush ContainedColour(wsys::Canvas *, std::uint32_t) override { return 0; }
    // The buttons follow their frame where the layout moves it (a subwindow above grew for its font).
    void Resize(int areaWidth, int areaHeight) override;

    int frameVisible = 1;

  protected:
    wsys::Point Place(int column, int row) const override;
};
