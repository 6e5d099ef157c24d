// One plug-in (VEK_FUZZ_SHADER) driven by a fuzz host: the program exports
// the host functions itself and hands the plug-in its own module handle. The
// parameter block is laid out by the shader's declaration, and the input's
// bytes choose everything else: every 32-bit value of the block, the
// evaluation flag and markers, the shading state, the value each evaluation
// hands back, each query's answer and each point conversion.
//
// Findings beyond a crash or undefined behaviour:
//  - the shader returns false;
//  - it writes outside its result record (guard bytes around it) or into its
//    parameter block;
//  - it asks to evaluate an address that is not one of its parameters;
//  - the same input gives other bits the second time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/export.h"
#include "host/host_functions.h"
#include "stand_in_host/declaration.h"
#include "stand_in_host/matrix.h"
#include "stand_in_host/plugin_module.h"

namespace {

// The input, read from the front; once it is used up every read gives zeros,
// so every input is a complete run.
struct Bytes {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0, at = 0;
    void take(void *out, std::size_t n) {
        auto *o = static_cast<std::uint8_t *>(out);
        for (std::size_t i = 0; i < n; ++i) o[i] = at < size ? data[at++] : 0;
    }
    std::uint8_t byte() {
        std::uint8_t b;
        take(&b, 1);
        return b;
    }
};

constexpr std::size_t block_capacity = 512;
constexpr std::size_t result_capacity = 64;
constexpr std::size_t guard_bytes = 64;
constexpr std::uint8_t guard = 0xCD;

// The run in progress: the fuzz host's answers come from its bytes.
struct Run {
    Bytes bytes;
    const unsigned char *block = nullptr;
    std::size_t block_size = 0;
    bool parameter_at[block_capacity] = {};  // where in the block a parameter starts
    // Values handed back by evaluations: each in a slot of its own, kept
    // until the end of the run, as a host keeps them for the call.
    alignas(16) unsigned char values[256][16];
    int next_value = 0;
    float matrices[8][16];
    int next_matrix = 0;
};
Run run;

[[noreturn]] void finding(const char *what) {
    std::fprintf(stderr, "finding: %s\n", what);
    __builtin_trap();
}

void fill_point(miVector *out, const miVector *in) {
    // Copy, or a point of the input's choosing (any bits).
    if (run.bytes.byte() & 1)
        *out = *in;
    else
        run.bytes.take(out, sizeof *out);
}

}  // namespace

extern "C" {

VEK_EXPORT void *mi_phen_eval(miState *, void *parameter) {
    const auto *p = static_cast<const unsigned char *>(parameter);
    if (p < run.block || p >= run.block + run.block_size || !run.parameter_at[p - run.block])
        finding("evaluation of an address that is not one of the block's parameters");
    // The stored value, or one of the input's choosing.
    if ((run.bytes.byte() & 1) || run.next_value == 256) return parameter;
    unsigned char *value = run.values[run.next_value++];
    run.bytes.take(value, 16);
    return value;
}
VEK_EXPORT void mi_opacity_set(miState *, miColor *) {}
VEK_EXPORT void mi_point_to_object(miState *, miVector *out, miVector *in) { fill_point(out, in); }
VEK_EXPORT void mi_point_to_world(miState *, miVector *out, miVector *in) { fill_point(out, in); }
VEK_EXPORT void mi_point_transform(miVector *out, miVector *in, miMatrix matrix) {
    vek::host::point_transform(out, in, matrix);
}
VEK_EXPORT void mi_matrix_ident(miMatrix matrix) { vek::host::matrix_ident(matrix); }
VEK_EXPORT void mi_matrix_rotate(miMatrix matrix, miScalar x, miScalar y, miScalar z) {
    vek::host::matrix_rotate(matrix, x, y, z);
}
VEK_EXPORT void mi_matrix_prod(miMatrix result, miMatrix a, miMatrix b) { vek::host::matrix_prod(result, a, b); }
VEK_EXPORT miBoolean mi_query(int, miState *, miTag, void *result, ...) {
    // No answer, or a matrix of the input's choosing.
    if ((run.bytes.byte() & 1) || run.next_matrix == 8) return 0;
    float *m = run.matrices[run.next_matrix++];
    run.bytes.take(m, sizeof run.matrices[0]);
    *static_cast<const float **>(result) = m;
    return 1;
}

#define VEK_PLAIN(ret, name, params, args, fallback)
#define VEK_QUERY(name)
#define VEK_MESSAGE(name) \
    VEK_EXPORT void name(const char *, ...) {}
#define VEK_NMESSAGE(name) \
    VEK_EXPORT void name(int, const char *, ...) {}
#include "host/host_functions.def"

}  // extern "C"

namespace {

struct Target {
    vek::host::Plugin plugin;
    vek::host::Declaration declaration;
};

Target &target() {
    static Target t = [] {
        Target t{vek::host::Plugin::load(VEK_FUZZ_SHADER, {VEK_PLUGIN_DIR}),
                 vek::host::load_declaration(VEK_FUZZ_SHADER, {VEK_PLUGIN_DIR})};
        if (static_cast<std::size_t>(t.declaration.block_size) > block_capacity ||
            static_cast<std::size_t>(t.declaration.result_size) > result_capacity)
            finding("the block or result is larger than the fuzz host's room");
        t.plugin.attach(vek::host::Module::self().handle());
        return t;
    }();
    return t;
}

struct Outcome {
    unsigned char result[result_capacity];
};

// One call of the shader, its block, markers and state made from the input.
Outcome shade_once(const std::uint8_t *data, std::size_t size) {
    Target &t = target();
    const std::size_t block_size = t.declaration.block_size;
    const std::size_t result_size = t.declaration.result_size;
    run.bytes = {data, size, 0};
    run.next_value = 0;
    run.next_matrix = 0;

    // The block, then its markers just after it (or before it: the offset is
    // the input's choice of the two).
    alignas(16) unsigned char area[3 * block_capacity];
    std::memset(area, 0, sizeof area);
    unsigned char *block = area + block_capacity;
    run.bytes.take(block, block_size);
    const bool markers_before = run.bytes.byte() & 1;
    unsigned char *markers = markers_before ? area : area + 2 * block_capacity;
    run.bytes.take(markers, block_size);
    // An array's start and count are the host's own: they always point at
    // elements it holds (here: anywhere in the area), so the bytes choose them
    // only within it.
    for (const auto &p : t.declaration.parameters) {
        if (!p.is_array) continue;
        unsigned char *first = block + p.offset + 8;
        const std::int32_t lowest = -static_cast<std::int32_t>((first - area) / 4);
        const std::int32_t highest = static_cast<std::int32_t>((area + sizeof area - first) / 4) - 1;
        const std::int32_t count = run.bytes.byte() % 4;
        std::uint16_t pick;
        run.bytes.take(&pick, sizeof pick);
        const std::int32_t start = lowest + pick % (highest - lowest + 2 - std::max(count, 1));
        std::memcpy(block + p.offset, &start, 4);
        std::memcpy(block + p.offset + 4, &count, 4);
    }
    run.block = block;
    run.block_size = block_size;
    for (const auto &p : t.declaration.parameters) run.parameter_at[p.offset] = true;
    unsigned char block_copy[block_capacity];
    std::memcpy(block_copy, block, block_size);

    miShaderRecord record{};
    record.eval_flag = run.bytes.byte();
    if (run.bytes.byte() & 1) record.eval_flag = 1;  // the one flag that makes markers count
    record.marker_offset = static_cast<int>(markers - block);

    miVector tex[4];
    run.bytes.take(tex, sizeof tex);
    miState state{};
    state.shader = &record;
    run.bytes.take(&state.point, sizeof state.point);
    run.bytes.take(&state.instance, sizeof state.instance);
    state.tex_list = tex;
    state.tex_count = 1 + run.bytes.byte() % 4;

    unsigned char guarded[guard_bytes + result_capacity + guard_bytes];
    std::memset(guarded, guard, sizeof guarded);
    unsigned char *result = guarded + guard_bytes;
    if (!t.plugin.shader(result, &state, block)) finding("the shader returned false");
    for (std::size_t i = 0; i < sizeof guarded; ++i)
        if ((i < guard_bytes || i >= guard_bytes + result_size) && guarded[i] != guard)
            finding("the shader wrote outside its result record");
    if (std::memcmp(block, block_copy, block_size) != 0) finding("the shader wrote into its parameter block");
    if (state.shader != &record) finding("the shader left another shader record in the state");

    Outcome o;
    std::memset(o.result, 0, sizeof o.result);
    std::memcpy(o.result, result, result_size);
    return o;
}

// Leaves `byte` in the stack below the caller, where the shader's frame goes
// next: a value read before it is set differs between the two calls.
__attribute__((noinline)) void scribble_stack(unsigned char byte) {
    unsigned char area[16384];
    std::memset(area, byte, sizeof area);
    asm volatile("" : : "r"(area) : "memory");
}

__attribute__((noinline)) Outcome shade_after(unsigned char byte, const std::uint8_t *data, std::size_t size) {
    scribble_stack(byte);
    return shade_once(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Outcome first = shade_after(0x00, data, size);
    const Outcome second = shade_after(0x47, data, size);
    if (std::memcmp(first.result, second.result, sizeof first.result) != 0)
        finding("the same input gave other bits the second time");
    return 0;
}
