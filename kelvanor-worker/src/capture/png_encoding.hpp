#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/export/export_writer.hpp"

namespace kelvanor::worker {

// Writes width x height RGBA pixels (8 bits per channel) as a non-interlaced
// PNG, fast compression and adaptive row filters; a failure is the encoder's
// or the sink's text.
std::expected<void, std::string> encode_view_png(analysis::ContentSink& sink,
                                                 const std::vector<std::uint8_t>& rgba,
                                                 std::uint32_t width, std::uint32_t height);

}  // namespace kelvanor::worker
