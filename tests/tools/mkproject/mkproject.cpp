// mkproject DIR KIND [ARGS]: writes a source tree for the toolset plug-in's tests and benchmarks.
//   includes          a.c and headers: local and system includes, two headers including each other,
//                     a missing header, a header in the system directory sys/ that includes another
//   chain N           deep.c including h0.h, each hI.h including hI+1.h, N headers in all
//   root              a fake QP44ROOT in root/: lib/libc.a, include/std.h, stdcfg/c2lku.cfg and
//                     c2rom.cfg, and qp44rc
//   bench S H N       S sources s0.c ... each including N of H shared headers (three levels deep:
//                     each header of the first third includes two of the second, each of those one of
//                     the last)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: mkproject DIR includes|chain N|root|bench S H N\n");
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
    } else {
        std::fprintf(stderr, "mkproject: unknown kind %s\n", kind.c_str());
        return 2;
    }
    return 0;
}
