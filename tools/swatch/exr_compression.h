// An EXR header's compression as the tools choose it by name: for writers
// that make their own header (a region of a frame) and must pack as write_exr
// does.
#pragma once

#include <ImfHeader.h>

#include "tools/swatch/image.h"

namespace vek::swatch {

// Sets the header's compression, and zip's deflate level as write_exr sets it.
void set_exr_compression(Imf::Header &header, ExrCompression compression);

}  // namespace vek::swatch
