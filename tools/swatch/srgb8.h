// The 8-bit encodings of a PNG: linear values to sRGB-encoded bytes and
// alpha to linear bytes, both clamped.
#pragma once

namespace vek::swatch {

// sRGB transfer of a linear value clamped to [0, 1], then to 8 bits. NaN gives 0.
// Looked up among the 255 values where the byte steps up, found once from
// srgb8_by_formula, so that the render threads can encode every pixel they
// shade for the price of a few comparisons instead of a power.
unsigned char encode_srgb8(float linear);
unsigned char encode_linear8(float value);

// The transfer worked out in double with the power; the definition the
// look-up reproduces bit for bit.
unsigned char srgb8_by_formula(float linear);

}  // namespace vek::swatch
