// A host module with fixed, simple answers, built once per host function with
// that one function missing (its name is defined to another when compiled, so
// the module does not export it) and once with none missing. Every call is
// counted by name, for the test to know which functions a shader reached.
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "host/export.h"
#include "host/host_functions.h"
#include "host/query_codes.h"
#include "stand_in_host/matrix.h"

namespace {

std::atomic<int> call_counts[vek::bound_slot_count];

void count(int slot) { call_counts[slot].fetch_add(1, std::memory_order_relaxed); }

// Every instance stands one unit along each axis from the origin.
constexpr float local_to_world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1};
constexpr float world_to_local[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -1, -1, 1};

void print(const char *name, const char *format, va_list args) {
    std::fprintf(stderr, "%s: ", name);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

}  // namespace

extern "C" {

VEK_EXPORT int vek_partial_host_calls(int slot) { return call_counts[slot].load(std::memory_order_relaxed); }

VEK_EXPORT void *mi_phen_eval(miState *, void *parameter) {
    count(vek::slot_mi_phen_eval);
    return parameter;
}
VEK_EXPORT void mi_opacity_set(miState *, miColor *) { count(vek::slot_mi_opacity_set); }
VEK_EXPORT void mi_point_to_object(miState *, miVector *out, miVector *in) {
    count(vek::slot_mi_point_to_object);
    *out = {in->x * 2, in->y * 2, in->z * 2};
}
VEK_EXPORT void mi_point_to_world(miState *, miVector *out, miVector *in) {
    count(vek::slot_mi_point_to_world);
    *out = {in->x + 3, in->y + 3, in->z + 3};
}
VEK_EXPORT void mi_point_transform(miVector *out, miVector *in, miMatrix matrix) {
    count(vek::slot_mi_point_transform);
    vek::host::point_transform(out, in, matrix);
}
VEK_EXPORT void mi_matrix_ident(miMatrix matrix) {
    count(vek::slot_mi_matrix_ident);
    vek::host::matrix_ident(matrix);
}
VEK_EXPORT void mi_matrix_rotate(miMatrix matrix, miScalar x, miScalar y, miScalar z) {
    count(vek::slot_mi_matrix_rotate);
    vek::host::matrix_rotate(matrix, x, y, z);
}
VEK_EXPORT void mi_matrix_prod(miMatrix result, miMatrix a, miMatrix b) {
    count(vek::slot_mi_matrix_prod);
    vek::host::matrix_prod(result, a, b);
}
VEK_EXPORT miBoolean mi_query(int code, miState *, miTag, void *result, ...) {
    count(vek::slot_mi_query);
    if (code != vek::query_world_to_local && code != vek::query_local_to_world) return 0;
    *static_cast<const float **>(result) = code == vek::query_local_to_world ? local_to_world : world_to_local;
    return miTRUE;
}

#define VEK_PLAIN(ret, name, params, args, fallback)
#define VEK_QUERY(name)
#define VEK_MESSAGE(name)                                                         \
    VEK_EXPORT void name(const char *format, ...) {                               \
        count(vek::slot_##name);                                                  \
        va_list args;                                                             \
        va_start(args, format);                                                   \
        print(#name, format, args);                                               \
        va_end(args);                                                             \
    }
#define VEK_NMESSAGE(name)                                                        \
    VEK_EXPORT void name(int, const char *format, ...) {                          \
        count(vek::slot_##name);                                                  \
        va_list args;                                                             \
        va_start(args, format);                                                   \
        print(#name, format, args);                                               \
        va_end(args);                                                             \
    }
#include "host/host_functions.def"

}  // extern "C"
