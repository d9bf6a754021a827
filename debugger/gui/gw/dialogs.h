// Gw dialogs: message, list, prompt, file, source directory, colour and data dialogs. Included by
// gw.h.
#pragma once

// Results: 0 accepted (OK, Yes), 1 No (message dialog), 2 cancelled or nothing chosen.
inline constexpr int kGwAccepted = 0, kGwNo = 1, kGwCancelled = 2;
// The callback of every dialog: (client data, result, value, 0). For modeless list, prompt and data
// dialogs, 0 closes the dialog and nonzero keeps it open.
using GwDialogCallback = int (*)(std::intptr_t clientData, int result, void *value, int);

// The dialog templates of the program, found by name (GW_LIST_DLG and GW_PROMPT_DLG are built in);
// the windows that use data dialogs register theirs.
void GwRegisterDialog(const wsys::DialogTemplate *dialog);
const wsys::DialogTemplate *GwFindDialog(std::string_view name);
extern const wsys::DialogTemplate gwListDialogTemplate;
extern const wsys::DialogTemplate gwPromptDialogTemplate;

// What the dialogs share.
class GwDialog : public GwObject {
  public:
    GwWindow *ownerWindow = nullptr;
    std::string title;
    GwDialogCallback callback = nullptr;
    std::intptr_t clientData = 0;
    int returnMode = 0;

  protected:
    // Reads 1, 2, 26 and 61: false for any other number.
    bool TakeCommon(int argType, GwArgReader &reader);
    wsys::Handle OwnerHandle() const { return ownerWindow ? ownerWindow->handle : 0; }
    bool Showing() const { return handle != 0 && wsys::IsWindow(handle); }
};

class GwMessageDialog : public GwDialog {
  public:
    explicit GwMessageDialog(GwApplication *) { title = "Warning"; }
    void Initialise(GwWindow *owner, GwArgs args);
    void Initialise(GwWindow *owner, GwArgList args) { Initialise(owner, GwArgs(args.begin(), args.size())); }
    int Display();

    std::string text = " ";
    int buttons = 23;
    int result = kGwCancelled;

  private:
    bool showing_ = false;
};

class GwListDialog : public GwDialog {
  public:
    explicit GwListDialog(GwApplication *) { title = "Select Item"; }
    void Initialise(GwWindow *owner, GwArgs args);
    void Initialise(GwWindow *owner, GwArgList args) { Initialise(owner, GwArgs(args.begin(), args.size())); }
    // items: a null-terminated array. The chosen text in return mode (the caller frees it), else 0.
    char *Display(const char *const *items);

    std::string prompt = "Select Item";
    int modal = 1;
    const char *const *items = nullptr;
    std::optional<std::string> chosen;

  private:
    static wsys::Word Procedure(wsys::Handle dialog, wsys::MessageType type, wsys::Word w, wsys::Word l);
    void Finish(int result);
};

class GwPromptDialog : public GwDialog {
  public:
    explicit GwPromptDialog(GwApplication *) { title = "Enter text"; }
    void Initialise(GwWindow *owner, GwArgs args);
    void Initialise(GwWindow *owner, GwArgList args) { Initialise(owner, GwArgs(args.begin(), args.size())); }
    // The entered text in return mode (the caller frees it), else 0.
    char *Display();

    std::string prompt = "Enter text";
    std::string defaultText;
    int modal = 1;
    std::optional<std::string> entered;
    wsys::Procedure oldProcedure = nullptr;

  private:
    static wsys::Word Procedure(wsys::Handle dialog, wsys::MessageType type, wsys::Word w, wsys::Word l);
    void Finish(int result);
};

class GwFileDialog : public GwDialog {
  public:
    explicit GwFileDialog(GwApplication *) { title = "Select File"; }
    void Initialise(GwWindow *owner, GwArgs args);
    void Initialise(GwWindow *owner, GwArgList args) { Initialise(owner, GwArgs(args.begin(), args.size())); }
    // The path in return mode (the caller frees it), else 0.
    char *Display();

    const GwObject *ownerDialog = nullptr;
    std::string pattern;
    int mode = 24; // 25 saves
    std::optional<std::string> path;
    // Saving: the names the program writes for a chosen path, where it completes the name itself;
    // the chooser asks about them and refuses a pipe or a device among them (wsys::FileChooser).
    std::function<std::vector<std::string>(const std::string &path)> namesWritten;

  private:
    bool showing_ = false;
};

class GwSourceFileDialog : public GwObject {
  public:
    // The directory of the chosen path (a new text), or null when cancelled.
    char *Ask(GwWindow *owner, const char *title, const char *initialName);
    std::optional<std::string> path;
};
// Asks for a file and answers its directory (a new text the caller frees), or null.
char *AskFileName(GwApplication *application, GwWindow *owner, const char *title, const char *initialName);

class GwColourDialog : public GwDialog {
  public:
    GwColourDialog();
    void Initialise(GwApplication *application, GwWindow *owner, GwArgs args);
    void Initialise(GwApplication *application, GwWindow *owner, GwArgList args) {
        Initialise(application, owner, GwArgs(args.begin(), args.size()));
    }
    void Display();

    int colour[3] = {0, 0, 0};
    wsys::Colour customColours[16];

  private:
    bool showing_ = false;
};

// One option of a data dialog.
class GwDataItem : public GwObject {
  public:
    std::string label;        // at most 79 characters
    std::string initialValue; // at most 79 characters
    bool hasInitialValue = false;
    int kind = 0;
    int buttonId = 0;
};

// One result of a data dialog: {control id, text}; the last is {0, null}.
struct GwDataResult {
    int id;
    const char *text;
};

class GwDataDialog : public GwDialog {
  public:
    explicit GwDataDialog(GwApplication *application) : application_(application) { title = "Enter text"; }
    void Init(GwWindow *owner, GwArgs args);
    void Init(GwWindow *owner, GwArgList args) { Init(owner, GwArgs(args.begin(), args.size())); }
    int Display();

    std::string resourceName;
    int modal = 1;
    GwObjectList dataItems;
    int valueCount = 0;
    GwDataResult *results = nullptr; // valid during the callback only

  private:
    static wsys::Word Procedure(wsys::Handle dialog, wsys::MessageType type, wsys::Word w, wsys::Word l);
    void Collect(std::vector<std::string> &texts, std::vector<GwDataResult> &pairs);
    void Deliver();
    GwApplication *application_;
    std::vector<std::string> resultTexts_;
    std::vector<GwDataResult> resultPairs_;
};
