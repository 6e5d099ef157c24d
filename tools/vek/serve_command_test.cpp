// `vek serve`: what it cannot serve is refused before it listens.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stand_in_host/network.h"
#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"
#include "tools/serve/running_server.h"

namespace vek::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using serve::test_server::grid_and_mixer;
using serve::test_server::scratch;

// `vek serve` refuses what it cannot serve before it listens: one message
// naming the fault, exit code 1.
TEST(ServeCommandTest, RefusesBadStartsWithOneMessage) {
    const fs::path folder = scratch("command");
    json cyclic = json::parse(grid_and_mixer);
    // The grid's pattern_color is made to refer to mix, so that loading the network fails.
    cyclic["nodes"]["grid"]["params"]["pattern_color"] = "=mix";
    std::ofstream(folder / "cyclic.json") << cyclic.dump();
    // Holds a camera, so it is read as a scene; "look" below is one letter off "lock".
    std::ofstream(folder / "scene.json") << R"({"camera": {}, "materials": {"lock": {}, "key": {}}})";
    std::string cycle_message;
    // The expected message comes from the loader itself, so the case checks that serve passes it
    // on unchanged.
    try {
        host::LoadOptions o;
        o.search_path = {VEK_PLUGIN_DIR};
        host::Network::load_text(cyclic.dump(), "cyclic.json", o);
    } catch (const host::NetworkError &e) {
        cycle_message = e.what();
    }
    ASSERT_FALSE(cycle_message.empty());
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        {"serve missing.json", "cannot read missing.json: no such file"},
        {"serve .", "cannot read .: it is a folder"},
        {"serve cyclic.json --port abc", "--port: Value abc not in range 0 to 65535 (vek serve --help explains it)"},
        {"serve scene.json --material look",
         "scene.json: no material \"look\"; did you mean \"lock\"? (the scene's materials: lock, key)"},
        {"serve cyclic.json", cycle_message},
        {"serve --listen 192.0.2.1", "cannot listen on 192.0.2.1"},
        {"serve --save-folder nowhere", "the save folder nowhere is not a folder"},
        {"serve --scene missing.json", "cannot read missing.json: no such file"},
    };
    const fs::path vek = fs::path(VEK_BINARY_DIR) / "bin" / "vek";
    for (const Case &c : cases) {
        // Every case also gets --plugins, so plugins are found in VEK_PLUGIN_DIR.
        const auto run = vek::testing::run_tool(vek, folder, c.args + " --plugins '" + VEK_PLUGIN_DIR + "'");
        EXPECT_EQ(run.code, 1) << c.args;
        // The whole output must be exactly one line: the command's prefix followed by the message.
        EXPECT_EQ(run.out, "vek serve: " + c.message + "\n") << c.args;
        EXPECT_TRUE(vek::testing::prefixed_once(run.out, "serve")) << c.args;
    }
}

}  // namespace
}  // namespace vek::cli
