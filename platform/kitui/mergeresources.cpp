// qp44-mergeresources OUTPUT SOURCE...: writes the union of the resource files to OUTPUT, in the
// order given (a build step). Dictionaries of one name are merged key by key at every depth; any other
// entry defined in two sources fails, naming both files.
#include "platform/kit/exceptions.h"
#include "platform/kitui/preferences.h"

#include <cstdio>
#include <map>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qp44-mergeresources OUTPUT SOURCE...\n");
        return 2;
    }
    kit::ResDict merged;
    std::vector<std::pair<std::string, kit::ResDict>> read;
    try {
        for (int i = 2; i < argc; ++i) {
            kit::ResDict source = kit::ReadResourceFile(kit::Path(argv[i]));
            try {
                kitui::MergeResources(merged, source);
            } catch (const kit::ArgumentError &e) {
                // Name the earlier source that defined the entry too.
                std::string earlier = "an earlier source";
                for (auto &[name, dict] : read) {
                    kit::ResDict probe = dict;
                    try {
                        kitui::MergeResources(probe, source);
                    } catch (const kit::ArgumentError &) {
                        earlier = name;
                        break;
                    }
                }
                std::fprintf(stderr, "qp44-mergeresources: %s: %s, also in %s\n", argv[i], e.what(),
                             earlier.c_str());
                return 1;
            }
            read.emplace_back(argv[i], std::move(source));
        }
        kit::WriteResourceFile(kit::Path(argv[1]), merged);
    } catch (const kit::Exception &e) {
        std::fprintf(stderr, "qp44-mergeresources: %s\n", e.what());
        return 1;
    }
    return 0;
}
