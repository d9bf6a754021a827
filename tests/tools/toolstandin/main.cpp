// toolstandin: stands in for the outside programs that the toolchain driver starts, acting by the
// name it is started under:
//   qp44edg   the C++ front end: writes the file named after "--gen_c_file_name" or "--output";
//   qp44icc   the compiler: writes a small valid ZOBJ object for its input, named "<input base cut
//             at its last '.'>.<suffix>" in the working directory (suffix "zob" unless a -suffix
//             option names another), or the -o name;
//   qp44link  the linker, and any other name: writes the -o file when there is one.
// Every call appends a record to the log named by QP44_STANDIN_LOG: the parent's process id, its own
// and the argument vector, each word ended by a NUL, the record ended by a newline. The tests steer it:
//   QP44_STANDIN_FAIL=text     exit with status 3 (writing nothing) when an argument holds the text
//   QP44_STANDIN_SLEEP=name    the tool of that name sleeps for a minute first
//   QP44_STANDIN_PRINT=line    print the line on the standard output
//   QP44_STANDIN_DEPENDS=a:b   further files for the object's dependency list (after the source);
//                              "=a:b" makes them the whole list
//   QP44_STANDIN_FAIL_PRINT=t  with QP44_STANDIN_FAIL: the text printed on the standard output by the
//                              call that fails (compiler messages of that source)
//   QP44_STANDIN_FAIL_WHILE=f  QP44_STANDIN_FAIL holds only while the file f exists (the error
//                              "fixed" by removing it, for a program that keeps its environment)
//   QP44_STANDIN_GRANDCHILD=s  first leaves a process that holds the standard output and error open
//                              for s seconds; its id is logged as a record "grandchild <id>"
//   QP44_STANDIN_STDOUT=text   bytes written to the standard output, then QP44_STANDIN_STDERR=text to
//                              the standard error
//   QP44_STANDIN_PIECE=n       ...written n bytes at a time, QP44_STANDIN_PAUSE=ms apart
//   QP44_STANDIN_FLOOD=n       n bytes of numbered lines on the standard output, as fast as it can
//   QP44_STANDIN_EXIT=n        exits with status n (after all the above)
//   QP44_STANDIN_HALF=name:f   while the file f exists, the tool of that name writes the first half
//                              of its -o file and then sleeps for a minute (a run stopped then
//                              leaves a half-written output)
#include "tests/tools/zobjgen/zobjgen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string Env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string BaseName(const std::string &path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A description string: quotes and backslashes escaped.
std::string Quoted(const std::string &text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) { // a line end in a name must not end the line
            const char kHex[] = "0123456789abcdef";
            quoted += {'\\', 'x', kHex[(c >> 4) & 15], kHex[c & 15]};
            continue;
        }
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

bool WriteFile(const std::string &name, const std::string &bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void Log(const std::vector<std::string> &words) {
    std::string log = Env("QP44_STANDIN_LOG");
    if (log.empty())
        return;
    std::string record = std::to_string(::getppid());
    record += '\0';
    record += std::to_string(::getpid());
    record += '\0';
    for (const std::string &word : words) {
        record += word;
        record += '\0';
    }
    record += '\n';
    if (std::FILE *file = std::fopen(log.c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
    }
}

// The word after the first word equal to flag, or none.
const std::string *After(const std::vector<std::string> &words, std::string_view flag) {
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i] == flag)
            return &words[i + 1];
    return nullptr;
}

int FrontEnd(const std::vector<std::string> &words) {
    const std::string *output = After(words, "--gen_c_file_name");
    if (!output)
        output = After(words, "--output");
    std::string source = words.size() > 1 ? words.back() : "";
    if (output && !WriteFile(*output, "/* " + source + ", through the stand-in front end */\n"))
        return 4;
    return 0;
}

bool IsOptimisation(const std::string &word) { return word == "-o0" || word == "-o1" || word == "-o2"; }

int Compiler(const std::vector<std::string> &words) {
    std::string input, output, suffix = "zob", source;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &w = words[i];
        if (w == "-o" && i + 1 < words.size())
            output = words[++i];
        else if (w.starts_with("-suffix"))
            suffix = w.substr(7);
        else if (w.starts_with("-cfsource"))
            source = w.substr(9);
        else if (w.starts_with("-o") && !IsOptimisation(w))
            output = w.substr(2);
        else if (!w.starts_with("-") && input.empty())
            input = w;
    }
    if (source.empty())
        source = input;
    while (!source.empty() && source.back() == ' ')
        source.pop_back();
    std::string base = BaseName(input);
    if (std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0)
        base.resize(dot);
    if (output.empty())
        output = base + "." + suffix;
    std::string symbol = BaseName(source);
    if (std::size_t dot = symbol.rfind('.'); dot != std::string::npos && dot > 0)
        symbol.resize(dot);

    std::string depends = "DEPENDENCIES";
    std::string extra = Env("QP44_STANDIN_DEPENDS");
    if (extra.starts_with('='))
        extra.erase(0, 1);
    else
        depends += " " + Quoted(source);
    for (std::size_t start = 0; !extra.empty() && start <= extra.size();) {
        std::size_t colon = extra.find(':', start);
        std::string name = extra.substr(start, colon - start);
        if (!name.empty())
            depends += " " + Quoted(name);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    std::string description = "LINKABLE\n"
                              "START_MODULE 0x0E1E66FF 2 4 \"1st\"\n"
                              "VERSION \"qp44icc\" " +
                              Quoted(source) +
                              "\n"
                              "COMMENT 0 1 \"compiled by the stand-in compiler\"\n" +
                              depends +
                              "\n"
                              "SYMBOL 2 " +
                              Quoted(symbol) +
                              " :s\n"
                              "DEFINE_LABEL $s\n"
                              "END_MODULE\n";
    zobjgen::Bytes bytes = zobjgen::Generator().Render(description);
    if (!WriteFile(output, std::string(bytes.begin(), bytes.end())))
        return 4;
    return 0;
}

// Whether QP44_STANDIN_HALF asks this tool to stop half way: its name given and the file there.
bool StopsHalfWay(const std::string &name) {
    const std::string half = Env("QP44_STANDIN_HALF");
    const std::size_t colon = half.find(':');
    return colon != std::string::npos && half.substr(0, colon) == name &&
           ::access(half.substr(colon + 1).c_str(), F_OK) == 0;
}

int OtherTool(const std::vector<std::string> &words) {
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &w = words[i];
        std::string output;
        if (w == "-o" && i + 1 < words.size())
            output = words[i + 1];
        else if (w.starts_with("-o") && w.size() > 2)
            output = w.substr(2);
        if (!output.empty()) {
            std::string text = "written by the stand-in " + BaseName(words[0]) + " from";
            for (std::size_t j = 1; j < words.size(); ++j)
                if (!words[j].starts_with("-"))
                    text += " " + words[j];
            if (StopsHalfWay(BaseName(words[0]))) {
                if (!WriteFile(output, text.substr(0, text.size() / 2)))
                    return 4;
                ::sleep(60);
            }
            return WriteFile(output, text + "\n") ? 0 : 4;
        }
    }
    return 0;
}

} // namespace

// Writes all the bytes, in pieces with pauses when asked.
void WriteOut(int fd, const std::string &bytes, std::size_t piece, int pauseMilliseconds) {
    if (piece == 0)
        piece = bytes.size();
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(piece, bytes.size() - done));
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
        if (pauseMilliseconds > 0 && done < bytes.size())
            ::usleep(static_cast<useconds_t>(pauseMilliseconds) * 1000);
    }
}

void Flood(std::size_t total) {
    std::string block;
    for (int i = 0; block.size() < 65536; ++i)
        block += "flood line " + std::to_string(i) + " of the stand-in's output\n";
    for (std::size_t done = 0; done < total;) {
        std::size_t n = std::min(block.size(), total - done);
        WriteOut(1, block.substr(0, n), 0, 0);
        done += n;
    }
}

// The output steered by the environment; a status to exit with, or -1 to go on as the tool.
int SteeredOutput() {
    if (std::string seconds = Env("QP44_STANDIN_GRANDCHILD"); !seconds.empty()) {
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::sleep(static_cast<unsigned>(std::atoi(seconds.c_str())));
            ::_exit(0);
        }
        Log({"grandchild", std::to_string(grandchild)});
    }
    std::size_t piece = std::strtoul(Env("QP44_STANDIN_PIECE").c_str(), nullptr, 10);
    int pause = std::atoi(Env("QP44_STANDIN_PAUSE").c_str());
    if (std::string text = Env("QP44_STANDIN_STDOUT"); !text.empty())
        WriteOut(1, text, piece, pause);
    if (std::string text = Env("QP44_STANDIN_STDERR"); !text.empty())
        WriteOut(2, text, piece, pause);
    if (std::string flood = Env("QP44_STANDIN_FLOOD"); !flood.empty())
        Flood(std::strtoull(flood.c_str(), nullptr, 10));
    if (std::string status = Env("QP44_STANDIN_EXIT"); !status.empty())
        return std::atoi(status.c_str());
    return -1;
}

int main(int argc, char **argv) {
    std::vector<std::string> words(argv, argv + argc);
    Log(words);
    std::string name = BaseName(words[0]);
    if (std::string line = Env("QP44_STANDIN_PRINT"); !line.empty())
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (Env("QP44_STANDIN_SLEEP") == name)
        ::sleep(60);
    std::string armed = Env("QP44_STANDIN_FAIL_WHILE");
    if (std::string fail = Env("QP44_STANDIN_FAIL"); !fail.empty() && (armed.empty() || ::access(armed.c_str(), F_OK) == 0))
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i].find(fail) != std::string::npos) {
                if (std::string text = Env("QP44_STANDIN_FAIL_PRINT"); !text.empty())
                    std::printf("%s\n", text.c_str());
                return 3;
            }
    std::fflush(stdout);
    if (int status = SteeredOutput(); status >= 0)
        return status;
    try {
        if (name == "qp44edg")
            return FrontEnd(words);
        if (name == "qp44icc")
            return Compiler(words);
        return OtherTool(words);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "toolstandin: %s\n", error.what());
        return 5;
    }
}
