/*
 * Parses the command line, keeps the user's settings in a resource dictionary backed by a file,
 * and merges resource dictionaries. Read fills the dictionary and records why it could not; Write
 * looks at that record and refuses to replace a store that was not read, until ReplaceDamaged
 * lifts the block for a damaged one. The typed setters and getters turn rectangles, colours,
 * fonts, paths and images into resource values and back, and a getter reports a missing or
 * malformed value instead of throwing.
 */
#include "platform/kitui/preferences.h"

#include "platform/kit/exceptions.h"
#include "platform/kit/file.h"
#include "support/base/replacefile.h"
#include "support/base/userfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kitui {

// Sorts words into plain ones and "-Name value" pairs; the program name is always plain. The words
// app -Log x.txt -- -y give the plain words app and -y and the option Log with the value x.txt. A
// single "-" is plain too.
CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine line;
    bool options = true;
    for (int i = 0; i < argc; ++i) {
        std::string_view word = argv[i];
        if (i == 0) {
            line.plain.emplace_back(word);
            continue;
        }
        if (options && word == "--") {
            options = false;
            continue;
        }
        if (options && word.size() > 1 && word[0] == '-') {
            // The next word is the value even if it starts with a dash, so an option cannot stand
            // without one; the last word of the line gets an empty value.
            std::string value = i + 1 < argc ? argv[++i] : "";
            line.options.Set(kit::Name(word.substr(1)), kit::ResValue(value));
            continue;
        }
        line.plain.emplace_back(word);
    }
    return line;
}

kit::Path Preferences::DefaultStore(std::string_view file) {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // An empty variable counts as unset. With HOME at /home/u and no XDG_CONFIG_HOME the store is
    // /home/u/.config/qp44/ followed by the file name.
    if (config && *config) {
        dir = config;
    } else {
        const char *home = std::getenv("HOME");
        dir = std::string(home ? home : "") + "/.config";
    }
    return kit::Path(dir + "/qp44/" + std::string(file));
}

// Starts from an empty dictionary and no recorded failure, so each early return leaves the
// preferences at their defaults. A missing file is no failure and records no reason.
void Preferences::Read() {
    dict_ = kit::ResDict();
    readFailure_.clear();
    damage_.clear();
    if (store_.IsEmpty())
        return;
    const std::string path = store_.ToString();
    struct stat status {};
    // lstat looks at the name itself, so a link whose target is missing passes this test and is
    // dealt with after the failed read.
    if (::lstat(path.c_str(), &status) != 0 && errno == ENOENT)
        return;
    // Only a regular file of a bounded size is read, without waiting: a pipe, a device, a directory
    // or a huge file at the store's name leaves the preferences at their defaults, with the reason.
    std::string text;
    if (!ReadUserFile(path, text, readFailure_)) {
        if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
            readFailure_.clear(); // a link to nothing yet: an empty store, written through later
        return;
    }
    try {
        // Assigned only when the whole text parses; on a fault dict_ stays empty rather than half
        // filled.
        dict_ = kit::ParseResourceText(text, path, check_);
    } catch (const kit::ResourceFormatError &e) {
        // The message is "<path>:<line>: <fault>"; the box names the file apart.
        const std::string prefix = path + ":" + std::to_string(e.Line()) + ": ";
        std::string fault = e.what();
        if (fault.starts_with(prefix))
            fault.erase(0, prefix.size());
        damage_ = "line " + std::to_string(e.Line()) + ": " + fault;
        readFailure_ = damage_ + "; the defaults are used, and the file is kept as it is until the settings are saved";
    }
}

// To be called when the user saves the settings, before Write. It lifts only the block of a
// damaged store: a store that could not be read at all has no damage_, so its readFailure_ stays
// and Write still refuses.
void Preferences::ReplaceDamaged() {
    if (damage_.empty())
        return;
    damage_.clear();
    readFailure_.clear();
}

// Tests everything that speaks against writing first, and touches the store only after that. On
// false, why holds the reason to show.
bool Preferences::Write(std::string &why) const {
    const std::string path = store_.ToString();
    // A store that could not be read is not replaced by defaults: it stays as the user has it (a
    // damaged one until the user saves the settings).
    if (!damage_.empty()) {
        why = "it is damaged (" + damage_ + "), and kept as it is until the settings are saved";
        return false;
    }
    if (!readFailure_.empty()) {
        why = readFailure_ + "; it was not read, so it is not replaced";
        return false;
    }
    if (std::string kind = NotARegularFile(path); !kind.empty()) {
        why = kind;
        return false;
    }
    const std::string dir = store_.Parent().ToString();
    if (!dir.empty() && !store_.Parent().Exists()) {
        // The directory of settings (and its parent, ~/.config) is made as the user's own.
        std::string parent = store_.Parent().Parent().ToString();
        // The result is not looked at: the parent mostly exists already, and if it is truly
        // missing the next mkdir fails and reports why. EEXIST is accepted there, since the
        // directory may have appeared since the test.
        if (!parent.empty())
            ::mkdir(parent.c_str(), 0700);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            why = std::strerror(errno);
            return false;
        }
    }
    // Has to be asked before the replacement, because afterwards the file exists in any case and a
    // new store could not be told from an old one.
    const bool existed = ::access(path.c_str(), F_OK) == 0;
    // A store the user made read-only is left as it is, as a plain write would leave it.
    if (existed && ::access(path.c_str(), W_OK) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (ReplaceFileContents(path, kit::FormatResourceText(dict_)) != ReplaceOutcome::kReplaced) {
        why = std::strerror(errno);
        return false;
    }
    // A new store is the user's alone.
    if (!existed)
        ::chmod(path.c_str(), 0600);
    return true;
}

// The stored Top is the distance from the top of the screen down to the rectangle, while y counts
// upwards, so the same screenHeight is needed to read it back.
void Preferences::SetRect(std::string_view key, const Rect &r, int screenHeight) {
    kit::ResDict d;
    d.Set(kit::Name("Left"), kit::ResValue(static_cast<int32_t>(r.x)));
    d.Set(kit::Name("Top"), kit::ResValue(static_cast<int32_t>(screenHeight - r.Top())));
    d.Set(kit::Name("Width"), kit::ResValue(static_cast<int32_t>(r.width)));
    d.Set(kit::Name("Height"), kit::ResValue(static_cast<int32_t>(r.height)));
    dict_.Set(kit::Name(key), kit::ResValue(std::move(d)));
}

bool Preferences::GetRect(std::string_view key, Rect &r, int screenHeight) const {
    const kit::ResDict *d = dict_.FindDict(key);
    if (!d)
        return false;
    const int32_t *left = d->FindInteger("Left"), *top = d->FindInteger("Top");
    const int32_t *width = d->FindInteger("Width"), *height = d->FindInteger("Height");
    // All four numbers must be there, and the sizes must not be negative; Left and Top may be. On
    // false, r is left as it was.
    if (!left || !top || !width || !height || *width < 0 || *height < 0)
        return false;
    // With a screen height of 1000, a Top of 100 and a Height of 300, y becomes 1000 - 100 - 300 =
    // 600.
    r = {*left, screenHeight - *top - *height, *width, *height};
    return true;
}

void Preferences::SetColour(std::string_view key, wsys::Colour colour) {
    kit::ResDict d;
    d.Set(kit::Name("Red"), kit::ResValue(static_cast<int32_t>(wsys::Red(colour))));
    d.Set(kit::Name("Green"), kit::ResValue(static_cast<int32_t>(wsys::Green(colour))));
    d.Set(kit::Name("Blue"), kit::ResValue(static_cast<int32_t>(wsys::Blue(colour))));
    dict_.Set(kit::Name(key), kit::ResValue(std::move(d)));
}

bool Preferences::GetColour(std::string_view key, wsys::Colour &colour) const {
    const kit::ResDict *d = dict_.FindDict(key);
    if (!d)
        return false;
    const int32_t *r = d->FindInteger("Red"), *g = d->FindInteger("Green"), *b = d->FindInteger("Blue");
    if (!r || !g || !b)
        return false;
    auto in = [](int32_t v) { return v >= 0 && v <= 255; };
    // One part out of range, such as 256, rejects the whole colour and leaves the caller's value
    // alone.
    if (!in(*r) || !in(*g) || !in(*b))
        return false;
    colour = wsys::Rgb(*r, *g, *b);
    return true;
}

void Preferences::SetFontKey(std::string_view key, const FontKey &font) {
    dict_.Set(kit::Name(key), kit::ResValue(font.Format()));
}

bool Preferences::GetFontKey(std::string_view key, FontKey &font) const {
    const std::string *text = dict_.FindString(key);
    if (!text)
        return false;
    try {
        font = FontKey::Parse(*text);
    } catch (const kit::ArgumentError &) {
        return false;
    }
    return true;
}

void Preferences::SetPath(std::string_view key, const kit::Path &path) {
    dict_.Set(kit::Name(key), kit::ResValue(path.ToString()));
}

bool Preferences::GetPath(std::string_view key, kit::Path &path) const {
    const std::string *text = dict_.FindString(key);
    if (!text)
        return false;
    path = kit::Path(*text);
    return true;
}

// Stores one string per row, with one character per pixel. A red pixel beside a transparent one
// gives the palette ". none", "# #ff0000" and the row "#.".
void Preferences::SetImage(std::string_view key, const Image &image) {
    // The picture's palette: one character per colour, in the order of first use.
    kit::ResDict d;
    std::vector<std::string> palette{". none"};
    std::vector<wsys::Colour> colours;
    // The full stop is left out because it stands for transparent pixels. The length of this
    // string is the limit on the number of colours.
    static const std::string kCharacters =
        "#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/=<>()[]{}!?@$%^&_~:;,|'`";
    std::vector<std::string> rows;
    for (int y = 0; y < image.Height(); ++y) {
        std::string row;
        for (int x = 0; x < image.Width(); ++x) {
            if (image.IsTransparent(x, y)) {
                row += '.';
                continue;
            }
            wsys::Colour c = image.Pixel(x, y);
            std::size_t i = 0;
            while (i < colours.size() && colours[i] != c)
                ++i;
            // Running off the end of the list means a new colour. Its index picks the character
            // too, so colours and kCharacters must stay in step. The throw comes before dict_ is
            // changed, so an image stored earlier under the key remains.
            if (i == colours.size()) {
                if (i >= kCharacters.size())
                    throw kit::BadArgumentError("image '" + image.Name() + "' has too many colours to store");
                colours.push_back(c);
                char spec[16];
                std::snprintf(spec, sizeof spec, " #%02x%02x%02x", wsys::Red(c), wsys::Green(c),
                              wsys::Blue(c));
                palette.push_back(std::string(1, kCharacters[i]) + spec);
            }
            row += kCharacters[i];
        }
        rows.push_back(std::move(row));
    }
    d.Set(kit::Name("Width"), kit::ResValue(static_cast<int32_t>(image.Width())));
    d.Set(kit::Name("Height"), kit::ResValue(static_cast<int32_t>(image.Height())));
    d.Set(kit::Name("Palette"), kit::ResValue(std::move(palette)));
    d.Set(kit::Name("Rows"), kit::ResValue(std::move(rows)));
    dict_.Set(kit::Name(key), kit::ResValue(std::move(d)));
}

std::optional<Image> Preferences::GetImage(std::string_view key) const {
    const kit::ResDict *d = dict_.FindDict(key);
    if (!d)
        return std::nullopt;
    try {
        return Image::FromResource(*d, key);
    } catch (const kit::ArgumentError &) {
        return std::nullopt;
    }
}

namespace {
// Dictionaries on both sides are merged key by key; anything else is replaced whole. Main with A=1
// and B=2, overlaid by Main with B=3, gives A=1 and B=3.
void Overlay(kit::ResDict &into, const kit::ResDict &from) {
    for (std::size_t i = 0; i < from.Size(); ++i) {
        kit::Name key = from.KeyAt(i);
        const kit::ResValue &value = from.ValueAt(i);
        kit::ResValue *mine = into.Find(key);
        if (mine && mine->Is<kit::ResDict>() && value.Is<kit::ResDict>())
            Overlay(*mine->If<kit::ResDict>(), *value.If<kit::ResDict>());
        else
            into.Set(key, value);
    }
}
} // namespace

kit::ResDict MergePreferences(const kit::ResDict &defaults, const kit::ResDict &stored,
                              const kit::ResDict &commandLine) {
    kit::ResDict root = defaults;
    // The order sets the rank: stored values win over defaults, and the command line wins over
    // both.
    Overlay(root, stored);
    Overlay(root, commandLine);
    return root;
}

// Unlike Overlay, a second definition is an error here unless both are dictionaries. The path of
// keys so far is passed down in where, so the message can name a nested entry, such as "Main/A".
// Keys merged before the throw stay in into.
void MergeResources(kit::ResDict &into, const kit::ResDict &from, const std::string &where) {
    for (std::size_t i = 0; i < from.Size(); ++i) {
        kit::Name key = from.KeyAt(i);
        const kit::ResValue &value = from.ValueAt(i);
        std::string path = where.empty() ? key.Text() : where + "/" + key.Text();
        kit::ResValue *mine = into.Find(key);
        if (!mine) {
            into.Set(key, value);
        } else if (mine->Is<kit::ResDict>() && value.Is<kit::ResDict>()) {
            MergeResources(*mine->If<kit::ResDict>(), *value.If<kit::ResDict>(), path);
        } else {
            throw kit::BadArgumentError("\"" + path + "\" is defined twice");
        }
    }
}

} // namespace kitui
