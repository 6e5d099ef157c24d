// `vek docs`: the command writes every page, or refuses with one message and
// leaves no folder behind.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/command_messages.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;

namespace {

// Makes a scratch folder whose name includes the process id, so simultaneous runs do not share
// one. It first removes anything a crashed run left there, and the destructor removes it again.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string &name)
        : path(fs::temp_directory_path() / ("vek_docs_test_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(DocsCommand, WritesEveryPageOrNothing) {
    TempFolder folder("command");
    const fs::path vek = fs::path(VEK_BINARY_DIR) / "bin" / "vek";
    const std::string plugins = " --plugins '" + std::string(VEK_PLUGIN_DIR) + "'";
    fs::create_directories(folder.path / "md");

    // The relative folders html and md are resolved against folder.path, where the assertions
    // below look for them.
    const auto written = vek::testing::run_tool(vek, folder.path, "docs html --markdown md" + plugins);
    ASSERT_EQ(written.code, 0) << written.out;
    EXPECT_TRUE(fs::exists(folder.path / "html" / "index.html"));
    EXPECT_TRUE(fs::exists(folder.path / "html" / "img" / "examples" / "cut_out.png"));
    EXPECT_TRUE(fs::exists(folder.path / "md" / "Vek_Mixer.md"));

    // Each case names refused as its HTML folder, so a refusal that still wrote anything shows up
    // as that folder existing.
    const struct {
        const char *args;
        const char *named;  // what the message must name
    } faults[] = {
        {"docs refused --no-markdown --plugins empty", "Vek_Grid_MultiOut"},
        {"docs refused --markdown missing", "--markdown"},
        {"docs refused --no-markdown --examples missing", "missing"},
    };
    // A plug-in folder with nothing in it; the first case points --plugins there, so no plug-in
    // can be found.
    fs::create_directories(folder.path / "empty");
    for (const auto &f : faults) {
        // A case that brings its own --plugins does not get the default one appended, so its empty
        // folder is the only one searched.
        const bool own_plugins = std::string(f.args).find("--plugins") != std::string::npos;
        const auto r = vek::testing::run_tool(vek, folder.path, f.args + (own_plugins ? "" : plugins));
        EXPECT_EQ(r.code, 1) << f.args << ": " << r.out;
        EXPECT_TRUE(vek::testing::prefixed_once(r.out, "docs")) << f.args;
        EXPECT_NE(r.out.find(f.named), std::string::npos) << r.out;
        // The check runs after every case, so a folder left behind is blamed on the case that made
        // it.
        EXPECT_FALSE(fs::exists(folder.path / "refused")) << f.args << " left a folder behind";
    }
}

}  // namespace
