// `vek` and its subcommands refusing what they cannot do, seen from the
// command line: a command line the parser refuses, and the faults of the
// commands without a table of their own elsewhere (list, docs, gallery).
// Every message is one line under its command's prefix, exit code 1.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"

namespace vek::cli {
namespace {

namespace fs = std::filesystem;

TEST(Command, RefusalsAreOneLineUnderTheCommandsPrefix) {
    const fs::path folder = fs::path(VEK_BINARY_DIR) / "command_test";
    fs::create_directories(folder / "empty");
    const struct {
        std::string command, args, message;
    } cases[] = {
        {"", "swatches net.json", "vek: The following arguments were not expected: net.json swatches"},
        {"swatch", "net.json --sise 8x8", "vek swatch: The following arguments were not expected: 8x8 --sise"},
        {"swatch", "", "vek swatch: network is required (vek swatch --help explains it)"},
        {"swatch", "net.json --samples 0", "vek swatch: --samples: Value 0 not in range"},
        {"render", "scene.json", "vek render: --output is required"},
        {"merge", "--output x.exr", "vek merge: regions is required"},
        {"bake", "scene.json -o m.exr --samples many", "vek bake: Could not convert: --samples = many"},
        {"serve", "--max-size", "vek serve: --max-size: 1 required"},
        {"docs", "--threads -1", "vek docs: --threads: Value -1 not in range"},
        {"gallery", "--samples", "vek gallery: --samples: 1 required"},
        {"list", "--plugins", "vek list: --plugins: 1 required"},
        {"list", "--plugins empty", "vek list: no plug-in with its declaration found in empty"},
        {"docs", "--markdown nowhere", "vek docs: --markdown: no folder nowhere"},
        {"gallery", "--size 64x32", "vek gallery: --size for the gallery must be NxN"},
    };
    const fs::path vek = fs::path(VEK_BINARY_DIR) / "bin" / "vek";
    for (const auto &c : cases) {
        const testing::ToolRun r = testing::run_tool(vek, folder, c.command + " " + c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.command << " " << c.args << "\n  gave: " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        if (!c.command.empty()) {
            EXPECT_TRUE(testing::prefixed_once(r.out, c.command)) << c.args;
        }
    }
}

}  // namespace
}  // namespace vek::cli
