/*
 * Checks how an option set stores, merges, saves and writes the values of a tool's options, and
 * how tags and macro names are put together and taken apart. Values go in through SetValueTable as
 * one whole array per tag, with a slot for each option, and come back through GetValueTable merged
 * with what the tag inherits: an element from its project, a project from the toolset. The tests
 * mostly store the project's array before the element's, because an element keeps its differences
 * from what it inherits at that moment. Posted events collect in a recording shell until
 * TakeEvents empties it.
 */
#include "projectmanager/model/optset.h"

#include "projectmanager/model/shell.h"
#include "testdesc.h"

#include <gtest/gtest.h>

using namespace pwb;
using kit::Name;
using pwbtest::Entry;
using pwbtest::ListEntry;

namespace {

// Two tools: a compiler with an option of every kind and a linker.
kit::ResDict Compiler() {
    // The order here fixes the array positions that the tests use as plain numbers: 0 is "-I", 1
    // "-o", 2 "-g", 3 "opt", 4 "warn", 5 "-f" and 6 "-X". An option inserted in the middle would
    // shift them all.
    return pwbtest::Tool({Entry("-I", 0x003, "-I"), Entry("-o", 0x001, "-o"), Entry("-g", 0x000, "-g"),
                          ListEntry("opt", 0x008, {"-O1", "-O2"}), ListEntry("warn", 0x010, {"-Wa", "-Wb"}),
                          Entry("-f", 0x060, "-fxyz"), Entry("-X", 0x101, "-X")});
}
kit::ResDict Linker() { return pwbtest::Tool({Entry("-L", 0x003, "-L"), Entry("-s", 0x000, "-s")}); }

// Builds the nested form that ReadDefaults takes: the values sit in a dictionary under "option",
// not at the top level.
kit::ResDict Saved() {
    kit::ResDict config, opts;
    opts.Set(Name("-I"), kit::ResValue("inc"));
    opts.Set(Name("-g"), kit::ResValue(true));
    // A list option is saved as a zero-based index into its choices, so 1 stands for "-O2" of
    // {"-O1", "-O2"}.
    opts.Set(Name("opt"), kit::ResValue(int32_t(1)));
    config.Set(Name("option"), kit::ResValue(opts));
    return config;
}

class OptionSets : public ::testing::Test {
  protected:
    // Reading the defaults comes first and the events are dropped last, so a test sees just the
    // events that its own calls post.
    OptionSets() : cc(Compiler(), ts, Name("CC")), ld(Linker(), ts, Name("LD")) {
        cc.ReadDefaults(Saved());
        ld.ReadDefaults(kit::ResDict());
        shell.TakeEvents();
    }
    // Takes the array by value, so the caller's copy stays as it was and calls can be nested to
    // change several slots. The index is not checked.
    static ValueArray With(ValueArray v, int i, Value value) {
        v[static_cast<size_t>(i)] = std::move(value);
        return v;
    }
    // Reads from cc, not ld. The result is dereferenced unchecked, which works for tags without a
    // table of their own too, since they get inherited values.
    ValueArray Values(Name tag) { return *cc.GetValueTable(tag); }
    // Equal as the option set compares values: none and the empty text are the same.
    static bool Same(const ValueArray &a, const ValueArray &b) { return !optionSet::ValueArraysDiffer(a, b); }

    // Members are constructed in the order of declaration: the names must stand before cc and ld,
    // whose initializers use ts, and the shell before both, so that it also outlives them.
    RecordingShell shell;
    Name ts{"qp44"}, p{"p"}, e1{"p@m@a.c"}, e2{"p@m@b.c"}, e3{"p@m@c.c"};
    optionSet cc, ld;
};

TEST_F(OptionSets, DefaultsAreReadAndSaved) {
    ValueArray d = Values(ts);
    // Options absent from the saved dictionary differ by kind: the text option "-o" reads as the
    // empty text, the lists and the last two options as no value.
    EXPECT_EQ(d, (ValueArray{"inc", "", "-g", "-O2", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(cc.TagAt(0), Name("Default"));
    EXPECT_EQ(cc.TagAt(1), ts);
    // A null name marks the end of the tags, after the defaults at 0 and the toolset at 1.
    EXPECT_TRUE(cc.TagAt(2).IsNull());
    EXPECT_EQ(*ld.GetValueTable(ts), (ValueArray{"", std::nullopt})); // no "option" dictionary

    cc.SetValueTable(ts, With(d, 1, "out"), 0, 0);
    // Values stored under the toolset's tag count as changed defaults until SaveDefaults clears
    // the mark.
    EXPECT_EQ(cc.AreDefaultsModified(), 1);
    kit::ResDict saved;
    cc.SaveDefaults(saved);
    EXPECT_EQ(cc.AreDefaultsModified(), 0);
    EXPECT_EQ(saved.GetString("-o"), "out");
    EXPECT_EQ(saved.GetInteger("opt"), 1);
    kit::ResDict config;
    // SaveDefaults fills a flat dictionary, so it has to be wrapped under "option" before
    // ReadDefaults can take it back.
    config.Set(Name("option"), kit::ResValue(saved));
    optionSet again(Compiler(), ts, Name("CC"));
    again.ReadDefaults(config);
    EXPECT_TRUE(Same(*again.GetValueTable(ts), Values(ts)));

    // A saved value of the wrong kind leaves that option without a default.
    kit::ResDict wrong = Saved();
    wrong.GetDict("option").Set(Name("-g"), kit::ResValue("yes"));
    optionSet third(Compiler(), ts, Name("CC"));
    third.ReadDefaults(wrong);
    EXPECT_EQ((*third.GetValueTable(ts))[2], std::nullopt);
}

TEST_F(OptionSets, ElementsInheritFromProjectAndToolset) {
    ValueArray toolset = Values(ts);
    // Neither the element nor the project has a table yet, so both show the toolset's values.
    EXPECT_EQ(Values(e1), toolset);
    EXPECT_EQ(Values(p), toolset);
    ValueArray project = With(toolset, 1, "p.out");
    cc.SetValueTable(p, project, 1, 0);
    EXPECT_EQ(Values(e1), project);
    ValueArray element = With(project, 0, "inc el");
    cc.SetValueTable(e1, element, 1, 0);
    // A word list merged with the project's is written word by word, each followed by a blank.
    EXPECT_TRUE(Same(Values(e1), With(element, 0, "inc el ")));
    // A later project change reaches what the element did not override.
    cc.SetValueTable(p, With(project, 3, "-O1"), 1, 0);
    // The element keeps its own include words, while slot 3 goes from "-O2" to "-O1" with the
    // project.
    EXPECT_TRUE(Same(Values(e1), With(With(element, 0, "inc el "), 3, "-O1")));
    // A tag that was never stored still yields values, so a result here does not prove that a
    // table exists; HasValueTable tells that.
    EXPECT_FALSE(cc.GetValueTable(Name("x")) == std::nullopt);
    EXPECT_EQ(cc.GetSingleOptionPosition(Name("opt")), 3);
    EXPECT_EQ(cc.GetSingleOptionPosition(Name("none")), -1);
}

TEST_F(OptionSets, StoringValuesPostsTheRightEvents) {
    ValueArray toolset = Values(ts);
    // An unchanged array posts nothing.
    cc.SetValueTable(ts, toolset, 1, 0);
    EXPECT_TRUE(shell.TakeEvents().empty());
    // Toolset values: a difference posts 2, back at the defaults 7.
    cc.SetValueTable(ts, With(toolset, 2, std::nullopt), 1, 0);
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{2});
    EXPECT_EQ(cc.AreDefaultsModified(), 1);
    cc.SetValueTable(ts, toolset, 1, 0);
    EXPECT_EQ(shell.TakeEventCodes(), std::vector<int>{7});
    EXPECT_EQ(cc.AreDefaultsModified(), 0);

    // A project: event 3 (p, CC, p) only with notify.
    ValueArray project = With(toolset, 1, "x");
    cc.SetValueTable(p, project, 0, 0);
    EXPECT_TRUE(shell.TakeEvents().empty());
    EXPECT_EQ(cc.IsProjectModified(p), 0);
    // The third argument is the notify switch: with 1 the change is posted and the project marked
    // modified, with 0 the values are stored silently.
    cc.SetValueTable(p, With(project, 1, "y"), 1, 0);
    EXPECT_EQ(shell.TakeEvents(), (std::vector<kit::ClientEvent>{{3, p, Name("CC"), p}}));
    EXPECT_EQ(cc.IsProjectModified(p), 1);
    // Clears the mark left by the notified change, so that the later check for an unmarked project
    // means something.
    cc.ClearProjectModified(p);
    // The local array still holds "x" while the stored project has "y". It is read again because
    // the next step needs an array equal to what the element inherits.
    project = Values(p);

    // An element equal to its project gets no table, and nothing is posted.
    cc.SetValueTable(e1, project, 1, 0);
    EXPECT_EQ(cc.HasValueTable(e1), 0);
    EXPECT_TRUE(shell.TakeEvents().empty());
    // Different values keep the table; without notify the project stays unmarked.
    cc.SetValueTable(e1, With(project, 2, std::nullopt), 0, 0);
    EXPECT_EQ(cc.HasValueTable(e1), 1);
    EXPECT_TRUE(shell.TakeEvents().empty());
    EXPECT_EQ(cc.IsProjectModified(p), 0);
    cc.SetValueTable(e1, With(project, 1, "z"), 1, 0);
    EXPECT_EQ(shell.TakeEvents(), (std::vector<kit::ClientEvent>{{3, e1, Name("CC"), p}}));
    EXPECT_EQ(cc.IsProjectModified(p), 1);
    // Back at the project's values: the table goes, with event 3 because it existed.
    cc.ResetValues(e1);
    cc.SetValueTable(e1, project, 1, 0);
    EXPECT_EQ(cc.HasValueTable(e1), 0);
    std::vector<kit::ClientEvent> events = shell.TakeEvents();
    // How many events ResetValues and SetValueTable post between them is left open; this check
    // keeps the loop below from passing on an empty list.
    ASSERT_FALSE(events.empty());
    for (const kit::ClientEvent &e : events)
        EXPECT_EQ(e, (kit::ClientEvent{3, e1, Name("CC"), p}));
}

TEST_F(OptionSets, RelativeOptionStrings) {
    ValueArray project = With(Values(ts), 0, "x y");
    cc.SetValueTable(p, project, 0, 0);
    EXPECT_EQ(cc.GetOptionString(p, 0), "-Ix -Iy  -g -O2 "); // the empty "-o" writes a lone blank
    // With 1 as the last argument the project is written as a reference to the tool's macro; with
    // 0 its options are spelled out, without the lone blank of the empty "-o".
    EXPECT_EQ(cc.GetRelativeOptionString(p, nullptr, 1), "$(PWB_CC) ");
    EXPECT_EQ(cc.GetRelativeOptionString(p, nullptr, 0), "-Ix -Iy -g -O2 ");
    EXPECT_EQ(cc.GetRelativeOptionString(e1, nullptr, 1), "$(PWB_CC) ");

    // An added word: the reference and the addition.
    cc.SetValueTable(e1, With(project, 0, "x y w"), 0, 0);
    EXPECT_EQ(cc.CanWriteAsAddition(e1), 1);
    EXPECT_EQ(cc.GetRelativeOptionString(e1, nullptr, 1), "$(PWB_CC) -Iw ");
    std::string name = "PWB_MINE";
    EXPECT_EQ(cc.GetRelativeOptionString(e1, &name, 1), "$(PWB_MINE) -Iw ");
    // With 0 the passed name goes unused and the element refers to the tool's own macro.
    EXPECT_EQ(cc.GetRelativeOptionString(e1, &name, 0), "$(PWB_CC) -Iw ");
    // A dropped word: the full string.
    cc.SetValueTable(e2, With(project, 0, "y"), 0, 0);
    // A reference would bring "-Ix" back, and nothing written after it could take the word away.
    EXPECT_EQ(cc.CanWriteAsAddition(e2), 0);
    EXPECT_EQ(cc.GetRelativeOptionString(e2, nullptr, 1), "-Iy -g -O2 ");
    // A switch the project writes, switched off by the element: the full string.
    cc.SetValueTable(e3, With(project, 2, std::nullopt), 0, 0);
    EXPECT_EQ(cc.GetRelativeOptionString(e3, nullptr, 1), "-Ix -Iy -O2 ");
    // Additions of a list option.
    Name e4("p@d.c");
    cc.SetValueTable(e4, With(project, 4, "-Wb"), 0, 0);
    EXPECT_EQ(cc.GetRelativeOptionString(e4, nullptr, 1), "$(PWB_CC) -Wb ");
}

TEST_F(OptionSets, LetterListsForceTheFullString) {
    kit::ResDict tool = pwbtest::Tool({Entry("-I", 0x003, "-I"), Entry("-W", 0x020, "-Wab")});
    optionSet set(tool, ts, Name("T"));
    set.ReadDefaults(kit::ResDict());
    set.SetValueTable(p, ValueArray{"x", ""}, 0, 0);
    set.SetValueTable(e1, ValueArray{"x y", ""}, 0, 0);
    // The added word "y" alone could follow a reference, and "-W" is empty on both sides. The mere
    // presence of an option of type 0x020 rules the short form out.
    EXPECT_EQ(set.CanWriteAsAddition(e1), 0);
    EXPECT_EQ(set.GetRelativeOptionString(e1, nullptr, 1), "-Ix -Iy ");
}

TEST(ValueTally, ChoosesTheMostCommonValue) {
    // The highest count wins. In a tie at two the fallback is taken if it is among the tied
    // values, otherwise the one added first: x, y, x, y gives "y" for fallback "y" but "x" for
    // "z". Several different values seen once each give the fallback, yet a single value on its
    // own is chosen.
    struct Case {
        std::vector<Value> added;
        Value fallback, chosen;
    } cases[] = {
        {{"x", "y", "x", "y"}, "y", "y"},
        {{"x", "y", "x", "y"}, "z", "x"},
        {{"x", "y", "z"}, "w", "w"},
        {{"x"}, "w", "x"},
        {{}, "w", "w"},
        {{}, std::nullopt, std::nullopt},
        {{std::nullopt, "", "x"}, "x", std::nullopt}, // none and empty counted together
        {{"a", "b"}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        valueTally t;
        for (const Value &v : c.added)
            t.Add(v);
        EXPECT_EQ(t.Choose(c.fallback), c.chosen) << c.fallback.value_or("<none>");
    }
}

TEST_F(OptionSets, DeriveProjectValuesFromElements) {
    ValueArray toolset = Values(ts);
    cc.SetValueTable(e1, With(With(toolset, 1, "a.out"), 3, "-O1"), 0, 0);
    cc.SetValueTable(e2, With(toolset, 1, "a.out"), 0, 0);
    cc.SetValueTable(e3, With(toolset, 1, "c.out"), 0, 0);
    // The element tables exist without a project table here, as an options folder gives them.
    cc.DeriveProjectValues(p);
    // "a.out" occurs twice against one "c.out", and "-O2" twice against one "-O1", so the project
    // differs from the toolset in slot 1 only.
    EXPECT_EQ(Values(p), With(toolset, 1, "a.out"));
    EXPECT_EQ(cc.HasValueTable(e2), 0); // equal to the project: gone
    EXPECT_EQ(cc.HasValueTable(e1), 1);
    EXPECT_EQ(cc.HasValueTable(e3), 1);
    // The first element still overrides slot 3 with "-O1". Its include words come back merged,
    // hence the trailing blank in "inc ".
    EXPECT_TRUE(Same(Values(e1), With(With(With(toolset, 1, "a.out"), 3, "-O1"), 0, "inc ")));
    EXPECT_TRUE(Same(Values(e3), With(With(toolset, 1, "c.out"), 0, "inc ")));
    EXPECT_TRUE(shell.TakeEvents().empty());
}

// A value that no option string holds (the file the tool writes) stays each element's own: the
// project's table, which a save cannot write, takes none of it.
TEST_F(OptionSets, DeriveProjectValuesLeavesNeverWrittenValuesToTheElements) {
    optionSet set(pwbtest::Tool({Entry("out", 1, "-o ", kOptNeverWritten), Entry("-g", 0, "-g")}), ts,
                  Name("C"));
    set.ReadDefaults(kit::ResDict());
    set.SetValueTable(e1, ValueArray{"a.zob", "-g"}, 0, 0);
    set.SetValueTable(e2, ValueArray{"a.zob", "-g"}, 0, 0);
    set.SetValueTable(e3, ValueArray{"c.zob", "-g"}, 0, 0);
    set.DeriveProjectValues(p);
    // "a.zob" leads by two to one and would win the count, but the never written option is left
    // out; "-g", shared by the three, moves up to the project.
    EXPECT_TRUE(Same(*set.GetValueTable(p), ValueArray{std::nullopt, "-g"}));
    for (Name e : {e1, e2, e3})
        EXPECT_EQ(set.HasValueTable(e), 1) << e.Text();
    EXPECT_EQ((*set.GetValueTable(e2))[0], "a.zob");
    EXPECT_EQ((*set.GetValueTable(e3))[0], "c.zob");
}

TEST_F(OptionSets, ChangedTagsOfASnapshot) {
    cc.SetValueTable(p, With(Values(ts), 1, "x"), 0, 0);
    cc.SetValueTable(e1, With(Values(p), 1, "y"), 0, 0);
    // The copy has tables of its own: the changes made to cc below do not reach it.
    optionSet snapshot(cc);
    EXPECT_EQ(snapshot.GetValueTable(e1), cc.GetValueTable(e1));
    cc.SetValueTable(e1, With(Values(p), 1, "z"), 0, 0);
    cc.SetValueTable(e2, With(Values(p), 1, "w"), 0, 0);
    std::vector<Name> changed = snapshot.ChangedTags(cc);
    // Listed are a tag that only cc has and one whose values differ. The project's table is the
    // same in both and stays out.
    EXPECT_EQ(changed, (std::vector<Name>{e2, e1}));
    // The project and the first element are counted; the defaults and the toolset are not.
    EXPECT_EQ(snapshot.GetTableCount(), 2);

    optionSet other(Linker(), ts, Name("LD"));
    other.ReadDefaults(kit::ResDict());
    optionSet snap2(cc);
    // The two sets belong to different tools, and the result is empty even though cc holds tables
    // that the other lacks.
    EXPECT_TRUE(snap2.ChangedTags(other).empty());
}

TEST_F(OptionSets, TableBookkeeping) {
    cc.SetValueTable(p, With(Values(ts), 1, "x"), 0, 0);
    cc.SetValueTable(e1, With(Values(p), 1, "y"), 0, 0);
    cc.SetValueTable(Name("q@a"), With(Values(p), 1, "q"), 0, 0);
    cc.CopyValueTable(e1, e2);
    EXPECT_EQ(Values(e2), Values(e1));
    cc.CopyValueTable(e1, e1); // onto itself: stays
    EXPECT_EQ(cc.HasValueTable(e1), 1);
    cc.RenameValueTable(e2, e3);
    EXPECT_EQ(cc.HasValueTable(e2), 0);
    EXPECT_EQ(cc.HasValueTable(e3), 1);
    // The toolset's table cannot be removed, and the refused call posts nothing despite notify.
    cc.RemoveValueTable(ts, 1);
    EXPECT_EQ(cc.HasValueTable(ts), 1);
    EXPECT_TRUE(shell.TakeEvents().empty());
    cc.RemoveValueTable(e3, 1);
    EXPECT_EQ(shell.TakeEvents(), (std::vector<kit::ClientEvent>{{3, e3, Name("CC"), p}}));
    // Only tables of elements below the given project go; the project's own table and those of
    // another project stay.
    cc.RemoveElementTables(p);
    EXPECT_EQ(cc.HasValueTable(e1), 0);
    EXPECT_EQ(cc.HasValueTable(p), 1);
    EXPECT_EQ(cc.HasValueTable(Name("q@a")), 1);
    // A null tag matches no element: the tables of "p" and "q@a" are still there afterwards.
    cc.RemoveElementTables(Name());
    EXPECT_EQ(cc.GetTableCount(), 2);
}

TEST(Tags, ProjectPartsOfElementTags) {
    EXPECT_EQ(optionSet::GetProjectTagFromElementTag(Name("p@m@s")), Name("p"));
    EXPECT_TRUE(optionSet::GetProjectTagFromElementTag(Name("p")).IsNull());
    EXPECT_TRUE(optionSet::GetProjectTagFromElementTag(Name()).IsNull());
    EXPECT_EQ(optionSet::MayBeRemoveProjectTagFromElementTag(Name("p@m@s"), Name("p")), Name("m@s"));
    EXPECT_EQ(optionSet::MayBeRemoveProjectTagFromElementTag(Name("p@m@s"), Name("q")), Name("p@m@s"));
    // The project tag must match the whole part before the first "@"; sharing its first letter is
    // not enough.
    EXPECT_EQ(optionSet::MayBeRemoveProjectTagFromElementTag(Name("pp@m"), Name("p")), Name("pp@m"));
    EXPECT_EQ(optionSet::AddProjectTagToElementTag(Name("m@s"), Name("p")), Name("p@m@s"));
    // A tag that already starts with the project is returned as it is, not prefixed twice.
    EXPECT_EQ(optionSet::AddProjectTagToElementTag(Name("p@s"), Name("p")), Name("p@s"));
}

TEST(MacroNames, MadeAndDecoded) {
    EXPECT_EQ(optionSet::CreateMacroReference("X"), "$(X)");
    EXPECT_EQ(optionSet::GetOptionMacroName(Name("C_COMPILER"), Name(), 0), "PWB_C_COMPILER");
    EXPECT_EQ(optionSet::GetOptionMacroName(Name("C_COMPILER"), Name("main.c"), 0), "PWB_C_COMPILER__main.c");
    // With 1 the element is written as two hexadecimal digits per byte, so "m" becomes 6d and "."
    // becomes 2e. Two underscores separate it from the tool.
    EXPECT_EQ(optionSet::GetOptionMacroName(Name("C_COMPILER"), Name("main.c"), 1),
              "PWB_C_COMPILER__6d61696e2e63");
    EXPECT_EQ(optionSet::GetCommandMacroName(Name("LINKER")), "PWB_LINKER_CMD");

    struct Case {
        const char *name;
        int version, encoded;
        const char *tool, *element; // element null: not set
    } cases[] = {
        {"$(PWB_LINKER__6d61696e)", 2100, 1, "LINKER", "main"},
        {"$(PWB_LINKER__6d61696)", 2100, 1, "LINKER", "mai"}, // a last single digit is ignored
        {"PWB_LINKER__6x61", 2100, 1, "LINKER", ""},          // not hexadecimal: the empty name
        {"PWB_LINKER__main.c", 2100, 0, "LINKER", "main.c"},
        {"PWB_LINKER", 2100, 0, "LINKER", nullptr},
        {"$(PWB_LINKER)", 1050, 0, "PWB_LINKER", nullptr}, // version 1050 takes the name whole
        {"LINKER", 2100, 0, "LINKER", nullptr},
    };
    for (const Case &c : cases) {
        // A preset value shows whether the decoder wrote to the element: a name without an element
        // part must leave it alone, while undecodable digits set it to the empty name.
        Name element("untouched");
        EXPECT_EQ(optionSet::DecodeOptionMacroName(c.name, &element, c.version, c.encoded), Name(c.tool))
            << c.name;
        EXPECT_EQ(element, Name(c.element ? c.element : "untouched")) << c.name;
    }
    // A blank and a byte above 0x7f must both survive the way through the digits and back.
    std::string round = optionSet::GetOptionMacroName(Name("CC"), Name("a b\xff"), 1);
    Name element;
    EXPECT_EQ(optionSet::DecodeOptionMacroName(round, &element, 2100, 1), Name("CC"));
    EXPECT_EQ(element, Name("a b\xff"));
}

} // namespace
