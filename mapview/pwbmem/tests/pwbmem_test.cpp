/*
 * Runs the map viewer's application object inside the test process and compares its title, views,
 * messages and stored settings with what is expected. A Workspace comes first, then a Viewer over
 * it, and Start is called before map files are opened or commands are sent. Whatever the
 * application reports lands in the Viewer's message list, while a second PwbSettings on the same
 * path shows what really reached the disk. RunPwbmem covers what only the built program can show:
 * its exit status and its two output streams. The environment variable QP44ROOT and the current
 * folder belong to the whole process, so a test that changes them has to put them back.
 */
#include "mapview/pwbmem/pwbmem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/tools/filesizelimit.h"
#include "tests/tools/mkmap/mkmap.h"

namespace {

// A fresh folder with a settings file and the example map; removed with the object.
class Workspace {
  public:
    // The process id keeps test programs running side by side apart, and the counter keeps
    // workspaces within one process apart. QP44ROOT is set anew each time, so a test does not
    // inherit a value left by an earlier one.
    Workspace() {
        dir_ = std::filesystem::temp_directory_path() / ("pwbmem_test_" + std::to_string(::getpid()) + "_" +
                                                          std::to_string(counter_++));
        std::filesystem::create_directories(dir_);
        std::ofstream(MapPath()) << mkmap::Write(mkmap::Example());
        setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
    }
    ~Workspace() { std::filesystem::remove_all(dir_); }
    // The constructor does not make the qp44 folder. The first save has to create it, and a test
    // that puts something else at this path must create the folder itself.
    std::string SettingsPath() const { return (dir_ / "qp44" / "pwbmem.ini").string(); }
    std::string MapPath() const { return (dir_ / "example.map").string(); }
    const std::filesystem::path &Dir() const { return dir_; }

  private:
    static inline int counter_ = 0;
    std::filesystem::path dir_;
};

// The member order matters: the application works on this very settings object and its callback
// pushes into the message list, so both are built before it and destroyed after it. The callback
// holds this object's address, so a Viewer must stay where it was built.
struct Viewer {
    explicit Viewer(const Workspace &workspace, PwbLibraryLoader loader = LoadPwbPlugin)
        : settings(workspace.SettingsPath()),
          app(settings, std::move(loader), [this](const std::string &m) { messages.push_back(m); }) {}
    PwbSettings settings;
    std::vector<std::string> messages;
    PwbmemApplication app;
};

} // namespace

TEST(PwbmemStart, ANamedToolsetIsLoadedAndRemembered) {
    Workspace workspace;
    {
        // The inner block ends the viewer before the settings are read again, so the value checked
        // at the end comes from the file and not from a live object.
        Viewer viewer(workspace);
        ASSERT_TRUE(viewer.app.Start({"-toolset", "qp44"}));
        EXPECT_TRUE(viewer.messages.empty());
        ASSERT_TRUE(viewer.app.menu);
        EXPECT_EQ(viewer.app.menu->items.size(), 3u);
        EXPECT_EQ(viewer.app.list.Columns().size(), 6u);
    }
    PwbSettings stored(workspace.SettingsPath());
    EXPECT_EQ(stored.GetString("Section defaults", "Default toolset", ""), "qp44");
}

// A library that loads but has no map reader is no toolset: every map would fail to open.
TEST(PwbmemStart, ALibraryWithoutAMapReaderIsRefusedAndNotStored) {
    Workspace workspace;
    // The loader returns a filled optional holding an empty plugin. That counts as a successful
    // load with no functions in it, which is a different path from a library that cannot be found.
    Viewer viewer(workspace, [](const std::string &, std::string &) { return std::optional<PwbPlugin>(PwbPlugin{}); });
    EXPECT_FALSE(viewer.app.Start({"-toolset", "nomaps"}));
    EXPECT_EQ(viewer.messages, std::vector<std::string>{"Unable to open dynamic library nomapsmem.so: it has no "
                                                        "CreateReadMapFile, so it cannot read map files"});
    // The fallback "-" is a value no toolset has here, so getting it back shows that the key is
    // absent, not merely stored as an empty string.
    EXPECT_EQ(PwbSettings(workspace.SettingsPath()).GetString("Section defaults", "Default toolset", "-"), "-");
}

// A settings file that is no regular file is neither waited on nor read: the start goes on with
// the defaults and says why; saving over a named pipe fails at once with the reason.
TEST(PwbmemStart, ASettingsFileThatIsNoRegularFileIsRefusedWithItsReason) {
    Workspace workspace;
    std::filesystem::create_directories(std::filesystem::path(workspace.SettingsPath()).parent_path());
    // The pipe stands exactly where the settings file is expected. Opening a pipe for reading
    // normally waits for a writer, and there is none, so a plain open would hang the test.
    ASSERT_EQ(::mkfifo(workspace.SettingsPath().c_str(), 0600), 0);
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({}));
    viewer.settings.WriteInt("Section format", "Format Menu Checked", 1);
    ASSERT_EQ(viewer.messages.size(), 2u); // the failed saves are told once
    EXPECT_EQ(viewer.messages[0], "Unable to read the settings file " + workspace.SettingsPath() +
                                      ": it is a named pipe, not a regular file");
    // rfind with position 0 matches only at the very start, which makes this a prefix test. The
    // words after the prefix are left open and are printed if the check fails.
    EXPECT_EQ(viewer.messages[1].rfind("Unable to save the settings file " + workspace.SettingsPath() +
                                           ": it could not be opened for writing",
                                       0),
              0u)
        << viewer.messages[1];
}

// The cases stop at different stages: two names are refused for their spelling, one is well formed
// but found nowhere, and one leads to a file that exists but is no library. The library's file
// name is the toolset's name with "mem.so" added, so nosuch gives nosuchmem.so.
TEST(PwbmemStart, AToolsetThatCannotBeLoadedEndsTheProgramAndIsNotStored) {
    Workspace workspace;
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"nosuch",
         "Unable to open dynamic library nosuchmem.so: it is in none of the toolset's library folders "
         "($QP44ROOT/lib, ../lib beside pwbmem)"},
        {"../lib/qp44",
         "Unable to open dynamic library ../lib/qp44mem.so: a toolset is named by a plain word "
         "(letters, digits and _)"},
        {"qp44 x",
         "Unable to open dynamic library qp44 xmem.so: a toolset is named by a plain word (letters, "
         "digits and _)"},
        {"broken", "Unable to open dynamic library brokenmem.so: "},
    };
    // A library that is there but not one: the system's reason.
    std::filesystem::path lib = workspace.Dir() / "lib";
    std::filesystem::create_directories(lib);
    std::ofstream(lib / "brokenmem.so") << "not a library\n";
    for (const Case &c : cases) {
        // Declared before the viewer because the loader below keeps a reference to it and records
        // each name it is asked for before handing over to the real loader.
        std::vector<std::string> asked;
        bool broken = std::string(c.name) == "broken";
        // Only the last case needs the workspace as root, so that lib/brokenmem.so is found there.
        // The other cases search the real build root.
        if (broken)
            setenv("QP44ROOT", workspace.Dir().c_str(), 1);
        Viewer viewer(workspace, [&](const std::string &name, std::string &why) {
            asked.push_back(name);
            return LoadPwbPlugin(name, why);
        });
        EXPECT_FALSE(viewer.app.Start({"-toolset", c.name})) << c.name;
        ASSERT_EQ(viewer.messages.size(), 1u) << c.name;
        if (broken) {
            // What the system says of the file after the name: where it is and what is wrong.
            EXPECT_EQ(viewer.messages[0].rfind(c.message, 0), 0u) << viewer.messages[0];
            // The search starts behind the expected prefix, so the path has to come from the
            // reason itself and not from the library name the viewer put in front.
            EXPECT_NE(viewer.messages[0].find("lib/brokenmem.so", std::string(c.message).size()),
                      std::string::npos)
                << viewer.messages[0];
            // One workspace serves the whole loop, so its constructor does not run again to set
            // the variable back.
            setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        } else {
            EXPECT_EQ(viewer.messages, std::vector<std::string>{c.message}) << c.name;
        }
        if (std::string(c.name) != "nosuch" && !broken) {
            EXPECT_TRUE(asked.empty()) << c.name; // never even looked for
        }
        EXPECT_EQ(PwbSettings(workspace.SettingsPath()).GetString("Section defaults", "Default toolset", "-"), "-");
    }
}

// The settings file does not exist yet, so the placement and both checked menu commands are the
// built-in defaults. RoundTripAndStoredStateAtStartUp is the counterpart with stored values.
TEST(PwbmemStart, FirstStartPlacementAndAFileFromTheCommandLine) {
    Workspace workspace;
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({workspace.MapPath()}));
    EXPECT_EQ(viewer.app.placement, (PwbmemApplication::Rect{0, 0, 500, 400}));
    EXPECT_EQ(viewer.app.title, "PWB Memory: " + workspace.MapPath());
    EXPECT_TRUE(viewer.app.fileOpen);
    EXPECT_EQ(viewer.app.CheckedDisplayCommand(), kCommandTreeAndDiagram);
    EXPECT_EQ(viewer.app.CheckedFormatCommand(), kCommandScaleFixed);
    // The tree's rebuild showed the segments in the diagram and every symbol in the list.
    EXPECT_TRUE(viewer.app.diagram.HasContent());
    EXPECT_EQ(viewer.app.list.Count(), 5u);
}

// Walks through one session: a failed open, a good open, a close, and a reopen from the recent
// list. The recent entry is usable only when the list has a name and no file is open, so the close
// has to come before the last command.
TEST(PwbmemFiles, OpenAndCloseSetTheTitleAndTheRecentList) {
    Workspace workspace;
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({}));
    viewer.app.OpenMapFile("/nonexistent/file.map");
    EXPECT_EQ(viewer.app.title, "PWB Memory");
    EXPECT_FALSE(viewer.app.fileOpen);
    EXPECT_EQ(viewer.messages,
              std::vector<std::string>{"Unable to open file /nonexistent/file.map: there is no such file"});
    EXPECT_FALSE(viewer.app.IsEnabled(kCommandFirstRecentFile)); // a name that failed is not offered
    viewer.app.OpenMapFile(workspace.MapPath());
    EXPECT_TRUE(viewer.app.fileOpen);
    EXPECT_FALSE(viewer.app.IsEnabled(kCommandFirstRecentFile)); // not while a file is open
    EXPECT_FALSE(viewer.app.IsEnabled(kCommandOpenFile));
    EXPECT_EQ(viewer.settings.RecentFiles(), (std::vector<std::string>{workspace.MapPath()}));
    viewer.app.OnCommand(kCommandCloseFile);
    EXPECT_FALSE(viewer.app.fileOpen);
    EXPECT_EQ(viewer.app.title, "PWB Memory");
    // Closing also empties the list, so no symbols of the closed map stay on view.
    EXPECT_EQ(viewer.app.list.Count(), 0u);
    viewer.app.OnCommand(kCommandFirstRecentFile);
    EXPECT_EQ(viewer.app.title, "PWB Memory: " + workspace.MapPath());
}

// Every name that is refused (a device, a folder, a file gone) stays out of the recent files, and
// one that was there and is refused now leaves them; the file system says which names fail.
TEST(PwbmemFiles, ARefusedNameIsNotKeptInTheRecentFiles) {
    Workspace workspace;
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({}));
    const std::string folder = std::filesystem::path(workspace.MapPath()).parent_path().string();
    const std::string gone = folder + "/gone.map";
    // A copy is used so that the file can be deleted later while its name is still in the recent
    // list.
    std::filesystem::copy_file(workspace.MapPath(), gone);
    viewer.app.OpenMapFile(gone);
    ASSERT_TRUE(viewer.app.fileOpen);
    viewer.app.OnCommand(kCommandCloseFile);
    std::filesystem::remove(gone);
    // Each refused name must leave the one existing entry alone: neither added beside it nor
    // pushing it out.
    for (const std::string &name : {std::string("/dev/zero"), folder, folder + "/missing.map"}) {
        viewer.app.OpenMapFile(name);
        EXPECT_FALSE(viewer.app.fileOpen) << name;
        EXPECT_EQ(viewer.settings.RecentFiles(), std::vector<std::string>{gone}) << name;
    }
    // The file was deleted above, so this open fails, and now the failing name is the one in the
    // list. It is dropped and the list ends up empty.
    viewer.app.OpenMapFile(gone);
    EXPECT_EQ(viewer.settings.RecentFiles(), std::vector<std::string>{});
}

// A file that gives no map is told with the reason after the name; a named pipe is refused at once
// instead of blocking the viewer for ever.
TEST(PwbmemFiles, AFileThatGivesNoMapIsToldWithTheReason) {
    Workspace workspace;
    std::filesystem::path fifo = workspace.Dir() / "fifo.map";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::path binary = workspace.Dir() / "binary.map";
    std::ofstream(binary, std::ios::binary) << std::string(1u << 16, '\0');
    std::filesystem::path text = workspace.Dir() / "notes.txt";
    std::ofstream(text) << "Dear diary,\nno map here.\n";
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {(workspace.Dir() / "missing.map").string(), "there is no such file"},
        {workspace.Dir().string(), "it is a directory"},
        {fifo.string(), "it is a named pipe, not a regular file"},
        {binary.string(), "it is not a map file (line 1 holds a NUL byte)"},
        {text.string(), "it holds no map (no \"MAP OUTPUT FILE\" section)"},
    };
    for (const Case &c : cases) {
        Viewer viewer(workspace);
        // Start still returns true when the map on the command line cannot be opened. The viewer
        // comes up without a file and with its plain title, unlike a toolset that fails to load,
        // which ends the start.
        ASSERT_TRUE(viewer.app.Start({c.path})) << c.path;
        EXPECT_EQ(viewer.messages,
                  std::vector<std::string>{"Unable to open file " + c.path + ": " + c.reason});
        EXPECT_FALSE(viewer.app.fileOpen) << c.path;
        EXPECT_EQ(viewer.app.title, "PWB Memory") << c.path;
    }
}

// Lines whose numbers do not fit are told by their number, and the rest of the map is shown.
TEST(PwbmemFiles, LinesWithNumbersThatDoNotFitAreToldAndTheRestShown) {
    Workspace workspace;
    mkmap::Description description = mkmap::Example();
    description.damages = {mkmap::Damage::WideNumbers};
    std::string path = (workspace.Dir() / "wide.map").string();
    std::ofstream(path) << mkmap::Write(description);
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({path}));
    // Four lines are left out, yet there is one message: it describes the first by its number and
    // counts the other three. The start shown has 19 hexadecimal digits, where 32 bits hold at
    // most 8.
    EXPECT_EQ(viewer.messages,
              std::vector<std::string>{
                  "Error: line 15 of the map: the start 0x123456789ABCDEF0123 is not a 32-bit "
                  "hexadecimal address; the line is left out (3 more lines with numbers that do "
                  "not fit are left out too)"});
    EXPECT_TRUE(viewer.app.fileOpen);
    EXPECT_EQ(viewer.app.title, "PWB Memory: " + path);
    EXPECT_EQ(viewer.app.list.Count(), 5u);
}

// A segment named "all" is a segment like any other: opening the map shows the segments in the
// diagram and every symbol in the list, as the tree's root is selected; a click on the segment in
// the tree shows its sections.
TEST(PwbmemFiles, ASegmentNamedAllIsNotTheWholeMap) {
    Workspace workspace;
    mkmap::Description description = mkmap::Example();
    // Sections name their segment by text, so the segment and the sections that belong to it must
    // be renamed together, or the sections would point to a segment that is not in the map.
    description.segments[1].name = "all";
    for (mkmap::Section &section : description.sections)
        if (section.segment == "data")
            section.segment = "all";
    std::string path = (workspace.Dir() / "all.map").string();
    std::ofstream(path) << mkmap::Write(description);
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({path}));
    EXPECT_TRUE(viewer.messages.empty());
    std::vector<std::string> regions;
    for (const CMemoryView::Region &region : viewer.app.diagram.Regions())
        regions.push_back(region.name);
    EXPECT_EQ(regions, (std::vector<std::string>{"code", "all"}));
    EXPECT_EQ(viewer.app.list.Count(), 5u);
    ASSERT_TRUE(viewer.app.tree.SelectedItem());
    // Opening the map leaves the root selected, which is why the diagram above shows both segments
    // and the list all five symbols.
    EXPECT_EQ(viewer.app.tree.SelectedItem(), viewer.app.tree.RootItem());
    // The second child of the root is the renamed segment. Selecting it narrows the diagram to its
    // two sections and the list from five symbols to two.
    viewer.app.tree.Select(viewer.app.tree.RootItem()->children[1].get());
    regions.clear();
    for (const CMemoryView::Region &region : viewer.app.diagram.Regions())
        regions.push_back(region.name);
    EXPECT_EQ(regions, (std::vector<std::string>{"bss", "stack"}));
    EXPECT_EQ(viewer.app.list.Count(), 2u);
}

// Works in a folder and comes back to the one it started in.
class InFolder {
  public:
    // The old folder is stored before the change is made. The destructor then restores it even
    // when a failed ASSERT leaves the test early.
    explicit InFolder(const std::filesystem::path &folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

  private:
    std::filesystem::path previous_;
};

TEST(PwbmemFiles, ARecentFileOpenedByARelativeNameOpensFromAnyFolder) {
    Workspace workspace;
    std::filesystem::create_directories(workspace.Dir() / "a");
    std::filesystem::create_directories(workspace.Dir() / "b");
    std::filesystem::copy_file(workspace.MapPath(), workspace.Dir() / "a" / "rich.map");
    // The folder is made canonical because the temporary folder may be reached through a symbolic
    // link, while the current folder is reported with links resolved. Without this the two texts
    // could differ for the same file.
    std::string absolute = (std::filesystem::canonical(workspace.Dir() / "a") / "rich.map").string();
    {
        // Declared after the workspace, so it is destroyed first and the process has left the
        // folder before the workspace deletes it.
        InFolder in(workspace.Dir() / "a");
        Viewer viewer(workspace);
        ASSERT_TRUE(viewer.app.Start({"rich.map"}));
        EXPECT_EQ(viewer.app.title, "PWB Memory: rich.map"); // the title shows the path as given
        EXPECT_EQ(viewer.settings.RecentFiles(), std::vector<std::string>{absolute});
        viewer.app.OnCommand(kCommandExit);
    }
    std::ifstream ini(workspace.SettingsPath());
    std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
    // The line break at the end makes the match cover the whole value, so a longer path that
    // merely begins the same way would not pass.
    EXPECT_NE(text.find("File1=" + absolute + "\n"), std::string::npos) << text;

    // Folder b holds no rich.map, so a recent entry stored as the bare relative name would fail to
    // open from here.
    InFolder in(workspace.Dir() / "b");
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({}));
    viewer.app.OnCommand(kCommandFirstRecentFile);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(viewer.messages.empty()) << viewer.messages.front();
    EXPECT_TRUE(viewer.app.fileOpen);
    EXPECT_EQ(viewer.app.title, "PWB Memory: " + absolute);
    // The same file by another way of writing it stays one entry.
    viewer.app.OnCommand(kCommandCloseFile);
    // From folder b this leads to the same file in folder a. It must be reduced to the same
    // absolute path before it is compared with the list, or the file would appear twice.
    viewer.app.OpenMapFile("../a/./rich.map");
    EXPECT_EQ(viewer.settings.RecentFiles(), std::vector<std::string>{absolute});
}

// A label is the bare file name only for a file directly in the working folder, with or without a
// slash at that folder's end. A file in a subfolder keeps its full path, so /w/sub/rich.map seen
// from /w is not shortened.
TEST(PwbmemFiles, PathsOfTheRecentFileList) {
    struct Case {
        const char *path, *workingDirectory, *label;
    } labels[] = {
        {"/w/rich.map", "/w", "rich.map"},
        {"/w/rich.map", "/w/", "rich.map"},
        {"/w/sub/rich.map", "/w", "/w/sub/rich.map"},
        {"/x/rich.map", "/w", "/x/rich.map"},
        {"/rich.map", "/", "rich.map"},
        {"rich.map", "/w", "rich.map"},
    };
    for (const Case &c : labels)
        EXPECT_EQ(RecentFileLabel(c.path, c.workingDirectory), c.label) << c.path << " in " << c.workingDirectory;

    Workspace workspace;
    InFolder in(workspace.Dir());
    std::string here = std::filesystem::canonical(workspace.Dir()).string();
    // An empty name stays empty instead of turning into the current folder.
    EXPECT_EQ(AbsoluteMapPath(""), "");
    EXPECT_EQ(AbsoluteMapPath("/no/such/folder/x.map"), "/no/such/folder/x.map");
    EXPECT_EQ(AbsoluteMapPath("x.map"), here + "/x.map");
    EXPECT_EQ(AbsoluteMapPath("./x.map"), here + "/x.map");
    // Neither sub nor x.map exists here, so the dots have to be removed from the path without the
    // file system's help, and a missing file must not make the call fail.
    EXPECT_EQ(AbsoluteMapPath("sub/../x.map"), here + "/x.map");
}

namespace {

// Runs pwbmem without a display; its status and what it wrote to the stream `stream` (1 or 2).
std::pair<int, std::string> RunPwbmem(const std::vector<std::string> &arguments, int stream) {
    std::string command = "env -u DISPLAY " QP44_BUILD_ROOT "/bin/pwbmem";
    // The command goes through a shell, and the quotes keep spaces and empty arguments whole. An
    // argument that itself holds a single quote would break the command line.
    for (const std::string &argument : arguments)
        command += " '" + argument + "'";
    // The order of the redirections matters for stream 2: standard error is first joined to the
    // pipe, and only then is standard output thrown away. The other way round, both would go to
    // /dev/null.
    command += stream == 1 ? " 2>/dev/null" : " 2>&1 >/dev/null";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, ""};
    std::string output;
    char buffer[256];
    // Reads until the program closes its end, so a long usage page cannot fill the pipe and block
    // the program before pclose waits for it.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

} // namespace

// A command line the viewer cannot follow is told with the usage page on the standard error stream,
// and the program ends with status 1 before any window.
TEST(PwbmemStart, AWrongCommandLinePrintsTheUsageToStandardError) {
    struct Case {
        std::vector<std::string> arguments;
        const char *error;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"-"}, "unknown option -"},
        {{"-toolset"}, "-toolset needs the name of a toolset"},
        {{"x.map", "-toolset"}, "-toolset needs the name of a toolset"},
        {{"-toolset", "-x"}, "-toolset needs the name of a toolset"},
        {{"a.map", "b.map"}, "one map file at a time: a.map and b.map"},
        {{"-toolset", "qp44", "a.map", "-q", "b.map"}, "unknown option -q"},
    };
    for (const Case &c : cases) {
        PwbArguments parsed = ParsePwbArguments(c.arguments);
        EXPECT_EQ(parsed.error, c.error) << c.arguments.front();
        EXPECT_FALSE(parsed.usage);
        // The program runs twice per case, once for each stream, to show that the usage page goes
        // to standard error and nothing to standard output.
        auto [status, errors] = RunPwbmem(c.arguments, 2);
        EXPECT_EQ(status, 1) << c.arguments.front();
        EXPECT_EQ(errors, "pwbmem: " + std::string(c.error) + "\n" + kPwbmemUsage) << c.arguments.front();
        EXPECT_EQ(RunPwbmem(c.arguments, 1).second, "") << c.arguments.front();
    }
    // The empty argument is skipped. If it counted as a file, x.map would be refused as a second
    // one.
    PwbArguments good = ParsePwbArguments({"-toolset", "qp44", "", "x.map"});
    EXPECT_EQ(good.error, "");
    EXPECT_EQ(good.toolset, "qp44");
    EXPECT_EQ(good.file, "x.map");
    // The application is given none of them.
    Workspace workspace;
    Viewer viewer(workspace);
    EXPECT_FALSE(viewer.app.Start({"-x"}));
    // Inside the application the message carries the reason alone, without the usage page that the
    // program prints after it.
    EXPECT_EQ(viewer.messages, std::vector<std::string>{"pwbmem: unknown option -x"});
}

// The usage page needs no display: the program prints it and ends before any window.
TEST(PwbmemStart, TheUsagePageIsPrintedWithoutAWindow) {
    // The last entry asks for help in the middle of otherwise valid arguments, and the request
    // still wins over opening the map.
    std::vector<std::vector<std::string>> asking = {{"-h"}, {"-help"}, {"--help"}, {"-toolset", "qp44", "-h", "x.map"}};
    for (const auto &arguments : asking) {
        EXPECT_TRUE(ParsePwbArguments(arguments).usage) << arguments.front();
        auto [status, output] = RunPwbmem(arguments, 1);
        EXPECT_EQ(status, 0) << arguments.front() << "\n" << output;
        EXPECT_EQ(output, kPwbmemUsage) << arguments.front();
        EXPECT_EQ(RunPwbmem(arguments, 2).second, "") << arguments.front();
    }
    // The last of these has h as a toolset's name, without a dash, so it must not be taken for a
    // request for help.
    for (const std::vector<std::string> &arguments : std::vector<std::vector<std::string>>{{}, {"x.map"}, {"-toolset", "h"}})
        EXPECT_FALSE(ParsePwbArguments(arguments).usage);
}

TEST(PwbmemCommands, EnabledStatesFollowTheViews) {
    Workspace workspace;
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({workspace.MapPath()}));
    PwbmemApplication &app = viewer.app;
    EXPECT_TRUE(app.IsEnabled(kCommandPageUp));
    app.OnCommand(kCommandOnlyTree);
    EXPECT_FALSE(app.IsEnabled(kCommandPageUp));
    EXPECT_FALSE(app.DiagramMenusEnabled());
    EXPECT_EQ(app.CheckedDisplayCommand(), kCommandOnlyTree);
    app.OnCommand(kCommandTreeAndDiagram);

    // The size command depends on the active view as well as on the selection: with the same
    // symbol selected it is off while the tree is active and on once the list is.
    app.list.Select(0);
    app.frame.activeView = MapActiveView::Tree;
    EXPECT_FALSE(app.IsEnabled(kCommandSize));
    app.frame.activeView = MapActiveView::List;
    EXPECT_TRUE(app.IsEnabled(kCommandSize));
    EXPECT_FALSE(app.IsEnabled(kCommandFindNext));
    // Find next needs a text to look for, so it is off as long as the search field is empty.
    app.frame.search.editText = "main";
    EXPECT_TRUE(app.IsEnabled(kCommandFindNext));

    // Properties of the list's selection, and the size window of the selected symbols.
    app.list.Select(1, false);
    // No check follows these two commands directly; they only have to run through with a symbol
    // selected.
    app.OnCommand(kCommandProperties);
    app.OnCommand(kCommandSize);
    // The settings remember the display command.
    EXPECT_EQ(PwbSettings(workspace.SettingsPath()).GetInt("Section Display Menu", "Display Menu Checked", 0),
              kCommandTreeAndDiagram);
}

TEST(PwbmemCommands, PageUpShowsTheSegmentsAgain) {
    Workspace workspace;
    Viewer viewer(workspace);
    ASSERT_TRUE(viewer.app.Start({workspace.MapPath()}));
    PwbmemApplication &app = viewer.app;
    // Shows the sections of the segment code, the first of which is text. The first region's name
    // therefore tells which of the two levels the diagram is on, before and after the command.
    app.document.UpdateAllViews(nullptr, "code", false);
    EXPECT_EQ(app.diagram.Regions().front().name, "text");
    app.OnCommand(kCommandPageUp);
    EXPECT_EQ(app.diagram.Regions().front().name, "code");
}

TEST(PwbmemSettings, RoundTripAndStoredStateAtStartUp) {
    Workspace workspace;
    {
        PwbSettings settings(workspace.SettingsPath());
        settings.WriteInt("Section Placement", "Left Placement", 10);
        // Only the left and right edges are stored. The other two fall back to their defaults of 0
        // and 400 one by one, which gives {10, 0, 610, 400} below.
        settings.WriteInt("Section Placement", "Right Placement", 610);
        settings.WriteInt("Section Display Menu", "Display Menu Checked", kCommandOnlyDiagram);
        settings.WriteInt("Section Format Menu", "Format Menu Checked", kCommandScaleLogarithmic);
        // The list holds four names, newest first. After "e" it is e, d, c, b, with "a" pushed
        // out. Adding "b" again moves it to the front instead of storing it twice, which leaves b,
        // e, d, c.
        for (const char *path : {"a", "b", "c", "d", "e", "b"})
            settings.AddRecentFile(path);
    }
    PwbSettings settings(workspace.SettingsPath());
    EXPECT_EQ(settings.RecentFiles(), (std::vector<std::string>{"b", "e", "d", "c"}));
    std::vector<std::string> messages;
    PwbmemApplication app(settings, LoadPwbPlugin, [&](const std::string &m) { messages.push_back(m); });
    ASSERT_TRUE(app.Start({}));
    EXPECT_EQ(app.placement, (PwbmemApplication::Rect{10, 0, 610, 400}));
    EXPECT_EQ(app.CheckedDisplayCommand(), kCommandOnlyDiagram);
    EXPECT_EQ(app.CheckedFormatCommand(), kCommandScaleLogarithmic);
}

// Settings that cannot be written (a full disk) leave the old file whole, and the user is told once
// for the four values the exit writes.
TEST(PwbmemSettings, ASaveOntoAFullDiskKeepsTheOldFileAndIsReported) {
    Workspace workspace;
    {
        PwbSettings settings(workspace.SettingsPath());
        settings.WriteInt("Section Placement", "Left Placement", 10);
        for (const char *path : {"a.map", "b.map"})
            settings.AddRecentFile(path);
    }
    std::string old;
    {
        Viewer viewer(workspace);
        ASSERT_TRUE(viewer.app.Start({}));
        // Read after the start and just before the exit, so that anything the start itself writes
        // is already part of the text to compare with.
        std::ifstream before(workspace.SettingsPath());
        old.assign(std::istreambuf_iterator<char>(before), {});
        // Makes sure the old file really has content; otherwise two empty texts would compare
        // equal at the end and prove nothing.
        ASSERT_NE(old.find("File1=b.map"), std::string::npos);
        // The new placement differs from the stored one, so a save that got through would change
        // the file.
        viewer.app.placement = {20, 30, 620, 430};
        {
            // A file size limit of zero bytes plays the part of the full disk, hence the "File too
            // large" in the expected message. The braces confine it to the exit command.
            FileSizeLimit limit(0);
            viewer.app.OnCommand(kCommandExit);
        }
        EXPECT_TRUE(viewer.settings.SaveFailed());
        EXPECT_EQ(viewer.messages,
                  std::vector<std::string>{"Unable to save the settings file " + workspace.SettingsPath() +
                                           ": it could not be written whole (File too large)"});
    }
    std::ifstream after(workspace.SettingsPath());
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), old);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(workspace.SettingsPath()).parent_path()))
        names.push_back(entry.path().filename().string());
    // The settings file must be alone in its folder: a failed save may not leave a half-written
    // file beside it.
    EXPECT_EQ(names, std::vector<std::string>{"pwbmem.ini"});
}
