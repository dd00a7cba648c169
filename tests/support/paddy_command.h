// The program's command line run in the test's working directory, with its
// console captured: for the tests of the run and its commands.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "support/test_support.h"

namespace paddy::test {

struct CommandResult {
  int status;
  std::string out;  // what the program wrote to the console
};

// Runs `paddy ARGS...` as the program's main does, reading `input` as its
// standard input (end of input answers every ENTER wait).
inline CommandResult Paddy(std::vector<std::string> args, std::string input = {}) {
  std::string program = ProgramPath();
  std::vector<char*> argv{program.data()};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CapturedConsole c(std::move(input));
  int status = run::Command(static_cast<int>(argv.size()) - 1, argv.data(), c.console);
  return {status, c.text()};
}

}  // namespace paddy::test
