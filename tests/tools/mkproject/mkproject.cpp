// mkproject DIR KIND [ARGS]: writes a source tree for the toolset plug-in's tests and benchmarks.
//   includes          a.c and headers: local and system includes, two headers including each other,
//                     a missing header, a header in the system directory sys/ that includes another
//   chain N           deep.c including h0.h, each hI.h including hI+1.h, N headers in all
//   root              a fake QP44ROOT in root/: lib/libc.a, include/std.h, stdcfg/c2lku.cfg and
//                     c2rom.cfg, and qp44rc
//   bench S H N       S sources s0.c ... each including N of H shared headers (three levels deep:
//                     each header of the first third includes two of the second, each of those one of
//                     the last)
//   foreign [submake] a source tree with a foreign Makefile: the library util.lib made by qp44libr,
//                     the programs app.lku and tool.lku linked by qp44cc (app.lku also links
//                     util.lib), objects in obj/, per-file compiler options, the object
//                     obj/common.zob shared by both programs, a generated header version.h with a
//                     rule of its own; with submake also a rule that runs make in sub/
//   oldtrace IN OUT   the GNU make trace IN in the older form: a grave before every quoted name,
//                     "Finished dependencies of target file", and "Considering target file `X'."
//                     followed by "File `X' was considered already." for "Pruning file 'X'."
//   mstrace [DAMAGE]  the indented trace of the foreign tree to DIR/trace.txt (dependencies before
//                     their target or closed by "*" lines, tab command lines); DAMAGE: indent1 (a
//                     line indented by one blank), noword (a target line without its second word),
//                     wrongstar (a "*" line naming another target)
//   bigforeign M S    a foreign Makefile of M programs with S sources each (every source its own
//                     object in obj/, every tenth with options of its own)
//   sharedforeign M S a foreign Makefile of M programs that each link the same S objects
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

std::string dir;

void Write(const std::string &name, const std::string &text) {
    std::ofstream f(dir + "/" + name, std::ios::binary);
    f << text;
    if (!f) {
        std::fprintf(stderr, "mkproject: cannot write %s/%s\n", dir.c_str(), name.c_str());
        std::exit(1);
    }
}

void MakeDir(const std::string &name) { ::mkdir((dir + "/" + name).c_str(), 0755); }

std::string Header(int i) { return "h" + std::to_string(i) + ".h"; }

// The foreign tree: each object with its source, headers and compiler options; each module with its
// objects, tool and link inputs, in the order make finishes them.
struct Object {
    std::string name, source;
    std::vector<std::string> headers;
    std::string options;
};
struct Module {
    std::string name;
    std::vector<Object> objects;
    std::string extra; // a library the program links
};

std::string CompileCommand(const Object &o) {
    return "qp44cc -c " + o.options + (o.options.empty() ? "" : " ") + o.source + " -o " + o.name;
}

std::string LinkCommand(const Module &m) {
    std::string command = m.name.ends_with(".lib") ? "qp44libr -o " + m.name : "qp44cc -o " + m.name;
    for (const Object &o : m.objects)
        command += " " + o.name;
    if (!m.extra.empty())
        command += " " + m.extra;
    return command;
}

std::vector<Module> ForeignTree() {
    Object util{"obj/util.zob", "util.c", {}, "-O2"};
    Object main{"obj/main.zob", "main.c", {"main.h", "version.h"}, "-g -DMAIN -Iinc"};
    Object common{"obj/common.zob", "common.c", {"main.h"}, "-g"};
    Object tool{"obj/tool.zob", "tool.c", {}, "-g -Iinc"};
    return {
        {"util.lib", {util}, ""}, {"app.lku", {main, common}, "util.lib"}, {"tool.lku", {tool, common}, ""}};
}

void WriteForeign(const std::vector<Module> &modules, bool submake) {
    MakeDir("obj");
    MakeDir("inc");
    std::string makefile = "# A foreign makefile: programs and a library built with the qp44 tools.\nall:";
    for (const Module &m : modules)
        if (!m.name.ends_with(".lib"))
            makefile += " " + m.name;
    for (const Module &m : modules)
        if (m.name.ends_with(".lib"))
            makefile += " " + m.name;
    if (submake)
        makefile += " subdir";
    makefile += "\n";
    std::vector<std::string> written;
    for (const Module &m : modules) {
        makefile += m.name + ":";
        for (const Object &o : m.objects)
            makefile += " " + o.name;
        if (!m.extra.empty())
            makefile += " " + m.extra;
        makefile += "\n\t" + LinkCommand(m) + "\n";
        for (const Object &o : m.objects) {
            bool seen = false;
            for (const std::string &w : written)
                seen |= w == o.name;
            if (seen)
                continue;
            written.push_back(o.name);
            makefile += o.name + ": " + o.source;
            for (const std::string &h : o.headers)
                makefile += " " + h;
            makefile += "\n\t" + CompileCommand(o) + "\n";
            Write(o.source, "int " + o.source.substr(0, o.source.find('.')) + ";\n");
            for (const std::string &h : o.headers)
                if (h != "version.h")
                    Write(h, "\n");
        }
    }
    makefile += "version.h:\n\techo '#define VERSION 1' > version.h\n";
    if (submake) {
        makefile += "subdir:\n\t$(MAKE) -C sub\n.PHONY: subdir\n";
        MakeDir("sub");
        Write("sub/Makefile", "all: s.lku\ns.lku: s.c\n\tqp44cc -o s.lku s.c\n");
        Write("sub/s.c", "\n");
    }
    Write("Makefile", makefile);
}

// The indented trace of the tree: each module's objects closed by "*" lines, the module line closing
// its objects, "all" closing the modules.
void WriteMicrosoftTrace(const std::vector<Module> &modules, const std::string &damage) {
    std::string t = "Indented build trace of Makefile\n";
    auto line = [&](int indent, const std::string &name, const std::string &word) {
        if (damage == "indent1" && name == "obj/common.zob")
            indent = 1;
        t += std::string(static_cast<size_t>(indent), ' ') + name;
        if (!(damage == "noword" && name == "tool.lku"))
            t += "  " + word;
        t += "\n";
    };
    for (const Module &m : modules) {
        for (const Object &o : m.objects) {
            line(8, o.name, "target");
            line(12, o.source, "source");
            t += "* " + o.source + " source of " +
                 (damage == "wrongstar" && o.source == "tool.c" ? "obj/x.zob" : o.name) + "\n";
            for (const std::string &h : o.headers) {
                line(12, h, "header");
                t += "* " + h + " header of " + o.name + "\n";
            }
            t += "\t" + CompileCommand(o) + "\n";
        }
        line(4, m.name, "target");
        t += "\t" + LinkCommand(m) + "\n";
    }
    line(2, "all", "target");
    Write("trace.txt", t);
}

// The older GNU form of a trace: "`X'" quoting, "Finished dependencies", and the pair of lines for a
// target considered already.
std::string OldTrace(const std::string &trace) {
    static const char *const markers[] = {"Considering target file ",
                                          "Finished prerequisites of target file ",
                                          "Must remake target ",
                                          "No need to remake target ",
                                          "Successfully remade target file ",
                                          "Pruning file ",
                                          "File '",
                                          "Prerequisite '"};
    std::istringstream in(trace);
    std::string out, l;
    while (std::getline(in, l)) {
        size_t b = l.find_first_not_of(' ');
        std::string indent = l.substr(0, b == std::string::npos ? 0 : b);
        std::string body = l.substr(indent.size());
        bool marked = false;
        for (const char *m : markers)
            marked |= body.rfind(m, 0) == 0;
        if (!marked) {
            out += l + "\n";
            continue;
        }
        bool open = true;
        for (char &ch : body)
            if (ch == '\'') {
                if (open)
                    ch = '`';
                open = !open;
            }
        if (body.rfind("Finished prerequisites", 0) == 0)
            body.replace(0, 22, "Finished dependencies");
        if (body.rfind("Pruning file ", 0) == 0) {
            std::string quoted = body.substr(13, body.size() - 14);
            out += indent + "Considering target file " + quoted + ".\n";
            out += indent + " File " + quoted + " was considered already.\n";
            continue;
        }
        out += indent + body + "\n";
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkproject DIR includes|chain N|root|bench S H N|foreign "
                             "[submake]|oldtrace IN OUT|mstrace [DAMAGE]|bigforeign M S|sharedforeign M S\n");
        return 2;
    }
    dir = argv[1];
    ::mkdir(dir.c_str(), 0755);
    std::string kind = argv[2];
    if (kind == "includes") {
        MakeDir("sys");
        MakeDir("inc");
        Write("a.c",
              "#include \"x.h\"\n  #  include <sys.h>\n#include \"missing.h\"\n#define include \"no.h\"\n");
        Write("x.h", "#include \"y.h\"\n");
        Write("y.h", "#include \"x.h\"\n#include <std.h>\n");
        Write("sys/sys.h", "#include \"hidden.h\"\n");
        Write("sys/hidden.h", "");
        Write("inc/std.h", "");
        Write("b.c", "#include <std.h>\n");
    } else if (kind == "chain" && argc > 3) {
        int n = std::atoi(argv[3]);
        for (int i = 0; i < n; ++i)
            Write(Header(i), i + 1 < n ? "#include \"" + Header(i + 1) + "\"\n" : "");
        Write("deep.c", "#include \"h0.h\"\n");
    } else if (kind == "root") {
        for (const char *d : {"root", "root/lib", "root/include", "root/stdcfg"})
            MakeDir(d);
        Write("root/lib/libc.a", "");
        Write("root/include/std.h", "");
        Write("root/stdcfg/c2lku.cfg", "");
        Write("root/stdcfg/c2rom.cfg", "");
        Write("root/qp44rc", "");
    } else if (kind == "bench" && argc > 5) {
        int sources = std::atoi(argv[3]), headers = std::atoi(argv[4]), per = std::atoi(argv[5]);
        int third = headers / 3;
        for (int i = 0; i < headers; ++i) {
            std::string text;
            if (i < third) {
                text += "#include \"" + Header(third + (2 * i) % third) + "\"\n";
                text += "#include \"" + Header(third + (2 * i + 1) % third) + "\"\n";
            } else if (i < 2 * third) {
                text += "#include \"" + Header(2 * third + i % (headers - 2 * third)) + "\"\n";
            }
            Write(Header(i), text);
        }
        for (int s = 0; s < sources; ++s) {
            std::string text;
            for (int k = 0; k < per; ++k)
                text += "#include \"" + Header((s * 7 + k * 13) % third) + "\"\n";
            Write("s" + std::to_string(s) + ".c", text + "int f" + std::to_string(s) + ";\n");
        }
    } else if (kind == "foreign") {
        WriteForeign(ForeignTree(), argc > 3 && std::string(argv[3]) == "submake");
    } else if (kind == "mstrace") {
        WriteMicrosoftTrace(ForeignTree(), argc > 3 ? argv[3] : "");
    } else if (kind == "oldtrace" && argc > 4) {
        std::ifstream in(argv[3], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream out(argv[4], std::ios::binary);
        out << OldTrace(text.str());
    } else if (kind == "bigforeign" && argc > 4) {
        int modules = std::atoi(argv[3]), sources = std::atoi(argv[4]);
        std::vector<Module> tree;
        for (int m = 0; m < modules; ++m) {
            Module module{"m" + std::to_string(m) + ".lku", {}, ""};
            for (int s = 0; s < sources; ++s) {
                std::string base = "m" + std::to_string(m) + "s" + std::to_string(s);
                module.objects.push_back(
                    {"obj/" + base + ".zob", base + ".c", {}, s % 10 == 0 ? "-g -DS" : ""});
            }
            tree.push_back(std::move(module));
        }
        WriteForeign(tree, false);
    } else if (kind == "sharedforeign" && argc > 4) {
        int modules = std::atoi(argv[3]), sources = std::atoi(argv[4]);
        Module shared{"", {}, ""};
        for (int s = 0; s < sources; ++s) {
            std::string base = "s" + std::to_string(s);
            shared.objects.push_back({"obj/" + base + ".zob", base + ".c", {}, ""});
        }
        // The objects' rules are written once, under the first program.
        std::vector<Module> tree;
        for (int m = 0; m < modules; ++m) {
            tree.push_back(shared);
            tree.back().name = "p" + std::to_string(m) + ".lku";
        }
        WriteForeign(tree, false);
    } else {
        std::fprintf(stderr, "mkproject: unknown kind %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
