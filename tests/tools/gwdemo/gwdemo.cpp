// gwdemo: one Gw window built with the toolkit's public operations, as the debugger's windows are.
// It prints one line per callback ("menu 10001", "toggle 10002 8", "terminate 21").
//
//   gwdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--scene NAME] [--display NAME]
//
// --headless   the headless backend (default: X11 on $DISPLAY)
// --dump       print the window's dump after the first layout, and exit
// --check-layout  headless on the installed fonts: print every text wider than its control after
//              the first paint, and exit (1 when there is any)
// --screenshot write the window as PNG after the first paint, and exit (X11)
// --scene      "main" (the default); "console": a history list, an output pane and an entry that
//              prints "command TEXT" on Enter; "geometry": place the window at 200,150 400x300 and
//              print what GetGeometry reads back; "source" with --file FILE: the source view;
//              "form": a form with its controls and a radio and a button window beside it, printing
//              each callback; "dialogs": a Dialogs menu whose entries open each dialog and print its
//              result; "list": a list of 500 rows printing "top N" when it scrolls, and an entry printing
//              "activate TEXT" on Enter
#include "debugger/gui/gw/gw.h"
#include "debugger/gui/gw/pump.h"
#include "platform/window/headless.h"
#include "tests/tools/demowindows.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A negative b means that the format takes one number, so a format with two needs a b of 0 or
// more.
void Print(const char *format, int a, int b = -1) {
    if (b < 0)
        std::printf(format, a);
    else
        std::printf(format, a, b);
    // Output to a pipe is buffered in blocks; the flush lets a reading program see each line as
    // its callback happens.
    std::fflush(stdout);
}

void OnMenu(int, int entry, std::intptr_t) { Print("menu %d\n", entry); }
void OnToggle(int, int entry, std::intptr_t state) {
    Print("toggle %d %d\n", entry, static_cast<int>(state));
}

// The table is flat: the entries between the cascade row 10004 and its end row 10007 belong to
// "More", so 10008 is in the File menu again. The row with id 0 ends the table.
const GwMenuDesc kFile[] = {
    {10001, "Open", 'O', kGwMenuPush, OnMenu, 0, "Opens a file"},
    {10002, "Trace", 'T', kGwMenuToggle, OnToggle, 0, "Switches the trace"},
    {10003, "", ' ', kGwMenuSeparator, nullptr, 0, nullptr},
    {10004, "More", 'M', kGwMenuCascade, nullptr, 0, "More entries"},
    {10005, "Deeper", 'D', kGwMenuPush, OnMenu, 0, "An entry in a cascade"},
    {10006, "Deepest", 'p', kGwMenuPush, OnMenu, 0, "Another one"},
    {10007, "", ' ', kGwMenuCascadeEnd, nullptr, 0, nullptr},
    {10008, "Run to main", 'n', kGwMenuPush, OnMenu, 0, "Runs to main"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuDesc kView[] = {
    {10020, "Refresh", 'R', kGwMenuPush, OnMenu, 0, "Refreshes the view"},
    {10021, "Wrap lines", 'W', kGwMenuToggle, OnToggle, 0, "Wraps long lines"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
// The bar ends at the row with a null name, while the menus it points to end at a row with id 0.
const GwMenuBarDesc kBar[] = {
    {"File", 'F', kFile, "File operations"},
    {"View", 'V', kView, "View settings"},
    {nullptr, 0, nullptr, nullptr},
};

// A framed area, as every subwindow of the debugger's windows has.
class Panel : public GwSubwindow {
  public:
    // The arguments are a flat run of type numbers, each followed by what that type needs.
    // TakeBaseArgType takes those values from the same reader, so that the next Next() stands on a
    // type again. A type of 0 ends the loop, which is why the lists end with 0.
    Panel(GwWindow *window, int width, int height, GwArgList args) : GwSubwindow(gwWindowManager.NextId()) {
        GwArgReader reader(GwArgs(args.begin(), args.size()), "Panel::Create - unrecognised ArgType %d");
        while (int argType = reader.Next())
            TakeBaseArgType(argType, reader);
        // The arguments have been read by now, and the panel then adds itself to the window. Fill
        // can therefore drop the pointers of panels that no other panel refers to.
        Create(window, width, height, 1, 1);
        window->AddChild(this);
    }
};

// Four captioned subwindows placed by every attachment kind: form, none, widget, bottom-aligned and
// position.
void Fill(GwWindow *w) {
    // Kept in a variable because Registers and Output name it as the neighbour they attach to. A
    // panel has to exist before another one's list can point to it, so Source comes before both,
    // and Status before Output.
    auto *source =
        new Panel(w, 300, 200, {26, "Source", 11, kGwAttachNone, 15, 60, 13, kGwAttachNone, 17, 50, 0});
    new Panel(w, 200, 200,
              {26, "Registers", 10, kGwAttachWidget, 18, static_cast<GwSubwindow *>(source), 13,
               kGwAttachNone, 17, 50, 0});
    auto *status =
        new Panel(w, 200, 70, {26, "Status", 12, kGwAttachBottomAligned, 51, 10, 13, kGwAttachForm, 0});
    new Panel(w, 200, 100,
              {26, "Output", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(source), 13, kGwAttachWidget,
               21, static_cast<GwSubwindow *>(status), 0});
    // Comes last, when the window has all its children; the other scenes keep the same order.
    w->Manage(1);
}

// The console scene: a history list, an output pane and an entry, like the command console.
GwListSubwindow *history = nullptr;
// The subwindows are kept outside FillConsole because OnCommand is a plain function that receives
// only numbers and has no other way to reach them.
GwRichTextSubwindow *output = nullptr;
GwEntrySubwindow *entry = nullptr;

// The text is copied out of the entry before Clear empties it. The history gets the bare text as
// one item, the output pane the text with a newline: "go" prints "command go", adds the item "go"
// and appends "go" as a line.
void OnCommand(int, int, std::intptr_t) {
    std::string text = entry->GetText();
    std::printf("command %s\n", text.c_str());
    std::fflush(stdout);
    history->AppendItem(text.c_str());
    output->AppendText((text + "\n").c_str(), 2);
    entry->Clear();
}

// Each subwindow attaches to the one created before it, output to history and entry to output, so
// the order of creation is fixed.
void FillConsole(GwWindow *w) {
    history = new GwListSubwindow(gwWindowManager.NextId());
    history->Create(w, 200, 100, {26, "History", 13, kGwAttachNone, 17, 30, 0});
    w->AddChild(history);
    output = new GwRichTextSubwindow(gwWindowManager.NextId());
    output->Create(w, 200, 100,
                   {26, "Output", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(history), 13,
                    kGwAttachNone, 17, 80, 0});
    w->AddChild(output);
    entry = new GwEntrySubwindow(gwWindowManager.NextId());
    entry->Create(
        w, 200, 60,
        {1, OnCommand, 26, "Command", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(output), 0});
    w->AddChild(entry);
    // Put in before the window is managed, so the first paint and a dump already have text in the
    // pane.
    output->AppendText("hello world\n", 2);
    w->Manage(1);
}

// The source scene: a file with line numbers, a breakpoint on line 2 drawn by the owner, the located
// line 3 and the current line 1; clicks are printed.
GwSourceWindow *source = nullptr;

void OnLine(int windowId, int subwindowId, int x, int y, int flag) {
    std::printf("line %d %d %d,%d %d\n", windowId, subwindowId, x, y, flag);
    std::fflush(stdout);
}
// Ignores its argument and works on the global source, which FillSource sets before it installs
// this callback.
void OnMarkers(int) { source->SetMarker(kGwMarkBreakpoint, 2); }

// Answers false when no file was named, when it cannot be opened or when its text cannot be taken.
// The window is then not managed, and main shuts the toolkit down and exits with 2.
bool FillSource(GwWindow *w, const char *file) {
    source = new GwSourceWindow(gwWindowManager.NextId());
    source->Initialise(w, 450, 300, {26, "Source", 13, kGwAttachForm, 0});
    w->AddChild(source);
    source->lineCallback = OnLine;
    source->markerCallback = OnMarkers;
    std::FILE *f = file ? std::fopen(file, "rb") : nullptr;
    if (!f || !source->TakeText(f))
        return false;
    source->SetLineNumbers(4);
    // Both lines are set as plain fields, so the markers are redrawn by an explicit call once they
    // have their values. The marker callback is installed further up, before that call.
    source->currentLine = 1;
    source->locatedLine = 3;
    source->RedrawMarkers();
    w->Manage(1);
    return true;
}

// The form scene: every control of a form, and a radio window and a button window beside it.
void Line(const std::string &text) {
    // Prints and flushes one result line for the callbacks of the form, dialogs and list scenes.
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}
void OnKey(int, int, const char *text) { Line(std::string("key ") + text); }
void OnEnter(int, int, const char *text) { Line(std::string("enter ") + text); }
void OnControl(int, int value, const char *label) { Line("control " + std::to_string(value) + " " + label); }
void OnCombo(GwForm *, char *text, void *) {
    Line(std::string("combo ") + text);
    // The callback owns the text it is given and releases it with free, so it must come from
    // malloc. It is freed only after Line has printed a copy.
    std::free(text);
}
// Owns its text in the same way as OnCombo.
void OnChoice(GwForm *, char *text, void *) {
    Line(std::string("choice ") + text);
    std::free(text);
}
// The label travels as an integer that holds a pointer to its characters, hence the cast back. The
// radio and the button window share this callback and are told apart by id: 302 with "Decimal"
// prints "button 302 Decimal", while the buttons use 401 to 403.
void OnGroupButton(int, int id, std::intptr_t label) {
    Line("button " + std::to_string(id) + " " + reinterpret_cast<const char *>(label));
}

// The row with id 0 and a null label ends the entries, here and in the button table.
const GwButtonEntry kRadioEntries[] = {{301, "Hex"}, {302, "Decimal"}, {303, "Octal"}, {0, nullptr}};
const GwButtonTable kRadioTable = {2, 2, kRadioEntries};
const GwButtonEntry kButtonEntries[] = {{401, "Step"}, {402, "Go"}, {403, "Halt"}, {0, nullptr}};
const GwButtonTable kButtonTable = {2, 2, kButtonEntries};

// The controls inside the form have the fixed ids 101 to 106, while the subwindows beside it take
// theirs from the window manager. The form comes first because the controls are created in it and
// the other two subwindows attach to it.
void FillForm(GwWindow *w) {
    auto *form = new GwForm(gwWindowManager.NextId());
    form->Create(nullptr, w, 1, 260, 300, {26, "Form", 11, kGwAttachNone, 15, 55, 0});
    w->AddChild(form);
    auto *name = new GwStatic(101);
    name->Initialise(form, 50, 14, {26, "Name:", 51, 10, 52, 25, 0});
    auto *edit = new GwEdit(102);
    // The list refers to the "Name:" control by pointer, so that one is created first; the toggle
    // refers to the "Run" button in the same way.
    edit->Initialise(form, 150, 20, {1, OnEnter, 77, OnKey, 37, name, 52, 22, 0});
    auto *run = new GwIconButton(103);
    run->Create(form, 40, 30, {1, OnControl, 26, "Run", 78, 27, 51, 10, 52, 55, 0});
    auto *wrap = new GwToggle(104);
    wrap->Initialise(form, 100, 0, {1, OnControl, 26, "Wrap", 37, run, 52, 62, 0});
    auto *combo = new GwComboBox(105);
    combo->Create(nullptr, form, 150, 0, {1, OnCombo, 51, 10, 52, 100, 28, 10, 0});
    // This box gets its items after it is created, whereas the choice control below takes its
    // items from its argument list, with the type 44 repeated before each one.
    for (const char *item : {"alpha", "beta", "gamma"})
        combo->AddItem(item);
    auto *choice = new GwComboControl(106);
    choice->Create(form, 0,
                   {1, OnChoice, 26, "Kind:", 44, "one", 44, "two", 44, "three", 51, 10, 52, 140, 0});
    auto *radio = new GwRadioWindow(gwWindowManager.NextId());
    radio->Init(w, 200, 100,
                {26, "Radix", 36, &kRadioTable, 1, OnGroupButton, 10, kGwAttachWidget, 18,
                 static_cast<GwSubwindow *>(form), 13, kGwAttachNone, 17, 45, 0});
    w->AddChild(radio);
    // The argument is 0 and not one of the entry ids, which run from 301 to 303.
    radio->SetSelected(0);
    // Created last because it attaches to both the form and the radio window.
    auto *buttons = new GwButtonWindow(gwWindowManager.NextId());
    buttons->Init(w, 200, 100,
                  {26, "Run", 36, &kButtonTable, 1, OnGroupButton, 10, kGwAttachWidget, 18,
                   static_cast<GwSubwindow *>(form), 12, kGwAttachWidget, 20,
                   static_cast<GwSubwindow *>(radio), 0});
    w->AddChild(buttons);
    w->Manage(1);
}

// The dialogs scene: each entry of the Dialogs menu opens one dialog and prints its result.
void OnDialog(int, int entry, std::intptr_t) {
    GwWindow *w = gwWindowManager.First();
    // Turns a dialog's returned text into a string and frees the original, which must therefore
    // come from malloc. A null result becomes the word given in none, and free does nothing with
    // null.
    auto text = [](char *t, const char *none) {
        std::string s = t ? t : none;
        std::free(t);
        return s;
    };
    switch (entry) {
    case 20001: {
        // The dialog can live on the stack because Display hands back the result before the block
        // ends.
        GwMessageDialog d(&gwApplication);
        d.Initialise(w, {26, "Question", 59, "Go on?", 58, 20, 61, 1, 0});
        Line("message " + std::to_string(d.Display()));
        break;
    }
    case 20002: {
        // The null pointer ends the list of items.
        const char *items[] = {"first", "second", "third", nullptr};
        GwListDialog d(&gwApplication);
        d.Initialise(w, {26, "Choose", 59, "Pick one", 61, 1, 0});
        Line("list " + text(d.Display(items), "(none)"));
        break;
    }
    case 20003: {
        GwPromptDialog d(&gwApplication);
        d.Initialise(w, {26, "Prompt", 59, "Your text:", 61, 1, 0});
        Line("prompt " + text(d.Display(), "(none)"));
        break;
    }
    case 20004: {
        GwFileDialog d(&gwApplication);
        d.Initialise(w, {26, "Open File", 61, 1, 0});
        Line("file " + text(d.Display(), "(none)"));
        break;
    }
    case 20005:
        Line("directory " + text(AskFileName(&gwApplication, w, "Source Directory", ""), "(none)"));
        break;
    case 20006: {
        // Unlike the other dialogs, this one reports through a callback and not through the result
        // of Display. Being static, it outlives this function, and each choice of the menu entry
        // initialises the same object again.
        static GwColourDialog d;
        d.Initialise(&gwApplication, w,
                     {1, reinterpret_cast<GwDialogCallback>(+[](std::intptr_t, int result, void *value, int) {
                          // Read as three ints, red, green and blue, and only when the dialog was
                          // accepted; otherwise the value is not touched.
                          auto *rgb = static_cast<int *>(value);
                          Line(result == kGwAccepted
                                   ? "colour " + std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," +
                                         std::to_string(rgb[2])
                                   : std::string("colour (none)"));
                          return 0;
                      }),
                      0});
        d.Display();
        break;
    }
    case 20007:
        gwApplication.ChangeFixedFont(w);
        // The font is read back from the application, so the line shows the font in force after
        // the dialog, whether or not it was changed.
        Line("font " + gwApplication.fixedFontName + " " + std::to_string(gwApplication.fixedFontSize));
        break;
    default:
        break;
    }
}

// The ids have to match the cases in OnDialog. An entry without a case would fall into its default
// and print nothing.
const GwMenuDesc kDialogEntries[] = {
    {20001, "Message", 'M', kGwMenuPush, OnDialog, 0, "A question"},
    {20002, "List", 'L', kGwMenuPush, OnDialog, 0, "Choose from a list"},
    {20003, "Prompt", 'P', kGwMenuPush, OnDialog, 0, "Enter a text"},
    {20004, "File", 'F', kGwMenuPush, OnDialog, 0, "Choose a file"},
    {20005, "Directory", 'D', kGwMenuPush, OnDialog, 0, "Choose a source directory"},
    {20006, "Colour", 'C', kGwMenuPush, OnDialog, 0, "Choose a colour"},
    {20007, "Font", 'o', kGwMenuPush, OnDialog, 0, "Choose the fixed font"},
    {0, nullptr, 0, 0, nullptr, 0, nullptr},
};
const GwMenuBarDesc kDialogBar[] = {
    {"Dialogs", 'D', kDialogEntries, "Every dialog"},
    {nullptr, 0, nullptr, nullptr},
};

// The list scene: a long list whose scrolling prints its top row, and an entry.
GwListSubwindow *rows = nullptr;
// Reached by the callbacks below in the same way as the console's subwindows.
GwEntrySubwindow *field = nullptr;
// The arguments are ignored and the position is asked from the list itself, so the line shows
// where the list stands when the callback runs.
void OnScrolled(int, int, int) { Line("top " + std::to_string(rows->GetScrollPosition())); }
void OnActivate(int, int, std::intptr_t) {
    Line("activate " + field->GetText());
    field->Clear();
}

void FillList(GwWindow *w) {
    // The pointer is stored before Create installs OnScrolled, which uses it, so a scroll reported
    // while the list is being filled already finds it set.
    rows = new GwListSubwindow(gwWindowManager.NextId());
    rows->Create(w, 300, 200, {26, "Rows", 32, OnScrolled, 13, kGwAttachNone, 17, 75, 0});
    w->AddChild(rows);
    for (int i = 0; i < 500; ++i)
        rows->AppendItem(("row " + std::to_string(i)).c_str());
    // Rows 0 to 499 are in by now; this puts the list at its first row before the window is
    // managed, wherever the appending left it.
    rows->ScrollToTop();
    field = new GwEntrySubwindow(gwWindowManager.NextId());
    field->Create(w, 300, 60,
                  {1, OnActivate, 26, "Entry", 12, kGwAttachWidget, 20, static_cast<GwSubwindow *>(rows), 0});
    w->AddChild(field);
    w->Manage(1);
}

// Writes the picture row by row as 8-bit RGB without alpha. Answers false when the file cannot be
// opened, when libpng reports an error or when closing the file fails.
bool WritePng(const char *path, const wsys::Image &image) {
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // With no error handlers given, libpng reports an error by jumping back to this setjmp, which
    // then returns a value other than 0. The same cleanup thus serves a failed creation and an
    // error in any later png call. The jump buffer is touched only when both structures exist.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row is reused for the whole picture, three bytes to a pixel: pixel 10 fills the bytes
    // 30, 31 and 32.
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // The pixels lie row after row without gaps: in a picture 500 wide, x 10 in row 2 is
            // pixel 1010. The cast makes the multiplication run in size_t.
            wsys::Colour c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            row[x * 3] = static_cast<png_byte>(wsys::Red(c));
            row[x * 3 + 1] = static_cast<png_byte>(wsys::Green(c));
            row[x * 3 + 2] = static_cast<png_byte>(wsys::Blue(c));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what stdio still holds, so a full disk may show only here.
    return std::fclose(file) == 0;
}

} // namespace

// Sets the backend, starts the toolkit, builds one window with the chosen scene and lets it paint.
// Then it does one thing: the geometry scene prints its numbers, otherwise the layout check goes
// before the dump, the dump before the screenshot, and without any of them it runs until
// termination is requested. Once Initialise has been called, every way out passes through
// Shutdown.
int main(int argc, char **argv) {
    bool headless = false, dump = false, checkLayout = false;
    const char *screenshot = nullptr, *display = "", *file = nullptr;
    std::string scene = "main";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option that needs a value matches only when a word follows it, so a "--scene" at the
        // end of the line falls through to the usage message and status 2.
        if (a == "--headless")
            headless = true;
        else if (a == "--dump")
            dump = true;
        else if (a == "--check-layout")
            checkLayout = headless = true;
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--scene" && i + 1 < argc)
            scene = argv[++i];
        else if (a == "--display" && i + 1 < argc)
            display = argv[++i];
        else if (a == "--file" && i + 1 < argc)
            file = argv[++i];
        else {
            std::fprintf(stderr, "usage: gwdemo [--headless] [--dump] [--check-layout] [--screenshot FILE] [--scene NAME]\n");
            return 2;
        }
    }
    // The backend has to be in place before Initialise starts the toolkit on it. Installed fonts
    // are used only for the layout check, since its widths should be those of the screen.
    if (headless) {
        auto backend = std::make_unique<wsys::HeadlessBackend>();
        backend->UseInstalledFonts(checkLayout);
        gwApplication.UseBackend(std::move(backend));
    } else {
        gwApplication.UseBackend(wsys::MakeX11Backend(display, "gwdemo"));
    }
    // It stands for the debugger's windows: the window icon is the one named after the debugger.
    gwApplication.Initialise("qp44run", &argc, argv);
    // A termination request this early means that the start failed, so no window is created.
    if (gwApplication.terminateRequested) {
        gwApplication.Shutdown();
        return 1;
    }
    // The row with id 0 ends the list, so exactly one window is created, and First() below answers
    // it. Only the dialogs scene gets the Dialogs menu bar.
    GwWindowDesc descs[] = {{gwWindowManager.NextId(), "Gw Demo", 500, 400, 40, 40,
                             scene == "dialogs" ? kDialogBar : kBar, nullptr, 1},
                            {0, nullptr, 0, 0, 0, 0, nullptr, nullptr, 0}};
    gwApplication.CreateWindows(descs);
    GwWindow *w = gwWindowManager.First();
    if (scene == "console") {
        FillConsole(w);
    } else if (scene == "source") {
        if (!FillSource(w, file)) {
            std::fprintf(stderr, "gwdemo: the source scene needs a readable --file\n");
            gwApplication.Shutdown();
            return 2;
        }
    } else if (scene == "form") {
        FillForm(w);
    } else if (scene == "dialogs") {
        w->Manage(1);
    } else if (scene == "list") {
        FillList(w);
    } else {
        // The main and geometry scenes share these panels. An unknown scene name also lands here
        // and is turned down only after the first paint.
        Fill(w);
    }
    w->SetMessageText("Ready");
    // The loop below empties the queue before anything is measured, dumped or captured, so those
    // steps see a window that has been laid out and painted.
    GwMessagePump pump;
    GuiEventDispatcher dispatcher(pump);
    // The first layout and paint.
    while (pump.IsMessagePending())
        pump.TranslateAndDispatch(pump.TakeMessage());
    int status = 0;
    if (scene == "geometry") {
        // No messages are dispatched between setting and reading, so the line shows what the
        // window answers directly after the call.
        w->SetGeometry(200, 150, 400, 300);
        int x = 0, y = 0, width = 0, height = 0;
        w->GetGeometry(&x, &y, &width, &height);
        std::printf("geometry %d %d %d %d\n", x, y, width, height);
        std::fflush(stdout);
    } else if (scene != "main" && scene != "console" && scene != "source" && scene != "form" &&
               scene != "dialogs" && scene != "list") {
        std::fprintf(stderr, "gwdemo: unknown scene '%s'\n", scene.c_str());
        status = 2;
    }
    // The branches from here on need a status of 0, so an unknown scene is neither dumped nor run.
    if (status == 0 && checkLayout) {
        status = ReportDemoLayout();
    } else if (status == 0 && dump) {
        std::fputs(wsys::DumpWindow(w->handle).c_str(), stdout);
    } else if (status == 0 && screenshot) {
        wsys::Image image;
        // The capture fills the image that WritePng then writes; when it fails, the file is not
        // even opened.
        if (!wsys::CaptureWindow(w->handle, image) || !WritePng(screenshot, image)) {
            std::fprintf(stderr, "gwdemo: could not write the screenshot '%s'\n", screenshot);
            status = 1;
        }
    } else if (status == 0 && scene != "geometry") {
        // Tells a driving program that the first paint is done and that input can be sent.
        std::printf("ready\n");
        std::fflush(stdout);
        while (!gwApplication.terminateRequested)
            dispatcher.Wait(-1);
        // The toolkit's exit code is only printed: after "terminate 21" the process itself still
        // ends with status 0.
        std::printf("terminate %d\n", gwApplication.exitCode);
    }
    gwApplication.Shutdown();
    return status;
}
