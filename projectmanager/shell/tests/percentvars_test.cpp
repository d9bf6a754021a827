// Percent references: the substitution rule on its worked examples and edge cases, and values that
// would change the command quoted so that they reach the program as the one argument they are.
#include "projectmanager/shell/percentvars.h"

#include "platform/os/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace pwb {
namespace {

// An entry with a fixed value.
class fixedVariable : public percentVariable {
  public:
    // GetValue below answers only to the entry's own name; for another name it returns nothing,
    // which is different from an empty value.
    fixedVariable(std::string name, std::string value) : percentVariable(std::move(name)), value_(std::move(value)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>(value_) : std::nullopt;
    }

  private:
    std::string value_;
};

// An entry that takes the word after it: the option string of the tool it names.
class optionsVariable : public percentVariable {
  public:
    explicit optionsVariable(std::string options) : percentVariable("so"), options_(std::move(options)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>("") : std::nullopt;
    }
    // The word after the name picks the tool, and the offset moves past it so that it does not
    // appear in the command. In "%so T -g" the rest is "T -g", the tool is "T", and " -g" remains.
    // An unknown tool such as "U" is consumed too, but keeps the value handed in.
    std::string Refine(const std::string &, const std::string &reference, std::size_t &restOffset,
                       std::string value) override {
        // The offset may lie behind the end when nothing follows the name; substr would throw
        // there without the limit.
        std::string rest = reference.substr(std::min(restOffset, reference.size()));
        std::string tool = rest.substr(0, rest.find(' '));
        restOffset += tool.size();
        return tool == "T" ? options_ : value;
    }
    // An option string stands for several arguments, so it must not be quoted into a single one
    // like a file name.
    std::string Quote(const std::string &value, commandForm form) const override {
        return QuoteOptionString(value, form);
    }

  private:
    std::string options_;
};

TEST(PercentVariables, TheSubstitutionRule) {
    percentVariables table;
    table.Append(std::make_unique<fixedVariable>("sn", "V"));
    table.Append(std::make_unique<optionsVariable>("-O2"));
    // An entry of the base class has no value of its own and yields its name: "run %t" becomes
    // "run t".
    table.Append(std::make_unique<percentVariable>("t"));
    // A reference ends at the next percent sign, which stays, as in "V%.c". Text after a blank is
    // kept and gains a blank at its end, as in "V -x ". A doubled percent sign, an unknown name
    // and a name in the wrong case stay as written. No value here needs quoting, so the three
    // forms must agree.
    const struct Case {
        const char *command, *result;
    } cases[] = {
        {"tool", "tool"},
        {"tool %sn", "tool V"},
        {"tool %sn -x", "tool V -x "},
        {"tool %sn%", "tool V%"},
        {"tool %sn%.c", "tool V%.c"},
        {"a%%b", "a%%b"},
        {"%zz", "%zz"},
        {"% x", "% x "},
        {"tool %SN", "tool %SN"},
        {"tool %so T -g", "tool -O2  -g "},
        {"tool %so", "tool "},
        {"tool %so U", "tool   "},
        {"run %t", "run t"},
        {"", ""},
    };
    for (const Case &c : cases)
        for (commandForm form : {commandForm::kPlain, commandForm::kArguments, commandForm::kShell})
            EXPECT_EQ(table.Substitute(c.command, form), c.result) << c.command << " form " << static_cast<int>(form);
}

TEST(PercentVariables, QuotedValuesReachTheProgramAsOneArgumentInBothForms) {
    // mkdtemp writes the final name into this array, so it can't be a constant string.
    char pattern[] = "/tmp/pwbshell_percent.XXXXXX";
    std::string dir = ::mkdtemp(pattern);
    // Prints each argument on a line of its own.
    std::string printer = dir + "/args";
    {
        // The block closes the file before it is run; the text has to be flushed, and a file still
        // open for writing may be refused for execution.
        std::ofstream script(printer);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n";
    }
    ::chmod(printer.c_str(), 0755);
    auto argumentsOf = [&](const std::string &command, commandForm form) {
        std::string out = dir + "/out";
        ::unlink(out.c_str());
        // The output goes to a file, so the child can't block on a full pipe while the test waits
        // for it.
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ChildStreams streams{-1, fd, -1};
        // The shell form is one string that the shell parses, while the other form is split here
        // and run without a shell. The quoting of each form has to match its own parser.
        ChildProcess child = form == commandForm::kShell
                                 ? ChildProcess::StartShell(command, streams, dir.c_str())
                                 : ChildProcess::Start(SplitCommandLine(command), streams, dir.c_str());
        ::close(fd);
        EXPECT_TRUE(child.IsValid()) << command;
        // The file is complete only once the child has ended.
        child.Wait();
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    // Between them the values hold a blank, double quotes, a command separator, a single quote
    // with a command substitution, and a backslash at the very end, where it could swallow a
    // closing quote.
    const char *values[] = {"/my src/main.c", "/src/say \"hi\".c", "/src/x; touch pwned", "it's $(touch pwned)",
                            "back\\slash\\", "plain.c"};
    for (const char *value : values) {
        percentVariables table;
        table.Append(std::make_unique<fixedVariable>("sn", value));
        for (commandForm form : {commandForm::kArguments, commandForm::kShell}) {
            std::string command = table.Substitute(printer + " %sn -x", form);
            // The substituted command ends in a blank, which must not turn into a third, empty
            // argument.
            EXPECT_EQ(argumentsOf(command, form), (std::vector<std::string>{value, "-x"}))
                << command << " form " << static_cast<int>(form);
        }
    }
    // The commands ran in this directory, so a "touch pwned" that got loose would have left its
    // file here.
    EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0) << "no value ran as a command";
    EXPECT_EQ(QuoteArgument("plain.c", commandForm::kShell), "plain.c") << "a plain value goes in as it is";
    // An option string gives the tool the same words whichever way the command runs.
    percentVariables table;
    table.Append(std::make_unique<optionsVariable>("-Ifoo -DX=\"a b\""));
    // The blank inside the double quotes stays within one argument and the quotes themselves go,
    // so two options and "-g" make three arguments.
    std::vector<std::string> expected = {"-Ifoo", "-DX=a b", "-g"};
    for (commandForm form : {commandForm::kArguments, commandForm::kShell})
        EXPECT_EQ(argumentsOf(table.Substitute(printer + " %so T -g", form), form), expected)
            << static_cast<int>(form);
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
} // namespace pwb
