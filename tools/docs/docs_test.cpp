// The shader reference: its notes against the declarations, the committed
// pages and pictures against what the generator writes, its HTML links, and
// the example networks of the using page.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "image/decoded_png.h"
#include "render/swatch.h"
#include "stand_in_host/declaration.h"
#include "stand_in_host/enumerations.h"
#include "stand_in_host/network.h"
#include "tools/docs/docs.h"
#include "tools/docs/enumerations.h"
#include "tools/docs/pages.h"
#include "tools/docs/shader_notes.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// The committed reference that generated files are compared against, and the plugin folder from
// which declarations are loaded.
const fs::path committed = fs::path(VEK_SOURCE_DIR) / "docs" / "shaders";
const std::vector<std::string> search_path = {VEK_PLUGIN_DIR};

// Reads the whole file as bytes; a missing file reads as empty.
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Files under `root` with the extension, as paths relative to it.
std::set<std::string> files_under(const fs::path &root, const std::string &extension) {
    // The error code keeps a missing root from throwing, so it yields an empty set. Paths use '/'
    // separators so they compare with names such as img/x.png.
    std::set<std::string> out;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file() && e.path().extension() == extension)
            out.insert(e.path().lexically_relative(root).generic_string());
    return out;
}

// A scratch folder that is removed on destruction. The process id in its name keeps concurrent
// test runs apart, and anything left behind by an earlier run with the same name is cleared first.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string &name)
        : path(fs::temp_directory_path() / ("vek_docs_test_" + name + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

}  // namespace

// Checks both directions: every declared parameter has a note, and every note names a declared
// parameter. It also gathers each row name of each listed enumeration for the stale-key check that
// follows.
TEST(ShaderNotes, DescribeExactlyTheDeclaredParametersAndListedNames) {
    std::set<std::string> listed;
    for (const std::string &shader : docs::documented_shaders()) {
        const host::Declaration d = host::load_declaration(shader, search_path);
        const docs::ShaderNotes *notes = docs::notes_of(shader);
        ASSERT_NE(notes, nullptr) << shader;
        for (const host::ParameterDecl &p : d.parameters)
            EXPECT_NE(docs::parameter_note(*notes, p.name), nullptr) << shader << "." << p.name << " has no note";
        for (const docs::ParameterNote &n : notes->parameters)
            EXPECT_NE(d.parameter(n.name), nullptr) << shader << ": a note for \"" << n.name << "\", not declared";
        for (const docs::Enumeration &e : docs::enumerations_of(shader))
            for (const docs::Enumeration::Row &r : e.rows) listed.insert(r.name);
    }
    // The notes of kinds and modes are keyed by the lists' names: a key no list has is stale.
    for (const auto *notes : {&docs::pattern_kind_notes(), &docs::alpha_mode_notes()})
        for (const docs::NamedNote &n : *notes) EXPECT_TRUE(listed.count(n.name)) << "a note for \"" << n.name << "\"";
}

// A network may give a kind or a mode by the name the reference shows it
// under: each name reads back as the number of its row.
TEST(ShaderNotes, EveryNamedKindAndModeReadsAsItsNumber) {
    // Counts the rows checked, so the test fails rather than passing with nothing checked when no
    // table is numbered.
    int rows = 0;
    // Vek_Replace_Alpha has no tables in enumerations_of, so it contributes no rows.
    for (const char *shader : {"Vek_Grid_MultiOut", "Vek_Mixer", "Vek_Distance", "Vek_Replace_Alpha"})
        for (const docs::Enumeration &e : docs::enumerations_of(shader)) {
            // Unnumbered tables, such as the distance shader's frames, have no numbers to read
            // back.
            if (!e.numbered) continue;
            std::istringstream parameters(e.parameter);
            // One table can serve several parameters, given comma-separated. std::ws skips the
            // space after each comma, so "scale_mode, rotate_mode, offset_mode" yields three
            // names.
            for (std::string parameter; std::getline(parameters >> std::ws, parameter, ',');) {
                const host::Enumeration *listed = host::find_enumeration(shader, parameter);
                ASSERT_NE(listed, nullptr) << shader << "." << parameter;
                // The host's list and the reference's table must be the same length, so neither
                // side holds a name the other lacks.
                EXPECT_EQ(host::value_names(*listed).size(), e.rows.size()) << shader << "." << parameter;
                for (const auto &row : e.rows) {
                    EXPECT_EQ(host::number_named(*listed, row.name), row.number) << shader << "." << row.name;
                    ++rows;
                }
            }
        }
    EXPECT_GT(rows, 0);
}

// Each case changes the shader's declaration so that it and its notes disagree. shader_page must
// then throw, and the message must name the offending parameter in quotes.
TEST(ShaderNotes, APageRefusesADeclarationItsNotesDoNotMatch) {
    const struct {
        const char *parameters;
        const char *named;
    } cases[] = {
        // opacity left out: a note names a parameter that is not there.
        {R"(color "input_color", scalar "alpha", boolean "pass_through", boolean "alpha_as_rgb",
            boolean "average_alpha", boolean "set_opacity")",
         "opacity"},
        // glow added: a parameter without a note.
        {R"(color "input_color", scalar "alpha", boolean "pass_through", boolean "alpha_as_rgb",
            boolean "average_alpha", boolean "set_opacity", scalar "opacity", scalar "glow")",
         "glow"},
    };
    for (const auto &c : cases) {
        const std::string text = std::string("declare shader color \"Vek_Replace_Alpha\" (") + c.parameters +
                                 ") version 1 end declare\n";
        // The changed text is parsed as if it came from a file named changed.mi; its first
        // declaration is the shader.
        const host::Declaration d = host::parse_declarations(text, "changed.mi").at(0);
        std::vector<docs::Picture> pictures;
        try {
            docs::shader_page(d, {"md"}, pictures);
            ADD_FAILURE() << "no fault for " << c.named;
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.named + "\""), std::string::npos) << e.what();
        }
    }
}

// The committed pages' parameter tables, read as a reader reads them.
TEST(CommittedReference, DocumentsEveryDeclaredParameterWithItsTypeAndDefault) {
    // Matches a parameter table row: the linked parameter name, then the type column, then the
    // default column.
    const std::regex row(R"(^\| \[`(\w+)`\]\(#\w+\) \| ([^|]+) \| ([^|]+) \|)");
    for (const std::string &shader : docs::documented_shaders()) {
        const host::Declaration d = host::load_declaration(shader, search_path);
        std::istringstream page(read_file(committed / (shader + ".md")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(page, line);) lines.push_back(line);
        // at walks the declared parameters in order. Rows must therefore appear in declaration
        // order, and each row is matched to the next parameter.
        std::size_t at = 0;
        for (const std::string &line : lines) {
            std::smatch m;
            if (!std::regex_search(line, m, row)) continue;
            ASSERT_LT(at, d.parameters.size()) << shader << ": documents more parameters than declared: " << line;
            const host::ParameterDecl &p = d.parameters[at++];
            EXPECT_EQ(m[1].str(), p.name) << shader;
            // For array parameters the type column reads "array of " followed by the host type
            // name.
            EXPECT_EQ(m[2].str(), (p.is_array ? std::string("array of ") : "") + host::type_name(p.type))
                << shader << "." << p.name;
            // The default as numbers: on/off as 1/0, an array as empty.
            const std::string shown = m[3].str();
            if (p.is_array) {
                EXPECT_EQ(shown, "empty") << shader << "." << p.name;
                continue;
            }
            std::vector<double> numbers;
            std::istringstream words(shown);
            // Each word becomes a number: on is 1, off is 0, and anything else goes through stod,
            // which throws on a word that is not a number.
            for (std::string w; words >> w;) numbers.push_back(w == "on" ? 1.0 : w == "off" ? 0.0 : std::stod(w));
            // The declared default is padded with zeros, or cut, to the shown count before
            // comparing; the count itself is checked against the type below. A colour declared as
            // 1 0 0 must therefore be shown as 1 0 0 0, since a colour shows 4 numbers, a vector 3
            // and anything else 1.
            std::vector<double> declared = p.default_value;
            declared.resize(numbers.size(), 0.0);
            EXPECT_EQ(numbers, declared) << shader << "." << p.name << " shows " << shown;
            const std::size_t components = p.type == host::ValueType::color    ? 4
                                           : p.type == host::ValueType::vector ? 3
                                                                               : 1;
            EXPECT_EQ(numbers.size(), components) << shader << "." << p.name;
        }
        // Fewer rows than parameters is caught here; more rows than parameters is caught by the
        // assertion inside the loop.
        EXPECT_EQ(at, d.parameters.size()) << shader << ": documents fewer parameters than declared";
    }
}

// One generation into a folder of the test's own, shared by the tests that read it.
class GeneratedReference : public ::testing::Test {
protected:
    // Generates once per suite into md and html subfolders. A failure is stored instead of thrown,
    // so each test in the suite reports it from SetUp.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("generated");
        docs::DocsOptions options;
        options.markdown_folder = (folder_->path / "md").string();
        options.html_folder = (folder_->path / "html").string();
        options.examples_folder = (committed / "examples").string();
        options.pictures.search_path = search_path;
        // Both output folders are created up front, because write_docs creates the HTML folder and
        // the picture folders but not the Markdown folder.
        fs::create_directories(options.markdown_folder);
        fs::create_directories(options.html_folder);
        try {
            docs::write_docs(options);
        } catch (const std::exception &e) {
            fault_ = new std::string(e.what());
        }
    }
    // Deleting the folder removes every generated file; the stored fault is reset as well.
    static void TearDownTestSuite() {
        delete folder_;
        delete fault_;
        fault_ = nullptr;
    }
    void SetUp() override {
        if (fault_) FAIL() << "the generator failed: " << *fault_;
    }
    static fs::path markdown() { return folder_->path / "md"; }
    static fs::path html() { return folder_->path / "html"; }

    // Static, so the one generation outlives each test and is shared by every test of the suite.
    static TempFolder *folder_;
    static std::string *fault_;
};
TempFolder *GeneratedReference::folder_ = nullptr;
std::string *GeneratedReference::fault_ = nullptr;

TEST_F(GeneratedReference, CommittedPagesAreWhatTheGeneratorWrites) {
    // The written pages are listed recursively and the committed ones only at the top level of
    // docs/shaders; the two sets must match and each page must match byte for byte.
    const std::set<std::string> written = files_under(markdown(), ".md");
    std::set<std::string> kept;
    for (const auto &e : fs::directory_iterator(committed))
        if (e.path().extension() == ".md") kept.insert(e.path().filename().string());
    EXPECT_EQ(kept, written) << "regenerate with `vek docs`";
    for (const std::string &page : written)
        EXPECT_TRUE(read_file(markdown() / page) == read_file(committed / page))
            << page << " differs from what `vek docs` writes: regenerate it";
}

// Pixels, not bytes: the encoder's library may pack the same pixels otherwise.
TEST_F(GeneratedReference, CommittedPicturesAreWhatTheGeneratorRenders) {
    const std::set<std::string> written = files_under(markdown(), ".png");
    // Both sides must hold the same relative paths. A picture missing from the committed side is
    // skipped in the pixel comparison, because this set check already reports it.
    EXPECT_EQ(files_under(committed, ".png"), written) << "regenerate with `vek docs`";
    for (const std::string &picture : written) {
        if (!fs::exists(committed / picture)) continue;
        const image::DecodedPng made = image::decode_png(markdown() / picture);
        const image::DecodedPng kept = image::decode_png(committed / picture);
        EXPECT_TRUE(made.width == kept.width && made.height == kept.height && made.channels == kept.channels &&
                    made.samples == kept.samples)
            << picture << " differs from what `vek docs` renders: regenerate it";
    }
}

// Every sweep as a reader sees it: a row of pictures with each value under
// its own picture, and no two neighbours alike (that would sweep a parameter
// that does not show).
TEST_F(GeneratedReference, EverySweepLabelsEachPictureAndShowsItChanging) {
    // Captures the file of each Markdown image, written as ![alt](file).
    const std::regex picture(R"(!\[[^\]]*\]\(([^)]+)\))");
    // Splits a table row into cells. It starts after the leading '|', takes the text up to each
    // next '|', trims spaces, and drops whatever follows the last '|'. For example, "| '0' | '0.5'
    // |" written with backticks gives the two cells '0' and '0.5'.
    const auto cells = [](const std::string &row) {
        std::vector<std::string> out;
        for (std::size_t at = 1; at < row.size();) {
            const std::size_t bar = row.find('|', at);
            if (bar == std::string::npos) break;
            out.push_back(std::regex_replace(row.substr(at, bar - at), std::regex("^ +| +$"), ""));
            at = bar + 1;
        }
        return out;
    };
    for (const std::string &shader : docs::documented_shaders()) {
        std::istringstream page(read_file(markdown() / (shader + ".md")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(page, line);) lines.push_back(line);
        int sweeps = 0;
        // A sweep is three lines: a row of pictures, an alignment row of centred columns, and a
        // row of labels. The bound i + 2 keeps the label row inside the page.
        for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
            if (lines[i].rfind("| ![", 0) != 0 || lines[i + 1].rfind("|:-:|", 0) != 0) continue;
            ++sweeps;
            std::vector<std::string> files;
            for (std::sregex_iterator it(lines[i].begin(), lines[i].end(), picture), end; it != end; ++it)
                files.push_back((*it)[1].str());
            const std::vector<std::string> labels = cells(lines[i + 2]);
            ASSERT_EQ(labels.size(), files.size()) << shader << ": " << lines[i] << "\n" << lines[i + 2];
            // Each label must be a code span around some text: longer than two characters and
            // starting with a backtick.
            for (std::size_t k = 0; k < labels.size(); ++k)
                EXPECT_TRUE(labels[k].size() > 2 && labels[k].front() == '`') << shader << ": " << files[k];
            // Neighbouring pictures are compared by their decoded samples; equal neighbours mean
            // the swept value makes no visible change.
            for (std::size_t k = 1; k < files.size(); ++k)
                EXPECT_NE(image::decode_png(markdown() / files[k - 1]).samples,
                          image::decode_png(markdown() / files[k]).samples)
                    << shader << ": " << files[k - 1] << " and " << files[k] << " are alike";
        }
        // Each documented shader's page must hold at least one sweep.
        EXPECT_GT(sweeps, 0) << shader << ": no sweep found";
    }
}

TEST_F(GeneratedReference, HtmlLinksAndPicturesLeadSomewhere) {
    // Holds the ids of each page, so that fragment links can be checked against the page they
    // point to.
    std::map<std::string, std::set<std::string>> anchors;  // page -> the ids it has
    const std::regex id(R"( id="([^"]+)\")");
    for (const std::string &page : files_under(html(), ".html")) {
        const std::string text = read_file(html() / page);
        for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it)
            anchors[page].insert((*it)[1].str());
    }
    ASSERT_TRUE(anchors.count("index.html"));
    // Captures a relative path and an optional fragment from href and src. A colon is not allowed
    // in the path, so links with a scheme, such as https:, do not match and are not checked.
    const std::regex link(R"((?:href|src)="([^"#:]*)(?:#([^"]*))?")");
    for (const std::string &page : files_under(html(), ".html")) {
        const std::string text = read_file(html() / page);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            // An empty path, as in href="#mode", points at the page itself.
            const std::string target = (*it)[1].str().empty() ? page : (*it)[1].str();
            EXPECT_TRUE(fs::exists(html() / target)) << page << " links to " << target;
            // Fragments are checked only on HTML targets, because pictures and example files have
            // no ids.
            if ((*it)[2].matched && fs::path(target).extension() == ".html") {
                EXPECT_TRUE(anchors[target].count((*it)[2].str()))
                    << page << " links to " << target << "#" << (*it)[2].str();
            }
        }
    }
}

namespace {

// Loads an example network with the plugin search path and renders it on a 48 by 48 swatch.
image::Image render_example(const fs::path &file) {
    host::LoadOptions load;
    load.search_path = search_path;
    const auto network = host::Network::load_file(file.string(), load);
    render::Swatch s;
    s.width = s.height = 48;
    return render::render_network(*network, s, 0);
}

}  // namespace

TEST(Examples, EveryExampleNetworkRendersAPicture) {
    const std::set<std::string> examples = files_under(committed / "examples", ".json");
    // An empty examples folder would let the loop check nothing, so it fails outright.
    ASSERT_FALSE(examples.empty());
    for (const std::string &file : examples) {
        SCOPED_TRACE(file);
        image::Image image;
        ASSERT_NO_THROW(image = render_example(committed / "examples" / file));
        // Distinct red values: more than two are required, so neither a flat picture nor a
        // two-tone one passes.
        std::set<float> reds;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                for (std::size_t c = 0; c < image.channel_count(); ++c) ASSERT_TRUE(std::isfinite(image.at(x, y)[c]));
                reds.insert(image.at(x, y)[0]);
            }
        EXPECT_GT(reds.size(), 2u) << "a flat picture";
    }
}

TEST(Examples, TheCutOutHasHolesAndSolidParts) {
    const image::Image image = render_example(committed / "examples" / "cut_out.json");
    // The opacity channel is looked up by name; a negative index means the render has no such
    // channel.
    const int opacity = image.find("opacity");
    ASSERT_GE(opacity, 0);
    // Each extreme starts at the opposite end, so the checks pass only if some pixel is exactly 0
    // and another exactly 1.
    float lowest = 1.0f, highest = 0.0f;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            lowest = std::min(lowest, image.at(x, y)[opacity]);
            highest = std::max(highest, image.at(x, y)[opacity]);
        }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 1.0f);
}

TEST(Examples, AnExampleWithoutTitleOrDescriptionIsRefusedByName) {
    TempFolder folder("examples");
    // Three bad bodies in turn: no title, no description, and JSON that does not parse. Each must
    // be refused with a message that names the file.
    for (const char *body : {R"({"description": "d", "nodes": {}})", R"({"title": "t", "nodes": {}})", "{ nope"}) {
        // The same file name is rewritten for each body, so the folder holds one example at a
        // time.
        std::ofstream(folder.path / "bad.json") << body;
        try {
            docs::read_examples(folder.path.string());
            ADD_FAILURE() << "no fault for " << body;
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
    }
}

// Each case pairs a stringised expression with its plain form. Ternaries become "if ...
// otherwise", a single letter times itself becomes a square, * becomes ×, and std::, sqrtf, fabs,
// pi and the d. prefix are rewritten.
TEST(PlainFormula, ReadsTheListsExpressionsInPlainNotation) {
    const struct {
        const char *code, *plain;
    } cases[] = {
        {"b > t ? t : b", "t if b > t, otherwise b"},
        {"std::fabs(t - b)", "abs(t - b)"},
        {"(t * t) / (1 - b)", "t² / (1 - b)"},
        {"(2 * t) * b", "(2 × t) × b"},
        {"sqrtf((d.x * d.x + d.y * d.y) + d.z * d.z)", "sqrt((x² + y²) + z²)"},
        {"b < 0.5 ? (2 * t) * b : 1 - 2 * ((1 - t) * (1 - b))",
         "(2 × t) × b if b < 0.5, otherwise 1 - 2 × ((1 - t) × (1 - b))"},
        {"(0.5 - 0.25 * std::cos(pi * b))", "(0.5 - 0.25 × cos(π × b))"},
    };
    for (const auto &c : cases) EXPECT_EQ(docs::plain_formula(c.code), c.plain) << c.code;
}
