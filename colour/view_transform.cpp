// Views through OpenColorIO: a CPU processor from the working space (the
// configuration's scene_linear role) to a display and view, applied in small
// blocks and rounded to codes here, so 8 and 16 bits round alike.
#include "colour/view_transform.h"

#include <OpenColorIO/OpenColorIO.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace OCIO = OCIO_NAMESPACE;

namespace vek::colour {

namespace {

// Pixels converted at a time, in a buffer of the caller's stack.
constexpr std::size_t block_pixels = 256;

std::string in_quotes(const std::string &s) { return "\"" + s + "\""; }

// Reads and validates a configuration. A missing file is reported before OpenColorIO is asked, and
// any OpenColorIO exception from reading or validating comes back as a ColourError naming the
// path, so callers catch one error type.
OCIO::ConstConfigRcPtr load(const std::string &path) {
    std::error_code ec;
    // The error_code overload keeps the check from throwing, so an unreadable path and a folder
    // both end up as "no such file".
    if (!std::filesystem::is_regular_file(path, ec))
        throw ColourError("OCIO config " + in_quotes(path) + ": no such file");
    try {
        OCIO::ConstConfigRcPtr config = OCIO::Config::CreateFromFile(path.c_str());
        config->validate();
        return config;
    } catch (const OCIO::Exception &e) {
        throw ColourError("OCIO config " + in_quotes(path) + ": " + e.what());
    }
}

// Picks the display to use. With no display named, it uses the configuration's default and fails
// if that is null or empty. A named display is kept only if the configuration lists it; otherwise
// the message lists every display it has.
std::string display_of(const OCIO::ConstConfigRcPtr &config, const std::string &path, const std::string &display) {
    if (display.empty()) {
        const char *d = config->getDefaultDisplay();
        if (!d || !*d) throw ColourError("OCIO config " + in_quotes(path) + ": has no display");
        return d;
    }
    for (int i = 0; i < config->getNumDisplays(); ++i)
        if (display == config->getDisplay(i)) return display;
    std::string known;
    // Only the first display goes in without a leading ", ", so two displays A and B give "A, B".
    for (int i = 0; i < config->getNumDisplays(); ++i) known += std::string(i ? ", " : "") + config->getDisplay(i);
    throw ColourError("OCIO config " + in_quotes(path) + " has no display " + in_quotes(display) + "; its displays: " + known);
}

std::vector<std::string> views(const OCIO::ConstConfigRcPtr &config, const std::string &display) {
    std::vector<std::string> names;
    for (int i = 0; i < config->getNumViews(display.c_str()); ++i) names.push_back(config->getView(display.c_str(), i));
    return names;
}

// Joins the view names for error messages. An empty list gives "(none)", so a message never ends
// in "its views: " followed by nothing.
std::string listed(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? "(none)" : out;
}

template <typename Code>
Code to_code(float value) {
    // All bits of Code set: 255 for uint8_t and 65535 for uint16_t.
    constexpr double top = double(Code(~Code(0)));
    if (!(value > 0)) return 0;  // also NaN
    if (value >= 1) return Code(top);
    // Values strictly between 0 and 1 are scaled and rounded to the nearest code, with halves
    // going up. For example, 0.5 gives lround(127.5) = 128 at 8 bits and lround(32767.5) = 32768
    // at 16 bits.
    return Code(std::lround(double(value) * top));
}

}  // namespace

// Wraps the OpenColorIO processor so that the header only forward-declares it and needs no
// OpenColorIO include.
struct ViewTransform::Processor {
    OCIO::ConstCPUProcessorRcPtr cpu;
};

std::string shipped_config_path() { return VEK_COLOUR_CONFIG; }

std::string choose_config(const std::string &named) {
    if (!named.empty()) return named;
    const char *env = std::getenv("OCIO");
    if (env && *env) return env;
    return shipped_config_path();
}

std::vector<std::string> views_of(const std::string &config_path, const std::string &display) {
    const OCIO::ConstConfigRcPtr config = load(config_path);
    return views(config, display_of(config, config_path, display));
}

// Checks the view against the display's list before building anything, so an unknown view gets a
// message with the known views. Building the processor can still fail for a listed view, for
// example when a file it needs is missing, and that case is caught below.
ViewTransform::ViewTransform(const std::string &config_path, const std::string &view, const std::string &display) {
    const OCIO::ConstConfigRcPtr config = load(config_path);
    display_ = display_of(config, config_path, display);
    const std::vector<std::string> known = views(config, display_);
    if (std::find(known.begin(), known.end(), view) == known.end())
        throw ColourError("OCIO config " + in_quotes(config_path) + " has no view " + in_quotes(view) + " on display " +
                          in_quotes(display_) + "; its views: " + listed(known));
    view_ = view;
    try {
        auto transform = OCIO::DisplayViewTransform::Create();
        // The input is whatever colour space the configuration assigns to its scene_linear role,
        // not a fixed space.
        transform->setSrc(OCIO::ROLE_SCENE_LINEAR);
        transform->setDisplay(display_.c_str());
        transform->setView(view_.c_str());
        const OCIO::ConstProcessorRcPtr processor = config->getProcessor(transform);
        // Only the optimisations that keep results as they are: no fast
        // approximations of powers and logarithms, no merged tables.
        processor_ = std::make_unique<Processor>(Processor{
            processor->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_LOSSLESS)});
    } catch (const OCIO::Exception &e) {
        throw ColourError("OCIO config " + in_quotes(config_path) + ": view " + in_quotes(view) + " cannot be used: " +
                          e.what() + "; its views: " + listed(known));
    }
}

// These are defined here, where Processor is complete, because unique_ptr needs the complete type
// to destroy or move-assign its object.
ViewTransform::~ViewTransform() = default;
ViewTransform::ViewTransform(ViewTransform &&) noexcept = default;
ViewTransform &ViewTransform::operator=(ViewTransform &&) noexcept = default;

namespace {

// Converts in blocks of at most block_pixels pixels: count 600 runs as 256, 256 and 88. Each block
// is copied into a stack buffer and transformed in place there, so the caller's input is never
// written.
template <typename Code>
void apply_view(const OCIO::ConstCPUProcessorRcPtr &cpu, const float *rgba, std::size_t count, Code *codes) {
    // 256 pixels times 4 floats is 4 KiB of stack, whatever count is.
    float block[block_pixels * 4];
    for (std::size_t start = 0; start < count; start += block_pixels) {
        const std::size_t n = std::min(block_pixels, count - start);
        std::copy(rgba + start * 4, rgba + (start + n) * 4, block);
        // Describes the block as one row of n pixels with four interleaved channels.
        OCIO::PackedImageDesc image(block, long(n), 1, 4);
        cpu->apply(image);
        for (std::size_t i = 0; i < n; ++i) {
            // Colour comes from the transformed block, while alpha is read from the caller's
            // untouched input.
            for (int c = 0; c < 3; ++c) codes[(start + i) * 4 + c] = to_code<Code>(block[i * 4 + c]);
            codes[(start + i) * 4 + 3] = to_code<Code>(rgba[(start + i) * 4 + 3]);  // alpha as it came
        }
    }
}

}  // namespace

// Both widths share apply_view; they differ only in to_code's top value.
void ViewTransform::apply(const float *rgba, std::size_t count, std::uint8_t *codes) const {
    apply_view(processor_->cpu, rgba, count, codes);
}

void ViewTransform::apply(const float *rgba, std::size_t count, std::uint16_t *codes) const {
    apply_view(processor_->cpu, rgba, count, codes);
}

}  // namespace vek::colour
