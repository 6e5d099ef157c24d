// A frame's fingerprint: what decides its every pixel, so that the parts of a
// frame rendered apart (`vek render --region`) can be told to belong together
// before `vek merge` joins them: the program's version, the frame's number,
// size, samples and lighting, and the bytes of every file the scene was read
// from. Paths are left out, so a part rendered on another machine, with the
// scene in another folder, belongs to the same frame.
#pragma once

#include <string>
#include <vector>

#include "scene/scene.h"
#include "tools/render/film.h"

namespace vek::render {

struct FrameFingerprint {
    // One line each: "vek 1.0.0", "frame 0", "size 640x480", "samples 2",
    // "unlit no", then "<role> <SHA-256 of the file>" for the scene file,
    // each mesh and image map in the order read, and each material shader's
    // plug-in and declaration, by shader name.
    std::vector<std::string> items;
    // The SHA-256 of the items, one per line, in hex.
    std::string digest() const;
};

// Throws RenderError when a file cannot be read.
FrameFingerprint frame_fingerprint(const scene::Scene &scene, const Settings &settings,
                                   const std::vector<std::string> &search_path);

// The SHA-256 of a file's bytes, in hex; RenderError when it cannot be read.
std::string file_sha256(const std::string &path);

// What sets a part apart from the others: the first of its items that they
// lack, and theirs in its place ("samples 2, where they have samples 1"), or
// the file that differs ("its scene file differs").
std::string fingerprint_difference(const std::vector<std::string> &odd, const std::vector<std::string> &usual);

}  // namespace vek::render
