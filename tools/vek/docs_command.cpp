// `vek docs`: writes the shader reference, the Markdown pages with their
// pictures into the source tree's docs/shaders/ and the same pages as HTML
// into a build folder.
#include "tools/vek/commands.h"

#include <filesystem>
#include <iostream>
#include <memory>

#include "tools/cli/options.h"
#include "tools/docs/docs.h"

namespace vek::cli {

using namespace vek::docs;

namespace fs = std::filesystem;

namespace {

// The build folder the program runs from (<build>/docs, beside bin/), else ./docs.
std::string default_html_folder() {
    // On Linux, /proc/self/exe links to the running program; a failed read sets ec instead of
    // throwing, and the relative fallback below is used. For example, /b/bin/vek gives /b/docs.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // The build folder is used only when the program sits in a folder named bin; a program run
    // from anywhere else writes to docs under the working directory.
    if (!ec && exe.parent_path().filename() == "bin") return (exe.parent_path().parent_path() / "docs").string();
    return "docs";
}

// The options registered in add_docs_command fill these fields while the command line is parsed,
// and run_docs reads them once afterwards. An empty examples_folder, an empty plugin_dirs and zero
// threads each stand for "not given".
struct DocsCommand {
    std::string html_folder = default_html_folder();
    std::string markdown_folder = VEK_DOCS_SOURCE_FOLDER;
    std::string examples_folder;
    bool no_markdown = false;
    bool markdown_given = false;  // the default folder is skipped when the source tree is not there
    std::vector<std::string> plugin_dirs;
    int threads = 0;
};

// Turns the parsed arguments into DocsOptions, checks the Markdown folder before anything is
// written, calls write_docs, then reports where the pages went and how long the pictures took. A
// refusal here writes no folder at all.
int run_docs(const DocsCommand &c) {
    DocsOptions options;
    options.html_folder = c.html_folder;
    // --no-markdown wins over --markdown: the folder is emptied even when one was given.
    options.markdown_folder = c.no_markdown ? "" : c.markdown_folder;
    // A default folder that is missing, as in a build without the source tree, turns the Markdown
    // pages off silently. A folder given with --markdown is kept, so the check below can refuse
    // it.
    if (!c.markdown_given && !fs::is_directory(options.markdown_folder)) options.markdown_folder.clear();
    options.examples_folder =
        !c.examples_folder.empty() ? c.examples_folder : (fs::path(VEK_DOCS_SOURCE_FOLDER) / "examples").string();
    options.pictures.search_path = search_path_or_default(c.plugin_dirs);
    options.pictures.threads = c.threads;
    // Only an explicit --markdown folder can reach this throw. The message starts with the
    // option's name, which the test looks for.
    if (!options.markdown_folder.empty() && !fs::is_directory(options.markdown_folder))
        throw std::runtime_error("--markdown: no folder " + options.markdown_folder);
    const DocsResult r = write_docs(options);
    if (!options.markdown_folder.empty())
        std::cout << "Markdown pages written to " << fs::absolute(options.markdown_folder).lexically_normal().string()
                  << "\n";
    std::cout << "HTML pages written to "
              << (fs::absolute(options.html_folder) / "index.html").lexically_normal().string() << "\n"
              << r.pictures << " pictures in " << static_cast<int>(r.seconds * 1000 + 0.5) << " ms\n";
    return 0;
}

}  // namespace

void add_docs_command(CLI::App &vek, cli::Outcome &outcome) {
    // Shared so that the option bindings and the run callback keep using one object after this
    // function returns.
    auto c = std::make_shared<DocsCommand>();
    CLI::App *docs = cli::add_command(
        vek, outcome, "docs",
        "Writes the shader reference: one page per shader and the page on using the pack, with pictures the pack "
        "renders, as Markdown into the source tree's docs/shaders/ and as HTML into a build folder.",
        [c] { return run_docs(*c); });
    docs->add_option("folder", c->html_folder, "Folder of the HTML pages and their pictures (default <build>/docs)");
    // A callback rather than a plain binding, so that giving --markdown also records
    // markdown_given. That flag separates a chosen folder from the default one.
    docs->add_option_function<std::string>(
        "--markdown",
        [c](const std::string &folder) {
            c->markdown_folder = folder;
            c->markdown_given = true;
        },
        "Folder of the Markdown pages and their pictures (default the source tree's docs/shaders, when it is there)");
    docs->add_flag("--no-markdown", c->no_markdown, "Write the HTML pages only");
    docs->add_option("--examples", c->examples_folder,
                     "Folder of the example networks the using page shows (default docs/shaders/examples)");
    add_plugins_option(*docs, c->plugin_dirs);
    add_threads_option(*docs, c->threads);
}

}  // namespace vek::cli
