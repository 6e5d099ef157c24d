// Adding a subcommand that reports bad input one way, and reading WxH sizes.
#include "tools/cli/command.h"

#include <exception>
#include <iostream>

#include "stand_in_host/messages.h"

namespace vek::cli {

// An empty name stands for the program itself.
std::string command_prefix(const std::string &name) { return name.empty() ? "vek: " : "vek " + name + ": "; }

CLI::App *add_command(CLI::App &vek, Outcome &outcome, const std::string &name, const std::string &description,
                      std::function<int()> run) {
    CLI::App *command = vek.add_subcommand(name, description);
    // outcome is held by reference, so it must outlive the parse; name and run are kept in the
    // callback itself.
    command->callback([&outcome, name, run = std::move(run)] {
        // Set before run, so messages from the host carry the same prefix as the error line below.
        host::set_message_prefix(command_prefix(name));
        try {
            outcome.exit_code = run();
        } catch (const std::exception &e) {
            std::cerr << command_prefix(name) << e.what() << "\n";
            outcome.exit_code = 1;
        }
    });
    return command;
}

int refuse_command_line(CLI::App &vek, const CLI::ParseError &e) {
    // Help is an answer, printed as the parser prints it.
    if (e.get_exit_code() == 0) return vek.exit(e);
    std::string name;
    // Leaves the name of the last subcommand given, or empty when none was.
    for (const CLI::App *command : vek.get_subcommands()) name = command->get_name();
    std::cerr << command_prefix(name) << e.what() << " (" << (name.empty() ? "vek" : "vek " + name)
              << " --help explains it)\n";
    return 1;
}

bool parse_size(const std::string &text, int &width, int &height) {
    const auto x = text.find_first_of("xX");
    // At most six digits on each side keeps every number below 1000000, so stoi cannot overflow;
    // e.g. "1024x768" has x at 4 and three digits after it.
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 6 || text.size() - x - 1 > 6) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    const int w = std::stoi(text.substr(0, x));
    const int h = std::stoi(text.substr(x + 1));
    // "0x8" passes the digit checks and is refused here.
    if (w < 1 || h < 1) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace vek::cli
