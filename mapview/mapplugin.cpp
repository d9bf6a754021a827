/*
 * Delivers a reader's messages to its reporter, or to the standard error stream when none is set,
 * and words the failed-open message.
 */
#include "mapview/mapplugin.h"

#include <cstdio>

void ReadMapFile::Report(const std::string &message) const {
    if (report_)
        report_(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

std::string UnableToOpenMessage(const std::string &path, const ReadMapFile *reader) {
    std::string message = "Unable to open file " + path;
    if (reader && !reader->Failure().empty())
        message += ": " + reader->Failure();
    return message;
}
