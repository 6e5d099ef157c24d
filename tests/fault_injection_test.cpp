// Each host function withheld in turn: a plug-in attached to a host module that
// lacks one function must still return true, give a defined result (the same
// bits whatever its stack and result record held before the call), and say
// which function it could not find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "host/host_functions.h"
#include "stand_in_host/declaration.h"
#include "tests/support/plugin_fixture.h"

namespace vek::test {
namespace {

// One name for each entry of host_functions.def, in that file's order, whichever of the four
// macros declares it. The test uses entry i as the name of binding slot i: it names both the
// module built without that function and the diagnostic expected for it.
const char *const host_functions[] = {
#define VEK_PLAIN(ret, name, params, args, fallback) #name,
#define VEK_QUERY(name) #name,
#define VEK_MESSAGE(name) #name,
#define VEK_NMESSAGE(name) #name,
#include "host/host_functions.def"
#undef VEK_PLAIN
#undef VEK_QUERY
#undef VEK_MESSAGE
#undef VEK_NMESSAGE
};

// Each value element is written as one 4-byte word, starting at the parameter's offset.
struct Setting {
    const char *parameter;
    std::vector<double> value;  // arrays: start, count, first element
};
struct Case {
    const char *shader;
    std::vector<Setting> settings;  // over the declared defaults
};

// Settings that reach every host function the plug-ins call.
const Case cases[] = {
    {"Vek_Replace_Alpha", {{"set_opacity", {1}}, {"alpha_as_rgb", {1}}, {"opacity", {0.5}}}},
    {"Vek_Mixer", {{"mix_mode", {12}}, {"use_hsv", {1}}, {"amount", {0.5}}, {"color2", {0.2, 0.4, 0.6, 1}}}},
    {"Vek_Distance", {{"mode", {1}}, {"references", {0, 1, 7}}, {"remap", {1}}}},
    {"Vek_Distance", {{"mode", {15}}, {"references", {0, 1, 7}}}},
    {"Vek_Distance", {{"mode", {27}}, {"references", {0, 1, 7}}}},
    {"Vek_Grid_MultiOut",
     {{"coordinate_source", {0}}, {"rotate_mode", {2}}, {"rotate_vector", {30, 45, 60}}, {"distort", {1}}}},
};

// Parameters occupy the first 512 bytes and the markers start right after them. The buffer is
// twice this size so it holds both.
constexpr std::size_t block_capacity = 512;
// Every declared result must fit in the record that shade fills; this is checked for each case.
constexpr std::size_t result_capacity = 64;

// A parameter block laid out by the shader's declaration, with its defaults and
// the case's settings; markers (after the block) all zero.
struct Block {
    // Zero-initialised, so every marker is 0 and each value starts at 0 until the constructor
    // writes defaults and settings.
    alignas(16) unsigned char bytes[2 * block_capacity] = {};
    miShaderRecord record{};

    // Writes the defaults first, then the settings over them. A setting for a parameter the
    // declaration lacks throws, naming the shader and the parameter.
    Block(const host::Declaration &d, const std::vector<Setting> &settings) {
        record.eval_flag = 0;
        record.marker_offset = static_cast<int>(block_capacity);
        for (const auto &p : d.parameters) write(p, p.default_value);
        for (const auto &s : settings) {
            const host::ParameterDecl *p = d.parameter(s.parameter);
            if (p == nullptr) throw std::runtime_error(d.shader + " has no parameter " + s.parameter);
            write(*p, s.value);
        }
    }
    // Element i goes to offset plus 4·i. Arrays and integer, boolean and tag parameters are
    // written as int32, truncated toward zero; everything else as float. For example, references
    // {0, 1, 7} becomes start 0, count 1, first element 7.
    void write(const host::ParameterDecl &p, const std::vector<double> &value) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            unsigned char *at = bytes + p.offset + 4 * i;
            const bool whole = p.is_array || p.type == host::ValueType::integer ||
                               p.type == host::ValueType::boolean || p.type == host::ValueType::tag;
            if (whole) {
                const auto v = static_cast<std::int32_t>(value[i]);
                std::memcpy(at, &v, 4);
            } else {
                const auto v = static_cast<float>(value[i]);
                std::memcpy(at, &v, 4);
            }
        }
    }
};

// Leaves `byte` in the stack below the caller, where the shader's frame goes next.
__attribute__((noinline)) void scribble_stack(unsigned char byte) {
    // noinline gives this function its own frame, in the stack region the shader's frame will
    // occupy next. The empty asm takes the array's address and clobbers memory, so the memset
    // cannot be dropped as a dead store.
    unsigned char area[32768];
    std::memset(area, byte, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

struct Outcome {
    miBoolean returned = 0;
    unsigned char result[result_capacity];
};

// Fills the result record with byte and sets up a fixed state. It then scribbles the stack
// immediately before the call, so any read of an unwritten local or result field shows up as a
// different result between fillings.
__attribute__((noinline)) Outcome shade(const host::Plugin &plugin, Block &block, unsigned char byte) {
    Outcome o;
    std::memset(o.result, byte, sizeof o.result);
    miVector tex[1] = {{0.25f, 0.75f, 0.0f}};
    miState state{};
    state.shader = &block.record;
    state.point = {0.3f, 0.6f, 0.2f};
    state.instance = 3;
    state.tex_list = tex;
    state.tex_count = 1;
    scribble_stack(byte);
    o.returned = plugin.shader(o.result, &state, block.bytes);
    return o;
}

using CallCount = int (*)(int slot);

// For each case, one run against the complete host finds the slots it reaches. Then each slot is
// withheld in turn, the shader is run with three stack fillings, and the result bytes, up to the
// declared result size, must match across them.
TEST(FaultInjection, EveryPluginGivesADefinedResultWithEachHostFunctionWithheld) {
    const host::Module complete = host::Module::open(test_module_path("vek_host_without_nothing"), true);
    // A call counter for each slot, exported by the complete host module.
    const auto calls = reinterpret_cast<CallCount>(complete.symbol("vek_partial_host_calls"));
    ASSERT_NE(calls, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shader);
        const host::Declaration d = host::load_declaration(c.shader, {plugin_dir()});
        ASSERT_LE(static_cast<std::size_t>(d.block_size), block_capacity);
        ASSERT_LE(static_cast<std::size_t>(d.result_size), result_capacity);
        const host::Plugin plugin = load_plugin(c.shader);
        Block block(d, c.settings);

        // Which host functions the case reaches when none is missing.
        plugin.attach(complete.handle());
        // The counters accumulate across cases, so the slots reached are found from
        // before-and-after differences.
        std::vector<int> before(bound_slot_count);
        for (int slot = 0; slot < bound_slot_count; ++slot) before[slot] = calls(slot);
        ASSERT_TRUE(shade(plugin, block, 0x00).returned);
        std::vector<bool> reached(bound_slot_count);
        for (int slot = 0; slot < bound_slot_count; ++slot) reached[slot] = calls(slot) != before[slot];

        for (int slot = 0; slot < bound_slot_count; ++slot) {
            const std::string name = host_functions[slot];
            SCOPED_TRACE("without " + name);
            // Attaching a new handle empties the plug-in's table, so the plug-in looks each
            // function up again, this time in a module lacking this one.
            const host::Module partial = host::Module::open(test_module_path("vek_host_without_" + name), true);
            plugin.attach(partial.handle());
            ::testing::internal::CaptureStderr();
            // Stack fillings that read as floats of 0, 0.19 and 51015.3.
            const Outcome first = shade(plugin, block, 0x00);
            const Outcome others[] = {shade(plugin, block, 0x3E), shade(plugin, block, 0x47)};
            const std::string diagnostics = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(first.returned);
            for (const Outcome &other : others) {
                EXPECT_TRUE(other.returned);
                EXPECT_EQ(0, std::memcmp(first.result, other.result, d.result_size)) << "result depends on the stack";
            }
            // A function the case never calls is never looked up, so a diagnostic is required only
            // for slots the complete run reached.
            if (reached[slot]) {
                EXPECT_NE(diagnostics.find("dlsym failed on \"" + name + "\""), std::string::npos) << diagnostics;
            }
        }
    }
}

// Without the host, a point conversion gives its input back and a matrix
// function the identity, whatever the output held before.
TEST(FaultInjection, UnboundPointAndMatrixFunctionsGiveDefinedOutputs) {
    // The probe is attached to a module that exports nothing, so every lookup fails.
    const host::Module probe = host::Module::open(test_module_path("vek_binding_probe"), true);
    const host::Module empty = host::Module::open(test_module_path("vek_empty_module"), true);
    reinterpret_cast<void (*)(void *)>(probe.symbol("miSetModuleHandle"))(empty.handle());
    const auto point = reinterpret_cast<void (*)(int, miVector *, miVector *, float *)>(probe.symbol("probe_point"));
    const auto matrix = reinterpret_cast<void (*)(int, float *, float *, float *)>(probe.symbol("probe_matrix"));
    ASSERT_NE(point, nullptr);
    ASSERT_NE(matrix, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A scale of 2 plus a translation of 5: if any of it were applied, the output would differ
    // from the input or from the identity.
    float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 5, 5, 1};
    ::testing::internal::CaptureStderr();
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        miVector in = {1, 2, 3};
        // The outputs start as NaN, so any element left unwritten is caught. The comparison uses
        // memcmp because NaN never compares equal.
        miVector out = {nan, nan, nan};
        point(which, &out, &in, scale);
        EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
        float m[16];
        std::fill(std::begin(m), std::end(m), nan);
        matrix(which, m, scale, scale);
        // Indices 0, 5, 10 and 15 form the diagonal of the 4×4 matrix; they must be 1 and all
        // others 0.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, m[i]) << i;
    }
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();
    // Each of the six names must have produced a diagnostic at least once across the three
    // variants.
    for (const char *name : {"mi_point_to_object", "mi_point_to_world", "mi_point_transform", "mi_matrix_ident",
                             "mi_matrix_rotate", "mi_matrix_prod"})
        EXPECT_NE(diagnostics.find("dlsym failed on \"" + std::string(name) + "\""), std::string::npos) << name;
}

}  // namespace
}  // namespace vek::test
