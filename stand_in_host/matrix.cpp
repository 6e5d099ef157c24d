// The host's matrix services as plain functions over 16 floats: identity,
// rotation, product, inverse, placement by translate, rotate and scale, points.
#include "stand_in_host/matrix.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__ELF__)
#include <immintrin.h>
#endif

namespace vek::host {

void matrix_ident(float *m) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

namespace {

// One element of a factor, read on its own. A caller often writes a row a
// float at a time just before the product (a point put into the translation
// row); a load spanning several of those stores would wait until they have
// all reached the cache, where a load of one element takes the value from its
// own store at once.
inline double element(const float *m, int i) { return *static_cast<const volatile float *>(m + i); }

// b is widened once, and the four sums of a row run side by side; each sum
// still starts at 0 and adds its terms in the order k = 0..3.
void product_plain(float *result, const float *a, const float *b) {
    double wb[16];
    for (int i = 0; i < 16; ++i) wb[i] = b[i];
    float r[16];
    for (int row = 0; row < 4; ++row) {
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int k = 0; k < 4; ++k) {
            const double ak = element(a, 4 * row + k);
            for (int col = 0; col < 4; ++col) sum[col] += ak * wb[4 * k + col];
        }
        for (int col = 0; col < 4; ++col) r[4 * row + col] = static_cast<float>(sum[col]);
    }
    std::memcpy(result, r, sizeof r);
}

void transform_plain(miVector *out, const miVector *in, const float *m) {
    const double x = in->x, y = in->y, z = in->z;
    const miVector r = {static_cast<float>(x * m[0] + y * m[4] + z * m[8] + m[12]),
                        static_cast<float>(x * m[1] + y * m[5] + z * m[9] + m[13]),
                        static_cast<float>(x * m[2] + y * m[6] + z * m[10] + m[14])};
    *out = r;
}

#if defined(__x86_64__) && defined(__ELF__)
// The same sums, a row's four at once in one 256-bit register: the same
// products and additions in the same order, so the same bits (no fused
// multiply-add). Each element of a is read on its own (a broadcast of one
// float). b is held widened from the start and a row of a is read only for
// the same row of the result, so the result may be either factor.
__attribute__((target("avx"))) void product_wide(float *result, const float *a, const float *b) {
    __m256d wb[4];
    for (int k = 0; k < 4; ++k) wb[k] = _mm256_cvtps_pd(_mm_loadu_ps(b + 4 * k));
    for (int row = 0; row < 4; ++row) {
        __m256d sum = _mm256_setzero_pd();
        for (int k = 0; k < 4; ++k)
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_cvtps_pd(_mm_broadcast_ss(a + 4 * row + k)), wb[k]));
        _mm_storeu_ps(result + 4 * row, _mm256_cvtpd_ps(sum));
    }
}

// A point's three sums (x m0 + y m4 + z m8 + m12, and so on) side by side.
__attribute__((target("avx"))) void transform_wide(miVector *out, const miVector *in, const float *m) {
    const __m256d x = _mm256_cvtps_pd(_mm_broadcast_ss(&in->x));
    const __m256d y = _mm256_cvtps_pd(_mm_broadcast_ss(&in->y));
    const __m256d z = _mm256_cvtps_pd(_mm_broadcast_ss(&in->z));
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, _mm256_cvtps_pd(_mm_loadu_ps(m))),
                                    _mm256_mul_pd(y, _mm256_cvtps_pd(_mm_loadu_ps(m + 4)))),
                      _mm256_mul_pd(z, _mm256_cvtps_pd(_mm_loadu_ps(m + 8)))),
        _mm256_cvtps_pd(_mm_loadu_ps(m + 12)));
    const __m128 r = _mm256_cvtpd_ps(sum);
    _mm_storel_pi(reinterpret_cast<__m64 *>(&out->x), r);
    out->z = _mm_cvtss_f32(_mm_movehl_ps(r, r));
}

// Chosen once, when the library is loaded.
const bool wide = [] {
    __builtin_cpu_init();  // this may run before the run-time library has looked at the processor
    return __builtin_cpu_supports("avx") != 0;
}();
#else
// No 256-bit way on this platform: the plain one serves.
constexpr bool wide = false;
void product_wide(float *result, const float *a, const float *b) { product_plain(result, a, b); }
void transform_wide(miVector *out, const miVector *in, const float *m) { transform_plain(out, in, m); }
#endif

}  // namespace

void matrix_prod(float *result, const float *a, const float *b) {
    if (wide) product_wide(result, a, b);
    else product_plain(result, a, b);
}

void point_transform(miVector *out, const miVector *in, const float *m) {
    if (wide) transform_wide(out, in, m);
    else transform_plain(out, in, m);
}

namespace detail {
void matrix_prod_plain(float *result, const float *a, const float *b) { product_plain(result, a, b); }
void point_transform_plain(miVector *out, const miVector *in, const float *m) { transform_plain(out, in, m); }
bool matrix_prod_wide(float *result, const float *a, const float *b) {
    if (wide) product_wide(result, a, b);
    return wide;
}
bool point_transform_wide(miVector *out, const miVector *in, const float *m) {
    if (wide) transform_wide(out, in, m);
    return wide;
}
}  // namespace detail

void matrix_rotate(float *m, float x, float y, float z) {
    const double cx = std::cos(x), sx = std::sin(x);
    const double cy = std::cos(y), sy = std::sin(y);
    // No turn about z is the common case: cos(+-0) = 1 and sin(+-0) = +-0 exactly.
    const bool z_turns = z != 0.0f;
    const double cz = z_turns ? std::cos(z) : 1.0, sz = z_turns ? std::sin(z) : z;
    // Row-vector forms: p * Rx turns y towards z, p * Ry turns z towards x,
    // p * Rz turns x towards y.
    const float rx[16] = {1, 0, 0, 0, 0, float(cx), float(sx), 0, 0, float(-sx), float(cx), 0, 0, 0, 0, 1};
    const float ry[16] = {float(cy), 0, float(-sy), 0, 0, 1, 0, 0, float(sy), 0, float(cy), 0, 0, 0, 0, 1};
    const float rz[16] = {float(cz), float(sz), 0, 0, float(-sz), float(cz), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float xy[16];
    matrix_prod(xy, rx, ry);
    matrix_prod(m, xy, rz);
}

void vector_transform(miVector *out, const miVector *in, const float *m) {
    const double x = in->x, y = in->y, z = in->z;
    const miVector r = {static_cast<float>(x * m[0] + y * m[4] + z * m[8]),
                        static_cast<float>(x * m[1] + y * m[5] + z * m[9]),
                        static_cast<float>(x * m[2] + y * m[6] + z * m[10])};
    *out = r;
}

bool matrix_invert(float *result, const float *m) {
    // Inverse of the 3x3 part by cofactors, then the translation carried back.
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0.0 || !std::isfinite(det)) return false;
    const double inv[9] = {(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det,
                           (f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det,
                           (d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det};
    const double tx = m[12], ty = m[13], tz = m[14];
    float r[16];
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) r[4 * row + col] = static_cast<float>(inv[3 * row + col]);
        r[4 * row + 3] = 0.0f;
    }
    for (int col = 0; col < 3; ++col)
        r[12 + col] = static_cast<float>(-(tx * inv[col] + ty * inv[3 + col] + tz * inv[6 + col]));
    r[15] = 1.0f;
    std::memcpy(result, r, sizeof r);
    return true;
}

void matrix_from_trs(float *m, const miVector &translate, const miVector &rotate_degrees, const miVector &scale) {
    constexpr double radians_per_degree = 3.141592653589793 / 180.0;
    float s[16];
    matrix_ident(s);
    s[0] = scale.x;
    s[5] = scale.y;
    s[10] = scale.z;
    float r[16];
    matrix_rotate(r, static_cast<float>(rotate_degrees.x * radians_per_degree),
                  static_cast<float>(rotate_degrees.y * radians_per_degree),
                  static_cast<float>(rotate_degrees.z * radians_per_degree));
    matrix_prod(m, s, r);
    m[12] = translate.x;
    m[13] = translate.y;
    m[14] = translate.z;
}

}  // namespace vek::host
