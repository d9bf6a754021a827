// Environment variables as assignment texts: how a text becomes a name and an assignment, the list of
// the variables put (a name put again keeps its row), and the removal of them all at the end.
#include "projectmanager/model/environ.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pwb {
namespace {

TEST(EnvironVariable, TextsGiveNameAndAssignment) {
    ::setenv("QP44_ENV_T_SET", "now", 1);
    ::unsetenv("QP44_ENV_T_UNSET");
    const struct Case {
        const char *text;
        bool ask;
        const char *name, *assignment;
    } cases[] = {
        {"PATH=/bin", false, "PATH", "PATH=/bin"},
        // Blanks before and after the name and before the value go; those after the value stay.
        {"  PATH  =  /usr/bin  ", false, "PATH", "PATH=/usr/bin  "},
        {"\tN\t=\ta b ", false, "N", "N=a b "},
        // The name ends at the first "=": the rest is the value.
        {"A=b=c", false, "A", "A=b=c"},
        {"A = ", false, "A", "A="},
        // A leading "=": an empty name, the value without its leading blanks.
        {"=  v ", false, "", "=v "},
        // A bare name: the name and "=", or with the asking form its current value.
        {"QP44_ENV_T_SET", false, "QP44_ENV_T_SET", "QP44_ENV_T_SET="},
        {"QP44_ENV_T_SET", true, "QP44_ENV_T_SET", "QP44_ENV_T_SET=now"},
        {"QP44_ENV_T_UNSET", true, "QP44_ENV_T_UNSET", "QP44_ENV_T_UNSET="},
        // The asking form only fills a bare name.
        {"QP44_ENV_T_SET=x", true, "QP44_ENV_T_SET", "QP44_ENV_T_SET=x"},
    };
    for (const Case &c : cases) {
        environVariable v(c.text, c.ask);
        EXPECT_EQ(v.Name(), c.name) << c.text;
        EXPECT_EQ(v.Assignment(), c.assignment) << c.text;
    }
    ::unsetenv("QP44_ENV_T_SET");
}

TEST(EnvironVariable, TheListKeepsARowPerNameAndTheEndRemovesThemAll) {
    for (const char *name : {"QP44_ENV_A", "QP44_ENV_B", "QP44_ENV_C"})
        ::unsetenv(name);
    CreateEnvironmentVariableList();
    ASSERT_NE(EnvironmentVariableList(), nullptr);
    EXPECT_EQ(environVariable("QP44_ENV_A=1").Put(), 0);
    EXPECT_EQ(environVariable("QP44_ENV_B=2").Put(), 0);
    EXPECT_EQ(environVariable("QP44_ENV_B").Find(), 1);
    // Put again: the row of the name takes the new value.
    EXPECT_EQ(environVariable("QP44_ENV_A=3").Put(), 0);
    const std::vector<environVariable> &list = *EnvironmentVariableList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Assignment(), "QP44_ENV_A=3");
    EXPECT_STREQ(std::getenv("QP44_ENV_A"), "3");
    // Removed with its row, and without it.
    environVariable("QP44_ENV_B").Remove(1);
    EXPECT_EQ(std::getenv("QP44_ENV_B"), nullptr);
    EXPECT_EQ(environVariable("QP44_ENV_B").Find(), -1);
    EXPECT_EQ(environVariable("QP44_ENV_C=4").Put(), 0);
    environVariable("QP44_ENV_C").Remove(0);
    EXPECT_EQ(std::getenv("QP44_ENV_C"), nullptr);
    EXPECT_EQ(environVariable("QP44_ENV_C").Find(), 1) << "the row stays";
    // Removing a variable that is not set changes nothing.
    RemoveEnvironmentVariable("QP44_ENV_NEVER_SET");
    RemoveEnvironmentVariable("");
    ::setenv("QP44_ENV_C", "outside", 1);
    // The end: every listed variable is gone from the environment, and so is the list.
    DestroyEnvironmentVariableList();
    EXPECT_EQ(EnvironmentVariableList(), nullptr);
    for (const char *name : {"QP44_ENV_A", "QP44_ENV_C"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    EXPECT_EQ(environVariable("QP44_ENV_A").Find(), -1) << "no list";
    // Without a list a put still sets the variable.
    EXPECT_EQ(environVariable("QP44_ENV_A=5").Put(), 0);
    EXPECT_STREQ(std::getenv("QP44_ENV_A"), "5");
    ::unsetenv("QP44_ENV_A");
}

} // namespace
} // namespace pwb
