/*
 * Tables of cases hold the texts of the error tree to their exact form and check the functions
 * that read those texts back. A command's node text must be found again by its command line, and a
 * message's text must give up its file and line, so a change to the wording or spacing of a node
 * can break both readers. The last test covers when the error window is wanted for a record.
 */
#include "projectmanager/shell/errorhandover.h"
#include "projectmanager/shell/errortexts.h"

#include <gtest/gtest.h>

namespace pwb {
namespace {

errorItem Item(int type, Value code, Value file, Value line, Value description) {
    parseData none{kit::ResDict(), kit::Name("C_COMPILER")};
    errorItem item(none, "", nullptr);
    item.type = type;
    item.errorCode = std::move(code);
    item.fileName = std::move(file);
    item.lineNumber = std::move(line);
    item.description = std::move(description);
    return item;
}

TEST(ErrorTexts, NodeTexts) {
    // The command ends in a space and the text adds another before "Errors:", hence the two
    // spaces.
    toolOutputErrors record("make -f demo.mak ", "/w");
    record.errorCount = 1;
    EXPECT_EQ(CommandNodeText(record), " Command: make -f demo.mak  Errors: 1 Warnings: 0");
    // Without a code the label is followed by a dash in place of the colon and number, and an
    // empty field is left out with its label.
    const struct Case {
        errorItem item;
        const char *text;
    } cases[] = {
        {Item(1, {}, "f.c", "12", "bad"), " Error -  File: f.c Line: 12 Description: bad"},
        {Item(1, "123", "f.c", "12", "bad"), " Error: 123 File: f.c Line: 12 Description: bad"},
        {Item(2, {}, {}, {}, "unused"), " Warning -  Description: unused"},
        {Item(2, "177", {}, "3", {}), " Warning: 177 Line: 3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MessageNodeText(c.item), c.text);
}

TEST(ErrorTexts, ACommandsNodeIsFoundByItsCommandLine) {
    // The command must match to its last space: "make -f demo.mak" without it is another command.
    // A group node such as "Errors" belongs to none.
    const struct Case {
        const char *node, *command;
        bool same;
    } cases[] = {
        {" Command: make -f demo.mak  Errors: 1 Warnings: 0", "make -f demo.mak ", true},
        {" Command: make -f demo.mak  Errors: 1 Warnings: 0", "make -f demo.mak", false},
        {" Command: make -f demo.mak  Errors: 1 Warnings: 0", "make -f demo.mak x ", false},
        {" Command: make  Errors: 0 Warnings: 2", "make -f demo.mak ", false},
        {"Errors", "Errors", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsNodeOfCommand(c.node, c.command), c.same) << c.node << "|" << c.command;
}

TEST(ErrorTexts, TheFileAndLineOfARow) {
    // For the main project a relative name is joined to the base directory: src/main.c gives
    // /base/dir/src/main.c. An absolute name stays, and a row without a file gives no target.
    const struct Case {
        const char *row;
        bool mainProject;
        std::optional<std::string> file, line;
    } cases[] = {
        {" Error -  File: src/main.c Line: 42 Description: x", true, "/base/dir/src/main.c", "42"},
        {" Error -  File: src/main.c Line: 42 Description: x", false, "src/main.c", "42"},
        {" Warning: 7 File:   /abs/f.c   Line:  3", true, "/abs/f.c", "3"},
        {" Error -  File: f.c", true, "/base/dir/f.c", std::nullopt},
        {" Error - Description: no file", true, std::nullopt, std::nullopt},
        {" Command: make  Errors: 1 Warnings: 0", true, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        std::optional<errorRowTarget> target = TargetOfErrorRow(c.row, "/base/dir", c.mainProject);
        ASSERT_EQ(target.has_value(), c.file.has_value()) << c.row;
        if (!target)
            continue;
        EXPECT_EQ(target->file.ToString(), *c.file) << c.row;
        EXPECT_EQ(target->line, c.line) << c.row;
    }
}

TEST(ErrorTexts, WhenTheErrorWindowShowsARecord) {
    // Preference 0 shows the window for errors or warnings, 1 for errors only; with 2 and -1 it
    // stays away even when there are errors.
    const struct Case {
        int errors, warnings, preference;
        bool shown;
    } cases[] = {
        {1, 0, 0, true},  {0, 1, 0, true},  {0, 0, 0, false}, {1, 0, 1, true},
        {0, 3, 1, false}, {2, 2, 2, false}, {1, 0, -1, false},
    };
    for (const Case &c : cases) {
        toolOutputErrors record("cc ", "/");
        record.errorCount = c.errors;
        record.warningCount = c.warnings;
        EXPECT_EQ(ErrorWindowWanted(record, c.preference), c.shown)
            << c.errors << " " << c.warnings << " " << c.preference;
    }
}

} // namespace
} // namespace pwb
