// The subcommands of `vek`: each tool adds its own from a file of its own,
// and every one reports bad input the same way.
#pragma once

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

namespace vek::cli {

// What the chosen subcommand left for the process to return.
struct Outcome {
    int exit_code = 0;
};

// Adds subcommand `name` to `vek`. When it is chosen, `run` runs after the
// command line is parsed; its return value is the exit code. A std::exception
// thrown from it is bad input: "vek <name>: <what>" on standard error and
// exit code 1.
CLI::App *add_command(CLI::App &vek, Outcome &outcome, const std::string &name, const std::string &description,
                      std::function<int()> run);

// The start of every message of command `name`: "vek <name>: ", or "vek: "
// for the program itself.
std::string command_prefix(const std::string &name);

// A command line the parser refused: help is printed and answers 0; anything
// else is one message with the command's prefix and exit code 1, whatever
// code the parser gives its kind of fault.
int refuse_command_line(CLI::App &vek, const CLI::ParseError &e);

// "WxH" with both sides at least 1, in digits only and at most six of them,
// so that a size beyond an int is refused rather than wrapped; each renderer
// checks its own bounds.
bool parse_size(const std::string &text, int &width, int &height);

}  // namespace vek::cli
