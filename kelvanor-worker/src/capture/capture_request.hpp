#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::worker {

// The context of a capture request: the raw frame, its digest and size, the
// crop (x, y, width, height), the export lease and the caller's manifest.
struct CaptureRequest {
    std::string input;
    std::string sha256;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint32_t, 4> crop{};
    std::string destination;
    std::string temporary;
    application::Json manifest;
    static const application::RecordSpec<CaptureRequest>& spec();
};

}  // namespace kelvanor::worker
