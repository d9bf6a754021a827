#include "mapview/mapplugin.h"

#include <cstdio>

void ReadMapFile::Report(const std::string &message) const {
    if (report_)
        report_(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}
