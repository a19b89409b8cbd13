#pragma once
// Whether picture bytes hold an SVG document: their first 256 bytes are UTF-8 and, after any
// leading white space, open with "<svg" or "<?xml". A character cut at byte 256 counts as not
// UTF-8, so binary formats (a PNG's signature is not UTF-8) are never taken for text.

#include <cstdint>
#include <span>

namespace kui {

bool is_svg_data(std::span<const std::uint8_t> bytes);

}  // namespace kui
