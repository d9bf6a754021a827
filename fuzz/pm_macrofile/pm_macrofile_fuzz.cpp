// The imported macro file reader on any file: the input is written as a macro file in a temporary
// directory, beside a second file that it may include, and read with known macros and pairs.
#include "platform/kit/file.h"
#include "projectmanager/model/shell.h"
#include "projectmanager/model/toolset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

struct Directory {
    Directory() {
        char pattern[] = "/tmp/pm_macrofile_fuzz.XXXXXX";
        path = kit::Path(::mkdtemp(pattern));
        kit::WriteWholeFile(path.Join("inc.mac"), "INCLUDED = yes\ninclude fuzz.mac\n");
    }
    kit::Path path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Directory dir;
    static pwb::RecordingShell shell;
    kit::WriteWholeFile(dir.path.Join("fuzz.mac"), std::string(reinterpret_cast<const char *>(data), size));
    pwb::NamedValues macros, known = {{"KNOWN", "k"}, {"DIR", dir.path.ToString()}};
    std::vector<std::pair<std::string, std::string>> pairs = {{"P1", "P2"}};
    pwb::toolset::ReadImportedMacroFile(dir.path.Join("fuzz.mac").ToString(), nullptr, &macros, &known,
                                        &pairs);
    shell.messages.clear();
    return 0;
}
