// The one form of a command's messages: every line it prints starts
// "vek <command>: " exactly once, with nothing of the prefix again after it
// ("vek merge: merge: ..." doubles it, "warning: ..." lacks it). Every
// command's table of faults runs its output through this one check.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace vek::testing {

inline ::testing::AssertionResult prefixed_once(const std::string &output, const std::string &command) {
    const std::string prefix = "vek " + command + ": ";
    if (output.empty()) return ::testing::AssertionFailure() << "no message at all";
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, prefix.size(), prefix) != 0)
            return ::testing::AssertionFailure() << "a line without \"" << prefix << "\": " << line;
        const std::string rest = line.substr(prefix.size());
        if (rest.compare(0, command.size() + 1, command + ":") == 0 || rest.find("vek ") == 0 ||
            rest.find(prefix) != std::string::npos)
            return ::testing::AssertionFailure() << "the prefix again: " << line;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vek::testing
