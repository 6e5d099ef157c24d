// Decoding PNG files in the tests: libpng, as a viewer reads them, so the
// files the tools write are checked against an encoder of its own.
#pragma once

#include <cstdio>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

namespace vek::image {

// A PNG file as a viewer reads it: 8-bit samples, row by row.
struct DecodedPng {
    int width = 0, height = 0, channels = 0, bit_depth = 0;
    bool srgb = false;  // marked as sRGB-encoded
    std::vector<unsigned char> samples;
};

inline DecodedPng decode_png(const std::filesystem::path &path) {
    DecodedPng out;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "cannot decode " << path;
    } else {
        png_init_io(png, file);
        png_read_info(png, info);
        out.width = static_cast<int>(png_get_image_width(png, info));
        out.height = static_cast<int>(png_get_image_height(png, info));
        out.channels = png_get_channels(png, info);
        out.bit_depth = png_get_bit_depth(png, info);
        int intent = 0;
        out.srgb = png_get_sRGB(png, info, &intent) != 0;
        const std::size_t row_bytes = png_get_rowbytes(png, info);
        out.samples.resize(row_bytes * out.height);
        for (int y = 0; y < out.height; ++y) rows.push_back(out.samples.data() + y * row_bytes);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

}  // namespace vek::image
