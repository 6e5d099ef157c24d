// The prefix of the user's messages and the one way warnings are printed.
#include "stand_in_host/messages.h"

#include <cstdio>

namespace vek::host {

namespace {

// Set before any thread starts and read afterwards only.
std::string &prefix() {
    static std::string p;
    return p;
}

}  // namespace

void set_message_prefix(const std::string &p) { prefix() = p; }

const std::string &message_prefix() { return prefix(); }

void warn(const std::string &text) {
    const std::string line = prefix() + "warning: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vek::host
