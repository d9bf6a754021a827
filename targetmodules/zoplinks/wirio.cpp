/*
 * Loads a host link library at run time and passes calls on to the entry points found in it. One
 * Client object holds the library, its entry points, the connection count and the trace switch for
 * the whole process. wirio_Open loads the library, resolves the entry points and connects; the
 * calls after it go through those pointers, and wirio_Close disconnects and unloads. Without a
 * loaded library the pointers are null and the forwarding calls answer WIRIO_NOT_OPEN. With the
 * trace on, most calls print one line on entry and one with the result.
 */
#include "targetmodules/zoplinks/wirio.h"

#include "platform/os/library.h"
#include "platform/tcpwire/tcpwire.h"
#include "support/base/searchpath.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

// The client of the process: the library, its entry points in resolving order, the connection
// count (at most 1) and the trace switch.
struct Client {
    // Null means that nothing is loaded, and the entry pointers below are then null as well.
    void *library = nullptr;
    wirio_DyOpen_t open = nullptr;
    wirio_DyMaxPkt_t maxPacket = nullptr;
    wirio_DySetMode_t setMode = nullptr;
    wirio_DyCopyFile_t copyFile = nullptr;
    wirio_DyReadRaw_t readRaw = nullptr;
    wirio_DySetCntRead_t setCountedRead = nullptr;
    wirio_DyCntRead_t countedRead = nullptr;
    wirio_DyWriteRaw_t writeRaw = nullptr;
    wirio_DyCntWrite_t countedWrite = nullptr;
    wirio_DyGetWait_t getWait = nullptr;
    wirio_DyReset_t reset = nullptr;
    wirio_DyAnalyse_t analyse = nullptr;
    wirio_DyPeek_t peek = nullptr;
    wirio_DyPoke_t poke = nullptr;
    wirio_DyClose_t close = nullptr;
    // Becomes 1 only after the library's own open has succeeded, so a failed attempt does not
    // block the next one.
    int connections = 0;
    bool trace = false;

    // Closes the library and returns every field but the trace switch to its default. The entry
    // pointers must go with the library, as they would point into unmapped code; the switch
    // survives so that the closing trace line of the running call is still printed.
    void Unload() {
        if (library)
            ::dlclose(library);
        bool keepTrace = trace;
        *this = Client();
        trace = keepTrace;
    }
};

// The object is built on first use, so it is ready even for a call made while other statics are
// being initialised.
Client &TheClient() {
    static Client client;
    return client;
}

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void Trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char *format, ...) {
    if (!TheClient().trace)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    // Flushing after each line keeps the trace complete up to the last call should the process die
    // inside the library.
    std::fflush(stdout);
}

// The result line's text: the code's text, or "bytes read" for a count.
std::string ResultText(int code) { return code > 0 ? "bytes read" : WirioResultText(code); }

// Accepts only ASCII letters, digits and underscores, and refuses null and empty names. With dots
// and slashes excluded, a name cannot carry a path: "../lib/tcpwire" fails at its first character.
bool ValidLibraryName(const char *name) {
    if (!name || !*name)
        return false;
    for (const char *p = name; *p; ++p)
        if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    return true;
}

// The target's pointer type is deduced from the field, so each call names the entry point once and
// needs no cast. A missing symbol leaves the field null.
template <typename F> bool Resolve(void *library, const char *name, F *entry) {
    *entry = reinterpret_cast<F>(::dlsym(library, name));
    return *entry != nullptr;
}

// Loads the library and resolves every entry point: 0, -14 when it does not load, -1 when an
// entry point is missing.
int Load(const char *libraryName) {
    Client &c = TheClient();
    // "tcp" is short for tcpwire.so, and any other valid name gets ".so" added. An invalid name is
    // kept as given, only to be quoted in the message below.
    std::string file = !ValidLibraryName(libraryName)      ? std::string(libraryName ? libraryName : "")
                       : std::string(libraryName) == "tcp" ? "tcpwire.so"
                                                           : std::string(libraryName) + ".so";
    if (!ValidLibraryName(libraryName)) {
        std::fprintf(stderr, "Unable to load library %s (%s)\n", file.c_str(), "not a library name");
        return WIRIO_INVALID_METHOD;
    }
    int count = 0;
    const char *const *directories = GetSearchDirectories(&count);
    std::string path = FindLibrary(file, std::vector<std::string>(directories, directories + count));
    // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle of a later
    // call; RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded afterwards.
    void *library = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read and may return null, so it is called once and
        // checked before printing.
        const char *reason = path.empty() ? "not found" : ::dlerror();
        std::fprintf(stderr, "Unable to load library %s (%s)\n", file.c_str(), reason ? reason : "unknown");
        return WIRIO_INVALID_METHOD;
    }
    // Stored before resolving, so that Unload can close the library if an entry point turns out to
    // be missing.
    c.library = library;
    // The chain stops at the first missing name. The pointers filled up to then are cleared by
    // Unload, so no half-resolved client is left.
    if (!Resolve(library, "wirio_DyOpen", &c.open) || !Resolve(library, "wirio_DyMaxPkt", &c.maxPacket) ||
        !Resolve(library, "wirio_DySetMode", &c.setMode) ||
        !Resolve(library, "wirio_DyCopyFile", &c.copyFile) ||
        !Resolve(library, "wirio_DyReadRaw", &c.readRaw) ||
        !Resolve(library, "wirio_DySetCntRead", &c.setCountedRead) ||
        !Resolve(library, "wirio_DyCntRead", &c.countedRead) ||
        !Resolve(library, "wirio_DyWriteRaw", &c.writeRaw) ||
        !Resolve(library, "wirio_DyCntWrite", &c.countedWrite) ||
        !Resolve(library, "wirio_DyGetWait", &c.getWait) || !Resolve(library, "wirio_DyReset", &c.reset) ||
        !Resolve(library, "wirio_DyAnalyse", &c.analyse) || !Resolve(library, "wirio_DyPeek", &c.peek) ||
        !Resolve(library, "wirio_DyPoke", &c.poke) || !Resolve(library, "wirio_DyClose", &c.close)) {
        c.Unload();
        return WIRIO_FAILED;
    }
    return WIRIO_SUCCESS;
}

} // namespace

// Codes without a text of their own, such as -6 and any positive value, reach the default. The
// longest result there, for -2147483648, is 41 characters and fits the buffer.
std::string WirioResultText(int code) {
    switch (code) {
    case 0:
        return "Wirio: SUCCESS";
    case -1:
        return "Wirio: FAILED";
    case -2:
        return "Wirio: link already open";
    case -3:
        return "Wirio: link not open";
    case -4:
        return "Wirio: invalid link name";
    case -5:
        return "Invalid link id";
    case -7:
        return "Wirio: invalid wirio mode";
    case -8:
        return "Wirio: can't open file";
    case -9:
        return "Wirio: can't read file";
    case -10:
        return "Wirio: no wait object";
    case -11:
        return "Wirio: packet too big";
    case -12:
        return "Wirio: too big";
    case -13:
        return "Wirio: ctrl event";
    case -14:
        return "Wirio: invalid method";
    case -15:
        return "Wirio: can't access connection database";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Invalid Wirio Result Code ( %d )", code);
        return text;
    }
    }
}

void wirio_SetTrace(bool on) { TheClient().trace = on; }
bool wirio_TraceOn() { return TheClient().trace; }

int wirio_Open(const char *libraryName, const char *resource, void **descriptor) {
    Client &c = TheClient();
    // The variable only has to exist; its value is not looked at. It can switch the trace on but
    // not off, which is left to wirio_SetTrace.
    if (std::getenv("WIRDebug"))
        c.trace = true;
    Trace("[ wirio_Open: dllName %s Parameter %s\n", libraryName ? libraryName : "(null)",
          resource ? resource : "(null)");
    // Checked before loading, because Load would overwrite the library and the pointers that the
    // open connection is using.
    if (c.connections > 0) {
        Trace("] wirio_Open (Failed, wirio only supports one connection\n");
        return WIRIO_FAILED;
    }
    int result = Load(libraryName);
    if (result == WIRIO_SUCCESS) {
        result = c.open(resource, descriptor);
        // The library's own code is passed back, for instance -4 for an unknown unit. Unloading on
        // failure leaves the client as it was before the call, ready for another library.
        if (result != WIRIO_SUCCESS)
            c.Unload();
        else
            c.connections = 1;
    }
    Trace("] wirio_Open (returning %d, %s, link desc. %p)\n", result, WirioResultText(result).c_str(),
          descriptor ? *descriptor : nullptr);
    return result;
}

// The first argument is a field name of Client, not an expression. A null entry gives
// WIRIO_NOT_OPEN without evaluating the remaining arguments.
#define WIRIO_CALL(entry, ...) (TheClient().entry ? TheClient().entry(__VA_ARGS__) : WIRIO_NOT_OPEN)

int wirio_SetMode(void *descriptor, int mode) {
    Trace("[ wirio_SetMode (%p, %d)\n", descriptor, mode);
    int result = WIRIO_CALL(setMode, descriptor, mode);
    Trace("] wirio_SetMode (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

int wirio_CopyFileToLink(void *descriptor, const char *path, long *written) {
    // Starts at 0 so that the caller and the trace get a defined count even when no library is
    // loaded. The caller may pass null for written.
    long count = 0;
    Trace("\n[ wirio_CopyFileToLink (%p, '%s')\n", descriptor, path ? path : "");
    int result = WIRIO_CALL(copyFile, descriptor, path, &count);
    if (written)
        *written = count;
    Trace("] wirio_CopyFileToLink (returning %d, %s, written %ld)\n", result, ResultText(result).c_str(),
          count);
    return result;
}

int wirio_SetCountedReadBuf(void *descriptor, void *buffer, int maxSize) {
    Trace("\n[ wirio_SetCountedReadBuf (%p, buf %p, max_size %d)\n", descriptor, buffer, maxSize);
    int result = WIRIO_CALL(setCountedRead, descriptor, buffer, maxSize);
    Trace("] wirio_SetCountedReadBuf (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

int wirio_CountedRead(void *descriptor) {
    Trace("\n[ wirio_CountedRead (%p)\n", descriptor);
    int result = WIRIO_CALL(countedRead, descriptor);
    // A positive result is a byte count, and ResultText labels it so: 24 is traced as "returning
    // 24, bytes read" and not as an invalid code.
    Trace("] wirio_CountedRead (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

// No size is passed, so the library has to learn the packet's length from the buffer itself.
int wirio_CountedWrite(void *descriptor, const void *buffer) {
    Trace("\n[ wirio_CountedWrite (%p, buf %p)\n", descriptor, buffer);
    int result = WIRIO_CALL(countedWrite, descriptor, buffer);
    Trace("] wirio_CountedWrite (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

int wirio_GetWaitObject(void *descriptor, int *handle) {
    Trace("\n[ wirio_GetWaitObject (%p)\n", descriptor);
    // When no library is loaded the handle is left as the caller set it, so the result must be
    // checked before using it.
    int result = WIRIO_CALL(getWait, descriptor, handle);
    Trace("] wirio_GetWaitObject (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

int wirio_Reset(void *descriptor) {
    Trace("[ wirio_Reset\n");
    int result = WIRIO_CALL(reset, descriptor);
    Trace("] wirio_Reset (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

int wirio_Close(void *descriptor) {
    Trace("[ wirio_Close (link desc. %p)\n", descriptor);
    // The library's close has to run before Unload, which removes its code. The unload follows
    // whatever the result is, so a new open is possible even after a failed close; with nothing
    // loaded it changes only fields that are already at their defaults.
    int result = WIRIO_CALL(close, descriptor);
    Client &c = TheClient();
    c.connections = 0;
    c.Unload();
    Trace("] wirio_Close (returning %d, %s)\n", result, ResultText(result).c_str());
    return result;
}

// Peek and poke print no trace lines, so the returned code is the only sign of a failure.
int wirio_Peek(void *descriptor, int width, unsigned address, void *buffer, int count) {
    return WIRIO_CALL(peek, descriptor, width, address, buffer, count);
}

int wirio_Poke(void *descriptor, int width, unsigned address, const void *values, int count) {
    return WIRIO_CALL(poke, descriptor, width, address, values, count);
}
