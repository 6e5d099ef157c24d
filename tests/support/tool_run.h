// Running one of the project's commands from a test: in a folder of the
// test's own, its standard output and standard error caught together, and its
// exit code (-1 when it did not exit normally).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vek::testing {

struct ToolRun {
    int code = -1;
    std::string out;  // standard output and standard error together
};

inline ToolRun run_tool(const std::filesystem::path &program, const std::filesystem::path &folder,
                        const std::string &args) {
    const std::string command = "cd '" + folder.string() + "' && '" + program.string() + "' " + args + " 2>&1";
    ToolRun r;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace vek::testing
