// Option translation and the tools' command lines.
#include "toolchain/driver/driverinternal.h"

#include "support/base/searchpath.h"

#include <cstdlib>

namespace {

// The fields of a translation record split at '$'.
std::vector<std::string> Fields(const std::string &record) {
    // Empty fields are kept because the position tells the tool: "gval$$$P$$" gives six fields,
    // with text in the first and fourth alone.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t dollar = record.find('$', start);
        // Without a further '$' the count is far too large, and substr stops at the end of the
        // record.
        fields.push_back(record.substr(start, dollar - start));
        if (dollar == std::string::npos)
            return fields;
        start = dollar + 1;
    }
}

// The standard include directories: ("I ", directory) for each search directory in order.
void AddIncludeDirectories(OptionList &list) {
    if (driversettings.nostdinc)
        return;
    int count = 0;
    const char *const *directories = GetSearchDirectories(&count);
    // The blank in the name makes the quoted directory a word of its own after -I.
    for (int i = 0; i < count; ++i)
        list.add("I ", quoteargument(directories[i]));
}

} // namespace

// Empties recordedoptions from the front. Each filled field of an option's record becomes a name
// on that tool's list, with the option's value attached.
void translateoptions() {
    while (!recordedoptions.empty()) {
        // Copied, because the entry is removed before its name and value are used.
        OptionList::Pair option = recordedoptions.front();
        recordedoptions.removehead();
        const std::string *record = nullptr;
        for (const std::string &candidate : qp44ccoption_links) {
            std::size_t dollar = candidate.find('$');
            // The whole text before the first '$' must equal the name, so g does not pick up the
            // record of gnu. The first match wins.
            if (dollar != std::string::npos && candidate.compare(0, dollar, option.name) == 0 &&
                dollar == option.name.size()) {
                record = &candidate;
                break;
            }
        }
        if (!record)
            driverfail("%s: Error: no tool option match found for ('%s')\n", kDriverName,
                       option.name.c_str());
        std::vector<std::string> fields = Fields(*record);
        // Six is the name plus the five lists below; a further field would index past the end of
        // lists.
        if (fields.size() > 6)
            driverfail("%s: Error: no option match for ('%s')\n", kDriverName, fields[5].c_str());
        // The order here has to match the order of the fields in the records.
        OptionList *lists[] = {&compileroptions, &linkeroptions, &cppfrontendoptions, &cfrontendoptions,
                               &librarianoptions};
        // An attached "=4" must follow the name directly; other front end values are set off by a
        // blank, so an option without a value gets a lone one.
        std::string frontendvalue = option.value.starts_with('=') ? option.value : " " + option.value;
        for (std::size_t field = 1; field < fields.size(); ++field) {
            if (fields[field].empty())
                continue;
            bool frontend = field == 3 || field == 4;
            lists[field - 1]->add(fields[field], frontend ? frontendvalue : option.value);
        }
    }
}

std::string dashoption(std::string_view name) {
    // Names that begin with a blank or '@', and those whose second character is a dash, are
    // written as they are.
    if (name.empty() || name[0] == ' ' || name[0] == '@' || (name.size() > 1 && name[1] == '-'))
        return std::string(name);
    return "-" + std::string(name);
}

void endwithblank(std::string &text) {
    // Stops at one character, so an empty text becomes a single blank and a single blank becomes
    // two.
    while (text.size() > 1 && text.back() == ' ')
        text.pop_back();
    text += ' ';
}

std::string buildcommand(const OptionList &list, std::string_view first, std::string_view second) {
    // The program's name is one word, like every name in the text: a -B directory or a tool
    // named with a blank stays whole (blanks after it still only end it).
    while (first.size() > 1 && first.back() == ' ')
        first.remove_suffix(1);
    std::string text = quoteargument(first);
    endwithblank(text);
    // Appended as it stands, so the caller quotes a file name itself, as compilercommand does.
    text += second;
    endwithblank(text);
    for (const OptionList::Pair &pair : list) {
        text += dashoption(pair.name);
        text += pair.value;
        endwithblank(text);
    }
    return text;
}

// push puts an option in front in both order modes, while add follows cmdlineorder. The pushes
// below therefore read backwards in the command: the last one, D_ICC=1, comes first.
std::string frontendcommand(const std::string &source, const std::string &mode, const std::string &output) {
    const DriverSettings &s = driversettings;
    bool cplusplus =
        mode == "--c++" || std::any_of(cfrontendoptions.begin(), cfrontendoptions.end(),
                                       [](const OptionList::Pair &p) { return p.name == "-c++"; });
    const OptionList &options = cplusplus ? cppfrontendoptions : cfrontendoptions;
    std::string quotedsource = quoteargument(source);
    OptionList list;
    if (!s.cmdlineorder) {
        // Here add prepends, so the source goes in first in order to end up last.
        list.add("", quotedsource);
        AddIncludeDirectories(list);
        for (const OptionList::Pair &p : options)
            list.add(p.name, p.value);
    }
    if (s.nowarnings)
        list.push("w");
    list.push("--no_inlining");
    list.push("--using_std");
    if (!cplusplus)
        list.push("A");
    if (s.c1)
        list.add("--qp44_processor=c1");
    if (s.c2 || s.c4)
        list.add("--qp44_processor=c2");
    if (cplusplus) {
        if (const char *root = GetRootDirectory())
            AddSearchDirectoryPath((std::string(root) + "/include/cpp").c_str());
        // The text in tmode counts only when tmodeset is on and a text is present; otherwise tused
        // is passed.
        list.add(s.tmodeset && s.tmode ? *s.tmode : "tused");
        if (s.tone && s.tonetext)
            list.add(*s.tonetext);
    } else {
        list.push("--extern_inline");
    }
    // In this mode the output is named by --output, and the mode word itself is not passed on.
    if (mode == "--s") {
        list.push("-E -C --output ", quoteargument(output));
    } else {
        if (s.generatec)
            list.push("--gen_c_file_name ", quoteargument(output));
        list.push(mode);
    }
    list.push("D_ICC=1");
    if (s.cmdlineorder) {
        for (const OptionList::Pair &p : options)
            list.add(p.name, p.value);
        AddIncludeDirectories(list);
        // Here add appends, so the source is added after everything else.
        list.add("", quotedsource);
    }
    return buildcommand(list, s.frontendname, "");
}

std::string compilercommand(const std::string &input, const std::optional<std::string> &frontendsource) {
    const DriverSettings &s = driversettings;
    OptionList list;
    for (const OptionList::Pair &p : compileroptions)
        list.add(p.name, p.value);
    std::size_t slash = input.find_last_of('/');
    std::size_t dot = input.rfind('.');
    // The dot must follow the last slash, so dir.d/file has no suffix. The blank added to the
    // suffix makes the search match a whole entry of the list, such as ".s ".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        insuffices[kAsmFile].find(input.substr(dot) + " ") != std::string::npos &&
        std::none_of(list.begin(), list.end(),
                     [](const OptionList::Pair &p) { return p.name == "PP" || p.name == "ppe"; }))
        list.add("as");
    if (frontendsource) {
        // With tagsource set, compileroptions already holds a cfsource entry from the command
        // line, and a second one is not added.
        if (!s.tagsource)
            list.add("cfsource", quoteargument(*frontendsource) + " ");
        if (!s.nowarnings)
            list.add("wedg");
    }
    return buildcommand(list, s.compilername, quoteargument(input));
}
