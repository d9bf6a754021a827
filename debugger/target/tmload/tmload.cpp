/*
 * Turns a connect text into a target-module object. CreateTargetModule splits the text, maps the
 * kind word through the alias table and passes the kind to CallCreateTM, which gets a factory from
 * LoadTargetModule and calls it. LoadTargetModule finds the shared library in the search
 * directories, opens it and looks the factory up by name. The first step that fails ends the path
 * with null.
 */
#include "debugger/target/tmload/tmload.h"

#include "platform/os/library.h"
#include "support/base/searchpath.h"
#include "support/base/trace.h"

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxConnectText = 256;

struct Alias {
    const char *word;
    const char *kind;
};

constexpr Alias kAliases[] = {
    {"tcp", "zop_k910"},    {"ppi", "zop_ppi"},     {"zeb", "zeb_soc"},
    {"zun_soc", "zeb_soc"}, {"zun_ppi", "zeb_ppi"},
};

// A kind word names a library file; anything but letters, digits and '_' could lead elsewhere.
bool IsPlainName(const char *kind) {
    if (!*kind)
        return false;
    for (const char *p = kind; *p; ++p) {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Copies the next blank-separated word into out (at most size - 1 characters) and returns the
// position behind it.
const char *NextWord(const char *p, char *out, std::size_t size) {
    while (IsBlank(*p))
        ++p;
    std::size_t n = 0;
    while (*p && !IsBlank(*p)) {
        // Characters beyond the buffer are dropped but still passed over, so the tail of a long
        // word does not turn up as the next field.
        if (n + 1 < size)
            out[n++] = *p;
        ++p;
    }
    out[n] = '\0';
    return p;
}

// The size must be at least 1, or size - 1 would wrap round; a longer text is cut to fit its
// terminator.
void CopyText(char *out, const char *text, std::size_t size) {
    std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

} // namespace

const char *ModuleKindOf(const char *kindWord) {
    for (const Alias &alias : kAliases)
        if (std::strcmp(kindWord, alias.word) == 0)
            return alias.kind;
    return kindWord;
}

TapMonitor *CreateTargetModule(const char *text, DcuMessageSink *sink, char *kind, char *name,
                               char *parameters, std::size_t size) {
    if (!text || !kind || !name || !parameters || size == 0)
        return nullptr;
    // Emptied before the length check, so the caller finds terminated strings after a refusal too.
    kind[0] = name[0] = parameters[0] = '\0';
    if (std::strlen(text) >= kMaxConnectText)
        return nullptr;
    // For "zun_ppi lpt1 -x" the two calls give "zun_ppi" and "lpt1" and leave p at " -x"; the
    // alias then makes the kind "zeb_ppi".
    const char *p = NextWord(text, kind, size);
    p = NextWord(p, name, size);
    // The parameters are the rest of the text behind the device name, its blank included.
    if (name[0])
        CopyText(parameters, p, size);
    int debugFlag = std::getenv("TMDebugXK") ? 1 : 0;
    // A copy is needed: for a word without an alias ModuleKindOf returns the kind buffer itself,
    // and CopyText must not copy a buffer onto itself with memcpy.
    std::string moduleKind = ModuleKindOf(kind);
    CopyText(kind, moduleKind.c_str(), size);
    return CallCreateTM(kind, sink, debugFlag);
}

CreateTMFunction LoadTargetModule(const char *kind) {
    std::string file = std::string("tm_") + kind + ".so";
    if (!IsPlainName(kind)) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        return nullptr;
    }
    int count = 0;
    const char *const *directories = GetSearchDirectories(&count);
    std::vector<std::string> search(directories, directories + count);
    std::string path = FindLibrary(file, search);
    // Stays as it is when the search gives no path; once a file was found but would not open, the
    // system's own text takes its place.
    std::string reason = "not found";
    void *library = nullptr;
    if (!path.empty()) {
        // Every symbol bound now, none made global; the library is never closed.
        library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            reason = ::dlerror();
    }
    if (!library) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        if (std::getenv("HKDebug"))
            InfoPrintf("%s\n", reason.c_str());
        return nullptr;
    }
    std::string factory = std::string("CreateTM_") + kind;
    auto create = reinterpret_cast<CreateTMFunction>(::dlsym(library, factory.c_str()));
    if (!create) {
        std::fprintf(stderr, "cannot  find CreateTM function in %s\n", file.c_str());
        return nullptr;
    }
    return create;
}

TapMonitor *CallCreateTM(const char *kind, DcuMessageSink *sink, int debugFlag) {
    CreateTMFunction create = LoadTargetModule(kind);
    if (!create)
        return nullptr;
    TapMonitor *tm = create(0, sink, debugFlag, 1, 1);
    if (!tm)
        std::fprintf(stderr, "tm == NULL");
    return tm;
}
