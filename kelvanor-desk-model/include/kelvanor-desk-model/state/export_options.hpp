#pragma once
// The kinds of file a loaded outing or one of its laps can be exported as: the telemetry alone,
// the telemetry embedded in its video clip, or the clip alone.

#include <cstdint>

namespace kelvanor::desk {

enum class ExportOptions : std::uint8_t { DataOnly, DataAndVideo, VideoOnly };

}  // namespace kelvanor::desk
