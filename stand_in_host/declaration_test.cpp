// Declarations: the parser's layouts and its faults, each shipped .mi against
// its shader's block, and the listing of a shader.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stand_in_host/declaration.h"
#include "stand_in_host/plugin_module.h"

#include "shaders/distance/distance.h"
#include "shaders/grid_multiout/grid_multiout.h"
#include "shaders/mixer/mixer.h"
#include "shaders/replace_alpha/replace_alpha.h"

using namespace vek::host;

namespace {

// Checks that the declaration parser lays out parameter blocks and struct results, reports
// malformed text with its file and line, and reads signed exponents. It also checks that
// declarations load by shader name and that shaders are found across a search path. Scratch
// folders under the build directory hold the files for the loading tests, and each is emptied
// first. Every shipped .mi is compared field by field against the offsetof and sizeof of its
// shader's own C++ Params and Result, so a declaration that drifts from its struct fails here.
const std::vector<std::string> shipped = {VEK_PLUGIN_DIR};

TEST(DeclarationParser, LaysOutParametersArraysAndStructResults) {
    // Trailing and whole-line '#' comments, the 'min'/'max' words after a default, and an 'apply'
    // list must all be read without changing the result. The second block, on a single line, shows
    // that no line breaks are needed.
    const auto all = parse_declarations(R"(
# a comment
declare shader
    struct { color "c", scalar "s", vector "v" } "Vek_A" (
        integer "i" default -3,       # trailing comment
        array tag "refs",
        color "col" default 0.5 0.25 1,
        boolean "b" default on,
        vector "vec" default 1 2 3 min 0 max 4,
        tag "t"
    )
    version 1
    apply texture, material
end declare
declare shader scalar "Vek_B" () version 2 end declare
)",
                                        "two.mi");
    ASSERT_EQ(all.size(), 2u);
    const Declaration &a = all[0];
    EXPECT_EQ(a.shader, "Vek_A");
    EXPECT_EQ(a.version, 1);
    ASSERT_EQ(a.result_type, ValueType::structure);
    ASSERT_EQ(a.members.size(), 3u);
    // The member offsets follow from the sizes: color 16 bytes at 0, scalar 4 at 16, vector 12 at
    // 20, so the record is 20 + 12 = 32 bytes.
    EXPECT_EQ(a.members[1].offset, 16);
    EXPECT_EQ(a.members[2].offset, 20);
    EXPECT_EQ(a.result_size, 32);

    // Offsets run on without gaps. The array "refs" takes 12 bytes (start, count and one element
    // slot, 4 each), so "col" starts at 4 + 12 = 16.
    struct Expect { const char *name; int offset, size; std::vector<double> def; };
    const Expect table[] = {{"i", 0, 4, {-3}},
                            {"refs", 4, 12, {}},
                            {"col", 16, 16, {0.5, 0.25, 1, 1}},  // alpha 1 when left out
                            {"b", 32, 4, {1}},
                            {"vec", 36, 12, {1, 2, 3}},
                            {"t", 48, 4, {}}};
    // The count is asserted first, so an extra or missing parameter fails even when every listed
    // name is found.
    ASSERT_EQ(a.parameters.size(), std::size(table));
    for (const auto &e : table) {
        const ParameterDecl *p = a.parameter(e.name);
        ASSERT_NE(p, nullptr) << e.name;
        EXPECT_EQ(p->offset, e.offset) << e.name;
        EXPECT_EQ(p->size, e.size) << e.name;
        EXPECT_EQ(p->default_value, e.def) << e.name;
    }
    EXPECT_TRUE(a.parameter("refs")->is_array);
    // The block ends right after the tag "t": 48 + 4 = 52, with no padding added at the end.
    EXPECT_EQ(a.block_size, 52);
    EXPECT_EQ(all[1].result_type, ValueType::scalar);
    EXPECT_TRUE(all[1].parameters.empty());
    EXPECT_EQ(all[1].version, 2);
}

TEST(DeclarationParser, RejectsMalformedTextWithItsLine) {
    struct Case { const char *text; const char *message; };
    // The prefixes "bad.mi:1:" and "bad.mi:2:" show that lines count from 1 and that each newline
    // inside the text moves the count on.
    const Case cases[] = {
        {"declare shader color \"X\" (\n  colour \"a\"\n) end declare", "bad.mi:2: expected a type"},
        {"declare shader color \"X\" (\n  scalar a\n) end declare", "bad.mi:2: expected the quoted parameter name"},
        {"declare shader color \"X\" (scalar \"a\", scalar \"a\") end declare", "parameter \"a\" declared twice"},
        {"declare shader color \"X\" (color \"a\" default 1 2) end declare", "a color default needs 4 numbers"},
        {"declare shader color \"X\" (integer \"a\" default 1.5) end declare", "must be a whole number"},
        // Out of an int's range: refused before any conversion, with the range,
        // naming its own token rather than the one after it.
        {"declare shader color \"X\" (integer \"a\" default 1e10) end declare",
         "an integer default must be a whole number from -2147483648 to 2147483647, found '1e10'"},
        {"declare shader color \"X\" (integer \"a\" default -inf) end declare", "2147483647, found '-inf'"},
        {"declare shader color \"X\" (integer \"a\" default 2.5, scalar \"b\") end declare", "found '2.5'"},
        // Stored as floats: refused at their own token when a float cannot hold them.
        {"declare shader color \"X\" (scalar \"a\" default 1e39) end declare",
         "bad.mi:1: a default must be a number within a float's range (+-3.4e38), found '1e39'"},
        {"declare shader color \"X\" (\n vector \"a\" default 0 -inf 0) end declare", "bad.mi:2: a default must be "
         "a number within a float's range (+-3.4e38), found '-inf'"},
        {"declare shader color \"X\" (color \"a\" default 1 1 -nan 1) end declare", "found '-nan'"},
        {"declare shader color \"X\" () version 1e10 end declare", "bad.mi:1: the version must be a whole number"},
        {"declare shader color \"X\" () version 2.5 end declare", "the version must be a whole number"},
        {"declare shader color \"X\" (boolean \"a\" default maybe) end declare", "expected on or off"},
        {"declare shader color \"X\" (scalar \"a\",) end declare", "expected a parameter after ','"},
        {"declare shader color \"X\" (scalar \"a\" scalar \"b\") end declare", "expected ',' or ')'"},
        {"declare shader color \"X\" (scalar \"a\")", "expected 'end' at the end of the file"},
        {"declare shader color \"X (scalar \"a\") end declare", "bad.mi:1: unterminated string"},
        {"declare shader color \"X\" (scalar \"a\" default 1x) end declare", "malformed number"},
        {"declare shader struct { scalar \"m\", color \"m\" } \"X\" () end declare", "member \"m\" declared twice"},
        // A closing quote on a later line does not end the string.
        {"declare shader color \"X\n\" () end declare", "bad.mi:1: unterminated string"},
    };
    // ADD_FAILURE rather than FAIL, so one wrongly accepted case does not stop the rest from being
    // checked.
    for (const auto &c : cases) {
        try {
            parse_declarations(c.text, "bad.mi");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DeclarationError &e) {
            // Only a substring has to match, so each case pins just the part of the message it is
            // about.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << "text: " << c.text << "\nmessage: " << e.what();
        }
    }
}

TEST(DeclarationParser, ReadsNumbersWithSignedExponents) {
    struct Case { const char *text; double value; };
    const Case cases[] = {{"1e+3", 1000}, {"2.5E-2", 0.025}, {"-1.5e+1", -15}, {"+.5", 0.5}, {"4e2", 400}};
    for (const auto &c : cases) {
        // The parameter after the number shows that the number token stops at its own end and that
        // parsing goes on past the comma.
        const auto all = parse_declarations(
            std::string("declare shader color \"X\" (scalar \"a\" default ") + c.text + ", scalar \"b\") end declare",
            "n.mi");
        ASSERT_EQ(all.size(), 1u) << c.text;
        ASSERT_EQ(all[0].parameters.size(), 2u) << c.text;
        EXPECT_EQ(all[0].parameters[0].default_value, std::vector<double>{c.value}) << c.text;
    }
}

namespace fs = std::filesystem;

// The folder is removed before it is recreated, so files left by an earlier run cannot change what
// a test finds.
fs::path scratch_folder(const std::string &name) {
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "stand_in_host" / "tests" / "declarations" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before any
// later read. An empty text still creates the file.
void write(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

std::string declared(const std::string &shader, int version) {
    // A one-line declaration with no parameters. The version tells which of several blocks in one
    // file was the one returned.
    return "declare shader color \"" + shader + "\" () version " + std::to_string(version) + " end declare\n";
}

TEST(Declarations, AFileOfSeveralShadersGivesTheNamedOne) {
    const fs::path dir = scratch_folder("several");
    // The file named for Vek_B holds three shaders, so loading must pick the block by its name and
    // not take the first one.
    write(dir / "Vek_B.mi", declared("Vek_A", 3) + declared("Vek_B", 4) + declared("Vek_C", 5));
    write(dir / "Vek_D.mi", declared("Vek_A", 3) + declared("Vek_C", 5));
    const Declaration b = load_declaration("Vek_B", {dir.string()});
    EXPECT_EQ(b.shader, "Vek_B");
    EXPECT_EQ(b.version, 4);
    try {
        load_declaration("Vek_D", {dir.string()});
        FAIL() << "a file without the shader was taken";
    } catch (const DeclarationError &e) {
        // The message names the file that was opened and the shader that was missing from it.
        EXPECT_EQ(std::string(e.what()), (dir / "Vek_D.mi").string() + ": declares no shader \"Vek_D\"");
    }
}

// Only a shader with both its plug-in and its declaration is found; a shader
// in two folders is listed once; the list is sorted whatever the folder order.
TEST(Declarations, FoundShadersAreSortedAndListedOnce) {
    const fs::path first = scratch_folder("first"), second = scratch_folder("second");
    for (const char *shader : {"Vek_Tau", "Vek_Beta", "Vek_Omega"}) {
        write(first / (std::string(shader) + ".mi"), declared(shader, 1));
        // Empty plug-in files still count, so listing a shader rests on both files being present,
        // not on their content.
        write(first / plugin_file_name(shader), "");
    }
    for (const char *shader : {"Vek_Beta", "Vek_Alpha"}) {
        write(second / (std::string(shader) + ".mi"), declared(shader, 1));
        write(second / plugin_file_name(shader), "");
    }
    // A declaration without a plug-in, a plug-in without a declaration, and an unrelated file must
    // all stay out of the list.
    write(second / "Vek_Declared_Only.mi", declared("Vek_Declared_Only", 1));
    write(second / plugin_file_name("Vek_Plugin_Only"), "");
    write(second / "notes.txt", "");
    const std::vector<std::string> expected = {"Vek_Alpha", "Vek_Beta", "Vek_Omega", "Vek_Tau"};
    EXPECT_EQ(find_shaders({first.string(), second.string()}), expected);
    // The reversed folder order and a directory that does not exist must give the same sorted list
    // and must not throw.
    EXPECT_EQ(find_shaders({second.string(), first.string(), "/nowhere"}), expected);
}

// Each shipped declaration must lay its block out exactly as the shader's own
// Params, or the host would hand the plug-in values in the wrong places.
struct Field { const char *name; std::size_t offset; };

void expect_layout(const char *shader, std::size_t block_size, std::vector<Field> fields) {
    // Labels every failure below with the shader, since the same checks run for each shipped
    // declaration.
    SCOPED_TRACE(shader);
    const Declaration d = load_declaration(shader, shipped);
    EXPECT_EQ(static_cast<std::size_t>(d.block_size), block_size);
    // Asserted so the indexed loop below cannot read past either vector. The names are compared in
    // order, so the declaration must list its parameters in the order of the struct's fields.
    ASSERT_EQ(d.parameters.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(d.parameters[i].name, fields[i].name);
        EXPECT_EQ(static_cast<std::size_t>(d.parameters[i].offset), fields[i].offset) << fields[i].name;
    }
    for (const auto &p : d.parameters)
        if (p.name == "reserved") {
            EXPECT_EQ(p.size, 4) << "reserved is one 32-bit slot";
        }
}

// The stringized name and the offsetof come from the same member, so the expected name and offset
// cannot disagree.
#define VEK_FIELD(P, name) Field{#name, offsetof(P, name)}

TEST(ShippedDeclarations, ReplaceAlphaMatchesItsBlock) {
    using P = vek::replace_alpha::Params;
    // Comparing against sizeof means any padding at the end of the C++ struct must be counted in
    // the declared block size too.
    expect_layout("Vek_Replace_Alpha", sizeof(P),
                  {VEK_FIELD(P, input_color), VEK_FIELD(P, alpha), VEK_FIELD(P, pass_through),
                   VEK_FIELD(P, alpha_as_rgb), VEK_FIELD(P, average_alpha), VEK_FIELD(P, set_opacity),
                   VEK_FIELD(P, opacity)});
    EXPECT_EQ(load_declaration("Vek_Replace_Alpha", shipped).result_type, ValueType::color);
}

TEST(ShippedDeclarations, MixerMatchesItsBlock) {
    using P = vek::mixer::Params;
    expect_layout("Vek_Mixer", sizeof(P),
                  {VEK_FIELD(P, color1), VEK_FIELD(P, mix_mode), VEK_FIELD(P, amount), VEK_FIELD(P, color2),
                   VEK_FIELD(P, swap_colors), VEK_FIELD(P, reserved), VEK_FIELD(P, use_hsv),
                   VEK_FIELD(P, alpha_mode)});
    EXPECT_EQ(load_declaration("Vek_Mixer", shipped).result_type, ValueType::color);
}

TEST(ShippedDeclarations, DistanceMatchesItsBlock) {
    using P = vek::distance::Params;
    expect_layout("Vek_Distance", sizeof(P),
                  {VEK_FIELD(P, mode), VEK_FIELD(P, references), VEK_FIELD(P, remap), VEK_FIELD(P, min_distance),
                   VEK_FIELD(P, max_distance), VEK_FIELD(P, bias), VEK_FIELD(P, gain), VEK_FIELD(P, invert),
                   VEK_FIELD(P, reserved)});
    const Declaration d = load_declaration("Vek_Distance", shipped);
    // "references" is read from the block as an array of tags, so its kind and element type are
    // checked beyond its offset.
    EXPECT_TRUE(d.parameter("references")->is_array);
    EXPECT_EQ(d.parameter("references")->type, ValueType::tag);
    EXPECT_EQ(d.result_type, ValueType::scalar);
}

TEST(ShippedDeclarations, GridMatchesItsBlockAndResult) {
    using P = vek::grid::Params;
    expect_layout(
        "Vek_Grid_MultiOut", sizeof(P),
        {VEK_FIELD(P, pattern),        VEK_FIELD(P, cell_size),        VEK_FIELD(P, line_width),
         VEK_FIELD(P, softness),       VEK_FIELD(P, fold),             VEK_FIELD(P, bias),
         VEK_FIELD(P, gain),           VEK_FIELD(P, invert),           VEK_FIELD(P, mirror_x),
         VEK_FIELD(P, mirror_y),       VEK_FIELD(P, mirror_z),         VEK_FIELD(P, pattern_color),
         VEK_FIELD(P, background_color), VEK_FIELD(P, output_scale),   VEK_FIELD(P, texture_space),
         VEK_FIELD(P, coordinate_source), VEK_FIELD(P, input_coordinate), VEK_FIELD(P, reserved),
         VEK_FIELD(P, scale_vector),   VEK_FIELD(P, scale_x),          VEK_FIELD(P, scale_y),
         VEK_FIELD(P, scale_z),        VEK_FIELD(P, scale_mode),       VEK_FIELD(P, rotate_vector),
         VEK_FIELD(P, rotate_x),       VEK_FIELD(P, rotate_y),         VEK_FIELD(P, rotate_z),
         VEK_FIELD(P, rotate_mode),    VEK_FIELD(P, offset_vector),    VEK_FIELD(P, offset_x),
         VEK_FIELD(P, offset_y),       VEK_FIELD(P, offset_z),         VEK_FIELD(P, offset_mode),
         VEK_FIELD(P, distort),        VEK_FIELD(P, distort_amount),   VEK_FIELD(P, distort_fade)});
    using R = vek::grid::Result;
    const Declaration d = load_declaration("Vek_Grid_MultiOut", shipped);
    ASSERT_EQ(d.result_type, ValueType::structure);
    // The result record is checked the same way: its size against sizeof(Result) and each member's
    // offset in order.
    EXPECT_EQ(static_cast<std::size_t>(d.result_size), sizeof(R));
    const Field members[] = {VEK_FIELD(R, color), VEK_FIELD(R, alpha), VEK_FIELD(R, scaled_value),
                             VEK_FIELD(R, value)};
    ASSERT_EQ(d.members.size(), std::size(members));
    for (std::size_t i = 0; i < d.members.size(); ++i) {
        EXPECT_EQ(d.members[i].name, members[i].name);
        EXPECT_EQ(static_cast<std::size_t>(d.members[i].offset), members[i].offset);
    }
}

TEST(Listing, ShowsTypesAndDefaults) {
    const std::string text = describe(load_declaration("Vek_Replace_Alpha", shipped));
    // The listing prints the shader, its version and its result type on one line. A color default
    // shows all four components, and the type column is padded before "default".
    EXPECT_NE(text.find("Vek_Replace_Alpha (version 1) returns color"), std::string::npos) << text;
    EXPECT_NE(text.find("input_color"), std::string::npos);
    EXPECT_NE(text.find("default 1 1 1 1"), std::string::npos) << text;
    EXPECT_NE(text.find("pass_through"), std::string::npos);
    EXPECT_NE(text.find("boolean   default off"), std::string::npos) << text;
    // The shipped folder holds both the plug-in and the .mi of this shader, so it must appear in
    // the list.
    const auto found = find_shaders(shipped);
    EXPECT_NE(std::find(found.begin(), found.end(), "Vek_Replace_Alpha"), found.end());
}

TEST(Listing, MissingDeclarationNamesTheShaderAndPath) {
    try {
        load_declaration("Vek_Nothing", {"/nowhere"});
        FAIL();
    } catch (const DeclarationError &e) {
        // The message names the file looked for, the shader, and the search path that was
        // searched.
        EXPECT_STREQ(e.what(),
                     "no declaration \"Vek_Nothing.mi\" for shader \"Vek_Nothing\" in the search path \"/nowhere\"");
    }
}

}  // namespace
