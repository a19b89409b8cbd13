#pragma once
// What an upload is asked for with: the lap, track file or loaded outing, and two further values
// that the caller hands in and the upload start takes unchanged.

#include "ui-framework/entity.hpp"

#include <any>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kelvanor::desk {

// The view of a recorded lap: reading it gives its lap data, or nothing once the data is gone.
struct RecordedLapView {
    std::shared_ptr<const void> lap_data;
};
// The view of a live lap; it always holds its live lap.
struct LiveLapView {
    std::shared_ptr<const void> live_lap;
};
using LapHandle = std::variant<kui::WeakEntity<RecordedLapView>, kui::WeakEntity<LiveLapView>>;

// The view of one loaded outing in the files panel.
struct LoadedOutingView {
    bool not_uploadable = false;
};

using UploadExtras = std::array<std::any, 2>;

struct LapUploadRequest {
    LapHandle lap;
    UploadExtras extras;
};

struct TrackUploadRequest {
    std::filesystem::path file;
    UploadExtras extras;
};

struct OutingUploadRequest {
    kui::WeakEntity<LoadedOutingView> outing;
    UploadExtras extras;
};

using TeamUploadRequest = std::variant<LapUploadRequest, TrackUploadRequest>;

// Files picked through the cloud browser's upload menu.
struct FileUploadRequest {
    std::filesystem::path data_file;
    std::vector<std::filesystem::path> further_files;
    std::optional<std::string> video_choice;
};

inline constexpr std::uint8_t upload_kind_track_definition = 0;
inline constexpr std::uint8_t upload_kind_laps = 1;
inline constexpr std::uint8_t upload_kind_outing = 2;

}  // namespace kelvanor::desk
