// Pictures for people: scene-linear RGBA turned into display codes by a view of
// an OpenColorIO configuration: the project's own (colour/config.ocio, views
// Standard, Filmic and Raw, written and documented by colour/make_config.py),
// one named by $OCIO, or one at a path the user gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::colour {

// A configuration that cannot be read, or a view it does not have or cannot
// build; the message names the file, and the views it has where it has any.
class ColourError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The configuration the project ships (copied into the build folder).
std::string shipped_config_path();

// Which configuration to use: `named` when not empty, else $OCIO when set and
// not empty, else the shipped one.
std::string choose_config(const std::string &named);

// The view used when none is named.
constexpr const char *default_view = "Standard";

class ViewTransform {
public:
    // The view `view` of the configuration at `config_path`, on its display
    // `display` (its default display when empty).
    ViewTransform(const std::string &config_path, const std::string &view, const std::string &display = "");
    ~ViewTransform();
    ViewTransform(ViewTransform &&) noexcept;
    ViewTransform &operator=(ViewTransform &&) noexcept;

    // `count` pixels of linear RGBA (four floats each) to display codes, four a
    // pixel: colour through the view, alpha as it is; each clamped to 0..1 and
    // rounded to the nearest code, a value that is not a number giving 0. Safe
    // to call from several threads at once.
    void apply(const float *rgba, std::size_t count, std::uint8_t *codes) const;
    void apply(const float *rgba, std::size_t count, std::uint16_t *codes) const;

    const std::string &display() const { return display_; }
    const std::string &view() const { return view_; }

private:
    struct Processor;
    std::unique_ptr<Processor> processor_;
    std::string display_, view_;
};

// The views of a configuration's display (its default display when empty).
std::vector<std::string> views_of(const std::string &config_path, const std::string &display = "");

}  // namespace vek::colour
