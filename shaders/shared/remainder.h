// fmod, inline. The remainder of x / y is always representable, so every
// correct method returns the library's bits; this one is the library's own long
// division on the significands, without the call, the error handling and the
// second classification. Subnormal, zero, infinite and NaN operands, and a
// remainder that would be subnormal, go to the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vek {

inline double fmod_inline(double x, double y) {
    constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    constexpr std::uint64_t fraction = (std::uint64_t{1} << 52) - 1;
    constexpr std::uint64_t hidden_bit = std::uint64_t{1} << 52;
    std::uint64_t ux, uy;
    std::memcpy(&ux, &x, sizeof ux);
    std::memcpy(&uy, &y, sizeof uy);
    const std::uint64_t ax = ux & ~sign_bit, ay = uy & ~sign_bit;
    const int ex = static_cast<int>(ax >> 52), ey = static_cast<int>(ay >> 52);
    const auto normal = [](int e) { return static_cast<unsigned>(e - 1) < 2046u; };
    // |x| < |y|: x itself, zero and subnormal x included (a NaN x lies above
    // every finite y as a bit pattern).
    if (normal(ey) && ax < ay) return x;
    if (normal(ex) && normal(ey)) {
        // |y| <= |x| < 2|y| (as bit patterns; 2|y| may overflow to infinity): the
        // quotient is 1 and |x| - |y| is exact, subnormal or zero included.
        if (ax < ay + hidden_bit) return std::copysign(std::fabs(x) - std::fabs(y), x);
        // |x| = mx 2^ex and |y| = my 2^ey (same scale): (mx 2^(ex - ey)) mod my,
        // one doubling and at most one subtraction per step, since r < 2 my.
        std::uint64_t r = (ax & fraction) | hidden_bit;
        const std::uint64_t my = (ay & fraction) | hidden_bit;
        for (int step = ex - ey; step > 0; --step) {
            r -= r >= my ? my : 0;
            r <<= 1;
        }
        r -= r >= my ? my : 0;
        std::uint64_t bits = ux & sign_bit;  // the remainder takes the sign of x
        if (r != 0) {
            // Normalise: r 2^ey with r < 2^53; the leading bit moves to bit 52.
            const int shift = __builtin_clzll(r) - 11;
            const int e = ey - shift;
            if (e < 1) return std::fmod(x, y);
            bits |= (static_cast<std::uint64_t>(e) << 52) | ((r << shift) & fraction);
        }
        double result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    }
    return std::fmod(x, y);
}

}  // namespace vek
