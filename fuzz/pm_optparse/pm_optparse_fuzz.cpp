// The option string parser on any option string, over a description set with every kind of option
// and catch-all slots, with and without the import flag.
#include "platform/kit/resource.h"
#include "projectmanager/model/optparse.h"
#include "projectmanager/model/optset.h"
#include "projectmanager/model/shell.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Builds one option set out of resource dictionaries and parses each input against it twice, with
// the import flag 0 and then 1. Entry and Alias make the dictionaries, Set joins them into the set
// on its first call and hands the same one to every later parse. An input passes when each parse
// returns as many values as the set counts; the values themselves are not looked at.
kit::ResDict Entry(const char *tag, int type, kit::ResValue string, int options = 0) {
    kit::ResDict d;
    d.Set(kit::Name("Tag"), kit::ResValue(kit::Name(tag)));
    d.Set(kit::Name("Switch"), kit::ResValue('-'));
    d.Set(kit::Name("Type"), kit::ResValue(int32_t(type)));
    d.Set(kit::Name("Options"), kit::ResValue(int32_t(options)));
    d.Set(kit::Name("String"), std::move(string));
    return d;
}

// Each alias in the set below repeats the tag of an Entry. Its index is -1 where that entry's
// String is a single text, and 0 or 1 where it is a list of two.
kit::ResDict Alias(const char *tag, const char *text, int index) {
    kit::ResDict d;
    d.Set(kit::Name("Tag"), kit::ResValue(kit::Name(tag)));
    d.Set(kit::Name("String"), kit::ResValue(text));
    d.Set(kit::Name("Index"), kit::ResValue(int32_t(index)));
    return d;
}

const pwb::optionSet &Set() {
    // Built once and never deleted, so its cost is not paid per input and no destructor runs at
    // exit.
    static pwb::optionSet *set = [] {
        kit::ResDict tool;
        std::vector<kit::ResDict> opts = {
            Entry("-I", 0x003, "-I"),
            Entry("-D", 0x003, "-D", 0x20),
            Entry("-o", 0x001, "-o "),
            Entry("-g", 0x000, "-g"),
            Entry("opt", 0x008, std::vector<std::string>{"-O1", "-O2"}),
            Entry("warn", 0x010, std::vector<std::string>{"-Wa", "-Wb"}),
            Entry("-f", 0x020, "-fxyz", 0x08),
            Entry("-X", 0x101, "-X"),
            Entry("--sect", 0x041, "--sect "),
            Entry("--", 0x081, "--"),
            Entry("other", 0x003, "-?other?", 0x02),
            Entry("files", 0x003, "-?files?", 0x01),
        };
        tool.Set(kit::Name("option"), kit::ResValue(opts));
        tool.Set(kit::Name("alias"), kit::ResValue(std::vector<kit::ResDict>{
                                         Alias("-g", "-debug", -1), Alias("opt", "-fast", 1),
                                         Alias("warn", "-Wall", 0), Alias("-o", "-out=", -1)}));
        auto *s = new pwb::optionSet(tool, kit::Name("qp44"), kit::Name("CC"));
        s->ReadDefaults(kit::ResDict());
        return s;
    }();
    return *set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    for (int import = 0; import < 2; ++import) {
        // A new parser for each pass, so the second starts without the first one's state.
        pwb::optionStringParser parser(Set(), import);
        pwb::ValueArray values = parser.Parse(text, kit::Name("p@e"), 2100);
        if (static_cast<int>(values.size()) != Set().Count())
            std::abort();
    }
    return 0;
}
