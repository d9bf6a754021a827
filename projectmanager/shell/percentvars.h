// Percent references in the command line of a shell-command button: '%' and a name (%sn, %so TOOL,
// ...) replaced by a value the application gives when the command is run. The table holds the named
// entries in order; the first entry that takes a name gives its value.
//
// Values come from project files and imported makefiles, so a value that holds a blank or a
// character that means something to the command's reader is quoted in the form the command will run
// in: double quotes with the C run-time escapes for a command split into words, single quotes for one
// run by the shell. A plain value, and the user's own text, go in as they are.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pwb {

// How the substituted command will be read: not at all (values as they are), split into words by
// SplitCommandLine (a button's mode 2), or run by /bin/sh (mode 1).
enum class commandForm { kPlain, kArguments, kShell };

// Whether the value needs quoting to stay one word of a command line.
bool NeedsCommandQuoting(std::string_view value);
// The value as one word of a command of the form (quoted only when it needs it).
std::string QuoteArgument(std::string_view value, commandForm form);
// An option string (command-line text by design) for a command of the form: as it is when the
// command is split into words; split into its words and each quoted when the shell reads it, so that
// both forms give the tool the same arguments.
std::string QuoteOptionString(std::string_view options, commandForm form);

class percentVariable {
  public:
    explicit percentVariable(std::string name) : name_(std::move(name)) {}
    virtual ~percentVariable() = default;
    const std::string &Name() const { return name_; }

    // The entry's value when the name is its own (compared byte for byte), else none. The base answers
    // its name.
    virtual std::optional<std::string> GetValue(const std::string &name);
    // Called on the entry that answered, with the reference's text (from after its '%'), the offset
    // just past the reference's first blank, and the value: an entry that takes an argument reads it
    // at the offset and moves the offset past it. The base gives the value back.
    virtual std::string Refine(const std::string &name, const std::string &reference, std::size_t &restOffset,
                               std::string value);
    // The refined value as it goes into a command of the form: one quoted word by default.
    virtual std::string Quote(const std::string &value, commandForm form) const { return QuoteArgument(value, form); }

  private:
    std::string name_;
};

class percentVariables {
  public:
    percentVariables() = default;
    percentVariables(const percentVariables &) = delete;
    percentVariables &operator=(const percentVariables &) = delete;

    void Append(std::unique_ptr<percentVariable> entry);
    // The command with every reference replaced, its values quoted for the form.
    std::string Substitute(const std::string &command, commandForm form = commandForm::kPlain);
    // The value of one reference of the substitution under way: "%" and the name when no entry takes
    // it.
    std::string Lookup(const std::string &name);

  private:
    std::vector<std::unique_ptr<percentVariable>> entries_;
    // The working fields of one substitution.
    std::string reference_;
    std::size_t restOffset_ = 0;
    commandForm form_ = commandForm::kPlain;
};

} // namespace pwb
