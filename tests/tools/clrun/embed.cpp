/*
 * Loads a whole script into memory, from a file or standard input, turns its CR LF pairs into LF
 * and executes it as one text. The language must be set up with clinit first, which receives the
 * output function and the error handler. Error reports go to standard output beside the script's
 * own output: the handler prints them in ignore mode, RunScriptMain itself after a failure in stop
 * mode.
 */
#include "tests/tools/clrun/embed.h"

#include "support/cl/cl.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int Output(const char *text) {
    std::fputs(text, stdout);
    return 0;
}

void PrintReport() {
    std::string report = clerrorreport();
    std::fputs(report.c_str(), stdout);
}

void Handler(int) { PrintReport(); }

} // namespace

int RunScriptMain(int argc, char **argv) {
    int first = 1;
    bool ignore = false;
    if (argc > first && std::strcmp(argv[first], "-i") == 0) {
        ignore = true;
        ++first;
    }
    std::string raw;
    if (argc > first) {
        std::ifstream in(argv[first], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[first]);
            return 2;
        }
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        raw.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::string text;
    text.reserve(raw.size());
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];

    clinit(Output, nullptr, Handler);
    if (ignore)
        clseterrormode(kCLErrorIgnore);
    std::int32_t result = 0;
    int ok = clexecute(text.c_str(), &result);
    // In ignore mode the error handler has already printed the report.
    if (!ok && clgeterrormode() == kCLErrorStop)
        PrintReport();
    std::fflush(stdout);
    return ok ? 0 : 1;
}
