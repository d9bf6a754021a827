// The button bar's commands: percent references substituted in 100,000 commands of three references
// each, for a command split into words and for one run by the shell.
#include "projectmanager/shell/percentvars.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pwb;

class fixedVariable : public percentVariable {
  public:
    fixedVariable(std::string name, std::string value) : percentVariable(std::move(name)), value_(std::move(value)) {}
    std::optional<std::string> GetValue(const std::string &name) override {
        return name == Name() ? std::optional<std::string>(value_) : std::nullopt;
    }

  private:
    std::string value_;
};

void BM_Substitute(benchmark::State &state) {
    percentVariables table;
    table.Append(std::make_unique<fixedVariable>("t", "qp44"));
    table.Append(std::make_unique<fixedVariable>("d", "/home/user/projects/board one"));
    table.Append(std::make_unique<fixedVariable>("sn", "/home/user/projects/board one/src/main.c"));
    std::vector<std::string> commands;
    for (int i = 0; i < 100000; ++i)
        commands.push_back("lint" + std::to_string(i) + " -t %t -I %d %sn -o out.txt");
    auto form = static_cast<commandForm>(state.range(0));
    for (auto _ : state)
        for (const std::string &command : commands)
            benchmark::DoNotOptimize(table.Substitute(command, form));
    state.SetItemsProcessed(state.iterations() * static_cast<long>(commands.size()));
}
BENCHMARK(BM_Substitute)
    ->Arg(static_cast<int>(commandForm::kArguments))
    ->Arg(static_cast<int>(commandForm::kShell))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
