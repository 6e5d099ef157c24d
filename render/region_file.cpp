// Region EXRs through OpenEXR's data window, their frame's fingerprint in
// the header, and their merge.
#include "render/region_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>

#include "image/atomic_write.h"
#include "image/exr_compression.h"
#include "render/film.h"
#include "render/frame_fingerprint.h"

namespace vek::render {

using image::Image;
using image::ImageError;

// Writes one part of a frame as an EXR whose display window is the whole frame and whose data
// window is the region r, with x1 and y1 exclusive. The frame's fingerprint goes into the header
// twice: as a digest that merge_regions compares, and as the newline-joined items that explain a
// mismatch. OpenEXR writes to the temporary path that write_atomically hands the lambda.
void write_region_exr(const std::string &path, const Image &image, int frame_width, int frame_height,
                      const Region &r, const std::vector<std::string> &fingerprint_items,
                      image::ExrCompression compression) {
    std::string items;
    // Items are joined with newlines, so {"a", "b"} becomes "a\nb"; part_frame splits them back
    // with getline.
    for (const std::string &item : fingerprint_items) items += (items.empty() ? "" : "\n") + item;
    const std::string digest = FrameFingerprint{fingerprint_items}.digest();
    image::write_atomically(path, [&](const std::string &tmp) {
        try {
            const Imath::Box2i display(Imath::V2i(0, 0), Imath::V2i(frame_width - 1, frame_height - 1));
            // The region is half-open, so x0 = 32 and x1 = 64 give a data window from 32 to 63.
            const Imath::Box2i data(Imath::V2i(r.x0, r.y0), Imath::V2i(r.x1 - 1, r.y1 - 1));
            Imf::Header header(display, data);
            image::set_exr_compression(header, compression);
            header.insert(fingerprint_attribute, Imf::StringAttribute(digest));
            header.insert(frame_attribute, Imf::StringAttribute(items));
            for (const std::string &name : image.channels) header.channels().insert(name, Imf::Channel(Imf::FLOAT));
            const std::size_t n = image.channel_count();
            // The image holds only the region, with its channels interleaved, so a row is
            // image.width pixels of n floats each.
            const std::size_t xstride = sizeof(float) * n, ystride = xstride * image.width;
            // OpenEXR addresses the slices by frame coordinates.
            const char *base = reinterpret_cast<const char *>(image.pixels.data()) - (r.x0 * xstride + r.y0 * ystride);
            Imf::FrameBuffer frame;
            // Each channel's slice starts one float further into the same pixel. With 4 channels,
            // a region at (32, 16) and a width of 32, xstride is 16 bytes and ystride is 512.
            // Frame pixel (33, 16) is then read from base + 33*16 + 16*512, which is pixels + 16
            // bytes: the region's second pixel.
            for (std::size_t c = 0; c < n; ++c)
                frame.insert(image.channels[c],
                             Imf::Slice(Imf::FLOAT, const_cast<char *>(base + c * sizeof(float)), xstride, ystride));
            Imf::OutputFile file(tmp.c_str(), header);
            file.setFrameBuffer(frame);
            // writePixels takes a row count, and the region's rows are all of image.height.
            file.writePixels(image.height);
        } catch (const std::exception &e) {
            // The error names the destination path rather than the temporary the lambda writes to.
            throw ImageError("cannot write " + path + ": " + e.what());
        }
    });
}

namespace {

// The frame a part says it belongs to.
struct PartFrame {
    std::string digest;
    std::vector<std::string> items;
};

// Reads only a part's header. Both attributes must be present or the file is refused, and the
// items are split back into their lines.
PartFrame part_frame(const std::string &path) {
    PartFrame part;
    try {
        Imf::InputFile file(path.c_str());
        const auto *digest = file.header().findTypedAttribute<Imf::StringAttribute>(fingerprint_attribute);
        const auto *items = file.header().findTypedAttribute<Imf::StringAttribute>(frame_attribute);
        if (!digest || !items)
            throw ImageError(path + ": carries no frame fingerprint: not a part written by `vek render --region`");
        part.digest = digest->value();
        std::istringstream lines(items->value());
        for (std::string line; std::getline(lines, line);) part.items.push_back(line);
    } catch (const ImageError &) {
        // An ImageError passes through unchanged so its message is not prefixed a second time; any
        // other exception gets the path.
        throw;
    } catch (const std::exception &e) {
        throw ImageError("cannot read " + path + ": " + e.what());
    }
    return part;
}

// Refuses parts of different frames, naming the odd one: the frame is the
// one most parts carry (on a tie, the first part's).
void check_one_frame(const std::vector<std::string> &inputs) {
    std::vector<PartFrame> parts;
    // Every header is read before any digest is compared, so an unreadable part fails here first.
    for (const std::string &path : inputs) parts.push_back(part_frame(path));
    const auto carrying = [&](const std::string &digest) {
        return std::count_if(parts.begin(), parts.end(), [&](const PartFrame &p) { return p.digest == digest; });
    };
    // usual becomes the first index whose digest count is strictly largest. Digests A, B, B give
    // counts 1, 2, 2 and usual = 1; digests A, B tie, and usual stays 0.
    std::size_t usual = 0;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (carrying(parts[i].digest) > carrying(parts[usual].digest)) usual = i;
    // The first part, in input order, that differs from the usual frame throws. The message names
    // at most three parts of the usual frame (named counts only matches) and the items that
    // differ.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].digest == parts[usual].digest) continue;
        std::string others;
        for (std::size_t j = 0, named = 0; j < parts.size(); ++j)
            if (parts[j].digest == parts[usual].digest && named++ < 3) others += (others.empty() ? "" : ", ") + inputs[j];
        throw ImageError(inputs[i] + ": a part of another frame than " + others + ": " +
                         fingerprint_difference(parts[i].items, parts[usual].items));
    }
}

}  // namespace

void merge_regions(const std::vector<std::string> &inputs, const std::string &output, const image::ExrOptions &exr) {
    if (inputs.empty()) throw ImageError("no region files given");
    // Fingerprints are checked before any pixel is read, so parts of different frames fail with
    // their item difference rather than a size or overlap error.
    check_one_frame(inputs);
    Image frame;
    std::vector<unsigned char> covered;
    Imath::Box2i display;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const std::string &path = inputs[index];
        try {
            Imf::InputFile file(path.c_str());
            const Imf::Header &header = file.header();
            std::vector<std::string> names;
            for (auto it = header.channels().begin(); it != header.channels().end(); ++it) {
                if (it.channel().type != Imf::FLOAT) throw ImageError(path + ": channel " + it.name() + " is not float");
                names.push_back(it.name());
            }
            const Imath::Box2i dw = header.dataWindow();
            // The first part fixes the display window, the channel list in header order, and the
            // coverage map. Every later part must match the first exactly.
            if (index == 0) {
                display = header.displayWindow();
                const int w = display.max.x - display.min.x + 1, h = display.max.y - display.min.y + 1;
                // The frame must start at 0, 0 because data window coordinates are used directly
                // as frame indices. Its float bytes are bounded: 1024 x 1024 with 4 channels is
                // 16777216 bytes.
                if (display.min.x != 0 || display.min.y != 0 || w < 1 || h < 1 || w > max_image_side ||
                    h > max_image_side || std::size_t(w) * std::size_t(h) * names.size() * 4 > max_film_bytes)
                    throw ImageError(path + ": the frame is not one this renderer writes");
                frame = Image(w, h, names);
                covered.assign(std::size_t(w) * h, 0);
            } else if (header.displayWindow() != display) {
                throw ImageError(path + ": a frame of another size than " + inputs.front() + "'s");
            } else if (names != frame.channels) {
                throw ImageError(path + ": other channels than " + inputs.front() + "'s");
            }
            // The data window must be non-empty and lie entirely inside the frame.
            if (dw.min.x < 0 || dw.min.y < 0 || dw.max.x >= frame.width || dw.max.y >= frame.height ||
                dw.min.x > dw.max.x || dw.min.y > dw.max.y)
                throw ImageError(path + ": its region lies outside the frame");
            // Each pixel may be claimed once; a second claim is an overlap, and it is caught
            // before this part's pixels are read.
            for (int y = dw.min.y; y <= dw.max.y; ++y)
                for (int x = dw.min.x; x <= dw.max.x; ++x) {
                    unsigned char &c = covered[std::size_t(y) * frame.width + x];
                    if (c) throw ImageError(path + ": overlaps another region at pixel " + std::to_string(x) + ", " +
                                            std::to_string(y));
                    c = 1;
                }
            // Unlike the writer, these strides span the whole frame and base is its first pixel,
            // so frame pixel (x, y) lies at base + x*xstride + y*ystride.
            const std::size_t n = names.size(), xstride = sizeof(float) * n, ystride = xstride * frame.width;
            Imf::FrameBuffer buffer;
            char *base = reinterpret_cast<char *>(frame.pixels.data());
            for (std::size_t c = 0; c < n; ++c)
                buffer.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), xstride, ystride));
            file.setFrameBuffer(buffer);
            // Only this part's rows are read, and pixels outside its data window keep what earlier
            // parts put there.
            file.readPixels(dw.min.y, dw.max.y);
        } catch (const ImageError &) {
            throw;
        } catch (const std::exception &e) {
            throw ImageError("cannot read " + path + ": " + e.what());
        }
    }
    // Any pixel still unclaimed after every part is a gap. Index i maps to x = i % width and y = i
    // / width, so i = 130 in a width of 64 is pixel 2, 2.
    for (std::size_t i = 0; i < covered.size(); ++i)
        if (!covered[i])
            throw ImageError("pixel " + std::to_string(i % frame.width) + ", " +
                             std::to_string(i / frame.width) + " is in no region");
    // A .png extension selects PNG; every other extension is written as EXR with the given
    // options.
    if (std::filesystem::path(output).extension() == ".png") image::write_png(output, frame);
    else image::write_exr(output, frame, exr);
}

}  // namespace vek::render
