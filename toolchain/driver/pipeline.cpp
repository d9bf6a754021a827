// The build: the temporary directory, the front-end and compile steps per input, the make check,
// the dynamic-loading stub, the link and library steps, and running the tools.
#include "toolchain/driver/driverinternal.h"

#include "platform/os/event.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "support/base/exceptions.h"
#include "support/base/file.h"
#include "support/base/replacefile.h"
#include "support/base/searchpath.h"
#include "support/base/stringops.h"
#include "support/zobj/zobj.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ends in a slash once maketempdir has run, so callers append a file name directly. It is empty
// before that and after resetpipeline.
std::string temporarydirectory;
// True only after mkdtemp succeeded. It keeps removetempdir from deleting a path that was merely
// made up for printed commands.
bool temporarycreated = false;
// The last non-zero exit status of a tool. A later success does not clear it, so a failure on an
// early input still counts at the last one.
int stickystatus = 0;
// Set when the front end ran for the current input; the source it ran for.
bool frontendran = false;
std::string frontendsource;

// SIGINT only records itself: a flag and a byte on a pipe that the wait for a tool polls.
volatile std::sig_atomic_t interrupted = 0;
// Read end, then write end. A value of -1 means no pipe, which both the handler and SpawnTool
// check for.
int interruptpipe[2] = {-1, -1};

// Runs in signal context, so it keeps to setting the flag and calling write, which is
// async-signal-safe; printing and cleaning up are left to SpawnTool.
void InterruptHandler(int) {
    interrupted = 1;
    if (interruptpipe[1] >= 0) {
        char byte = 1;
        ssize_t ignored = ::write(interruptpipe[1], &byte, 1);
        (void)ignored;
    }
}

[[noreturn]] void Terminated() {
    std::printf(" %s Terminated\n", kDriverName);
    driverexit(1);
}

// The name without its directory, cut at its first (or last) '.' after its first character.
std::string BaseName(const std::string &name, bool lastdot) {
    std::size_t slash = name.find_last_of('/');
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Searching from position 1 keeps the leading dot of a hidden name. For "src/a.b.c" the first
    // dot gives "a" and the last gives "a.b"; ".x" stays whole either way, because the test below
    // rejects a dot at position 0.
    std::size_t dot = lastdot ? base.rfind('.') : base.find('.', 1);
    if (dot != std::string::npos && dot > 0)
        base.resize(dot);
    return base;
}

std::string ObjectName(const std::string &name, bool lastdot) {
    return InCurrentDirectory(BaseName(name, lastdot) + "." + driversettings.objsuffix);
}

std::string WithoutDirectory(const std::string &name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// On failure the time is left unset and errno still holds the reason, which CouldNotStat prints if
// called next.
bool ModificationTime(const std::string &name, struct timespec &time) {
    struct stat info;
    if (::stat(name.c_str(), &info) != 0)
        return false;
    time = info.st_mtim;
    return true;
}

// Strictly newer: equal times give false. Nanoseconds matter only when the seconds agree, so 6 s
// 100 ns is newer than 5 s 900 ns.
bool Newer(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

void CouldNotStat(const std::string &name) {
    // Saved before printing, since printf may change errno.
    int error = errno;
    std::printf("couldn't stat %s\n%s\n", name.c_str(), std::strerror(error));
}

[[noreturn]] void UsageError() {
    driverfail("%s: Error: in usage of %s option(s)\n", kDriverName, kDriverName);
}

[[noreturn]] void ToolFailed(const std::string &program) {
    // Quiet drops only the message; the driver still exits with 1.
    if (!driversettings.quiet)
        std::printf("%s: Error: in attempting to run %s\n", kDriverName, program.c_str());
    driverexit(1);
}

// The program a tool's command starts: a tool named in the -B directory that is not there is
// looked for further, as any tool is ($QP44ROOT/bin, beside the driver, PATH).
std::string LocateTool(const std::string &name) {
    const std::string &directory = driversettings.tooldirectory;
    if (!directory.empty() && name.starts_with(directory) && ::access(name.c_str(), X_OK) != 0) {
        const std::string bare = name.substr(directory.size());
        // Only a plain file name falls back to the general search. A remainder that still holds a
        // slash is looked up under its full name.
        if (!bare.empty() && bare.find('/') == std::string::npos)
            return FindProgram(bare);
    }
    return FindProgram(name);
}

// Starts the command's argument vector (never through a shell) and waits for its end; an interrupt
// meanwhile ends the tool and the driver. The tool's exit status.
int SpawnTool(const std::string &command) {
    // Catches an interrupt that came between two tools, before another one is started.
    if (interrupted)
        Terminated();
    std::vector<std::string> words = SplitCommandLine(command);
    if (!words.empty())
        words[0] = LocateTool(words[0]);
    ChildStreams streams;
    // Unless usestderr is set, both of the tool's streams go to the driver's standard output, so
    // messages and output arrive in one place.
    if (!driversettings.usestderr)
        streams.output = streams.error = STDOUT_FILENO;
    // Text still buffered here would otherwise appear after the tool's own output when stdout is a
    // file or a pipe.
    std::fflush(stdout);
    // An empty command gives an invalid child and so takes the error path below, reported as
    // ENOENT.
    ChildProcess child = words.empty() ? ChildProcess() : ChildProcess::Start(words, streams);
    if (!child.IsValid()) {
        // The tool that could not run first, then the system's error code for it.
        if (!words.empty())
            std::printf("%s: Error: cannot run %s\n", kDriverName, words[0].c_str());
        std::printf("%s: Error code is %ld\n", kDriverName,
                    static_cast<long>(words.empty() ? ENOENT : child.StartError()));
        removetempdir();
        driverfail("%s: Error: cannot create process\n", kDriverName);
    }
    driversettings.toolhandle = child.Id();
    if (child.Handle().IsValid()) {
        // The order fixes the meaning of the index tested in the loop: 0 is the tool, 1 is the
        // interrupt pipe.
        const WaitHandle handles[] = {child.Handle(), WaitHandle{interruptpipe[0], WaitKind::kDescriptor}};
        // Without a pipe the span covers the tool alone, and an interrupt is noticed through the
        // flag instead.
        std::span<const WaitHandle> wait(handles, interruptpipe[0] >= 0 ? 2 : 1);
        for (;;) {
            int ready = WaitAny(wait, kWaitInfinite);
            if (ready == 0)
                break;
            // The flag is tested as well as the pipe, because the signal can cut the wait short
            // before the pipe is reported ready. The killed tool is waited for so that it is gone
            // before the driver exits.
            if (ready == 1 || interrupted) {
                child.Kill(SIGKILL);
                child.Wait();
                driversettings.toolhandle = 0;
                Terminated();
            }
            // A wait broken by some other signal is repeated. Any other failure leaves the loop,
            // and the plain Wait below collects the tool.
            if (ready == kWaitFailed && errno != EINTR)
                break;
        }
    }
    int status = child.Wait();
    driversettings.toolhandle = 0;
    // Ctrl-C in a terminal reaches the tool too, so it may have died of the signal itself. This
    // ends the driver as interrupted instead of reporting a failed tool.
    if (interrupted)
        Terminated();
    if (status < 0) {
        std::printf("%s: Error: unable to catch exit code\n", kDriverName);
        // A missing exit code becomes 1 so that RunTool counts it as a failure.
        status = 1;
    }
    return status;
}

// Prints and runs a tool command; a failure is acted on at the step run with an input count of 1.
void RunTool(const std::string &command, int count, const std::string &program) {
    const DriverSettings &s = driversettings;
    if (s.printcommands) {
        if (s.executecommands)
            std::printf("\n");
        std::printf("%s\n", command.c_str());
    }
    if (s.executecommands) {
        if (int status = SpawnTool(command))
            stickystatus = status;
        // With three inputs the steps run with counts 3, 2 and 1, so a failure on the first still
        // lets the others run and stops the driver at the last. A count of 0, used for the stub,
        // only records the failure; the next step with a count of 1 acts on it after running its
        // own command.
        if (count == 1 && stickystatus != 0)
            ToolFailed(program);
    } else if (count != 0) {
        stickystatus = 0;
    }
}

void FrontEndStep(int count) {
    if (frontendqueue.empty())
        return;
    const DriverSettings &s = driversettings;
    // A copy, because the entry is removed from the queue next while source and mode go on
    // referring to it.
    OptionList::Pair head = frontendqueue.front();
    frontendqueue.removehead();
    const std::string &source = head.name, &mode = head.value;
    bool cplusplus =
        mode == "--c++" || std::any_of(cfrontendoptions.begin(), cfrontendoptions.end(),
                                       [](const OptionList::Pair &p) { return p.name == "-c++"; });
    // Plain C skips the front end unless edgforc is set and goes to the compiler queue, where
    // CompileStep can take it in the same round.
    if (!cplusplus && !s.edgforc) {
        compilerqueue.add(source);
        return;
    }
    std::string output;
    // With neither compiling nor linking, the front end's output is the final product, so the
    // requested output name applies to it and can serve one source only.
    if (!s.compiling && !s.linking && s.outputname) {
        if (!frontendqueue.empty() || count != 1) // this source must be the only one
            UsageError();
        output = *s.outputname;
    } else {
        // "src/a.b.cpp" becomes "a.icc", placed in the current directory if it is to be kept and
        // otherwise in the temporary directory, which goes away at the end of the build.
        std::string name = BaseName(source, false) + ".icc";
        output = s.keepicc ? InCurrentDirectory(name) : tempdir() + name;
    }
    if (mode == "--s") {
        std::size_t slash = output.find_last_of('/');
        std::size_t dot = output.rfind('.');
        // A dot that belongs to a directory is no extension: "x.d/name" fails here, while
        // "x.d/name.icc" becomes "x.d/name.s".
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            driverfail("%s: Error: could not add ext %s to file %s \n", kDriverName, ".s", output.c_str());
        output = output.substr(0, dot) + ".s";
    }
    // With -make, a current object goes straight to the link inputs, and neither the front end nor
    // the compiler runs for this source.
    if (s.generatec && s.make && !isoutofdate(source, ObjectName(source, false), s.makeinfo)) {
        linkinputs.add(ObjectName(source, false));
        return;
    }
    RunTool(frontendcommand(source, mode, output), count, s.frontendname);
    frontendran = true;
    frontendsource = source;
    const OptionList &options = cplusplus ? cppfrontendoptions : cfrontendoptions;
    // The output goes on to the compiler only when C is generated and the options in force hold no
    // "H" entry.
    if (s.generatec &&
        std::none_of(options.begin(), options.end(), [](const OptionList::Pair &p) { return p.name == "H"; }))
        compilerqueue.add(output);
}

// The -depend file is written afresh by the compiler: the old one goes just before the first
// compile that runs, and only a regular file (a device, a pipe or a link stays what it is).
bool dependremoved = false;
void RemoveDependencyFile() {
    const std::optional<std::string> &name = driversettings.dependfile;
    if (dependremoved || !name || !driversettings.executecommands)
        return;
    // Set on the first call that gets this far, whether or not a file is there, so that a later
    // compile does not delete what an earlier one wrote.
    dependremoved = true;
    struct stat status;
    if (::lstat(name->c_str(), &status) == 0 && S_ISREG(status.st_mode))
        ::unlink(name->c_str());
}

void CompileStep(int count) {
    const DriverSettings &s = driversettings;
    if (!s.compiling || compilerqueue.empty())
        return;
    std::string input = compilerqueue.front().name;
    // One named output cannot hold several inputs, so a count above 1 is refused before anything
    // is compiled.
    if (s.singleoutput && s.outputname && count > 1)
        UsageError();
    bool run = true;
    // The comparison is with the file the compile would write: the named output if there is a
    // single one, otherwise the object named after the input.
    if (s.make)
        run = s.singleoutput && s.outputname ? isoutofdate(input, *s.outputname, true)
                                             : isoutofdate(input, ObjectName(input, false), s.makeinfo);
    std::optional<std::string> source;
    if (frontendran)
        source = frontendsource;
    // Cleared so that a later compile without a front-end run does not inherit this source name.
    frontendran = false;
    if (run) {
        RemoveDependencyFile();
        RunTool(compilercommand(input, source), count, s.compilername);
    }
    // Added even when the compile was skipped as up to date, since the link needs the object
    // either way.
    linkinputs.add(ObjectName(input, true));
    compilerqueue.removehead();
}

int NextInput(int count) {
    --count;
    // When a count runs out, the length of a queue that still holds work becomes the new count.
    // With two front-end sources that each queue an output and one file already in the compiler
    // queue, two rounds compile two of the three entries, and the last gets a round with count 1.
    if (count == 0 && driversettings.generatec && !frontendqueue.empty())
        count = static_cast<int>(frontendqueue.size());
    if (count == 0 && driversettings.compiling && !compilerqueue.empty())
        count = static_cast<int>(compilerqueue.size());
    return count;
}

// Joins the link inputs into the text of a command and empties them. With -make, uptodate tells
// whether the output is newer than every input (an output without a name never is).
std::string JoinLinkInputs(const std::optional<std::string> &output, bool searchpath, bool &uptodate) {
    const DriverSettings &s = driversettings;
    struct timespec outputtime {};
    // Starts true only with -make and a named output that exists. Once false it stays false and
    // the comparisons stop, but the text is still joined in full.
    uptodate = s.make && output && ModificationTime(*output, outputtime);
    std::string text;
    for (const OptionList::Pair &input : linkinputs) {
        std::string name = input.name;
        if (searchpath) {
            std::string found;
            // The file is opened only to learn its full path. An input that is not found keeps its
            // name as given.
            if (std::FILE *file = OpenOnSearchPath(name.c_str(), "rb", &found)) {
                std::fclose(file);
                name = found;
            }
        }
        text += quoteargument(name) + input.value;
        endwithblank(text);
        if (uptodate) {
            if (s.makeinfo)
                std::printf("comparing %s with %s\n", name.c_str(), output->c_str());
            struct timespec inputtime;
            // An input that is missing or has the same time as the output forces a rebuild. This
            // is stricter than isoutofdate, where equal times count as up to date.
            if (!ModificationTime(name, inputtime) || !Newer(outputtime, inputtime))
                uptodate = false;
        }
    }
    // Because the list is emptied here, a LibraryStep that follows a link finds nothing to do.
    linkinputs.clear();
    return text;
}

// Returns the stub's object so that buildprogram can delete it after the link, or nothing when
// dlstubtext gives no text.
std::optional<std::string> StubStep() {
    const DriverSettings &s = driversettings;
    bool c2or4 = s.c2 || s.c4;
    std::string text = dlstubtext(c2or4);
    if (text.empty())
        return std::nullopt;
    std::string base = tempdir() + "t" + std::to_string(::getpid()) + "_";
    std::string source = base + ".c", object = base + ".zob";
    if (s.executecommands) {
        // O_EXCL refuses a file or link already at that name, and mode 0600 keeps the new file to
        // its owner.
        int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        // A short write counts as a failure, and so does an error from close, which can be where a
        // write error first shows.
        bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0 && ::close(fd) != 0)
            written = false;
        if (!written)
            driverfail("%s: Error: could not write the dynamic-loading stub %s\n", kDriverName,
                       source.c_str());
    }
    std::string command = quoteargument(s.compilername) + " " + (c2or4 ? "-c2" : "-c1") + " " +
                          quoteargument(source) + " -o " + quoteargument(object) + "\n";
    RunTool(command, 0, s.compilername);
    linkinputs.add(object);
    // The source is finished with once compiled; the object has to stay until the linker has read
    // it.
    if (s.executecommands)
        ::unlink(source.c_str());
    return object;
}

void LinkStep() {
    DriverSettings &s = driversettings;
    // Linking may go ahead without inputs when a command file was given.
    bool filemode = s.linking && linkinputs.empty() && s.filecommand;
    if (!s.linking || (linkinputs.empty() && !filemode))
        return;
    if (!s.nostdlib) {
        // rcu and dl take precedence over the rom choice, and lku is the default. The word
        // completes the configuration file name after the runtime prefix.
        const char *kind = s.rcu || s.dl ? "rcu" : s.otherformat || s.romimage ? "rom" : "lku";
        std::string include = "p\"include " + s.runtime + kind + ".cfg\"";
        // The include is added before the dlep and fpprint options, or after them when
        // cmdlineorder is set.
        if (!s.cmdlineorder)
            linkeroptions.add(include);
        if (s.dl)
            linkeroptions.add("p\"dlep=1\"");
        if (s.fpprint)
            linkeroptions.add("p\"fpprint=1\"");
        if (s.cmdlineorder)
            linkeroptions.add(include);
    }
    // The base brings its own trailing dot, as "nameless." shows: "prog." gives "prog.lku".
    std::string name = s.firstbase.value_or("nameless.") + (s.rcu || s.dl ? "rcu" : "lku");
    if (!s.outputoption && !s.romimage) {
        // Stored in the settings because JoinLinkInputs below compares this name with the inputs.
        s.outputname = WithoutDirectory(name);
        if (!filemode)
            linkeroptions.add("o", quoteargument(*s.outputname));
    }
    bool uptodate = false;
    std::string inputs = JoinLinkInputs(s.outputname, false, uptodate);
    // The count of 1 makes a failure end the driver here, including one remembered from the stub's
    // compile.
    if (!uptodate)
        RunTool(buildcommand(linkeroptions, s.linkername, inputs), 1, s.linkername);
    else if (!filemode && s.outputname)
        std::printf("%s is up to date\n", s.outputname->c_str());
}

void LibraryStep() {
    DriverSettings &s = driversettings;
    if (!s.library || linkinputs.empty())
        return;
    std::string name = s.firstbase.value_or("nameless.") + "lib";
    if (!s.outputoption && !s.romimage) {
        s.outputname = WithoutDirectory(name);
        librarianoptions.add("o", quoteargument(*s.outputname));
    }
    bool uptodate = false;
    // Unlike the link step, this looks inputs up on the search path, so both the command and the
    // time comparison use the path found.
    std::string inputs = JoinLinkInputs(s.outputname, true, uptodate);
    if (!uptodate)
        RunTool(buildcommand(librarianoptions, s.librarianname, inputs), 1, s.librarianname);
    else
        std::printf("%s is up to date\n", s.outputname.value_or(name).c_str());
}

} // namespace

const std::string &tempdir() { return temporarydirectory; }

void installinterrupthandler() {
    // The pipe is made once and before the handler is installed. Its write end is non-blocking so
    // that the handler cannot hang on a full pipe.
    if (interruptpipe[0] < 0 && MakePipe(interruptpipe))
        ::fcntl(interruptpipe[1], F_SETFL, ::fcntl(interruptpipe[1], F_GETFL) | O_NONBLOCK);
    // The zeroed flags leave out SA_RESTART, so a blocking wait returns with EINTR on an interrupt
    // instead of resuming unnoticed.
    struct sigaction action {};
    action.sa_handler = InterruptHandler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

void maketempdir() {
    const char *directory = std::getenv("TMPDIR");
    std::string base = directory && *directory ? directory : "/tmp";
    // Trailing slashes are dropped, but a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string pattern = base + "/t" + std::to_string(::getpid()) + "_XXXXXX";
    // When commands are only printed, the pattern itself, X's included, serves as the directory
    // name and nothing is created on disk.
    if (!driversettings.executecommands) {
        temporarydirectory = pattern + "/";
        return;
    }
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()))
        driverfail("%s: Error: could not create temporary directory %s\n", kDriverName, pattern.c_str());
    temporarydirectory = std::string(name.data()) + "/";
    temporarycreated = true;
}

void removetempdir() {
    if (!temporarycreated)
        return;
    // Clearing the flag first makes a second call do nothing. The error_code form of remove_all
    // reports failure without throwing, and a failure is ignored.
    temporarycreated = false;
    std::error_code ignored;
    std::filesystem::remove_all(temporarydirectory, ignored);
}

// Has to run while the queues are still filled, since the build steps empty them as they go.
void refuseoutputoverinput() {
    const DriverSettings &s = driversettings;
    InputFiles inputs = driverscriptsread();
    for (const OptionList *queue : {&frontendqueue, &compilerqueue, &linkinputs, &scriptfiles})
        for (const OptionList::Pair &input : *queue)
            inputs.Add(input.name, queue == &scriptfiles ? "script file" : "input file");
    const struct {
        // The output name is checked only when an option gave it, not when LinkStep or LibraryStep
        // derived it.
        std::optional<std::string> name;
        const char *what;
    } outputs[] = {{s.outputoption ? s.outputname : std::nullopt, "output file"},
                   {s.dependfile, "dependency file"}};
    for (const auto &output : outputs)
        if (std::string why = output.name ? inputs.Refusal(*output.name) : std::string(); !why.empty())
            driverfail("%s: Error: cannot write %s %s: %s\n", kDriverName, output.what, output.name->c_str(),
                       why.c_str());
}

// Returns the state to that of a fresh build. The directory must be removed before its name is
// cleared, as removetempdir reads that name.
void resetpipeline() {
    dependremoved = false;
    removetempdir();
    temporarydirectory.clear();
    stickystatus = 0;
    frontendran = false;
    frontendsource.clear();
}

std::optional<std::string> readdependencylist(const std::string &object) {
    std::string list;
    // ThrowException leaves the region with a non-zero code, so the file is closed below on
    // failure as well as on success.
    int code = GuardedRegion([&] {
        if (!FileOpen(object.c_str()))
            ThrowException(1);
        RecordBuffer record;
        // Skips records up to and including the first one with the comment tag. The record after
        // it holds the list: three numbers, then text ending at a null byte or at the end of the
        // record.
        do {
            FileReadRecordHeader(record);
            if (record.length < 0)
                ThrowException(1);
            FileSkip(record.length);
        } while (record.tag != kCommentTag);
        FileReadRecordHeader(record);
        FileReadRecordBody(record);
        for (int i = 0; i < 3; ++i)
            RecordReadNumber(record);
        auto *data = reinterpret_cast<const char *>(record.data.get());
        std::string_view rest(data ? data + record.position : "",
                              static_cast<std::size_t>(record.length - record.position));
        list = std::string(rest.substr(0, rest.find('\0')));
    });
    FileClose();
    // No value means the object could not be read; an empty string means it was read and names no
    // files.
    if (code)
        return std::nullopt;
    return list;
}

// Returns 1 to rebuild and 0 to leave the object alone. The cheap time checks come first, and the
// object is opened only if they find no reason to rebuild.
int isoutofdate(const std::string &source, const std::string &object, bool information) {
    struct timespec objecttime, sourcetime;
    if (!ModificationTime(object, objecttime)) {
        if (information)
            std::printf("building %s because it doesn't exist\n", object.c_str());
        return 1;
    }
    if (!ModificationTime(source, sourcetime)) {
        CouldNotStat(source);
        // Without a source there is nothing to compile, so the problem is reported and no rebuild
        // is asked for.
        return 0;
    }
    if (Newer(sourcetime, objecttime)) {
        if (information)
            std::printf("building %s because it is out of date with %s\n", object.c_str(), source.c_str());
        return 1;
    }
    std::optional<std::string> list = readdependencylist(object);
    if (!list) {
        if (information)
            std::printf("invalid ZOBJ file %s .. recompiling\n", object.c_str());
        return 1;
    }
    bool first = true;
    // A view into list, which must outlive the loop.
    std::string_view rest = *list;
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        std::string name(rest.substr(0, newline));
        // A last line without a newline is still taken whole, and the loop then ends.
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (name.empty())
            continue;
        // Blank lines do not count as the first: "a.c\n\nb.h\nc.h\n" leads to checks of b.h and
        // c.h.
        if (first) { // the first line is not examined
            first = false;
            continue;
        }
        struct timespec time;
        if (!ModificationTime(name, time)) {
            CouldNotStat(name);
            // A listed file that has vanished is reported but does not by itself cause a rebuild.
            continue;
        }
        if (information)
            std::printf("comparing %s with %s\n", object.c_str(), name.c_str());
        if (Newer(time, objecttime)) {
            if (information)
                std::printf("building %s because it is out of date with %s\n", object.c_str(), name.c_str());
            return 1;
        }
    }
    if (information)
        std::printf("%s is up to date\n", object.c_str());
    return 0;
}

// Each round takes one input through the front end and the compiler, which move it from queue to
// queue until its object is among the link inputs. The link or library step then uses those up.
// The temporary directory must exist from the first step to the last, as intermediate files and
// the stub live in it.
void buildprogram() {
    const DriverSettings &s = driversettings;
    maketempdir();
    // Front-end sources set the first count if there are any, otherwise the compiler queue does.
    // With only objects to link, the count is 0 and the loop is skipped.
    int count = !frontendqueue.empty()                  ? static_cast<int>(frontendqueue.size())
                : s.compiling && !compilerqueue.empty() ? static_cast<int>(compilerqueue.size())
                                                        : 0;
    while (count != 0) {
        FrontEndStep(count);
        CompileStep(count);
        count = NextInput(count);
    }
    // Runs after the loop, so the stub's object is added behind those of the program, and before
    // the link that needs it.
    std::optional<std::string> stub = StubStep();
    LinkStep();
    if (stub && s.executecommands)
        ::unlink(stub->c_str());
    LibraryStep();
    removetempdir();
}
