// The built-in gallery: what the pack can do, as networks on the swatch and
// scenes on geometry built here, rendered to PNG pictures beside one labelled
// HTML page.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "image/image.h"

namespace vek::gallery {

struct GalleryItem {
    std::string section;
    std::string label;
    std::string stem;                    // file name of its pictures, without extension
    std::vector<std::string> shaders;    // the plug-ins it needs
    nlohmann::ordered_json network;      // on the swatch: a network document as the files hold it
    nlohmann::ordered_json scene;        // on geometry: a scene document (network then empty)
    bool on_geometry() const { return !scene.is_null(); }
};

struct GallerySection {
    std::string title;
    std::string note;
};

// On the swatch: every grid kind with and without distortion, mixer modes in
// RGB and HSV over grid patterns, distance gradients around an instance,
// replace-alpha views and a network joining all four shaders.
std::vector<GalleryItem> swatch_items();
// On geometry, the shader ball (a sphere, a box and the torus mesh on a
// floor): every grid kind, a few mixes, the distance from the ball, and
// replace-alpha's opacity on a pane in front of the ball.
std::vector<GalleryItem> geometry_items();
// Both, swatch first.
std::vector<GalleryItem> gallery_items();
std::vector<GallerySection> gallery_sections();

// The shader ball's instances, in the order that gives their tags (1, 2, ...).
enum class BallInstance { ball = 1, crate, ring, floor, pane };

// Where the gallery goes when no folder is given: the build folder the program
// runs from (<build>/gallery, beside bin/), else ./vek-gallery.
std::string default_gallery_directory();

struct GalleryOptions {
    std::string directory = default_gallery_directory();
    std::vector<std::string> search_path;
    std::string scene_folder;  // holds meshes/torus.obj; default the project's scenes/
    int size = 96;             // a swatch's side
    int geometry_width = 160;
    int geometry_height = 120;
    int samples = 2;  // per axis, on the swatch and on geometry
    int threads = 0;
};

// Renders one item on geometry: the scene renderer's film (lit RGBA, raw
// outputs, Z, N, P, id) at the options' geometry size.
image::Image render_geometry_item(const GalleryItem &item, const GalleryOptions &options);

// Renders every item whose plug-ins are found and writes <directory>/index.html.
// Returns the page's path; throws when no plug-in at all is found.
std::string render_gallery(const GalleryOptions &options);

}  // namespace vek::gallery
