// The same fixed cases run through the built plug-ins on Windows and on Linux.
// The Windows program writes what it got, as bits, to a results file; the Linux
// program computes its own and compares. Every case must agree bit for bit,
// except those marked "libm": they go through sin or cos (the host's rotation
// matrix, the weave and the waves, the cosine mix), whose last bit each
// platform's mathematics library may round its own way. fmod and sqrt are exact
// or correctly rounded everywhere, so cases that use only them stay bit-exact.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/plugin_fixture.h"

#include "shaders/replace_alpha/replace_alpha.h"
#include "shaders/mixer/mixer.h"
#include "shaders/grid_multiout/grid_multiout.h"
#include "shaders/distance/distance.h"

namespace vek::test {
namespace {

// One case's result as both platforms see it. The libm flag is written into the results file
// beside the words, so the Linux side can check that both builds classed the case the same way.
struct Outcome {
    bool libm = false;                 // sin or cos on the way: the last bit may differ
    std::vector<std::uint32_t> words;  // the result record, 32 bits at a time
};
using Outcomes = std::map<std::string, Outcome>;

// A fixed-seed generator of our own: the standard distributions are not
// required to give the same numbers everywhere.
struct Sweep {
    // The whole 64-bit state advances on each call, and only bits 33 to 63 are handed out. The low
    // bits of the multiply-add never reach a result.
    std::uint64_t state;
    explicit Sweep(std::uint64_t seed) : state(seed) {}
    // Unsigned arithmetic wraps modulo 2^64, so the step is defined the same on every compiler.
    // The returned value is always below 2^31.
    std::uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Reduces next() modulo one million and scales by 1e-6, giving a fraction from 0 to 0.999999
    // on a grid of millionths. For example, next() = 1234567 leaves 234567, so uniform(0, 1) is
    // about 0.234567; hi itself is never reached.
    float uniform(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 1000000u) * 1e-6f; }
    // The elements of a braced initialiser list are evaluated left to right. The draws therefore
    // always go r, g, b, a, and every later number in the sweep is the same on both platforms.
    miColor colour() { return {uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1)}; }
    miVector vector(float lo, float hi) { return {uniform(lo, hi), uniform(lo, hi), uniform(lo, hi)}; }
};

// Copies the raw bytes rather than comparing floats. A sign of zero or a NaN payload then counts
// as a difference, which == on floats would hide.
template <typename Result>
std::vector<std::uint32_t> words_of(const Result &result) {
    // A result whose size is not a multiple of 4 stops the build instead of silently losing its
    // trailing bytes in the division below.
    static_assert(sizeof(Result) % 4 == 0, "results are made of 32-bit units");
    std::vector<std::uint32_t> words(sizeof(Result) / 4);
    std::memcpy(words.data(), &result, sizeof(Result));
    return words;
}

// Runs the cases of one shader against the primary recording host.
class Runner {
public:
    // Loads the plug-in, resets the shared primary host and attaches the plug-in to that host's
    // module, so each shader's cases start on a reset host.
    explicit Runner(const std::string &shader) : plugin_(load_plugin(shader)) {
        host().reset();
        plugin_.attach(HostModule::primary().module.handle());
    }
    // Every Runner and distance_cases work on this same host object.
    static RecordingHost &host() { return *HostModule::primary().host; }

    // Points the state at this block's shader record before the call, so the plug-in reads that
    // block's record. The result starts value-initialised, so any field the shader leaves
    // unwritten compares as zero on both sides.
    template <typename Result, typename P>
    Result run(Block<P> &block, miState &state) {
        Result result{};
        state.shader = &block.record;
        plugin_.shader(&result, &state, &block.params());
        return result;
    }

private:
    host::Plugin plugin_;
};

// Assigning through operator[] replaces an earlier outcome of the same name. The name built for
// each case encodes its loop indices, so each is distinct.
void add(Outcomes &out, const std::string &name, bool libm, std::vector<std::uint32_t> words) {
    out[name] = Outcome{libm, std::move(words)};
}

// Sixteen bit-exact cases from seed 11. Bit 0 of i sets alpha_as_rgb and bit 1 sets average_alpha,
// so each combination occurs four times, and only case 15 passes through. alpha is drawn from [-1,
// 2), so it includes values outside 0..1.
void replace_alpha_cases(Outcomes &out) {
    Runner runner("Vek_Replace_Alpha");
    Sweep sweep(11);
    for (int i = 0; i < 16; ++i) {
        Block<replace_alpha::Params> block;
        block->input_color = sweep.colour();
        block->alpha = sweep.uniform(-1, 2);
        block->pass_through = i == 15;
        block->alpha_as_rgb = i & 1;
        block->average_alpha = (i >> 1) & 1;
        block->set_opacity = 0;
        miState state{};
        add(out, "replace_alpha/" + std::to_string(i), false, words_of(runner.run<miColor>(block, state)));
    }
}

// 32 modes, times RGB or HSV, times 4 variants, gives 256 cases. Variant 0 uses an amount of
// exactly 1 and variant 3 swaps the colours; alpha_mode takes one of ten values drawn from the
// sweep.
void mixer_cases(Outcomes &out) {
    Runner runner("Vek_Mixer");
    Sweep sweep(23);
    // This is the only mix mode flagged libm.
    constexpr int cosine_interpolation = 26;
    for (int mode = 0; mode <= 31; ++mode)
        for (int hsv = 0; hsv <= 1; ++hsv)
            for (int i = 0; i < 4; ++i) {
                Block<mixer::Params> block;
                block->color1 = sweep.colour();
                block->color2 = sweep.colour();
                block->mix_mode = mode;
                // When i is 0 no number is drawn, which shifts every later draw. It shifts the
                // same way on both platforms, so the cases still match.
                block->amount = i == 0 ? 1.0f : sweep.uniform(0.05f, 1.5f);
                block->swap_colors = i == 3;
                block->use_hsv = hsv;
                block->alpha_mode = static_cast<int>(sweep.next() % 10u);
                miState state{};
                add(out, "mixer/mode" + std::to_string(mode) + (hsv ? "/hsv/" : "/rgb/") + std::to_string(i),
                    mode == cosine_interpolation, words_of(runner.run<miColor>(block, state)));
            }
}

// 15 pattern kinds times 8 variants gives 120 cases. Every case reads an explicit input
// coordinate, and scale, rotation and offset all come from vectors (mode 2).
void grid_cases(Outcomes &out) {
    Runner runner("Vek_Grid_MultiOut");
    Sweep sweep(37);
    constexpr int weave = 4, waves = 5;
    constexpr int vector_only = 2;
    for (int kind = 0; kind <= 14; ++kind)
        for (int i = 0; i < 8; ++i) {
            Block<grid::Params> block;
            grid::Params &p = block.params();
            p.pattern = kind;
            p.cell_size = sweep.vector(0.5f, 2.0f);
            p.line_width = sweep.vector(0.3f, 0.9f);
            // Every third variant has zero softness and skips its draw, which shifts later numbers
            // identically on both sides.
            p.softness = i % 3 == 0 ? miVector{0, 0, 0} : sweep.vector(0.1f, 0.6f);
            p.fold = i == 5;
            p.bias = i == 6 ? 0.3f : 0.5f;
            p.gain = i == 7 ? 0.7f : 0.5f;
            p.invert = i == 4;
            p.mirror_x = i == 3;
            p.pattern_color = sweep.colour();
            p.background_color = sweep.colour();
            p.output_scale = sweep.uniform(0.5f, 3.0f);
            p.coordinate_source = 1;  // input_coordinate
            p.input_coordinate = sweep.vector(-5.0f, 5.0f);
            p.scale_mode = vector_only;
            p.scale_vector = sweep.vector(0.5f, 2.0f);
            // Variants 2 and 7 are rotated. These, and every weave or waves case, are flagged
            // libm.
            const bool turned = i == 2 || i == 7;
            p.rotate_mode = vector_only;
            // Unrotated variants get zero angles without a draw.
            p.rotate_vector = turned ? sweep.vector(-90.0f, 90.0f) : miVector{0, 0, 0};
            p.offset_mode = vector_only;
            p.offset_vector = sweep.vector(-1.0f, 1.0f);
            // Distortion is on for variants 5 to 7. The fade cycles through 0, 1, 2 and the amount
            // is drawn in every case, so the draw count stays fixed.
            p.distort = i >= 5;
            p.distort_amount = sweep.uniform(0.1f, 0.8f);
            p.distort_fade = i % 3;
            miState state{};
            add(out, "grid/kind" + std::to_string(kind) + "/" + std::to_string(i),
                turned || kind == weave || kind == waves, words_of(runner.run<grid::Result>(block, state)));
        }
}

// 32 modes times 3 variants gives 96 cases, none of them flagged libm. Each case resets the host
// and installs the transforms and two instances again, and the reference origin is drawn anew for
// each case.
void distance_cases(Outcomes &out) {
    Runner runner("Vek_Distance");
    Sweep sweep(41);
    constexpr miTag reference = 7, shaded = 9;
    for (int mode = 0; mode <= 31; ++mode)
        for (int i = 0; i < 3; ++i) {
            RecordingHost &host = Runner::host();
            host.reset();
            // Internal space to world and object: a scale and a translation.
            float to_world[16] = {2, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, 0.5f, 0, 1, -2, 3, 1};
            std::memcpy(host.to_world, to_world, sizeof to_world);
            float to_object[16] = {1, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 3, 0, -0.5f, 0.75f, 0, 1};
            std::memcpy(host.to_object, to_object, sizeof to_object);
            // A quarter turn about z with z doubled, written with exact 0 and ±1 entries, so it
            // needs no sin or cos.
            float reference_to_world[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
            const miVector origin = sweep.vector(-4.0f, 4.0f);
            reference_to_world[12] = origin.x;
            reference_to_world[13] = origin.y;
            reference_to_world[14] = origin.z;
            host.add_instance(reference, reference_to_world);
            float shaded_to_world[16] = {1.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, -1, 1};
            host.add_instance(shaded, shaded_to_world);

            Block<distance::Params> block;
            distance::Params &p = block.params();
            p.mode = mode;
            // One reference: start 0, count 1, first element the reference instance's tag.
            p.references.start = 0;
            p.references.count = 1;
            p.references.first = reference;
            // Variant 0 gives the raw distance. Variants 1 and 2 are remapped, and variant 2 also
            // changes bias and gain and inverts.
            p.remap = i != 0;
            p.min_distance = sweep.uniform(0.0f, 1.0f);
            p.max_distance = sweep.uniform(2.0f, 6.0f);
            p.bias = i == 2 ? 0.25f : 0.5f;
            p.gain = i == 2 ? 0.8f : 0.5f;
            p.invert = i == 2;
            miState state{};
            state.point = sweep.vector(-3.0f, 3.0f);
            // The shaded point belongs to the shaded instance, whose transform was added above.
            state.instance = shaded;
            add(out, "distance/mode" + std::to_string(mode) + "/" + std::to_string(i), false,
                words_of(runner.run<miScalar>(block, state)));
        }
}

// Each shader has its own seed, so the call order changes no numbers. The map keeps the cases
// sorted by name either way.
Outcomes run_every_case() {
    Outcomes out;
    replace_alpha_cases(out);
    mixer_cases(out);
    grid_cases(out);
    distance_cases(out);
    return out;
}

#if defined(_WIN32)
// One line a case: name, "ieee" or "libm", the result's words in hexadecimal.
void write(std::ostream &file, const Outcomes &outcomes) {
    // Cases come out in the map's name order. The words are written in lowercase hexadecimal
    // without a prefix, for example "replace_alpha/0 ieee 3e8a3d71 ...", and decimal is restored
    // after each line.
    for (const auto &[name, outcome] : outcomes) {
        file << name << (outcome.libm ? " libm" : " ieee") << std::hex;
        for (std::uint32_t w : outcome.words) file << ' ' << w;
        file << std::dec << '\n';
    }
}
#else

// Reads the format that write produces: a name, a kind, then hexadecimal words. Any kind other
// than "libm" reads as bit-exact. A name repeated on a later line appends its words to the first
// entry.
Outcomes read(std::istream &file) {
    Outcomes outcomes;
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string name, kind;
        fields >> name >> kind;
        Outcome &outcome = outcomes[name];
        outcome.libm = kind == "libm";
        // Stops at the end of the line or at the first field that does not read as hexadecimal.
        for (std::uint32_t w; fields >> std::hex >> w;) outcome.words.push_back(w);
    }
    return outcomes;
}

// Distance in units of the last place between two floats of the same sign.
std::uint32_t ulps_apart(std::uint32_t a, std::uint32_t b) {
    // Floats of the same sign are ordered like their bit patterns, so the difference of the
    // patterns counts the floats between them. For example, 0x3f800000 (1.0f) and 0x3f800001 are 1
    // apart. A sign difference gives the maximum, so +0 against -0 exceeds any tolerance.
    if ((a ^ b) & 0x80000000u) return a == b ? 0 : 0xffffffffu;
    return a > b ? a - b : b - a;
}

// What a last-bit difference in sin or cos may leave in a 32-bit result.
constexpr std::uint32_t libm_tolerance_ulps = 1;
#endif

#if defined(_WIN32)

// Written next to the build so the Linux run can be pointed at it. Truncating means no lines from
// an earlier run remain.
TEST(CrossPlatformResults, WrittenForTheLinuxComparison) {
    const Outcomes outcomes = run_every_case();
    ASSERT_FALSE(outcomes.empty());
    const std::string path = std::string(VEK_BINARY_DIR) + "/cross_platform_results.txt";
    std::ofstream file(path, std::ios::trunc);
    ASSERT_TRUE(file) << path;
    write(file, outcomes);
    file.close();
    // Closing flushes the stream, so a failed write shows up only in this check.
    ASSERT_TRUE(file) << path;
}

#else

// Skipped, not failed, when no results path is configured or the file cannot be opened.
TEST(CrossPlatformResults, MatchTheWindowsBuild) {
    const std::string path = VEK_WINDOWS_RESULTS;
    if (path.empty()) GTEST_SKIP() << "no Windows results given (VEK_WINDOWS_RESULTS)";
    std::ifstream file(path);
    if (!file) GTEST_SKIP() << "no Windows results at " << path;
    const Outcomes windows = read(file);
    const Outcomes here = run_every_case();
    ASSERT_FALSE(here.empty());
    int libm_differences = 0;
    for (const auto &[name, mine] : here) {
        SCOPED_TRACE(name);
        auto it = windows.find(name);
        // A case absent from the Windows file stops the whole test here.
        ASSERT_NE(windows.end(), it) << "case missing from the Windows results";
        const Outcome &theirs = it->second;
        EXPECT_EQ(mine.libm, theirs.libm);
        // Unequal word counts would make the word-by-word loop read past one vector, so this is
        // checked first.
        ASSERT_EQ(mine.words.size(), theirs.words.size());
        bool differs = false;
        for (std::size_t i = 0; i < mine.words.size(); ++i) {
            if (mine.words[i] == theirs.words[i]) continue;
            differs = true;
            // Only libm cases may differ, and each differing word by at most the tolerance. Any
            // difference elsewhere fails and prints both words.
            if (mine.libm)
                EXPECT_LE(ulps_apart(mine.words[i], theirs.words[i]), libm_tolerance_ulps) << "word " << i;
            else
                ADD_FAILURE() << "word " << i << ": Linux " << std::hex << mine.words[i] << ", Windows "
                              << theirs.words[i];
        }
        // Counts cases, not words: a case with several differing words adds one.
        libm_differences += differs && mine.libm;
    }
    // The reverse check: every Windows case must also have been run here.
    for (const auto &[name, theirs] : windows) EXPECT_TRUE(here.count(name)) << name << " only on Windows";
    std::cout << libm_differences << " of " << here.size() << " cases differ where sin or cos is involved\n";
}

#endif

}  // namespace
}  // namespace vek::test
