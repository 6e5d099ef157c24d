// What the stand-in host and its tools tell the user besides their results:
// every line on standard error starts with the running command's prefix
// ("vek render: "), which the program sets once before the command runs, so a
// warning from deep inside a loader reads like the command's own.
#pragma once

#include <string>

namespace vek::host {

// "vek <command>: "; empty until set (a library used outside the program).
void set_message_prefix(const std::string &prefix);
const std::string &message_prefix();

// "<prefix>warning: <text>" on standard error, as one write.
void warn(const std::string &text);

}  // namespace vek::host
