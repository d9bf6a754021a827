// The Gw application, the window manager, the error reporter and the busy cursor.
#include "debugger/gui/gw/gw.h"

#include "platform/os/library.h"
#include "platform/qp44res/qp44res.h"
#include "support/base/trace.h"
#include "support/base/userfile.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sstream>
#include <unistd.h>

// These three objects are shared by the whole front end. Initialise starts the window system,
// CreateWindows then fills the manager's list, and Shutdown empties the list and resets the
// application so that it can be initialised again.
GwApplication gwApplication;
GwWindowManager gwWindowManager;
GwErrorReporter gwErrorReporter;

namespace {

// The name limit applies to the stored font names. The text limit applies to formatted messages,
// whose buffers are one larger for the terminating zero.
constexpr int kFontNameLimit = 63;
constexpr int kTextLimit = 2047;

std::string Cut(std::string_view text, std::size_t limit) { return std::string(text.substr(0, limit)); }

// A font size given in points (from the defaults file or the window command) held to the sizes the
// windows are laid out for; 0 (none given) stays.
int HeldFontSize(int points, int most) { return points == 0 ? 0 : std::clamp(points, kGwLeastFontSize, most); }

void Trace(const char *text) {
    if (traceFlags & kTraceWindows)
        InfoPrintf("%s", text);
}

} // namespace

// ---- GwApplication

GwApplication::GwApplication() { handle = static_cast<std::uint32_t>(::getpid()); }

GwApplication::~GwApplication() = default;

// Has to be called before Initialise, which moves the backend out when it starts the window
// system. One that was never used is dropped by Shutdown.
void GwApplication::UseBackend(std::unique_ptr<wsys::Backend> backend) {
    chosenBackend_ = std::move(backend);
}

// Both ways out answer -1. A failed start is seen from terminateRequested and the exit code 2,
// which Terminate sets.
int GwApplication::Initialise(const char *programName, int *argc, char **argv) {
    name = Cut(programName ? programName : "", 8);
    // The window system comes first: the resource box below needs it.
    std::string backendError;
    // A window system that already runs is kept; no backend is made and the chosen one stays
    // unused.
    bool started = wsys::WindowSystemRunning();
    if (!started) {
        std::unique_ptr<wsys::Backend> backend =
            chosenBackend_ ? std::move(chosenBackend_) : wsys::MakeX11Backend("", name);
        started = wsys::StartWindowSystem(std::move(backend), backendError);
    }
    if (started)
        wsys::SetTraceHook(Trace);

    std::string path = FindLibrary(resourceLibraryFile);
    resourceLibrary = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A missing library does not stop the start: ResourceImage then answers null for each name.
    // The message needs the window system for its box, so without it the text goes to the debug
    // output.
    if (!resourceLibrary) {
        if (traceFlags & kTraceWindows)
            InfoPrintf("Failed to open qp44res.so\n");
        static constexpr const char *kText =
            "Failed to open qp44res.so.\nThere will be no bitmaps displayed in the Source Window";
        if (started)
            wsys::MessageBox(0, kText, "Resource Error", wsys::BoxButtons::kOk, wsys::BoxIcon::kExclamation,
                             false);
        else
            GwDebugOutput(kText);
    }

    char buffer[32];
    // The handle is the process id, so process 1234 gets "GwWin1234".
    std::snprintf(buffer, sizeof buffer, "GwWin%d", static_cast<int>(handle));
    className = buffer;
    // There is no class to register: what can fail in its place is a backend that cannot start.
    if (!started) {
        // Said as the other windowed programs say it: the program's name and why (no display).
        GwDebugOutput(std::string(programName ? programName : "qp44run") + ": " + backendError);
        // Terminate only records the request; CreateWindows sees it and makes no windows.
        Terminate(2);
        return -1;
    }

    // The settings file is read only when it is a regular file: anything else there (a pipe, a
    // device) would hold or flood the start, and counts as no settings.
    std::string ini, refused;
    if (!ReadUserFile(GwIniPath(name), ini, refused))
        ini.clear();
    // A missing entry reads as "False". The settings both set and clear the flag, whatever it was
    // before; the arguments examined afterwards can only set it.
    std::string trace = Cut(GwIniValue(ini, "user", "Trace", "False"), 7);
    if (trace == "True" || trace == "true" || trace == "TRUE")
        traceFlags |= kTraceWindows;
    else
        traceFlags &= ~kTraceWindows;
    for (int i = 1; argc && argv && i < *argc; ++i)
        if (argv[i] && (std::strcmp(argv[i], "-ztrace") == 0 || std::strcmp(argv[i], "-ZTRACE") == 0))
            traceFlags |= kTraceWindows;

    // Drops an exit request left from before this successful start, which would otherwise keep
    // CreateWindows from doing anything.
    exitCode = 0;
    terminateRequested = 0;
    static const int black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    // Without a window only the colours take effect, and the background brush is made if the
    // window system runs. The final 0 ends the pairs.
    SetResources(nullptr, {kGwTextColour, static_cast<const void *>(black), kGwBackgroundColour,
                           static_cast<const void *>(white), 0});
    wsys::Point screen = wsys::ScreenSize();
    screenWidth = screen.x;
    screenHeight = screen.y;
    return -1;
}

void GwApplication::CreateWindows(const GwWindowDesc *descs) {
    if (terminateRequested)
        return;
    // The array ends at the first entry with id 0. The new windows are handed to the list, which
    // Shutdown clears.
    for (const GwWindowDesc *d = descs; d && d->id != 0; ++d)
        gwWindowManager.windowList.Append(new GwWindow(d));
    GwWindow *first = gwWindowManager.First();
    if (!first || !first->handle)
        return;
    // The fonts wait until now because SetResources makes them only when given a window. A font
    // that already exists is kept.
    if (!labelFont)
        SetResources(first, {kGwLabelFontName, "MS Sans Serif", kGwLabelFontSize, 8, 0});
    if (!fixedFont)
        SetResources(first, {kGwFixedFontName, "Courier New", kGwFixedFontSize, 8, 0});
}

static void ShowBox(wsys::Handle owner, const std::string &text);

wsys::Font GwApplication::MakeFont(GwWindow *, std::string &fontName, int &size, bool fixed, bool refuse) {
    // Converts points to pixels at 96 per inch and negates the result: 8 points are 10.67 pixels,
    // rounded and passed as -11. ChooseAndMake converts back the other way.
    auto pixels = [](int points) { return -static_cast<int>(std::lround(points * 96.0 / 72.0)); };
    wsys::Font font = wsys::CreateFont(Cut(fontName, 31), pixels(size));
    // A font can be returned with a face other than the one asked for, so the face really obtained
    // is compared with the name.
    if (font && Cut(wsys::FontFace(font), 39) != fontName) {
        wsys::DeleteFont(font);
        // A face that is not installed: the user is told which font was refused and what is used
        // instead (the font in use, where there is one).
        const std::string kind = fixed ? "code" : "label";
        const std::string told =
            "The " + kind + " font '" + fontName + "' is not installed, so it cannot be used: " +
            (refuse ? "the " + kind + " font in use is kept."
                    : std::string("'") + (fixed ? "Courier New" : "MS Sans Serif") + "' at 8 points is used.");
        GwWindow *first = gwWindowManager.First();
        ShowBox(first ? first->handle : 0, told);
        GwDebugOutput(told);
        // 0 tells SetResources that the face was refused, and it puts the previous name and size
        // back.
        if (refuse)
            return 0;
        // Name and size are references to the caller's fields, so these describe the font really
        // made after the fallback.
        size = 8;
        fontName = fixed ? "Courier New" : "MS Sans Serif";
        font = wsys::CreateFont(fontName, pixels(size));
    }
    if (!font)
        font = wsys::StockFixedFont();
    return font;
}

// The pairs are first all read into the fields and only then applied, so a name and a size given
// together make one font, not two.
void GwApplication::SetResources(GwWindow *window, GwArgs pairs) {
    bool colourGiven = false, fontGiven = false;
    // Taken before the loop overwrites the fields, for the case that MakeFont refuses the new
    // face.
    const std::string previousLabelName = labelFontName, previousFixedName = fixedFontName;
    const int previousLabelSize = labelFontSize, previousFixedSize = fixedFontSize;
    for (std::size_t i = 0; i < pairs.size();) {
        int kind = pairs[i].Number();
        if (kind == 0)
            break;
        if (kind < kGwTextColour || kind > kGwFixedFontSize) {
            ++i; // skipped as a single word
            continue;
        }
        // A kind that ends the list without a value gets a null one: a colour is then left as it
        // is.
        GwArg value = i + 1 < pairs.size() ? pairs[i + 1] : GwArg(nullptr);
        i += 2;
        switch (kind) {
        case kGwTextColour:
        case kGwBackgroundColour:
            if (auto *rgb = static_cast<const int *>(value.Pointer())) {
                std::memcpy(kind == kGwTextColour ? textColour : backgroundColour, rgb, sizeof textColour);
                colourGiven = true;
            }
            break;
        case kGwLabelFontName:
        case kGwFixedFontName:
            (kind == kGwLabelFontName ? labelFontName : fixedFontName) =
                Cut(value.Text() ? value.Text() : "", kFontNameLimit);
            fontGiven = true;
            break;
        case kGwLabelFontSize:
            labelFontSize = HeldFontSize(value.Number(), kGwMostLabelSize);
            fontGiven = true;
            break;
        case kGwFixedFontSize:
            fixedFontSize = HeldFontSize(value.Number(), kGwMostCodeSize);
            fontGiven = true;
            break;
        }
    }
    // The values just read stay in the fields even when nothing can be made from them yet.
    if (!wsys::WindowSystemRunning())
        return;
    if (colourGiven) {
        if (backgroundBrush)
            wsys::DeleteBrush(backgroundBrush);
        backgroundBrush =
            wsys::CreateBrush(wsys::Rgb(backgroundColour[0], backgroundColour[1], backgroundColour[2]));
    }
    // fontGiven does not say which font was named. Past this point both fonts are made again, each
    // if it has a name and a size other than 0.
    if (!fontGiven || !window)
        return;
    // A face that is not installed is refused: the font in use, its name and its size stay (and so
    // what the defaults file keeps).
    if (labelFontSize != 0 && !labelFontName.empty()) {
        // The last argument refuses a missing face only when a label font is already in use. The
        // first time there is nothing to keep, so MakeFont falls back to the default face instead.
        if (wsys::Font font = MakeFont(window, labelFontName, labelFontSize, false, labelFont != 0)) {
            wsys::DeleteFont(labelFont);
            labelFont = font;
            gwWindowManager.LabelFontChanged();
        } else {
            labelFontName = previousLabelName;
            labelFontSize = previousLabelSize;
        }
    }
    if (fixedFontSize != 0 && !fixedFontName.empty()) {
        wsys::Font font = MakeFont(window, fixedFontName, fixedFontSize, true, fixedFont != 0);
        if (!font) {
            fixedFontName = previousFixedName;
            fixedFontSize = previousFixedSize;
            return;
        }
        wsys::DeleteFont(fixedFont);
        fixedFont = font;
        // The cell width and line height must match the new font before the windows are told,
        // because they may read them when they react.
        wsys::FontMetrics m = wsys::GetFontMetrics(font);
        fixedCharWidth = m.averageCharWidth;
        fixedLineHeight = m.height + m.externalLeading;
        gwWindowManager.FixedFontChanged();
    }
}

// Splits the text in place by writing zeros over the commas, so it must be writable and is changed
// for the caller, even when the answer is 0. "255,128,0" becomes the three strings "255", "128"
// and "0".
int GwApplication::ParseColour(char *text, int rgb[3]) {
    if (!text)
        return 0;
    char *parts[3];
    parts[0] = text;
    for (int i = 1; i < 3; ++i) {
        char *comma = std::strchr(parts[i - 1], ',');
        if (!comma)
            return 0;
        *comma = '\0';
        parts[i] = comma + 1;
    }
    // The numbers are gathered here first, so rgb is left untouched when a later part is refused.
    int values[3];
    for (int i = 0; i < 3; ++i) {
        // strtol would skip leading blanks and accept a sign; asking for a digit first refuses "
        // 20" and "+5".
        if (!std::isdigit(static_cast<unsigned char>(parts[i][0])))
            return 0;
        char *end = nullptr;
        long v = std::strtol(parts[i], &end, 10);
        // A number too large for long comes back from strtol as the largest long, and so is
        // refused here as well.
        if (v < 0 || v > 255)
            return 0;
        values[i] = static_cast<int>(v);
    }
    std::memcpy(rgb, values, sizeof values);
    return 1;
}

// Nothing is stopped here. The flag and the code are left for the code that checks them.
void GwApplication::Terminate(int code) {
    if (traceFlags & kTraceWindows)
        InfoPrintf("GwApplication::Terminate(%d) requested\n", code);
    terminateRequested = 1;
    exitCode = code;
}

// The pointer returned leads into images_, so it must not be used after Shutdown, which clears
// that map.
const wsys::Image *GwApplication::ResourceImage(const char *imageName) {
    if (!resourceLibrary || !imageName)
        return nullptr;
    if (auto it = images_.find(imageName); it != images_.end())
        return &it->second;
    // A library without the lookup function is treated like one without the image. A failed lookup
    // is not remembered, so the next request for that name searches again.
    auto lookup = reinterpret_cast<Qp44ResLookup>(::dlsym(resourceLibrary, kQp44ResLookup));
    const Qp44ResImage *found = lookup ? lookup(imageName) : nullptr;
    if (!found)
        return nullptr;
    wsys::Image image;
    image.name = imageName;
    image.width = found->width;
    image.height = found->height;
    // The pixels are copied, width times height of them, so the cached image does not depend on
    // the library staying loaded.
    image.pixels.assign(found->pixels, found->pixels + found->width * found->height);
    return &images_.emplace(imageName, std::move(image)).first->second;
}

void GwApplication::Shutdown() {
    // The windows go first, while the window system and the resource library are still there for
    // their destructors.
    gwWindowManager.windowList.Clear();
    gwWindowManager.nextId = 1;
    if (wsys::WindowSystemRunning())
        wsys::StopWindowSystem();
    if (resourceLibrary)
        ::dlclose(resourceLibrary);
    resourceLibrary = nullptr;
    images_.clear();
    chosenBackend_.reset();
    // The handles are only forgotten, not deleted one by one, because the window system they came
    // from has been stopped above. Zero also makes CreateWindows choose fonts again after a new
    // start.
    fixedFont = labelFont = 0;
    backgroundBrush = 0;
    lastHelpControl = 0;
    fixedFontName.clear();
    labelFontName.clear();
    fixedFontSize = labelFontSize = 0;
    fixedCharWidth = fixedLineHeight = 0;
    terminateRequested = 0;
    exitCode = 0;
}

// ---- GwWindowManager

GwWindow *GwWindowManager::First() const { return static_cast<GwWindow *>(windowList.At(0)); }

// The cast relies on windowList holding nothing but GwWindow objects, as CreateWindows appends
// them.
GwWindow *GwWindowManager::Find(int windowId) const {
    GwListIterator it(windowList);
    while (GwObject *o = it.Next())
        if (o->id == windowId)
            return static_cast<GwWindow *>(o);
    return nullptr;
}

void GwWindowManager::Prompt(int windowId, const char *format, ...) {
    // 0 stands for the first window here; Find alone would look for a window whose id is 0.
    GwWindow *window = windowId == 0 ? First() : Find(windowId);
    if (!window) {
        // Error shows a box and writes the debug output but does not call Prompt, so a missing
        // window cannot lead back here.
        gwErrorReporter.Error("GwWindowManager::Prompt - can't find window %d", windowId);
        return;
    }
    char text[kTextLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    window->SetStatusText(text, static_cast<int>(window->handle), 0);
}

int GwWindowManager::OccupiedAt(wsys::Handle exceptHandle, int x, int y) {
    GwListIterator it(windowList);
    while (GwObject *o = it.Next()) {
        if (o->handle == exceptHandle || !wsys::IsVisible(o->handle))
            continue;
        wsys::Rect r = wsys::GetWindowRect(o->handle);
        // Only an identical top left corner counts, not an overlap. A window at 10,10 does not
        // occupy 11,10.
        if (r.left == x && r.top == y)
            return 1;
    }
    return 0;
}

void GwWindowManager::FixedFontChanged() {
    GwListIterator it(windowList);
    while (GwObject *o = it.Next())
        static_cast<GwWindow *>(o)->FixedFontChanged();
}

void GwWindowManager::LabelFontChanged() {
    GwListIterator it(windowList);
    while (GwObject *o = it.Next())
        static_cast<GwWindow *>(o)->LabelFontChanged();
}

// The windows are asked in list order and the first that has a text ends the search; windows after
// it are not asked.
std::optional<std::string> GwWindowManager::QueryWindows() {
    GwListIterator it(windowList);
    while (GwObject *o = it.Next())
        if (auto text = static_cast<GwWindow *>(o)->QueryText())
            return text;
    return std::nullopt;
}

// ---- GwErrorReporter

static void ShowBox(wsys::Handle owner, const std::string &text) {
    // Without a window system no box appears. The callers also write the text to the debug output,
    // so it is not lost.
    if (wsys::WindowSystemRunning())
        wsys::MessageBox(owner, text, "Error Message", wsys::BoxButtons::kOk, wsys::BoxIcon::kExclamation,
                         true);
}

void GwErrorReporter::Error(const char *format, ...) {
    char text[kTextLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The prefix adds nine characters to a text of up to 2047, so the whole is cut to the limit
    // again.
    std::string report = Cut(std::string("ERROR in ") + text, kTextLimit);
    GwWindow *first = gwWindowManager.First();
    ShowBox(first ? first->handle : 0, report);
    GwDebugOutput(report);
}

void GwErrorReporter::Message(int windowId, const char *format, ...) {
    char text[kTextLimit + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // An unknown id falls back to the first window, which then owns the box and shows the text in
    // its status line.
    GwWindow *window = gwWindowManager.Find(windowId);
    if (!window)
        window = gwWindowManager.First();
    ShowBox(window ? window->handle : 0, text);
    // The finished text goes through "%s" because a percent sign in it would otherwise be read as
    // a format.
    if (window)
        gwWindowManager.Prompt(window->id, "%s", text);
    GwDebugOutput(text);
}

// ---- GwBusyCursor

GwBusyCursor::GwBusyCursor(int noShow) {
    if (noShow || !wsys::WindowSystemRunning())
        return;
    // The cursor found here is put back by the destructor, so nested busy cursors restore each
    // other in reverse order.
    previousCursor = wsys::SetCursor(wsys::Cursor::kWait);
    shown = 1;
}

GwBusyCursor::~GwBusyCursor() {
    // Asked again because the window system may have been stopped during the life of this object.
    // An object that changed nothing restores nothing.
    if (shown && wsys::WindowSystemRunning())
        wsys::SetCursor(previousCursor);
}

// ---- The font choosers

namespace {

// Runs the font chooser preset to the font: the font made from the choice, or 0 (cancelled, or
// reported when it cannot be made).
wsys::Font ChooseAndMake(GwWindow *owner, const std::string &face, int size, int largest, const char *who,
                         std::string &newFace, int &newSize) {
    // The chooser is given the size in points but the font is made from the pixel height it hands
    // back.
    wsys::FontChooser chooser;
    chooser.owner = owner ? owner->handle : 0;
    chooser.face = face;
    chooser.points = size;
    // The box offers and takes no size the windows are not laid out for.
    chooser.largest = largest;
    if (!wsys::ChooseFont(chooser))
        return 0;
    wsys::Font font = wsys::CreateFont(chooser.face, chooser.height);
    if (!font) {
        gwErrorReporter.Error("GwApplication::%s - can't load font '%s'", who, chooser.face.c_str());
        return 0;
    }
    newFace = Cut(chooser.face, kFontNameLimit);
    // The sign is dropped and pixels become points again: -11 gives 8.25 and so 8, the size
    // MakeFont turns into -11.
    newSize = static_cast<int>(std::lround(std::abs(chooser.height) * 72.0 / 96.0));
    return font;
}

} // namespace

// Nothing is touched until the new font exists, so a cancelled box or a font that cannot be made
// leaves the one in use with its name and size.
void GwApplication::ChangeFixedFont(GwWindow *owner) {
    std::string face;
    int size = 0;
    wsys::Font font = ChooseAndMake(owner, fixedFontName, fixedFontSize, kGwMostCodeSize, "ChangeFixedFont", face, size);
    if (!font)
        return;
    wsys::DeleteFont(fixedFont);
    fixedFont = font;
    fixedFontName = face;
    fixedFontSize = size;
    // As in SetResources, the measures are renewed before the windows hear of the change.
    wsys::FontMetrics m = wsys::GetFontMetrics(font);
    fixedCharWidth = m.averageCharWidth;
    fixedLineHeight = m.height + m.externalLeading;
    gwWindowManager.FixedFontChanged();
}

void GwApplication::ChangeLabelFont(GwWindow *owner) {
    std::string face;
    int size = 0;
    wsys::Font font = ChooseAndMake(owner, labelFontName, labelFontSize, kGwMostLabelSize, "ChangeLabelFont", face, size);
    if (!font)
        return;
    // The old font is released only now that its successor is in hand. Unlike the code font, the
    // label font has no stored cell measures to renew.
    wsys::DeleteFont(labelFont);
    labelFont = font;
    labelFontName = face;
    labelFontSize = size;
    gwWindowManager.LabelFontChanged();
}
