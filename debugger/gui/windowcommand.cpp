// The `window` command: opens, closes, refreshes, configures and saves the windows of the windowed
// front end. Session and defaults files are made of its lines.
#include <algorithm>
#include <cstring>
#include <string>

#include "debugger/engine/startup.h"
#include "debugger/gui/cmdmanager.h"
#include "debugger/gui/guitext.h"
#include "debugger/gui/guivalues.h"
#include "support/base/exceptions.h"
#include "support/base/startup.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

namespace {

// This is help text only. What the command accepts is decided by the table in
// WindowArguments::Parse, so a changed or added option has to be entered in both places.
constexpr const char *kWindowUsage =
    "window [wid] -c[lose] -u[pdate]\n"
    "  window management command\n"
    "  -c[lose] window\n"
    "  -u[pdate] state of window\n"
    "window windowType -pos[ition] p -size s -o[wner] id -s[pace] s -p[rogram] p\n"
    "  window creation command\n"
    "  windowType - callstack, code, command, event, execution, map, memory, profile, register, symbol, target, "
    "task, trace, tracegen, variable.\n"
    "  -pos[ition] X,Y\n"
    "  -size WidthxLength\n"
    "  -s[pace] space id context\n"
    "  -p[rogram] program id context\n"
    "  -o[wner] window id (child window's associated parent window)\n"
    "                     (tracegen window's associated trace window)\n"
    " window [wid] -data -format f -inttype t -column N -line N -address N\n"
    "              -updateon u -file f -curr[entline] N -space id -program id\n"
    "              -instr[uctions]\n"
    "              -tracefile f -showst[atements]\n"
    "              -cmd string -replace -disable\n"
    "  apply data to window\n"
    "  -format format of display data - bin, hex, oct, dec, unsign, ascii, rtos\n"
    "  -inttype interpret int as type - char, short, long, float, double, instr[uction],  string, state[ment]\n"
    "  -column number of display columns\n"
    "  -line number of display lines\n"
    "  -address start address to display\n"
    "  -updateon update window on - event, thistask, changetask, taskwindow, fixed\n"
    "  -file filename of loaded source file\n"
    "  -currentline current line number displayed in file\n"
    "  -instr[uctions] set Code window to instruction-mode\n"
    "  -space space id of window's space context\n"
    "  -program program id of window's program context\n"
    "  -tracefile filename of trace data\n"
    "  -showst[atements] toggles trace window statements option\n"
    "  -cmd command string for Command window\n"
    "  -replace replace output text on command submission\n"
    "  -disable disable command submission\n"
    "window -colour -back[ground] red,green,blue -text red,green,blue\n"
    "  colour settings\n"
    "  -back[ground] red,green,blue : values in range 0-255\n"
    "  -text red,green,blue       : 0,0,0 = black, 255,255,255 = white\n"
    "window -saveses[sion]\n"
    "  save session windows\n"
    "window [windowType] -def[ault] -p[osition] p -size s \n"
    "  set default window settings\n"
    "window [wid | windowType] -savedef[ault]\n"
    "  save current window settings as default for type\n";

bool Tracing() { return (traceFlags & kTraceWindows) != 0; }

// Null counts as no digit. A minus sign does too, so "-space -1" is taken as not given and leaves
// the field at its unset value.
bool BeginsWithDigit(const char *text) { return text && guitext::IsDigit(text[0]); }

// The text without leading and trailing blanks: file names keep the blanks inside them.
std::string Trimmed(const char *text) { return std::string(guitext::TrimEnd(guitext::SkipBlanks(text))); }

// Returns the word's place in the list counted from 1, so that 0 can mean no match. Callers store
// the result as a setting's code, so reordering a list changes the meaning of saved settings: with
// {"bin", "hex", "oct"}, "hex" gives 2.
int WordIndex(const char *word, std::initializer_list<const char *> words) {
    int index = 1;
    for (const char *w : words) {
        if (std::strcmp(word, w) == 0)
            return index;
        ++index;
    }
    return 0;
}

// Walks the kinds from kKindCommand to kKindMap, passing over those without a table row or a word.
// The result 0 stands for an unknown word, so no kind may have that value.
int KindOfWord(const char *word) {
    for (int kind = kKindCommand; kind <= kKindMap; ++kind)
        if (const WindowKind *row = FindWindowKind(kind); row && row->word && std::strcmp(row->word, word) == 0)
            return kind;
    return 0;
}

// The options of one `window` command: a present flag and a value each.
struct WindowArguments {
    // Two spellings of one option share a flag, so the code after Parse never needs to know
    // whether -s or -space was typed.
    std::int32_t address = 0, background = 0, close = 0, cmd = 0, codefont = 0, codesize = 0, color = 0,
                 column = 0, currentline = 0, data = 0, deflt = 0, disable = 0, elements = 0, file = 0,
                 filedlgsize = 0, format = 0, frame = 0, fromselect = 0, group = 0, instructions = 0, inttype = 0,
                 labelfont = 0, labelsize = 0, line = 0, owner = 0, position = 0, program = 0, profilefile = 0,
                 recordfroms = 0, recordtos = 0, replace = 0, savesession = 0, savedefault = 0, scope = 0,
                 showstatements = 0, size = 0, space = 0, stallfortrace = 0, text = 0, toselect = 0,
                 tracebufferlocation = 0, tracebuffersize = 0, tracefile = 0, tracefullaction = 0, update = 0,
                 updateon = 0, variable = 0;
    // These stay null unless their option was given, so test the matching flag before reading one.
    // They are kept as text because WindowCommand does its own checking: some bad values raise an
    // error and others are ignored.
    const char *addressText = nullptr, *backgroundText = nullptr, *cmdText = nullptr, *codefontText = nullptr,
               *codesizeText = nullptr, *columnText = nullptr, *currentlineText = nullptr, *elementsText = nullptr,
               *fileText = nullptr, *filedlgsizeText = nullptr, *formatText = nullptr, *frameText = nullptr,
               *fromselectText = nullptr, *groupText = nullptr, *inttypeText = nullptr, *labelfontText = nullptr,
               *labelsizeText = nullptr, *lineText = nullptr, *ownerText = nullptr, *positionText = nullptr,
               *programText = nullptr, *profilefileText = nullptr, *savesessionText = nullptr,
               *scopeText = nullptr, *sizeText = nullptr, *spaceText = nullptr, *textText = nullptr,
               *toselectText = nullptr, *tracebufferlocationText = nullptr, *tracefileText = nullptr,
               *updateonText = nullptr, *variableText = nullptr;
    std::int32_t tracebuffersizeValue = 0, tracefullactionValue = 0;
    std::int32_t windowId = 0;
    const char *typeWord = nullptr;
    // The index of the matched form in Parse: 0 for a window id, 1 for a type word, 2 for neither.
    int form = 2;

    void Parse() {
        // These helpers build the value part of a table row. The name text hides the member of the
        // same name inside Parse, which is why the row for -text has to write this->text.
        auto text = [](const char **to) { return CLArgSpec{kCLArgString, to}; };
        auto number = [](std::int32_t *to) { return CLArgSpec{kCLArgInt, to}; };
        const CLArgSpec none = {kCLArgFlag, nullptr};
        const CLOption options[] = {
            {"address", &address, text(&addressText)},
            {"back", &background, text(&backgroundText)},
            {"background", &background, text(&backgroundText)},
            {"c", &close, none},
            {"close", &close, none},
            {"cmd", &cmd, text(&cmdText)},
            {"codefont", &codefont, text(&codefontText)},
            {"codesize", &codesize, text(&codesizeText)},
            {"color", &color, none},
            {"colour", &color, none},
            {"column", &column, text(&columnText)},
            {"currentline", &currentline, text(&currentlineText)},
            {"data", &data, none},
            {"def", &deflt, none},
            {"default", &deflt, none},
            {"disable", &disable, none},
            {"elem", &elements, text(&elementsText)},
            {"elements", &elements, text(&elementsText)},
            {"file", &file, text(&fileText)},
            {"filedlgsize", &filedlgsize, text(&filedlgsizeText)},
            {"format", &format, text(&formatText)},
            {"frame", &frame, text(&frameText)},
            {"fromsel", &fromselect, text(&fromselectText)},
            {"fromselect", &fromselect, text(&fromselectText)},
            {"group", &group, text(&groupText)},
            {"instr", &instructions, none},
            {"instructions", &instructions, none},
            {"inttype", &inttype, text(&inttypeText)},
            {"labelfont", &labelfont, text(&labelfontText)},
            {"labelsize", &labelsize, text(&labelsizeText)},
            {"line", &line, text(&lineText)},
            {"o", &owner, text(&ownerText)},
            {"owner", &owner, text(&ownerText)},
            {"pos", &position, text(&positionText)},
            {"position", &position, text(&positionText)},
            {"p", &program, text(&programText)},
            {"program", &program, text(&programText)},
            {"profilefile", &profilefile, text(&profilefileText)},
            {"recordfroms", &recordfroms, none},
            {"recordtos", &recordtos, none},
            {"replace", &replace, none},
            {"saveses", &savesession, text(&savesessionText)},
            {"savesession", &savesession, text(&savesessionText)},
            {"savedef", &savedefault, none},
            {"savedefault", &savedefault, none},
            {"scope", &scope, text(&scopeText)},
            {"showst", &showstatements, none},
            {"showstatements", &showstatements, none},
            {"size", &size, text(&sizeText)},
            {"s", &space, text(&spaceText)},
            {"space", &space, text(&spaceText)},
            {"stallfortrace", &stallfortrace, none},
            {"text", &this->text, text(&textText)},
            {"tosel", &toselect, text(&toselectText)},
            {"toselect", &toselect, text(&toselectText)},
            {"tracebufferlocation", &tracebufferlocation, text(&tracebufferlocationText)},
            {"tracebuffersize", &tracebuffersize, number(&tracebuffersizeValue)},
            {"tracefile", &tracefile, text(&tracefileText)},
            {"tracefullaction", &tracefullaction, number(&tracefullactionValue)},
            {"u", &update, none},
            {"update", &update, none},
            {"updateon", &updateon, text(&updateonText)},
            {"var", &variable, text(&variableText)},
            {"variable", &variable, text(&variableText)},
        };
        const CLArgSpec idSpec[] = {{kCLArgInt, &windowId}};
        const CLArgSpec typeSpec[] = {{kCLArgString, &typeWord}};
        // WindowCommand tests form against 0 and 1, so the order here is part of the contract, and
        // the 3 in the descriptor must match the number of entries. "window 4 -close" takes the
        // first form, "window memory" the second and "window -colour" the last.
        const CLArgForm forms[] = {{1, idSpec}, {1, typeSpec}, {0, nullptr}};
        const CLArgDescriptor descriptor = {3, forms, static_cast<int>(std::size(options)), options};
        form = clparseargs(&descriptor, 0, nullptr);
    }
};

// Called after colours, the dialog size or fonts have changed, so that the new look is stored at
// once. The last argument is 0 here, where -savedefault passes 1.
void TraceSaveDefaults(const WindowOptions &settings, int windowId) {
    if (Tracing())
        InfoPrintf("+++ Calling SaveWndDefaults\n");
    cmdManager.SaveWndDefaults(settings, windowId, 0);
    if (Tracing())
        InfoPrintf("+++ After SaveWndDefaults\n");
}

// The manager of the kind, which exists once the front end has started.
KindManager &ManagerOf(int kind) {
    // The error text reads the kind's table row without a null check, so pass only kinds that have
    // one. The return relies on clraise not coming back.
    ManagerRegistry *managers = Managers();
    if (!managers)
        clraise("window type %s not available", FindWindowKind(kind)->word);
    return *managers->Get(kind);
}

// The owner code window of the settings, or the error.
CodeWindowBase &Owner(const WindowOptions &settings, const char *message) {
    // A hidden code window stays with its manager, so finding it is not enough: an owner must also
    // be visible. The message goes through "%s" so that a percent sign in it could not be read as
    // a format.
    CodeWindowBase *owner = ManagerOf(kKindCode).GetCodeWindow(settings.owner, 0);
    if (!owner || !owner->visible)
        clraise("%s", message);
    return *owner;
}

// A window of one space (memory, register, variable, task, event, profile, Command Execution):
// without -space or -owner it opens on the current one, as the windows a code window opens take its
// space (with none it would show no space, or close itself at once).
void TakeContextSpace(WindowOptions &settings) {
    // Only the unset value -1 is replaced; a space given with -space stays as typed.
    if (settings.space == -1)
        settings.space = ReadContextSpaceId();
}

// A memory, register or variable window opened without an owner takes the code window of its space
// as the owner at once, as -data makes it do: the windows a code window owns are refreshed with its
// context at every stop, and one that had none would keep what it read before the program ran.
void OpenOnContextSpace(WindowOptions &settings) {
    // The space must be filled in before OpenWindow, which reads the settings, and the owner is
    // looked for last, because that needs a window that exists and has its space.
    TakeContextSpace(settings);
    KindManager &manager = ManagerOf(settings.kind);
    manager.OpenWindow(settings);
    // OpenWindow has put the new window's id into the settings by now, which is how the window is
    // found again here.
    if (DebuggerWindow *opened = manager.GetWindow(settings.id))
        opened->CheckOwner();
}

// Opens a window of settings.kind and leaves its id in settings for the caller. Symbol, trace,
// trace generation, callstack and map windows need an owner code window. Memory, register,
// variable and execution windows use one if given and otherwise fall back on the context's space.
// The remaining kinds ignore -owner and go straight to their own manager.
void OpenKind(WindowOptions &settings) {
    ManagerRegistry *managers = Managers();
    int kind = settings.kind;
    // "-owner 0" passes the digit check in WindowCommand but counts as no owner here.
    bool owned = settings.owner > 0;
    switch (kind) {
    case kKindCommand:
    case kKindTarget:
        ManagerOf(kind).OpenWindow(settings);
        break;
    case kKindTask:
    case kKindProfile:
    case kKindEvent:
        TakeContextSpace(settings);
        ManagerOf(kind).OpenWindow(settings);
        break;
    // The space is passed on as given, unset included: the context's space is not filled in for a
    // code window.
    case kKindCode:
        ManagerOf(kind).OpenOrReuseWindow(settings);
        break;
    case kKindMemory:
        if (owned) {
            Owner(settings, "Invalid owner Code window id for Memory window").OpenMemoryWindow(settings);
        } else {
            OpenOnContextSpace(settings);
        }
        break;
    case kKindSymbol:
        if (!owned)
            clraise("Symbol window must have an owner Code window");
        Owner(settings, "Invalid Code window id for Symbol window").OpenSymbolWindow(settings);
        break;
    case kKindRegister:
        if (owned) {
            Owner(settings, "Invalid owner Code window id for Register window").OpenRegisterWindow(settings);
        } else {
            OpenOnContextSpace(settings);
        }
        break;
    case kKindTrace:
        if (!owned)
            clraise("Trace window must have an owner Code window");
        Owner(settings, "Invalid Code window id for Trace window").OpenTraceWindow(settings);
        break;
    case kKindTraceGen:
        if (!owned)
            clraise("Trace generation window must have an owner Code window");
        Owner(settings, "Invalid Code window id for Trace generation window").OpenTraceGenWindow(settings);
        break;
    case kKindVariable:
        if (owned) {
            Owner(settings, "Invalid owner Code window id for Variable window").OpenVariableWindow(settings);
        } else {
            OpenOnContextSpace(settings);
        }
        break;
    // Without an owner this kind takes the context's space, but unlike memory, register and
    // variable windows it is not made to look for an owner afterwards.
    case kKindExecution:
        if (owned) {
            Owner(settings, "Invalid owner Code window id for Cmd Exec window").OpenExecWindow(settings);
        } else {
            TakeContextSpace(settings);
            ManagerOf(kind).OpenWindow(settings);
        }
        break;
    case kKindCallstack:
        if (!owned)
            clraise("Callstack window must have an owner Code window");
        Owner(settings, "Invalid Code window id for Callstack window").OpenCallstackWindow(settings);
        break;
    case kKindMap:
        if (!owned)
            clraise("Map window must have an owner Code window");
        Owner(settings, "Invalid Code window id for Map window").OpenMapWindow(settings);
        break;
    // With no type word the kind matches no case and nothing is opened.
    default:
        break;
    }
    (void)managers;
}

} // namespace

// Runs one window command in a fixed order: parse, load the defaults file once, then colours, the
// dialog size or fonts, each of which ends the command. Otherwise the options are gathered into
// one WindowOptions and the first operation given is carried out on it; with no operation, a
// window is opened. Bad values mostly raise an error, which reaches the user as the command's
// failure.
void CmdManager::WindowCommand() {
    WindowArguments a;
    a.Parse();
    WindowOptions settings;
    // The id counts only when the first form matched; 0 tells SaveWndDefaults that no window was
    // named.
    int positionalId = a.form == 0 ? a.windowId : 0;

    // 2. The defaults file, once.
    if (!cmdManager.defaultsIncluded) {
        // Set before the script runs, because the defaults file is itself made of window commands
        // that come back into this function. Setting it afterwards would include the file again
        // from its own first line without end.
        cmdManager.defaultsIncluded = 1;
        if (Tracing())
            InfoPrintf("########## CmdManager::WindowCommand() Including defaults file #######\n");
        if (char *script = StartupScript("qp44parm.def")) {
            // The script is copied and its buffer freed before it is run, so an error raised by
            // one of its lines cannot leak the buffer.
            std::string text = script;
            std::free(script);
            ExecuteScriptLine(text);
        }
    }
    if (Tracing() && a.form == 1)
        InfoPrintf("### WINDOW COMMAND for type: %s\n", a.typeWord);

    // 3. Colours.
    if (a.color) {
        if (Tracing())
            InfoPrintf("+++ bColor\n");
        // -colour only announces the operation; at least one of -text and -background has to bring
        // a value.
        if (!a.background && !a.text)
            clraise("No colours specified");
        int text[3], background[3];
        std::string textWord = a.textText ? guitext::Cut(a.textText, 255) : std::string();
        std::string backWord = a.backgroundText ? guitext::Cut(a.backgroundText, 255) : std::string();
        // Both colours are parsed before either is applied, so "-text 0,0,0 -background x" fails
        // without changing the text colour.
        if (a.text && !GwApplication::ParseColour(textWord.data(), text))
            clraise("Invalid text colour");
        if (a.background && !GwApplication::ParseColour(backWord.data(), background))
            clraise("Invalid background colour");
        // There may be no command window yet, for example while the defaults file is being read,
        // and the reference is then null.
        GwWindow *reference = cmdManager.commandWindow ? cmdManager.commandWindow->window : nullptr;
        // Each list holds name and value pairs and ends with 0. Three separate calls are needed
        // because the array of a colour that was not given is uninitialised and must not be passed
        // on.
        if (a.text && a.background)
            gwApplication.SetResources(reference, {kGwTextColour, static_cast<const void *>(text),
                                                   kGwBackgroundColour, static_cast<const void *>(background), 0});
        else if (a.text)
            gwApplication.SetResources(reference, {kGwTextColour, static_cast<const void *>(text), 0});
        else
            gwApplication.SetResources(reference, {kGwBackgroundColour, static_cast<const void *>(background), 0});
        cmdManager.RedrawAllWindows();
        TraceSaveDefaults(settings, positionalId);
        return;
    }

    // 4. The file dialog's size.
    if (a.filedlgsize) {
        int width = 0, height = 0;
        WindowOptions sized;
        // A size that cannot be parsed ends the command quietly and leaves the dialog as it was,
        // unlike -size below, which raises an error.
        if (!sized.ParseSize(a.filedlgsizeText))
            return;
        // At least 100 pixels each way, at most the screen.
        width = std::max(sized.width, 100);
        height = std::max(sized.height, 100);
        // The upper limit applies only once the screen size is known; until then just the lower
        // limit of 100 holds.
        if (gwApplication.screenWidth > 0 && gwApplication.screenHeight > 0) {
            // The inner max keeps the lower limit on a very small screen. On a 1920 wide screen a
            // request for 3000 gives 1920; on one 80 wide a request for 50 is first raised to 100
            // and stays there, instead of dropping to 80.
            width = std::min(width, std::max(gwApplication.screenWidth, 100));
            height = std::min(height, std::max(gwApplication.screenHeight, 100));
        }
        gwApplication.fileDialogWidth = width;
        gwApplication.fileDialogHeight = height;
        TraceSaveDefaults(settings, positionalId);
        return;
    }

    // 5. Fonts. A font is changed only when both its name and a size are given, so that the other
    // font keeps its name and size (and the defaults file keeps them too).
    if (a.codefont || a.labelfont) {
        // A size that was not given becomes 0, which the tests below take as a reason to leave
        // that font alone. -labelsize or -codesize without a font name does not reach this block
        // at all.
        int labelSize = a.labelsize ? guitext::Decimal(a.labelsizeText) : 0;
        int codeSize = a.codesize ? guitext::Decimal(a.codesizeText) : 0;
        std::string labelName = a.labelfont ? guitext::Cut(a.labelfontText, 63) : std::string();
        std::string codeName = a.codefont ? guitext::Cut(a.codefontText, 63) : std::string();
        GwWindow *reference = cmdManager.commandWindow ? cmdManager.commandWindow->window : nullptr;
        // "-labelfont Arial" without a size changes nothing here, though the windows are still
        // redrawn and the defaults still saved.
        if (labelSize != 0 && !labelName.empty())
            gwApplication.SetResources(reference,
                                       {kGwLabelFontName, labelName.c_str(), kGwLabelFontSize, labelSize, 0});
        if (codeSize != 0 && !codeName.empty())
            gwApplication.SetResources(reference,
                                       {kGwFixedFontName, codeName.c_str(), kGwFixedFontSize, codeSize, 0});
        cmdManager.RedrawAllWindows();
        TraceSaveDefaults(settings, positionalId);
        return;
    }

    // 6. The settings.
    if (a.position && !settings.ParsePosition(a.positionText))
        clraise("Invalid position");
    if (a.size && !settings.ParseSize(a.sizeText))
        clraise("Invalid size");
    // Places and sizes read from defaults and session files, or typed, are held to the screen as
    // the windows the program places are.
    settings.placed = a.position;
    // Both the place and the size must be in by now, since how far a window may move depends on
    // its extent. It comes before the operations, so values stored by -default are held to the
    // screen too.
    settings.HoldToScreen();
    // A bad owner is an error, whereas a -space or -program value that does not start with a digit
    // is ignored and the field stays unset.
    if (a.owner) {
        if (!BeginsWithDigit(a.ownerText))
            clraise("Invalid owner id");
        settings.owner = guitext::Decimal(a.ownerText);
    }
    if (a.space && BeginsWithDigit(a.spaceText))
        settings.space = guitext::Decimal(a.spaceText);
    if (a.program && BeginsWithDigit(a.programText))
        settings.program = guitext::Decimal(a.programText);
    // A type word fills the kind and a number fills the id, never both. With neither, operations
    // such as -close see no id and act on all windows.
    if (a.form == 1) {
        settings.kind = KindOfWord(a.typeWord);
        if (settings.kind == 0)
            return; // an unknown type word ends the command silently
    } else if (a.form == 0) {
        settings.id = a.windowId;
    }
    if (a.format) {
        // The place in the list is the stored code, from 1 for bin to 7 for rtos, so a new format
        // has to go at the end.
        int format = WordIndex(a.formatText, {"bin", "hex", "oct", "dec", "unsign", "ascii", "rtos"});
        // A further word for code 6, the same as ascii. It is tested apart because adding it to
        // the list would shift the numbers.
        if (std::strcmp(a.formatText, "charstar") == 0)
            format = 6;
        if (!format)
            clraise("Invalid format type");
        settings.format = format;
    }
    if (a.group) {
        if (!a.groupText || !*a.groupText)
            clraise("Invalid group");
        settings.group = guitext::Cut(a.groupText, 255);
    }
    if (a.inttype) {
        // The exact words give 1 for char up to 6 for double. The later tests run only while no
        // code has been found, so a word keeps its first match.
        int type = WordIndex(a.inttypeText, {"char", "short", "long", "longlong", "float", "double"});
        // A part match lets both the short and the long spelling through: "instr" and
        // "instruction" give 7, and below "state" and "statement" give 9. "string" has to match
        // exactly for 8.
        if (!type && std::strstr(a.inttypeText, "instr"))
            type = 7;
        if (!type && std::strcmp(a.inttypeText, "string") == 0)
            type = 8;
        if (!type && std::strstr(a.inttypeText, "state"))
            type = 9;
        if (!type)
            clraise("Invalid int type");
        settings.intType = type;
    }
    // Counts and line numbers that do not start with a digit are passed over without an error, so
    // the window keeps its own or the default value.
    if (a.column && BeginsWithDigit(a.columnText))
        settings.column = guitext::Decimal(a.columnText);
    if (a.line && BeginsWithDigit(a.lineText))
        settings.line = guitext::Decimal(a.lineText);
    // The address is kept as text, cut to 255 characters, and is not checked here.
    if (a.address)
        settings.address = guitext::Cut(a.addressText, 255);
    if (a.updateon) {
        // The codes follow this list, where fixed is 1 and event is 2, and not the order in which
        // the help text names the words.
        int on = WordIndex(a.updateonText, {"fixed", "event", "thistask", "changetask", "taskwindow"});
        if (!on)
            clraise("Invalid 'Update on' type");
        settings.updateOn = on;
    }
    // A name made only of blanks is empty after trimming and is refused, so an empty file setting
    // can only mean that -file was not given. The profile and trace file names below follow the
    // same rule.
    if (a.file) {
        settings.file = Trimmed(a.fileText);
        if (settings.file.empty())
            clraise("Invalid filename");
    }
    if (a.currentline && BeginsWithDigit(a.currentlineText))
        settings.currentLine = guitext::Decimal(a.currentlineText);
    if (a.instructions)
        settings.instructions = 1;
    if (a.variable) {
        settings.variable = guitext::WithoutBlanks(a.variableText);
        if (settings.variable.empty())
            clraise("Invalid variable name");
    }
    if (a.scope)
        settings.scope = guitext::Cut(a.scopeText, 543);
    if (a.elements && BeginsWithDigit(a.elementsText))
        settings.elements = guitext::Decimal(a.elementsText);
    if (a.frame && BeginsWithDigit(a.frameText))
        settings.frame = guitext::Decimal(a.frameText);
    if (a.showstatements)
        settings.showStatements = 1;
    if (a.profilefile) {
        settings.profileFile = Trimmed(a.profilefileText);
        if (settings.profileFile.empty())
            clraise("Invalid profile filename");
    }
    if (a.tracefile) {
        settings.traceFile = Trimmed(a.tracefileText);
        if (settings.traceFile.empty())
            clraise("Invalid trace filename");
    }
    if (a.fromselect && BeginsWithDigit(a.fromselectText))
        settings.fromSelect = guitext::Decimal(a.fromselectText);
    if (a.toselect && BeginsWithDigit(a.toselectText))
        settings.toSelect = guitext::Decimal(a.toselectText);
    // These three are written on every command, so leaving an option out sets it to 0 instead of
    // marking it unset. With -data that means they must be repeated to stay on.
    settings.recordFroms = a.recordfroms != 0;
    settings.recordTos = a.recordtos != 0;
    settings.stallForTrace = a.stallfortrace != 0;
    // Unlike the flags above, this number and the buffer place and size are stored only when
    // given, so an absent one can be told from a typed value.
    if (a.tracefullaction)
        settings.traceFullAction = a.tracefullactionValue;
    if (a.tracebufferlocation)
        settings.traceBufferLocation = guitext::Cut(a.tracebufferlocationText, 255);
    if (a.tracebuffersize)
        settings.traceBufferSize = a.tracebuffersizeValue;
    // The file, variable and script texts are taken whole: what a session wrote is read back as it was.
    // 7. The word as the command language delivered it, its own escapes already replaced.
    if (a.cmd)
        settings.cmd = a.cmdText ? a.cmdText : "";
    // Like the record flags, these two are 0 whenever their option is absent.
    settings.replace = a.replace != 0;
    settings.disable = a.disable != 0;

    // 8. The first operation given.
    if (a.deflt) {
        // Defaults are kept by the manager of each kind, so a type word is needed; a window id in
        // its place does not set the kind and ends here.
        if (settings.kind == 0)
            clraise("-default option requires a window type");
        ManagerOf(settings.kind).SetDefaults(settings);
        return;
    }
    // From here on the order of the tests decides when several operations are given: "window 4
    // -close -update" closes the window and never updates it.
    if (a.savedefault) {
        cmdManager.SaveWndDefaults(settings, positionalId, 1);
        return;
    }
    // Only a number fills settings.id, so a type word does not narrow this: "window memory -close"
    // is handled just like "window -close".
    if (a.close) {
        cmdManager.CloseCommand(settings.id);
        return;
    }
    if (a.update) {
        cmdManager.UpdateCommand(settings.id);
        return;
    }
    if (a.savesession) {
        cmdManager.SaveSessionCommand(a.savesessionText ? a.savesessionText : "");
        return;
    }
    if (a.data) {
        // -data needs one particular window, so an absent id or 0 is an error here and does not
        // mean all windows as it does for -close and -update.
        DebuggerWindow *window = settings.id > 0 ? cmdManager.FindWindowById(settings.id) : nullptr;
        if (!window)
            clraise("Invalid window id for -data option");
        if (!window->ApplySettings(settings))
            clraise("Error applying -data option to window");
        // Done last because ApplySettings may have given the window another space, and the owner
        // is chosen by the space.
        window->CheckOwner();
        return;
    }

    // 9. Open.
    if (settings.id != 0 && a.form == 0)
        clraise("No window operation specified for window id");
    // An id without an operation was refused above, so this call is reached for opening only. It
    // takes the settings by reference, and the new window's id comes back in them.
    OpenKind(settings);
    if (Tracing())
        InfoPrintf("Created window %d\n", settings.id);
    // The id becomes the command's result, so a script can keep it and name the window in later
    // commands.
    clsetresultint(settings.id);
}

// With an id below 1 it closes the windows of all the listed kinds; otherwise it asks the managers
// in turn until one says the id is its own. With no managers there can be no such window, so that
// is reported as a bad id.
void CmdManager::CloseCommand(int id) {
    ManagerRegistry *managers = Managers();
    if (!managers)
        clraise("Invalid window id");
    if (id < 1) {
        // Every kind of window goes (the command window excepted), so that a session restored after
        // it brings each window back once, whether or not deleting a space took its windows along.
        for (int kind : {kKindCode, kKindMemory, kKindSymbol, kKindMap, kKindCallstack, kKindRegister, kKindTarget,
                         kKindTask, kKindTrace, kKindTraceGen, kKindVariable, kKindEvent, kKindExecution,
                         kKindProfile})
            managers->Get(kind)->CloseWindow(-1);
        return;
    }
    // CloseWindow returns nonzero when the manager knows the id, which ends the search. Falling
    // out of the loop means that none of those asked had it, and the user gets an error.
    for (int kind : {kKindCode, kKindMemory, kKindSymbol, kKindMap, kKindCallstack, kKindRegister, kKindTarget,
                     kKindTask, kKindTrace, kKindTraceGen, kKindVariable, kKindEvent, kKindExecution})
        if (managers->Get(kind)->CloseWindow(id))
            return;
    clraise("Invalid window id");
}

// Refreshes one window, or with an id below 1 the windows at large. Before the managers exist
// there is nothing to refresh, so it returns quietly where CloseCommand raises an error.
void CmdManager::UpdateCommand(int id) {
    ManagerRegistry *managers = Managers();
    if (!managers)
        return;
    if (id < 1) {
        // Memory, register and variable managers are not called directly in this branch; windows
        // that a code window owns are refreshed along with its context.
        managers->Code().Update4(-1, 1, -1, 1);
        managers->Execution().Update(-1);
        cmdManager.Update(-1);
        managers->Target().Update(-1);
        managers->Task().Update2(-1, 0);
        managers->Trace().Update3(-1, -1, 0);
        managers->TraceGen().Update(-1);
        managers->Profile().Update(-1);
        managers->Event().Update(-1);
        return;
    }
    // The chain stops at the first manager that reports the id as handled, so those after it are
    // not asked. The trace manager takes the window id as its second argument, with -1 in the
    // first. An id that nobody handles is ignored without an error, unlike in CloseCommand.
    if (managers->Code().Update4(id, 1, -1, 1) || cmdManager.Update(id) || managers->Memory().Update(id) ||
        managers->Target().Update(id) || managers->Register().Update(id) || managers->Task().Update2(id, 0) ||
        managers->Trace().Update3(-1, id, 0) || managers->TraceGen().Update(id) || managers->Profile().Update(id) ||
        managers->Variable().Update(id) || managers->Event().Update(id) || managers->Execution().Update(id))
        return;
}

// The command table takes a plain function pointer, so WindowCommand has to be a static member,
// which is why it reaches its state through the global cmdManager.
void InstallWindowCommand() { claddcommand("window", CmdManager::WindowCommand, kWindowUsage); }
